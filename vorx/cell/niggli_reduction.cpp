// Niggli reduction: the eight-step reduction of Krivy and Gruber on the
// Niggli matrix with a relative tolerance, and the entry forms that take the
// lattice as parameters, as a cell record or as three Cartesian vectors.
#include <cmath>
#include <string>
#include <utility>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

constexpr int max_passes = 100;

[[gnu::cold]] void crys_fail(std::string_view why) { raise_error(err_crys, err_crys_mess, why); }

// Lengths and angles of the lattice whose squared lengths are A, B, C and
// whose doubled scalar products are xi, eta, zeta.
void params_of(float A, float B, float C, float xi, float eta, float zeta, vec3f& l, vec3f& ang) {
  const float a = std::sqrt(A), b = std::sqrt(B), c = std::sqrt(C);
  l = {{a, b, c}};
  ang = {{acosd_sp(xi / (2.0f * b * c)), acosd_sp(eta / (2.0f * a * c)), acosd_sp(zeta / (2.0f * a * b))}};
}

// Row 1 of the matrix from the diagonal of a metric, row 2 from its upper
// triangle.
niggli_mat_type matrix_of_metric(const mat3f& gd) {
  return {gd(0, 0), gd(1, 2), gd(1, 1), gd(0, 2), gd(2, 2), gd(0, 1)};
}

// The internal record the entry forms hand to the reduction, so that the
// matrix is always searched for when it is asked for.
struct internal_outputs {
  cell_type cell;
  niggli_outputs out;
  explicit internal_outputs(const niggli_outputs& caller) : out{caller.niggli_point, &cell, caller.trans} {}
};

// The reduction proper; false when it ran out of passes.
bool reduce(niggli_mat_type& n_mat, const niggli_outputs& out) {
  float A = n_mat[0], B = n_mat[2], C = n_mat[4];
  float xi = 2.0f * n_mat[1], eta = 2.0f * n_mat[3], zeta = 2.0f * n_mat[5];
  const float eps = 1.0e-4f * std::pow(A * B * C, 1.0f / 6.0f);

  // The comparisons between quantities of the matrix allow eps either way;
  // those with eps itself are plain.
  const auto gt = [eps](float x, float y) { return x - eps > y; };
  const auto lt = [eps](float x, float y) { return y - eps > x; };
  const auto eq = [&](float x, float y) { return !gt(x, y) && !lt(x, y); };

  cell_type cellp;
  if (out.trans) {
    vec3f l, ang;
    params_of(A, B, C, xi, eta, zeta, l, ang);
    set_crystal_cell(l, ang, cellp);
  }

  bool reduced = false;
  for (int pass = 1; pass <= max_passes && !reduced; ++pass) {
    if (gt(A, B) || (eq(A, B) && gt(std::fabs(xi), std::fabs(eta)))) {
      std::swap(A, B);
      std::swap(xi, eta);
    }
    if (gt(B, C) || (eq(B, C) && gt(std::fabs(eta), std::fabs(zeta)))) {
      std::swap(B, C);
      std::swap(eta, zeta);
      continue;
    }
    const auto sign_value = [eps](float x) { return std::fabs(x) < eps ? 0 : (x < -eps ? -1 : 1); };
    if (sign_value(xi) * sign_value(eta) * sign_value(zeta) > 0) {
      xi = std::fabs(xi);
      eta = std::fabs(eta);
      zeta = std::fabs(zeta);
    } else {
      xi = -std::fabs(xi);
      eta = -std::fabs(eta);
      zeta = -std::fabs(zeta);
    }
    if (gt(std::fabs(xi), B) || (eq(xi, B) && gt(zeta, 2.0f * eta)) || (eq(xi, -B) && zeta < -eps)) {
      const float s = xi < -eps ? -1.0f : 1.0f;
      C = B + C - xi * s;
      eta = eta - zeta * s;
      xi = xi - 2.0f * B * s;
      continue;
    }
    if (gt(std::fabs(eta), A) || (eq(eta, A) && gt(zeta, 2.0f * xi)) || (eq(eta, -A) && zeta < -eps)) {
      const float s = eta < -eps ? -1.0f : 1.0f;
      C = A + C - eta * s;
      xi = xi - zeta * s;
      eta = eta - 2.0f * A * s;
      continue;
    }
    if (gt(std::fabs(zeta), A) || (eq(zeta, A) && gt(eta, 2.0f * xi)) || (eq(zeta, -A) && eta < -eps)) {
      const float s = zeta < -eps ? -1.0f : 1.0f;
      B = A + B - zeta * s;
      xi = xi - eta * s;
      zeta = zeta - 2.0f * A * s;
      continue;
    }
    const float omega = xi + eta + zeta + A + B;
    if (omega < -eps || (std::fabs(omega) < eps && 2.0f * (A + eta) + zeta > eps)) {
      C = A + B + C + xi + eta + zeta;
      xi = 2.0f * B + xi + zeta;
      eta = 2.0f * A + eta + zeta;
      continue;
    }
    reduced = true;
  }

  n_mat = {A, 0.5f * xi, B, 0.5f * eta, C, 0.5f * zeta};
  if (!reduced) {
    crys_fail(" The limit of iterations in Niggli_Cell_NiggliMat has been reached!");
    return false;
  }

  if (out.niggli_point) *out.niggli_point = {A / C, B / C, xi / C, eta / C, zeta / C};
  if (out.cell) {
    vec3f l, ang;
    params_of(A, B, C, xi, eta, zeta, l, ang);
    set_crystal_cell(l, ang, *out.cell);
    if (out.trans) {
      mat3f trm;
      bool ok = false;
      // The search builds trial cells, each resetting err_crys: what the
      // caller sees is whether the reduced cell itself was built.
      const bool cell_failed = err_crys;
      const std::string why = err_crys_mess;
      get_transfm_matrix(cellp, *out.cell, trm, ok);
      *out.trans = ok ? trm : identity;
      err_crys = cell_failed;
      err_crys_mess = why;
    }
  }
  return true;
}

}  // namespace

