// vorx/symmetry/magnetic_setting.cpp: setting_change_maggroup, a magnetic
// space group in a new cell and origin.
#include <algorithm>
#include <cmath>

#include "vorx/symmetry/group_closure.hpp"
#include "vorx/symmetry/magnetic_symmetry.hpp"
#include "vorx/symmetry/setting_changes.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// An operator while it is being transformed. The rotation stays in floating point through the
// matrix products and is rounded to integers only when the group is filled.
struct work_op {
  mat3f r{};
  vec3f t{};
  int s = 1;  // time value
};

mat3f transposed(const mat3f& m) {
  mat3f t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t(i, j) = m(j, i);
  return t;
}

// Translations are compared as they stand, not modulo the lattice, so new operators are reduced
// with modulo_lat first. Equal rotations with opposite time values are different operators.
bool same(const work_op& a, const work_op& b) {
  return a.s == b.s && equal_matrix_r(a.r, b.r, 3) && equal_vector_r(std::span<const float>(a.t.x, 3), std::span<const float>(b.t.x, 3), 3);
}

// Appends op unless an entry already holds it (searched from the last).
// False when the list is full: the operators do not close in the new cell.
bool add(std::vector<work_op>& list, const work_op& op, std::size_t capacity) {
  // The search comes before the capacity test, so a duplicate is still accepted when the list is
  // full.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (same(*it, op)) return true;
  if (list.size() >= capacity) return false;
  list.push_back(op);
  return true;
}

std::string transform_text(std::string_view x, float value) {
  // Left-adjusted, the blank after "det:" kept before the number's field.
  std::string head = std::string(trim_right(x)) + " -> det: ";
  head.erase(0, head.find_first_not_of(' '));
  return cut(head + write_f(value, 8, 4), transform_text_length);
}

// Rounded because the float determinant of a rotation may fall just short of 1 or -1, which a
// plain cast would turn into 0.
int nint_det(const mat3f& r) { return static_cast<int>(std::lround(determ_a_r(r))); }

}  // namespace

