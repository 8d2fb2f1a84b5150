// Crystallography of the Wyckoff table: every text, expanded under the group
// of its setting, gives the published multiplicity and lies on the position of
// its letter; no two letters of a row share an orbit; and the rows of one
// group in two settings (origin choices, hexagonal and rhombohedral axes, cell
// choices) describe the same positions under the published relations between
// the settings.
//
// The groups come from wyckoff_orbits.txt, written by tools/gen_wyckoff_table.py
// from cctbx: the operators of each setting, and for each letter its
// multiplicity and the locus cctbx gives it. Everything is exact: coordinates
// and translations in 24ths of a cell edge.
#include "vorx/symmetry/tables/wyckoff_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int den = 24;

// A locus: point = (a * (x,y,z) + b) / 24, or an operator when a holds 24
// times its rotation.
struct affine {
  std::array<std::array<int, 3>, 3> a{};
  std::array<int, 3> b{};
  auto operator<=>(const affine&) const = default;
};

// Reads "x,2x,1/4", "-x+y,-x,z+1/3", "x+1/2,y+1/2,z" and the like.
std::optional<affine> parse_triplet(std::string_view text) {
  affine r;
  int comp = 0;
  std::size_t i = 0;
  while (comp < 3) {
    bool any = false;
    while (i < text.size() && text[i] != ',') {
      int sign = 1;
      if (text[i] == '+' || text[i] == '-') sign = text[i++] == '-' ? -1 : 1;
      long num = 1, q = 1;
      bool has_num = false;
      if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        num = std::strtol(text.data() + i, nullptr, 10);
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        has_num = true;
        if (i < text.size() && text[i] == '/') {
          ++i;
          q = std::strtol(text.data() + i, nullptr, 10);
          while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        }
      }
      if (q == 0 || (den * num) % q != 0) return std::nullopt;
      const int value = static_cast<int>(sign * den * num / q);
      if (i < text.size() && (text[i] == 'x' || text[i] == 'y' || text[i] == 'z')) {
        r.a[comp][text[i] - 'x'] += value;
        ++i;
      } else if (has_num) {
        r.b[comp] += value;
      } else {
        return std::nullopt;
      }
      any = true;
    }
    if (!any) return std::nullopt;
    ++comp;
    if (comp < 3) {
      if (i >= text.size()) return std::nullopt;
      ++i;
    }
  }
  if (i != text.size()) return std::nullopt;
  return r;
}

int mod24(int v) { return ((v % den) + den) % den; }

// An operator as an integer rotation and a translation in 24ths.
struct op {
  std::array<std::array<int, 3>, 3> r{};
  std::array<int, 3> t{};
};

affine apply(const op& g, const affine& l) {
  affine out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out.a[i][j] += g.r[i][k] * l.a[k][j];
    out.b[i] = g.t[i];
    for (int k = 0; k < 3; ++k) out.b[i] += g.r[i][k] * l.b[k];
  }
  return out;
}

int rank(const affine& l) {
  double m[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = l.a[i][j];
  int r = 0;
  for (int c = 0; c < 3 && r < 3; ++c) {
    int p = -1;
    for (int i = r; i < 3; ++i)
      if (m[i][c] != 0.0) p = i;
    if (p < 0) continue;
    for (int j = 0; j < 3; ++j) std::swap(m[r][j], m[p][j]);
    for (int i = 0; i < 3; ++i)
      if (i != r) {
        const double f = m[i][c] / m[r][c];
        for (int j = 0; j < 3; ++j) m[i][j] -= f * m[r][j];
      }
    ++r;
  }
  return r;
}

// A locus with the small integer vectors normal to its directions: a point
// family lies on it, modulo whole cell translations, when every such vector
// annihilates the family's directions and gives an integer with its offset.
struct locus {
  affine l;
  int dim = 0;
  std::vector<std::array<int, 3>> normals;

  explicit locus(const affine& a) : l(a), dim(rank(a)) {
    for (int u = -4; u <= 4; ++u)
      for (int v = -4; v <= 4; ++v)
        for (int w = -4; w <= 4; ++w) {
          if (u == 0 && v == 0 && w == 0) continue;
          const std::array<int, 3> n{u, v, w};
          bool normal = true;
          for (int j = 0; j < 3 && normal; ++j) normal = n[0] * a.a[0][j] + n[1] * a.a[1][j] + n[2] * a.a[2][j] == 0;
          if (normal) normals.push_back(n);
        }
  }

  bool holds(const affine& f) const {
    for (const auto& n : normals) {
      for (int j = 0; j < 3; ++j)
        if (n[0] * f.a[0][j] + n[1] * f.a[1][j] + n[2] * f.a[2][j] != 0) return false;
      if (mod24(n[0] * (f.b[0] - l.b[0]) + n[1] * (f.b[1] - l.b[1]) + n[2] * (f.b[2] - l.b[2])) != 0) return false;
    }
    return true;
  }
};

struct letter_data {
  int multiplicity;
  std::string published;
};

struct group_row {
  int row = 0, number = 0, order = 0;
  std::string key, setting;
  std::vector<op> ops;  // every operator: cosets times centring translations
  std::vector<letter_data> letters;

  // Images of a locus under the group, offsets reduced into the cell: their
  // number is the multiplicity of a general point of the locus.
  std::set<affine> orbit(const affine& l) const {
    std::set<affine> out;
    for (const auto& g : ops) {
      affine im = apply(g, l);
      for (int& v : im.b) v = mod24(v);
      out.insert(im);
    }
    return out;
  }

  bool same_position(const affine& a, const locus& other) const {
    if (rank(a) != other.dim) return false;
    for (const auto& g : ops)
      if (other.holds(apply(g, a))) return true;
    return false;
  }
};

op to_op(const affine& a) {
  op g;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) g.r[i][j] = a.a[i][j] / den;
    g.t[i] = a.b[i];
  }
  return g;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (std::size_t b = 0;;) {
    const std::size_t e = s.find(sep, b);
    out.push_back(s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    if (e == std::string_view::npos) return out;
    b = e + 1;
  }
}

