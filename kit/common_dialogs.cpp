// kit/common_dialogs.cpp: message boxes and choosers, answered by the backend
// and recorded for WInfoDialog and for the test harness.
#include "kit/common_dialogs.hpp"

#include <algorithm>

#include "kit/detail.hpp"

namespace kit {

// Turns text into box lines and runs the message box and the file, directory and colour choosers
// through the backend. The four W functions follow one path: ask the backend, put the answer in
// the shared common_exit, then append a record of the request and its outcome to common_dialogs. A
// chooser works on a copy of the caller's value and writes it back only on acceptance, so a cancel
// leaves the caller's variable untouched.
std::string message_lines(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view l = text.substr(i, end - i);
    const std::size_t pieces = (l.size() + message_width - 1) / message_width;
    // Aims at lines of about equal length, with 8 characters of slack for finding a blank. A line
    // of 250 characters needs 3 pieces, so the target is 84 + 8 = 92; one of 120 or fewer is not
    // broken.
    const std::size_t target = pieces > 1 ? std::min(message_width, (l.size() + pieces - 1) / pieces + 8) : message_width;
    std::size_t at = 0;
    while (l.size() - at > target) {
      std::size_t cut = l.rfind(' ', at + target);
      // No blank within reach: the break moves on to the next one, so a long word sticks out but
      // is never split.
      if (cut == std::string_view::npos || cut <= at) cut = l.find(' ', at + target);
      if (cut == std::string_view::npos) break;
      const std::size_t next = l.find_first_not_of(' ', cut);
      if (next == std::string_view::npos) break;
      out.append(l.substr(at, cut - at));
      out += '\n';
      at = next;
    }
    out.append(l.substr(at));
    if (end == text.size()) break;
    out += '\n';
    // A carriage return with its line feed counts as one line end, so "a\r\nb" gives two lines
    // without an empty one between.
    i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return out;
}

using detail::mstate;

void WMessageBox(int32_t buttons, int32_t icon, int32_t default_button, std::string_view text,
                 std::string_view title) {
  message_box_request r{buttons, icon, default_button > 0 ? default_button : 1, text, title};
  int32_t answer = detail::be().message_box(r);
  int32_t count = buttons == mb_ok ? 1 : buttons == mb_yes_no_cancel ? 3 : 2;
  // A 0 from the backend becomes 2 for a two-button box, 3 for Yes/No/Cancel.
  if (answer < 1 || answer > count) answer = count == 1 ? 1 : count;  // closed: the last, cancelling button
  mstate().common_exit = answer;
  common_dialog_record rec;
  rec.what = "message box";
  rec.buttons = buttons;
  rec.icon = icon;
  rec.default_button = default_button;
  rec.text = std::string(text);
  rec.title = std::string(title);
  rec.answer = answer;
  mstate().common_dialogs.push_back(std::move(rec));
}

void WSelectFile(std::string_view filter, int32_t flags, std::string& name, std::string_view title) {
  std::string chosen = name;
  bool ok = detail::be().select_file({filter, flags, title}, chosen);
  mstate().common_exit = ok ? answer_first : answer_second;
  if (ok) name = chosen;
  common_dialog_record rec;
  rec.what = "file";
  rec.filter = std::string(filter);
  rec.flags = flags;
  rec.title = std::string(title);
  rec.answer = mstate().common_exit;
  rec.result = ok ? chosen : std::string();
  mstate().common_dialogs.push_back(std::move(rec));
}

void WSelectDir(int32_t flags, std::string& directory, std::string_view title) {
  std::string chosen = directory;
  bool ok = detail::be().select_dir(title, chosen);
  mstate().common_exit = ok ? answer_first : answer_second;
  if (ok) directory = chosen;
  common_dialog_record rec;
  rec.what = "directory";
  rec.flags = flags;
  rec.title = std::string(title);
  rec.answer = mstate().common_exit;
  rec.result = ok ? chosen : std::string();
  mstate().common_dialogs.push_back(std::move(rec));
}

void WSelectColour(int32_t& colour) {
  int32_t chosen = colour;
  bool ok = detail::be().select_colour(chosen);
  mstate().common_exit = ok ? answer_first : answer_second;
  // Only the low 24 bits reach the caller and the record.
  if (ok) colour = chosen & 0x00FFFFFF;
  common_dialog_record rec;
  rec.what = "colour";
  rec.answer = mstate().common_exit;
  rec.result = ok ? std::to_string(colour) : std::string();
  mstate().common_dialogs.push_back(std::move(rec));
}

}  // namespace kit
