// Cell transformations: a change of basis applied to a cell, the search for
// the small integer matrix between two cells, and the primitive cell of a
// centred lattice. All three work on the metric alone.
#include <cmath>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// Lengths and angles of a metric, as a new cell is built from one.
void params_of_metric(const mat3f& g, vec3f& lengths, vec3f& angles) {
  const float a = std::sqrt(g(0, 0)), b = std::sqrt(g(1, 1)), c = std::sqrt(g(2, 2));
  lengths = {{a, b, c}};
  angles = {{acosd_sp(g(1, 2) / (b * c)), acosd_sp(g(0, 2) / (a * c)), acosd_sp(g(0, 1) / (a * b))}};
}

void cell_from_metric_tensor(const mat3f& g, cell_type& celln) {
  vec3f l, ang;
  params_of_metric(g, l, ang);
  set_crystal_cell(l, ang, celln);
}

bool it_convention(std::optional<std::string_view> matkind) {
  if (!matkind) return false;
  const std::string_view two = matkind->substr(0, 2);
  return two == "IT" || two == "it";
}

mat3f new_metric(const mat3f& gd, const mat3f& mat, bool by_columns) {
  return by_columns ? transpose(mat) * gd * mat : mat * gd * transpose(mat);
}

int32_t det_i(const int32_t* m) {
  // column-major: m[i + 3 j]
  return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[3] * (m[1] * m[8] - m[7] * m[2]) +
         m[6] * (m[1] * m[5] - m[4] * m[2]);
}

}  // namespace

void change_setting_cell(const cell_type& cell, const mat3f& mat, cell_type& celln,
                         std::optional<std::string_view> matkind) {
  cell_from_metric_tensor(new_metric(cell.GD, mat, it_convention(matkind)), celln);
}

void get_transfm_matrix(const cell_type& cell, const cell_type& celln, mat3f& trm, bool& ok, std::optional<float> tol) {
  ok = false;
  const float limit = tol ? *tol : 0.3f;
  // The trial cells keep the volume (det +1), so the parameters of their
  // metric are exactly what set_crystal_cell would store; the full cell is
  // built only once, for the matrix the search stops at.
  int32_t n[9];
  int32_t idx[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool tried = false;
  for (;;) {
    for (int k = 0; k < 9; ++k) n[k] = idx[k] - 2;
    if (det_i(n) == 1) {
      tried = true;
      for (int k = 0; k < 9; ++k) trm.a[k] = static_cast<float>(n[k]);
      vec3f l, ang;
      params_of_metric(new_metric(cell.GD, trm, false), l, ang);
      for (int k = 0; k < 3; ++k)
        if (ang[k] < 1.0e-5f) ang[k] = 90.0f;
      const float d = std::fabs(l[0] - celln.lengths[0]) + std::fabs(l[1] - celln.lengths[1]) +
                      std::fabs(l[2] - celln.lengths[2]) + std::fabs(ang[0] - celln.angles[0]) +
                      std::fabs(ang[1] - celln.angles[1]) + std::fabs(ang[2] - celln.angles[2]);
      if (d < limit) {
        ok = true;
        break;
      }
    }
    // Next matrix: element (3,3) (storage index 8) fastest, (1,1) slowest.
    int k = 8;
    while (k >= 0 && ++idx[k] == 5) idx[k--] = 0;
    if (k < 0) break;
  }
  if (tried) {
    cell_type trial;
    change_setting_cell(cell, trm, trial);
  }
}

void get_primitive_cell(std::string_view lat, const cell_type& centred_cell, cell_type& primitive_cell,
                        mat3f& transfm) {
  const std::size_t first = lat.find_first_not_of(' ');
  const char letter = first == std::string_view::npos ? ' ' : lat[first];
  constexpr float h = 0.5f, t1 = 1.0f / 3.0f, t2 = 2.0f / 3.0f;
  switch (letter) {
    case 'A': case 'a': transfm = mat3f::from_rows({{1, 0, 0}}, {{0, h, h}}, {{0, -h, h}}); break;
    case 'B': case 'b': transfm = mat3f::from_rows({{h, 0, h}}, {{0, 1, 0}}, {{-h, 0, h}}); break;
    case 'C': case 'c': transfm = mat3f::from_rows({{h, h, 0}}, {{-h, h, 0}}, {{0, 0, 1}}); break;
    case 'F': case 'f': transfm = mat3f::from_rows({{h, 0, h}}, {{h, h, 0}}, {{0, h, h}}); break;
    case 'I': case 'i': transfm = mat3f::from_rows({{1, 0, 0}}, {{0, 1, 0}}, {{h, h, h}}); break;
    case 'R': case 'r': transfm = mat3f::from_rows({{t2, t1, t1}}, {{-t1, t1, t1}}, {{-t1, -t2, t1}}); break;
    default:
      primitive_cell = centred_cell;
      transfm = identity;
      return;
  }
  vec3f v[3];
  for (int i = 0; i < 3; ++i) v[i] = centred_cell.Cr_Orth_cel * transfm.row(i);
  mat3f g;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) g(i, j) = dot(v[i], v[j]);
  cell_from_metric_tensor(g, primitive_cell);
}

}  // namespace vorx
