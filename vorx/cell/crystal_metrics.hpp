// vorx/cell/crystal_metrics.hpp: module vorx_crystal_metrics, the crystal
// cell. The cell record with its reciprocal cell, metric tensors, Cartesian
// frames, Busing-Levy matrix and volumes; the same computations on bare
// parameters; the cell report; Cartesian components of cell vectors;
// rotation matrices; the unformatted cell record; and the conversions
// between the U, B and beta conventions of displacement parameters.
//
// Conventions of the whole header:
// - Every real is a 4-byte float, lengths in angstroms, angles in degrees.
// - Matrices are mat3f, column-major, element (i, j) row i, column j, acting
//   on column vectors: x_cartesian = Cr_Orth_cel * x_fractional.
// - Anisotropic displacement parameters are six values in the order
//   11, 22, 33, 12, 13, 23 (adp6), in every convention.
// - Failures go through err_crys / err_crys_mess.
#ifndef VORX_CELL_CRYSTAL_METRICS_HPP
#define VORX_CELL_CRYSTAL_METRICS_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

inline bool err_crys = false;
inline std::string err_crys_mess;

void init_err_crys();

// The real 3x3 identity, read by the cell reductions.
inline constexpr mat3f identity = mat3f::identity();

// ---------------------------------------------------------------------------
// The cell record
// ---------------------------------------------------------------------------

// A plain value: set_crystal_cell is the only routine that fills it, every
// other one only reads it. Up to single-precision rounding a filled cell has
// Cr_Orth_cel^T Cr_Orth_cel = GD, det(Cr_Orth_cel) = volume, GR = GD^-1, and
// in the CA frame BL_M = Orth_Cr_cel^T.
struct cell_type {
  vec3f lengths{};                    // a, b, c
  vec3f angles{};                     // alpha, beta, gamma; below 1.0e-5 held as 90
  std::array<int32_t, 6> aux_words{};  // carried, never interpreted; zeroed unless both sigma triples are given
  vec3f length_sigmas{};
  vec3f angle_sigmas{};
  vec3f rec_lengths{};  // a*, b*, c* (1/angstrom)
  vec3f rec_angles{};   // alpha*, beta*, gamma*
  mat3f GD{};           // direct metric, GD(i,j) = a_i . a_j
  mat3f GR{};           // reciprocal metric
  mat3f Cr_Orth_cel{};  // column j: Cartesian components of cell vector j, in frame CarType
  mat3f Orth_Cr_cel{};  // its inverse
  mat3f BL_M{};         // Busing-Levy B: Hc = B h, always in the Busing-Levy frame
  mat3f BL_Minv{};
  float volume = 0.0f;
  float volume_sigma = 0.0f;
  float rec_volume = 0.0f;
  std::string CarType = "CA";  // "CA", "AB", "BC" or "BA"
};

// ---------------------------------------------------------------------------
// Building a cell
// ---------------------------------------------------------------------------

// Fills every field of cell from the six parameters. CarType: the Cartesian
// frame (case and leading blanks do not matter; "C", "A", "B" alone mean
// "CA", "AB", "BC"); absent, "CA". The sigmas are stored only when both
// triples are given. Clears err_crys on entry; sets it for an unknown frame
// code (the cell is then built in the CA frame), for angles that cannot
// close a cell (the cell then holds only its parameters and sigmas), and
// with " Bad cell parameters " when a matrix cannot be inverted.
void set_crystal_cell(const vec3f& lengths, const vec3f& angles, cell_type& cell,
                      std::optional<std::string_view> CarType = std::nullopt,
                      std::optional<vec3f> length_sigmas = std::nullopt,
                      std::optional<vec3f> angle_sigmas = std::nullopt);

// The crystal-to-Cartesian matrix of the frame, from the arguments as given.
// Returns the frame code it settled on ("CA", "AB", "BC" or "BA"); an
// unknown two-letter code sets err_crys (never cleared here) and gives "CA".
std::string get_cryst_orthog_matrix(const vec3f& lengths, const vec3f& angles, mat3f& matrix,
                                    std::optional<std::string_view> CarType = std::nullopt);

