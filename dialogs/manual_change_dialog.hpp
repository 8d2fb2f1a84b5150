// dialogs/manual_change_dialog.hpp: dialog 146, "Manual change of
// individual parameters": one of 26 parameters of the crystal, its
// propagation vectors and the instrument moved with a track bar while the
// calculated pattern follows on the image. The dialog is modeless: the main
// message loop hands its field changes and push buttons to the two
// handlers here. Apply keeps the values reached, Cancel puts back those of
// the opening.
#ifndef TESSARYNE_DIALOGS_MANUAL_CHANGE_DIALOG_HPP
#define TESSARYNE_DIALOGS_MANUAL_CHANGE_DIALOG_HPP

#include <array>
#include <cstdint>
#include <string>

namespace tessaryne {

inline constexpr int32_t dlg_manual_change = 146;

// One adjustable parameter and the global variable it moves.
struct refinable_type {
  std::string name;          // 50 characters
  bool is_integer = false;
  int32_t range_exponent = 0;  // the track bar spans 10^e units
  int32_t* int_target = nullptr;
  float* real_target = nullptr;
  bool recalculate = false;  // a change needs the reflections generated again
  int32_t saved_int = 0;
  float saved_real = 0.0f;
};

inline constexpr int32_t refinable_count = 26;
// Entry k (1..26) is refinables[k - 1].
inline std::array<refinable_type, refinable_count> refinables{};
inline int32_t refinableselected = 1;

void dlog_manualchange();
void refinableselect(int32_t entry);
void manualchange_fieldchanged();
void manualchange_pushbutton();

void saverefinable(int32_t entry);
void restorerefinable(int32_t entry);
int32_t refinablegetlowerint(int32_t entry);
int32_t refinablegetupperint(int32_t entry);
float refinablegetlowerreal(int32_t entry);
float refinablegetupperreal(int32_t entry);
void refinablesettrackbar(int32_t entry);

}  // namespace tessaryne

#endif
