// kit/common_dialogs.hpp: message boxes and the file, directory and colour
// choosers. Each records its answer for WInfoDialog(info_common_exit): 1 for
// Yes or OK.
#ifndef KIT_COMMON_DIALOGS_HPP
#define KIT_COMMON_DIALOGS_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/codes.hpp"

namespace kit {

// A carriage return (character 13) in the text starts a new line.
void WMessageBox(int32_t buttons, int32_t icon, int32_t default_button, std::string_view text,
                 std::string_view title);
// filter: label and pattern pairs, each followed by "|" ("KXL files|*.kxl|").
// name: the proposed name in, the chosen one out (unchanged on cancel).
void WSelectFile(std::string_view filter, int32_t flags, std::string& name, std::string_view title);
void WSelectDir(int32_t flags, std::string& directory, std::string_view title);
// colour: the start colour in, the chosen one out (WRGB form).
void WSelectColour(int32_t& colour);

// The text of a message box as it is shown: its lines (ended by a carriage
// return, a line feed or both) as given, but those longer than
// message_width characters broken at blanks into lines of about equal
// length, so that a long note does not make the box as wide as the screen.
inline constexpr std::size_t message_width = 120;
std::string message_lines(std::string_view text);

// File-chooser flags.
inline constexpr int32_t select_save = 1;
inline constexpr int32_t select_multiple = 16;
inline constexpr int32_t select_must_exist = 8;

}  // namespace kit

#endif
