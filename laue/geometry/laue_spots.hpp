// laue/geometry/laue_spots.hpp: the spot geometry of the Laue instrument
// model (laue_instrument.hpp). From a detector point to the scattering
// angles, the scattered wave vector, the scattering direction and its
// stereographic point; from UB and hkl to the exciting wavelength, the angles
// and the spot on the cylindrical or flat detector with its status (white
// beam and nearly monochromatic beam); the angular limits of the instrument;
// orientation helpers for one spot and the orbit of a spot while the spindle
// turns.
//
// Frames. Laboratory: y along the beam, z up, ki = (0, 1/lambda, 0). A
// detector position (x, z) in mm is measured from the origin pixel; adding
// the instrument's centre shift gives the centre-referenced position
// (x + shift_x, z + shift_z). The x and z limits of the instrument are in
// that centre-referenced frame, and every "inside the detector" test here
// compares the centre-referenced position with them.
//
// Everything is single precision.
#ifndef LAUE_GEOMETRY_LAUE_SPOTS_HPP
#define LAUE_GEOMETRY_LAUE_SPOTS_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/geometry/orientation_frames.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// ---------------------------------------------------------------------------
// Detector position -> scattering angles
// ---------------------------------------------------------------------------

// Spherical angles (degrees) of a vector: theta from +z (0..180), phi from
// +x towards +y, made 0..360; phi is 0 on the z axis.
void spherical_angles_360(const vorx::vec3f& v, float& theta, float& phi);

// Unit scattered direction of the angles (degrees): (sin g cos n, cos g cos n, sin n).
vorx::vec3f scattered_direction(float gamma, float nu);

// gamma, nu (degrees) of the beam that reaches the point (x, z mm). A point
// outside the detector gives 0, 0 and in_area false, unless no_area_test is
// set; a detector kind without a known surface ("Oct") gives 0, 0 and false.
void get_gam_nu_from_xz(const laue_diffractometer_type& ldiff, float x, float z, float& gamma, float& nu,
                        bool* in_area = nullptr, bool no_area_test = false);

// Unit scattered wave vector of the point, kf = (sin g cos n, cos g cos n,
// sin n); outside the detector kf = 0 and angles is not written.
void get_scattered_wavevector_from_xz(const laue_diffractometer_type& ldiff, float x, float z, vorx::vec3f& kf,
                                      bool& in_area, std::array<float, 2>* angles = nullptr);

// The unit scattering direction (kf - ki)/|kf - ki|, ki = (0, 1, 0): the
// direction of UB h for a reflection on that spot. kf = ki (the direct beam)
// has none and gives the zero vector.
void get_reciprocal_vector_from_scattered_wavevector(const vorx::vec3f& kf, vorx::vec3f& direction);

// Stereographic point, in the unit circle of the x-z plane, of the
// scattering direction of the point; (0, 0) outside the detector.
void get_xy_stereo_proy_from_xz(const laue_diffractometer_type& ldiff, float x, float z, float& xp, float& yp);

// For a record of status 0: gamma, nu from its x, z, and s_theta, s_phi of
// the scattering direction kf - ki (unnormalised), which with_vector also
// stores in scattering_vector. Another status only zeroes s_theta, s_phi.
void calc_spherical_angles_from_xz(const laue_diffractometer_type& ldiff, laue_ref_type& ref,
                                   bool with_vector = true);

// s_theta, s_phi of the record's scattering_vector (s_phi in 0..360).
void calc_spherical_angles_from_zv(laue_ref_type& ref);

// ---------------------------------------------------------------------------
// Reflection -> spot
// ---------------------------------------------------------------------------

// What the spot calculation reads of an instrument, prepared once: the
// detector kind, the limits, and the ray constants of the tilted geometry.
// Loops over many reflections build it once and pass it in place of the
// instrument.
struct laue_spot_setup {
  enum class detector : uint8_t { cylinder, flat, other };
  detector kind = detector::other;
  bool plain_cylinder = false;  // cylinder, neither tilted nor displaced
  float radius = 0.0f;          // dist
  float shift_x = 0.0f, shift_z = 0.0f;
  float lambda_min = 0.0f, lambda_max = 0.0f, lambda_c = 0.0f, d_min = 0.0f;
  float gamma_p_min = 0.0f, gamma_p_max = 0.0f, gamma_m_min = 0.0f, gamma_m_max = 0.0f;
  float nu_min = 0.0f, nu_max = 0.0f;
  float x_min = 0.0f, x_max = 0.0f, z_min = 0.0f, z_max = 0.0f;
  vorx::mat3f rd = vorx::mat3f::identity();
  vorx::vec3f rod{};
  vorx::vec3f rd_rod{};  // rd rod: origin of the ray in the cylinder's frame
  vorx::vec3f normal{};  // second column of rd: normal of the flat detector
  float rod_normal = 0.0f;

  laue_spot_setup() = default;
  explicit laue_spot_setup(const laue_diffractometer_type& ldiff);
};

struct laue_spot_options {
  // Only describe the reciprocal-lattice vector: status 0, d, s_theta and
  // s_phi of UB h, no wavelength and no spot.
  bool vector_only = false;
  // A d-spacing limit besides the instrument's resolution.
  std::optional<float> d_limit = std::nullopt;
};

// The Laue spot of the reflection (its indices) for UB: scattering_vector,
// status and, as far as the tests in this order get (each failure sets the
// status and ends): -3 q_y >= 0; d_spacing, -2 below the resolution; lambda,
// -1 outside the band; nu, 1 outside its limits; gamma, 2 outside its limits;
// x and z (written only by this step), 3 off the detector; two_theta (status
// 0 only). gamma, nu, multiplicity and nodal_index are reset on entry.
void calc_laue_spot_xz_angles(const laue_spot_setup& setup, laue_ref_type& ref, const vorx::mat3f& ub,
                              const laue_spot_options& options = {});
