// vorx/formats/file_list.hpp: the entrance of the crystal-structure files
// (io_formats.hpp): a text file held in memory as a list of lines, which the
// structure readers and the job-file readers of the application share, and
// the module's error pair.
#ifndef VORX_FORMATS_FILE_LIST_HPP
#define VORX_FORMATS_FILE_LIST_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

inline bool err_form = false;
inline std::string err_form_mess;

void init_err_form();

// A note of a reader that read its file but had to choose between two things
// the file says (a CIF whose operators and symbol name different groups) or
// took a value the file does not give (a CIF cell length "?", a SHELX LATT
// code that names no lattice, a PCR phase of -3 atoms): set beside success,
// cleared by the CIF, SHELX and PCR readers and their dispatcher on entry;
// several notes of one reading are joined by ";".
inline bool warn_form = false;
inline std::string warn_form_mess;

// ---------------------------------------------------------------------------
// Line lists
// ---------------------------------------------------------------------------

// Length of the records a list holds; longer lines are cut.
inline constexpr std::size_t file_list_line_length = 256;

// Lines of a text file in file order; line n (from 1) is lines[n - 1]. A list
// is empty when line_count is 0.
struct file_list_type {
  int32_t line_count = 0;
  std::vector<std::string> lines;

  const std::string& line(int32_t n) const { return lines[static_cast<std::size_t>(n - 1)]; }
};

// Fills the list with the lines of the file (trailing blanks of the name are
// ignored). A missing or empty file leaves the list empty and sets err_form
// with "The file <name> contains nothing"; success leaves the pair as it was.
void file_to_filelist(std::string_view filename, file_list_type& list);

}  // namespace vorx

#endif
