// kit/opengl.hpp: OpenGL drawing into a window or a picture field. The GL
// entry points themselves come from <GL/gl.h>.
#ifndef KIT_OPENGL_HPP
#define KIT_OPENGL_HPP

#include <cstdint>

namespace kit {

// kind target_window (id: window handle) or target_field (id: picture field
// of the current dialog) makes that surface the current GL target; kind 0
// releases the current one. option: 2 double buffered.
void WglSelect(int32_t kind, int32_t id = 0, int32_t option = 2, int32_t reserved = 0);
// Shows the back buffer (the drawn pixels reach the target's raster).
void WglSwapBuffers();
// Renders the kit's 3D model (kit/model3d.hpp) with a render method 0..5.
void WglShow(int32_t method);

}  // namespace kit

#endif