// Works in stages: parse the change and its inverse, find the centring of the new cell, conjugate
// the old operators, multiply them by the new translations, then derive signs, centre and texts.
// The operator count predicted from the volume ratio is the check on the whole construction.
void setting_change_maggroup(std::string_view setting, const magnetic_space_group_type& group_in,
                             magnetic_space_group_type& group_out, std::optional<bool> inverse) {
  // The output is cleared before the input is read, so group_in and group_out must be different
  // objects. The failures before the new cell is built leave this empty record.
  group_out = magnetic_space_group_type{};
  init_err_symm();
  if (len_trim(setting) == 0) {
    symm_fail(" => The string containing the setting change is empty!");
    return;
  }
  mat3f m;
  vec3f p;
  get_transf(setting, m, p);
  const float d = determ_a_r(m);
  if (d < 0.0f) {
    symm_fail(" => The transformation matrix should have a positive determinant!");
    return;
  }
  // The rows of m are the new basis vectors; as columns of P they give x_old = P x_new + p, and
  // therefore x_new = Q x_old - Q p with Q the inverse of P.
  mat3f big_p = transposed(m);
  mat3f q;
  int ifail = 0;
  matrix_inverse(big_p, q, ifail);
  if (ifail != 0) {
    symm_fail(" => Wrong setting! Inversion Matrix Failed in Setting_Change_MagGroup!");
    return;
  }
  vec3f qp = -(q * p);
  // The inverse change: the rows of M^-1 in a, b, c and the old origin in
  // new coordinates.
  std::string u;
  get_symb_from_mat(transposed(q), u, "abc");
  std::string origin;
  frac_trans_2dig(qp, origin);
  // The first and last characters of the origin text are its enclosing brackets and are dropped
  // before it is joined after the semicolon.
  u = std::string(trim_right(u)) + ";" + std::string(trim_both(origin.substr(1, origin.size() >= 2 ? origin.size() - 2 : 0)));

  const std::string t(trim_right(setting));
  // With inverse absent only transform_to_standard is written; an explicit false writes both
  // texts, and true writes them the other way round.
  if (!inverse || !*inverse) {
    group_out.transform_to_standard = transform_text(u, 1.0f / d);
    if (inverse) group_out.transform_from_standard = transform_text(t, d);
  } else {
    group_out.transform_from_standard = transform_text(u, 1.0f / d);
    group_out.transform_to_standard = transform_text(t, d);
    // Done only after both texts exist, since they describe the unswapped change. From here on q,
    // big_p and p are the change really applied, whichever direction was asked for.
    std::swap(big_p, q);
    std::swap(p, qp);
  }

  // The change applied: the inverse one changes the cell volume by 1/d, and
  // the lattice points searched and the operators expected follow that.
  const float applied = inverse && *inverse ? 1.0f / d : d;

  // Translations of the new cell.
  std::vector<vec3f> list;
  const std::size_t nc = std::min(static_cast<std::size_t>(std::max(group_in.centring_count, 0)), group_in.centring_vectors.size());
  collect_new_translations(q, std::span<const vec3f>(group_in.centring_vectors.data(), nc), applied, list);
  int count = static_cast<int>(list.size());
  // Padded with null vectors to the full room for get_centring_vectors; count tells how many
  // entries are real, and the list is cut back to it after latsym.
  list.resize(max_centring);
  char letter = 'P';
  get_centring_vectors(count, list, letter);
  if (err_symm) {
    symm_fail(" => Too many translations in the new cell");
    return;
  }
  lattice_work_type lat;  // the letter checked; the vectors go to the group below
  latsym(lat, std::string(1, letter), count, list);
  list.resize(static_cast<std::size_t>(count));

  group_out.lattice_type = std::string(1, letter);
  group_out.lattice_type_symbol = std::string(1, letter);
  // The list leaves out the null translation, which the group counts and stores first, hence the
  // extra one.
  group_out.centring_count = count + 1;
  group_out.centring_vectors.assign(1, vec3f{});
  group_out.centring_vectors.insert(group_out.centring_vectors.end(), list.begin(), list.end());
  group_out.magnetic_point_group = group_in.magnetic_point_group;
  const int old_mult = std::min({group_in.multiplicity, static_cast<int>(group_in.operators.size()),
                                 static_cast<int>(group_in.magnetic_operators.size())});
  // The operator count follows the cell volume: 8 operators give 16 in a doubled cell (applied =
  // 2) and 4 in a halved one (applied = 0.5).
  const int n_new = static_cast<int>(std::lround(applied * static_cast<float>(group_in.multiplicity)));
  group_out.multiplicity = n_new;

  const auto fail_count = [&] {
    group_out.multiplicity = n_new;
    symm_fail(" => Error! The total multiplicity has not been recovered");
  };
  std::vector<work_op> ops;
  const std::size_t capacity = static_cast<std::size_t>(std::max(n_new, 0));
  ops.reserve(capacity);
  // The first operator is taken to be the identity, which any change of cell or origin leaves as
  // it is, so it is copied without transformation.
  if (old_mult >= 1 && capacity >= 1)
    ops.push_back({group_in.operators[0].rotation.as<float>(), group_in.operators[0].translation,
                   static_cast<int>(std::lround(group_in.magnetic_operators[0].time_inversion))});
  for (int k = 1; k < old_mult; ++k) {
    const sym_oper_type& o = group_in.operators[static_cast<std::size_t>(k)];
    const mat3f r = o.rotation.as<float>();
    work_op w;
    w.r = q * r * big_p;
    // Substituting x_old = P x_new + p gives R' = Q R P and t' = Q (t + R p - p). With the cell
    // kept, p = (1/4,0,0) and an inversion at the old origin, t' = (-1/2,0,0), which reduces to
    // (1/2,0,0).
    w.t = modulo_lat(q * (o.translation + r * p - p));
    w.s = static_cast<int>(std::lround(group_in.magnetic_operators[static_cast<std::size_t>(k)].time_inversion));
    if (!add(ops, w, capacity)) {
      fail_count();
      return;
    }
  }
  // Every translation of the new cell with every transformed operator: the
  // list is closed under addition, so single sums give all copies, and an
  // old centring that is already among the operators adds nothing.
  const std::size_t transformed = ops.size();
  for (const vec3f& v : list)
    for (std::size_t j = 0; j < transformed; ++j) {
      // The inner bound was fixed before the loop, so copies appended here are not shifted again.
      // Doubling c adds (0,0,1/2), and 8 transformed operators become 16.
      work_op w = ops[j];
      w.t = modulo_lat(w.t + v);
      if (!add(ops, w, capacity)) {
        fail_count();
        return;
      }
    }
  // add stops a list that grows too long; this catches one that ends too short.
  if (static_cast<int>(ops.size()) != n_new) {
    fail_count();
    return;
  }

  group_out.operators.resize(ops.size());
  group_out.magnetic_operators.resize(ops.size());
  for (std::size_t k = 0; k < ops.size(); ++k) {
    sym_oper_type& o = group_out.operators[k];
    for (int i = 0; i < 9; ++i) o.rotation.a[i] = static_cast<int32_t>(std::lround(ops[k].r.a[i]));
    o.translation = ops[k].t;
    msym_oper_type& mo = group_out.magnetic_operators[k];
    const int e = nint_det(ops[k].r);
    // A moment is an axial vector, so the matrix is s det(R) R. For a primed mirror diag(1,1,-1),
    // s = -1 and det = -1 cancel, and the moment matrix equals R.
    for (int i = 0; i < 9; ++i) mo.rotation.a[i] = ops[k].s * e * o.rotation.a[i];
    mo.time_inversion = static_cast<float>(ops[k].s);
    // An identity with time inversion is an anticentring translation. Unlike the centring list,
    // this one has no null entry in front.
    if (o.rotation == mat3i::identity() && ops[k].s == -1) group_out.anticentring_vectors.push_back(o.translation);
  }
  group_out.anticentring_count = static_cast<int>(group_out.anticentring_vectors.size());

  group_out.shubnikov_number = group_in.shubnikov_number;
  group_out.bns_number = group_in.bns_number;
  group_out.og_number = group_in.og_number;
  group_out.bns_symbol = group_in.bns_symbol;
  group_out.og_symbol = group_in.og_symbol;
  group_out.group_type = group_in.group_type;
  group_out.parent_number = group_in.parent_number;
  group_out.parent_symbol = group_in.parent_symbol;
  group_out.mxmymz_notation = group_in.mxmymz_notation;
  group_out.crystal_system = group_in.crystal_system;
  group_out.reduced_op_count = group_in.reduced_op_count;
  group_out.standard_setting = false;

  // Centre of symmetry: a time-even inversion, at the origin when one has
  // no translation.
  group_out.centred = 0;
  int last = -1;
  mat3i minus = mat3i::identity();
  for (int32_t& e : minus.a) e = -e;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const sym_oper_type& o = group_out.operators[k];
    // A primed inversion does not count as a centre of symmetry here.
    if (o.rotation != minus || group_out.magnetic_operators[k].time_inversion <= 0.0f) continue;
    group_out.centred = 1;
    // Without an inversion at the origin, the last one found supplies centre_coords.
    last = static_cast<int>(k);
    if (std::fabs(o.translation[0]) + std::fabs(o.translation[1]) + std::fabs(o.translation[2]) < 0.001f) {
      group_out.centred = 2;
      break;
    }
  }
  if (group_out.centred == 0) {
    group_out.centre_text = "Non-Centrosymmetric";
  } else if (group_out.centred == 1) {
    group_out.centre_text = "Centrosymmetric, -1 not @the origin ";
    // The fixed point of -x + t is t/2, so t = (1/2,0,0) puts the centre at (1/4,0,0).
    group_out.centre_coords = 0.5f * group_out.operators[static_cast<std::size_t>(last)].translation;
  } else {
    group_out.centre_text = "Centrosymmetric, -1@the origin ";
  }

  group_out.operator_texts.resize(ops.size());
  group_out.moment_texts.resize(ops.size());
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const sym_oper_type& o = group_out.operators[k];
    std::string text;
    if (!group_out.mxmymz_notation) {
      get_shubnikov_operator_symbol(o.rotation, group_out.magnetic_operators[k].rotation, o.translation, text);
      const std::size_t semi = text.find(';');
      const std::size_t close = len_trim(text);
      // In "(x,y,z;u,v,w)" the semicolon is at index 6 and the length is 13, so the two cuts take
      // 5 characters each and leave out the brackets.
      group_out.operator_texts[k] = cut(text.substr(1, semi - 1), magnetic_operator_text_length);
      group_out.moment_texts[k] = cut(text.substr(semi + 1, close - 1 - (semi + 1)), moment_text_length);
    } else {
      get_shubnikov_operator_symbol(o.rotation, group_out.magnetic_operators[k].rotation, o.translation, text, true);
      const std::size_t b1 = text.find(' ');
      const std::size_t b2 = text.find(' ', b1 + 1);
      // In "x,y,z mx,my,mz +1" the blanks at 5 and 14 bound the moment part. The trailing sign is
      // dropped, as time_inversion already holds it.
      group_out.operator_texts[k] = cut(text.substr(0, b1), magnetic_operator_text_length);
      group_out.moment_texts[k] = cut(text.substr(b1 + 1, b2 - b1 - 1), moment_text_length);
    }
  }
}

}  // namespace vorx
