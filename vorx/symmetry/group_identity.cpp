// vorx/symmetry/group_identity.cpp: the settings row of a group known by its
// operators. Both the group and each row are made canonical (every operator
// with its translation in [0,1), sorted by rotation, then translation) and
// compared as sets: first as they stand, then with the origin moved and the
// axes relabelled, so that a group built from a shifted or permuted symbol,
// or from generators in such a setting, still names its IT number; last,
// for a group in a cell of no table setting, in its conventional cell.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "vorx/symmetry/group_closure.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace vorx {

namespace {

// One operator, its translation in double and reduced into [0, 1).
struct canonical_op {
  mat3i r;
  vec3d t;
};

// Translations closer than this modulo 1 are the same; table translations
// are whole 48ths at worst, twelve hundred times as far apart.
constexpr double same_tolerance = 1e-5;

double mod1(double x) {
  double f = x - std::floor(x);
  if (f >= 1.0 - same_tolerance) f = 0.0;
  return f;
}

vec3d mod1(const vec3d& t) { return {{mod1(t[0]), mod1(t[1]), mod1(t[2])}}; }

bool same_mod1(const vec3d& a, const vec3d& b) {
  for (int i = 0; i < 3; ++i) {
    const double d = a[i] - b[i];
    if (std::fabs(d - std::round(d)) > same_tolerance) return false;
  }
  return true;
}

bool rotation_less(const mat3i& a, const mat3i& b) {
  return std::lexicographical_compare(std::begin(a.a), std::end(a.a), std::begin(b.a), std::end(b.a));
}

bool op_less(const canonical_op& x, const canonical_op& y) {
  if (x.r != y.r) return rotation_less(x.r, y.r);
  for (int i = 0; i < 3; ++i)
    if (std::fabs(x.t[i] - y.t[i]) > same_tolerance) return x.t[i] < y.t[i];
  return false;
}

using op_set = std::vector<canonical_op>;

void make_canonical(op_set& s) {
  for (canonical_op& o : s) o.t = mod1(o.t);
  std::sort(s.begin(), s.end(), op_less);
}

void drop_repeats(op_set& s) {
  s.erase(std::unique(s.begin(), s.end(),
                      [](const canonical_op& a, const canonical_op& b) { return a.r == b.r && same_mod1(a.t, b.t); }),
          s.end());
}

// Non-null centring vectors of a conventional lattice letter.
std::vector<vec3d> conventional_centring(char letter) {
  std::vector<vec3d> v;
  const auto add = [&v](double a, double b, double c) { v.push_back({{a, b, c}}); };
  switch (letter) {
    case 'A': add(0, 0.5, 0.5); break;
    case 'B': add(0.5, 0, 0.5); break;
    case 'C': add(0.5, 0.5, 0); break;
    case 'I': add(0.5, 0.5, 0.5); break;
    case 'R': add(2.0 / 3, 1.0 / 3, 1.0 / 3), add(1.0 / 3, 2.0 / 3, 2.0 / 3); break;
    case 'F': add(0, 0.5, 0.5), add(0.5, 0, 0.5), add(0.5, 0.5, 0); break;
    default: break;
  }
  return v;
}

// The whole group of a record: its operators with their inversion partners
// and centring copies, which a complete list holds already and a record of
// the reduced set alone (the lattice letter and centre beside it) gains.
op_set set_of(const space_group_type& spg) {
  op_set s;
  for (const sym_oper_type& o : spg.operators) s.push_back({o.rotation, o.translation.as<double>()});
  if (spg.centre_flag == 0 || spg.centre_flag == 2) {
    const vec3d twice = spg.centre_flag == 0 ? 2.0 * spg.centre_coords.as<double>() : vec3d{};
    const std::size_t n = s.size();
    for (std::size_t k = 0; k < n; ++k) s.push_back({-s[k].r, twice - s[k].t});
  }
  std::vector<vec3d> centring;
  for (const vec3f& c : spg.centring_vectors)
    if (!same_mod1(c.as<double>(), vec3d{})) centring.push_back(c.as<double>());
  if (spg.centring_vectors.empty()) centring = conventional_centring(spg.lattice_letter);
  const std::size_t block = s.size();
  for (const vec3d& c : centring)
    for (std::size_t k = 0; k < block; ++k) s.push_back({s[k].r, s[k].t + c});
  make_canonical(s);
  drop_repeats(s);
  return s;
}

// Two canonical sets are one: the same rotations in the same order, and for
// each rotation the same translations modulo 1 (rows of one rotation may
// sort apart when a translation sits at the edge of the tolerance).
bool same_set(const op_set& a, const op_set& b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  while (i < a.size()) {
    if (a[i].r != b[i].r) return false;
    std::size_t j = i;
    while (j < a.size() && a[j].r == a[i].r) ++j;
    for (std::size_t k = i; k < j; ++k) {
      if (b[k].r != a[i].r) return false;
      bool found = false;
      for (std::size_t m = i; m < j && !found; ++m) found = same_mod1(a[k].t, b[m].t);
      if (!found) return false;
    }
    i = j;
  }
  return true;
}

bool holds(const op_set& s, const mat3i& r, const vec3d& t) {
  const auto lo = std::lower_bound(s.begin(), s.end(), r, [](const canonical_op& o, const mat3i& m) {
    return rotation_less(o.r, m);
  });
  for (auto it = lo; it != s.end() && it->r == r; ++it)
    if (same_mod1(it->t, t)) return true;
  return false;
}

std::vector<mat3i> rotations_of(const op_set& s) {
  std::vector<mat3i> r;
  for (const canonical_op& o : s)
    if (r.empty() || r.back() != o.r) r.push_back(o.r);
  return r;
}

std::vector<vec3d> centring_of(const op_set& s) {
  std::vector<vec3d> c;
  for (const canonical_op& o : s)
    if (o.r == mat3i::identity() && !same_mod1(o.t, vec3d{})) c.push_back(o.t);
  return c;
}

// The group of a settings row, from its Hall symbol; empty when the symbol
// does not read.
op_set row_set(int row) {
  std::array<mat3i, 48> r;
  std::array<vec3f, 48> t;
  int system = 0, centre = 1, lattice_index = 0, n = 0, ngen = 0;
  std::string lattice_symbol;
  vec3f centre_position;
  lattice_work_type lat;
  get_so_from_hall(lat, system, centre, lattice_index, n, r, t, lattice_symbol, centre_position, ngen,
                   spgr_info_row(row).hall_symbol);
  if (err_symm || lattice_index < 1) return {};
  op_set s;
  const vec3d twice = 2.0 * centre_position.as<double>();
  for (int k = 0; k < n; ++k) {
    const vec3d tk = t[static_cast<std::size_t>(k)].as<double>();
    s.push_back({r[static_cast<std::size_t>(k)], tk});
    if (centre != 1) s.push_back({-r[static_cast<std::size_t>(k)], (centre == 0 ? twice : vec3d{}) - tk});
  }
  const std::size_t block = s.size();
  for (int c = 2; c <= lat.nlat; ++c) {
    const vec3d cv = lat.ltr[static_cast<std::size_t>(c - 1)].as<double>();
    for (std::size_t k = 0; k < block; ++k) s.push_back({s[k].r, s[k].t + cv});
  }
  make_canonical(s);
  return s;
}

// The error pair, which the Hall parser overwrites, kept for the caller.
struct saved_module_state {
  bool err = err_symm;
  std::string mess = err_symm_mess;
  ~saved_module_state() {
    err_symm = err;
    err_symm_mess = mess;
  }
};

// The group of one settings row made canonical, with what sorts rows out
// before their operators are compared.
struct table_group {
  int row = 0;
  op_set ops;
  std::vector<mat3i> rotations;
  std::size_t centring = 0;
};

// Every row's group, built once from the constant settings table: the
// table's operators in the canonical form the comparisons read.
const std::vector<table_group>& table_groups() {
  static const std::vector<table_group> groups = [] {
    if (spgr_info.empty()) set_spgr_info();
    saved_module_state keep;
    std::vector<table_group> g;
    g.reserve(static_cast<std::size_t>(spgr_info_rows));
    for (int row = 1; row <= spgr_info_rows; ++row) {
      table_group t;
      t.row = row;
      t.ops = row_set(row);
      t.rotations = rotations_of(t.ops);
      t.centring = centring_of(t.ops).size();
      g.push_back(std::move(t));
    }
    return g;
  }();
  return groups;
}

// The rows that may hold a group of these rotations and centring, in table
// order, the row `first` leading when it is one of them.
std::vector<const table_group*> candidates(const op_set& mine, int first) {
  const std::vector<mat3i> rot = rotations_of(mine);
  const std::size_t ncent = centring_of(mine).size();
  const bool centric = std::find(rot.begin(), rot.end(), -mat3i::identity()) != rot.end();
  std::vector<const table_group*> out;
  const auto take = [&](const table_group& t) {
    if (t.ops.size() != mine.size() || t.rotations.size() != rot.size() || t.centring != ncent) return;
    const bool their_centric = std::find(t.rotations.begin(), t.rotations.end(), -mat3i::identity()) != t.rotations.end();
    if (their_centric == centric) out.push_back(&t);
  };
  const std::vector<table_group>& all = table_groups();
  if (first > 0 && first <= static_cast<int>(all.size())) take(all[static_cast<std::size_t>(first - 1)]);
  for (const table_group& t : all)
    if (t.row != first) take(t);
  return out;
}

// ---------------------------------------------------------------------------
// Origin shifts: (I - R) s = t - u modulo the lattice, for every rotation
// ---------------------------------------------------------------------------

// A diagonal form U A V = D of an integer matrix of m rows and 3 columns,
// U and V unimodular: the congruences A s = b (mod 1) become D y = U b
// (mod 1) with s = V y.
struct diagonal_form {
  std::vector<std::array<long long, 3>> d;  // U A V, diagonal in its first rows
  std::vector<std::vector<long long>> u;
  std::array<std::array<long long, 3>, 3> v{};
};

diagonal_form diagonalise(std::vector<std::array<long long, 3>> a) {
  const int m = static_cast<int>(a.size());
  diagonal_form f;
  f.u.assign(static_cast<std::size_t>(m), std::vector<long long>(static_cast<std::size_t>(m), 0));
  for (int i = 0; i < m; ++i) f.u[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 1;
  for (int i = 0; i < 3; ++i) f.v[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 1;
  const auto at = [&a](int i, int j) -> long long& { return a[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; };
  const auto swap_rows = [&](int i, int k) {
    std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(k)]);
    std::swap(f.u[static_cast<std::size_t>(i)], f.u[static_cast<std::size_t>(k)]);
  };
  const auto swap_cols = [&](int j, int k) {
    for (int i = 0; i < m; ++i) std::swap(at(i, j), at(i, k));
    for (auto& row : f.v) std::swap(row[static_cast<std::size_t>(j)], row[static_cast<std::size_t>(k)]);
  };
  for (int k = 0; k < 3 && k < m; ++k) {
    for (;;) {
      // The smallest entry of the rest as pivot.
      int pi = -1, pj = -1;
      for (int i = k; i < m; ++i)
        for (int j = k; j < 3; ++j)
          if (at(i, j) != 0 && (pi < 0 || std::llabs(at(i, j)) < std::llabs(at(pi, pj)))) pi = i, pj = j;
      if (pi < 0) {
        f.d = a;
        return f;
      }
      swap_rows(k, pi);
      swap_cols(k, pj);
      bool clean = true;
      for (int i = k + 1; i < m; ++i) {
        const long long q = at(i, k) / at(k, k);
        if (q != 0) {
          for (int j = 0; j < 3; ++j) at(i, j) -= q * at(k, j);
          for (int j = 0; j < m; ++j)
            f.u[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] -=
                q * f.u[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
        }
        clean = clean && at(i, k) == 0;
      }
      for (int j = k + 1; j < 3; ++j) {
        const long long q = at(k, j) / at(k, k);
        if (q != 0) {
          for (int i = 0; i < m; ++i) at(i, j) -= q * at(i, k);
          for (auto& row : f.v) row[static_cast<std::size_t>(j)] -= q * row[static_cast<std::size_t>(k)];
        }
        clean = clean && at(k, j) == 0;
      }
      if (clean) break;
    }
  }
  f.d = a;
  return f;
}

// A solution s of (I - R_j) s = b_j (mod 1) for every j, when there is one.
bool solve_congruences(const std::vector<mat3i>& rot, const std::vector<vec3d>& b, vec3d& s) {
  std::vector<std::array<long long, 3>> a;
  std::vector<double> rhs;
  for (std::size_t j = 0; j < rot.size(); ++j)
    for (int i = 0; i < 3; ++i) {
      std::array<long long, 3> row{};
      for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(c)] = (i == c ? 1 : 0) - rot[j](i, c);
      a.push_back(row);
      rhs.push_back(b[j][i]);
    }
  const diagonal_form f = diagonalise(a);
  const std::size_t m = a.size();
  std::vector<double> ub(m, 0.0);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t k = 0; k < m; ++k) ub[i] += static_cast<double>(f.u[i][k]) * rhs[k];
  vec3d y{};
  for (std::size_t i = 0; i < m; ++i) {
    const long long dii = i < 3 ? f.d[i][i] : 0;
    if (dii == 0) {
      if (std::fabs(ub[i] - std::round(ub[i])) > 1e-4) return false;
    } else if (i < 3) {
      y[static_cast<int>(i)] = ub[i] / static_cast<double>(dii);
    }
  }
  for (int i = 0; i < 3; ++i) {
    s[i] = 0.0;
    for (int k = 0; k < 3; ++k) s[i] += static_cast<double>(f.v[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]) * y[k];
  }
  return true;
}

// The order of a rotation, proper or not: the least k up to 6 with R^k the
// identity; 0 when there is none.
int order_of(const mat3i& r) {
  mat3i p = r;
  for (int k = 1; k <= 6; ++k) {
    if (p == mat3i::identity()) return k;
    p = p * r;
  }
  return 0;
}

// Rotations that generate the point group of the set, the highest orders
// first: each one not yet among the products of those before.
std::vector<mat3i> generating_rotations(const std::vector<mat3i>& all) {
  std::vector<mat3i> gens, closed = {mat3i::identity()};
  std::vector<mat3i> order = all;
  // A matrix of no order up to 6 goes first, as one of the highest.
  const auto rank = [](const mat3i& r) {
    const int n = order_of(r);
    return n == 0 ? 7 : n;
  };
  std::stable_sort(order.begin(), order.end(), [&](const mat3i& x, const mat3i& y) { return rank(x) > rank(y); });
  for (const mat3i& r : order) {
    if (std::find(closed.begin(), closed.end(), r) != closed.end()) continue;
    gens.push_back(r);
    for (std::size_t i = 0; i < closed.size(); ++i)
      for (const mat3i& g : gens) {
        const mat3i p = closed[i] * g;
        if (std::find(closed.begin(), closed.end(), p) == closed.end()) closed.push_back(p);
      }
  }
  return gens;
}

const canonical_op& first_with(const op_set& s, const mat3i& r) {
  return *std::lower_bound(s.begin(), s.end(), r, [](const canonical_op& o, const mat3i& m) {
    return rotation_less(o.r, m);
  });
}

// An origin s with mine = {(R, u + (I - R) s)} for the operators (R, u) of
// theirs; the two have the same rotations and pure translations.
bool origin_between(const op_set& mine, const op_set& theirs, const std::vector<mat3i>& gens,
                    const std::vector<vec3d>& centring, vec3d& s) {
  std::vector<vec3d> base;
  for (const mat3i& g : gens) base.push_back(first_with(mine, g).t - first_with(theirs, g).t);
  // Each difference is known up to a centring translation: every choice is
  // tried, the generators' equations solved and the whole set checked.
  const std::size_t choices = centring.size() + 1;
  std::size_t combos = 1;
  for (std::size_t k = 0; k < gens.size(); ++k) combos *= choices;
  std::vector<vec3d> b(gens.size());
  for (std::size_t c = 0; c < combos; ++c) {
    std::size_t code = c;
    for (std::size_t k = 0; k < gens.size(); ++k) {
      const std::size_t pick = code % choices;
      code /= choices;
      b[k] = pick == 0 ? base[k] : base[k] + centring[pick - 1];
    }
    if (!solve_congruences(gens, b, s)) continue;
    bool all = true;
    for (const canonical_op& o : theirs) {
      const vec3d moved = o.t + (mat3i::identity() - o.r).as<double>() * s;
      if (!holds(mine, o.r, moved)) {
        all = false;
        break;
      }
    }
    if (all) {
      s = mod1(s);
      // A fraction of a small denominator, as the translations read in
      // single precision stand for, is given as that fraction.
      for (int i = 0; i < 3; ++i)
        for (int d = 1; d <= 96; ++d) {
          const double n = std::round(s[i] * d);
          if (std::fabs(s[i] * d - n) < 1e-4 * d) {
            s[i] = mod1(n / d);
            break;
          }
        }
      return true;
    }
  }
  return false;
}

// The 24 proper relabellings of the axes (permutations with signs), the
// identity first.
std::vector<mat3i> axis_relabellings() {
  std::vector<mat3i> out = {mat3i::identity()};
  constexpr int perm[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
  for (const auto& p : perm)
    for (int signs = 0; signs < 8; ++signs) {
      mat3i q;
      for (int i = 0; i < 3; ++i) q(i, p[i]) = (signs >> i) & 1 ? -1 : 1;
      const int det = q(0, 0) * (q(1, 1) * q(2, 2) - q(1, 2) * q(2, 1)) -
                      q(0, 1) * (q(1, 0) * q(2, 2) - q(1, 2) * q(2, 0)) +
                      q(0, 2) * (q(1, 0) * q(2, 1) - q(1, 1) * q(2, 0));
      if (det == 1 && !(q == mat3i::identity())) out.push_back(q);
    }
  return out;
}

// The set in relabelled axes x' = Q x: (Q R Q^T, Q t).
op_set relabelled(const op_set& s, const mat3i& q) {
  const mat3i qt = transpose(q);
  const mat3d qd = q.as<double>();
  op_set out;
  out.reserve(s.size());
  for (const canonical_op& o : s) out.push_back({q * o.r * qt, qd * o.t});
  make_canonical(out);
  return out;
}


// Where a canonical set stands to the table: a row's group exactly, or on
// relabelled axes and another origin.
table_identity identify_set(const op_set& mine) {
  table_identity id;
  if (mine.empty()) return id;
  const std::vector<const table_group*> rows = candidates(mine, 0);
  for (const table_group* c : rows)
    if (same_set(mine, c->ops)) {
      id.row = c->row;
      id.exact = true;
      return id;
    }
  const std::vector<mat3i> rot = rotations_of(mine);
  const std::vector<vec3d> centring = centring_of(mine);
  const std::vector<mat3i> gens = generating_rotations(rot);
  std::vector<mat3i> turned;
  for (const mat3i& q : axis_relabellings())
    for (const table_group* c : rows) {
      // The rotations first: most rows and relabellings part there.
      turned.clear();
      const mat3i qt = transpose(q);
      for (const mat3i& r : c->rotations) turned.push_back(q * r * qt);
      std::sort(turned.begin(), turned.end(), rotation_less);
      if (turned != rot) continue;
      const op_set theirs = q == mat3i::identity() ? c->ops : relabelled(c->ops, q);
      const std::vector<vec3d> their_centring = centring_of(theirs);
      if (their_centring.size() != centring.size()) continue;
      bool same_lattice = true;
      for (const vec3d& v : centring) {
        bool found = false;
        for (const vec3d& w : their_centring) found = found || same_mod1(v, w);
        same_lattice = same_lattice && found;
      }
      if (!same_lattice) continue;
      vec3d s;
      if (!origin_between(mine, theirs, gens, centring, s)) continue;
      id.row = c->row;
      id.axes = q;
      id.origin = s.as<float>();
      return id;
    }
  return id;
}


// ---------------------------------------------------------------------------
// The type of a group in a cell of no table setting. The conventional cell
// is found from the rotations themselves, as the Tables define it: its c (b
// for a monoclinic group) along the principal axis, its other edges the
// shortest lattice vectors along the other axes or in the plane across the
// principal one, the hexagonal b the three-fold's image of a, the cubic b
// and c the images of a by a three-fold. Lengths are those of a metric the
// rotations keep (the sum of R^T R over the point group), the only one they
// know. In that cell the group is a table group on some origin and axes.
// ---------------------------------------------------------------------------

using ivec = std::array<long long, 3>;

ivec times(const mat3i& m, const ivec& v) {
  ivec w{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w[static_cast<std::size_t>(i)] += m(i, j) * v[static_cast<std::size_t>(j)];
  return w;
}

bool is_zero(const ivec& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

// The smallest denominator up to 96 of a fraction held as a real; 0 when it
// has none.
int denominator_of(double x) {
  for (int d = 1; d <= 96; ++d)
    if (std::fabs(x * d - std::round(x * d)) < 1e-5 * d) return d;
  return 0;
}

// The determinant of the matrix with these columns, in 64 bits: lattice
// vectors over a denominator of a few hundred overflow 32.
long long determinant(const std::array<ivec, 3>& c) {
  return c[0][0] * (c[1][1] * c[2][2] - c[2][1] * c[1][2]) - c[1][0] * (c[0][1] * c[2][2] - c[2][1] * c[0][2]) +
         c[2][0] * (c[0][1] * c[1][2] - c[1][1] * c[0][2]);
}

// The lattice of the translations, Z^3 and the centring vectors, as integer
// vectors over a common denominator.
struct translation_lattice {
  long long den = 1;
  std::vector<ivec> centring;  // den times each centring vector, null one first
  std::array<ivec, 3> basis{};

  bool holds(const ivec& w) const {
    for (const ivec& c : centring) {
      bool in = true;
      for (int i = 0; i < 3 && in; ++i) in = (w[static_cast<std::size_t>(i)] - c[static_cast<std::size_t>(i)]) % den == 0;
      if (in) return true;
    }
    return false;
  }
};

// The lattice and a basis of it, from the generators den e_i and den c by
// column operations (a Hermite form): false when a centring vector is no
// fraction of a small denominator.
bool lattice_of(const std::vector<vec3d>& centring, translation_lattice& lat) {
  long long den = 1;
  for (const vec3d& c : centring)
    for (int i = 0; i < 3; ++i) {
      const int d = denominator_of(c[i]);
      if (d == 0) return false;
      den = den / std::gcd(den, d) * d;
    }
  lat.den = den;
  lat.centring = {ivec{}};
  std::vector<ivec> cols;
  for (int i = 0; i < 3; ++i) {
    ivec e{};
    e[static_cast<std::size_t>(i)] = den;
    cols.push_back(e);
  }
  for (const vec3d& c : centring) {
    ivec w;
    for (int i = 0; i < 3; ++i) w[static_cast<std::size_t>(i)] = std::llround(c[i] * static_cast<double>(den));
    lat.centring.push_back(w);
    cols.push_back(w);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = i + 1; j < cols.size(); ++j)
      while (cols[j][i] != 0) {
        const long long q = cols[i][i] / cols[j][i];
        for (std::size_t k = 0; k < 3; ++k) cols[i][k] -= q * cols[j][k];
        std::swap(cols[i], cols[j]);
      }
    if (cols[i][i] == 0) return false;
  }
  for (std::size_t i = 0; i < 3; ++i) lat.basis[i] = cols[i];
  return true;
}

// A metric every rotation keeps.
using imetric = std::array<std::array<long long, 3>, 3>;

imetric kept_metric(const std::vector<mat3i>& rotations) {
  imetric g{};
  for (const mat3i& r : rotations)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
          g[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] += static_cast<long long>(r(k, i)) * r(k, j);
  return g;
}

long long inner(const imetric& g, const ivec& u, const ivec& v) {
  long long s = 0;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) s += u[i] * g[i][j] * v[j];
  return s;
}

// The basis made short under the metric (Lenstra-Lenstra-Lovasz, three
// vectors), so that the short vectors of the lattice have small
// coefficients in it.
void shorten(std::array<ivec, 3>& b, const imetric& g) {
  const auto mu = [&](std::size_t i, std::size_t j, const std::array<std::array<double, 3>, 3>& m,
                      const std::array<double, 3>& nn) {
    double s = static_cast<double>(inner(g, b[i], b[j]));
    for (std::size_t k = 0; k < j; ++k) s -= m[j][k] * m[i][k] * nn[k];
    return s / nn[j];
  };
  for (int guard = 0; guard < 1000; ++guard) {
    // Gram-Schmidt coefficients and squared lengths.
    std::array<std::array<double, 3>, 3> m{};
    std::array<double, 3> nn{};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < i; ++j) m[i][j] = mu(i, j, m, nn);
      double s = static_cast<double>(inner(g, b[i], b[i]));
      for (std::size_t j = 0; j < i; ++j) s -= m[i][j] * m[i][j] * nn[j];
      nn[i] = s;
    }
    bool changed = false;
    for (std::size_t i = 1; i < 3 && !changed; ++i) {
      for (std::size_t j = i; j-- > 0;) {
        const long long q = std::llround(m[i][j]);
        if (q == 0) continue;
        for (std::size_t k = 0; k < 3; ++k) b[i][k] -= q * b[j][k];
        changed = true;
      }
      if (!changed && nn[i] < (0.75 - m[i][i - 1] * m[i][i - 1]) * nn[i - 1]) {
        std::swap(b[i], b[i - 1]);
        changed = true;
      }
    }
    if (!changed) return;
  }
}

