// vorx/cell/crystal_metrics.hpp: the crystal cell. The cell record with its
// reciprocal cell, metric tensors, Cartesian frames, Busing-Levy matrix and
// volumes; the same computations on bare parameters; the cell report;
// Cartesian components of cell vectors; rotation matrices; strain and metric
// derivatives; changes of setting, the Niggli reduction, the two-fold axes of
// a lattice with the conventional cell they imply, and the crystal family of
// a cell; the unformatted cell record; and the conversions between the U, B
// and beta conventions of displacement parameters.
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
// Cell transformations
// ---------------------------------------------------------------------------
// Transformation matrices hold the new basis vectors as rows, in components
// of the old basis (a'_i = sum_j M(i,j) a_j), unless told otherwise. New
// cells are built by set_crystal_cell in the default frame, without sigmas.

// celln from cell and mat: new metric mat GD mat^T, or with matkind "IT"
// or "it" (first two characters, exactly) the International Tables reading
// by columns, mat^T GD mat. err_crys reports what set_crystal_cell reports.
void change_setting_cell(const cell_type& cell, const mat3f& mat, cell_type& celln,
                         std::optional<std::string_view> matkind = std::nullopt);

// The first integer matrix (entries -2..2, determinant +1, searched with
// element (1,1) slowest and (3,3) fastest, column by column) that takes cell
// to celln: the sum of the absolute differences of the six parameters
// (angstroms and degrees alike) below tol (default 0.3). ok false when none
// does; trm then means nothing. err_crys is left as building the last trial
// cell leaves it.
void get_transfm_matrix(const cell_type& cell, const cell_type& celln, mat3f& trm, bool& ok,
                        std::optional<float> tol = std::nullopt);

// The primitive cell of a centred one for the lattice letter lat (its first
// non-blank character, either case: A, B, C, F, I or R, the last for the
// obverse hexagonal setting), and the matrix whose rows are the primitive
// vectors in the centred basis. Any other letter copies the cell whole and
// gives the identity.
void get_primitive_cell(std::string_view lat, const cell_type& centred_cell, cell_type& primitive_cell,
                        mat3f& transfm);

// ---------------------------------------------------------------------------
// Niggli reduction
// ---------------------------------------------------------------------------

// The Niggli matrix, 2 rows by 3 columns stored by columns:
// (A, b.c, B, a.c, C, a.b) with A = a.a, B = b.b, C = c.c.
using niggli_mat_type = std::array<float, 6>;
// (A/C, B/C, 2 b.c/C, 2 a.c/C, 2 a.b/C) of the reduced cell.
using niggli_point_type = std::array<float, 5>;

// What a reduction may hand back besides the reduced lattice itself. Each is
// written only on success. trans: integer entries -2..2, determinant +1, rows
// the reduced vectors in the starting basis; the identity when the search
// for it finds nothing.
struct niggli_outputs {
  niggli_point_type* niggli_point = nullptr;
  cell_type* cell = nullptr;  // the reduced cell (celln of niggli_cell_type)
  mat3f* trans = nullptr;
};

// Krivy-Gruber reduction of n_mat to the Niggli cell, with the tolerance
// 1.0e-4 (ABC)^(1/6) on every comparison. n_mat is replaced on success and
// on failure. More than 100 passes sets err_crys (" The limit of iterations
// in Niggli_Cell_NiggliMat has been reached!") and writes no output. trans is
// searched for only when the cell is asked for too.
void niggli_cell_nigglimat(niggli_mat_type& n_mat, const niggli_outputs& out = {});
// params a, b, c, alpha, beta, gamma replaced by the reduced ones.
void niggli_cell_abc(std::array<float, 6>& params, const niggli_outputs& out = {});
// The six scalars are replaced only when no cell is asked for. Clears
// err_crys; angles of which one plus 1 degree exceeds the sum of the other
// two fail with " The provided angles cannot set a unit cell!".
void niggli_cell_params(float& a, float& b, float& c, float& alpha, float& beta, float& gamma,
                        const niggli_outputs& out = {});
// cell is replaced by its reduced cell only when out.cell (celln) is absent.
// Clears err_crys; trans refers to the basis of cell.
void niggli_cell_type(cell_type& cell, const niggli_outputs& out = {});
// Three basis vectors by their Cartesian components; only read. Vectors with
// |det| < 1.0e-4 fail with " The three input vectors are nor linearly
// independent!".
void niggli_cell_vect(const vec3f& a, const vec3f& b, const vec3f& c, const niggli_outputs& out = {});

// ---------------------------------------------------------------------------
// Two-fold axes and the conventional cell
// ---------------------------------------------------------------------------

inline constexpr int max_twofold_axes = 12;

// The two-fold axes a lattice metric admits, shortest first. Only the first
// naxes entries mean anything; the others stay zero.
struct twofold_axes_type {
  int32_t naxes = 0;
  float tol = 3.0f;                                // angular tolerance (degrees) they were found with
  std::array<vec3f, max_twofold_axes> caxes{};     // Cartesian components of u a + v b + w c
  std::array<vec3i, max_twofold_axes> dtw{};       // [u v w]
  std::array<vec3i, max_twofold_axes> rtw{};       // (h k l) matched with the axis
  std::array<int32_t, max_twofold_axes> dota{};    // |u h + v k + w l|: 1 or 2
  std::array<float, max_twofold_axes> crossa{};    // angle (degrees) between the axis and its (h k l)
  std::array<float, max_twofold_axes> maxes{};     // length of the axis (angstroms)
  vec3f a{}, b{}, c{};                             // the cell's basis in its Cartesian frame
};

// Lattice rows [u v w] (indices -2..2) within tol degrees (inclusive) of the
// normal of a plane (h k l) with |u h + v k + w l| of 1 or 2, at most 12,
// each row once, sorted by length. No failure: a lattice without axes gives
// naxes 0.
void get_twofold_axes(const cell_type& cell, float tol, twofold_axes_type& twofold);

// The conventional cell named by the number and arrangement of the two-fold
// axes (1 monoclinic, 3 orthorhombic or rhombohedral, 5 tetragonal, 7
// hexagonal, 9 cubic), right-handed, with its rows tr in the input basis
// (det tr: the volume ratio, hence the centring) and a description in
// message. ltol: length tolerance in angstroms (default 0.2). On failure ok
// is false, cell untouched and message says why.
void get_conventional_cell(const twofold_axes_type& twofold, cell_type& cell, mat3i& tr, std::string& message,
                           bool& ok, std::optional<float> ltol = std::nullopt);

// ---------------------------------------------------------------------------
// Crystal family
// ---------------------------------------------------------------------------

// Family, its one-letter symbol and crystal system that the six parameters
// show as they stand (lengths and angles equal within 1.0e-4, compared with
// a and alpha). Parameters that fit no family set err_crys (" Error
// obtaining Crystal Familiy") and leave the texts blank; err_crys is not
// cleared on success.
void get_cryst_family(const cell_type& cell, std::string& family, std::string& symbol, std::string& system);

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
