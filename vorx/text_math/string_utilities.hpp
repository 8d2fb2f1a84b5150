// vorx/text_math/string_utilities.hpp: the text side of the library's bottom
// layer: its error pair, case, words, path pieces, numbers and value(sigma)
// texts, the file units and line files, keyword readers over arrays of lines,
// the free-format line decoder and the symbolic texts of crystallography
// (fractions, operator rows, changes of setting).
//
// Conventions of the whole header:
// - Texts are std::string / std::string_view; trailing blanks carry no
//   meaning, leading blanks do. Returned texts carry no trailing padding.
//   Where a routine depends on the declared length of a caller's field (the
//   element length of an array, the length of a format text) that length is
//   an explicit argument.
// - Positions in texts count from 1, as the results of these routines do.
// - 4-byte reals are float, 4-byte integers int32_t; 3x3 matrices are mat3f
//   and element (i, j) is row i, column j.
// - Array outputs are spans the caller sizes; a routine stores no more than
//   fits and its count never runs past the array unless said otherwise.
#ifndef VORX_TEXT_MATH_STRING_UTILITIES_HPP
#define VORX_TEXT_MATH_STRING_UTILITIES_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// Error pair of the module. Which routines clear it on entry and which only
// set it is part of each routine's contract (see the comments below).
inline bool err_string = false;
inline std::string err_string_mess;

void init_err_string();

// ---------------------------------------------------------------------------
// Case, blanks, counting and locating sub-texts
// ---------------------------------------------------------------------------

// Only the ASCII letters change; every other byte is kept, and so is the length.
std::string l_case(std::string_view text);
std::string u_case(std::string_view text);
void lcase(std::string& text);
void ucase(std::string& text);

// Every blank removed.
std::string pack_string(std::string_view text);
// The text without the last occurrence of the trimmed tail and all after it.
std::string strip_string(std::string_view text, std::string_view tail);
// The reason a console line gives, for a message box: trimmed, without its
// leading arrows ("=> "), "ERROR:" and the name of the routine that
// reported it ("Read_Header_2D_Image -> ").
std::string message_reason(std::string_view line);
// Non-overlapping occurrences of the trimmed sub-text in the trimmed text;
// 0 for a blank sub-text.
int32_t string_count(std::string_view text, std::string_view sub);

// The first n1 texts of the first list are all found among the first n2 of
// the second (duplicates are not paired off). Element lengths, when given
// (non-zero), must agree as the declared lengths of two fixed-text arrays.
bool equal_sets_text(std::span<const std::string> text1, int32_t n1, std::span<const std::string> text2, int32_t n2,
                     std::size_t elem_len1 = 0, std::size_t elem_len2 = 0);

// Every (overlapping) start of the trimmed sub-text within the trimmed text.
void get_substring_positions(std::string_view text, std::string_view sub, std::span<int32_t> pos, int32_t& n);
// Positions of a one-character separator outside double quotes.
void get_separator_pos(std::string_view line, char car, std::span<int32_t> pos, int32_t& ncar);

// ---------------------------------------------------------------------------
// Words
// ---------------------------------------------------------------------------

// Removes the first blank-delimited word from the line (left-adjusting what
// remains, kept without trailing blanks). Optional outputs: the trimmed
// length of the rest, the word and its length.
void cutst(std::string& line, int32_t* nlong1 = nullptr, std::string* word = nullptr, int32_t* nlong2 = nullptr);

// Splits a line into words; a word that begins with a double quote runs to
// the next one. Clears the error pair; sets it on unbalanced quotes and when
// the line holds more words than dire (nd is then dire.size() + 1). Words are
// cut to elem_len when it is given.
void getword(std::string_view line, std::span<std::string> dire, int32_t& nd,
             std::size_t elem_len = std::string::npos);

// ---------------------------------------------------------------------------
// Path pieces
// ---------------------------------------------------------------------------

// The part after the last separator (the whole name without one).
void get_basename(std::string_view filename, std::string_view sep, std::string& basename);
// The part before the last "/"; blank when there is none or it is the first character.
void get_dirname(std::string_view filename, std::string& directory);
// From the last "." of the base name (after the last "/"), the dot included
// unless dotted is false; blank when the base name has no dot.
void get_extension(std::string_view filename, std::string& extension, bool dotted = true);
// The name without that extension: up to the last "." of the base name, the
// whole (trimmed) name when the base name has no dot.
std::string file_stem(std::string_view filename);
// The folder of a file as a whole path: absolute from the working directory
// of the moment, without "." and ".." steps ("/" for a file in the root).
// A file is found by it wherever the program stands later.
std::string whole_folder(std::string_view filename);

