// dialogs/orientation_dialogs.hpp: the three searches of "Automatic
// Orientation": by angles between the observed spots (dialog 110), by
// turning about a marked nodal spot (dialog 128) and by scanning three angle
// ranges for the best overlap of calculated and observed spots (dialog 115).
// Each shows what it found in the window and applies it, in its own frame,
// to the current image (never over a better one without asking), keeps it
// as the image's saved orientation and indexes the image's peaks into its
// two peak files; a search that finds nothing changes nothing.
#ifndef TESSARYNE_DIALOGS_ORIENTATION_DIALOGS_HPP
#define TESSARYNE_DIALOGS_ORIENTATION_DIALOGS_HPP

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "laue/geometry/detector_distortion.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "peaks/image_view.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

inline constexpr int32_t dlg_orient_compare = 110, dlg_orient_nodals = 128, dlg_orient_all = 115;

// What the last searches were given and found, kept for the whole run.
inline std::string MESS;                  // the search's message, 512 characters
inline vorx::vec3f TMP_ANG{};             // laboratory angles of the solution applied
inline std::array<int32_t, 7> HKL_CONDT{};   // h, k, l from/to, steps per rotation
inline std::array<int32_t, 10> ORN_COND{};   // x, y, z from/to/step, mask resolution
inline vorx::vec3f ANG_IN{};              // U angles the last fine orientation returned

void orient_angles_compare_dialog();
void orient_nodals_dialog();
void orient_all_dialog();
// Dialog 110 filled from the conditions and the spot count n; on OK both
// are read back and ok is true, else " => Orientation canceled!".
void diag_a_orient(bool& ok, indexing_conditions_type& conditions, int32_t& n);

struct orient_solution_list;
// The solutions as the window lists them, in the search's ranking (best
// supported first: most spots indexed, then the RMS), each with its spots
// indexed of the `spots` offered and its RMS distance.
std::string solutions_text(const orient_solution_list& solutions, int32_t spots);
// What the indexing of the image shown gave once an orientation was kept,
// from save_orient's count: -1 says why no peak file was written.
std::string indexing_text(int32_t indexed);
struct orientation_found;
// The solution the user applies, asked in a message box that shows how sure
// the search is (spots indexed of those offered, the runner-up, the RMS,
// what chance indexes, what was widened) above the list: each in the
// ranking's order is offered in turn (Yes applies it, No offers the next,
// Cancel keeps the current orientation). The first is offered by default,
// unless the search is not clearly supported: then nothing is applied
// without the user's word. 0 for none.
int32_t choose_solution(const orientation_found& found);

// A found peak of the mask: its pixel (column x, row z) and its counts.
struct found_peak {
  int32_t x = 0, z = 0;
  float intensity = 0.0f;
};

// The first `take` entries of the found peaks ordered by decreasing
// intensity as the exchange sort orders them (each position in turn takes
// every later entry that is strictly brighter, by swapping), which for equal
// intensities is not the scan order. Only the passes for the first `take`
// positions are run: that is all the spot list uses, and it keeps the work
// linear in the number of peak pixels.
std::vector<found_peak> brightest_found_peaks(std::vector<found_peak> found, std::size_t take);

// The spot list of the angle search from the current image's mask: at most
// n entries, the marked peaks (value 2) first in scan order, then the
// brightest found peaks (value 1); shorter when the mask holds fewer.
// Positions in mm and directions through the instrument, each spot where
// the ideal detector would have it under the distortion in force.
void build_orienting_spots(const laue_diffractometer_type& ldiff, const detector_distortion& distortion, cmask_i8 mask,
                           cimage_i32 counts, int32_t n, laue_ref_list_type& spots);

}  // namespace tessaryne

#endif
