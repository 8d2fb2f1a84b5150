// app/state/orientation_search_state.hpp: the application's one record of
// what the orientation dialogs keep from one search to the next (module
// laue_siml_modl: cnd, s, orefl), reached through orientation_search(). As
// for the job, one reference of each old name is bound to its member, so
// that the dialogs read as they always did; the record lives for the whole
// program and the references are bound at constant initialisation.
#ifndef TESSARYNE_APP_STATE_ORIENTATION_SEARCH_STATE_HPP
#define TESSARYNE_APP_STATE_ORIENTATION_SEARCH_STATE_HPP

#include "laue/orientation/orientation_search.hpp"

namespace tessaryne {

namespace detail {
inline orientation_search_state the_orientation_search;
}  // namespace detail

// The orientation search of the application.
inline orientation_search_state& orientation_search() { return detail::the_orientation_search; }

inline constinit auto& cnd = detail::the_orientation_search.cnd;
inline constinit auto& orefl = detail::the_orientation_search.orefl;

}  // namespace tessaryne

#endif