// Every occurrence of sub replaced by repl (both with their full lengths,
// trailing blanks included). When repl contains sub the occurrences are cut
// out once, left to right, and the pieces rejoined trimmed; otherwise the
// first occurrence is replaced until none is left. The result is cut to
// declared_len characters. A warning (never the error pair) tells of pieces
// too long for the splitting buffer.
void sstring_replace(std::string& text, std::string_view sub, std::string_view repl, std::string& warning,
                     std::size_t declared_len = std::string::npos);

// ---------------------------------------------------------------------------
// Numbers and value(sigma) texts
// ---------------------------------------------------------------------------

// Every blank-separated word as a 4-byte real and as the integer of its
// integer digits (the exponent does not act on the integer). Digits, ".",
// "-" and "E"/"e" only: no "+", no "D". Both arrays are zeroed; iv counts the
// numbers stored. Clears the error pair and sets it on a bad word.
void getnum(std::string_view line, std::span<float> vet, std::span<int32_t> ivet, int32_t& iv);

// Values written as 1.234(5) or as plain numbers. The line is cut before its
// first "!", or before its first "#" when it holds no "!". Clears the pair.
void getnum_std(std::string_view line, std::span<float> value, std::span<float> sigma, int32_t& ic);

// Value and standard deviation as ' 1.234(5)' / '-0.50(3)' (non-negative
// values get a leading blank). Sets the error pair on a negative sigma and
// never clears it.
void setnum_std(float value, float sigma, std::string& line);

// The value right-justified in w columns (3 <= w <= 40), fixed point with as
// many decimals as fit, exponent form when it does not fit.
std::string rformat(float val, int32_t w);

// ---------------------------------------------------------------------------
// File units and line files
// ---------------------------------------------------------------------------
//
// Open files are named by unit numbers. Behind the numbers sits a table of
// open files; every reader and writer goes through it so that a file is
// known as open under exactly one number. Units 7..499 are the ones
// get_logunit hands out; any positive number may be opened explicitly (fixed
// units such as 77 or 111, a caller's own range).
//
// The application's table is the process's default. A caller that wants its
// own numbers (a job run beside another, a thread, a test) owns a
// file_unit_table and puts it in force on its thread with a
// file_unit_scope: every unit operation of the library on that thread then
// goes through it, and the files left open in it are closed when it ends.
//
// Status codes, as Fortran's iostat: 0 success, -1 end of file (read_end of
// fortran_format.hpp), > 0 a system error number (errno) or one of the
// unit_* codes below.

inline constexpr int unit_not_open = 5001;       // no file is open under the number
inline constexpr int unit_bad_number = 5002;     // the number is not positive
inline constexpr int unit_wrong_access = 5003;   // the operation does not suit how the unit was opened
inline constexpr int unit_bad_record = 5004;     // an unformatted record whose framing is broken
inline constexpr int unit_not_regular = 5005;    // a device, a pipe or a socket: no file a reader takes

enum class unit_action : unsigned char { read, write, readwrite };
// old: must exist; new_file: must not exist; replace: created or emptied;
// unknown: opened if it exists, created otherwise.
enum class unit_status : unsigned char { old, new_file, replace, unknown };
// formatted: text records ending in a line feed (a carriage return before it
// is dropped); unformatted: records framed by their 4-byte little-endian byte
// count before and after; stream: plain bytes; direct: fixed-length records
// of recl bytes addressed by number.
enum class unit_form : unsigned char { formatted, unformatted, stream, direct };

struct unit_options {
  unit_action action = unit_action::read;
  unit_status status = unit_status::old;
  unit_form form = unit_form::formatted;
  int32_t recl = 0;     // record length in bytes, direct access only
  bool append = false;  // positioned at the end, for writing after what is there
};

// A table of open files under their numbers. Not copyable: a file is open
// in one table.
class file_unit_table {
 public:
  file_unit_table();
  ~file_unit_table();
  file_unit_table(const file_unit_table&) = delete;
  file_unit_table& operator=(const file_unit_table&) = delete;
  struct entries;
  entries& open_units() { return *entries_; }

 private:
  std::unique_ptr<entries> entries_;
};

// Puts a table in force on the calling thread for its lifetime, then the one
// in force before it again.
class file_unit_scope {
 public:
  explicit file_unit_scope(file_unit_table& table);
  ~file_unit_scope();
  file_unit_scope(const file_unit_scope&) = delete;
  file_unit_scope& operator=(const file_unit_scope&) = delete;

