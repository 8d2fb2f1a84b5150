// app/commands/simulation_dialogs.hpp: what the shell's start state and its
// commands use of the simulation, orientation and refinement dialogs: their
// start state and the menu greying that every command ends with.
//
// These belong to the dialogs (dialogs/); until those exist, this file holds
// the part of their work the shell depends on, and goes when they land.
#ifndef TESSARYNE_APP_COMMANDS_SIMULATION_DIALOGS_HPP
#define TESSARYNE_APP_COMMANDS_SIMULATION_DIALOGS_HPP

namespace tessaryne {

// The slider state of the simulation and orientation dialogs.
void ini_sim_gui();
// Recomputes the greyed menu items from the loaded state.
void check_grayed();

}  // namespace tessaryne

#endif
