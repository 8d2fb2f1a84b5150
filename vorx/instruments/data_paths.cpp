// vorx/instruments/data_paths.cpp: the institute's data tree: the data root
// and temporary directory from the environment, the instrument directories,
// the year-cycle counter, and the search for a numor file by instrument and
// number, decompressing a compressed one into the temporary directory.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vorx/instruments/numor_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using numor_detail::fail;

namespace {

// An unset variable and a blank one both give an empty string, so the callers need only one test
// to go on to their next choice.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(trim_right(v)) : std::string();
}

// The directory strings are joined to names by plain concatenation, so they must end in a slash. A
// blank one is left alone: adding a slash would turn the current directory into the file system
// root.
std::string with_slash(std::string d) {
  if (!trim_both(d).empty() && d.back() != '/') d += '/';
  return d;
}

// Joins the last two digits of the year and one digit of the cycle. Year 2023 or 23 with cycle 7
// gives "20237" or "00237", and both yield "237".
std::string yearcycle_text(int32_t year, int32_t cycle) {
  const std::string five = write_i(year, 4, 4) + write_i(cycle, 1);
  return five.substr(2, 3);
}

// The error code form does not throw; a path that cannot be examined counts as no file.
bool file_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::string(trim_right(path)), ec);
}

// The decompressor is started directly, with the compressed file as one
// argument and its output in the copy: no shell sees the paths.
void decompress(const std::string& uncompresscommand, const std::string& compressed, const std::string& copy) {
  std::vector<std::string> words;
  // The command is split at blanks alone. Quotes have no meaning here, so no single argument can
  // contain a blank.
  for (std::size_t i = 0; i < uncompresscommand.size();) {
    while (i < uncompresscommand.size() && uncompresscommand[i] == ' ') ++i;
    std::size_t j = uncompresscommand.find(' ', i);
    if (j == std::string::npos) j = uncompresscommand.size();
    if (j > i) words.push_back(uncompresscommand.substr(i, j - i));
    i = j;
  }
  if (words.empty()) return;
  words.push_back(compressed);
  // Into a file of a unique name beside the copy, which takes its name only
  // when the decompressor ended well: a cut or failed run must not leave a
  // short copy that reads as the run, and an older copy stays until then.
  std::string part = copy + ".XXXXXX";
  // mkstemp writes the unique name back into part, which the rename and the unlink below rely on.
  const int out = ::mkstemp(part.data());
  if (out < 0) return;
  const pid_t pid = ::fork();
  // The child never returns into this function: it either becomes the decompressor or leaves with
  // 127, which the parent sees as a failed run.
  if (pid == 0) {
    ::dup2(out, STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // execvp finds the end of the arguments by this null pointer. The other pointers refer to the
    // strings in words, which must not change before the call.
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // A write error can show up as late as the close, so its result counts towards the success of
  // the run.
  const bool closed = ::close(out) == 0;
  int status = -1;
  if (pid > 0) ::waitpid(pid, &status, 0);
  const bool whole = pid > 0 && closed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // Both names lie in the same directory, so the rename puts the new copy in place in one step. If
  // the run or the rename failed, the partial file is removed.
  if (!whole || ::rename(part.c_str(), copy.c_str()) != 0) ::unlink(part.c_str());
}

}  // namespace

// The environment comes first and the built-in root second. The flag only records whether the
// directory exists; a missing one is not reported here.
void initialize_numors_directory(qvt_directories_type& dirs) {
  dirs.qvt_data_directory = env("QVTDATA");
  if (trim_both(dirs.qvt_data_directory).empty()) dirs.qvt_data_directory = default_qvt_data_root;
  dirs.qvt_data_directory = with_slash(dirs.qvt_data_directory);
  dirs.got_qvt_data_directory = directory_exists(dirs.qvt_data_directory);
}

void initialize_temp_directory(qvt_directories_type& dirs) {
  // The first of TEMP, TMP and HOME that is not blank is taken, even if that directory does not
  // exist; the later ones are not tried then.
  dirs.qvt_temp_directory = env("TEMP");
  if (dirs.qvt_temp_directory.empty()) dirs.qvt_temp_directory = env("TMP");
  if (dirs.qvt_temp_directory.empty()) dirs.qvt_temp_directory = env("HOME");
  dirs.qvt_temp_directory = with_slash(dirs.qvt_temp_directory);
  dirs.got_qvt_temp_directory = directory_exists(dirs.qvt_temp_directory);
}

void initialize_data_directory(qvt_directories_type& dirs) {
  initialize_numors_directory(dirs);
  initialize_temp_directory(dirs);
}

void set_qvt_data_directory(qvt_directories_type& dirs, std::string_view dirname) {
  init_err_qvtdata();
  // A blank name means the current directory: paths are then built relative to it. The flag must
  // be true, or get_absolute_data_path would replace the choice with the environment's.
  if (trim_both(dirname).empty()) {
    dirs.qvt_data_directory.clear();
    dirs.got_qvt_data_directory = true;
    return;
  }
  dirs.qvt_data_directory = with_slash(std::string(trim_right(dirname)));
  dirs.got_qvt_data_directory = directory_exists(dirs.qvt_data_directory);
  if (!dirs.got_qvt_data_directory) fail("The QVT directory: '" + std::string(trim_right(dirs.qvt_data_directory)) + "' doesn't exist");
}

// A working directory takes precedence over the instrument name. Otherwise the path is built below
// the data root: root "/d/" with name "q5" gives "/d/data/q5/", or "/d/237/q5/" for year 2023,
// cycle 7. Year and cycle count only when both are given.
void set_instrm_directory(qvt_directories_type& dirs, std::optional<std::string_view> working_dir,
                          std::optional<std::string_view> instrm, std::optional<int32_t> iyear,
                          std::optional<int32_t> icycle) {
  init_err_qvtdata();
  if (working_dir) {
    const std::string d(trim_right(*working_dir));
    if (trim_both(d).empty()) return fail("Provided working directory string is empty");
    dirs.instrm_directory = with_slash(d);
  } else {
    if (!instrm) return fail("A working directory or an instrument name must be at least provided.");
    if (trim_both(*instrm).empty()) return fail("An instrument name must be at least provided");
    const std::string root(trim_right(dirs.qvt_data_directory)), name(trim_right(*instrm));
    dirs.instrm_directory = iyear && icycle ? root + yearcycle_text(*iyear, *icycle) + "/" + name + "/" : root + "data/" + name + "/";
  }
  dirs.instrm_directory_set = directory_exists(dirs.instrm_directory);
  if (!dirs.instrm_directory_set) {
    // The message needs the path, so the string is emptied only after it has been built.
    fail("The INSTRM directory: '" + std::string(trim_right(dirs.instrm_directory)) + "' doesn't exist");
    dirs.instrm_directory.clear();
  }
}

// Without a name the current directory is meant, which is an empty string with the flag true. A
// name that does not exist also ends with an empty string, but with the flag false and an error
// set.
void set_instrm_geometry_directory(qvt_directories_type& dirs, std::optional<std::string_view> dirname) {
  if (!dirname) {
    dirs.instrm_geometry_directory.clear();
    dirs.instrm_geometry_directory_set = true;
    return;
  }
  dirs.instrm_geometry_directory = with_slash(std::string(trim_right(*dirname)));
  init_err_qvtdata();
  dirs.instrm_geometry_directory_set = directory_exists(dirs.instrm_geometry_directory);
  if (!dirs.instrm_geometry_directory_set) {
    fail("The INSTRM Geometry directory doesn't exist, current directory assumed");
    dirs.instrm_geometry_directory.clear();
  }
}

void define_uncompress_program(qvt_directories_type& dirs, std::string_view command) { dirs.uncompresscommand = cut(command, 512); }

// Has three modes. reset true starts at this year and cycle 7; no reset steps one cycle back;
// reset false only returns the text of the present state. The state lives in dirs, so a loop must
// start with true.
void get_next_yearcycle(qvt_directories_type& dirs, std::string& yearcycle, std::optional<bool> reset) {
  if (reset && *reset) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    dirs.year_qvtdata = (local.tm_year + 1900) % 100;
    dirs.cycle_number = 7;
  } else if (!reset) {
    // Below cycle 1 comes cycle 7 of the year before: year 24, cycle 1 goes to year 23, cycle 7.
    // Two-digit years wrap from 0 to 99.
    if (dirs.cycle_number == 1) {
      dirs.cycle_number = 7;
      dirs.year_qvtdata = dirs.year_qvtdata == 0 ? 99 : dirs.year_qvtdata - 1;
    } else {
      --dirs.cycle_number;
    }
  }
  // Year 72 marks the end of the walk: the empty text is what stops the loop in
  // get_absolute_data_path.
  yearcycle = dirs.year_qvtdata == 72 ? std::string() : yearcycle_text(dirs.year_qvtdata, dirs.cycle_number);
}

