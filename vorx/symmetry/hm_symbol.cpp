// vorx/symmetry/hm_symbol.cpp: the Hermann-Mauguin symbol parser. The symbol
// is split into its position symbols, the crystal system follows from the
// digits they hold, the rotations and their order are those of the crystal
// system, and the translations of the generators, set by the screw and glide
// letters of each symmetry direction, also place the origin of the
// International Tables (origin choice 2, hexagonal axes).
#include <cmath>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

constexpr std::string_view ibra = "PABCFIR";
// Rows of latt by place in ibra.
constexpr int ibra_latt_row[7] = {1, 2, 3, 4, 7, 5, 6};
constexpr float tol = 0.0002f;
constexpr float half = 0.5f;
constexpr float quarter = 0.25f;

struct op_work {
  mat3i r;
  vec3f t;
};

constexpr mat3i rows(int a0, int a1, int a2, int b0, int b1, int b2, int c0, int c1, int c2) {
  return mat3i::from_rows({{a0, a1, a2}}, {{b0, b1, b2}}, {{c0, c1, c2}});
}

// g after h: h acts first.
op_work after(const op_work& g, const op_work& h) {
  return {g.r * h.r, g.r.as<float>() * h.t + g.t};
}

const mat3i identity3 = mat3i::identity();
const mat3i two_fold[3] = {rows(1, 0, 0, 0, -1, 0, 0, 0, -1), rows(-1, 0, 0, 0, 1, 0, 0, 0, -1),
                           rows(-1, 0, 0, 0, -1, 0, 0, 0, 1)};
const mat3i mirror[3] = {rows(-1, 0, 0, 0, 1, 0, 0, 0, 1), rows(1, 0, 0, 0, -1, 0, 0, 0, 1),
                         rows(1, 0, 0, 0, 1, 0, 0, 0, -1)};

struct hm_state {
  hm_position_grid hms;
  int npos = 0;  // position symbols read
  int acentric = 1;
  char lattice = 'P';

  // Marks of the symmetry directions whose position symbol holds an "M".
  std::array<int, 3> nma{};

  char at(int p, int k) const { return hms[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)]; }
  bool begins(int p, char c) const { return at(p, 0) == c; }
  bool holds(int p, char c) const {
    for (int k = 0; k < 4; ++k)
      if (at(p, k) == c) return true;
    return false;
  }
};

// The screw of a position symbol along its direction d and its glide
// letters, as the monoclinic and orthorhombic generators take them.
void screw_and_letters(const hm_state& s, int p, int d, vec3f& t, bool diamond_all) {
  if (s.at(p, 0) == '2' && s.at(p, 1) == '1') t[d] = half;
  for (int k = 0; k < 4; ++k) {
    switch (s.at(p, k)) {
      case 'A': t[0] = half; break;
      case 'B': t[1] = half; break;
      case 'C': t[2] = half; break;
      case 'N':
        for (int i = 0; i < 3; ++i)
          if (i != d) t[i] = half;
        break;
      case 'D':
        for (int i = 0; i < 3; ++i)
          if (diamond_all || i != d) t[i] = quarter;
        break;
      default: break;
    }
  }
}

bool near0(float v) { return std::fabs(v) <= tol; }
bool near1(float v) { return std::fabs(v - 1.0f) <= tol; }

// Screw of the principal axis: 3m, 4m, 6m give m/3, m/4, m/6.
float principal_screw(const hm_state& s, int order) {
  const char c = s.at(0, 1);
  if (c < '1' || c > '5') return 0.0f;
  const int m = c - '0';
  if (m >= order) return 0.0f;
  return static_cast<float>(m) / static_cast<float>(order);
}

int build_triclinic(hm_state& s, op_work* ops) {
  if (s.begins(0, '-')) s.acentric = 0;
  ops[0] = {identity3, {}};
  return 1;
}

int build_monoclinic(hm_state& s, op_work* ops) {
  int unique = 0;
  for (int p = 0; p < 3; ++p)
    if (s.at(p, 0) != '1' && s.at(p, 0) != ' ') unique = p;
  op_work g{s.begins(unique, '2') ? two_fold[unique] : mirror[unique], {}};
  for (int p = 0; p < 3; ++p) screw_and_letters(s, p, p, g.t, false);
  ops[0] = {identity3, {}};
  ops[1] = g;
  return 2;
}

