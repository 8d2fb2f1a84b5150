// The box of the files not written.
#include "app/unwritten_files.hpp"

#include <cstdio>

#include "kit/common_dialogs.hpp"
#include "kit/codes.hpp"

namespace tessaryne {

std::string unwritten_text(std::span<const vorx::file_write_status> files) {
  std::string text;
  for (const vorx::file_write_status& f : files) {
    if (f.ok()) continue;
    if (!text.empty()) text += '\r';
    text += f.message();
  }
  return text;
}

bool tell_unwritten(std::span<const vorx::file_write_status> files, std::string_view after) {
  std::string text = unwritten_text(files);
  if (text.empty()) return true;
  for (const vorx::file_write_status& f : files)
    if (!f.ok()) std::printf(" => %s\n", f.message().c_str());
  std::fflush(stdout);
  if (!after.empty()) text += '\r' + std::string(after);
  kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, text, "Error Message");
  return false;
}

}  // namespace tessaryne
