// app/program_entry.hpp: the program from its start to its end: its name,
// the family's installation and documentation directories from the
// environment, the main window, the message loop and the closing.
//
// The entry point (app/main) chooses the kit's backend and checks the
// display; everything after that runs here, on whichever backend was chosen,
// so the tests run the same sequence on the headless one.
#ifndef TESSARYNE_APP_PROGRAM_ENTRY_HPP
#define TESSARYNE_APP_PROGRAM_ENTRY_HPP

namespace tessaryne {

// The family directory from "MORVATINE" (else "PARDOVIN") into
// morvatine_directory with a closing "/", and its "Docs/" into var_docs;
// both blank when neither variable has a value.
void set_family_directories();

// Starts the kit and opens the main window with its menu, tool bar and
// two-part status bar, and switches on the message kinds the loop serves.
void open_main_window();

// The separator in front of File > Exit, where the recent-file entries end.
void insert_exit_separator();

// The main window and the loop until a confirmed quit, then the closing.
// The kit must have been given its backend. Returns the exit status.
int run_tessaryne();

}  // namespace tessaryne

#endif
