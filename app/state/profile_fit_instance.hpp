// app/state/profile_fit_instance.hpp: the application's one profile-fitting
// record, reached through profile_fit(). The profile-fitting dialog fills
// it and runs the fit on it; the fitted-parameter dialog reads what the last
// fit left there. Nothing below the application reads this accessor: the
// fit itself takes the record as an argument.
#ifndef TESSARYNE_APP_STATE_PROFILE_FIT_INSTANCE_HPP
#define TESSARYNE_APP_STATE_PROFILE_FIT_INSTANCE_HPP

#include "peaks/profile_fitting.hpp"

namespace tessaryne {

// The profile fit of the application, made on first use.
inline laue_pvprof_fitting::profile_fit_state& profile_fit() {
  static laue_pvprof_fitting::profile_fit_state fit;
  return fit;
}

}  // namespace tessaryne

#endif
