// vorx/symmetry/element_symbols.cpp: the symmetry-element symbol of an
// operator (kind and order, sense of rotation, screw or glide part, location
// of the axis, plane or point) and the coordinate triplet of a parametric
// solution.
#include <cmath>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Absolute tolerance per component, in fractions of a cell edge; the identity test allows three
// times this on the sum of three components.
constexpr float tol = 0.0002f;

// The sign stays in the result: get_string_resolv drops a leading plus where a term opens a
// coordinate and uses it as the joining sign where a shift follows a letter.
std::string fraction(float v) {
  std::string f;
  get_fraction_2dig(v, f);
  std::erase(f, ' ');
  return f;
}

// A vector written as a fixed triplet: 1/2,1/2,0.
std::string fixed_triplet(const vec3f& v) {
  // Zero coefficients send each component through the constant branch of get_string_resolv, so the
  // index vector is not used.
  std::string s;
  get_string_resolv(v, vec3f{}, vec3i{}, s);
  return s;
}

bool near(const vec3f& g, float a, float b, float c) {
  return std::fabs(g[0] - a) <= tol && std::fabs(g[1] - b) <= tol && std::fabs(g[2] - c) <= tol;
}

char glide_letter(const vec3f& g) {
  char letter = 'g';
  if (near(g, 0.5f, 0, 0)) letter = 'a';
  if (near(g, 0, 0.5f, 0)) letter = 'b';
  if (near(g, 0, 0, 0.5f)) letter = 'c';
  static constexpr float n_vectors[7][3] = {{0.5f, 0.5f, 0},    {0, 0.5f, 0.5f},     {0.5f, 0, 0.5f},
                                            {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                            {0.5f, 0.5f, -0.5f}};
  for (const auto& n : n_vectors)
    if (near(g, n[0], n[1], n[2])) letter = 'n';
  // Reduced into (-1/2, 1/2] for the diamond test.
  vec3f p;
  for (int i = 0; i < 3; ++i) {
    // Adding 10 makes any component above -10 positive, so dropping the integer part leaves a
    // value in [0, 1). For (1/4,3/4,0) the second component goes 10.75, 0.75, -0.25, and the
    // vector matches (q,-q,0), a 'd'.
    const float u = g[i] + 10.0f;
    p[i] = u - std::trunc(u);
    if (p[i] > 0.5f) p[i] -= 1.0f;
  }
  constexpr float q = 0.25f;
  static constexpr float d_vectors[][3] = {
      {q, q, 0},  {q, -q, 0}, {0, q, q},  {0, q, -q},  {q, 0, q},  {-q, 0, q},  {q, q, q},   {q, q, -q},
      {-q, q, q}, {q, -q, q}, {-q, q, -q}, {-q, -q, q}, {q, -q, -q}};
  for (const auto& d : d_vectors)
    if (near(p, d[0], d[1], d[2])) letter = 'd';
  return letter;
}

vec3f real_times(const mat3i& r, const vec3f& v) { return r.as<float>() * v; }

// The sense of a rotation about the axis (ts, x, ix) of the operator (r, w):
// the sign of det(P1 - P0, P2 - P0, P3 - P0) for two points P0, P1 of the
// axis, a point P2 off it and its image P3.
float sense_determinant(const mat3i& r, const vec3f& w, const vec3f& ts, const vec3f& x, const vec3i& ix) {
  // The free parameter is 0 at p0 and 1 at p1. The loop then overwrites the coordinates in order,
  // so a coordinate that depends on an earlier one reads its updated value.
  vec3f p0{}, p1{{1.0f, 1.0f, 1.0f}};
  for (int i = 0; i < 3; ++i) {
    if (ix[i] == 0) {
      p0[i] = p1[i] = ts[i];
    } else {
      const int k = ix[i] - 1;
      p0[i] = ts[i] + x[i] * p0[k];
      p1[i] = ts[i] + x[i] * p1[k];
    }
  }
  int k = -1;
  for (int i = 0; i < 3 && k < 0; ++i)
    if (p1[i] > 0.0f) k = i;
  vec3f p2{};
  if (k == 0) {
    // The component solved for makes the dot product of p2 and p1 zero, which keeps p2 off the
    // line through the origin along p1. For the axis x,x,x, p1 is (1,1,1) and p2 becomes
    // (-1.2,0.7,0.5).
    p2[1] = 0.7f * p1[1];
    p2[2] = 0.5f * p1[2];
    p2[0] = (p2[1] * p1[1] + p1[2] * p2[2]) / -p1[0];
  } else if (k == 1) {
    p2[0] = 0.5f * p1[0];
    p2[2] = 0.7f * p1[2];
    p2[1] = (p2[0] * p1[0] + p1[2] * p2[2]) / -p1[1];
  } else if (k == 2) {
    p2[0] = 0.5f * p1[0];
    p2[1] = 0.7f * p1[1];
    p2[2] = (p2[0] * p1[0] + p2[1] * p1[1]) / -p1[2];
  } else {
    // No positive component: a point off the axis from its direction alone,
    // so the result never depends on an earlier call.
    const vec3f d = p1 - p0;
    int m = 0;
    for (int i = 1; i < 3; ++i)
      if (std::fabs(d[i]) < std::fabs(d[m])) m = i;
    p2 = p0;
    p2[m] += 1.0f;
  }
  // An axis along a cell edge leaves p2 on p0: for 0,0,z each component is zero. The shift gives
  // (0.5,1,1.5); the operator -y,x,z maps it to (-1,0.5,1.5), and the determinant is 1.25, a
  // positive sense.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(p2[i] - p0[i]) <= tol) p2[i] = p2[i] * p2[i] + 0.5f * static_cast<float>(i + 1);
  // A screw part in w only adds a multiple of the first row to the third, so it does not change
  // the determinant.
  const vec3f p3 = real_times(r, p2) + w;
  const mat3f ww = mat3f::from_rows(p1 - p0, p2 - p0, p3 - p0);
  return determ_a_r(ww);
}

std::string order_text(int n) { return std::to_string(n); }

}  // namespace

