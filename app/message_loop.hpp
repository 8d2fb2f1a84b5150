// app/message_loop.hpp: the program's one top-level message loop: the current
// message and the dispatcher that each turn hands it to.
//
// Today the dispatcher knows the ways out (the close box and File > Exit) and
// the main window's placement keys; the other kinds and commands pass
// without effect until their handlers exist.
#ifndef TESSARYNE_APP_MESSAGE_LOOP_HPP
#define TESSARYNE_APP_MESSAGE_LOOP_HPP

#include <cstdint>

#include "kit/messages.hpp"

namespace tessaryne {

// The current message, as the last WMessage of the main loop (or of a
// dialog's local loop) wrote it: its kind and its record.
inline int32_t itype = 0;
inline kit::win_message message;

// Command identifiers the loop itself knows.
inline constexpr int32_t cmd_exit = 40003;  // File > Exit

// Dispatches the current message. `quit` is cleared on entry and set by a
// close request or by File > Exit.
void loopmessage(bool& quit);

// Turns of WMessage and loopmessage until the user confirms a quit.
void run_message_loop();

}  // namespace tessaryne

#endif
