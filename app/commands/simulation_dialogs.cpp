// app/commands/simulation_dialogs.cpp: the dialogs' start state as far as
// the shell depends on it.
#include "app/commands/simulation_dialogs.hpp"

#include "app/state/global_parameters.hpp"

namespace tessaryne {

void ini_sim_gui() {
  n_img = 0;
  image_file.clear();
  slid_diag = false;
}

void check_grayed() {
  // The greying rules belong to the simulation dialogs; until they exist the
  // items keep the states that the start-up and the commands gave them.
}

}  // namespace tessaryne
