// laue/simulation/spot_intensity.hpp: the intensity of a calculated Laue
// spot. The simulation composes
//   I = L P E lambda^3 |F|^2 S
// from the Lorentz factor of the spot's 2theta, the polarisation factor, the
// obliquity of the detector surface, the wavelength and the Maxwellian flux
// at 300 K, and keeps each factor per reflection in icorr for the listings.
// Besides: a detector efficiency (gadolinium or linear absorption), tabulated
// and Chebyshev incident spectra, two absorption corrections and a circular
// integration of measured counts around calculated spots.
//
// Everything is single precision at the interface; angles in degrees,
// wavelengths in angstrom.
#ifndef LAUE_SIMULATION_SPOT_INTENSITY_HPP
#define LAUE_SIMULATION_SPOT_INTENSITY_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/job/intensity_corrections.hpp"
#include "vorx/formats/file_list.hpp"

namespace tessaryne {

// ---------------------------------------------------------------------------
// Per-reflection factors of the current simulated list: icorr of the job
// (intensity_corrections_type, laue/job/intensity_corrections.hpp).
// ---------------------------------------------------------------------------

// The record sized to max(n, 0) entries with the initial values; ok false
// only when the memory cannot be had.
void allocate_corrections(int32_t n, intensity_corrections_type& corr, bool& ok);

// 1 / (2 sin^2 theta) of 2theta (degrees); infinite at 0.
float lorentz_factor(float tth);

// 0.5 (1 + cos^2 a - sin c cos 2b sin^2 a); exactly 1 for (0, 0, 0).
float polarization(float a, float b, float c);

// The secant of the angle between the scattered beam (gamma, nu of the
// reflection) and the detector normal there: the cylinder's radial normal,
// or the second column of rd for a flat detector. At grazing incidence
// (cosine at most 1e-5) the cosine itself is returned.
float geom_efficiency(const laue_diffractometer_type& ldiff, const laue_ref_type& ref);

// Detector efficiency 1 - exp(-mu f ...), f the obliquity of geom_efficiency:
// material "Gd" with the thickness-like mu(1) and the gadolinium cross
// section, any other with the linear coefficients mu(1) + mu(2) lambda. With
// derivs (at least 2 elements) their derivatives by mu(1) and mu(2).
void efficiency(std::string_view material, float lambda, const laue_diffractometer_type& ldiff,
                const laue_ref_type& ref, std::span<const float> mu, float& eff, std::span<float> derivs = {});

// Absorption cross section of natural gadolinium at lambda (a fitted form).
float gd_cross_section(float lambda);

// Maxwellian flux at lambda for the temperature T (300 K when absent), with
// the optional four shape parameters of the spectrum's moderator. derivs (5
// elements) receives forward differences by T and, with p, by p(1)..p(4).
// The shape is always the one given: without p it would be (0, 0, 0.001, 0),
// whose factor is exactly 1, so no call depends on an earlier one.
void incident_spectrum_maxwellian(float lambda, std::optional<float> t, float& flux,
                                  const std::array<float, 4>* p = nullptr, std::span<float> derivs = {});
float maxwell_int(float lambda, std::optional<float> t = std::nullopt, const std::array<float, 4>* p = nullptr);


// ---------------------------------------------------------------------------
// Tabulated and Chebyshev incident spectra
// ---------------------------------------------------------------------------

struct inspectrum_histogram_type {
  int32_t npts = 0;
  std::vector<float> lambda;  // ascending
  std::vector<float> flux;
  bool read_lamb = false;  // the table was read completely; interpolation gives 0 until then
};

inline bool err_laueint = false;
inline std::string err_laueint_mess;  // 132 characters
inline constexpr std::size_t err_laueint_mess_length = 132;

// The reset the module's readers never make themselves.
void init_err_laueint();

// "incident_spectrum n" followed by n lines of (lambda, flux), from a file or
// a line list (lines after first up to last). Errors set err_laueint.
void read_incident_spectrum_file(std::string_view filename, inspectrum_histogram_type& spectrum);
void read_incident_spectrum_filelist(const vorx::file_list_type& lines, inspectrum_histogram_type& spectrum,
                                     std::optional<int32_t> first = std::nullopt,
                                     std::optional<int32_t> last = std::nullopt);

// "chebychev_lambda n" followed by n coefficients; ok tells they were read.
void read_chebychev_lambda(std::string_view filename, int32_t& n, std::vector<float>& coeff, bool& ok);

// Linear interpolation in the table; 0 outside it or before one was read.
// With all four outputs: the two points and their weights.
struct spectrum_weights {
  int32_t i1 = 0, i2 = 0;
  float w1 = 0.0f, w2 = 0.0f;
};
void incident_spectrum_interpolate(float lambda, const inspectrum_histogram_type& spectrum, float& flux,
                                   spectrum_weights* weights = nullptr);

// exp(-sum c(i) (T_i(x) - T_i(x_ref))) + 1e-10, x the wavelength mapped onto
// [-1, 1] over [lambda_min, lambda_max]; derivs (n) d flux / d c(i).
void incident_spectrum_chebychev(float lambda, float lambda_min, float lambda_max, float lambda_ref, int32_t n,
                                 std::span<const float> c, float& flux, std::span<float> derivs = {});

// ---------------------------------------------------------------------------
// Absorption and integration
// ---------------------------------------------------------------------------

// Absorption factor of a sphere of mu R = mu0 + mu1 lambda at the scattering
// angle (degrees), with its derivatives by mu0 and mu1.
void absorption_sphere(float lambda, float mu0, float mu1, float angle, float& a, float* da_dmu0 = nullptr,
                       float* da_dmu1 = nullptr);

// exp(-P Sa Sb): Chebyshev series in the two detector coordinates u, v
// (mapped onto [-1, 1] by their limits) referred to u_ref, v_ref, with
// P = p0 + (p1 - p2 lambda) lambda^3; derivatives by the coefficients.
struct absorption_xrays_args {
  float lambda = 0, u = 0, v = 0, u_min = 0, u_max = 0, v_min = 0, v_max = 0, u_ref = 0, v_ref = 0;
  float p0 = 0, p1 = 0, p2 = 0;
};
void absorption_xrays(const absorption_xrays_args& g, int32_t n, std::span<const float> ca, std::span<const float> cb,
                      float& a, std::span<float> da_dca = {}, std::span<float> da_dcb = {});

// Observed intensity of each reflection: the sum of data - background over
// the pixels closer than diameter/2 pixels (horizontal pixel size) to its
// spot. Images are np_v x np_h, column-major.
void integrated_intensities(const laue_diffractometer_type& ldiff, laue_ref_list_type& list, float diameter,
                            std::span<const int32_t> data, std::span<const int32_t> background);

}  // namespace tessaryne

#endif