int build_orthorhombic(hm_state& s, op_work* ops) {
  const bool any_two = s.begins(0, '2') || s.begins(1, '2') || s.begins(2, '2');
  if (!any_two) s.acentric = 0;
  op_work op[3];
  bool rotation[3];
  bool diamond = false;
  for (int d = 0; d < 3; ++d) {
    rotation[d] = s.begins(d, '2') || !any_two;
    op[d] = {rotation[d] ? two_fold[d] : mirror[d], {}};
    screw_and_letters(s, d, d, op[d].t, s.acentric == 1);
    diamond = diamond || s.holds(d, 'D');
  }
  if (!diamond && s.acentric == 1 && rotation[0] && rotation[1] && rotation[2]) {
    const float sum = op[0].t[0] + op[1].t[1] + op[2].t[2];
    if (!near0(sum)) {
      for (int d = 0; d < 3; ++d) {
        const int e = (d + 1) % 3, f = (d + 2) % 3;  // the next two directions, cyclically
        if (sum > 1.0f) {
          op[d].t[e] = half;  // a: y of op_a; b: z of op_b; c: x of op_c
        } else if (sum > 0.5f && std::fabs(op[d].t[d]) < 1.0e-6f) {
          op[e].t[f] = half;  // a: z of op_b; b: x of op_c; c: y of op_a
          op[f].t[e] = half;  // a: y of op_c; b: z of op_a; c: x of op_b
        } else if (sum <= 0.5f && std::fabs(op[d].t[d]) >= tol) {
          op[f].t[d] = half;  // a: x of op_c; b: y of op_a; c: z of op_b
        }
      }
    }
  } else if (!diamond && s.acentric == 1) {
    int r = -1;
    for (int d = 0; d < 3; ++d)
      if (rotation[d]) r = d;
    const bool m_then_n = (s.begins(0, 'M') && s.begins(1, 'N')) || (s.begins(1, 'M') && s.begins(2, 'N')) ||
                          (s.begins(2, 'M') && s.begins(0, 'N'));
    for (int i = 0; i < 3; ++i) {
      const float sum = op[0].t[i] + op[1].t[i] + op[2].t[i];
      if (near0(sum) || near1(sum)) continue;
      if (m_then_n) {
        op[(i + 2) % 3].t[i] = half;  // x in op_c, y in op_a, z in op_b
      } else {
        for (int d = 0; d < 3; ++d)
          if (d != r) op[d].t[i] = half;
      }
    }
  } else if (!diamond) {
    for (int d = 0; d < 3; ++d) {
      const int e = (d + 1) % 3, f = (d + 2) % 3;
      float v = op[e].t[d] + op[f].t[d];
      if (near1(v)) v = 0.0f;
      op[d].t[d] = v;
    }
    int with_m = 0;
    for (int d = 0; d < 3; ++d) {
      s.nma[static_cast<std::size_t>(d)] = s.holds(d, 'M') ? 1 : 0;
      with_m += s.nma[static_cast<std::size_t>(d)];
    }
    vec3f shift{};
    bool shifted = false;
    if (s.lattice == 'I' && with_m == 2) {
      shift = {{quarter, quarter, quarter}};
      shifted = true;
    } else if (s.lattice == 'A' || s.lattice == 'B' || s.lattice == 'C') {
      const int cd = s.lattice - 'A';
      if ((with_m == 1 || with_m == 2) && s.nma[static_cast<std::size_t>(cd)] == 0) {
        shift = {{quarter, quarter, quarter}};
        shift[cd] = 0.0f;
        shifted = true;
      }
    }
    if (shifted) {
      for (auto& o : op) {
        o.t = o.t + (identity3 - o.r).as<float>() * shift;
        for (int i = 0; i < 3; ++i) {
          if (o.t[i] > 1.0f) o.t[i] -= 1.0f;
          if (o.t[i] < 0.0f) o.t[i] += 1.0f;
        }
      }
    }
  }
  ops[0] = {identity3, {}};
  for (int d = 0; d < 3; ++d) ops[d + 1] = op[d];
  return 4;
}