void get_string_resolv(const vec3f& ts, const vec3f& x, const vec3i& ix, std::string& text) {
  vec3f xx = x;
  for (int i = 0; i < 3; ++i) {
    // The parameter is free, so doubling all coefficients describes the same line or plane without
    // halves: coefficients (1/2,1,0) on x are written x,2x,0. The shifts in ts are not scaled, and
    // the break keeps the doubling to one pass.
    if (fraction(xx[i]).find("1/2") != std::string::npos) {
      xx = 2.0f * xx;
      break;
    }
  }
  std::string out;
  for (int j = 0; j < 3; ++j) {
    if (std::fabs(xx[j]) <= tol) {
      std::string c = fraction(ts[j]);
      if (!c.empty() && c[0] == '+') c.erase(0, 1);
      out += c;
    } else {
      std::string c = fraction(xx[j]);
      // A unit coefficient loses its digit but keeps a minus sign, giving x or -x and not 1x or
      // -1x.
      if (std::fabs(std::fabs(xx[j]) - 1.0f) <= tol) {
        if (c.rfind("+1", 0) == 0) c.erase(0, 2);
        if (c.rfind("-1", 0) == 0) c.erase(1, 1);
      } else if (!c.empty() && c[0] == '+') {
        c.erase(0, 1);
      }
      out += c;
      if (ix[j] >= 1 && ix[j] <= 3) out += "xyz"[ix[j] - 1];
      if (ts[j] != 0.0f) out += fraction(ts[j]);
    }
    if (j < 2) out += ',';
  }
  std::erase(out, ' ');
  text = std::move(out);
}