// Tries the given cycle first, then data and data-1, then the cycles backwards from this year.
// pathdir gets the file to read and actual_path the place where it was found; the two differ for a
// compressed file. Both are empty when nothing is found.
void get_absolute_data_path(qvt_directories_type& dirs, int32_t numor, std::string_view instrm, std::string& pathdir,
                            std::optional<int32_t> iyear, std::optional<int32_t> icycle, std::string* actual_path) {
  pathdir.clear();
  if (actual_path) actual_path->clear();
  // This fills the temporary directory as well, but only when the data root is not yet accepted.
  // With a root set by hand, the temporary directory must have been initialized before, or the
  // next line returns.
  if (!dirs.got_qvt_data_directory) initialize_data_directory(dirs);
  if (!dirs.got_qvt_data_directory || !dirs.got_qvt_temp_directory) return;
  if (trim_both(dirs.uncompresscommand).empty()) dirs.uncompresscommand = "gzip -q -d -c";
  const std::string number = write_i(numor, 6, 6);
  std::string inst = l_case(cut(std::string(trim_both(instrm)), 8));
  std::string sub;
  // These instruments split their runs by the second of the six digits: numor 12345 is "012345",
  // so for k7r the file is sought in k7r_1/.
  for (const char* with_sub : {"k7r", "p48", "m7", "n63", "n62", "n68"})
    if (inst == with_sub) sub = inst + "_" + number.substr(1, 1) + "/";
  const std::string root(trim_right(dirs.qvt_data_directory));
  auto path_in = [&](const std::string& dir) { return root + dir + "/" + inst + "/" + sub + number; };
  auto candidate = [&](const std::string& p) {
    pathdir = p;
    if (actual_path) *actual_path = p;
    return file_exists(p);
  };
  // The copy in the temporary directory is named by the number alone, without the instrument, so a
  // run of the same number from another instrument replaces it.
  auto compressed = [&](const std::string& p) {
    pathdir = p + ".Z";
    if (!file_exists(pathdir)) return false;
    const std::string copy = std::string(trim_right(dirs.qvt_temp_directory)) + number;
    decompress(dirs.uncompresscommand, pathdir, copy);
    if (actual_path) *actual_path = pathdir;
    pathdir = copy;
    return true;
  };
  if (iyear && icycle) {
    const std::string p = path_in(yearcycle_text(*iyear, *icycle));
    if (candidate(p) || compressed(p)) return;
  }
  if (candidate(path_in("data")) || candidate(path_in("data-1"))) return;
  std::string yc;
  // The walk restarts the year-cycle counter in dirs, so a position that a caller had reached with
  // get_next_yearcycle is lost.
  get_next_yearcycle(dirs, yc, true);
  while (!trim_both(yc).empty()) {
    const std::string p = path_in(yc);
    if (candidate(p) || compressed(p)) return;
    get_next_yearcycle(dirs, yc);
  }
  // The attempts above leave their last path in pathdir, so it must be cleared to signal that no
  // file was found.
  pathdir.clear();
  if (actual_path) actual_path->clear();
}

}  // namespace vorx