void calc_laue_spot_xz_angles(const laue_diffractometer_type& ldiff, laue_ref_type& ref, const vorx::mat3f& ub,
                              const laue_spot_options& options = {});
// The same for the first count reflections of a list.
void calc_laue_spots(const laue_diffractometer_type& ldiff, laue_ref_list_type& list, const vorx::mat3f& ub,
                     const laue_spot_options& options = {});

// Spot position (x, z mm) of the beam leaving at the record's gamma, nu, the
// detector moved by the displacement (mm) when one is given. A record whose
// status is not 0 gets (0, 0). The result is false when the beam meets no
// detector surface: no cylinder crossing ahead of the sample, a flat
// detector met edge-on or behind the sample, or a detector kind without a
// surface; (x, z) is then (-shift_x, -shift_z), the detector centre.
bool calc_laue_xz_position_ref(const laue_diffractometer_type& ldiff, laue_ref_type& ref,
                               const vorx::vec3f* displacement = nullptr);
bool calc_laue_xz_position_ref(const laue_spot_setup& setup, laue_ref_type& ref,
                               const vorx::vec3f* displacement = nullptr);
// The same for given (gamma, nu), without the status test.
bool calc_laue_xz_position_gamnu(const laue_diffractometer_type& ldiff, const std::array<float, 2>& gamma_nu,
                                 float& x, float& z, const vorx::vec3f* displacement = nullptr);

// The spot of a beam scattered along kf (unit, or near it: only the
// direction counts), with the nu, gamma and area tests of the spot
// calculation: false when the beam leaves outside the limits or meets no
// detector. The orientation searches place candidate rows through this,
// without building a reflection record per row.
bool calc_laue_xz_position_kf(const laue_spot_setup& setup, const vorx::vec3f& kf, float& x, float& z);

// Real roots of a s^2 + b s + c = 0 (x1 >= x2 for a > 0; one root twice for a
// linear equation or a vanishing discriminant). No root: ok false, 0, 0.
void quadratic_eqn_solver(float a, float b, float c, float& x1, float& x2, bool& ok);

// The wavelength band, and d_min (lambda_min / 2 when none is given).
void set_ld_laue_limits(float lambda_min, float lambda_max, laue_diffractometer_type& ldiff,
                        std::optional<float> d_min = std::nullopt);

// nu, gamma, x and z limits from the detector's kind, size, distance and
// centre angles; the x, z limits centre-referenced (+-dim_h/2, +-dim_v/2).
void calc_angular_laue_limits(laue_diffractometer_type& ldiff);

// ---------------------------------------------------------------------------
// Nearly monochromatic beam
// ---------------------------------------------------------------------------

// The point q moved onto the Ewald sphere of lambda along the line from the
// sphere's centre: s is the moved scattering vector, delta the distance.
void get_s_delta(float lambda, const vorx::vec3f& q, vorx::vec3f& s, float& delta);

// The spot for a beam of central wavelength lambda_c: the reflection
// diffracts when its Laue wavelength is in the band (nodal_index 0, at
// lambda_c), or when its point is within 0.5 sqrt(mosaic^2 + divergence^2)/d
// (radians) of the Ewald sphere of lambda_c (1), lambda_min (2) or lambda_max
// (3), tried in that order; nodal_index holds that marker, multiplicity 1.
void calc_monochromatic_spot_xz_angles(const laue_diffractometer_type& ldiff, laue_ref_type& ref,
                                       const vorx::mat3f& ub, float mosaic, float divergence,
                                       const laue_spot_options& options = {});

// ---------------------------------------------------------------------------
// Orientation from a spot, laboratory rotations, reflection orbits
// ---------------------------------------------------------------------------

// The rotation r that turns B hkl onto the scattering direction (kf - ki) of
// the detector point (x, z), so that r B hkl lands on that spot; kf is the
// point's unit scattered wave vector. Outside the detector: in_area false,
// kf and r zero.
void get_u_r_from_xzhkl(const laue_diffractometer_type& ldiff, float x, float z, const vorx::mat3f& b,
                        const vorx::vec3f& hkl, vorx::vec3f& kf, vorx::mat3f& r, bool& in_area);

// Three angles (degrees) and optionally the rotation r = Rz(a1) A(a2) Rz(a3),
// A = Rx for an axis text beginning with "x" or "X", Ry otherwise, with
// r (m hr) along vlab; hr = vc, or with dual (vc a direct-lattice direction
// and m the reciprocal basis) hr = (m^T m)^-1 vc.
void get_rotations_vc_vlab(std::string_view axis, const vorx::mat3f& m, const vorx::vec3f& vc,
                           const vorx::vec3f& vlab, vorx::vec3f& angles, bool dual = false,
                           vorx::mat3f* r = nullptr);

// Lists on the unit the spot of the reflection (its indices) at n spindle
// angles from phi1 to phi2; n = 1 lists phi1 alone. UB is the crystal's at
// the goniometer zero, turned at each angle by the whole setting at with
// that angle as its spindle (chi and phi stay those of at).
void calc_reflection_orbit(const laue_diffractometer_type& ldiff, const laue_ref_type& ref, const vorx::mat3f& ub,
                           const goniometer_setting& at, float phi1, float phi2, int32_t n, int32_t unit);

}  // namespace tessaryne

#endif
