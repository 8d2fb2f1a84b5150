// kit/dialog_layout.hpp: field geometry of dialogs: the resize rule of the
// resizable dialogs, which the stretch field and its neighbours follow when
// the user changes the dialog's size.
#ifndef KIT_DIALOG_LAYOUT_HPP
#define KIT_DIALOG_LAYOUT_HPP

#include <cstdint>
#include <vector>

#include "kit/resources.hpp"

namespace kit {

struct field_rect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// The rectangles of a dialog's fields, in its field order, once the dialog
// has grown by dw and dh (negative: shrunk), in the units of the resources.
// A dialog without a stretch field keeps every field in place.
std::vector<field_rect> resized_field_rects(const res_dialog& dialog, int32_t dw, int32_t dh);

// The same in pixels for the dialog shown at width x height pixels (its
// resources' size when it has not been resized); every rectangle is at least
// one pixel wide and high.
std::vector<field_rect> field_rects_px(const res_dialog& dialog, int32_t width, int32_t height);

}  // namespace kit

#endif
