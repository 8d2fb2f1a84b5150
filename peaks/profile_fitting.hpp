// peaks/profile_fitting.hpp: the fit of the vertical and horizontal profiles
// of one Laue spot by sums of pseudo-Voigt peaks on a piecewise-linear
// background: the profile record, the model and its Jacobian, the starting
// parameters and their staged release, the fit manager and its output files.
//
// Both profiles stand one after the other in one observation vector; point
// numbers (abscissae) run 1 .. n_vert over the vertical profile and
// n_vert + 1 .. n_points over the horizontal one. Arrays indexed by a slot,
// a point or a peak keep their 1-based numbers in the routines' arguments;
// storage is 0-based.
#ifndef TESSARYNE_PEAKS_PROFILE_FITTING_HPP
#define TESSARYNE_PEAKS_PROFILE_FITTING_HPP

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vorx/lsq/optimization_lsq.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne::profile_fitting {

using vorx::fit_controls_type;
using vorx::fit_parameters_type;

// Room for peaks in one box, and for background points of one fit.
inline constexpr int32_t max_profile_peaks = 413;
inline constexpr int32_t max_background_points = 100;

// The two profiles of one profile fit.
struct vh_profile_type {
  int32_t n_points = 0;             // n_vert + n_hori
  int32_t n_vert = 0;               // rows of the box
  int32_t n_hori = 0;               // columns of the box
  int32_t centre_z = 0;             // box centre, pixel row
  int32_t centre_x = 0;             // box centre, pixel column
  int32_t z_first = 0, z_last = 0;  // rows of the box, inclusive, 1-based
  int32_t x_first = 0, x_last = 0;  // columns of the box
  int32_t n_peaks = 0;
  // Starting positions in point units: peak_pos[2 (p - 1)] on the vertical,
  // peak_pos[2 (p - 1) + 1] on the horizontal profile (counted on from n_vert).
  std::vector<float> peak_pos;
  std::vector<float> x;       // abscissae 1 .. n_points
  std::vector<float> y_obs;   // vertical profile, then horizontal profile
  std::vector<float> y_calc;  // filled by the fit
  std::vector<float> sigma;   // standard deviation of each observed point

  float pos(int32_t which, int32_t p) const { return peak_pos[2 * (p - 1) + (which - 1)]; }
  float& pos(int32_t which, int32_t p) { return peak_pos[2 * (p - 1) + (which - 1)]; }
};

// The settings of a profile fit.
struct vh_fit_settings {
  float fwhm_v = 18.0f;         // starting and reference FWHM of the vertical components, points
  float fwhm_h = 18.0f;         // the same for the horizontal components
  float bkg_exclusion = 2.5f;   // background candidates this many FWHM from a peak are dropped
  float pos_tolerance = 15.0f;  // largest move of a refined position, points
  float width_signif = 4.0f;    // intensity / sigma beyond which a peak's widths are freed
  float eta_signif = 6.0f;      // intensity / sigma of the strongest peak that frees the mixings
  int32_t max_runs = 4;         // most engine runs of one fit
};

// The outcome of the last profile fit.
struct vh_fit_quality {
  float chi2 = 0.0f;
  int32_t lm_runs = 0;
  int32_t iterations = 0;
  bool failed = false;
};

// Per-peak values, index p - 1.
using peak_array = std::array<float, max_profile_peaks>;

// ---------------------------------------------------------------------------
// State of a profile fit
// ---------------------------------------------------------------------------

// Everything one profile fit reads and leaves behind: the profiles, the
// labels and file names of its output, the engine's parameters and
// controls, the background points and the per-peak results. The caller
// holds it; every operation below takes it by reference.
struct profile_fit_state {
  vh_profile_type df;
  bool prt_screen = false;
  // Labels of the peak components, 30 characters each: entries k and
  // n_peaks + k both label peak k.
  std::vector<std::string> comment_hkl = std::vector<std::string>(max_profile_peaks);
  std::string filecode;  // 80 characters
  std::string title;     // 132 characters
  std::string filedat;   // 80 characters
  // The output files of the last fit that could not be written, and why.
  std::vector<vorx::file_write_status> unwritten;

  fit_parameters_type vs;
  fit_controls_type c;
  vh_fit_quality quality;

  int32_t npv = 0;  // points of the vertical profile
  int32_t n_ba = 0;
  std::array<float, max_background_points> background_x{};
  std::array<float, max_background_points> background_y{};
  int32_t jstart = 5;  // slot of the first peak parameter, n_ba + 5
  float chiold = 1.0e30f;

  // Working values of the model during a fit, final values with their
  // standard deviations after it.
  peak_array rint{}, fwhmv{}, etav{}, fwhmh{}, etah{};
  peak_array srint{}, pos_v{}, spos_v{}, pos_h{}, spos_h{};
  peak_array sfwhmv{}, setav{}, sfwhmh{}, setah{};
};

// ---------------------------------------------------------------------------
// Model
// ---------------------------------------------------------------------------

// Unit-area peak shapes of full width h at half maximum.
struct shape_value {
  float dx0 = 0.0f;   // derivative by the position
  float dh = 0.0f;    // derivative by the FWHM
  float deta = 0.0f;  // derivative by the mixing (pseudo-Voigt only)
  float value = 0.0f;
};
shape_value gaussian(float x, float x0, float h);
shape_value lorentzian(float x, float x0, float h);
shape_value psvoigtian(float x, float x0, float eta, float h);

// Background height at x, interpolated between the background points with
// the heights of st.vs.
float backa(const profile_fit_state& st, float x);

// Model value at point i (from 1, points of one pass taken in order from 1)
// with abscissa x and the parameters of state; with derivatives the
// derivative array state.dpv is filled too. Point 1 sets the per-peak
// working values of st.
void sum_pv_peaks(profile_fit_state& st, int32_t i, float x, float& ycalc, fit_parameters_type& state,
                  bool with_derivatives = false);

// Residuals (iflag 1) or Jacobian (iflag 2) of the profiles of st for
// lm_der, at the free values x.
void profile_patt(profile_fit_state& st, int32_t m, int32_t n, std::span<const float> x, std::span<float> fvec,
                  std::span<float> fjac, int32_t& iflag);

// ---------------------------------------------------------------------------
// Starting parameters and staged refinement
// ---------------------------------------------------------------------------

void initialize_params(profile_fit_state& st, const vh_fit_settings& settings);
void checking(profile_fit_state& st, const vh_fit_settings& settings, int32_t runs, const vh_fit_quality& quality_in,
              bool& cont);

// ---------------------------------------------------------------------------
// Fit manager and output
// ---------------------------------------------------------------------------

// One fit of the two profiles in st.df; lun is the open fit listing,
// written only with full output.
void quendal_manager(profile_fit_state& st, const vh_fit_settings& settings, bool full_output, int32_t lun,
                     vh_fit_quality& quality_out);
// The runs of the engine and the result extraction, without listing and files.
void laue_profile_fitting(profile_fit_state& st, const vh_fit_settings& settings, vh_fit_quality& quality_out);
// Fitted values of every peak from st.vs into the per-peak arrays.
void peak_params(profile_fit_state& st);
// Reads a profile file of the ".xys" layout into the record, its title
// into st.title.
void input_data(profile_fit_state& st, const std::string& file, vh_profile_type& record);

// Parameter file (st.filecode + ".pik") and plot file (st.filecode + ".xrf"),
// each written whole or not at all: the files not written come back.
std::vector<vorx::file_write_status> output_plot(const profile_fit_state& st, const vh_profile_type& profile,
                                                 std::span<const float> x, std::span<const float> y_obs,
                                                 std::span<const float> y_calc, float chi2);

}  // namespace tessaryne::profile_fitting

#endif
