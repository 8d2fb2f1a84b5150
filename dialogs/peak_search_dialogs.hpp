// dialogs/peak_search_dialogs.hpp: the Peaks Tools commands that run the
// peak searches over the loaded images: the parameter dialogs (105 for the
// slope search and the integration, 116 for the threshold search) and the
// drivers that search the image on display or every image, with the
// progress window, and set the flags the menu greying and the job-file
// writer read.
#ifndef TESSARYNE_DIALOGS_PEAK_SEARCH_DIALOGS_HPP
#define TESSARYNE_DIALOGS_PEAK_SEARCH_DIALOGS_HPP

#include <array>
#include <cstdint>
#include <optional>

namespace tessaryne {

inline constexpr int32_t dlg_peak_finding = 105;
inline constexpr int32_t dlg_peak_finding_threshold = 116;

// The dialog step of each driver. The fields are read back into `param` at
// every turn of the dialog's loop, so what was typed stays even on Cancel.
// run: OK was pressed; all_images: "All Images" was selected.
void dlog_peak(std::array<int32_t, 6>& param, bool& run, bool& all_images);
void dlog_peak_threshold(std::array<int32_t, 6>& param, bool& run, bool& all_images);

// Slope search over the images (no argument), or integration of the peaks
// already marked (any argument given: its presence alone selects it).
void find_peaks_kob(std::optional<bool> integrate = std::nullopt);
// Threshold search over the images.
void find_peaks_threshold();

}  // namespace tessaryne

#endif
