// view/current_message.hpp: the kit's current message, kind and record, as
// the last WMessage of the main loop (or of a dialog's own loop) wrote
// them; every window's handlers read it from here.
#ifndef TESSARYNE_VIEW_CURRENT_MESSAGE_HPP
#define TESSARYNE_VIEW_CURRENT_MESSAGE_HPP

#include <cstdint>

#include "kit/messages.hpp"

namespace tessaryne {

inline int32_t itype = 0;
inline kit::win_message message;

}  // namespace tessaryne

#endif