void niggli_cell_nigglimat(niggli_mat_type& n_mat, const niggli_outputs& out) { reduce(n_mat, out); }

void niggli_cell_abc(std::array<float, 6>& params, const niggli_outputs& out) {
  const float a = params[0], b = params[1], c = params[2];
  niggli_mat_type n = {a * a,
                       b * c * cosd_sp(params[3]),
                       b * b,
                       c * a * cosd_sp(params[4]),
                       c * c,
                       a * b * cosd_sp(params[5])};
  internal_outputs in(out);
  if (!reduce(n, in.out)) return;
  const float ra = std::sqrt(n[0]), rb = std::sqrt(n[2]), rc = std::sqrt(n[4]);
  params = {ra, rb, rc, acosd_sp(n[1] / (rb * rc)), acosd_sp(n[3] / (rc * ra)), acosd_sp(n[5] / (ra * rb))};
  if (out.cell) *out.cell = in.cell;
}

void niggli_cell_params(float& a, float& b, float& c, float& alpha, float& beta, float& gamma,
                        const niggli_outputs& out) {
  init_err_crys();
  if (gamma + 1.0f > alpha + beta || beta + 1.0f > alpha + gamma || alpha + 1.0f > beta + gamma) {
    crys_fail(" The provided angles cannot set a unit cell!");
    return;
  }
  cell_type start;
  set_crystal_cell({{a, b, c}}, {{alpha, beta, gamma}}, start);
  if (err_crys) return;
  niggli_mat_type n = matrix_of_metric(start.GD);
  internal_outputs in(out);
  if (!reduce(n, in.out) || err_crys) return;
  if (out.cell) {
    *out.cell = in.cell;
  } else {
    a = in.cell.lengths[0];
    b = in.cell.lengths[1];
    c = in.cell.lengths[2];
    alpha = in.cell.angles[0];
    beta = in.cell.angles[1];
    gamma = in.cell.angles[2];
  }
}

void niggli_cell_type(cell_type& cell, const niggli_outputs& out) {
  init_err_crys();
  niggli_mat_type n = matrix_of_metric(cell.GD);
  internal_outputs in(out);
  if (!reduce(n, in.out)) return;
  if (out.cell)
    *out.cell = in.cell;
  else
    cell = in.cell;
}

void niggli_cell_vect(const vec3f& a, const vec3f& b, const vec3f& c, const niggli_outputs& out) {
  if (std::fabs(determ_v_r(a, b, c)) < 1.0e-4f) {
    crys_fail(" The three input vectors are nor linearly independent!");
    return;
  }
  niggli_mat_type n = {dot(a, a), dot(b, c), dot(b, b), dot(c, a), dot(c, c), dot(a, b)};
  internal_outputs in(out);
  if (!reduce(n, in.out)) return;
  if (out.cell) *out.cell = in.cell;
}

}  // namespace vorx
