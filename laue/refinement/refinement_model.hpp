// laue/refinement/refinement_model.hpp: the model of the UB matrix and
// instrument refinement. The peak sets observed on one or more images, the
// readers of the refinement job file (peak file and starting orientation,
// offsets, Chebyshev coefficients, VARY lines and fit conditions), the vector
// of refinable parameters, the residual that the forward-difference
// Levenberg-Marquardt engine minimises, the reflection lists written per set
// after the fit and the observed-calculated listing.
//
// The module's state is one plain record, refinement_state, that the caller
// owns and every operation takes by reference; every run re-reads what it
// uses. The detector offsets and Chebyshev coefficients the model starts
// from and writes its fitted values back to are those of the job
// (instrument_record of job_state). Reals are single precision, as the parameter record holds
// them. The refinement's crystal, instrument and orientation are its own,
// apart from the job's ones of the same names: hence the namespace of
// their own.
#ifndef LAUE_REFINEMENT_REFINEMENT_MODEL_HPP
#define LAUE_REFINEMENT_REFINEMENT_MODEL_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "laue/geometry/excluded_regions_type.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "laue/geometry/orientation_frames.hpp"
#include "laue/job/job_state.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/lsq/optimization_lsq.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne::refinement_model {

// ---------------------------------------------------------------------------
// Peak sets: observed spots beside the spots the model calculates for them
// ---------------------------------------------------------------------------

// Spots are stored set after set with a stride of the largest set (slot k,
// set s at obs[(s - 1) * max_peaks + k - 1]); obs() and cal() take the
// 1-based slot and set.
struct obscalc_reflection_list {
  int32_t nset = 0;
  int32_t max_peaks = 0;               // slots per set, the largest npeaks
  std::vector<int32_t> npeaks;         // per set
  std::vector<float> spindle;          // degrees, the motor's angle
  std::vector<float> spindle_offset;   // degrees, refinable, added to the spindle
  std::vector<float> chi, phi;         // degrees, the other goniometer angles of the set
  std::vector<vorx::vec3f> local_rod;  // mm, refinable per-set sample displacement
  std::vector<float> rms;              // mm, from the indexing; 1.0 when not given
  std::vector<laue_ref_type> obs_spots;
  std::vector<laue_ref_type> cal_spots;
  std::vector<std::string> set_name;  // whole: it names the set's image and reflection file

  laue_ref_type& obs(int32_t k, int32_t s) { return obs_spots[slot(k, s)]; }
  laue_ref_type& cal(int32_t k, int32_t s) { return cal_spots[slot(k, s)]; }
  const laue_ref_type& obs(int32_t k, int32_t s) const { return obs_spots[slot(k, s)]; }
  const laue_ref_type& cal(int32_t k, int32_t s) const { return cal_spots[slot(k, s)]; }
  std::size_t slot(int32_t k, int32_t s) const {
    return static_cast<std::size_t>(s - 1) * static_cast<std::size_t>(max_peaks) + static_cast<std::size_t>(k - 1);
  }
};

// The goniometer setting set s (1..nset) was taken at, as the model turns
// its crystal: the spindle with its offset, chi and phi.
goniometer_setting set_setting(const obscalc_reflection_list& obc, int32_t s);

// Empty record: no sets and no arrays.
void clear_obscalc(obscalc_reflection_list& obc);
// nset sets with every per-set field zero (names blank) and max_peaks slots
// each, every spot initialised.
void allocate_obscalc(obscalc_reflection_list& obc, int32_t nset, int32_t max_peaks);

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

