// dialogs/offsets_dialogs.hpp: what follows a refinement: the refined
// offsets and distortions with their standard deviations (dialog 140) and
// the re-indexing of the current image's observed peaks (dialog 142).
#ifndef TESSARYNE_DIALOGS_OFFSETS_DIALOGS_HPP
#define TESSARYNE_DIALOGS_OFFSETS_DIALOGS_HPP

#include <string>
#include <string_view>

namespace tessaryne {

// The indexing tolerance (mm) of the re-indexing dialog, kept for the run.
inline float TOL = 2.5f;

// Dialog 140 until its OK button. Callers open it only while the offsets
// are applied.
void show_offsets();
// Dialog 142 until Close (or Cancel).
void reindex_observed_reflections();

}  // namespace tessaryne

#endif
