// app/state/science_records.hpp: the application's one record of each science
// module that keeps state from one use to the next, reached the way the job
// is reached through job(): the orientation search (cnd, s, orefl), the
// refinement (its run and its model) and the profile fit. The dialogs fill
// and read them; nothing below the application reaches these accessors, as
// the science takes the record it is given. Each lives for the whole program.
// As for the job, cnd and orefl keep one reference of their old names bound
// to their members at constant initialisation, so the dialogs read as they
// always did.
#ifndef TESSARYNE_APP_STATE_SCIENCE_RECORDS_HPP
#define TESSARYNE_APP_STATE_SCIENCE_RECORDS_HPP

#include "laue/orientation/orientation_search.hpp"
#include "laue/refinement/refinement_run.hpp"
#include "peaks/profile_fitting.hpp"

namespace tessaryne {

namespace detail {
inline orientation_search_state the_orientation_search;
}  // namespace detail

// The orientation search of the application.
inline orientation_search_state& orientation_search() { return detail::the_orientation_search; }

inline constinit auto& cnd = detail::the_orientation_search.cnd;
inline constinit auto& orefl = detail::the_orientation_search.orefl;

// The refinement of the application, built on first use.
inline refinement_run::run_state& refinement() {
  static refinement_run::run_state the_refinement;
  return the_refinement;
}

// The profile fit of the application, made on first use.
inline profile_fitting::profile_fit_state& profile_fit() {
  static profile_fitting::profile_fit_state fit;
  return fit;
}

}  // namespace tessaryne

#endif
