// vorx/symmetry/setting_nonconv.cpp: setting_change_nonconv, a space group in
// an arbitrary setting (any cell, any origin) as a group with real rotations.
#include <array>
#include <cmath>

#include "vorx/symmetry/group_closure.hpp"
#include "vorx/symmetry/setting_changes.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Bound on a sum of three components, below which a translation counts as null and two
// translations count as the same.
constexpr float zero_tol = 0.0002f;
constexpr float inversion_tol = 0.0006f;

// Works as a null test only on vectors already reduced to [0,1): with mixed signs, (1/2,-1/2,0)
// would sum to zero.
float component_sum(const vec3f& v) { return v[0] + v[1] + v[2]; }
float abs_sum(const vec3f& v) { return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]); }

mat3f transposed(const mat3f& m) {
  mat3f t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t(i, j) = m(j, i);
  return t;
}

// An absent convention, or one that does not begin with IT or it, gives false, and the caller then
// transposes the matrix.
bool it_reading(std::optional<std::string_view> convention) {
  if (!convention) return false;
  const std::string_view c = convention->substr(0, 2);
  return c == "IT" || c == "it";
}

// The new translation of (W, w) in the setting x' = S^-1 (x - p).
vec3f new_translation(const mat3f& sinv, const mat3f& w, const vec3f& t, const vec3f& p) {
  // With x = S x' + p, applying W and t and going back leaves S^-1 (t + W p - p). For S = 1, W =
  // -1, t = 0 and p = (1/4,0,0) that is (-1/2,0,0), reduced to (1/2,0,0).
  return modulo_lat(sinv * (t + w * p - p));
}

}  // namespace

// The lattice points of the new cell: old centrings, old basis vectors and,
// for a larger cell, points of the old lattice inside it, each reduced to
// [0,1) and kept when not null. Shared with the magnetic setting change.
void collect_new_translations(const mat3f& sinv, std::span<const vec3f> old_centrings, float det,
                              std::vector<vec3f>& list) {
  list.clear();
  // Drops null vectors and stops at max_centring entries, but does not look for duplicates; only
  // the search for inner points below does.
  const auto push = [&](const vec3f& v) {
    if (component_sum(v) >= zero_tol && list.size() < static_cast<std::size_t>(max_centring)) list.push_back(v);
  };
  for (std::size_t k = 1; k < old_centrings.size(); ++k) push(modulo_lat(sinv * old_centrings[k]));
  // Column j of S^-1 is the old basis vector j in new coordinates. With a doubled, S^-1 =
  // diag(1/2,1,1) gives (1/2,0,0) and two null vectors.
  for (int j = 0; j < 3; ++j) push(modulo_lat(sinv.column(j)));
  if (det > 1.0f) {
    const int n = static_cast<int>(std::lround(det));
    // A cell n times larger holds n - 1 old lattice points besides its origin, so the search may
    // add no more than that.
    const std::size_t limit = std::min<std::size_t>(list.size() + static_cast<std::size_t>(n - 1), max_centring);
    // For an integral S, n times an old lattice vector is a new lattice vector, so indices 0 to n
    // - 1 are enough to reach every inner point.
    for (int i = 0; i < n && list.size() < limit; ++i)
      for (int j = 0; j < n && list.size() < limit; ++j)
        for (int k = 0; k < n && list.size() < limit; ++k) {
          if (i == 0 && j == 0 && k == 0) continue;
          const vec3f v =
              modulo_lat(sinv * vec3f{{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)}});
          if (component_sum(v) < zero_tol) continue;
          bool fresh = true;
          for (const vec3f& w : list)
            if (abs_sum(w - v) < zero_tol) fresh = false;
          if (fresh) list.push_back(v);
        }
  }
}