const std::vector<group_row>& groups() {
  static const std::vector<group_row> all = [] {
    std::vector<group_row> out;
    std::ifstream in(std::string(TESS_TEST_DIR) + "/wyckoff_orbits.txt");
    std::string line;
    std::vector<affine> cosets, centring;
    auto finish = [&] {
      if (out.empty()) return;
      for (const auto& s : cosets)
        for (const auto& c : centring) {
          op g = to_op(s);
          for (int i = 0; i < 3; ++i) g.t[i] += c.b[i];
          out.back().ops.push_back(g);
        }
    };
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const auto f = split(line, '|');
      if (f[0] == "R") {
        finish();
        group_row g;
        g.row = std::stoi(std::string(f[1]));
        g.key = f[2];
        g.number = std::stoi(std::string(f[3]));
        g.setting = f[4];
        g.order = std::stoi(std::string(f[5]));
        out.push_back(g);
        cosets.clear();
        centring.clear();
      } else if (f[0] == "L" || f[0] == "S") {
        for (std::size_t i = 1; i < f.size(); ++i) {
          const auto a = parse_triplet(f[i]);
          if (!a) throw std::runtime_error("bad operator " + line);
          (f[0] == "L" ? centring : cosets).push_back(*a);
        }
      } else if (f[0] == "W") {
        out.back().letters.push_back({std::stoi(std::string(f[1])), std::string(f[2])});
      }
    }
    finish();
    return out;
  }();
  return all;
}

affine text_locus(const vorx::wyckoff_table_row& row, int k) {
  const auto a = parse_triplet(row.representatives[k]);
  EXPECT_TRUE(a.has_value()) << row.hm_symbol << " " << row.representatives[k];
  return a.value_or(affine{});
}

const group_row& group_of(int row) { return groups().at(static_cast<std::size_t>(row - 1)); }

TEST(WyckoffOrbits, FixtureCoversEveryRowAndItsGroupIsClosed) {
  ASSERT_EQ(groups().size(), 273u);
  for (const auto& g : groups()) {
    const auto& row = vorx::wyckoff_table[g.row - 1];
    EXPECT_EQ(g.key, row.hm_symbol) << g.row;
    EXPECT_EQ(g.number, row.it_number) << g.key;
    EXPECT_EQ(static_cast<int>(g.letters.size()), row.special_count) << g.key;
    EXPECT_EQ(static_cast<int>(g.ops.size()), g.order) << g.key;
    // The orbit of a general point has the full order: the operators are
    // distinct modulo cell translations.
    const affine general = *parse_triplet("x,y,z");
    EXPECT_EQ(static_cast<int>(g.orbit(general).size()), g.order) << g.key;
  }
}