// Reciprocal lengths and angles and both volumes of the parameters as given
// (small angles are not replaced). Angles that cannot close a cell set
// err_crys (not cleared here) and give zero volumes and reciprocal lengths.
void recip(const vec3f& lengths, const vec3f& angles, vec3f& rec_lengths, vec3f& rec_angles, float& volume,
           float& rec_volume);

// The direct metric tensor.
mat3f metrics(const vec3f& lengths, const vec3f& angles);

// a b c sqrt(D); NaN when the angles cannot close a cell.
float volume_from_cell(const vec3f& lengths, const vec3f& angles);

// The volume as volume_from_cell and its standard deviation by first-order
// propagation of the six sigmas (angle sigmas in degrees).
void volume_sigma_from_cell(const vec3f& lengths, const vec3f& angles, const vec3f& length_sigmas,
                            const vec3f& angle_sigmas, float& volume, float& volume_sigma);

// The standard deviation of the volume of cell, from its parameters, sigmas
// and volume: the value set_crystal_cell stores in volume_sigma.
float cell_volume_sigma(const cell_type& cell);

// ---------------------------------------------------------------------------
// Report
// ---------------------------------------------------------------------------

// The text report of the cell: parameters, volumes, metric tensors, frame,
// crystal/Cartesian matrices and the Busing-Levy matrices. unit: a unit open
// for formatted writing; absent (or 6 when not open), standard output.
void write_crystal_cell(const cell_type& cell, std::optional<int32_t> unit = std::nullopt);

// ---------------------------------------------------------------------------
// Cell vectors and rotations
// ---------------------------------------------------------------------------

// Cartesian components of a vector. mode (trailing blanks ignored, all lower
// or all upper case): "d" fractional direct vector in the cell's frame, "r"
// reciprocal vector in the cell's frame, "bl" reciprocal vector in the
// Busing-Levy frame, "bld" direct vector in the Busing-Levy frame. Any other
// mode gives the zero vector.
vec3f cart_vector(std::string_view mode, const vec3f& vector, const cell_type& cell);
// The same, normalised to unit length (a zero vector is returned unchanged).
vec3f cart_u_vector(std::string_view mode, const vec3f& vector, const cell_type& cell);

// Right-handed rotation by angle (degrees) about axis: Cartesian components,
// or crystal components when a cell is given. A zero axis means z.
mat3f rot_matrix(const vec3f& axis, float angle, const cell_type* cell = nullptr);
inline mat3f rot_matrix(const vec3f& axis, float angle, const cell_type& cell) { return rot_matrix(axis, angle, &cell); }

// ---------------------------------------------------------------------------
// Cell strain and metric derivatives
// ---------------------------------------------------------------------------

// Strain between two cells whose vectors are the columns of a0 and a1 (one
// Cartesian frame). With G = a0 a1^-1 and F = a1 a0^-1: mode 1 the
// Lagrangian form in G, 1/2 G^T G - (G + G^T) + 3/2 I; mode 2 I - 1/2 (G +
// G^T); mode 3 the Green-Lagrange strain 1/2 (F^T F - I); mode 4 the small
// strain 1/2 (F + F^T) - I. Every result is symmetric and vanishes for
// identical cells. Any other mode gives 0.1 on the diagonal. A singular
// matrix to invert gives NaN everywhere: no strain is defined then.
mat3f calc_cell_strain(int32_t mode, const mat3f& a0, const mat3f& a1);
// The deformation gradient F = c1 c0^-1 carrying the cell vectors of c0 onto
// those of c1; the identity when c0 is singular.
mat3f calc_deformation_tensor(const mat3f& c0, const mat3f& c1);
// a^T F^T F a: the metric of the cell whose vectors are the columns of F a.
mat3f calc_deformed_metric(const mat3f& a, const mat3f& f);
// a, b, c, alpha, beta, gamma (degrees) of a metric tensor, from its
// diagonal and upper triangle; volume sqrt|det G| when asked for. A zero
// diagonal entry gives a zero length and NaN angles at it.
void cell_from_metric(const mat3f& g, std::array<float, 6>& cell_par, float* volume = nullptr);
// Reorders and re-signs the eigenvectors (columns, with their values) so
// that column i is the input vector with the largest |component i|, turned
// to make that component non-negative. A vector dominant on two axes fills
// both columns.
void orient_eigenvectors(vec3f& values, mat3f& vectors);

