// vorx/symmetry/hall_symbol.cpp: the Hall symbol parser. A Hall symbol names
// the lattice, the inversion and up to four generator matrices with their
// translations; the parser closes the generators into the reduced operator
// set of the group (no inversion partners, no centring copies), with
// translations held in integer twelfths so that comparisons are exact.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/symmetry/hall_matrices.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Lattice letters by lattice index 1..7.
constexpr std::string_view red = "PABCIRF";
constexpr std::string_view rotacion = "12346";
// Axis symbols by axis number 1..6: x, y, z, prime, double prime, star.
constexpr std::string_view ejes_rotacion = "XYZ'\"*";
constexpr std::string_view traslacion = "ABCNUVWD";
constexpr int tras_val[8][3] = {{6, 0, 0}, {0, 6, 0}, {0, 0, 6}, {6, 6, 6}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {3, 3, 3}};
constexpr std::string_view shift = "12345";
constexpr int max_table = 24;

enum axis_number { no_axis = 0, ax_x = 1, ax_y = 2, ax_z = 3, ax_prime = 4, ax_dprime = 5, ax_star = 6 };

using namespace hall;
const mat3i identidad = x_1;

// The matrix of an order on an axis; false for a combination that has none.
bool generator_matrix(int order, int axis, int first_axis, mat3i& m) {
  switch (order) {
    case 1:
      if (axis > ax_z) return false;
      m = x_1;  // the same on every axis
      return true;
    case 2:
      switch (axis) {
        case ax_x: m = x_2; return true;
        case ax_y: m = y_2; return true;
        case ax_z: m = z_2; return true;
        case ax_prime:
          if (first_axis == ax_x) m = x_2p;
          else if (first_axis == ax_y) m = y_2p;
          else if (first_axis == ax_z || first_axis == ax_star) m = z_2p;
          else return false;
          return true;
        case ax_dprime:
          if (first_axis == ax_x) m = x_2pp;
          else if (first_axis == ax_y) m = y_2pp;
          else if (first_axis == ax_z) m = z_2pp;
          else return false;
          return true;
        default:
          return false;
      }
    case 3:
      switch (axis) {
        case ax_x: m = x_3; return true;
        case ax_y: m = y_3; return true;
        case ax_z: m = z_3; return true;
        case ax_star: m = xyz_3; return true;
        default: return false;
      }
    case 4:
      switch (axis) {
        case ax_x: m = x_4; return true;
        case ax_y: m = y_4; return true;
        case ax_z: m = z_4; return true;
        default: return false;
      }
    case 6:
      switch (axis) {
        case ax_x: m = x_6; return true;
        case ax_y: m = y_6; return true;
        case ax_z: m = z_6; return true;
        default: return false;
      }
    default:
      return false;
  }
}

// A Seitz operator with its translation in twelfths.
struct seitz {
  mat3i r;
  vec3i t;
};

int mod12(int v) {
  const int m = v % 12;
  return m < 0 ? m + 12 : m;
}

vec3i reduce12(const vec3i& t) { return {{mod12(t[0]), mod12(t[1]), mod12(t[2])}}; }

// Centring translations of the lattice in twelfths.
int centring_twelfths(char lattice, vec3i (&c)[3]) {
  switch (lattice) {
    case 'A': c[0] = {{0, 6, 6}}; return 1;
    case 'B': c[0] = {{6, 0, 6}}; return 1;
    case 'C': c[0] = {{6, 6, 0}}; return 1;
    case 'I': c[0] = {{6, 6, 6}}; return 1;
    case 'R': c[0] = {{8, 4, 4}}, c[1] = {{4, 8, 8}}; return 2;
    case 'F': c[0] = {{0, 6, 6}}, c[1] = {{6, 0, 6}}, c[2] = {{6, 6, 0}}; return 3;
    default: return 0;
  }
}

// Brings a product's translation towards the lower half of the cell by one
// centring translation of the lattice.
void reduce_by_lattice(char lattice, vec3i& t) {
  switch (lattice) {
    case 'A':
      if (t[1] >= 6 && t[2] >= 6) t[1] -= 6, t[2] -= 6;
      break;
    case 'B':
      if (t[0] >= 6 && t[2] >= 6) t[0] -= 6, t[2] -= 6;
      break;
    case 'C':
      if (t[0] >= 6 && t[1] >= 6) t[0] -= 6, t[1] -= 6;
      break;
    case 'I':
      if (t[0] >= 6 && t[1] >= 6 && t[2] >= 6) t[0] -= 6, t[1] -= 6, t[2] -= 6;
      break;
    case 'R':
      if (t[0] < 8) {
        if (t[0] >= 4 && t[1] >= 8 && t[2] >= 8) t[0] -= 4, t[1] -= 8, t[2] -= 8;
      } else if (t[1] >= 4 && t[2] >= 4) {
        t[0] -= 8, t[1] -= 4, t[2] -= 4;
      }
      break;
    case 'F':
      if (t[1] >= 6) {
        if (t[2] >= 6)
          t[1] -= 6, t[2] -= 6;
        else if (t[0] >= 6)
          t[0] -= 6, t[1] -= 6;
      } else if (t[0] >= 6 && t[2] >= 6) {
        t[0] -= 6, t[2] -= 6;
      }
      break;
    default:
      break;
  }
}

