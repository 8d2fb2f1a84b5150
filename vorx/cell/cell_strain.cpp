// Cell strain and metric derivatives: strain tensors between two cells, the
// deformation gradient and the deformed metric, cell parameters of a metric,
// eigenvector orientation, and the derivatives of the crystal-to-Cartesian
// matrix by the six cell parameters (for the sigmas of distances and angles).
#include <cmath>
#include <limits>
#include <string>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/cell/record_io.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Inverse through LU; false for a singular matrix.
bool inverse(const mat3f& m, mat3f& inv) {
  bool singular = false;
  invert_matrix_sp(dense_view<const float>(m.a, 3, 3), dense_view<float>(inv.a, 3, 3), singular);
  return !singular;
}

}  // namespace

mat3f calc_cell_strain(int32_t mode, const mat3f& a0, const mat3f& a1) {
  const mat3f id = mat3f::identity();
  if (mode < 1 || mode > 4) return 0.1f * id;
  mat3f inv;
  if (!inverse(mode <= 2 ? a1 : a0, inv)) {
    // The factorised copy the inversion leaves behind is no inverse; a strain
    // computed from it would pass for a real one.
    mat3f undefined;
    for (float& v : undefined.a) v = std::numeric_limits<float>::quiet_NaN();
    return undefined;
  }
  switch (mode) {
    case 1: {
      const mat3f g = a0 * inv, gt = transpose(g);
      return 0.5f * (gt * g) - (g + gt) + 1.5f * id;
    }
    case 2: {
      const mat3f g = a0 * inv;
      return id - 0.5f * (g + transpose(g));
    }
    case 3: {
      const mat3f f = a1 * inv;
      return 0.5f * (transpose(f) * f - id);
    }
    default: {
      const mat3f f = a1 * inv;
      return 0.5f * (f + transpose(f)) - id;
    }
  }
}

mat3f calc_deformation_tensor(const mat3f& c0, const mat3f& c1) {
  mat3f inv;
  if (!inverse(c0, inv)) return mat3f::identity();
  return c1 * inv;
}

mat3f calc_deformed_metric(const mat3f& a, const mat3f& f) { return transpose(a) * transpose(f) * f * a; }

void cell_from_metric(const mat3f& g, std::array<float, 6>& cell_par, float* volume) {
  const float a = std::sqrt(g(0, 0)), b = std::sqrt(g(1, 1)), c = std::sqrt(g(2, 2));
  cell_par = {a, b, c, acosd_sp(g(1, 2) / (b * c)), acosd_sp(g(0, 2) / (a * c)), acosd_sp(g(0, 1) / (a * b))};
  if (volume) {
    float det = 0.0f;
    determinant_sp(dense_view<const float>(g.a, 3, 3), 3, det);
    *volume = std::sqrt(std::fabs(det));
  }
}

void orient_eigenvectors(vec3f& values, mat3f& vectors) {
  const vec3f val = values;
  const mat3f vec = vectors;
  for (int i = 0; i < 3; ++i) {
    int j = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(vec(i, k)) > std::fabs(vec(i, j))) j = k;
    const float s = vec(i, j) < 0.0f ? -1.0f : 1.0f;
    values[i] = val[j];
    for (int r = 0; r < 3; ++r) vectors(r, i) = s * vec(r, j);
  }
}

namespace {

enum class deriv_frame { ca, ab, unsupported, invalid };

// Frame codes as set_crystal_cell reads them, but only the frames with
// derivatives written out below are accepted.
deriv_frame deriv_frame_code(std::optional<std::string_view> code) {
  bool invalid = false;
  const std::string two = cell_detail::frame_code(code, invalid);
  if (invalid) return deriv_frame::invalid;
  if (two == "CA") return deriv_frame::ca;
  if (two == "AB") return deriv_frame::ab;
  return deriv_frame::unsupported;
}

[[gnu::cold]] void crys_fail(std::string_view why) { raise_error(err_crys, err_crys_mess, why); }

}  // namespace

void get_deriv_orth_cell(const cell_type& cell, std::array<mat3f, 6>& deriv, std::optional<std::string_view> CarType) {
  deriv.fill(mat3f{});
  const deriv_frame frame = deriv_frame_code(CarType);
  if (frame == deriv_frame::unsupported) {
    crys_fail("CarType not supported in  Get_Deriv_Orth_Cell");
    return;
  }
  if (frame == deriv_frame::invalid) {
    crys_fail("Invalid CarType in call to Get_Deriv_Orth_Cell");
    return;
  }
  const float a = cell.lengths[0], b = cell.lengths[1], c = cell.lengths[2];
  const float ca = cosd_sp(cell.angles[0]), cb = cosd_sp(cell.angles[1]), cg = cosd_sp(cell.angles[2]);
  const float sa = sind_sp(cell.angles[0]), sb = sind_sp(cell.angles[1]), sg = sind_sp(cell.angles[2]);
  mat3f &da = deriv[0], &db = deriv[1], &dc = deriv[2], &dal = deriv[3], &dbe = deriv[4], &dga = deriv[5];

  if (frame == deriv_frame::ca) {
    // Columns (a s, a p, a cb), (0, b sa, b ca), (0, 0, c); p = -sb cos(gamma*),
    // s = sb sin(gamma*).
    const float p = (cg - ca * cb) / sa;
    const float s = std::sqrt(sb * sb - p * p);  // NaN when the angles cannot close a cell
    const float p_al = (cb - ca * cg) / (sa * sa), p_be = ca * sb / sa, p_ga = -sg / sa;
    da(0, 0) = s;
    da(1, 0) = p;
    da(2, 0) = cb;
    db(1, 1) = sa;
    db(2, 1) = ca;
    dc(2, 2) = 1.0f;
    dal(0, 0) = -a * p * p_al / s;
    dal(1, 0) = a * p_al;
    dal(1, 1) = b * ca;
    dal(2, 1) = -b * sa;
    dbe(0, 0) = a * (sb * cb - p * p_be) / s;
    dbe(1, 0) = a * p_be;
    dbe(2, 0) = -a * sb;
    dga(0, 0) = -a * p * p_ga / s;
    dga(1, 0) = a * p_ga;
  } else {
    // Columns (a, 0, 0), (b cg, b sg, 0), (c cb, c q, c r); q = -sb cos(alpha*),
    // r = sb sin(alpha*).
    const float q = (ca - cb * cg) / sg;
    const float r = std::sqrt(sb * sb - q * q);
    const float q_al = -sa / sg, q_be = sb * cg / sg, q_ga = (cb - ca * cg) / (sg * sg);
    da(0, 0) = 1.0f;
    db(0, 1) = cg;
    db(1, 1) = sg;
    dc(0, 2) = cb;
    dc(1, 2) = q;
    dc(2, 2) = r;
    dal(1, 2) = c * q_al;
    dal(2, 2) = -c * q * q_al / r;
    dbe(0, 2) = -c * sb;
    dbe(1, 2) = c * q_be;
    dbe(2, 2) = c * (sb * cb - q * q_be) / r;
    dga(0, 1) = -b * sg;
    dga(1, 1) = b * cg;
    dga(1, 2) = c * q_ga;
    dga(2, 2) = -c * q * q_ga / r;
  }
}

}  // namespace vorx
