// dialogs/save_zoomed_dialogs.hpp: File > Save Zoomed Area as Image:
// the zoomed area of the image shown as a raw .bin image with an
// approximate instrument file that describes it as a flat detector of its
// own (dialog 127), or as JPEG pictures of the image shown or of every
// loaded image (dialog 153).
#ifndef TESSARYNE_DIALOGS_SAVE_ZOOMED_DIALOGS_HPP
#define TESSARYNE_DIALOGS_SAVE_ZOOMED_DIALOGS_HPP

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaryne {

inline constexpr int32_t dlg_save_zoomed_bin = 127;
inline constexpr int32_t dlg_save_zoomed_jpeg = 153;

void dlog_save_zoomed_img();
void dlog_save_zoomed_img_jpeg();

// The output name without its ending: cut at the last "." of its base name,
// so a dot in a directory name is never taken for one.
std::string name_without_ending(std::string_view name);

}  // namespace tessaryne

#endif
