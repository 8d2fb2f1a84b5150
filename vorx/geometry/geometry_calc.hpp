// vorx/geometry/geometry_calc.hpp: the geometry calculations of the library:
// elementary rotations and rotations from three angles, the angles of an
// orthogonal matrix in the z-y-z and four-circle conventions, axis and angle
// of a rotation, the rotation carrying one vector onto another, the Euler
// frame of three points; angles between vectors, angle and coordinate
// reductions, dihedral angles, distances and the standard deviations of
// distances, bond angles and torsion angles. The rest of the module has
// headers of its own: the coordination record and the distance and angle
// listings (coordination.hpp), point lists and changes of setting
// (point_lists.hpp), and the sigma routines that take the cell derivatives
// from the cell (distance_sigmas.hpp).
//
// Conventions of the whole header:
// - Reals are 4-byte floats unless a routine says double; matrices are
//   mat3f, column-major, acting on column vectors (R * v).
// - Angles are degrees, except that matrix_rx/ry/rz, matrix_phithechi,
//   get_phithechi and get_omegachiphi work in radians unless their mode text
//   begins with "D" or "d", and angle_modn/angle_modv work in radians.
//   Only the first character of a mode counts; an empty mode means radians.
// - Rz(a), Ry(a), Rx(a) are the right-handed rotations of a column vector.
// - Failures go through err_geom / err_geom_mess.
#ifndef VORX_GEOMETRY_GEOMETRY_CALC_HPP
#define VORX_GEOMETRY_GEOMETRY_CALC_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

inline bool err_geom = false;
inline std::string err_geom_mess;

void init_err_geom();

// ---------------------------------------------------------------------------
// Rotation matrices and orientation angles
// ---------------------------------------------------------------------------

mat3f matrix_rx(float angle, std::string_view mode = {});
mat3f matrix_ry(float angle, std::string_view mode = {});
mat3f matrix_rz(float angle, std::string_view mode = {});
// Rz(phi) Ry(theta) Rz(chi).
mat3f matrix_phithechi(float phi, float theta, float chi, std::string_view mode = {});

// Rx(angle 1) Ry(angle 2) Rz(angle 3), angles in degrees: z is applied first.
void set_rotation_matrix(const vec3f& angles, mat3f& rot);

// The angles of R = Rz(phi) Ry(theta) Rz(chi): theta in [0, pi], phi and chi
// in [-pi, pi]. Where sin(theta) vanishes (the matrix fixes only phi + chi,
// or phi - chi) phi is 0 and theta exactly 0 or pi. The angles always
// rebuild R. A matrix that is not orthogonal (sum of |R^T R - I| above 5e-5)
// sets err_geom and leaves the angles as they were; nothing clears the pair.
void get_phithechi(const mat3f& r, float& phi, float& theta, float& chi, std::string_view mode = {});

// Four-circle angles of R = Rz(-omega) Ry(chi) Rz(-phi): chi in [0, pi],
// omega and phi in [-pi, pi]; omega 0 where sin(chi) vanishes. Errors as
// get_phithechi.
void get_omegachiphi(const mat3f& r, float& omega, float& chi, float& phi, std::string_view mode = {});

// Axis (a unit vector; zero for the identity) and angle in degrees,
// 0..180, of the rotation R: R is the right-handed turn by the angle about
// the axis. At 180 degrees the axis sign is free; its first non-zero
// component is then made positive.
void get_anglen_axis_from_rotmat(const mat3f& r, vec3f& axis, float& angle);

// The rotation that turns the direction of v onto that of u, with its axis
// (v x u, not normalised) and angle in degrees. Parallel vectors give the
// identity with angle 0 and axis 0; opposite vectors the 180-degree turn
// about a unit axis perpendicular to v. A zero vector gives the identity.
void get_matrix_moving_v_to_u(const vec3f& v, const vec3f& u, mat3f& r, vec3f* axis = nullptr,
                              float* angle = nullptr);

// The Cartesian frame of three points in fractional coordinates (x3 the
// origin, z towards x1, x in the plane of the three on the side of x2) and
// its angles by get_phithechi: frame = Rz(phi) Ry(theta) Rz(chi).
// cr_orth is the crystal-to-Cartesian matrix of the cell.
void get_euler_from_fract(const vec3f& x1, const vec3f& x2, const vec3f& x3, const mat3f& cr_orth, float& phi,
                          float& theta, float& chi, mat3f* frame = nullptr, std::string_view mode = {});

