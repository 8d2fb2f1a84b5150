// kit/motif/backend.hpp: the desktop backend of the kit: Motif widgets over
// X11, OpenGL through GLX. The application picks it once at start-up:
//
//   kit::use_backend(&kit::motif::backend_factory);
//   kit::WInitialise();
//
// The display is the one $DISPLAY names. Without a display the backend still
// starts and behaves like the kit's null backend (choosers cancelled, and a
// modal dialog cancelled or a close request whenever the kit waits), so a
// program never hangs on a missing X server; display_available() tells the
// two apart.
#ifndef KIT_MOTIF_BACKEND_HPP
#define KIT_MOTIF_BACKEND_HPP

#include <memory>

#include "kit/backend.hpp"

namespace kit::motif {

std::unique_ptr<backend> backend_factory();

// True once the running Motif backend holds an open display.
bool display_available();

}  // namespace kit::motif

#endif