// The derivatives of Cr_Orth_cel with respect to a, b, c (per angstrom) and
// alpha, beta, gamma (per radian), one matrix per parameter, as a
// derivative array (i, j, k) with i fastest. CarType: "CA" (absent or blank)
// or "AB", read as set_crystal_cell reads it; the cell's own CarType is not
// consulted. "BA" and "BC" set err_crys with "CarType not supported in
// Get_Deriv_Orth_Cell", any other pair with "Invalid CarType in call to
// Get_Deriv_Orth_Cell"; the derivatives are then all zero. Never clears
// err_crys.
void get_deriv_orth_cell(const cell_type& cell, std::array<mat3f, 6>& deriv,
                         std::optional<std::string_view> CarType = std::nullopt);

// ---------------------------------------------------------------------------
// Zone-axis basis
// ---------------------------------------------------------------------------

// Layer nlayer of the lattice vectors h with uvw . h = nlayer and its two
// shortest non-co-linear vectors rx and ry.
struct zone_axis_type {
  int32_t nlayer = 0;
  vec3i uvw{};
  vec3i rx{};
  vec3i ry{};
};

// The zero layer of u: the two shortest non-co-linear reciprocal vectors h
// with u . h = 0 and d-spacing of at least dmin, or, when a mode text is
// given (its content is not read), the two shortest direct vectors t with
// u . t = 0 and length of at most dmin. Indices are searched up to
// 3 max|u_i|. ok tells that both were found; rx and ry mean nothing
// otherwise. Each vector is turned to have at most one negative index, and
// none when it has a single non-zero one. u may be zone.uvw itself.
void get_basis_from_uvw(float dmin, const vec3i& u, const cell_type& cell, zone_axis_type& zone, bool& ok,
                        std::optional<std::string_view> mode = std::nullopt);

// ---------------------------------------------------------------------------
// Unformatted cell record
// ---------------------------------------------------------------------------

// Size of the payload of the cell record, without its two 4-byte markers.
inline constexpr int cell_record_bytes = 298;

// One record on a unit open for unformatted sequential writing. aux_words
// and volume_sigma are not stored. Returns the unit's status (0 written).
int write_bin_crystal_cell(const cell_type& cell, int32_t unit);
// Reads one record back into the same fields, exactly as stored (nothing is
// recomputed). ok false on a read error, a short record or the end of the
// file; the fields read before the failure keep the values read.
void read_bin_crystal_cell(cell_type& cell, int32_t unit, bool& ok);

// ---------------------------------------------------------------------------
// Displacement parameters: U (angstrom^2), B = 8 pi^2 U, beta_ij = 2 pi^2 a*_i a*_j U_ij
// ---------------------------------------------------------------------------

using adp6 = std::array<float, 6>;

adp6 convert_u_betas(const adp6& u, const cell_type& cell);
adp6 convert_betas_u(const adp6& betas, const cell_type& cell);
adp6 convert_b_betas(const adp6& b, const cell_type& cell);
adp6 convert_betas_b(const adp6& betas, const cell_type& cell);
adp6 convert_u_b(const adp6& u);
adp6 convert_b_u(const adp6& b);
// The betas of an isotropic B, from Orth_Cr_cel: (Biso/4) GR up to rounding.
adp6 get_betas_from_biso(float biso, const cell_type& cell);
// Equivalent isotropic U: one third of the trace of U in Cartesian axes.
// The cell comes first; the six values are read as U whatever they hold.
float u_equiv(const cell_type& cell, const adp6& u);

}  // namespace vorx

#endif