// The table holds an operator with this rotation whose translation equals t
// or differs from it by a centring translation (modulo 12).
bool in_table(const std::array<seitz, max_table>& table, int n, const seitz& op, const vec3i (&c)[3], int nc) {
  for (int k = 0; k < n; ++k) {
    const seitz& e = table[static_cast<std::size_t>(k)];
    if (!(e.r == op.r)) continue;
    const vec3i d = reduce12(op.t - e.t);
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) return true;
    for (int m = 0; m < nc; ++m)
      if (d == c[m]) return true;
  }
  return false;
}

struct matrix_symbol {
  int order = 0;
  int axis = no_axis;
  int sign = 1;
  mat3i r{};
  vec3i t{};
};

// The change of basis of a strict parse, the text between "(" and a final
// ")": an origin shift of three whole twelfths apart by blanks ("(0 0 1)",
// "(0 0 -6)", "(0 0 10)"), or an operator in x,y,z form ("(x,y,-x+z)",
// "(x-z,y,z+1/4)", "(x+1/8,y+1/8,z+1/8)", "(-y+z,x+z,-x+y+z)",
// "(1/2*x+1/2*y,-1/2*x+1/2*y,z)", "(x/2+y/2,...)") whose matrix is not
// singular and whose coefficients and translation are fractions of small
// denominators. The operator gives the new coordinates of a point, x' = M x
// + v; a shift (v) alone is M = 1. M is held as m / mden, v in units of
// 1/den.
struct basis_change {
  mat3i m = mat3i::identity();
  int mden = 1;
  vec3i v{};
  int den = 12;
};

// The largest denominator taken in a change of basis, and the largest
// volume change either way (a centred cell becomes primitive, or a
// primitive one centred, by at most a factor of 4; a cell doubled along
// its three edges is 8).
constexpr int max_basis_den = 96;
constexpr int max_basis_det = 8;

int determinant(const mat3i& m) {
  return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
         m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// The adjugate: m times it is det(m) times the identity.
mat3i adjugate(const mat3i& m) {
  mat3i r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r(i, j) = m(i1, j1) * m(i2, j2) - m(i1, j2) * m(i2, j1);
    }
  return r;
}

// The inverse of a matrix of determinant 1 or -1, an integer matrix again.
mat3i unimodular_inverse(const mat3i& m) {
  const int d = determinant(m);
  mat3i r = adjugate(m);
  for (int e = 0; e < 9; ++e) r.a[e] *= d;
  return r;
}

int gcd(int a, int b) {
  a = std::abs(a), b = std::abs(b);
  while (b != 0) {
    const int r = a % b;
    a = b, b = r;
  }
  return a;
}

// The smallest denominator up to max_basis_den of a value read as a real.
int denominator_of(double x) {
  for (int d = 1; d <= max_basis_den; ++d)
    if (std::fabs(x * d - std::round(x * d)) < 1e-4 * d) return d;
  return 0;
}

int lcm(int a, int b) { return a / gcd(a, b) * b; }

// One component of a change of basis in x,y,z form, a sum of terms such as
// x, -2y, 1/2*x, x/2, 0.5x and 1/4, into its coefficients of X, Y, Z and
// its constant, as reals that are fractions of small denominators.
bool read_basis_component(std::string_view c, std::array<double, 3>& row, double& constant) {
  row = {0.0, 0.0, 0.0};
  constant = 0.0;
  std::size_t k = 0;
  const auto blanks = [&]() {
    while (k < c.size() && c[k] == ' ') ++k;
  };
  // A number: digits with an optional decimal part.
  const auto number = [&](double& value) {
    const std::size_t start = k;
    value = 0.0;
    while (k < c.size() && c[k] >= '0' && c[k] <= '9') value = 10.0 * value + (c[k++] - '0');
    if (k < c.size() && c[k] == '.') {
      double scale = 0.1;
      for (++k; k < c.size() && c[k] >= '0' && c[k] <= '9'; ++k, scale /= 10.0) value += scale * (c[k] - '0');
    }
    return k > start && (k - start > 1 || c[start] != '.');
  };
  const auto divisor = [&](double& value) {
    blanks();
    if (k >= c.size() || c[k] != '/') return true;
    ++k;
    blanks();
    double d = 0.0;
    if (!number(d) || d == 0.0) return false;
    value /= d;
    return true;
  };
  bool first = true;
  blanks();
  if (k == c.size()) return false;
  while (k < c.size()) {
    double sign = 1.0;
    if (c[k] == '+' || c[k] == '-') {
      sign = c[k] == '-' ? -1.0 : 1.0;
      ++k;
      blanks();
    } else if (!first) {
      return false;
    }
    first = false;
    double value = 1.0;
    bool has_number = false;
    if (k < c.size() && ((c[k] >= '0' && c[k] <= '9') || c[k] == '.')) {
      if (!number(value) || !divisor(value)) return false;
      has_number = true;
      blanks();
      if (k < c.size() && c[k] == '*') {
        ++k;
        blanks();
        if (k >= c.size() || (c[k] != 'X' && c[k] != 'Y' && c[k] != 'Z')) return false;
      }
    }
    if (k < c.size() && (c[k] == 'X' || c[k] == 'Y' || c[k] == 'Z')) {
      const int col = c[k++] - 'X';
      if (!divisor(value)) return false;
      row[static_cast<std::size_t>(col)] += sign * value;
    } else if (has_number) {
      constant += sign * value;
    } else {
      return false;
    }
    blanks();
  }
  return true;
}