struct refinement_state {
  std::string kxl_file;     // 132: the refinement job file, <code>.kxl
  std::string peaks_file;   // 132
  std::string instrm_file;  // 132: the instrument file the job names
  vorx::vec3f phi_angls{};  // degrees, phi_x phi_y phi_z
  obscalc_reflection_list obc;
  int32_t nobs = 0;       // spots of all sets, unindexed ones included
  int32_t unindexed = 0;  // spots without indices
  vorx::cell_type cell;
  vorx::space_group_type spg;
  laue_diffractometer_type lauediff;    // the instrument as read
  laue_diffractometer_type m_lauediff;  // with the vector's offsets added
  excluded_regions_type exclr;
  vorx::mat3f bl{}, bl_inv{};
  vorx::mat3f current_u = vorx::mat3f::identity();
  vorx::mat3f current_ub{};
  vorx::fit_controls_type cond;
  vorx::fit_parameters_type vs;
  vorx::fit_parameters_type lvs;       // the vector as it stood before the last evaluation
  bool local_disp = false;             // per-set displacements refined in place of rOD
  float x_zero = 0.0f, z_zero = 0.0f;  // mm, shift of the pixel origin
  // During a fit the free orientation angles are counted from here: their
  // positions of the vector hold the turn from the starting angles, which
  // has a size of its own where the angles (about 190 degrees, say) have
  // none, so that the fit measures its steps against the turn itself. Zero
  // outside a fit, where the positions hold the angles.
  vorx::vec3f phi_origin{};
  // What hold_undetermined_parameters held and why, one line each.
  std::vector<std::string> held_notes;
  // The best average distance accepted so far; the driver puts it back with
  // reset_refinement_model at the start of every run.
  float sumdist_old = 1.0e30f;
  bool ref_started = false;
  int32_t i_out = -1;  // unit of the refinement log, -1: none
  // The iterations and the parameters held are said on the console too; a
  // refinement in memory says them only in its result.
  bool to_console = true;

  // Reflections of the crystal up to the resolution, and the visible ones of
  // the set being written.
  vorx::reflection_list_type hkl;
  laue_ref_list_type ref_list;
};

// Fixed positions of the parameter vector (1-based).
inline constexpr int32_t vs_cell = 1;      // 1-6
inline constexpr int32_t vs_angles = 7;    // 7-9
inline constexpr int32_t vs_offsets = 10;  // 10-20
inline constexpr int32_t vs_mosflm = 21;   // 21-24
inline constexpr int32_t vs_fixed_count = 24;

// Position of the spindle offset of set s, of Chebyshev coefficient k of
// series j (0 x, 1 z) and of component c (0..2) of the local displacement of
// set s, for ns sets and nc coefficients.
constexpr int32_t vs_spindle_pos(int32_t s) { return vs_fixed_count + s; }
constexpr int32_t vs_cheb_pos(int32_t ns, int32_t k, int32_t j) { return vs_fixed_count + ns + 2 * k - 1 + j; }
constexpr int32_t vs_rod_pos(int32_t ns, int32_t nc, int32_t s, int32_t c) {
  return vs_fixed_count + ns + 2 * nc + 3 * (s - 1) + 1 + c;
}

// ---------------------------------------------------------------------------
// Job-file and peak-file readers. Each takes an optional log unit.
// ---------------------------------------------------------------------------

void read_peaks_file_and_orient(std::string_view kxl, std::string& peaks, vorx::vec3f& phi_angls, bool& ok,
                                std::optional<int32_t> lun = std::nullopt);
// The spots of all sets and the unindexed ones are counted into nobs and
// unindexed when they are given. Each set's spindle, chi, phi and spindle
// offset are those its SPINDLE line gives. A file that is not text, that
// announces more sets or peaks than it holds, or whose set or peak lines
// cannot be read (or hold values that are not numbers) is refused: ok
// false, the record empty, and why (also on the log) says what is wrong.
void read_indexed_peaks(std::string_view peaks, obscalc_reflection_list& list, bool& ok,
                        std::optional<int32_t> lun = std::nullopt, int32_t* nobs = nullptr,
                        int32_t* unindexed = nullptr, std::string* why = nullptr);
void read_offsets_parameters(std::string_view kxl, instrument_offsets_type& offsets, obscalc_reflection_list& list,
                             bool& ok, std::optional<int32_t> lun = std::nullopt);
// A block with a coefficient other than zero sets cheb_ref, when it is given.
void read_chebychev(std::string_view kxl, int32_t& nc, cheb_table& coeff, bool& ok,
                    std::optional<int32_t> lun = std::nullopt, bool* cheb_ref = nullptr);