int build_tetragonal(hm_state& s, op_work* ops) {
  const bool bar = s.begins(0, '-');
  op_work g{bar ? rows(0, 1, 0, -1, 0, 0, 0, 0, -1) : rows(0, -1, 0, 1, 0, 0, 0, 0, 1), {}};
  const char c2 = s.at(0, 1), c3 = s.at(0, 2), c4 = s.at(0, 3);
  const int n = s.npos;
  const int a = s.acentric;
  if (!bar) {
    g.t[2] = principal_screw(s, 4);
    bool n_glide = false;
    if (c3 == 'N') {
      g.t[0] = half;
      n_glide = c4 == 'N';
    } else if (c4 == 'N') {
      if (n == 3) g.t[0] = half;
      n_glide = true;
    }
    if (n_glide && n == 1) g.t[1] = half;
    bool skip = false;
    if (c2 == '1' && s.lattice == 'I') {
      if (a == 1) {
        g.t[1] = half;
      } else {
        g.t = n == 1 ? vec3f{{0.75f, 0.25f, 0.25f}} : vec3f{{0.25f, 0.75f, 0.25f}};
        skip = true;
      }
    }
    if (!skip && (s.at(1, 1) == '1' || (c4 != 'N' && s.begins(1, 'N') && s.begins(2, 'M'))))
      g.t[0] = g.t[1] = half;
  }
  ops[0] = {identity3, {}};
  ops[1] = g;
  ops[2] = after(g, g);
  ops[3] = after(g, ops[2]);
  if (n < 3) return 4;

  const char p = s.at(1, 0), q = s.at(2, 0);
  op_work h{rows(-1, 0, 0, 0, 1, 0, 0, 0, 1), {}};
  if (a == 1 && p == '2') h.r = q == '2' ? rows(0, 1, 0, 1, 0, 0, 0, 0, -1) : rows(1, 0, 0, 0, -1, 0, 0, 0, -1);
  if (a == 1 && p == '2' && q == '2') {
    if (s.at(1, 1) == ' ' && s.lattice != 'I') {
      if (c2 == '1') h.t[2] = 0.75f;
      if (c2 == '2') h.t[2] = half;
      if (c2 == '3') h.t[2] = quarter;
    }
  } else if (a == 1 && p == '2') {
    if (q == 'C') h.t[2] = half;
    if (q == 'D') h.t[2] = quarter, h.t[1] = half;
    if (s.at(1, 1) == '1') h.t[0] = h.t[1] = half;
  } else if (a == 1) {
    if (p == 'C' || p == 'N') h.t[2] = half;
    if (p == 'N' || p == 'B') h.t[0] = h.t[1] = half;
  } else {
    if (p == 'C' || p == 'N') h.t[2] = half;
    if (p == 'N' || p == 'B') h.t[1] = half, h.t[0] = half;
    if (c3 == 'N' || c4 == 'N') h.t[0] += half;
  }
  for (int k = 0; k < 4; ++k) ops[4 + k] = after(h, ops[k]);
  return 8;
}

int build_trigonal(hm_state& s, op_work* ops) {
  if (s.at(0, 0) == '-' && s.at(0, 1) == '3' && s.at(0, 2) == ' ') s.acentric = 0;
  const op_work g{rows(0, -1, 0, 1, -1, 0, 0, 0, 1), {{0.0f, 0.0f, principal_screw(s, 3)}}};
  ops[0] = {identity3, {}};
  ops[1] = g;
  ops[2] = after(g, g);
  if (s.npos < 2) return 3;
  op_work h;
  if (!s.begins(1, '1')) {
    h = {s.begins(1, '2') ? rows(0, 1, 0, 1, 0, 0, 0, 0, -1) : rows(0, -1, 0, -1, 0, 0, 0, 0, 1), {}};
    if (s.begins(1, 'C')) h.t[2] = half;
  } else {
    h = {s.begins(2, '2') ? rows(0, -1, 0, -1, 0, 0, 0, 0, -1) : rows(0, 1, 0, 1, 0, 0, 0, 0, 1), {}};
    if (s.begins(2, 'C')) h.t[2] = half;
    if (s.begins(2, '2')) {
      float z = 2.0f * g.t[2];
      if (z >= 1.0f) z -= 1.0f;
      h.t[2] = z;
    }
  }
  for (int k = 0; k < 3; ++k) ops[3 + k] = after(h, ops[k]);
  return 6;
}

int build_hexagonal(hm_state& s, op_work* ops) {
  const bool bar = s.begins(0, '-');
  ops[0] = {identity3, {}};
  float screw = 0.0f;
  if (!bar) {
    screw = principal_screw(s, 6);
    const op_work g{rows(1, -1, 0, 1, 0, 0, 0, 0, 1), {{0.0f, 0.0f, screw}}};
    for (int k = 1; k < 6; ++k) ops[k] = after(g, ops[k - 1]);
  } else {
    const op_work three{rows(0, -1, 0, 1, -1, 0, 0, 0, 1), {}};
    op_work m{rows(1, 0, 0, 0, 1, 0, 0, 0, -1), {}};
    if (s.begins(1, 'C') || s.begins(2, 'C')) m.t[2] = half;
    ops[1] = three;
    ops[2] = after(three, three);
    ops[3] = m;
    ops[4] = after(m, ops[1]);
    ops[5] = after(m, ops[2]);
  }
  if (s.npos < 2) return 6;
  op_work h{s.begins(1, '2') ? rows(0, 1, 0, 1, 0, 0, 0, 0, -1) : rows(0, -1, 0, -1, 0, 0, 0, 0, 1), {}};
  if (s.begins(1, 'C')) h.t[2] = half;
  if (s.begins(1, '2') && !bar) {
    const float z = 2.0f * screw;
    h.t[2] = z - std::trunc(z);
  }
  for (int k = 0; k < 6; ++k) ops[6 + k] = after(h, ops[k]);
  return 12;
}

