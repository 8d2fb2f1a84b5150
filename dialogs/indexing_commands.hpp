// dialogs/indexing_commands.hpp: the orientation search, the fine
// orientations and the indexing of peaks on the application's current
// state, for the orientation dialogs and the menu commands. Each reads the
// crystal, the instrument, the image stack and the orientation from the
// global state and hands them to the science routines of
// laue/orientation/orientation_search.hpp.
#ifndef TESSARYNE_DIALOGS_INDEXING_COMMANDS_HPP
#define TESSARYNE_DIALOGS_INDEXING_COMMANDS_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "laue/geometry/laue_instrument.hpp"
#include "peaks/progress_reporter.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// The visible reflections of image img (default img_n) for the current
// orientation on the instrument, into vref_list (vref_list_set, vref_mask);
// with more than 4 peaks in its list, orefl rebuilt from them, the peaks
// indexed within tol mm and the image's two peak files rewritten.
void output_indexed_reflections(const laue_diffractometer_type& ldiff, float tol,
                                std::optional<int32_t> img = std::nullopt);

// Every image in turn at its spindle angle with the current orientation
// angles: its visible reflections, its indexed peaks and its two peak files
// (the image's own instrument when the offsets apply, the tolerance of
// cnd). The orientation of the image shown is restored afterwards. With a
// progress window the image count is shown and Stop is looked at before
// each image: the images not yet reached keep their files; false then.
bool save_indexed_peaks_all_images(progress_reporter* progress = nullptr);
// The same behind the progress window of the program, for the menu.
void save_indexed_peaks_all_images_command();

// get_orient_from_xz_spots on orefl with cell, spg, lauediff and cnd, into
// s; a search stopped through the progress window leaves s as it was.
void orient_from_current_spots(std::string& mess, progress_reporter* progress = nullptr);

// f_a_orient and f_a_orient_1 on the peak mask of the image shown, with its
// spindle angle and instrument, and cnd. False (angles unchanged) when no
// image or crystal is there, nothing was found or the search was stopped.
bool f_a_orient_current(std::array<int32_t, 10>& orn, vorx::vec3f& angles, progress_reporter* progress = nullptr);
bool f_a_orient_1_current(const std::array<int32_t, 7>& hkl, vorx::vec3f& angles,
                          progress_reporter* progress = nullptr);

}  // namespace tessaryne

#endif
