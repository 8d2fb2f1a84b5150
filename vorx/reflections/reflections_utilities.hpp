// vorx/reflections/reflections_utilities.hpp: the reflection records of the
// library and the routines built on them: the action of symmetry operators on
// Miller indices, sin(theta)/lambda, equality, equivalence, multiplicity and
// systematic absence; the full-sphere generators the Laue simulation uses;
// asymmetric units of reciprocal space and unique reflections; magnetic
// reflections; reflection conditions; the reflection-list report.
//
// Sources, by topic:
//   reflection_records.cpp     records, operator action, s, equivalence, absence
//   reflection_generation.cpp  get_maxnumref, the full-sphere generators
//   asymmetric_units.cpp       asu_* mappings, unique-reflection generators, write_asu
//   reflection_conditions.cpp  centring, glide-plane and screw-axis conditions
//   reflist_report.cpp         write_reflist_info
//   magnetic_reflections.hpp   the magnetic tests and hkl_gen_shub, templates
//                              over the magnetic space-group record
//
// Conventions of the whole header:
// - Miller indices are a row vector: an operator (R, t) sends h to h R with
//   the phase shift h.t (vecmat's h * R).
// - s = sin(theta)/lambda = 0.5 sqrt(h GR h^T) in 4-byte reals.
// - Integer variants compare exactly, real variants within hkl_tolerance
//   per component.
// - "Centrosymmetric" means centre flag 0 or 2: both hold the inversion, at
//   the origin or off it. On indices the position of the centre makes no
//   difference (h (-R) = -(h R)), so the two flags act alike here.
// - Reflection numbers keep their 1-based meaning; list storage is 0-based
//   (ref[i - 1] is reflection i).
// - The error pair is set only by write_asu and by hkl_gen_sxtal_list when it
//   refuses a shell of more than max_sphere_reflections reflections or an
//   index box of more than max_sphere_box indices.
#ifndef VORX_REFLECTIONS_REFLECTIONS_UTILITIES_HPP
#define VORX_REFLECTIONS_REFLECTIONS_UTILITIES_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// Per-component tolerance of every comparison of real indices.
inline constexpr float hkl_tolerance = 2.0e-4f;

// One reflection of a list. The generators fill h, mult and s; the
// structure-factor routines fill f_calc, phase, f_real and f_imag; f_obs and
// sigma_f_obs are read only by the list report; the spares stay zero.
struct reflection_type {
  vec3i h{};
  int32_t mult = 0;
  float f_obs = 0.0f;
  float f_calc = 0.0f;  // |F| calculated
  float sigma_f_obs = 0.0f;
  float s = 0.0f;  // sin(theta)/lambda, 1/angstrom
  float spare_c = 0.0f;
  float phase = 0.0f;   // degrees, 0 <= phase < 360
  float f_real = 0.0f;  // A
  float f_imag = 0.0f;  // B
  float spare_d = 0.0f;
  float spare_e = 0.0f;

  friend bool operator==(const reflection_type&, const reflection_type&) = default;
};

// A list owns its records; nref counts them (0 when empty, and the storage
// then holds nothing).
struct reflection_list_type {
  int32_t nref = 0;
  std::vector<reflection_type> ref;

  // Reflection i, counted from 1.
  reflection_type& reflection(int32_t i) { return ref[static_cast<std::size_t>(i - 1)]; }
  const reflection_type& reflection(int32_t i) const { return ref[static_cast<std::size_t>(i - 1)]; }
};

// What may scatter at a reflection of a magnetic list.
inline constexpr int32_t contribution_nuclear = 0;   // magnetically absent
inline constexpr int32_t contribution_magnetic = 1;  // absent by the nuclear test
inline constexpr int32_t contribution_both = 2;

// The short record of the unique and magnetic generators.
struct reflect_type {
  vec3i h{};
  int32_t mult = 0;
  float s = 0.0f;
  int32_t contribution = 0;

  friend bool operator==(const reflect_type&, const reflect_type&) = default;
};

struct reflect_list_type {
  int32_t nref = 0;
  std::vector<reflect_type> ref;