using real_matrix = std::array<std::array<double, 3>, 3>;

// A change of basis x' = M x + t given in reals whose values are fractions
// of small denominators, as exact integers over its denominators.
bool from_reals(const real_matrix& rows, const std::array<double, 3>& t, basis_change& out, std::string& why) {
  int mden = 1;
  for (const auto& row : rows)
    for (const double e : row) {
      const int d = denominator_of(e);
      if (d == 0 || std::fabs(e) > 100.0) return false;
      mden = lcm(mden, d);
      if (mden > max_basis_den) return false;
    }
  out.mden = mden;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out.m(i, j) = static_cast<int>(std::lround(rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * mden));
  // det M = det m / mden^3, between 1/8 and 8 in size.
  const long d = determinant(out.m);
  const long cube = static_cast<long>(mden) * mden * mden;
  if (d == 0) return false;
  if (std::abs(d) > max_basis_det * cube || max_basis_det * std::abs(d) < cube) {
    why = " The change of basis changes the cell's volume more than 8 times";
    return false;
  }
  int den = 12;
  for (int i = 0; i < 3; ++i) {
    const double ti = t[static_cast<std::size_t>(i)];
    const int di = denominator_of(ti - std::floor(ti));
    if (di == 0 || std::fabs(ti) > 100.0) return false;
    den = lcm(den, di);
    if (den > max_basis_den * 12) return false;
  }
  out.den = den;
  for (int i = 0; i < 3; ++i) out.v[i] = static_cast<int>(std::lround(t[static_cast<std::size_t>(i)] * den));
  return true;
}

// The three components of a change of basis apart by commas.
bool read_basis_components(std::string_view inner, real_matrix& rows, std::array<double, 3>& t) {
  if (std::count(inner.begin(), inner.end(), ',') != 2) return false;
  std::size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = i < 2 ? inner.find(',', from) : inner.size();
    if (!read_basis_component(inner.substr(from, comma - from), rows[static_cast<std::size_t>(i)],
                              t[static_cast<std::size_t>(i)]))
      return false;
    from = comma + 1;
  }
  return true;
}

// One change of basis between parentheses (the text inside them): in
// x,y,z form the new coordinates, in a,b,c form the new cell edges in the
// old ones ("(a+c,b,-a)", x' = P^-1 x with P's columns the new edges), or
// an origin shift of three whole twelfths apart by blanks.
bool one_basis_change(std::string_view inner, basis_change& out, std::string& why) {
  out = basis_change{};
  if (inner.find_first_of("()") != std::string_view::npos) return false;
  real_matrix rows;
  std::array<double, 3> t;
  if (inner.find_first_of("XYZ") != std::string_view::npos) {
    return read_basis_components(inner, rows, t) && from_reals(rows, t, out, why);
  }
  if (inner.find_first_of("ABC,") != std::string_view::npos) {
    std::string xyz(inner);
    for (char& c : xyz)
      if (c == 'A' || c == 'B' || c == 'C') c = static_cast<char>('X' + (c - 'A'));
    if (!read_basis_components(xyz, rows, t)) return false;
    if (t != std::array<double, 3>{0.0, 0.0, 0.0}) {
      why = " The change of basis in a,b,c form takes no origin shift: write it in x,y,z form";
      return false;
    }
    // P(i, j) is component i of the new edge j.
    real_matrix p;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) p[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = rows[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
    const auto e = [&p](int i, int j) { return p[static_cast<std::size_t>((i + 3) % 3)][static_cast<std::size_t>((j + 3) % 3)]; };
    const double det = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                       e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
    if (std::fabs(det) < 1e-9) return false;
    real_matrix inverse;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        inverse[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
            (e(j + 1, i + 1) * e(j + 2, i + 2) - e(j + 1, i + 2) * e(j + 2, i + 1)) / det;
    return from_reals(inverse, t, out, why);
  }
  int comp = 0;
  std::size_t k = 0;
  while (k < inner.size()) {
    if (inner[k] == ' ') {
      ++k;
      continue;
    }
    int sign = 1;
    if (inner[k] == '-') sign = -1, ++k;
    if (k >= inner.size() || inner[k] < '0' || inner[k] > '9' || comp == 3) return false;
    int n = 0;
    for (; k < inner.size() && inner[k] >= '0' && inner[k] <= '9'; ++k) {
      // Whole cells change nothing; the reduction keeps the number small.
      n = (10 * n + (inner[k] - '0')) % 12;
    }
    if (k < inner.size() && inner[k] != ' ') return false;
    out.v[comp++] = sign * n;
  }
  return comp == 3;
}

// The text from the first "(" to the end: one change of basis, or several
// in a row, each applied after the one before. A symbol of the tables with
// an origin shift of its own (P 31 2c (0 0 1)) takes a further change of
// basis in this way.
bool strict_basis_change(std::string_view v, basis_change& out, std::string& why) {
  out = basis_change{};
  why.clear();
  bool first = true;
  std::size_t k = 0;
  while (k < v.size()) {
    if (v[k] == ' ') {
      ++k;
      continue;
    }
    if (v[k] != '(') return false;
    const std::size_t close = v.find(')', k);
    if (close == std::string_view::npos) return false;
    basis_change next;
    if (!one_basis_change(v.substr(k + 1, close - k - 1), next, why)) return false;
    if (first) {
      out = next;
    } else {
      // M = M2 M1, v = M2 v1 + v2, in reals that stay small fractions.
      real_matrix rows{};
      std::array<double, 3> t{};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          double sum = 0.0;
          for (int l = 0; l < 3; ++l) sum += static_cast<double>(next.m(i, l)) * out.m(l, j);
          rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = sum / (next.mden * out.mden);
        }
        double sum = 0.0;
        for (int l = 0; l < 3; ++l) sum += static_cast<double>(next.m(i, l)) * out.v[l] / out.den;
        t[static_cast<std::size_t>(i)] = sum / next.mden + static_cast<double>(next.v[i]) / next.den;
      }
      if (!from_reals(rows, t, out, why)) return false;
    }
    first = false;
    k = close + 1;
  }
  return !first;
}