// The integer direction of the axis of a proper rotation other than the
// identity: the kernel of R - I.
ivec axis_of(const mat3i& r) {
  const mat3i a = r - mat3i::identity();
  for (int p = 0; p < 3; ++p)
    for (int q = p + 1; q < 3; ++q) {
      const vec3i u = a.row(p), v = a.row(q);
      ivec c{static_cast<long long>(u[1]) * v[2] - static_cast<long long>(u[2]) * v[1],
             static_cast<long long>(u[2]) * v[0] - static_cast<long long>(u[0]) * v[2],
             static_cast<long long>(u[0]) * v[1] - static_cast<long long>(u[1]) * v[0]};
      if (is_zero(c)) continue;
      const long long d = std::gcd(std::gcd(c[0], c[1]), c[2]);
      for (long long& x : c) x /= d;
      return c;
    }
  return {};
}

// The shortest lattice vector along an integer direction (over den).
ivec along(const translation_lattice& lat, const ivec& u) {
  for (long long j = 1; j <= lat.den; ++j) {
    const ivec w{j * u[0], j * u[1], j * u[2]};
    if (lat.holds(w)) return w;
  }
  return {lat.den * u[0], lat.den * u[1], lat.den * u[2]};
}

// The conventional cell's edges (over den), right-handed; false when the
// rotations make no crystallographic point group.
bool conventional_edges(const std::vector<mat3i>& rotations, const translation_lattice& lattice,
                        std::array<ivec, 3>& edges) {
  std::vector<mat3i> proper;
  for (const mat3i& r : rotations) {
    const mat3i p = determ_a_i(r) < 0 ? -r : r;
    if (std::find(proper.begin(), proper.end(), p) == proper.end()) proper.push_back(p);
  }
  std::array<std::vector<mat3i>, 7> by_order;
  for (const mat3i& p : proper) {
    const int n = order_of(p);
    if (n == 0) return false;
    by_order[static_cast<std::size_t>(n)].push_back(p);
  }
  const imetric g = kept_metric(rotations);
  std::array<ivec, 3> basis = lattice.basis;
  shorten(basis, g);
  // The short lattice vectors, shortest first.
  std::vector<std::pair<long long, ivec>> short_vectors;
  constexpr long long reach = 4;
  for (long long i = -reach; i <= reach; ++i)
    for (long long j = -reach; j <= reach; ++j)
      for (long long k = -reach; k <= reach; ++k) {
        ivec w;
        for (std::size_t c = 0; c < 3; ++c) w[c] = i * basis[0][c] + j * basis[1][c] + k * basis[2][c];
        if (!is_zero(w)) short_vectors.emplace_back(inner(g, w, w), w);
      }
  std::stable_sort(short_vectors.begin(), short_vectors.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  // The shortest vector the rotation of order n turns in its plane (the
  // sum of its images is then null), and the next one not along it.
  const auto in_plane = [&](const mat3i& r, const ivec& not_along) -> ivec {
    const int n = order_of(r);
    for (const auto& [len, w] : short_vectors) {
      ivec sum{}, image = w;
      for (int k = 0; k < n; ++k) {
        for (std::size_t c = 0; c < 3; ++c) sum[c] += image[c];
        image = times(r, image);
      }
      if (!is_zero(sum)) continue;
      const ivec cross{w[1] * not_along[2] - w[2] * not_along[1], w[2] * not_along[0] - w[0] * not_along[2],
                       w[0] * not_along[1] - w[1] * not_along[0]};
      if (is_zero(not_along) || !is_zero(cross)) return w;
    }
    return {};
  };
  const std::size_t n2 = by_order[2].size(), n3 = by_order[3].size(), n4 = by_order[4].size();
  ivec a, b, c;
  if (n3 > 2) {
    // Cubic: a along a two-fold of the cell's axes (the squares of the
    // four-folds, or every two-fold of 23 and m-3), b and c its turns.
    const mat3i axial = n4 > 0 ? by_order[4].front() * by_order[4].front() : by_order[2].front();
    const mat3i& three = by_order[3].front();
    a = along(lattice, axis_of(axial));
    b = times(three, a);
    c = times(three, b);
  } else if (n3 == 2 || n4 > 0) {
    // Trigonal, hexagonal and tetragonal: c along the principal axis, a the
    // shortest vector across it, b its turn by the three- or four-fold.
    const mat3i& turn = n3 == 2 ? by_order[3].front() : by_order[4].front();
    c = along(lattice, axis_of(turn));
    a = in_plane(turn, ivec{});
    b = times(turn, a);
  } else if (n2 == 3) {
    // Orthorhombic: the three two-fold axes.
    a = along(lattice, axis_of(by_order[2][0]));
    b = along(lattice, axis_of(by_order[2][1]));
    c = along(lattice, axis_of(by_order[2][2]));
  } else if (n2 == 1) {
    // Monoclinic: b along the two-fold, a and c the two shortest across it.
    const mat3i& two = by_order[2].front();
    b = along(lattice, axis_of(two));
    a = in_plane(two, ivec{});
    c = in_plane(two, a);
  } else {
    return false;
  }
  const long long det = determinant({a, b, c});
  if (det == 0) return false;
  if (det < 0) {
    // The proper hand keeps the type: P 41 is not P 43.
    if (n3 > 2) {
      for (long long& x : a) x = -x;
      for (long long& x : b) x = -x;
    }
    for (long long& x : c) x = -x;
  }
  edges = {a, b, c};
  return true;
}

// The adjugate of the matrix with these columns, by rows: row i of it
// times column j is det when i is j, else 0.
std::array<ivec, 3> adjugate_rows(const std::array<ivec, 3>& col) {
  const auto m = [&col](int i, int j) { return col[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)]; };
  std::array<ivec, 3> a{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      a[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = m(r0, c0) * m(r1, c1) - m(r0, c1) * m(r1, c0);
    }
  return a;
}

// The type of a set in any cell: the row of the table group it is in its
// conventional cell, row 0 when none.
table_identity type_of_set(const op_set& mine) {
  table_identity none;
  if (mine.empty()) return none;
  const std::vector<mat3i> rot = rotations_of(mine);
  const bool centric = std::find(rot.begin(), rot.end(), -mat3i::identity()) != rot.end();
  if (rot.size() == 1 || (rot.size() == 2 && centric)) {
    // Triclinic: the cell plays no part.
    table_identity id;
    const int number = rot.size() == 2 ? 2 : 1;
    for (int r = 1; r <= spgr_info_rows && id.row == 0; ++r)
      if (spgr_info_row(r).it_number == number) id.row = r;
    return id;
  }
  translation_lattice lattice;
  std::array<ivec, 3> edges;
  if (!lattice_of(centring_of(mine), lattice) || !conventional_edges(rot, lattice, edges)) return none;
  // x' = C^-1 x with C = E / den, E's columns the edges over den:
  // C^-1 = den adj(E) / det(E).
  const std::array<ivec, 3> adj = adjugate_rows(edges);
  const long long det = determinant(edges);
  const auto by_adjugate = [&adj](const vec3d& v) {
    vec3d w;
    for (std::size_t i = 0; i < 3; ++i)
      w[static_cast<int>(i)] = static_cast<double>(adj[i][0]) * v[0] + static_cast<double>(adj[i][1]) * v[1] +
                               static_cast<double>(adj[i][2]) * v[2];
    return w;
  };
  const double to_new = static_cast<double>(lattice.den) / static_cast<double>(det);
  // The lattice points of the new cell: every lattice vector's coordinates
  // modulo 1, closed under sums.
  std::vector<vec3d> points = {vec3d{}};
  const auto add_point = [&points](const vec3d& p) {
    const vec3d q = mod1(p);
    for (const vec3d& o : points)
      if (same_mod1(o, q)) return false;
    points.push_back(q);
    return true;
  };
  std::vector<ivec> generators = lattice.centring;
  for (int i = 0; i < 3; ++i) {
    ivec w{};
    w[static_cast<std::size_t>(i)] = lattice.den;
    generators.push_back(w);
  }
  for (const ivec& w : generators) {
    const vec3d v{{static_cast<double>(w[0]), static_cast<double>(w[1]), static_cast<double>(w[2])}};
    add_point((1.0 / static_cast<double>(det)) * by_adjugate(v));
  }
  for (std::size_t i = 0; i < points.size() && points.size() <= 8; ++i)
    for (std::size_t j = 0; j <= i && points.size() <= 8; ++j) add_point(points[i] + points[j]);
  if (points.size() > 4) return none;
  op_set moved;
  for (const canonical_op& o : mine) {
    // R' = adj(E) R E / det(E), an integer matrix for a cell of the lattice.
    mat3i r;
    for (std::size_t j = 0; j < 3; ++j) {
      const ivec re = times(o.r, edges[j]);
      for (std::size_t i = 0; i < 3; ++i) {
        const long long v = adj[i][0] * re[0] + adj[i][1] * re[1] + adj[i][2] * re[2];
        if (v % det != 0) return none;
        r(static_cast<int>(i), static_cast<int>(j)) = static_cast<int32_t>(v / det);
      }
    }
    const vec3d t = to_new * by_adjugate(o.t);
    for (const vec3d& p : points) moved.push_back({r, t + p});
  }
  make_canonical(moved);
  drop_repeats(moved);
  table_identity id = identify_set(moved);
  id.exact = false;
  return id;
}
}  // namespace

bool operators_form_group(std::span<const sym_oper_type> ops) {
  op_set s;
  s.reserve(ops.size());
  for (const sym_oper_type& o : ops) s.push_back({o.rotation, o.translation.as<double>()});
  make_canonical(s);
  const std::size_t n = s.size();
  drop_repeats(s);
  if (s.size() != n) return false;
  for (const canonical_op& a : s)
    for (const canonical_op& b : s)
      if (!holds(s, a.r * b.r, a.r.as<double>() * b.t + a.t)) return false;
  return true;
}

int row_of_operators(const space_group_type& spg, int first) {
  if (spgr_info.empty()) set_spgr_info();
  saved_module_state keep;
  const op_set mine = set_of(spg);
  if (mine.empty()) return 0;
  for (const table_group* c : candidates(mine, first))
    if (same_set(mine, c->ops)) return c->row;
  return 0;
}

table_identity identify_in_table(const space_group_type& spg) {
  if (spgr_info.empty()) set_spgr_info();
  saved_module_state keep;
  return identify_set(set_of(spg));
}

table_identity identify_type(const space_group_type& spg) {
  if (spgr_info.empty()) set_spgr_info();
  saved_module_state keep;
  return type_of_set(set_of(spg));
}

}  // namespace vorx