// Parameters the spots cannot fix, whatever their number or precision, are
// held at their starting values (those of the vector built by
// set_initial_state_vector) (their codes go back to 0), with a line in
// held_notes (and in the log when one is given) for each:
// - The cell's scale. Laue spots fix the directions of the scattering
//   vectors, so the ratios of the cell lengths but not their size: a cell
//   twice as large puts every spot where it was, at half the wavelength.
//   When every length the crystal system leaves independent is free, the
//   first of them is held and the others are refined against it.
// - The detector's tilt about the beam (Tilt_y) beside an orientation free
//   to turn about the beam, when every peak set was taken at one spindle
//   angle and the detector tilts about the beam line itself (a cylinder
//   about the sample, a plate centred on the beam): crystal and detector
//   turned together about the beam put every spot where it was. Only the
//   spindle axis, seen at two spindle angles, tells the two turns apart.
// - The pixel origin's offsets beside the cylinder's turn about its axis
//   (Tilt_z, against orig_x) and its displacement along it (rOD_z, against
//   orig_z), on a cylinder about the sample: each moves every spot by one
//   shift, as the origin does.
// - The displacement offsets (rOD) of a flat plate, whose frame is made
//   from its distance and centre angles alone.
// Returns the number of parameters held.
int32_t hold_undetermined_parameters(refinement_state& st, std::optional<int32_t> lun = std::nullopt);

// The laboratory axes (spindle at 0) about which small changes of the three
// orientation angles turn the crystal: U = Rx(phi_x) Ry(phi_y) Rz(phi_z)
// turns about x, Rx(phi_x) y and Rx(phi_x) Ry(phi_y) z. [a] for angle a.
std::array<vorx::vec3d, 3> orientation_axes(const vorx::vec3f& phi);

// The fit conditions into cond, the free codes into vs and local_disp, for
// the sets of obc and ncoeff Chebyshev coefficients. VARY lines (at most 50)
// go into lines when it is given.
void read_vary_and_conditions(refinement_state& st, std::string_view kxl, int32_t ncoeff, bool& ok,
                              std::optional<int32_t> lun = std::nullopt, int32_t* n_vary_lines = nullptr,
                              std::vector<std::string>* vary_lines = nullptr);
// The same on the lines of a job file already read (or made in memory).
void vary_and_conditions_from_lines(refinement_state& st, std::span<const std::string> lines, int32_t ncoeff,
                                    bool& ok, std::optional<int32_t> lun = std::nullopt,
                                    int32_t* n_vary_lines = nullptr, std::vector<std::string>* vary_lines = nullptr);
// A job with more than 50 VARY lines: the reader writes this message on
// standard output and refuses the job (ok false); the application lives on.
inline constexpr std::string_view too_many_vary_lines = "  => ERROR! Too many (>50) VARY lines! ";
inline constexpr int32_t max_vary_lines = 50;

// ---------------------------------------------------------------------------
// Parameter vector. The offsets, Chebyshev coefficients and flags of the
// corrections are the job's (off_set, sigma_off_set, cheb, sigma_cheb,
// ncoeff, cheb_ref, apply_offsets).
// ---------------------------------------------------------------------------

// Builds vs from cell, phi_angls, the job's off_set, obc and the job's cheb;
// lists it on the log.
void set_initial_state_vector(refinement_state& st, const instrument_record& js, std::optional<int32_t> lun = std::nullopt);
void set_nampar(refinement_state& st, const instrument_record& js);
// The vector of ns sets and nc coefficients (with local displacements or
// not) fits the record's room of 3000 positions.
bool vector_fits(int32_t ns, int32_t nc, bool local);
// Fitted values and their standard deviations into the job's off_set,
// sigma_off_set, cheb and sigma_cheb.
void update_off_set(const refinement_state& st, instrument_record& js);

// ---------------------------------------------------------------------------
// Model and residual
// ---------------------------------------------------------------------------

