// Conversions between the U, B and beta conventions of anisotropic
// displacement parameters, and the equivalent isotropic U.
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// The single-precision values nearest to 2 pi^2 and 8 pi^2.
constexpr float two_pi2 = 19.739208f;
constexpr float eight_pi2 = 78.95683f;

// f_ij: a*_i^2 on the diagonal (from GR), a*_i a*_j off it, in the order
// 11, 22, 33, 12, 13, 23.
adp6 reciprocal_factors(const cell_type& cell) {
  const vec3f& r = cell.rec_lengths;
  return {cell.GR(0, 0), cell.GR(1, 1), cell.GR(2, 2), r[0] * r[1], r[0] * r[2], r[1] * r[2]};
}

}  // namespace

adp6 convert_u_betas(const adp6& u, const cell_type& cell) {
  const adp6 f = reciprocal_factors(cell);
  adp6 b;
  for (int k = 0; k < 6; ++k) b[k] = two_pi2 * u[k] * f[k];
  return b;
}

adp6 convert_betas_u(const adp6& betas, const cell_type& cell) {
  const adp6 f = reciprocal_factors(cell);
  adp6 u;
  for (int k = 0; k < 6; ++k) u[k] = betas[k] / (two_pi2 * f[k]);
  return u;
}

adp6 convert_b_betas(const adp6& b, const cell_type& cell) {
  const adp6 f = reciprocal_factors(cell);
  adp6 betas;
  for (int k = 0; k < 6; ++k) betas[k] = 0.25f * b[k] * f[k];
  return betas;
}

adp6 convert_betas_b(const adp6& betas, const cell_type& cell) {
  const adp6 f = reciprocal_factors(cell);
  adp6 b;
  for (int k = 0; k < 6; ++k) b[k] = 4.0f * betas[k] / f[k];
  return b;
}

adp6 convert_u_b(const adp6& u) {
  adp6 b;
  for (int k = 0; k < 6; ++k) b[k] = eight_pi2 * u[k];
  return b;
}

adp6 convert_b_u(const adp6& b) {
  adp6 u;
  for (int k = 0; k < 6; ++k) u[k] = b[k] / eight_pi2;
  return u;
}

adp6 get_betas_from_biso(float biso, const cell_type& cell) {
  // L L^T is the reciprocal metric; taken from Orth_Cr_cel so that the betas
  // follow the matrix the structure-factor code works with.
  const mat3f& l = cell.Orth_Cr_cel;
  const float b = biso * 0.25f;
  auto m = [&](int i, int j) { return b * (l(i, 0) * l(j, 0) + l(i, 1) * l(j, 1) + l(i, 2) * l(j, 2)); };
  return {m(0, 0), m(1, 1), m(2, 2), m(0, 1), m(0, 2), m(1, 2)};
}

float u_equiv(const cell_type& cell, const adp6& u) {
  const float a = cell.lengths[0], b = cell.lengths[1], c = cell.lengths[2];
  const float as = cell.rec_lengths[0], bs = cell.rec_lengths[1], cs = cell.rec_lengths[2];
  const float ca = cosd_sp(cell.angles[0]), cb = cosd_sp(cell.angles[1]), cg = cosd_sp(cell.angles[2]);
  const float p1 = a * as, p2 = b * bs, p3 = c * cs;
  return 0.33333334f * (p1 * (u[0] * p1 + 2.0f * u[3] * b * bs * cg + 2.0f * u[4] * c * cs * cb) +
                        p2 * (u[1] * p2 + 2.0f * u[5] * c * cs * ca) + u[2] * p3 * p3);
}

}  // namespace vorx
