// dialogs/stereo_window.hpp: dialog 117, the stereographic projection
// of the current image's spots and of the calculated reflections, in which
// a drag turns the crystal. The image window draws it; this module opens
// and closes it, keeps its bitmap, marker sizes, menu check mark and the
// check box of the orienting-angles window in step, and serves the
// messages the main loop hands it.
#ifndef TESSARYNE_DIALOGS_STEREO_WINDOW_HPP
#define TESSARYNE_DIALOGS_STEREO_WINDOW_HPP

#include <cstdint>

namespace tessaryne {

inline constexpr int32_t dlg_stereo = 117;
inline constexpr int32_t cmd_stereo = 40147;

// The pointer in the projection's drawing units (-1..1), now and at the
// previous move of a drag.
inline float x_ms = 0.0f, y_ms = 0.0f;
inline float x_m_old = 0.0f, y_m_old = 0.0f;

void dlog_open_stereo();
void close_stereo();
// Command 40147: closes the window while its item bears the check mark,
// opens it otherwise.
void toggle_stereo();
// Check box 1121 of the orienting-angles window changed.
void stereocheckboxchanged();
void stereomousedown();
void stereomouseup();
void stereomousemove();
void stereoupdate();
void stereofieldchange();

}  // namespace tessaryne

#endif
