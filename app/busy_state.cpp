// app/busy_state.cpp: the busy state in the status bar and the cursor, the
// working directory of a program started from a macOS bundle, to_upper.
#include <cstdio>
#include <string>

#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne {

namespace {
std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }
}  // namespace

void startworking(std::optional<std::string_view> text) {
  kit::WindowOutStatusBar(1, text ? std::string(*text) : trimmed(program_name) + " is working...");
  kit::WCursorShape(kit::cursor_busy);
}

void stopworking() {
  kit::WindowOutStatusBar(1, " ");
  kit::WCursorShape(kit::cursor_arrow);
}

void checkworkingdirectory() {
  if (trimmed(op_system) != "MACO" || wd_done) return;
  kit::IOsDirName(wd_directory);
  if (wd_directory.starts_with("/Applications")) {
    kit::IOsVariable("HOME", wd_directory);
    kit::IOsDirChange(trimmed(wd_directory));
    kit::IOsDirName(wd_directory);
  } else {
    // The bundle is found whatever the case of its name (".App",
    // "/Contents"), but left for its folder by the folder's own name: on a
    // volume that tells cases apart the lower-cased name is another folder,
    // mostly one that does not exist.
    std::string lower = wd_directory;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::size_t app = lower.find(".app");
    if (app != std::string::npos && lower.find("/contents") != std::string::npos) {
      // The separator in front of the bundle's name; s counts from 1.
      const std::size_t slash = lower.rfind('/', app);
      if (slash != std::string::npos) {
        const std::size_t s = slash + 1;
        wd_directory.resize(s);
        kit::IOsDirChange(wd_directory.substr(0, s - 1));
        kit::IOsDirName(wd_directory);
      }
    }
  }
  wd_done = true;
  std::printf("=> Working directory: %s\n", trimmed(wd_directory).c_str());
  std::fflush(stdout);
}

std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace tessaryne
