// app/commands/app_commands.hpp: the application's start state, the program's
// one top-level message loop with its dispatcher, the menu and tool-bar
// commands, and the opening of jobs and stepping through images.
//
// This target sits above the image window, the simulation and the dialogs
// it calls into; the library below (app/) holds what those call back.
#ifndef TESSARYNE_APP_COMMANDS_APP_COMMANDS_HPP
#define TESSARYNE_APP_COMMANDS_APP_COMMANDS_HPP

#include <cstdint>
#include <string>
#include <vector>

// The contrast state (tot_max, tot_min, i_min, i_max, x_contr, y_contr)
// that the start state computes lives with the contrast dialog.
#include "dialogs/contrast_state.hpp"

namespace tessaryne {

// ---- module state --------------------------------------------------------------

inline bool fpicd = false;   // the last job or instrument chooser picked a file
inline bool resiz = true;    // the last instrument read changed the image size
inline bool doif = false;    // the integration at calculated positions was accepted
inline bool inwin = false;   // the mouse lies inside the image view
inline int32_t iflags = 128;
inline std::string filter;   // the chooser's file-type filter
inline std::string filenam;  // the chosen file

// Command identifiers the dispatcher and its tests name.
inline constexpr int32_t cmd_first = 40001;
inline constexpr int32_t cmd_last = 40167;
inline constexpr int32_t cmd_exit = 40003;
inline constexpr int32_t cmd_open = 40017;
inline constexpr int32_t cmd_reset_all = 40031;
inline constexpr int32_t cmd_first_image = 40107;
inline constexpr int32_t cmd_previous_image = 40065;
inline constexpr int32_t cmd_next_image = 40044;
inline constexpr int32_t cmd_last_image = 40106;

// ---- start state -----------------------------------------------------------------

// Brings the whole application into its start state; the same whatever
// state it finds.
void initializetessaryne();
// The contrast state from the loaded images and the contrast settings.
void initialize_dialogs();

// ---- message loop ---------------------------------------------------------------

// Dispatches the current message (itype, message). `quit` is cleared on
// entry and set by a close request or by File > Exit.
void loopmessage(bool& quit);
void handlemenu(bool& quit);
void handlekeypress();
void handlebutton();
void handlemousedown();
void handlemouseup();
void handlemousemove();
void handlewindowchange();
void handlefieldchange();
void updatesafterimagechange();
// The message box of an instrument file that could not be read: not found,
// empty, or the reader's own message.
void report_instrument_failure();

// The check mark of `item` toggled, and `flag` following it.
void switchbool(bool& flag, int32_t item);

// The name of a command as the menu or the tool bar shows it.
std::string command_title(int32_t command);

// ---- jobs and images -------------------------------------------------------------

// Opens recent-file entry n (1..4) as finishopeningfile does; false when
// it did not open, the job that was open staying.
bool openmenufile(int32_t n);
// Opens the job file kxl_file as the job: the program re-initialised, the
// file read, its images opened. A file that does not open as a job (missing,
// not a file, no cell or space group) is said so in a box and changes
// nothing: false then, and the job that was open stays.
bool finishopeningfile();
void previousimage();
void nextimage();

// ---- the program -----------------------------------------------------------------

// From the start state to a confirmed quit and the closing; the kit must
// have its backend. Returns the exit status.
int run_tessaryne();

}  // namespace tessaryne

#endif
