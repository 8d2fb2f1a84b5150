// What the reader families share: the scratch file the bytes go to, the
// variant line, and the look-up of a target in its table.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/fuzz/targets/fuzz_targets.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::fuzz {

namespace {

// The scratch directory, made once per process and removed at exit. Never
// destroyed: the removal runs from atexit, after the statics' destructors.
const std::string& scratch_dir() {
  static const std::string& dir = *new std::string([] {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the six X's in place, so the
    // string must be writable and holds the real name afterwards.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tess_fuzz_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(scratch_dir()); });
    return pattern;
  }());
  return dir;
}

}  // namespace

// Each call with the same extension overwrites the previous input. The stream closes on return, so
// the bytes are flushed before a reader opens the path.
std::string scratch(std::span<const uint8_t> bytes, std::string_view extension) {
  const std::string path = scratch_dir() + "/input" + std::string(extension);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string scratch_files(std::span<const uint8_t> bytes, std::string_view first) {
  namespace fs = std::filesystem;
  const std::string dir = scratch_dir() + "/files";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string name(first);
  std::size_t start = 0;
  // Writes the bytes from start up to end under the current name. Append mode joins sections that
  // repeat a name instead of keeping only the last.
  auto put = [&](std::size_t end) {
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) return;
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::app);
    out.write(text.data() + start, static_cast<std::streamsize>(end - start));
  };
  // The bound includes the size so that an empty input still makes one pass; it then leaves an
  // empty file called first.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t eol = text.find('\n', at);
    const std::size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
    if (text.substr(at, 4) == "--- ") {
      put(at);
      name.clear();
      // The marker holds no newline, so next is at least at + 4 and the length cannot wrap.
      // Slashes and spaces are dropped: "--- ../a b.inf" gives "..ab.inf".
      for (char c : text.substr(at + 4, next - at - 4))
        if ((std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') && name.size() < 40)
          name += c;
      start = next;
    }
    if (next >= text.size()) break;
    at = next;
  }
  // The last section has no marker after it to trigger its write.
  put(text.size());
  return dir;
}

std::string outcome(bool failed, std::string_view message) {
  if (!failed) return {};
  std::string out(message);
  const std::string& dir = scratch_dir();
  for (std::size_t at = out.find(dir); at != std::string::npos; at = out.find(dir, at))
    out.replace(at, dir.size(), "SCRATCH");
  return out;
}

std::string_view variant(std::span<const uint8_t>& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!text.starts_with('@')) return {};
  const std::size_t eol = text.find('\n');
  // For "@MDI\n1 2" end is 4: the word is "MDI" and the bytes resume at 5. Without a newline the
  // clamp below leaves them empty. The word is cut to 16 characters and points into the caller's
  // buffer.
  const std::size_t end = eol == std::string_view::npos ? text.size() : eol;
  bytes = bytes.subspan(std::min(end + 1, bytes.size()));
  return text.substr(1, std::min<std::size_t>(end - 1, 16));
}

// Gives the list's own spelling, so callers can compare it exactly. The list must not be empty.
std::string_view pick(std::string_view v, std::span<const std::string_view> choices) {
  for (std::string_view c : choices)
    if (vorx::u_case(c) == vorx::u_case(v)) return c;
  return choices[0];
}

const fuzz_target* find_fuzz_target(std::span<const fuzz_target> table, std::string_view name) {
  for (const fuzz_target& t : table)
    if (t.name == name) return &t;
  return nullptr;
}

}  // namespace tessaryne::fuzz