 private:
  file_unit_table* before_;
};

// The table in force on the calling thread: the innermost scope's, else the
// process's default.
file_unit_table& file_units_in_force();

// First unit from 7 to 499 that is not open, -1 when all are.
int32_t get_logunit();
inline void get_logunit(int32_t& lun) { lun = get_logunit(); }

bool unit_is_open(int32_t unit);
// A file of that name exists (trailing blanks are not part of the name).
bool file_exists(std::string_view name);
// The unit under which the file is open (same file, whatever path names it), -1 when none.
int32_t unit_of_file(std::string_view name);
// The name the unit was opened with; blank when it is not open.
std::string unit_file_name(int32_t unit);

// Whether a reader may take the file: 0 for a regular file (links
// followed), else ENOENT, EISDIR or unit_not_regular. A device gives bytes
// without end (/dev/zero) and a pipe may never answer, so no reader of a
// user's file opens one; open_unit asks this for every unit that reads.
int readable_file(std::string_view name);
// Why a reader refused the file, as the end of a sentence about it: "does
// not exist", "is a folder, not a file", "is a device or a pipe, not a
// file"; for any other code the system's text.
std::string unreadable_reason(int code);

// Opens the file under the unit; a unit already open is closed first. A
// unit that reads takes regular files only (readable_file). A text unit
// drops the UTF-8 byte-order mark that some editors put before the first
// line, which would otherwise hide the file's first keyword.
int open_unit(int32_t unit, std::string_view name, const unit_options& options = {});
// Takes a free unit and opens the file under it: the unit, or -1 with
// iostat telling why (unit_not_open when no number was free).
int32_t open_free_unit(std::string_view name, const unit_options& options, int& iostat);
// Opens under the unit the file already open on the descriptor, which the
// unit owns from then on (closing the unit closes it); name is what the
// table knows it by. For a file made by mkstemp.
int open_unit_on_descriptor(int32_t unit, int fd, std::string_view name, const unit_options& options);
// 0 when the file was written whole and closed; an error number when the
// close or any write to the unit before it failed (the first failure's).
int close_unit(int32_t unit);
// Deletes the file after closing it.
int close_unit_delete(int32_t unit);
int rewind_unit(int32_t unit);
// Both give the first write that failed, when one did.
int flush_unit(int32_t unit);
// As flush_unit, but without waiting for records still being written
// behind the caller: the first of their writes that failed so far (0 while
// none has), or flush_unit's answer once they are all written.
int unit_fault(int32_t unit);
// Flushes and asks the system to put what was written on the disk.
int sync_unit(int32_t unit);

// Formatted units: one record (line) without its terminator.
int read_record(int32_t unit, std::string& record);
int write_record(int32_t unit, std::string_view record);
// Records already ended by their line feeds (a record_block's), written
// as they stand in one call.
int write_records(int32_t unit, std::string_view records);

// Records formed and written on a thread of their own, behind the caller,
// at the lowest priority (where a listing of millions of lines would keep
// the window from answering): next passes the next block of records, ended
// by their line feeds, to the sink it is given, and says whether more
// follow. Until they are all written the unit takes nothing else: every
// later write, flush, rewind or close of it (or opening another file under
// it) first has them written, the thread stopping after its block and the
// caller writing the rest; a write of theirs that failed is the unit's
// failure, which the flush or the close reports. next must read nothing
// that the caller may change meanwhile; it runs on one thread at a time.
// Without a thread to be had, the records are written before the call
// returns. 0, or why the unit takes no records.
using record_sink = std::function<void(std::string_view)>;
int write_records_behind(int32_t unit, std::function<bool(const record_sink&)> next);
// Removes a regular file of one link and at least least_size bytes (false,
// nothing done, for anything else), the freeing of its blocks left to a
// thread behind the caller: the name is gone when the call returns. A file
// replaced by a new one of its name (a job's log of 200 MB, whose emptying
// in place took 80 ms) is so let go without a wait.
bool remove_file_behind(std::string_view name, std::int64_t least_size = 0);
// Waits for the records written behind on every unit; the process's exit
// does so too.
void settle_all_units();