// The letter of a set of centring translations (twelfths, the null vector
// left out), 0 when no conventional lattice has that set.
char lattice_of_centring(const vec3i (&c)[3], int nc) {
  for (const char letter : red) {
    vec3i mine[3];
    const int nm = centring_twelfths(letter, mine);
    if (nm != nc) continue;
    bool all = true;
    for (int a = 0; a < nc && all; ++a) {
      bool found = false;
      for (int b = 0; b < nm && !found; ++b) found = reduce12(c[a]) == mine[b];
      all = found;
    }
    if (all) return letter;
  }
  return 0;
}

// Integer vectors modulo den, the components in [0, den).
vec3i reduce_mod(const vec3i& t, int den) {
  vec3i r;
  for (int i = 0; i < 3; ++i) r[i] = ((t[i] % den) + den) % den;
  return r;
}

// The closed group of nt table entries (translations in twelfths, lattice
// letter lat, inversion at `inversion` twelfths when centre is not 1) in the
// new coordinates x' = M x + v of a change of basis, M = m / mden: each
// operator W becomes V W V^-1, so R' = M R M^-1 = m R m^-1 and t' = M t +
// v - R' v, the inversion's translation M t + 2 v. The lattice stays what it
// was; only its cell changes. The new cell must be one of the lattice (its
// edges lattice vectors) and every rotation integral again. Its centring
// translations are the lattice points in the new coordinates, M l modulo 1
// for l among the old centrings and cell edges and their sums: a
// conventional set gives its letter (R 3 on rhombohedral axes is
// primitive, P 4 on a cell of twice the base is C 4), any other the letter
// Z with the vectors in `z_centrings` (R 3 with its axes permuted). Exact in
// units of 1/D, D a multiple of 12 mden and of v's denominator; the failure
// names what the change of basis does not give.
bool move_closed_group(const basis_change& basis, const std::array<seitz, max_table>& table, int nt, char& lat,
                       int& centre, const vec3i& inversion, std::span<mat3i> rotations, std::span<vec3f> translations,
                       vec3f& centre_position, std::vector<vec3i>& z_centrings, int& z_den) {
  const mat3i& m = basis.m;
  const int q = basis.mden;
  const int det = determinant(m);
  const mat3i adj = adjugate(m);
  const int den = lcm(basis.den, 12 * q);
  const int k_cent = den / (12 * q);  // M c for c in twelfths, in units of 1/den
  const int k_edge = den / q;         // M e_j in units of 1/den
  const int k_v = den / basis.den;
  vec3i cent[3];
  const int ncent = centring_twelfths(lat, cent);
  // The new cell edges M^-1 e_i = q adj e_i / det are lattice vectors: with
  // some centring c (or none), 12 q adj e_i - det 12 c is a multiple of 12 det.
  const int modulus = 12 * std::abs(det);
  for (int i = 0; i < 3; ++i) {
    vec3i edge;
    for (int j = 0; j < 3; ++j) edge[j] = 12 * q * adj(j, i);
    bool lattice_vector = reduce_mod(edge, modulus) == vec3i{};
    for (int c = 0; c < ncent && !lattice_vector; ++c)
      lattice_vector = reduce_mod(edge - det * cent[c], modulus) == vec3i{};
    if (!lattice_vector) {
      symm_fail(" The change of basis gives no cell of the lattice");
      return false;
    }
  }
  // The lattice points of the new cell, closed under addition modulo 1.
  std::vector<vec3i> steps;
  for (int c = 0; c < ncent; ++c) steps.push_back(reduce_mod(k_cent * (m * cent[c]), den));
  for (int j = 0; j < 3; ++j) steps.push_back(reduce_mod(k_edge * vec3i{{m(0, j), m(1, j), m(2, j)}}, den));
  std::vector<vec3i> points{vec3i{}};
  for (std::size_t a = 0; a < points.size(); ++a)
    for (const vec3i& st : steps) {
      const vec3i p = reduce_mod(points[a] + st, den);
      if (std::find(points.begin(), points.end(), p) != points.end()) continue;
      if (static_cast<int>(points.size()) == max_centring) {
        symm_fail(" The change of basis gives a cell of more lattice points than a group holds");
        return false;
      }
      points.push_back(p);
    }
  points.erase(points.begin());  // the null vector
  // A conventional letter when the points are one in twelfths.
  char letter = points.empty() ? 'P' : 0;
  if (letter == 0 && points.size() <= 3 && den % 12 == 0) {
    const int k12 = den / 12;
    vec3i moved[3];
    bool twelfths = true;
    for (std::size_t c = 0; c < points.size() && twelfths; ++c)
      for (int i = 0; i < 3; ++i) {
        twelfths = twelfths && points[c][i] % k12 == 0;
        moved[c][i] = points[c][i] / k12;
      }
    if (twelfths) letter = lattice_of_centring(moved, static_cast<int>(points.size()));
  }
  z_centrings.clear();
  z_den = den;
  if (letter == 0) {
    letter = 'Z';
    z_centrings = points;
  }
  lat = letter;
  const auto same_mod_lattice = [&](const vec3i& a, const vec3i& b) {
    if (reduce_mod(a - b, den) == vec3i{}) return true;
    for (const vec3i& c : points)
      if (reduce_mod(a - b - c, den) == vec3i{}) return true;
    return false;
  };
  // Of the translations equal modulo the new centring, the smallest.
  const auto representative = [&](const vec3i& t) {
    vec3i best = reduce_mod(t, den);
    for (const vec3i& c : points) {
      const vec3i cand = reduce_mod(t - c, den);
      if (cand[0] + cand[1] + cand[2] < best[0] + best[1] + best[2]) best = cand;
    }
    return best;
  };
  const vec3i v = k_v * basis.v;
  for (int k = 0; k < nt; ++k) {
    const seitz& e = table[static_cast<std::size_t>(k)];
    const mat3i p = m * e.r * adj;
    mat3i r;
    for (int x = 0; x < 9; ++x) {
      if (p.a[x] % det != 0) {
        symm_fail(" The change of basis gives rotations that are no integer matrices");
        return false;
      }
      r.a[x] = p.a[x] / det;
    }
    const vec3i t = representative(k_cent * (m * e.t) + v - r * v);
    rotations[static_cast<std::size_t>(k)] = r;
    for (int i = 0; i < 3; ++i)
      translations[static_cast<std::size_t>(k)][i] = static_cast<float>(static_cast<double>(t[i]) / den);
  }
  if (centre != 1) {
    const vec3i ti = reduce_mod(k_cent * (m * inversion) + 2 * v, den);
    const bool at_origin = same_mod_lattice(ti, vec3i{});
    centre = at_origin ? 2 : 0;
    const vec3i tr = at_origin ? vec3i{} : representative(ti);
    for (int i = 0; i < 3; ++i) centre_position[i] = static_cast<float>(0.5 * tr[i] / den);
  } else {
    centre_position = vec3f{};
  }
  return true;
}

