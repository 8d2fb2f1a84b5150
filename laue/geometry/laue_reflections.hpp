// laue/geometry/laue_reflections.hpp: calculated and observed Laue
// reflections of the Laue instrument model (laue_instrument.hpp): the record
// and the counted list, their reset and allocation, the status codes with
// their listing texts, the multiplicity and nodal index of a spot (harmonics
// on one spot), and the printed listing of a list. The values come from the
// spot geometry in laue_spots.hpp.
#ifndef LAUE_GEOMETRY_LAUE_REFLECTIONS_HPP
#define LAUE_GEOMETRY_LAUE_REFLECTIONS_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "laue/geometry/laue_instrument.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/shared_vector.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// One Laue reflection. Laboratory frame: y along the beam, z up, x so that
// x, y, z is right-handed. Angles in degrees, positions in mm, wavelengths
// and d-spacings in angstrom, scattering vectors in 1/angstrom.
struct laue_ref_type {
  int32_t status = -1;  // laue_status_* below
  int32_t domain = 1;   // twin domain, 1 the first
  int32_t multiplicity = 0;  // harmonics on the same spot (laue_mult)
  int32_t nodal_index = 0;   // n with indices = n * co-prime indices
  float d_spacing = 0.0f;
  float gamma = 0.0f;  // horizontal angle of the scattered beam
  float nu = 0.0f;     // elevation of the scattered beam
  float two_theta = 0.0f;
  float lambda = 0.0f;  // wavelength that excites the reflection
  vorx::vec3f indices{};  // real: a satellite is H + m k
  vorx::vec3f scattering_vector{};  // UB h (an observed spot: kf - ki)
  float int_obs = 0.0f;
  float int_calc = 0.0f;  // listed as "F2"
  float sigma_obs = 0.0f;
  float x = 0.0f;  // mm across the detector, from the origin pixel
  float z = 0.0f;  // mm up the detector
  float s_theta = 0.0f;  // polar angle of the scattering vector from z, 0..180
  float s_phi = 0.0f;    // its azimuth from x towards y, 0..360
  int32_t kvec_index = 0;  // satellite: number of its propagation vector, else 0
  int32_t star_arm = 0;
  int32_t harmonic = 0;
};
// A plain record: the lists of 10^5 to 10^6 of them copy as one block of
// memory (each image's visible list, the copy of a list a command changes).
static_assert(std::is_trivially_copyable_v<laue_ref_type>);

// Status codes.
inline constexpr int32_t laue_status_on_detector = 0;
inline constexpr int32_t laue_status_nu_limits = 1;
inline constexpr int32_t laue_status_gamma_limits = 2;
inline constexpr int32_t laue_status_detector_area = 3;
inline constexpr int32_t laue_status_non_indexed = 4;
inline constexpr int32_t laue_status_wavelength = -1;
inline constexpr int32_t laue_status_resolution = -2;
inline constexpr int32_t laue_status_opposite_side = -3;

// The listing text of a status, blanks as printed (" Oposite side of Ewald
// spheres " keeps its spelling). The orbit listing has no text of its own
// for status 4: with_peak_text = false gives it the text of unknown codes.
std::string_view laue_status_comment(int32_t status, bool with_peak_text = true);

// A counted list; reflections are numbered from 1 at reflection(i). Copies
// share the records until one of them is changed (shared_vector): the job
// keeps a list for every image and copies them all before each command.
struct laue_ref_list_type {
  int32_t count = 0;
  vorx::shared_vector<laue_ref_type> reflections;

  laue_ref_type& reflection(int32_t i) { return reflections[static_cast<std::size_t>(i - 1)]; }
  const laue_ref_type& reflection(int32_t i) const { return reflections[static_cast<std::size_t>(i - 1)]; }
};

// Every field 0 except domain, which keeps its value.
void init_laue_ref(laue_ref_type& ref);

// A fresh array of max(n, 0) reflections (the old ones are dropped), count
// = n, every element with status 0, domain 1 and all numbers 0.
void allocate_laue_ref_list(laue_ref_list_type& list, int32_t n);
// Room for max(n, 0) reflections in a fresh array that holds none yet
// (count 0; the old ones are dropped): a list that a simulation fills,
// whose room (a million records, 100 MB) is then only touched as far as
// the spots it stores.
void reserve_laue_ref_list(laue_ref_list_type& list, int32_t n);

// ---------------------------------------------------------------------------
// Multiplicity and nodal indices
// ---------------------------------------------------------------------------

// The reduction to co-prime (nodal) indices of an integer vector of any
// length: reduced = h / n, n the largest common divisor (1 when the largest
// |component| is 0, 1, or 7919 and more).
void nodal_indices(std::span<const int32_t> h, std::span<int32_t> reduced, int32_t& n);

// Harmonics beyond this order are never counted: with no resolution and no
// shortest wavelength (d_min <= 0 and lambda_min <= 0, which the instrument
// reader refuses) the count has no other end.
inline constexpr int32_t laue_mult_max_harmonic = 1000;

// nodal_index and multiplicity of a reflection from its indices, d_spacing
// and lambda (as the spot calculation left them): the harmonics i H0 of the
// nodal reflection H0 that are present in the space group, within the
// resolution and in the wavelength band; the reflection itself always counts.
void laue_mult(const laue_diffractometer_type& ldiff, const vorx::space_group_type& spg, laue_ref_type& ref);

// ---------------------------------------------------------------------------
// Listing
// ---------------------------------------------------------------------------

// Writes the list on the unit (standard output when absent). With order
// (at least count entries, reflection numbers from 1) every reflection is
// printed in that order with its position, F2 and spherical angles;
// without it the list order is printed with the status texts. Multiplicity
// and nodal index are recomputed (laue_mult) and stored on the way: for
// every printed reflection with an order, for status 0 only without.
void print_laue_ref_list(const laue_diffractometer_type& ldiff, const vorx::space_group_type& spg,
                         laue_ref_list_type& list, std::optional<std::span<const int32_t>> order = std::nullopt,
                         std::optional<int32_t> unit = std::nullopt);

}  // namespace tessaryne

#endif
