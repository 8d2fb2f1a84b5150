// dialogs/launchers.hpp: starting the suite's sibling programs on a file the
// user chooses, and the parameter file of the box-integration program.
// Programs are started from argument vectors: a file name is always one
// argument, and no command interpreter sees it (the macOS Terminal form,
// which must go through one, quotes every name for it).
#ifndef TESSARYNE_DIALOGS_LAUNCHERS_HPP
#define TESSARYNE_DIALOGS_LAUNCHERS_HPP

#include <string>
#include <string_view>
#include <vector>

namespace tessaryne {

// Module state of the two dialog launchers, kept for the run.
inline std::string SEP_CHAR = "/";
inline std::string F_CODE;          // job code of the orienting launcher
inline std::string gannisway_code;  // job file of the twin-law launcher
inline std::string F_DIR = "~";     // its directory, from the last browse

// Starts a program from its argument vector, echoed on the console. When it
// cannot be started (not installed, not on the search path, not allowed to
// run) a message box names it and says why; false then.
bool start_program(const std::vector<std::string>& argv);
// The box that says a program could not be started, for the error code of
// the system (ENOENT: not found).
void report_not_started(std::string_view program, int error);

void run_kelpmoor();
void run_torvelle();
void run_brackenfold_qvt();
void run_intarsol();
void run_pellvane();
void run_fenwold2cyl();
void run_orient();
void run_gannisway();
void create_brk_fd_param_file();

// The argument vectors the launchers start.
// A file-selection launcher: the program and the chosen file's base name.
std::vector<std::string> file_launcher_command(std::string_view program, std::string_view chosen_path);
// The orienting program: code, step (six decimals) and number of steps.
std::vector<std::string> ostrevin_command(std::string_view code, float delta, int32_t steps, std::string_view system);
// The twin-law program; on macOS a Terminal script that changes to the
// job's directory and runs the suite's copy there.
std::vector<std::string> gannisway_command(std::string_view code, std::string_view directory,
                                           std::string_view suite_directory, std::string_view system);
// A text quoted for a POSIX shell as one word.
std::string shell_quoted(std::string_view text);
// The job code of a job-file path: between the last separator and ".kxl".
std::string job_code_of(std::string_view path, std::string_view separator);

// The lines of "brk_fld.par" for the eight box-integration parameters, the
// instrument's origin and the excluded regions.
std::vector<std::string> brk_fld_lines(const float (&parameters)[8]);

}  // namespace tessaryne

#endif
