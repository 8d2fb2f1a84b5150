// tests/fuzz/targets/fuzz_targets.hpp: one entry point per reader family,
// taking the bytes of a file. The libFuzzer harnesses call them under clang
// with the sanitizers; the replay test calls them on the saved corpus under
// the ordinary compiler, so every input that ever failed stays checked. The
// families come in one table per layer, so that a harness links only the
// libraries its readers need.
#ifndef TESTS_FUZZ_TARGETS_FUZZ_TARGETS_HPP
#define TESTS_FUZZ_TARGETS_FUZZ_TARGETS_HPP

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessaryne::fuzz {

// A reader family: its name (the corpus folder) and the call that writes the
// bytes to a scratch file, reads it and returns the reader's message, empty
// when the read succeeded.
struct fuzz_target {
  std::string_view name;
  std::string (*run)(std::span<const uint8_t> bytes);
};

// The library's readers (structure files, powder patterns, run files), the
// Laue geometry's and the refinement's (instrument, regions, peaks, job
// file), the image files, and the shell's XML reader.
std::span<const fuzz_target> vorx_fuzz_targets();
std::span<const fuzz_target> laue_fuzz_targets();
std::span<const fuzz_target> images_fuzz_targets();
std::span<const fuzz_target> shell_fuzz_targets();

// The target of that name in a table, or nullptr.
const fuzz_target* find_fuzz_target(std::span<const fuzz_target> table, std::string_view name);

// ---- for the tables' sources

// Writes the bytes to the scratch file of that extension (in a directory of
// this process, removed at exit) and gives its path.
std::string scratch(std::span<const uint8_t> bytes, std::string_view extension);
// Splits a first line "@word" off the input: the variant (empty without one)
// and the rest of the bytes.
std::string_view variant(std::span<const uint8_t>& bytes);
// The choice equal to the variant without case; the first one otherwise.
std::string_view pick(std::string_view v, std::span<const std::string_view> choices);
// Several files in one input, for the readers that take a file and the
// files it names (a job with its instrument, images and peaks): a line
// "--- name" opens the file of that name, the bytes before the first such
// line are the file `first`. Names keep letters, digits and "._-" (at most
// 40 of them; one of dots only is dropped), so every file stays in the
// folder. The files go to a folder of the scratch directory emptied on
// every call, whose path is returned.
std::string scratch_files(std::span<const uint8_t> bytes, std::string_view first);
// The message of a failed read, empty after a good one. The scratch
// directory, a new name in every process, reads "SCRATCH" in it, so that a
// message naming the input file can be listed for the replay.
std::string outcome(bool failed, std::string_view message);

}  // namespace tessaryne::fuzz

#endif
