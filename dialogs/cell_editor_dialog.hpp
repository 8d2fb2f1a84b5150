// dialogs/cell_editor_dialog.hpp: dialog 112, the editor of the
// crystal's cell, space group, propagation vectors and the smallest
// d-spacing of satellites. The caller regenerates the reflections after it.
#ifndef TESSARYNE_DIALOGS_CELL_EDITOR_DIALOG_HPP
#define TESSARYNE_DIALOGS_CELL_EDITOR_DIALOG_HPP

#include <cstdint>

namespace tessaryne {

inline constexpr int32_t dlg_edit_cell = 112;

// OK leaves the typed cell, group and vectors in the global state; the
// number of vectors follows its field at once, even when cancelled. True
// when the typed crystal was taken (OK with a space group that exists).
bool dlog_edit_cell();
// Copies nkvec, kvec, nharm and multik into the vector grid of the
// current dialog.
void refreshkvecgrid();

}  // namespace tessaryne

#endif
