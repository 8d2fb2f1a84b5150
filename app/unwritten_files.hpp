// app/unwritten_files.hpp: the one way the application tells the user that
// files were not written: a box naming each file and the system's reason,
// and the same lines on the console. The writers below the application
// return a vorx::file_write_status for each file; the commands hand them here.
#ifndef TESSARYNE_APP_UNWRITTEN_FILES_HPP
#define TESSARYNE_APP_UNWRITTEN_FILES_HPP

#include <span>
#include <string>
#include <string_view>

#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

// The sentences of the statuses that failed, one a line ('\r' between
// them, as the boxes break lines); blank when every file was written.
std::string unwritten_text(std::span<const vorx::file_write_status> files);

// Shows the box when a file was not written, with `after` as its last line
// when given (what the command did or did not do instead). True when every
// file was written, and no box was shown.
bool tell_unwritten(std::span<const vorx::file_write_status> files, std::string_view after = {});
inline bool tell_unwritten(const vorx::file_write_status& file, std::string_view after = {}) {
  return tell_unwritten(std::span<const vorx::file_write_status>(&file, 1), after);
}

}  // namespace tessaryne

#endif
