// vorx/symmetry/hall_symbol.cpp: the Hall symbol parser. A Hall symbol names
// the lattice, the inversion and up to four generator matrices with their
// translations; the parser closes the generators into the reduced operator
// set of the group (no inversion partners, no centring copies), with
// translations held in integer twelfths so that comparisons are exact.
#include <algorithm>
#include <array>
#include <cmath>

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
// "(x-z,y,z+1/4)", "(x+1/8,y+1/8,z+1/8)", "(-y+z,x+z,-x+y+z)") whose matrix
// is not singular and whose translation is a fraction of a small
// denominator. The operator gives the new coordinates of a point, x' = M x +
// v; a shift (v) alone is M = 1. v is held in units of 1/den.
struct basis_change {
  mat3i m = mat3i::identity();
  vec3i v{};
  int den = 12;
};

// The largest denominator taken in a change of basis, and the largest
// volume change (a centred cell becomes primitive by at most a factor of 4).
constexpr int max_basis_den = 96;
constexpr int max_basis_det = 4;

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

bool strict_basis_change(std::string_view v, basis_change& out) {
  out = basis_change{};
  if (v.size() < 2 || v.front() != '(' || v.back() != ')') return false;
  const std::string_view inner = v.substr(1, v.size() - 2);
  if (inner.find_first_of("XYZ,") != std::string_view::npos) {
    if (std::count(inner.begin(), inner.end(), ',') != 2 || inner.find_first_of("()") != std::string_view::npos)
      return false;
    vec3f t;
    read_xsym(inner, 1, out.m, &t, false);
    if (err_symm) return false;
    const int d = determinant(out.m);
    if (d == 0 || std::abs(d) > max_basis_det) return false;
    int den = 12;
    for (int i = 0; i < 3; ++i) {
      const int di = denominator_of(static_cast<double>(t[i]));
      if (di == 0 || std::fabs(t[i]) > 100.0f) return false;
      den = den / gcd(den, di) * di;
      if (den > max_basis_den * 12) return false;
    }
    out.den = den;
    for (int i = 0; i < 3; ++i) out.v[i] = static_cast<int>(std::lround(static_cast<double>(t[i]) * den));
    return true;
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
// new coordinates x' = M x + v of a change of basis: each operator W becomes
// V W V^-1, so R' = M R M^-1 and t' = M t + v - R' v, the inversion's
// translation M t + 2 v. The new cell must be one of the lattice: its edges
// lattice translations, every rotation integral again, and its centring
// translations, the old lattice points M c, a conventional set, whose letter
// replaces lat (R 3 on rhombohedral axes is primitive). Exact in units of
// 1/den; false when the cell is no cell of the lattice.
bool move_closed_group(const basis_change& basis, const std::array<seitz, max_table>& table, int nt, char& lat,
                       int& centre, const vec3i& inversion, std::span<mat3i> rotations, std::span<vec3f> translations,
                       vec3f& centre_position) {
  const mat3i& m = basis.m;
  const int det = determinant(m);
  const mat3i adj = adjugate(m);
  const int den = basis.den;
  const int k12 = den / 12;
  vec3i cent[3];
  const int ncent = centring_twelfths(lat, cent);
  // The new cell edges M^-1 e_i = adj e_i / det are lattice vectors: with
  // some centring c (or none), 12 adj e_i - det 12 c is a multiple of 12 det.
  const int modulus = 12 * std::abs(det);
  for (int i = 0; i < 3; ++i) {
    vec3i edge;
    for (int j = 0; j < 3; ++j) edge[j] = 12 * adj(j, i);
    bool lattice_vector = reduce_mod(edge, modulus) == vec3i{};
    for (int c = 0; c < ncent && !lattice_vector; ++c)
      lattice_vector = reduce_mod(edge - det * cent[c], modulus) == vec3i{};
    if (!lattice_vector) return false;
  }
  // The new centring translations, in twelfths when they are any
  // conventional ones.
  vec3i moved[3];
  int nmoved = 0;
  for (int c = 0; c < ncent; ++c) {
    const vec3i p = reduce_mod(k12 * (m * cent[c]), den);
    if (p == vec3i{}) continue;
    vec3i p12;
    for (int i = 0; i < 3; ++i) {
      if (p[i] % k12 != 0) return false;
      p12[i] = p[i] / k12;
    }
    bool seen = false;
    for (int q = 0; q < nmoved && !seen; ++q) seen = moved[q] == p12;
    if (!seen) moved[nmoved++] = p12;
  }
  const char letter = nmoved == 0 ? 'P' : lattice_of_centring(moved, nmoved);
  if (letter == 0) return false;
  lat = letter;
  vec3i now[3];
  const int nnow = centring_twelfths(lat, now);
  const auto same_mod_lattice = [&](const vec3i& a, const vec3i& b) {
    if (reduce_mod(a - b, den) == vec3i{}) return true;
    for (int c = 0; c < nnow; ++c)
      if (reduce_mod(a - b - k12 * now[c], den) == vec3i{}) return true;
    return false;
  };
  // Of the translations equal modulo the new centring, the smallest.
  const auto representative = [&](const vec3i& t) {
    vec3i best = reduce_mod(t, den);
    for (int c = 0; c < nnow; ++c) {
      const vec3i cand = reduce_mod(t - k12 * now[c], den);
      if (cand[0] + cand[1] + cand[2] < best[0] + best[1] + best[2]) best = cand;
    }
    return best;
  };
  const vec3i v = basis.v;
  for (int k = 0; k < nt; ++k) {
    const seitz& e = table[static_cast<std::size_t>(k)];
    const mat3i p = m * e.r * adj;
    mat3i r;
    for (int x = 0; x < 9; ++x) {
      if (p.a[x] % det != 0) return false;
      r.a[x] = p.a[x] / det;
    }
    const vec3i t = representative(k12 * (m * e.t) + v - r * v);
    rotations[static_cast<std::size_t>(k)] = r;
    for (int i = 0; i < 3; ++i)
      translations[static_cast<std::size_t>(k)][i] = static_cast<float>(static_cast<double>(t[i]) / den);
  }
  if (centre != 1) {
    const vec3i ti = reduce_mod(k12 * (m * inversion) + 2 * v, den);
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
void parse_hall(lattice_work_type& lat_work, int& system, int& centre, int& lattice_index, int& n,
                std::span<mat3i> rotations, std::span<vec3f> translations, std::string& lattice_symbol,
                vec3f& centre_position, int& generator_count, std::string_view hall, int& entered, bool strict) {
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
              symm_fail("");
              return;
            }
          if (pos == 0 || s[pos - 1] != ' ' || trim_right(region).substr(pos).find(' ') != std::string_view::npos) {
            symm_fail("");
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
    symm_fail(" IBRAVL is Equal Zero");
    return;
  }
  lattice_index = static_cast<int>(li) + 1;
  // A strict symbol has one blank after its lattice letter.
  if (strict && lattice_pos + 1 < s.size() && s[lattice_pos + 1] != ' ') {
    symm_fail("");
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
        if (nsym == 0 || !strict_basis_change(std::string_view(s).substr(pos), basis)) {
          symm_fail("");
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
          symm_fail("");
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
      symm_fail("");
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
      symm_fail("");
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
          symm_fail("");
          return;
        }
        axis_given = true;
        m.axis = static_cast<int>(a) + 1;
      } else if (const std::size_t l = traslacion.find(c); l != std::string_view::npos) {
        for (int k = 0; k < 3; ++k) m.t[k] += tras_val[l][k];
      } else if (c >= '1' && c <= '5') {
        if (m.order != 3 && m.order != 4 && m.order != 6) {
          symm_fail("");
          return;
        }
        // A screw subscript follows its order and is below it: 31, 43, 65.
        if (strict && (i != order_at + 1 || c - '0' >= m.order)) {
          symm_fail("");
          return;
        }
        const int axis = m.axis != no_axis ? m.axis : default_axis();
        // A screw needs one of the three cell axes.
        if (axis > ax_z) {
          symm_fail("");
          return;
        }
        m.t = vec3i{};
        m.t[axis - 1] = 12 * (c - '0') / m.order;
      } else if (strict) {
        // A character with no meaning in a matrix symbol: the text is no
        // Hall symbol (P 2/m, P 21/c) rather than one to read around.
        symm_fail("");
        return;
      }
    }
    if (m.axis == no_axis) m.axis = default_axis();
    mat3i r;
    if (!generator_matrix(m.order, m.axis, sym[0].axis, r)) {
      symm_fail("");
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
        symm_fail("");
        return;
      }
    }
    // Only P -1ac, whose matrix is the centre, may name none.
    if (nsym == 0 && centre != 0) {
      symm_fail("");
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
  const bool general_basis = has_shift && (basis.den != 12 || std::abs(determinant(basis.m)) != 1);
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
        symm_fail("");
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
          symm_fail(" Dimension of Table exceeded (II)");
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
      symm_fail("");
      return;
    }

  const int room = static_cast<int>(std::min(rotations.size(), translations.size()));
  if (nt > room) {
    symm_fail(" Dimension of Table exceeded (II)");
    return;
  }
  if (general_basis) {
    if (!move_closed_group(basis, table, nt, lat, centre, inversion, rotations, translations, centre_position)) {
      symm_fail("");
      return;
    }
    lattice_index = static_cast<int>(red.find(lat)) + 1;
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
  latsym(lat_work, std::string(1, lat));
}

}  // namespace

void get_so_from_hall(lattice_work_type& lat, int& system, int& centre, int& lattice_index, int& n,
                      std::span<mat3i> rotations, std::span<vec3f> translations, std::string& lattice_symbol,
                      vec3f& centre_position, int& generator_count, std::string_view hall, bool strict) {
  int entered = 0;
  parse_hall(lat, system, centre, lattice_index, n, rotations, translations, lattice_symbol, centre_position,
             generator_count, hall, entered, strict);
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