// The parse behind get_so_from_hall; `entered` receives the number of
// generator matrices entered into the table (entries 2 .. entered + 1).
// `strict` reads the whole text and refuses what the lenient reading skips.
// A refusal leaves the message of the pair as the parser has always set it
// (often none) and its reason, for the callers that name it, in `why_out`.
void parse_hall(lattice_work_type& lat_work, int& system, int& centre, int& lattice_index, int& n,
                std::span<mat3i> rotations, std::span<vec3f> translations, std::string& lattice_symbol,
                vec3f& centre_position, int& generator_count, std::string_view hall, int& entered, bool strict,
                std::string* why_out = nullptr) {
  const auto refuse = [why_out](std::string_view message, std::string_view reason) {
    symm_fail(message);
    if (why_out) *why_out = reason;
  };
  if (why_out) why_out->clear();
  entered = 0;
  system = 0;
  centre = 1;
  lattice_index = 0;
  n = 0;
  for (auto& r : rotations) r = mat3i{};
  for (auto& t : translations) t = vec3f{};
  lattice_symbol = "  ";
  centre_position = vec3f{};
  generator_count = 1;
  init_err_symm();

  std::size_t b = 0;
  while (b < hall.size() && hall[b] == ' ') ++b;
  std::string s = u_case(strict ? hall.substr(b) : hall.substr(b, hall_symbol_length));
  s.resize(len_trim(s));

  // Centre: a leading "-", or a final -1 whose translation letters place the
  // inversion off the origin. `inversion` is the inversion's translation in
  // twelfths before any change of basis.
  std::size_t lattice_pos = 0;
  vec3i inversion{};
  if (!s.empty() && s[0] == '-') {
    centre = 2;
    lattice_pos = 1;
  } else {
    const std::size_t paren = s.find('(');
    const std::string_view region = std::string_view(s).substr(0, paren);
    const std::size_t pos = region.rfind("-1");
    if (pos != std::string_view::npos) {
      vec3i sum{};
      for (std::size_t k = pos + 2; k < region.size(); ++k) {
        const std::size_t l = traslacion.find(region[k]);
        if (l == std::string_view::npos) continue;
        for (int i = 0; i < 3; ++i) sum[i] = mod12(sum[i] + tras_val[l][i]);
      }
      centre = 2;
      if (sum[0] != 0 || sum[1] != 0 || sum[2] != 0) {
        centre = 0;
        inversion = sum;
        if (strict) {
          // Only translation letters may follow the -1.
          for (std::size_t k = pos + 2; k < region.size(); ++k)
            if (traslacion.find(region[k]) == std::string_view::npos && region[k] != ' ') {
              refuse("", "only translation letters may follow the -1 of a centre off the origin");
              return;
            }
          if (pos == 0 || s[pos - 1] != ' ' || trim_right(region).substr(pos).find(' ') != std::string_view::npos) {
            refuse("", "the -1 of a centre off the origin is the last matrix symbol, after a blank");
            return;
          }
        }
        std::string kept = std::string(trim_right(std::string_view(s).substr(0, pos)));
        // A change-of-basis vector after the -1 still applies.
        if (paren != std::string::npos) {
          kept += ' ';
          kept.append(s, paren);
        }
        s = kept;
      }
    }
  }

  // Lattice.
  const char letter = lattice_pos < s.size() ? s[lattice_pos] : ' ';
  const std::size_t li = red.find(letter);
  if (letter == ' ' || li == std::string_view::npos) {
    lattice_index = 0;
    refuse(" IBRAVL is Equal Zero", letter == ' ' ? std::string("it begins with no lattice letter")
                                                  : std::string(1, letter) + " is no lattice letter (P, A, B, C, I, R or F)");
    return;
  }
  lattice_index = static_cast<int>(li) + 1;
  // A strict symbol has one blank after its lattice letter.
  if (strict && lattice_pos + 1 < s.size() && s[lattice_pos + 1] != ' ') {
    refuse("", "one blank follows the lattice letter");
    return;
  }

  // Matrix symbols, each after one blank.
  std::array<matrix_symbol, 4> sym;
  int nsym = 0;
  basis_change basis;
  bool has_shift = false;
  std::size_t pos = lattice_pos + 2;
  while (pos < s.size()) {
    if (s[pos] == '(') {
      if (strict) {
        std::string why;
        if (nsym == 0 || !strict_basis_change(std::string_view(s).substr(pos), basis, why)) {
          // A change of basis that reads but cannot be done says why in
          // its message; one that does not read is named here.
          refuse(why, !why.empty() ? std::string_view()
                      : nsym == 0  ? std::string_view("a change of basis follows the matrix symbols")
                                   : std::string_view("the change of basis is no origin shift of three twelfths and "
                                                      "no operator in x,y,z or a,b,c form"));
          return;
        }
        has_shift = true;
        break;
      }
      // The change-of-basis vector: one character per component.
      int comp = 0, sign = 1;
      for (std::size_t k = pos + 1; k + 1 < s.size(); ++k) {
        const char c = s[k];
        if (c == ' ') continue;
        if (c == '-') {
          sign = -1;
          continue;
        }
        if (comp >= 3) {
          refuse("", "the change-of-basis vector has more than three components");
          return;
        }
        const std::size_t d = shift.find(c);
        if (d != std::string_view::npos) basis.v[comp] = sign * static_cast<int>(d + 1);
        sign = 1;
        ++comp;
      }
      has_shift = true;
      break;
    }
    if (nsym == 4) {
      // No group needs more than four generator matrices.
      refuse("", "a Hall symbol has at most four matrix symbols");
      return;
    }
    std::size_t end = s.find(' ', pos);
    if (end == std::string::npos) end = s.size();
    const std::string_view word = std::string_view(s).substr(pos, end - pos);
    matrix_symbol& m = sym[static_cast<std::size_t>(nsym)];
    std::size_t i = 0;
    if (i < word.size() && word[i] == '-') {
      m.sign = -1;
      ++i;
    }
    if (i >= word.size() || rotacion.find(word[i]) == std::string_view::npos) {
      refuse("", i < word.size() ? "\"" + std::string(1, word[i]) + "\" is no rotation order (1, 2, 3, 4 or 6)"
                 : word.empty()    ? std::string("two blanks stand together")
                                   : "\"" + std::string(word) + "\" has no rotation order");
      return;
    }
    m.order = word[i] - '0';
    m.axis = nsym == 0 ? ax_z : no_axis;
    const auto default_axis = [&]() {
      switch (nsym) {
        case 0: return static_cast<int>(ax_z);
        case 1: return m.order == 2 && (sym[0].order == 3 || sym[0].order == 6) ? static_cast<int>(ax_prime)
                                                                                  : static_cast<int>(ax_x);
        case 2: return m.order == 3 ? static_cast<int>(ax_star) : static_cast<int>(ax_x);
        default: return static_cast<int>(ax_x);
      }
    };
    const std::size_t order_at = i;
    bool axis_given = false;
    for (++i; i < word.size(); ++i) {
      const char c = word[i];
      if (const std::size_t a = ejes_rotacion.find(c); a != std::string_view::npos) {
        // One axis to a matrix: a second one would replace the first unseen.
        if (strict && axis_given) {
          refuse("", "\"" + std::string(word) + "\" names two axes");
          return;
        }
        axis_given = true;
        m.axis = static_cast<int>(a) + 1;
      } else if (const std::size_t l = traslacion.find(c); l != std::string_view::npos) {
        for (int k = 0; k < 3; ++k) m.t[k] += tras_val[l][k];
      } else if (c >= '1' && c <= '5') {
        if (m.order != 3 && m.order != 4 && m.order != 6) {
          refuse("", "\"" + std::string(word) + "\": a screw digit needs a rotation of order 3, 4 or 6");
          return;
        }
        // A screw subscript follows its order and is below it: 31, 43, 65.
        if (strict && (i != order_at + 1 || c - '0' >= m.order)) {
          refuse("", "\"" + std::string(word) +
                         "\": the screw digit follows its rotation order and is below it (31, 43, 65)");
          return;
        }
        const int axis = m.axis != no_axis ? m.axis : default_axis();
        // A screw needs one of the three cell axes.
        if (axis > ax_z) {
          refuse("", "\"" + std::string(word) + "\": a screw needs one of the axes x, y and z");
          return;
        }
        m.t = vec3i{};
        m.t[axis - 1] = 12 * (c - '0') / m.order;
      } else if (strict) {
        // A character with no meaning in a matrix symbol: the text is no
        // Hall symbol (P 2/m, P 21/c) rather than one to read around.
        refuse("", "\"" + std::string(1, c) + "\" has no meaning in a matrix symbol (\"" + std::string(word) + "\")");
        return;
      }
    }
    if (m.axis == no_axis) m.axis = default_axis();
    mat3i r;
    if (!generator_matrix(m.order, m.axis, sym[0].axis, r)) {
      refuse("", "\"" + std::string(word) + "\": there is no such rotation on that axis");
      return;
    }
    m.r = m.sign < 0 ? -r : r;
    ++nsym;
    pos = end + 1;
  }
  if (strict) {
    // The identity names a group alone (P 1, -P 1) and the inversion is
    // -1; beside other matrices a 1 is a misread Hermann-Mauguin symbol
    // (C 1 1 2), not a generator.
    // An identity with a translation would be entered as nothing.
    for (int k = 0; k < nsym; ++k) {
      const matrix_symbol& m = sym[static_cast<std::size_t>(k)];
      if (m.order == 1 && ((m.sign > 0 && nsym > 1) || reduce12(m.t) != vec3i{})) {
        refuse("", "a 1 stands beside other matrix symbols or with a translation");
        return;
      }
    }
    // Only P -1ac, whose matrix is the centre, may name none.
    if (nsym == 0 && centre != 0) {
      refuse("", "it names no matrix symbol");
      return;
    }
  }

  char lat = red[li];
  vec3i cent[3];
  int ncent = centring_twelfths(lat, cent);

  // The change of basis V acts on every operator, the inversion included:
  // W' = V W V^-1, that is R' = M R M^-1 and t' = M t + v - R' v; for a
  // shift alone the translation gains v - R v and the inversion's 2 v. The
  // centring vectors become M c, which must be the set of a lattice letter.
  // A change of basis in twelfths that keeps the cell's volume is applied
  // to the generators; any other moves the closed group (below).
  bool general_basis =
      has_shift && (basis.den != 12 || basis.mden != 1 || std::abs(determinant(basis.m)) != 1);
  // A unimodular change whose centring vectors are no conventional set (R
  // with its axes permuted) also moves the closed group, to a Z lattice.
  if (has_shift && !general_basis && !(basis.m == mat3i::identity())) {
    vec3i moved[3];
    for (int m = 0; m < ncent; ++m) moved[m] = reduce12(basis.m * cent[m]);
    general_basis = lattice_of_centring(moved, ncent) == 0;
  }
  if (has_shift && !general_basis) {
    const mat3i& mv = basis.m;
    const mat3i mi = unimodular_inverse(mv);
    for (int k = 0; k < nsym; ++k) {
      matrix_symbol& m = sym[static_cast<std::size_t>(k)];
      m.r = mv * m.r * mi;
      m.t = mv * m.t + basis.v - m.r * basis.v;
    }
    if (centre != 1) inversion = mv * inversion + 2 * basis.v;
    if (!(mv == mat3i::identity())) {
      vec3i moved[3];
      for (int m = 0; m < ncent; ++m) moved[m] = reduce12(mv * cent[m]);
      const char letter = lattice_of_centring(moved, ncent);
      if (letter == 0) {
        refuse("", "the change of basis gives centring vectors of no lattice");
        return;
      }
      lat = letter;
      lattice_index = static_cast<int>(red.find(lat)) + 1;
      ncent = centring_twelfths(lat, cent);
    }
  }
  // The centre follows from the group: with -x,-y,-z itself an operator
  // (the inversion's translation null or a centring translation) the centre
  // is at the origin, otherwise at half the translation.
  if (centre != 1) {
    const vec3i ti = reduce12(inversion);
    bool at_origin = ti == vec3i{};
    for (int m = 0; m < ncent && !at_origin; ++m) at_origin = ti == cent[m];
    centre = at_origin ? 2 : 0;
    inversion = at_origin ? vec3i{} : ti;
    for (int i = 0; i < 3; ++i) centre_position[i] = 0.5f * static_cast<float>(inversion[i]) / 12.0f;
  }

  generator_count = nsym;

  std::array<seitz, max_table> table;
  table[0] = {identidad, vec3i{}};
  int nt = 1;
  if (!(nsym == 1 && sym[0].order == 1)) {
    for (int k = 0; k < nsym; ++k) {
      const seitz g{sym[static_cast<std::size_t>(k)].r, reduce12(sym[static_cast<std::size_t>(k)].t)};
      // The inversion of the noted centre is no generator of the reduced
      // set; a generator given twice is entered once.
      if (centre != 1 && g.r == -identidad) {
        const vec3i d = reduce12(g.t - inversion);
        bool same = d == vec3i{};
        for (int m = 0; m < ncent && !same; ++m) same = d == cent[m];
        if (same) continue;
      }
      if (in_table(table, nt, g, cent, ncent)) continue;
      table[static_cast<std::size_t>(nt++)] = g;
    }
  }
  entered = nt - 1;

  // Closure, in sweeps over the entries present at the start of each.
  for (;;) {
    const int start = nt;
    for (int a = 1; a < start; ++a) {
      for (int bb = a; bb < start; ++bb) {
        const seitz& ea = table[static_cast<std::size_t>(a)];
        const seitz& eb = table[static_cast<std::size_t>(bb)];
        seitz p{ea.r * eb.r, reduce12(ea.r * eb.t + ea.t)};
        reduce_by_lattice(lat, p.t);
        if (in_table(table, nt, p, cent, ncent)) continue;
        if (nt == max_table) {
          refuse(" Dimension of Table exceeded (II)", "its generators do not close into a space group");
          return;
        }
        table[static_cast<std::size_t>(nt++)] = p;
      }
    }
    if (nt == start) break;
  }
  // A translation that is no centring of the lattice would make the set no
  // space group of this lattice: P63/mmc read as a Hall symbol is a
  // three-fold with a c translation, whose cube is x,y,z+1/2.
  for (int k = 1; k < nt; ++k)
    if (table[static_cast<std::size_t>(k)].r == identidad) {
      refuse("", "its generators give a pure translation that is no centring of its lattice");
      return;
    }

  const int room = static_cast<int>(std::min(rotations.size(), translations.size()));
  if (nt > room) {
    refuse(" Dimension of Table exceeded (II)", "its group has more operators than the room given");
    return;
  }
  std::vector<vec3i> z_centrings;
  int z_den = 12;
  if (general_basis) {
    if (!move_closed_group(basis, table, nt, lat, centre, inversion, rotations, translations, centre_position,
                           z_centrings, z_den))
      return;
    // Z, no letter of red, is the lattices' eighth row.
    lattice_index = lat == 'Z' ? 8 : static_cast<int>(red.find(lat)) + 1;
    n = nt;
  } else {
    n = nt;
    for (int k = 0; k < nt; ++k) {
      const seitz& e = table[static_cast<std::size_t>(k)];
      rotations[static_cast<std::size_t>(k)] = e.r;
      for (int i = 0; i < 3; ++i) translations[static_cast<std::size_t>(k)][i] = static_cast<float>(e.t[i]) / 12.0f;
    }
  }
  char code = ' ';
  get_crystal_system_r_op(nt, rotations, system, code);
  lattice_symbol = std::string(1, code) + lat;
  if (lat == 'Z') {
    std::vector<vec3f> vectors;
    for (const vec3i& c : z_centrings)
      vectors.push_back({{static_cast<float>(static_cast<double>(c[0]) / z_den),
                          static_cast<float>(static_cast<double>(c[1]) / z_den),
                          static_cast<float>(static_cast<double>(c[2]) / z_den)}});
    latsym(lat_work, "Z", static_cast<int>(vectors.size()), vectors);
  } else {
    latsym(lat_work, std::string(1, lat));
  }
}

}  // namespace

