// vorx/text_math/whole_file.hpp: writing a file so that it is whole or not
// there. The writer writes a temporary file beside the one named (same
// folder, a unique hidden name) through a file unit, and only when every
// write and the close succeeded renames it over the file; what it could not
// finish it removes, so that an older file of that name survives a full disk
// or a refused folder. Its status names the file and says why it was not
// written, for the caller's box.
#ifndef VORX_TEXT_MATH_WHOLE_FILE_HPP
#define VORX_TEXT_MATH_WHOLE_FILE_HPP

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

// Where a write failed: the file could not be made (a missing or refused
// folder, a name taken by a folder), a write or the close failed (a full
// disk, a file too large), or the finished file could not take the old one's
// place.
enum class write_step : unsigned char { none, create, write, replace };

// What became of one file. An empty code means written whole.
struct file_write_status {
  std::string file;  // the name the caller gave, without trailing blanks
  int code = 0;      // 0, an errno value or a unit_* code
  write_step step = write_step::none;
  bool older_kept = false;  // a file of that name was there and is kept as it was

  bool ok() const { return code == 0; }
  explicit operator bool() const { return ok(); }
  // The system's words for the code ("No space left on device").
  std::string reason() const;
  // One sentence for a box: "The file F was not written: REASON." and, when
  // a file of that name was there, that it is kept. Blank when ok().
  std::string message() const;
};

class whole_file_writer {
 public:
  // Opens the temporary file under a free unit. A name that is a symbolic
  // link writes the file it points to; a character device (/dev/null) is
  // written in place, since it cannot be replaced. A module with numbers of
  // its own gives the unit (not open); else the first free one is taken.
  // Look at is_open() or status() before writing.
  explicit whole_file_writer(std::string_view name, unit_form form = unit_form::formatted, int32_t recl = 0,
                             int32_t unit = 0);
  // Open on nothing: a place for a writer that is moved in later.
  whole_file_writer() = default;
  // A writer not committed abandons its file: a command that stops halfway
  // (an exception, an early return) leaves the older file as it was.
  ~whole_file_writer();
  whole_file_writer(whole_file_writer&& o) noexcept;
  whole_file_writer& operator=(whole_file_writer&& o) noexcept;
  whole_file_writer(const whole_file_writer&) = delete;
  whole_file_writer& operator=(const whole_file_writer&) = delete;

  bool is_open() const { return unit_ > 0; }
  // The unit to write through; -1 when the file could not be made.
  int32_t unit() const { return unit_; }
  // The failure to open, or ok while open; after commit() its result.
  const file_write_status& status() const { return status_; }

  // Closes the unit; when every write and the close succeeded, puts the
  // file in place of the one named (synchronised to the disk first when it
  // replaces one) and gives ok; else removes it and says why. Once only.
  file_write_status commit();
  // The same, but the file goes in place of another name, which a file
  // whose fate is decided after its writing takes (the results of a run
  // the user declined, kept beside the accepted ones). The name is best in
  // the folder of the one given at opening: the finished file is moved, not
  // copied, and the name given at opening is left as it was.
  file_write_status commit_as(std::string_view name);
  // Closes and removes what was written; the older file stays.
  void abandon();

 private:
  void open(std::string_view name, unit_form form, int32_t recl, int32_t unit);
  void fail(write_step step, int code);

  std::string target_;  // the path written in the end (links resolved)
  std::string temp_;    // the temporary file; blank when writing in place
  int32_t unit_ = -1;
  bool older_ = false;  // a regular file of that name was there
  file_write_status status_;
};

// The whole buffer, or the lines each with its line feed, as one file.
file_write_status write_whole_file(std::string_view name, std::span<const unsigned char> bytes);
file_write_status write_whole_file(std::string_view name, std::span<const std::string> lines);

}  // namespace vorx

#endif
