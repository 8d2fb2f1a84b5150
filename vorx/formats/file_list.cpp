// vorx/formats/file_list.cpp: reading a text file into a line list.
#include "vorx/formats/file_list.hpp"

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

// Fills a line list from a text file in two passes, one that counts the lines and one that reads
// them, and keeps the module's error pair.
void init_err_form() { clear_error(err_form, err_form_mess); }

void file_to_filelist(std::string_view filename, file_list_type& list) {
  // Emptied first, so the early return leaves nothing of an earlier file.
  list = file_list_type{};
  const std::string_view name = trim_right(filename);
  int32_t n = 0;
  number_lines(name, n);
  if (n <= 0) {
    raise_error(err_form, err_form_mess, "The file " + std::string(name) + " contains nothing");
    return;
  }
  list.lines.assign(static_cast<std::size_t>(n), std::string());
  reading_lines(name, n, list.lines, file_list_line_length);
  list.line_count = n;
}

}  // namespace vorx
