// vorx/symmetry/setting_conventional.cpp: inverse_symm and the change of a
// group between the International Tables setting and the reference settings
// of the Miller-Love, Kovalev, Bradley-Cracknell and Zak tabulations.
#include <array>
#include <cmath>

#include "vorx/symmetry/setting_changes.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

constexpr std::size_t conv_text_length = 35;

// An affine map x -> R x + t in reals; translations stay in cell units.
struct affine {
  mat3d r = mat3d::identity();
  vec3d t{};
};

affine compose(const affine& a, const affine& b) {  // a after b
  affine c;
  c.r = a.r * b.r;
  c.t = a.r * b.t + a.t;
  return c;
}

// A translation carried to the nearest 1/24: it becomes (nint(24 t) + 48)
// reduced modulo 24, so the table's and the group's fractions stay exact.
double in_24ths(float t) {
  const long v = (std::lround(24.0 * static_cast<double>(t)) + 48) % 24;
  return static_cast<double>(v) / 24.0;
}

affine affine_of(const mat3i& r, const vec3f& t) {
  affine a;
  a.r = r.as<double>();
  for (int i = 0; i < 3; ++i) a.t[i] = in_24ths(t[i]);
  return a;
}

// The exact inverse of an affine map. The table's transformations to the
// primitive cells of centred lattices have determinants 2, 3 or 4: their
// inverse is no integral matrix, and the conjugation needs the true one.
affine invert(const affine& a) {
  const mat3d& m = a.r;
  const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                     m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                     m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
  affine b;
  b.r(0, 0) = (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) / det;
  b.r(0, 1) = (m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2)) / det;
  b.r(0, 2) = (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) / det;
  b.r(1, 0) = (m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2)) / det;
  b.r(1, 1) = (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) / det;
  b.r(1, 2) = (m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2)) / det;
  b.r(2, 0) = (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0)) / det;
  b.r(2, 1) = (m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)) / det;
  b.r(2, 2) = (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) / det;
  b.t = -(b.r * a.t);
  return b;
}

// The field of a row named by a code, empty for "IT" and unknown codes.
std::string_view table_text(const setting_equivalence_row_type& row, std::string_view code) {
  if (code == "ML") return row.ml;
  if (code == "KO") return row.ko;
  if (code == "BC") return row.bc;
  if (code == "ZA") return row.za;
  return {};
}

bool is_reference(std::string_view code) { return code == "ML" || code == "KO" || code == "BC" || code == "ZA"; }

struct transformation {
  mat3i r{};
  vec3f t{};
};

transformation read_table_text(std::string_view text) {
  transformation m;
  read_xsym(text, 1, m.r, &m.t);
  return m;
}

}  // namespace

void inverse_symm(const mat3i& rotation, const vec3f& translation, mat3i& inverse_rotation,
                  vec3f& inverse_translation) {
  init_err_symm();
  inverse_rotation = mat3i{};
  inverse_translation = vec3f{};
  const mat3f a = rotation.as<float>();
  mat3f b;
  int ifail = 0;
  matrix_inverse(a, b, ifail);
  if (ifail != 0) {
    symm_fail("Inversion Matrix Failed");
    return;
  }
  for (int k = 0; k < 9; ++k) inverse_rotation.a[k] = static_cast<int32_t>(std::lround(b.a[k]));
  inverse_translation = -(b * translation);
}

void setting_change_conv(std::string_view code_from, std::string_view code_to, space_group_type& spg,
                         std::string& text1, std::string& text2) {
  init_err_symm();
  set_system_equiv();
  text1.clear();
  text2.clear();

  std::string from = fixed(code_from, 2);
  std::string to = fixed(code_to, 2);
  ucase(from);
  ucase(to);
  if (len_trim(from) == 0 || len_trim(to) == 0) {
    symm_fail(" Blank Option");
    return;
  }
  if (spg.number < 1 || spg.number > setting_equivalence_count) {
    symm_fail(" Space Group Not Defined...");
    return;
  }
  // Recorded before anything else is tested, so equal or unknown codes
  // leave their trace too.
  spg.setting_text = cut("Changed from " + from + " to " + to, setting_text_length);

  const setting_equivalence_row_type& row = system_equiv[static_cast<std::size_t>(spg.number - 1)];
  affine first, second;  // the whole map is second after first
  // The transformation last read from the table, whose inverse text2 shows.
  std::optional<transformation> shown;

  if (from == "IT") {
    if (to == "IT") return;
    // An unknown target reads the blank text: its zero rotation cannot be
    // inverted, and that is the failure reported.
    text1 = cut(table_text(row, to), conv_text_length);
    const transformation m = read_table_text(text1);
    mat3i ir;
    vec3f it;
    inverse_symm(m.r, m.t, ir, it);
    if (err_symm) return;
    first = affine_of(m.r, m.t);
    shown = m;
  } else if (is_reference(from)) {
    if (to == from) return;
    if (to == "IT" || is_reference(to)) {
      text1 = cut(table_text(row, from), conv_text_length);
      const transformation mx = read_table_text(text1);
      mat3i ir;
      vec3f it;
      inverse_symm(mx.r, mx.t, ir, it);
      if (err_symm) return;
      first = invert(affine_of(mx.r, mx.t));
      shown = mx;
        if (to != "IT") {
        text1 = cut(table_text(row, to), conv_text_length);
        const transformation my = read_table_text(text1);
        inverse_symm(my.r, my.t, ir, it);
        if (err_symm) return;
        second = affine_of(my.r, my.t);
        shown = my;
      }
    }
  }
  if (shown) {
    mat3i ir;
    vec3f it;
    inverse_symm(shown->r, shown->t, ir, it);
    if (std::abs(determ_a_i(shown->r)) == 1) {
      text2 = cut(get_symsymbi(ir, it), conv_text_length);
    } else {
      // The rounded inverse is no operator here; the exact one is written
      // with its fractional coefficients.
      const affine exact = invert(affine_of(shown->r, shown->t));
      const vec3f tt{{static_cast<float>(exact.t[0]), static_cast<float>(exact.t[1]), static_cast<float>(exact.t[2])}};
      text2 = cut(get_symsymbr(exact.r.as<float>(), tt), conv_text_length);
    }
  }

  // S is the whole coordinate map, SI its inverse.
  const affine s = compose(second, first);
  const affine si = invert(s);
  for (int k = 0; k < spg.multiplicity && k < static_cast<int>(spg.operators.size()); ++k) {
    sym_oper_type& op = spg.operators[static_cast<std::size_t>(k)];
    const affine w = affine_of(op.rotation, op.translation);
    const affine wp = compose(compose(s, w), si);
    for (int q = 0; q < 9; ++q) op.rotation.a[q] = static_cast<int32_t>(std::lround(wp.r.a[q]));
    for (int i = 0; i < 3; ++i) {
      const double x = static_cast<double>(std::lround(24.0 * wp.t[i])) / 24.0 + 10.0;
      op.translation[i] = static_cast<float>(x - std::trunc(x));
    }
  }
  for (int k = 0; k < spg.multiplicity && k < static_cast<int>(spg.operators.size()); ++k) {
    if (static_cast<std::size_t>(k) >= spg.operator_texts.size()) break;
    const sym_oper_type& op = spg.operators[static_cast<std::size_t>(k)];
    get_symsymbi(op.rotation, op.translation, spg.operator_texts[static_cast<std::size_t>(k)]);
  }
}

}  // namespace vorx