TEST(WyckoffOrbits, EveryTextHasItsLettersMultiplicityAndPosition) {
  for (const auto& g : groups()) {
    const auto& row = vorx::wyckoff_table[g.row - 1];
    int previous = 0;
    std::vector<affine> loci;
    for (int k = 0; k < row.special_count && k < static_cast<int>(g.letters.size()); ++k) {
      SCOPED_TRACE(g.key + " letter " + char('a' + k) + " " + row.representatives[k]);
      const affine t = text_locus(row, k);
      const int m = static_cast<int>(g.orbit(t).size());
      EXPECT_EQ(m, g.letters[k].multiplicity);
      EXPECT_LT(m, g.order) << "a special position has fewer points than the general one";
      EXPECT_EQ(g.order % m, 0);
      EXPECT_GE(m, previous) << "multiplicities never fall from one letter to the next";
      previous = m;
      const auto published = parse_triplet(g.letters[k].published);
      ASSERT_TRUE(published.has_value()) << g.letters[k].published;
      EXPECT_TRUE(g.same_position(t, locus(*published))) << "not on the position of " << g.letters[k].published;
      loci.push_back(t);
    }
    // No two letters describe one orbit.
    for (std::size_t j = 0; j < loci.size(); ++j) {
      const locus lj(loci[j]);
      for (std::size_t k = j + 1; k < loci.size(); ++k)
        EXPECT_FALSE(g.same_position(loci[k], lj)) << g.key << ": letters " << char('a' + j) << " and " << char('a' + k);
    }
  }
}

// Multiplicities as the Tables print them, against the orbits computed here.
TEST(WyckoffOrbits, PublishedMultiplicities) {
  struct mult_case { const char* key; std::vector<int> mult; };
  const mult_case cases[] = {
      {"P M -3 M", {1, 1, 3, 3, 6, 6, 8, 12, 12, 12, 24, 24, 24}},
      {"F D -3 M", {8, 8, 16, 16, 32, 48, 96, 96}},
      {"F D -3 C:1", {16, 32, 32, 48, 64, 96, 96}},
      {"P N -3 M:1", {2, 4, 4, 6, 8, 12, 12, 24, 24, 24, 24}},
      {"F M -3 C", {8, 8, 24, 24, 48, 48, 64, 96, 96}},
      {"I 41 3 2", {8, 8, 12, 12, 16, 24, 24, 24}},
      {"P 21 3", {4}},
      {"P 3 1 2", {1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3}},
      {"P -3 1 M", {1, 1, 2, 2, 2, 3, 3, 4, 6, 6, 6}},
      {"R -3 C", {6, 6, 12, 18, 18}},
      {"R -3 C:R", {2, 2, 4, 6, 6}},
      {"R -3 M:R", {1, 1, 2, 3, 3, 6, 6, 6}},
      {"P 6/M M M", {1, 1, 2, 2, 2, 3, 3, 4, 6, 6, 6, 6, 6, 12, 12, 12, 12}},
      {"P 6 2 2", {1, 1, 2, 2, 2, 3, 3, 4, 6, 6, 6, 6, 6}},
      {"P 61 2 2", {6, 6}},
  };
  for (const auto& c : cases) {
    const int r = vorx::wyckoff_row_of(c.key);
    ASSERT_NE(r, 0) << c.key;
    const auto& row = vorx::wyckoff_table[r - 1];
    ASSERT_EQ(row.special_count, static_cast<int>(c.mult.size())) << c.key;
    for (int k = 0; k < row.special_count; ++k)
      EXPECT_EQ(static_cast<int>(group_of(r).orbit(text_locus(row, k)).size()), c.mult[static_cast<std::size_t>(k)])
          << c.key << " letter " << char('a' + k);
  }
}

// Carries every text of row `from` by `carry` and checks that it lands on the
// position of the same letter in row `to`, under the group of `to`.
void expect_same_letters(int from, int to, const std::function<affine(const affine&)>& carry) {
  const auto& a = vorx::wyckoff_table[from - 1];
  const auto& b = vorx::wyckoff_table[to - 1];
  ASSERT_EQ(a.special_count, b.special_count) << a.hm_symbol << " / " << b.hm_symbol;
  for (int k = 0; k < a.special_count; ++k) {
    const affine moved = carry(text_locus(a, k));
    EXPECT_TRUE(group_of(to).same_position(moved, locus(text_locus(b, k))))
        << a.hm_symbol << " letter " << char('a' + k) << " " << a.representatives[k] << " is not on "
        << b.hm_symbol << " " << b.representatives[k];
  }
}

