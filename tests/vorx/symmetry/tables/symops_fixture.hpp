// tests/vorx/symmetry/tables/symops_fixture.hpp: exact symmetry operators for
// the table tests and, through symm_fixture.hpp, the space-group tests.
// Rotations are integer matrices, translations whole 24ths of a cell edge
// reduced into [0, 24), so groups compare as plain sets. The triplet reader,
// the closure and the small Hall-symbol reader here are the tests' own: they
// check the library against crystallography, not against its own code.
#ifndef TESTS_VORX_SYMMETRY_TABLES_SYMOPS_FIXTURE_HPP
#define TESTS_VORX_SYMMETRY_TABLES_SYMOPS_FIXTURE_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace symops {

inline constexpr int den = 24;

inline int mod_den(int v) { return ((v % den) + den) % den; }

// x' = r x + t/24, r row-major (r[3 i + j] is row i, column j).
struct op {
  std::array<int, 9> r{};
  std::array<int, 3> t{};
  friend bool operator==(const op&, const op&) = default;
  friend auto operator<=>(const op&, const op&) = default;
};

inline op identity() { return {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}}; }

inline op translation(int a, int b, int c) { return {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {mod_den(a), mod_den(b), mod_den(c)}}; }

inline bool is_identity_rotation(const op& o) { return o.r == identity().r; }

inline std::array<int, 9> negated(std::array<int, 9> r) {
  for (int& v : r) v = -v;
  return r;
}

// a after b: x -> a(b(x)).
inline op compose(const op& a, const op& b) {
  op c;
  for (int i = 0; i < 3; ++i) {
    int t = a.t[i];
    for (int j = 0; j < 3; ++j) {
      int s = 0;
      for (int k = 0; k < 3; ++k) s += a.r[3 * i + k] * b.r[3 * k + j];
      c.r[3 * i + j] = s;
      t += a.r[3 * i + j] * b.t[j];
    }
    c.t[i] = mod_den(t);
  }
  return c;
}

// Coordinate triplet such as "-x+y,y+1/2,-z+3/4", "X,2y,z+1" or the locus
// "x,x,1/4": letters of either case with integer factors, and integers or
// fractions whose value is a whole number of 24ths (blanks ignored). False
// for anything else.
inline bool parse_triplet(std::string_view text, op& o) {
  o = op{};
  int comp = 0;
  std::size_t i = 0;
  const auto letter = [](char c) { return c == 'x' || c == 'y' || c == 'z' || c == 'X' || c == 'Y' || c == 'Z'; };
  while (comp < 3) {
    int sign = 1;
    while (i < text.size() && text[i] != ',') {
      const char c = text[i];
      if (c == ' ') {
        ++i;
      } else if (c == '+' || c == '-') {
        sign = c == '-' ? -1 : 1;
        ++i;
      } else if (letter(c)) {
        o.r[3 * comp + ((c | 0x20) - 'x')] += sign;
        sign = 1;
        ++i;
      } else if (c >= '0' && c <= '9') {
        int num = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') num = 10 * num + (text[i++] - '0');
        if (i < text.size() && letter(text[i])) {
          o.r[3 * comp + ((text[i] | 0x20) - 'x')] += sign * num;
          ++i;
        } else {
          int d = 1;
          if (i < text.size() && text[i] == '/') {
            ++i;
            d = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') d = 10 * d + (text[i++] - '0');
          }
          if (d == 0 || (den * num) % d != 0) return false;
          o.t[comp] = mod_den(o.t[comp] + sign * den * num / d);
        }
        sign = 1;
      } else {
        return false;
      }
    }
    ++comp;
    if (comp < 3) {
      if (i >= text.size()) return false;
      ++i;  // the comma
    }
  }
  return i >= text.size();
}

// The same, for texts that must be triplets.
inline op parse_triplet(std::string_view text) {
  op o;
  if (!parse_triplet(text, o)) throw std::runtime_error("bad triplet: " + std::string(text));
  return o;
}

