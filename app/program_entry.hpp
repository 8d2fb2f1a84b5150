// app/program_entry.hpp: the start-up step that needs no window: the
// family's installation and documentation directories from the environment.
#ifndef TESSARYNE_APP_PROGRAM_ENTRY_HPP
#define TESSARYNE_APP_PROGRAM_ENTRY_HPP

namespace tessaryne {

// The family directory from "MORVATINE" (else "PARDOVIN") into
// morvatine_directory with a closing "/", and its "Docs/" into var_docs;
// both blank when neither variable has a value.
void set_family_directories();

}  // namespace tessaryne

#endif
