// dialogs/menu_greying.hpp: the menu items and tool-bar buttons of the main
// window enabled or greyed by what is loaded (images, instrument, cell,
// atoms, peak files, orientation, found peaks, the slider dialog).
#ifndef TESSARYNE_DIALOGS_MENU_GREYING_HPP
#define TESSARYNE_DIALOGS_MENU_GREYING_HPP

namespace tessaryne {

// Recomputes the states from the global flags; called at the end of every
// command. Items no rule names keep their state.
void check_grayed();

}  // namespace tessaryne

#endif