// Closure of a set of generators under composition, as a sorted set.
inline std::vector<op> closure(const std::vector<op>& gens) {
  std::set<op> group{identity()};
  std::vector<op> todo{identity()};
  while (!todo.empty()) {
    op a = todo.back();
    todo.pop_back();
    for (const op& g : gens) {
      op c = compose(g, a);
      if (group.insert(c).second) {
        todo.push_back(c);
        if (group.size() > 1000) throw std::runtime_error("group does not close");
      }
    }
  }
  return {group.begin(), group.end()};
}

inline std::vector<op> pure_translations(const std::vector<op>& group) {
  std::vector<op> t;
  for (const op& o : group)
    if (is_identity_rotation(o)) t.push_back(o);
  return t;
}

// Centring translations of a lattice letter, in 24ths, the null vector first.
// "R" is the obverse setting on hexagonal axes.
inline std::vector<op> lattice_translations(char letter) {
  switch (letter) {
    case 'P': return {identity()};
    case 'A': return {identity(), translation(0, 12, 12)};
    case 'B': return {identity(), translation(12, 0, 12)};
    case 'C': return {identity(), translation(12, 12, 0)};
    case 'I': return {identity(), translation(12, 12, 12)};
    case 'R': return {identity(), translation(16, 8, 8), translation(8, 16, 16)};
    case 'F': return {identity(), translation(0, 12, 12), translation(12, 0, 12), translation(12, 12, 0)};
    default: throw std::runtime_error(std::string("bad lattice letter ") + letter);
  }
}

