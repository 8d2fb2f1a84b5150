// app/state/refinement_instance.hpp: the application's one refinement
// record (modules torvelle_manager and torvelle_mod), reached through
// refinement() the way the job is reached through job(). Only the
// application and its dialogs reach it; the refinement below takes the
// record it is given.
#ifndef TESSARYNE_APP_STATE_REFINEMENT_INSTANCE_HPP
#define TESSARYNE_APP_STATE_REFINEMENT_INSTANCE_HPP

#include "laue/refinement/refinement_run.hpp"

namespace tessaryne {

// The refinement of the application: built on first use, it lives for the
// rest of the program.
inline torvelle_manager::run_state& refinement() {
  static torvelle_manager::run_state the_refinement;
  return the_refinement;
}

}  // namespace tessaryne

#endif
