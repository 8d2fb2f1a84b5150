// dialogs/preferences_dialog.hpp: dialog 139, "Preferences": the
// persistent settings (default contrast, working-image size, the wait
// between images when playing, the editor, the circle size around spots,
// the colour theme and the style of each class of peak markers, with a
// preview of the marker). Marker styles, the theme and the circle size take
// effect at once; Save writes every setting to the store.
#ifndef TESSARYNE_DIALOGS_PREFERENCES_DIALOG_HPP
#define TESSARYNE_DIALOGS_PREFERENCES_DIALOG_HPP

#include <cstdint>

namespace tessaryne {

inline constexpr int32_t dlg_preferences = 139;

void dlog_preferences();
// Shows the shape and draws the preview of the marker class chosen.
void preferencesupdatepeak();

}  // namespace tessaryne

#endif