  reflect_type& reflection(int32_t i) { return ref[static_cast<std::size_t>(i - 1)]; }
  const reflect_type& reflection(int32_t i) const { return ref[static_cast<std::size_t>(i - 1)]; }
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

inline bool err_refl = false;
inline std::string err_refl_mess;  // blank when no error

void init_err_refl();

// Frees the list; nref = n (0 when absent). n > 0: n all-zero records.
// n <= 0 allocates nothing.
void init_reflist(reflection_list_type& list, std::optional<int32_t> n = std::nullopt);

// ---------------------------------------------------------------------------
// Index-level services
// ---------------------------------------------------------------------------

bool hkl_equali(const vec3i& h, const vec3i& k);
bool hkl_equalr(const vec3f& h, const vec3f& k);

// h R of the operator's rotation.
vec3i hr_i(const vec3i& h, const sym_oper_type& op);
vec3f hr_r(const vec3f& h, const sym_oper_type& op);

// k = h R and phase_k = mod(phase - 360 h.t + 3600, 360), the remainder with
// the sign of its dividend: h with its phase is equivalent to k with phase_k.
void hkl_rpi(const vec3i& h, float phase, const sym_oper_type& op, vec3i& k, float& phase_k);
void hkl_rpr(const vec3f& h, float phase, const sym_oper_type& op, vec3f& k, float& phase_k);

// sin(theta)/lambda.
float hs_i(const vec3i& h, const cell_type& cell);
float hs_r(const vec3f& h, const cell_type& cell);

// Unit vector of the reciprocal vector h on the cell's Cartesian axes.
// h = 0 has no direction and gives the zero vector.
vec3f unit_cart_hkli(const vec3i& h, const cell_type& cell);
vec3f unit_cart_hklr(const vec3f& h, const cell_type& cell);

// Systematic absence over every stored operator, centring copies included:
// h is absent when some operator with h R = h shifts its phase by a
// non-integral h.t (beyond hkl_tolerance). An empty group makes everything
// present.
bool hkl_absenti(const vec3i& h, const space_group_type& spg);
bool hkl_absentr(const vec3f& h, const space_group_type& spg);

// Absence by the second of n lattice vectors alone (half-integral vectors):
// true when nint(2 h.t) is odd. n < 2 gives false.
bool hkl_lat_absent(const vec3i& h, std::span<const vec3f> latt, int32_t n);

// The number of reflections equivalent to h: the size of its orbit under the
// point group, with Friedel's law (h ~ -h) added when friedel is true. A
// centrosymmetric group holds -1 already, so friedel changes nothing there.
int32_t hkl_multi(const vec3i& h, const space_group_type& spg, bool friedel);
int32_t hkl_multr(const vec3f& h, const space_group_type& spg, bool friedel);

// k is h R for an operator of the point group (the inverted copies of a
// centrosymmetric group included), or -(h R) when friedel is true.
bool hkl_equivi(const vec3i& h, const vec3i& k, const space_group_type& spg, bool friedel = false);
bool hkl_equivr(const vec3f& h, const vec3f& k, const space_group_type& spg, bool friedel = false);

// The distinct equivalents of h into hlist[0 .. mul-1], h first, then the
// images h R_j in operator order and, for a centrosymmetric group or with
// friedel, the negatives of those in the same order. hlist needs room for
// 2 x reduced count entries; its first 2 x reduced count entries are zeroed,
// and a shorter list keeps only what fits (mul then counts what it holds).
void hkl_equiv_listi(const vec3i& h, const space_group_type& spg, bool friedel, int32_t& mul,
                     std::span<vec3i> hlist);
void hkl_equiv_listr(const vec3f& h, const space_group_type& spg, bool friedel, int32_t& mul,
                     std::span<vec3f> hlist);

// ---------------------------------------------------------------------------
// Full-sphere generation: every allowed reflection of a shell, equivalents
// included, as a white beam excites them
// ---------------------------------------------------------------------------

// Estimated number of reciprocal-lattice points with smin <= s <= smax for a
// cell of the volume (5 % margin on the outer sphere); with mult (values
// below 1 taken as 1), the estimate of unique reflections 2 n / mult.
int32_t get_maxnumref(float smax, float volume, std::optional<float> smin = std::nullopt,
                      std::optional<int32_t> mult = std::nullopt);

// Loop order and index ranges of the generators. ord names the indices
// (1 = h, 2 = k, 3 = l) from the fastest (ord[0], innermost) to the slowest
// (ord[2]); default (3, 2, 1), h outermost. An ord that is no permutation of
// 1, 2, 3 is replaced by the default. hlim[0] holds the lowest, hlim[1] the
// highest value of h, k and l; without it index i runs over -m_i .. m_i,
// m_i = nint(2 smax a_i + 1).
struct hkl_gen_limits {
  std::optional<vec3i> ord;
  std::optional<std::array<vec3i, 2>> hlim;
};

// The most reflections a full-sphere list is built for: 4 million records of
// 56 bytes, with the generator's working copy about 320 MB. A shell that
// holds more (a resolution far beyond what any experiment measures), or
// whose index box would take more than max_sphere_box candidates, is
// refused instead of exhausting the memory or the time.
inline constexpr int64_t max_sphere_reflections = 4'000'000;
inline constexpr int64_t max_sphere_box = int64_t{1} << 30;

// Every h /= 0 with smin <= s <= smax that is not systematically absent, in
// loop order, with its multiplicity (hkl_multi without Friedel's law) and s;
// every other field zero. The list is always rebuilt. A shell beyond the
// limits above leaves the list empty and the error pair set (the pair is
// cleared on entry); num_ref is then the number of reflections the shell
// holds when more than max_sphere_reflections were counted, 0 when the box
// was too large to search.
void hkl_gen_sxtal_list(const cell_type& cell, const space_group_type& spg, float smin, float smax, int32_t& num_ref,
                        reflection_list_type& list, const hkl_gen_limits& limits = {});
// The same into the caller's array: every element is reset first; when the
// array fills up, num_ref is its size and it holds the first reflections in
// loop order.
void hkl_gen_sxtal_reflection(const cell_type& cell, const space_group_type& spg, float smin, float smax,
                              int32_t& num_ref, std::span<reflect_type> reflex, const hkl_gen_limits& limits = {});

// ---------------------------------------------------------------------------
// Asymmetric units of reciprocal space and unique reflections
// ---------------------------------------------------------------------------
//
// The class of a group's asymmetric unit comes from its IT number (the
// monoclinic unique axis from the first letter a, b or c of the table
// setting, "-" skipped, b otherwise); a group without a number in 1..230
// (231 has none) goes by its Laue class text "-1", "2/m" (axis b), "mmm",
// "4/m", "4/mmm", "-3", "-3m", "6/m", "6/mmm", "m-3" or "m-3m". Each region
// holds exactly one member of every orbit of the Laue class (Friedel mates
// included) and never the origin; trigonal and hexagonal indices are on
// hexagonal axes:
//   -1          l > 0, or l = 0 and h > 0, or l = h = 0 and k > 0
//   2/m (b)     k >= 0, and l > 0 or (l = 0 and h >= 0)
//   2/m (c)     l >= 0, and k > 0 or (k = 0 and h >= 0)
//   2/m (a)     h >= 0, and l > 0 or (l = 0 and k >= 0)
//   mmm         h, k, l >= 0
//   4/m, 6/m    l >= 0, h >= 0 and k > 0; or h = k = 0 and l > 0
//   4/mmm, 6/mmm  l >= 0 and 0 <= k <= h
//   -3          l > 0, h >= 0 and h + k > 0; or h = k = 0 and l > 0; or
//               l = 0, h > 0 and k >= 0
//   -31m        0 <= k <= h, and k > 0 or l >= 0
//   -3m (-3m1)  h, k, l >= 0, and l > 0 or h >= k
//   m-3         l >= 0, and (h > l and k >= l) or h = k = l
//   m-3m        h >= k >= l >= 0

// h when h lies in the group's region, -h when -h does, else (0,0,0) (also
// for a group without a class). Only the sign is chosen: no operator is
// applied.
vec3i asu_hkl(const vec3i& h, const space_group_type& spg);
vec3i asu_hkl_triclinic(const vec3i& h);
// Axis text left-adjusted, any case; absent or blank means b; a first
// letter other than a, b, c gives (0,0,0).
vec3i asu_hkl_monoclinic(const vec3i& h, std::optional<std::string_view> axis = std::nullopt);
vec3i asu_hkl_orthorhombic(const vec3i& h);
// Class texts left-adjusted, any case: "4/m" "4/mmm"; "-3" "-3m" "-31m";
// "6/m" "6/mmm"; "m-3" "m-3m". Any other text gives (0,0,0).
vec3i asu_hkl_tetragonal(const vec3i& h, std::string_view laue);
vec3i asu_hkl_trigonal(const vec3i& h, std::string_view laue);
vec3i asu_hkl_hexagonal(const vec3i& h, std::string_view laue);
vec3i asu_hkl_cubic(const vec3i& h, std::string_view laue);

// The first image h R_i over the reduced operators that asu_hkl places in
// the region (its sign chosen there); h itself when none does.
vec3i get_hequiv_asu(const vec3i& h, const space_group_type& spg);

// Unique reflections of the shell between value1 and value2 (either order):
// the non-absent members of the region, with hkl_multi(h, spg, friedel) and
// s, into the array in loop order (h outermost, l innermost); every element
// is reset first, and generation stops when the array is full.
void hkl_gen(const cell_type& cell, const space_group_type& spg, bool friedel, float value1, float value2,
             int32_t& num_ref, std::span<reflect_type> reflex);

// The hkl_uni_ generators. code starting with "r" or "R": the values are
// d-spacings (s = 1 / 2d). One reflection per class of equivalents: with
// friedel, the members of the region; without it, also the Bijvoet mate -h
// of each member that the group does not make equivalent to it. Sorted by
// s (sort_r) unless no_order is true; complete (when given) becomes false
// when the capacity stopped the generation.
void hkl_uni_reflect(const cell_type& cell, const space_group_type& spg, bool friedel, float value1, float value2,
                     std::string_view code, int32_t& num_ref, std::span<reflect_type> reflex, bool no_order = false,
                     bool* complete = nullptr);
// Writes h, mult and s of elements 1..num_ref; other fields and further
// elements keep their values.
void hkl_uni_reflection(const cell_type& cell, const space_group_type& spg, bool friedel, float value1,
                        float value2, std::string_view code, int32_t& num_ref, std::span<reflection_type> reflex,
                        bool no_order = false, bool* complete = nullptr);
// Rebuilds the list with at most maxref reflections; nref is the count.
void hkl_uni_refllist(const cell_type& cell, const space_group_type& spg, bool friedel, float value1, float value2,
                      std::string_view code, int32_t maxref, reflection_list_type& list, bool no_order = false,
                      bool* complete = nullptr);

// Two records: " => Reciprocal Asymmetric Unit " and three blanks followed
// by " [" Laue class "]" and the condition text, 123 characters in all. A
// Laue class outside the known ones (for a group without an IT number) sets
// the error pair with " SpaceGroup Laue Wrong" and writes nothing; the pair
// is never cleared here.
void write_asu(const space_group_type& spg, std::optional<int32_t> unit = std::nullopt);

// ---------------------------------------------------------------------------
// Reflection conditions, established by trial: a condition holds when every
// reflection of a small index box (free indices -6..6) that it forbids is
// systematically absent. Conditions 1-6 are the centrings, 7-39 the glide
// planes, 40-58 the screw axes; beyond the centrings each is examined only
// for the crystal systems, lattices or Laue classes where it can occur.
// ---------------------------------------------------------------------------

inline constexpr int ref_condition_count = 58;
inline constexpr std::size_t ref_condition_length = 80;

// The 58 descriptions, each blank-padded to exactly 80 characters; row n is
// printed under condition number n. Filled by init_ref_cond only.
inline std::array<std::string, ref_condition_count> hkl_ref_conditions;
// The entry points fill the texts on their first call.
inline bool hkl_ref_cond_ini = false;

void init_ref_cond();

// The three sections on an open unit (6, when not open, is standard output).
void search_extinctions_iunit(const space_group_type& spg, int32_t iunit);
// The same report as lines of text, trailing blanks removed: lines holds
// exactly nlines entries (between 15 and 70, none longer than 90). The lines
// are built in memory: no file is involved.
void search_extinctions_file(const space_group_type& spg, int32_t& nlines, std::vector<std::string>& lines);
// One section each. Without a unit the tests still run and nothing is
// written. The texts must have been filled (init_ref_cond) before.
void integral_conditions(const space_group_type& spg, std::optional<int32_t> iunit = std::nullopt);
void glide_planes_conditions(const space_group_type& spg, std::optional<int32_t> iunit = std::nullopt);
void screw_axis_conditions(const space_group_type& spg, std::optional<int32_t> iunit = std::nullopt);

// ---------------------------------------------------------------------------
// Reflection list report
// ---------------------------------------------------------------------------

// The table of reflections 1..nref (indices, multiplicity, s, |Fobs|, its
// sigma, |Fc| and their difference), then the count and the extremes of h,
// k and l over those reflections. mode starting with "NUC" or "nuc" gives
// the neutron title; unit absent: standard output.
void write_reflist_info(const reflection_list_type& rfl, std::optional<int32_t> iunit = std::nullopt,
                        std::optional<std::string_view> mode = std::nullopt);

}  // namespace vorx

#endif
