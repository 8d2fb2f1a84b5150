// dialogs/tool_windows.hpp: the small modeless windows beside the main
// window that are only opened, closed and filled here: the real-time zoom
// (drawn by the image window while rt_diag is set), the information about
// the image shown, and the orient-around slider window (slid_ard).
#ifndef TESSARYNE_DIALOGS_TOOL_WINDOWS_HPP
#define TESSARYNE_DIALOGS_TOOL_WINDOWS_HPP

#include <cstdint>

namespace tessaryne {

inline constexpr int32_t dlg_orient_around = 108;
inline constexpr int32_t cmd_information_dialog = 40149;

// Opens the zoom window when it is closed, closes it otherwise.
void dlog_rt_zoom();
void dlog_open_info_current_image();
void close_info_current_image();
// The information command: closes the window while its menu item bears the
// check mark, opens it otherwise.
void toggle_info_current_image();
void dlog_slid_ard_hkl();

}  // namespace tessaryne

#endif