int build_cubic(hm_state& s, op_work* ops) {
  const char p1 = s.at(0, 0), c2 = s.at(0, 1);
  if (p1 != '2' && p1 != '4' && p1 != '-') s.acentric = 0;
  op_work two[3] = {{two_fold[0], {}}, {two_fold[1], {}}, {two_fold[2], {}}};
  for (int d = 0; d < 3; ++d) {
    const float v = p1 == 'N' ? half : (p1 == 'D' ? quarter : 0.0f);
    if (v != 0.0f)
      for (int i = 0; i < 3; ++i)
        if (i != d) two[d].t[i] = v;
  }
  if (s.lattice != 'F' && (p1 == 'A' || s.begins(2, 'D') || c2 == '1' || c2 == '3')) {
    for (int d = 0; d < 3; ++d) {
      two[d].t[d] = half;
      two[d].t[(d + 1) % 3] = half;  // 2x: x, y; 2y: y, z; 2z: z, x
    }
  }
  ops[0] = {identity3, {}};
  for (int d = 0; d < 3; ++d) ops[d + 1] = two[d];
  const op_work t{rows(0, 1, 0, 0, 0, 1, 1, 0, 0), {}};   // y,z,x
  const op_work t2{rows(0, 0, 1, 1, 0, 0, 0, 1, 0), {}};  // z,x,y
  for (int k = 0; k < 4; ++k) ops[4 + k] = after(t, ops[k]);
  for (int k = 0; k < 4; ++k) ops[8 + k] = after(t2, ops[k]);
  if (s.npos < 3) return 12;
  const char q = s.at(2, 0);
  op_work g{s.begins(2, '2') ? rows(0, 1, 0, 1, 0, 0, 0, 0, -1) : rows(0, 1, 0, 1, 0, 0, 0, 0, 1), {}};
  if (q == 'C') g.t[2] = half;
  if (q == 'N' || c2 == '2') g.t = {{half, half, half}};
  if (q == 'D' || c2 == '1' || c2 == '3') {
    g.t = {{quarter, quarter, quarter}};
    if (c2 == '1' && s.lattice == 'P') g.t[0] = 0.75f;
  }
  if ((c2 == '1' && s.lattice == 'I') || (c2 == '3' && s.lattice == 'P')) g.t[1] = g.t[2] = 0.75f;
  for (int k = 0; k < 12; ++k) ops[12 + k] = after(g, ops[k]);
  return 24;
}

// A full cubic symbol (P 4/m -3 2/m) names its groups by the plane letters
// after each "/": the short symbol (P m -3 m) keeps only those.
void shorten_cubic(hm_position_grid& hms) {
  for (auto& p : hms) {
    int bar = -1;
    for (int k = 0; k < 4; ++k)
      if (p[static_cast<std::size_t>(k)] == '/') bar = k;
    if (bar < 0) continue;
    std::array<char, 4> q{' ', ' ', ' ', ' '};
    for (int k = bar + 1, m = 0; k < 4; ++k, ++m) q[static_cast<std::size_t>(m)] = p[static_cast<std::size_t>(k)];
    p = q;
  }
}

}  // namespace

vec3f reduce_translation(const vec3f& t) {
  // Four steps of 2^-20, the resolution of modulo_lat's sum, with room for
  // the roundings of the products that led here.
  constexpr double tolerance = 4.0e-6;
  vec3f r = modulo_lat(t);
  for (int i = 0; i < 3; ++i) {
    const double v = static_cast<double>(r[i]) * 24.0;
    const double k = std::round(v);
    if (std::fabs(v - k) < tolerance * 24.0) r[i] = k >= 24.0 ? 0.0f : static_cast<float>(k) / 24.0f;
  }
  return r;
}

void mod_trans(int n, int acentric, std::span<vec3f> translations, int* centre) {
  const int m = std::min<int>(n, static_cast<int>(translations.size()));
  for (int k = 0; k < m; ++k)
    translations[static_cast<std::size_t>(k)] = reduce_translation(translations[static_cast<std::size_t>(k)]);
  if (centre) *centre = 2 - acentric;
}