// ---------------------------------------------------------------------------
// Angles, distances and their standard deviations
// ---------------------------------------------------------------------------

// Angle in degrees, 0..180, between two vectors of a common length n, in the
// metric g (n x n, column-major) when one is given: with GD of a cell the
// vectors are read in crystal axes, with GR in reciprocal axes. 0 when a
// vector is shorter than 1e-5, when the lengths differ or when the metric is
// not n x n. Computed in 4-byte reals.
float angle_uvi(std::span<const int32_t> u, std::span<const int32_t> v, std::span<const float> metric = {});
float angle_uvr(std::span<const float> u, std::span<const float> v, std::span<const float> metric = {});
inline float angle_uvi(const vec3i& u, const vec3i& v) { return angle_uvi(std::span(u.x), std::span(v.x)); }
inline float angle_uvi(const vec3i& u, const vec3i& v, const mat3f& metric) {
  return angle_uvi(std::span(u.x), std::span(v.x), std::span(metric.a));
}
inline float angle_uvr(const vec3f& u, const vec3f& v) { return angle_uvr(std::span(u.x), std::span(v.x)); }
inline float angle_uvr(const vec3f& u, const vec3f& v, const mat3f& metric) {
  return angle_uvr(std::span(u.x), std::span(v.x), std::span(metric.a));
}

// Radians into (-pi, pi] (for angles above -6 pi).
float angle_modn(float angle);
std::vector<float> angle_modv(std::span<const float> angles);
// Fractional coordinates into [0, 1) (for values above -10).
float coord_modn(float x);
std::vector<float> coord_modv(std::span<const float> x);

// Dihedral angle in degrees, -180..180, of the chain ri-rj-rk-rn (Cartesian
// points) or of the bond vectors u, v, w; 0 when two consecutive bonds are
// parallel. Its sign is opposite to that of torsion_and_sigma.
float angle_dihedral_ijkn(const vec3f& ri, const vec3f& rj, const vec3f& rk, const vec3f& rn);
float angle_dihedral_uvw(const vec3f& u, const vec3f& v, const vec3f& w);

// Cartesian distance in angstroms between two points in fractional coordinates.
float distance_fr(const vec3f& x0, const vec3f& x1, const cell_type& cell);
double distance_fr_dp(const vec3d& x0, const vec3d& x1, const cell_type& cell);
// Distance of two points: code absent or "C"/"c" Cartesian, "S"/"s" spherical
// (r, theta, phi in degrees); any other code gives 0.
float distance_sc(const vec3f& p1, const vec3f& p2, std::optional<std::string_view> code = std::nullopt);

// The derivatives of Cr_Orth_cel with respect to a, b, c, alpha, beta, gamma
// (angles per radian), one matrix per parameter, as the cell module gives them.
using orth_cell_derivatives = std::span<const mat3f, 6>;

// Distance x0-x1 and its standard deviation from the sigmas of both points
// and of the cell (uncorrelated). Coincident points give sigma 0.
void distance_and_sigma(const cell_type& cell, orth_cell_derivatives deriv, const vec3f& x0, const vec3f& x1,
                        const vec3f& s0, const vec3f& s1, float& dis, float& sigma);
// Angle at the vertex x0 between the bonds to x1 and x2, degrees, and its
// standard deviation. Clears err_geom; sets it when two atoms coincide
// (distance of 1e-4 or less), both outputs then 0.
void angle_and_sigma(const cell_type& cell, orth_cell_derivatives deriv, const vec3f& x1, const vec3f& x0,
                     const vec3f& x2, const vec3f& s1, const vec3f& s0, const vec3f& s2, float& angle, float& sigma);
// Torsion angle of the chain x1-x2-x3-x4 (fractional), degrees, positive when
// seen along 2->3 the bond to 1 turns clockwise onto the bond to 4, and its
// standard deviation from isotropic atomic sigmas. Clears err_geom; sets it
// for coincident atoms or a straight chain, both outputs then 0.
void torsion_and_sigma(const cell_type& cell, const vec3f& x1, const vec3f& x2, const vec3f& x3, const vec3f& x4,
                       const vec3f& s1, const vec3f& s2, const vec3f& s3, const vec3f& s4, float& torsion,
                       float& sigma);

}  // namespace vorx

#endif