void update_instrument_parameters(refinement_state& st);
void update_mosflm_parameters(const refinement_state& st, instrument_record& js);
void update_spindle_offsets(refinement_state& st);
void update_chebychev(const refinement_state& st, instrument_record& js);
void update_rod_offsets(refinement_state& st, const instrument_record& js);
void update_all(refinement_state& st, instrument_record& js);
// The standard uncertainty of a spot coordinate that the residuals assume,
// mm: one pixel of the nominal detector (the geometric mean of its
// horizontal and vertical pixel sizes; 0.2 mm for a detector without pixel
// counts). It is the same for every spot and every run, so that the chi2 of
// two fits of the same spots ranks them as their squared distances do: a
// weight taken from the RMS of the indexing would change with the start.
float spot_sigma(const laue_diffractometer_type& ldiff);
// The distance of spot i (1..nobs, over all sets), mm, and the sigma above;
// counted 1 when the spot is indexed and lies on the detector.
void spot_distance(refinement_state& st, const instrument_record& js, int32_t i, float& dist, int32_t& counted, float& sigma);
// The number of residuals of the fit: the two coordinates, x then z, of
// every indexed spot. Spots without indices have no residual at all, so
// that they neither dilute the chi2 nor shrink the standard deviations.
int32_t residual_count(const refinement_state& st);
// The residual handed to lm_dif (through a callback that holds st and js):
// fvec holds (x_obs - x_calc) / sigma and (z_obs - z_calc) / sigma of each
// indexed spot in spot order, both 0 for a spot off the detector. The
// average distance of its reports is that of the counted spots.
void dist_over_sigma(refinement_state& st, instrument_record& js, int32_t m, int32_t n, std::span<const float> x,
                     std::span<float> fvec, int32_t& iflag);
// Per position of the vector, the size on which the model changes, for the
// difference steps of the engine (0: the value's own size): 30 degrees for
// angles, 30 mm for displacements and the distance, a pixel origin of 30 mm
// in pixels, so that a step moves the spots by about a hundredth of a
// millimetre, far beyond the rounding of the spot calculation.
std::vector<float> typical_sizes(const refinement_state& st, const instrument_record& js);

// Spots listed after a fit, over all sets: those on the detector.
struct spot_statistics {
  int32_t count = 0;
  float mean = 0.0f;  // mm, average |obs - calc|
  float rms = 0.0f;   // mm
};
// The figures of the spots of set s (1..nset), or of all sets when s is 0,
// from the positions the last evaluation left.
spot_statistics obscalc_statistics(const refinement_state& st, int32_t s = 0);
// sumdist_old back to 1.0e30 and ref_started false: a fresh run.
void reset_refinement_model(refinement_state& st);

// ---------------------------------------------------------------------------
// Reflection lists after the fit and the observed-calculated listing
// ---------------------------------------------------------------------------

void generate_reflections(refinement_state& st, const laue_diffractometer_type& ldiff);
// The spots are corrected with the job's distortions when cheb_ref or
// apply_offsets is set.
void calc_visible_reflections_list(refinement_state& st, const instrument_record& js, const laue_diffractometer_type& ldiff,
                                   const vorx::mat3f& ub);
// The reflection file of one set, onto the unit of its file (the run puts
// the file in place when it is whole). The head gives the corrected spindle
// angle of the set and, when they are not 0, its chi and phi on the same
// line.
void write_visible_reflections(refinement_state& st, int32_t unit, const laue_diffractometer_type& ldiff,
                               const goniometer_setting& at);
void write_obscal(const refinement_state& st, int32_t lun, float& rms, int32_t& n);
// A turn of the crystal about the beam (or about any laboratory axis) moves
// the spots much as a tilt of the detector about the same axis does, and no
// single orientation angle is such a turn: from the covariance the engine
// left in vs, the e.s.d. of the crystal's turn about each laboratory axis
// (x, y the beam, z the spindle), and its correlation with the detector
// tilt about that axis, for each axis whose tilt was refined together with
// the orientation. The crystal is seen as each peak set saw it, turned by
// the set's whole goniometer setting; sets at different settings get a
// listing each, headed by the sets and their setting. Nothing when no such
// pair was free.
void write_rotation_tilt_correlations(const refinement_state& st, int32_t lun);

}  // namespace tessaryne::refinement_model

#endif