void setting_change_nonconv(const mat3f& matrix, const vec3f& origin, const space_group_type& spg,
                            ns_space_group_type& new_group, std::optional<std::string_view> convention) {
  new_group = ns_space_group_type{};
  init_err_symm();

  std::string work;
  get_setting_info(matrix, origin, work, convention, 180);
  const float det = determ_a_r(matrix);
  work = std::string(trim_right(work)) + " det:" + " " + write_f(det, 6, 2);

  const std::string packed = pack_string(spg.hm_symbol);
  // The columns of S must be the new basis vectors; outside the IT reading they are the rows of
  // the matrix, hence the transposition.
  const mat3f s = it_reading(convention) ? matrix : transposed(matrix);
  const bool identity = equal_matrix_r(s, mat3f::identity(), 3);
  mat3f sinv;
  int ifail = 0;
  matrix_inverse(s, sinv, ifail);
  if (ifail != 0) {
    symm_fail("Inversion Matrix Failed on: Setting_Change_NonConv");
    return;
  }

  std::vector<vec3f> list;
  const std::size_t nc = std::min(static_cast<std::size_t>(std::max(spg.centring_count, 0)), spg.centring_vectors.size());
  collect_new_translations(sinv, std::span<const vec3f>(spg.centring_vectors.data(), nc), det, list);
  int count = static_cast<int>(list.size());
  // The padding comes after count is taken, since from here on the size of the list no longer
  // tells how many entries were found.
  list.resize(max_centring);
  char letter = 'P';
  get_centring_vectors(count, list, letter);
  lattice_work_type work_lattice;
  latsym(work_lattice, std::string(1, letter), count, list);

  new_group.lattice_letter = letter;
  new_group.lattice_symbol = std::string(1, char_at(spg.lattice_symbol, 1)) + letter;

  // The reduced operators, one per new rotation.
  std::vector<ns_sym_oper_type> reduced;
  const int nred = std::min(spg.reduced_op_count, static_cast<int>(spg.operators.size()));
  // Copied untransformed: this relies on the group's list starting with the identity, which no
  // change of axes or origin alters.
  if (nred >= 1) reduced.push_back({spg.operators[0].rotation.as<float>(), spg.operators[0].translation});
  for (int k = 1; k < nred; ++k) {
    const sym_oper_type& op = spg.operators[static_cast<std::size_t>(k)];
    const mat3f w = op.rotation.as<float>();
    const mat3f wn = sinv * w * s;
    bool seen = false;
    // A rotation met again is dropped with its translation, so the list holds one operator per
    // rotation, as the multiplicity below assumes.
    for (auto it = reduced.rbegin(); it != reduced.rend() && !seen; ++it) seen = equal_matrix_r(it->rotation, wn, 3);
    if (seen) continue;
    reduced.push_back({wn, new_translation(sinv, w, op.translation, origin)});
  }
  const int j = static_cast<int>(reduced.size());

  new_group.centre_flag = spg.centre_flag;
  new_group.centre_coords = spg.centre_coords;
  // The operator after the reduced ones is the inversion partner of the identity. Its new
  // translation u puts the centre at u/2, so the flag can change either way: t = (1/2,0,0) with p
  // = (1/4,0,0) and unchanged axes gives u = 0 and flag 2.
  if ((spg.centre_flag == 0 || spg.centre_flag == 2) && nred < static_cast<int>(spg.operators.size())) {
    const sym_oper_type& inv = spg.operators[static_cast<std::size_t>(nred)];
    const vec3f u = new_translation(sinv, inv.rotation.as<float>(), inv.translation, origin);
    if (abs_sum(u) > inversion_tol) {
      new_group.centre_flag = 0;
      new_group.centre_coords = 0.5f * u;
    } else {
      new_group.centre_flag = 2;
      new_group.centre_coords = vec3f{};
    }
  }
  const int a = new_group.centre_flag == 1 ? 1 : 2;

  // Must equal the length of the list built below: 4 rotations, a centre and 2 lattice points give
  // 2 * 4 * 2 = 16.
  new_group.multiplicity = work_lattice.nlat * j * a;
  new_group.reduced_op_count = j;
  new_group.centring_count = work_lattice.nlat;
  new_group.centring_vectors.assign(work_lattice.ltr.begin(), work_lattice.ltr.begin() + work_lattice.nlat);

  new_group.number = spg.number;
  new_group.crystal_system = spg.crystal_system;
  new_group.laue_symbol = spg.laue_symbol;
  new_group.point_group_symbol = spg.point_group_symbol;
  new_group.generator_count = spg.generator_count;
  new_group.setting_text = cut(work, setting_text_length);
  new_group.lattice_text = cut(latt(work_lattice.inlat), lattice_text_length);
  if (new_group.centre_flag == 1) {
    new_group.centre_text = "Acentric";
  } else {
    std::string c;
    frac_trans_2dig(new_group.centre_coords, c);
    new_group.centre_text = cut("Centric, -1 at " + c, centre_text_length);
  }

  std::vector<ns_sym_oper_type>& ops = new_group.operators;
  ops.reserve(static_cast<std::size_t>(new_group.multiplicity));
  ops = reduced;
  if (a == 2)
    for (int m = 0; m < j; ++m) {
      const ns_sym_oper_type& o = reduced[static_cast<std::size_t>(m)];
      ns_sym_oper_type p;
      for (int q = 0; q < 9; ++q) p.rotation.a[q] = -o.rotation.a[q];
      // Inversion through c sends x to 2c - x, so after (R, t) it gives (-R, 2c - t); with the
      // centre at the origin this is -t.
      p.translation = modulo_lat(2.0f * new_group.centre_coords - o.translation);
      ops.push_back(p);
    }
  // Fixed before the loop because ops grows inside it. Lattice vector 0 is the null one, whose
  // operators are already there, so l starts at 1.
  const std::size_t block = ops.size();
  for (int l = 1; l < work_lattice.nlat; ++l)
    for (std::size_t m = 0; m < block; ++m) {
      ns_sym_oper_type p = ops[m];
      p.translation = modulo_lat(p.translation + work_lattice.ltr[static_cast<std::size_t>(l)]);
      ops.push_back(p);
    }
  new_group.operator_texts.resize(ops.size());
  for (std::size_t i = 0; i < ops.size(); ++i)
    get_symsymbr(ops[i].rotation, ops[i].translation, new_group.operator_texts[i], operator_text_length);

  new_group.hall_symbol = cut("From:" + std::string(trim_right(spg.hall_symbol)), hall_symbol_length);
  new_group.hm_symbol = cut("From:" + std::string(trim_right(spg.hm_symbol)), hm_symbol_length);
  // Unchanged axes keep the plain symbol, even if the origin moved; otherwise it is marked as
  // derived, with its blanks removed when the group has no number.
  if (identity)
    new_group.hm_symbol = cut(packed, hm_symbol_length);
  else if (spg.number == 0)
    new_group.hm_symbol = cut("From:" + packed, hm_symbol_length);

  // A short generator list for the symbol: the lattice (with the inversion),
  // then one or two operators.
  std::vector<std::string> gen;
  const std::string lat(1, letter);
  // A minus before the lattice letter means an inversion at the origin. A centre elsewhere needs
  // its own operator, the first of the inverted block, at index j.
  if (new_group.centre_flag == 0) {
    gen.push_back(lat);
    if (static_cast<std::size_t>(j) < new_group.operator_texts.size()) gen.push_back(new_group.operator_texts[static_cast<std::size_t>(j)]);
  } else if (new_group.centre_flag == 1) {
    gen.push_back(lat);
  } else {
    gen.push_back("-" + lat);
  }
  if (j >= 2) gen.push_back(new_group.operator_texts[1]);
  if (j >= 4) gen.push_back(new_group.operator_texts[2]);
  get_gensymb_from_gener(gen, static_cast<int>(gen.size()), new_group.general_hall_symbol);
}

}  // namespace vorx
