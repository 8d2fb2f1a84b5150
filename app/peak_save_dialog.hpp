// app/peak_save_dialog.hpp: "Number of Peaks to Save" (dialog 113): for every
// loaded image in turn, how many of its peaks, strongest first, go into a
// peak file: typed as a count, as a minimum intensity, or clicked in the
// curve of the number of peaks over intensity.
//
// The peak-file writer and the main window's repaint belong to the image
// window, which sits above this library: the caller passes them.
#ifndef TESSARYNE_APP_PEAK_SAVE_DIALOG_HPP
#define TESSARYNE_APP_PEAK_SAVE_DIALOG_HPP

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "peaks/peak_types.hpp"

namespace tessaryne {

inline constexpr int32_t dlg_peak_save = 113;
inline constexpr int32_t fld_peak_curve = 1104;
inline constexpr int32_t fld_peak_min = 1025;
inline constexpr int32_t fld_peak_num = 1105;
inline constexpr int32_t fld_peak_file = 1024;

// Kept between passes, images and calls.
inline int32_t old_num = 0;
inline int32_t old_n_min = 0;
inline std::array<int32_t, 50> i_graf{};  // i_graf[k - 1]: peaks in ((k - 1) step, k step]
inline std::string fil_nam;               // 80 characters

// Writes the first `num` peaks of the list into the file (peak_sav_writ).
using peak_file_writer = std::function<void(int32_t num, const peak_list_type& list, const std::string& file,
                                            float spindle, bool write)>;
using main_window_repaint = std::function<void()>;

// Runs the dialog for images 1 to n_img; returns after the last.
void dlog_peak_save(const peak_file_writer& peak_sav_writ, const main_window_repaint& putpaint);

// The curve of a list sorted by decreasing intensity: fills i_graf and
// returns its largest entry.
int32_t peak_save_curve(const peak_list_type& list, float step);
// The peak file proposed for an image file: up to its last dot + ".peaks".
std::string peak_save_file_name(std::string_view image_file);
// The count for a minimum intensity: the first k < n with
// intensity(k) >= mn >= intensity(k + 1), else 1.
int32_t peak_save_count_for_minimum(const peak_list_type& list, int32_t mn);

}  // namespace tessaryne

#endif