void get_so_from_hms(lattice_work_type& lat_work, int& system, int& centre, int& lattice_index, int& n,
                     std::span<mat3i> rotations, std::span<vec3f> translations, std::string& lattice_symbol,
                     std::string_view symbol) {
  hm_state s;
  for (auto& p : s.hms) p.fill(' ');
  std::size_t b = 0;
  while (b < symbol.size() && symbol[b] == ' ') ++b;
  std::string text = u_case(symbol.substr(b, hm_symbol_length));
  text.resize(len_trim(text));
  n = 1;
  lattice_index = 0;
  const std::size_t slots = std::min<std::size_t>(std::min(rotations.size(), translations.size()), 24);
  for (std::size_t k = 0; k < slots; ++k) rotations[k] = mat3i{}, translations[k] = vec3f{};
  if (slots > 0) rotations[0] = identity3;
  init_err_symm();

  // Splitting into position symbols.
  int counter = -1;  // -1 until the lattice letter
  int ch = 0;
  bool after_blank = true;
  for (char c : text) {
    if (c == ' ') {
      after_blank = true;
      continue;
    }
    if (counter < 0) {
      const std::size_t l = ibra.find(c);
      if (l == std::string_view::npos) {
        symm_fail(std::string(" Wrong space-group symbol: ") + std::string(symbol));
        return;
      }
      s.lattice = c;
      lattice_index = ibra_latt_row[l];
      counter = 0;
      // A symbol written without a blank after its letter (P21/c) opens its
      // first position symbol at once.
      after_blank = true;
      continue;
    }
    if (c == '/') s.acentric = 0;
    if (after_blank) {
      if (counter < 3) ++counter;
      ch = 0;
      after_blank = false;
    } else if (ch < 3) {
      ++ch;
    }
    s.hms[static_cast<std::size_t>(counter - 1)][static_cast<std::size_t>(ch)] = c;
  }
  if (counter < 0) {
    symm_fail(std::string(" Wrong space-group symbol: ") + std::string(symbol));
    return;
  }
  s.npos = counter;

  // Crystal system. A "3" in the second position symbol makes the group
  // cubic whatever the first one holds, so the full symbols (P 4/m -3 2/m)
  // are cubic as their short forms are.
  const char lat = s.lattice;
  bool cubic = false;
  for (int k = 0; k < 4; ++k) cubic = cubic || s.at(1, k) == '3';
  system = 0;
  if (cubic) {
    shorten_cubic(s.hms);
    system = 7;
  } else {
    for (int k = 0; k < 4 && system == 0; ++k) {
      const char c = s.at(0, k);
      if (c == '3') system = 5;
      else if (c == '6') system = 6;
      else if (c == '4') system = 4;
    }
  }
  if (system == 0) {
    if (s.npos <= 1) {
      // A lattice letter alone reads as the lattice with no other symmetry.
      if (s.npos == 0 || s.begins(0, '1') || s.begins(0, '-')) {
        system = 1;
      } else {
        system = 2;
        s.hms[1] = s.hms[0];
        s.hms[0] = {'1', ' ', ' ', ' '};
        s.hms[2] = {'1', ' ', ' ', ' '};
        s.npos = 3;
      }
    } else {
      system = s.begins(0, '1') || s.begins(1, '1') ? 2 : 3;
    }
  }
  static constexpr char family[8] = {' ', 'a', 'm', 'o', 't', 'h', 'h', 'c'};
  lattice_symbol = system == 6 ? std::string("hP") : std::string(1, family[system]) + lat;

  check_symbol_hm(s.hms);
  if (err_symm) return;

  latsym(lat_work, std::string(1, lat));

  std::array<op_work, 24> ops;
  int count = 0;
  switch (system) {
    case 1: count = build_triclinic(s, ops.data()); break;
    case 2: count = build_monoclinic(s, ops.data()); break;
    case 3: count = build_orthorhombic(s, ops.data()); break;
    case 4: count = build_tetragonal(s, ops.data()); break;
    case 5: count = build_trigonal(s, ops.data()); break;
    case 6: count = build_hexagonal(s, ops.data()); break;
    default: count = build_cubic(s, ops.data()); break;
  }
  if (static_cast<std::size_t>(count) > slots) {
    symm_fail(" Dimension of Table exceeded (II)");
    return;
  }
  n = count;
  for (int k = 0; k < count; ++k) {
    rotations[static_cast<std::size_t>(k)] = ops[static_cast<std::size_t>(k)].r;
    translations[static_cast<std::size_t>(k)] = ops[static_cast<std::size_t>(k)].t;
  }
  mod_trans(n, s.acentric, translations, &centre);
}

}  // namespace vorx
