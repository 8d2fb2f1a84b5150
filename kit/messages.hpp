// kit/messages.hpp: the message loop. One message per call: a kind and the
// record of the window or dialog that sent it. Key, expose and close messages
// are always delivered; the other kinds only while enabled.
#ifndef KIT_MESSAGES_HPP
#define KIT_MESSAGES_HPP

#include <cstdint>

#include "kit/codes.hpp"

namespace kit {

// The message record. value1: key code, command, push button, mouse button,
// the field left (field changed) or the new width (resize); value2: modifier
// and button state, the field entered (field changed; a field that changes in
// place sends its own number in both) or the new height; value3 and value4: 1
// and the field of a mouse message in a picture field of a dialog. x, y are
// window pixels, gx, gy the same position in the units last set with IGrUnits
// on the window (or on the picture field).
struct win_message {
  int32_t win = 0;  // 0 main window, a child window handle, or a dialog identifier
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
  int32_t value4 = 0;
  int32_t x = 0;
  int32_t y = 0;
  float gx = 0.0f;
  float gy = 0.0f;
};

// Waits for the next message.
void WMessage(int32_t& itype, win_message& message);
// Takes the next message without waiting; itype is msg_none when there is none.
void WMessagePeek(int32_t& itype, win_message& message);
// Switches a kind on (1) or off (0). Key, expose and close stay on.
void WMessageEnable(int32_t kind, int32_t on);
// Starts timer `id` with a period in milliseconds (repeat 1) or stops it
// (period 0). Each expiry sends a msg_timer with the timer in value1.
void WMessageTimer(int32_t period_ms, int32_t id = 1, int32_t repeat = 1);

}  // namespace kit

#endif