// Standard output's unit number: it needs no entry in the table of open files.
inline constexpr int32_t stdout_unit = 6;
// One line of a report: to the unit when it is open; an absent unit, or 6
// when nothing is open under that number, means standard output; any other
// unit that is not open takes nothing.
void put_line(std::optional<int32_t> unit, std::string_view line);
// Records ended by their line feeds, where put_line would put each of them.
void put_records(std::optional<int32_t> unit, std::string_view records);
// Unformatted sequential units: one framed record.
int read_unformatted(int32_t unit, std::vector<unsigned char>& payload);
int write_unformatted(int32_t unit, std::span<const unsigned char> payload);
// Stream units: exactly n bytes (-1 when the file ends first); the position
// in bytes from the start of the file.
int read_bytes(int32_t unit, void* dst, std::size_t n);
int write_bytes(int32_t unit, const void* src, std::size_t n);
int set_byte_position(int32_t unit, std::int64_t offset);
// Direct units: record rec (from 1). A short last record gives what the file
// holds of it (got tells how many bytes); a record wholly past the end is -1.
int read_direct(int32_t unit, int32_t rec, std::span<unsigned char> dst, std::size_t* got = nullptr);
int write_direct(int32_t unit, int32_t rec, std::span<const unsigned char> src);

// Closes its unit when it goes out of scope, on every path. The status of
// that close is lost: a writer closes with close() and checks it (better:
// writes through a whole_file_writer, whole_file.hpp).
class unit_guard {
 public:
  explicit unit_guard(int32_t unit = -1) : unit_(unit) {}
  ~unit_guard() { reset(); }
  unit_guard(const unit_guard&) = delete;
  unit_guard& operator=(const unit_guard&) = delete;
  unit_guard(unit_guard&& o) noexcept : unit_(o.release()) {}
  unit_guard& operator=(unit_guard&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  int32_t get() const { return unit_; }
  // Gives the unit up without closing it.
  int32_t release() {
    int32_t u = unit_;
    unit_ = -1;
    return u;
  }
  // Closes the unit held (unless it is the new one) and holds the new one:
  // the status of that close.
  int reset(int32_t unit = -1) {
    int st = 0;
    if (unit_ > 0 && unit_ != unit) st = close_unit(unit_);
    unit_ = unit;
    return st;
  }
  // Closes now: 0 when every write and the close succeeded.
  [[nodiscard]] int close() { return reset(); }

 private:
  int32_t unit_;
};

// Length of the records the line-file readers take.
inline constexpr std::size_t line_record_length = 256;

// Lines of the file, or those before the first line that, left-adjusted,
// begins with the start text (letters compared without case). A missing file
// gives 0 without an error.
void number_lines(std::string_view filename, int32_t& n);
void number_lines(std::string_view filename, int32_t& n, std::string_view input_string);

// The first n lines of the file, each cut to elem_len characters, into
// lines[0..n-1] (the vector grows to n when shorter). Clears the error pair;
// sets it when the file is missing (lines untouched) and when the file ends
// before n lines (the lines past its end are left blank).
void reading_lines(std::string_view filename, int32_t n, std::vector<std::string>& lines,
                   std::size_t elem_len = line_record_length);

// ---------------------------------------------------------------------------
// Keyword readers over arrays of lines
// ---------------------------------------------------------------------------
//
// The first line from nline_ini to nline_end (1-based, bounded by the array)
// that begins with the keyword after its blanks, compared without case, and
// that is neither blank nor a comment ("!" or the comment character first).
// A title, comment text or file name holding the keyword further on is not
// taken for it. The first word (the keyword and anything joined to it) is
// removed; what follows it is the rest of the line.

// The rest with its letter case; nline_ini moves to the line found.
void read_key_str(std::span<const std::string> filevar, int32_t& nline_ini, int32_t nline_end,
                  std::string_view keyword, std::string& string, char comment = ' ');
// The same, then the rest converted by getnum (arrays zeroed when it gives no number).
void read_key_strval(std::span<const std::string> filevar, int32_t& nline_ini, int32_t nline_end,
                     std::string_view keyword, std::string& string, char comment = ' ');
void read_key_strval(std::span<const std::string> filevar, int32_t& nline_ini, int32_t nline_end,
                     std::string_view keyword, std::string& string, std::span<float> vet, std::span<int32_t> ivet,
                     int32_t& iv, char comment = ' ');
// The lower-cased rest by getnum; nline_ini moves only when that succeeds.
void read_key_value(std::span<const std::string> filevar, int32_t& nline_ini, int32_t nline_end,
                    std::string_view keyword, std::span<float> vet, std::span<int32_t> ivet, int32_t& iv,
                    char comment = ' ', std::string* line_key = nullptr);
// The lower-cased rest by getnum_std; nline_ini moves only when that succeeds.
void read_key_valuestd(std::span<const std::string> filevar, int32_t& nline_ini, int32_t nline_end,
                       std::string_view keyword, std::span<float> vet1, std::span<float> vet2, int32_t& iv,
                       char comment = ' ');

// ---------------------------------------------------------------------------
// Free-format line decoder
// ---------------------------------------------------------------------------
//
// A field-type string ("5ffif": a word of at most 5 characters, two reals, an
// integer, a real) is checked against a line and turned into a format text
// such as (a5,f4.0,f4.0,i2,f4.0) that reads each field from exactly its
// columns (read it with read_fmt of fortran_format.hpp).

struct findfmt_message_type {
  int32_t nlines = 0;
  std::array<std::string, 5> txt;  // lines of 132 characters, kept trimmed
};

inline constexpr std::size_t findfmt_message_length = 132;

// Decoder state of one file being decoded: the number of the line last
// taken, the status of the last call and its diagnostic. Each reader owns
// one, so two files decoded in interleaved calls keep their counts apart.
struct findfmt_state {
  int32_t line_nb = 0;
  int32_t ierr_fmt = 0;
  findfmt_message_type mess_findfmt;
};

// The status texts, indexed -2 .. 12.
std::string_view findfmt_status_text(int32_t status);

struct findfmt_options {
  int32_t idebug = 0;            // echo unit: every line read from the unit is written there when >= 1
  bool cut_comments = false;     // cut inline "#" and "!" comments when the last field is numeric
  std::size_t fmt_length = 256;  // declared length of the format text
};

// iunit >= 1: read the next data line of that open unit into aline (comment
// and blank lines skipped and counted); iunit <= 0: decode aline as given.
void findfmt(findfmt_state& fs, int32_t iunit, std::string& aline, std::string_view fildt, std::string& fmtfields,
             const findfmt_options& options = {});
void init_findfmt(findfmt_state& fs);
void init_findfmt(findfmt_state& fs, int32_t nline);
void inc_linenum(findfmt_state& fs, int32_t nline);

// The pieces of the decoder, for those who build their own loop over fields.
// Field codes: -1 integer, -2 real, 48 + w a word of at most w characters, 0 none.
void sgetftmfield(findfmt_state& fs, int32_t& ifield, std::string_view fildt, int32_t& i, int32_t nfield);
void treatnumerfield(findfmt_state& fs, int32_t icode, std::string& aline, int32_t lline, int32_t& nc,
                     int32_t& ifield);
void treatmcharfield(findfmt_state& fs, int32_t& icode, std::string_view aline, int32_t lline, int32_t& nc,
                     int32_t& nchar);
void buildfmt(findfmt_state& fs, int32_t ichamp, int32_t ich, int32_t& nfmt, std::string& fmtfields,
              std::size_t fmt_length);
void findfmt_err(findfmt_state& fs, std::string_view aline, int32_t nc);

// Columns spanned by a numeric format such as (3f10.4,2x,i5); 0 and the
// error pair set (never cleared) when it cannot be read.
void numcol_from_numfmt(std::string_view text, int32_t& n_col);

// ---------------------------------------------------------------------------
// Symbolic rows, changes of setting, fractions
// ---------------------------------------------------------------------------
//
// Code letters are the three characters of a text such as "xyz" or "abc";
// letter k belongs to column k of the matrix.

// An integer, a decimal or a fraction p/q; blank is 1, "+" 1 and "-" -1.
// Sets the error pair on an illegal text (never clears it).
void read_fract(std::string_view str, float& value);
// Coefficients of the three code letters in one row such as -x/2+y.
void get_num_string(std::string_view str, vec3f& v, std::string_view cod);
// Three comma-separated rows into a matrix. Clears the error pair.
void get_mat_from_symb(std::string_view symb, mat3f& mat, std::string_view cod);
// A change of setting such as a-b,a+b,c;1/2,0,0 (either part first, brackets
// allowed). cod_sep: the three letters and the separator. Clears the pair;
// the outputs keep what was not reached when it fails.
void get_transf(std::string_view str, mat3f& mat, vec3f& v, std::string_view cod_sep = "abc;");

// '+1/2', '-2/3', '+3', '0'; other values with 4 decimals (3 for positive
// values in the one-digit rule).
void get_fraction_1dig(float v, std::string& fou);
void get_fraction_2dig(float v, std::string& fou);
// '(1/2,-1/4,0)'.
void frac_trans_1dig(const vec3f& vect, std::string& line);
void frac_trans_2dig(const vec3f& vect, std::string& line);
// 'x-y,x+y,z'.
void get_symb_from_mat(const mat3f& mat, std::string& symb, std::string_view cod);

}  // namespace vorx

#endif
