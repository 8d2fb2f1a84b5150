// dialogs/contrast_state.hpp: the state of the contrast curve that the
// contrast dialog edits and the start-up fills from the loaded images: the
// global intensity range, the curve's start, end and control point as
// fractions of that range, and the limits last applied with the limits
// buttons.
//
// The first six are also defined, token for token, in the command
// dispatch's module header (app/commands/app_commands.hpp), where the
// start-up sets them; as inline variables both definitions are the one
// object. A source file includes one of the two headers, never both.
#ifndef TESSARYNE_DIALOGS_CONTRAST_STATE_HPP
#define TESSARYNE_DIALOGS_CONTRAST_STATE_HPP

#include <cstdint>

namespace tessaryne {

inline int32_t tot_max = 65535;
inline int32_t tot_min = 0;
inline float i_min = 0.0f;
inline float i_max = 1.0f;
inline float x_contr = 0.5f;
inline float y_contr = 0.5f;

inline int32_t show_min_lim = 0;
inline int32_t show_max_lim = 65535;

}  // namespace tessaryne

#endif