void get_so_from_hall(lattice_work_type& lat, int& system, int& centre, int& lattice_index, int& n,
                      std::span<mat3i> rotations, std::span<vec3f> translations, std::string& lattice_symbol,
                      vec3f& centre_position, int& generator_count, std::string_view hall, bool strict,
                      std::string* why) {
  int entered = 0;
  parse_hall(lat, system, centre, lattice_index, n, rotations, translations, lattice_symbol, centre_position,
             generator_count, hall, entered, strict, why);
}

void get_generators_from_hall(std::string_view hall, std::string& generators) {
  generators.clear();
  std::array<mat3i, max_table> r;
  std::array<vec3f, max_table> t;
  int system = 0, centre = 1, lattice_index = 0, n = 0, ngen = 0, entered = 0;
  std::string lattice_symbol;
  vec3f centre_position;
  lattice_work_type lat;
  parse_hall(lat, system, centre, lattice_index, n, r, t, lattice_symbol, centre_position, ngen, hall, entered,
             false);
  if (err_symm) return;
  const auto add = [&generators](const mat3i& rot, const vec3f& tr) {
    if (!generators.empty()) generators += "; ";
    generators += get_symsymbi(rot, tr);
  };
  for (int k = 1; k <= entered; ++k) add(r[static_cast<std::size_t>(k)], t[static_cast<std::size_t>(k)]);
  if (centre == 2) add(-identidad, vec3f{});
  if (centre == 0) add(-identidad, 2.0f * centre_position);
  for (int k = 1; k < lat.nlat; ++k) add(identidad, lat.ltr[static_cast<std::size_t>(k)]);
  if (generators.empty()) add(identidad, vec3f{});
}

}  // namespace vorx
