// tests/fuzz/targets/fuzz_targets.hpp: one entry point per reader family, taking the
// bytes of a file. The libFuzzer harnesses call them under clang with the
// sanitizers; the replay test calls them on the saved corpus under the
// ordinary compiler, so every input that ever failed stays checked.
#ifndef TESTS_FUZZ_TARGETS_FUZZ_TARGETS_HPP
#define TESTS_FUZZ_TARGETS_FUZZ_TARGETS_HPP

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

std::span<const fuzz_target> fuzz_targets();
// The target of that name, or nullptr.
const fuzz_target* find_fuzz_target(std::string_view name);

}  // namespace tessaryne::fuzz

#endif