// A point p1 of origin choice 1 is p2 = p1 - s in origin choice 2.
TEST(WyckoffOrbits, OriginChoicePairsShareTheirLetters) {
  struct shift { int number; int s[3]; };  // s in 24ths
  const shift shifts[] = {
      {48, {-6, -6, -6}}, {50, {6, 6, 0}},    {59, {6, 6, 0}},    {68, {0, 6, 6}},    {70, {3, 3, 3}},
      {85, {6, -6, 0}},   {86, {6, 6, 6}},    {88, {0, 6, 3}},    {125, {6, 6, 0}},   {126, {6, 6, 6}},
      {129, {6, -6, 0}},  {130, {6, -6, 0}},  {133, {6, -6, 6}},  {134, {6, -6, 6}},  {137, {6, -6, 6}},
      {138, {6, -6, 6}},  {141, {0, -6, 3}},  {142, {0, -6, 3}},  {201, {6, 6, 6}},   {203, {3, 3, 3}},
      {222, {6, 6, 6}},   {224, {6, 6, 6}},   {227, {3, 3, 3}},   {228, {9, 9, 9}}};
  for (const auto& s : shifts) {
    const int r1 = vorx::wyckoff_row_of(s.number, "1"), r2 = vorx::wyckoff_row_of(s.number, "2");
    ASSERT_TRUE(r1 != 0 && r2 != 0) << s.number;
    expect_same_letters(r1, r2, [&](const affine& l) {
      affine m = l;
      for (int i = 0; i < 3; ++i) m.b[i] -= s.s[i];
      return m;
    });
  }
}

// From rhombohedral to hexagonal (obverse) axes:
// x' = (2x - y - z)/3, y' = (x + y - 2z)/3, z' = (x + y + z)/3.
TEST(WyckoffOrbits, RhombohedralRowsShareTheLettersOfTheirHexagonalRows) {
  const int m[3][3] = {{2, -1, -1}, {1, 1, -2}, {1, 1, 1}};
  for (int number : {146, 148, 155, 160, 161, 166, 167}) {
    const int h = vorx::wyckoff_row_of(number, "H"), r = vorx::wyckoff_row_of(number, "R");
    ASSERT_TRUE(h != 0 && r != 0) << number;
    expect_same_letters(r, h, [&](const affine& l) {
      affine out;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          int v = 0;
          for (int k = 0; k < 3; ++k) v += m[i][k] * l.a[k][j];
          EXPECT_EQ(v % 3, 0);
          out.a[i][j] = v / 3;
        }
        int v = 0;
        for (int k = 0; k < 3; ++k) v += m[i][k] * l.b[k];
        EXPECT_EQ(v % 3, 0);
        out.b[i] = v / 3;
      }
      return out;
    });
  }
}

// From cell choice 1 to 2: x' = -z, y' = y, z' = x - z; to 3: x' = z - x,
// y' = y, z' = -x.
TEST(WyckoffOrbits, CellChoicesShareTheirLetters) {
  const int to2[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, -1}};
  const int to3[3][3] = {{-1, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  for (int number : {5, 8, 12, 13, 14, 15}) {
    const int r1 = vorx::wyckoff_row_of(number, "b1");
    ASSERT_NE(r1, 0) << number;
    for (int choice : {2, 3}) {
      const auto& m = choice == 2 ? to2 : to3;
      const int r = vorx::wyckoff_row_of(number, choice == 2 ? "b2" : "b3");
      ASSERT_EQ(r, r1 + choice - 1) << number;
      expect_same_letters(r1, r, [&](const affine& l) {
        op g;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) g.r[i][j] = m[i][j];
        return apply(g, l);
      });
    }
  }
}

// Under "P 6 2 2" the table's x,-x,0 and x,-x,1/2 give the orbits that the
// Tables print as x,2x,0 and x,2x,1/2.
TEST(WyckoffOrbits, HexagonalAxesOfP622AreThoseOfTheTables) {
  const int r = vorx::wyckoff_row_of("P 6 2 2");
  ASSERT_EQ(r, 214);
  const auto& row = vorx::wyckoff_table[r - 1];
  const auto& g = group_of(r);
  EXPECT_TRUE(g.same_position(text_locus(row, 11), locus(*parse_triplet("x,2x,0"))));
  EXPECT_TRUE(g.same_position(text_locus(row, 12), locus(*parse_triplet("x,2x,1/2"))));
}

TEST(WyckoffOrbits, TripletReaderOfThisTest) {
  const auto a = parse_triplet("-x+y,2x,z+1/3");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->a[0], (std::array<int, 3>{-24, 24, 0}));
  EXPECT_EQ(a->a[1], (std::array<int, 3>{48, 0, 0}));
  EXPECT_EQ(a->b[2], 8);
  EXPECT_FALSE(parse_triplet("x,y").has_value());
  EXPECT_FALSE(parse_triplet("x,,z").has_value());
  EXPECT_FALSE(parse_triplet("x,y,1/5").has_value());
}

}  // namespace