// The group of a Hall symbol, e.g. "-P 2ybc", "P 31 2c (0 0 1)", "-P 3* 2n".
// Covers the notation of the settings table: rotation orders 1, 2, 3, 4, 6
// with screw subscripts, axes x y z ' " *, translation letters a b c n u v w d,
// the default axes of the second and third operators, and an origin shift
// in twelfths.
inline std::vector<op> hall_group(std::string_view symbol) {
  auto fail = [&] { throw std::runtime_error("bad Hall symbol: " + std::string(symbol)); };
  std::string s(symbol);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::array<int, 3> shift{};  // in 24ths
  if (auto p = s.find('('); p != std::string::npos) {
    int v[3], n = 0;
    std::size_t i = p + 1;
    while (n < 3) {
      while (i < s.size() && s[i] == ' ') ++i;
      int sign = 1;
      if (i < s.size() && s[i] == '-') sign = -1, ++i;
      if (i >= s.size() || s[i] < '0' || s[i] > '9') fail();
      int a = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') a = 10 * a + (s[i++] - '0');
      v[n++] = sign * a;
    }
    for (int k = 0; k < 3; ++k) shift[k] = 2 * v[k];  // twelfths to 24ths
    s.resize(p);
  }
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < s.size();) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) tokens.emplace_back(s.substr(i, j - i));
    i = j;
  }
  if (tokens.empty()) fail();

  std::vector<op> gens;
  std::string lat = tokens[0];
  bool centric = false;
  if (!lat.empty() && lat[0] == '-') centric = true, lat.erase(0, 1);
  if (lat.size() != 1) fail();
  for (const op& t : lattice_translations(lat[0])) gens.push_back(t);
  if (centric) gens.push_back({negated(identity().r), {0, 0, 0}});

  using mat = std::array<int, 9>;
  const mat m1 = identity().r;
  const mat m2z{-1, 0, 0, 0, -1, 0, 0, 0, 1}, m2x{1, 0, 0, 0, -1, 0, 0, 0, -1}, m2y{-1, 0, 0, 0, 1, 0, 0, 0, -1};
  const mat m3z{0, -1, 0, 1, -1, 0, 0, 0, 1}, m3d{0, 0, 1, 1, 0, 0, 0, 1, 0};
  const mat m4z{0, -1, 0, 1, 0, 0, 0, 0, 1}, m4x{1, 0, 0, 0, 0, -1, 0, 1, 0}, m4y{0, 0, 1, 0, 1, 0, -1, 0, 0};
  const mat m6z{1, -1, 0, 1, 0, 0, 0, 0, 1};
  const mat m2p{0, -1, 0, -1, 0, 0, 0, 0, -1}, m2pp{0, 1, 0, 1, 0, 0, 0, 0, -1};  // 2' and 2" about z

  int previous_order = 0;
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    const std::string& tok = tokens[k];
    std::size_t i = 0;
    bool improper = false;
    if (tok[i] == '-') improper = true, ++i;
    if (i >= tok.size()) fail();
    const int order = tok[i++] - '0';
    int screw = 0;
    if (i < tok.size() && tok[i] >= '1' && tok[i] <= '5') screw = tok[i++] - '0';
    char axis = 0;
    if (i < tok.size() && (tok[i] == 'x' || tok[i] == 'y' || tok[i] == 'z' || tok[i] == '\'' || tok[i] == '"' || tok[i] == '*'))
      axis = tok[i++];
    if (axis == 0) {
      if (k == 1) axis = 'z';
      else if (k == 2 && order == 2) axis = (previous_order == 2 || previous_order == 4) ? 'x' : '\'';
      else if (k == 3 && order == 3) axis = '*';
      else axis = 'z';
    }
    mat m{};
    switch (order) {
      case 1: m = m1; break;
      case 2: m = axis == 'x' ? m2x : axis == 'y' ? m2y : axis == '\'' ? m2p : axis == '"' ? m2pp : m2z; break;
      case 3: m = axis == '*' ? m3d : m3z; if (axis != '*' && axis != 'z') fail(); break;
      case 4: m = axis == 'x' ? m4x : axis == 'y' ? m4y : m4z; break;
      case 6: m = m6z; if (axis != 'z') fail(); break;
      default: fail();
    }
    if (improper) m = negated(m);
    std::array<int, 3> t{};
    if (screw) {
      const int f = den * screw / order;
      if (axis == 'x') t[0] = f;
      else if (axis == 'y') t[1] = f;
      else if (axis == 'z') t[2] = f;
      else fail();
    }
    for (; i < tok.size(); ++i) {
      switch (tok[i]) {
        case 'a': t[0] += 12; break;
        case 'b': t[1] += 12; break;
        case 'c': t[2] += 12; break;
        case 'n': t[0] += 12, t[1] += 12, t[2] += 12; break;
        case 'u': t[0] += 6; break;
        case 'v': t[1] += 6; break;
        case 'w': t[2] += 6; break;
        case 'd': t[0] += 6, t[1] += 6, t[2] += 6; break;
        default: fail();
      }
    }
    gens.push_back({m, {mod_den(t[0]), mod_den(t[1]), mod_den(t[2])}});
    previous_order = order;
  }

  std::vector<op> group = closure(gens);
  if (shift != std::array<int, 3>{}) {
    // The operators are written for the shifted origin: t' = t + (I - R) v.
    for (op& o : group)
      for (int i = 0; i < 3; ++i) {
        int rv = 0;
        for (int j = 0; j < 3; ++j) rv += o.r[3 * i + j] * shift[j];
        o.t[i] = mod_den(o.t[i] + shift[i] - rv);
      }
    std::sort(group.begin(), group.end());
  }
  return group;
}

// The generators of a generator-table row: its text from column 13, split at
// the semicolons.
inline std::vector<op> generator_ops(std::string_view list) {
  std::vector<op> gens;
  std::size_t b = 0;
  while (b <= list.size()) {
    std::size_t e = list.find(';', b);
    if (e == std::string_view::npos) e = list.size();
    std::string_view item = list.substr(b, e - b);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) gens.push_back(parse_triplet(item));
    b = e + 1;
  }
  return gens;
}

}  // namespace symops

#endif