void symmetry_symbol_str(const mat3i& rotation, const vec3f& translation, std::string& symbol, std::size_t length) {
  init_err_symm();
  symbol.clear();
  // The signed order selects the branch. A value that no branch handles leaves the symbol blank,
  // which short_element_symbol relies on.
  const int n = axes_rotation(rotation);
  const vec3f& w = translation;
  const mat3i identidad = mat3i::identity();
  vec3f t2, x2, t3, x3;
  vec3i ix2, ix3;
  std::string carsym;

  if (n == 1) {
    if (std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) <= 3.0f * tol)
      symbol = "1";
    else
      symbol = "t (" + fixed_triplet(w) + ")";
  } else if (n == -1) {
    // The operator -x + w fixes the point w/2, which is the inversion centre.
    symbol = "-1 " + fixed_triplet(0.5f * w);
  } else if (n == 2 || n == 3 || n == 4 || n == 6) {
    // n times the screw vector: the translation of the n-th power.
    vec3f t1 = w;
    vec3f rk = w;
    // The loop sums w + Rw + ... up to the power n-1. For -y,x,z+1/4 the sum is (0,0,1), so the
    // screw vector is (0,0,1/4).
    for (int k = 1; k < n; ++k) {
      rk = real_times(rotation, rk);
      t1 += rk;
    }
    const bool screw = std::fabs(t1[0]) > tol || std::fabs(t1[1]) > tol || std::fabs(t1[2]) > tol;
    const mat3i wm = rotation - identidad;
    vec3f screw_vector{};
    if (!screw) {
      resolv_sist_3x3(wm, -w, t2, x2, ix2);
    } else {
      screw_vector = t1 / static_cast<float>(n);
      // Fixed points satisfy (R - I)x = -w. With a screw part that system has no solution, so the
      // part along the axis is taken out of w first.
      resolv_sist_3x3(wm, -(w - screw_vector), t2, x2, ix2);
    }
    const char signo = sense_determinant(rotation, w, t2, x2, ix2) > 0.0f ? '+' : '-';
    symbol = order_text(n);
    // A half turn is the same in both directions, so order 2 carries no sign.
    if (n != 2) symbol += signo;
    get_string_resolv(t2, x2, ix2, carsym);
    if (screw) symbol += " (" + fixed_triplet(screw_vector) + ")";
    symbol += " " + carsym;
  } else if (n == -2) {
    const vec3f t1 = real_times(rotation, w) + w;  // twice the glide vector
    const mat3i wm = rotation - identidad;
    if (std::fabs(t1[0]) <= tol && std::fabs(t1[1]) <= tol && std::fabs(t1[2]) <= tol) {
      resolv_sist_3x3(wm, -w, t3, x3, ix3);
      get_string_resolv(t3, x3, ix3, carsym);
      symbol = "m " + carsym;
    } else {
      const vec3f glide = 0.5f * t1;
      // Removing the glide leaves the part of w that places the plane. For x+1/2,y,-z+1/2 the
      // glide is (1/2,0,0), letter 'a', and the remaining (0,0,1/2) puts the plane at z = 1/4.
      resolv_sist_3x3(wm, -(w - glide), t2, x2, ix2);
      get_string_resolv(t2, x2, ix2, carsym);
      const char letter = glide_letter(glide);
      symbol = std::string(1, letter) + " ";
      // The letters a, b and c already fix the glide vector; d, g and n each cover several, so the
      // vector is written out.
      if (letter == 'd' || letter == 'g' || letter == 'n') symbol += "(" + fixed_triplet(glide) + ") ";
      symbol += carsym;
    }
  } else if (n == -3 || n == -4 || n == -6) {
    resolv_sist_3x3(rotation - identidad, -w, t3, x3, ix3);  // the inversion point
    const vec3f t1 = real_times(rotation, w) + w;
    const mat3i r2 = rotation * rotation;
    resolv_sist_3x3(r2 - identidad, -t1, t2, x2, ix2);  // the axis, that of the square
    // The inversion turns the part perpendicular to the axis by a further half turn, so the
    // determinant has the opposite sign to that of the rotation part, and the signs are swapped
    // here.
    const char signo = sense_determinant(rotation, w, t2, x2, ix2) > 0.0f ? '-' : '+';
    get_string_resolv(t2, x2, ix2, carsym);
    std::string point;
    get_string_resolv(t3, x3, ix3, point);
    symbol = order_text(n) + signo + " " + carsym + "; " + point;
  }
  // A longer symbol is cut without any error being raised.
  if (symbol.size() > length) symbol.resize(length);
}

void symmetry_symbol_op(const sym_oper_type& op, std::string& symbol, std::size_t length) {
  symmetry_symbol_str(op.rotation, op.translation, symbol, length);
}

void symmetry_symbol_xyz(std::string_view text, std::string& symbol, std::size_t length) {
  mat3i s;
  vec3f t;
  read_xsym(text, 1, s, &t);
  symmetry_symbol_str(s, t, symbol, length);
}

}  // namespace vorx
