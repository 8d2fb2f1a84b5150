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
#include <vector>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/orientation_frames.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "peaks/progress_reporter.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {


// The visible reflections of image img (default img_n) for the job's UB at
// the image's setting in force, on its instrument in force, into vref_list
// (vref_list_set, vref_mask); with more than 4 peaks in its list, orefl
// rebuilt from them, the peaks indexed within tol mm and the image's two
// peak files rewritten, each set with the image's whole goniometer setting
// (its motors and the spindle offset in force). The current orientation is
// not changed. The count indexed, -1 when no file was written (failure, when
// given, then says why if a file could not be written; without it a box
// says so).
int32_t output_indexed_reflections(float tol, std::optional<int32_t> img = std::nullopt,
                                   std::string* failure = nullptr);

// What the indexing of all images wrote: the folder and, per image written,
// the two files and the count indexed of the peaks.
struct indexed_files_report {
  std::string folder;
  struct image_files {
    std::string indexed, unindexed;
    int32_t count = 0, peaks = 0;
  };
  std::vector<image_files> written;
  std::vector<std::string> skipped;  // images with too few peaks for files
  std::vector<std::string> failed;   // why a file of an image could not be written
  bool stopped = false;
};

// Every image in turn at its setting in force with the current UB: its
// visible reflections, its indexed peaks and its two peak files (on its
// instrument in force, the tolerance of cnd). The image shown keeps its own
// calculated spots and orientation. With a progress window the image count
// is shown and Stop is looked at before each image: the images not yet
// reached keep their files (stopped then).
indexed_files_report save_indexed_peaks_all_images(progress_reporter* progress = nullptr);
// The same behind the progress window of the program, for the menu; a
// message box says which files were written where.
void save_indexed_peaks_all_images_command();
// The text of that message box.
std::string indexed_files_text(const indexed_files_report& report);

// find_orientation on orefl with cell, spg, the instrument in force of the
// image shown and cnd, on the tables the application's search keeps (built
// again only when the crystal, the band or the conditions changed): the
// result goes into the search's record (found, and its solutions into s),
// unless the search was stopped through the progress window, which leaves
// the record as it was. The result is returned either way.
orientation_found orient_from_current_spots(progress_reporter* progress = nullptr);

// The mask search input of the image shown: its peak mask and counts, its
// goniometer setting (spindle in force, chi, phi) and instrument in force,
// the crystal. False without an image.
bool current_mask_input(orient_mask_input& in, progress_reporter* progress = nullptr);

// The U angles (at the goniometer zero) of the pattern drawn on the image
// shown: the orienting window's angles while it is open (typed angles
// turned to are drawn before they are kept), else the current orientation.
u_angles shown_u_angles();
// The misorientation (degrees, up to the Laue class of the crystal)
// between two U angle sets.
float misorientation_of(const u_angles& a, const u_angles& b);

// orient_on_mask and orient_about_nodal on the peak mask of the image
// shown, with its goniometer setting and instrument in force, and cnd: what
// the search found (U angles of the crystal at the goniometer zero,
// whatever image is shown), or nothing when there is no image to search.
std::optional<mask_orientation_result> orient_on_current_mask(std::array<int32_t, 10>& orn,
                                                              progress_reporter* progress = nullptr);
std::optional<mask_orientation_result> orient_about_current_nodal(const std::array<int32_t, 7>& hkl,
                                                                  progress_reporter* progress = nullptr);
// The overlap score of U angles on the mask of the image shown (0 without
// an image), with bins of the resolution.
mask_overlap_score overlap_score_current(const u_angles& angles, int32_t resolution);

}  // namespace tessaryne

#endif
