// The static symmetry tables: names by number, and the operations of m-3m
// and 6/mmm, whose texts in every notation must describe the same matrices.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "symops_fixture.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace {

using vorx::trim_right;

// Rotation of a coordinate text such as "( x,-y, z)" or "(-x+y,-x  , z)".
vorx::mat3i rotation_of(std::string_view text) {
  std::string s(text);
  std::string inner;
  for (char c : s)
    if (c != '(' && c != ')' && c != ' ') inner.push_back(c);
  // The reader skips blanks but refuses parentheses, so those have to be removed first. It throws
  // on text it cannot read, including the empty text of an out-of-range index, so such an entry
  // fails the test instead of giving a zero matrix.
  const symops::op o = symops::parse_triplet(inner);
  vorx::mat3i m;
  // Indices are zero-based here, unlike those of the three-index mod6, and the translation is
  // dropped. "( z, x, y)" gives the rows 0 0 1, 1 0 0 and 0 1 0.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = o.r[3 * i + j];
  return m;
}

vorx::mat3i negated(vorx::mat3i m) {
  // The matrix was passed by value, so the caller's copy keeps its signs.
  for (auto& v : m.a) v = -v;
  return m;
}

std::string compact(std::string_view text) {
  // Signs, commas and term order survive: "( x,-y, z)" becomes "x,-y,z", but "x-y" and "-y+x"
  // would still differ.
  std::string r;
  for (char c : text)
    if (c != '(' && c != ')' && c != ' ') r.push_back(c);
  return r;
}

int determinant(const vorx::mat3i& m) {
  // Expansion along the first row in exact integers; 1 means a proper rotation, -1 one combined
  // with the inversion.
  return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
         m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// First entry (1-based) whose text, without blanks at either end, equals t.
int find_entry(std::string_view (*table)(int), int count, std::string_view t) {
  for (int n = 1; n <= count; ++n)
    if (vorx::trim_both(table(n)) == t) return n;
  // Entries count from 1, so 0 can only mean that nothing matched.
  return 0;
}

TEST(StaticTables, NamesByNumber) {
  EXPECT_EQ(vorx::laue_class(1), "-1   ");
  EXPECT_EQ(vorx::laue_class(6), "-3 R ");
  EXPECT_EQ(vorx::laue_class(16), "m3m  ");
  EXPECT_EQ(vorx::point_group(42), "-3m1 ");
  EXPECT_EQ(vorx::sys_cry(3), "Orthorhombic");
  EXPECT_EQ(vorx::sys_cry(7), "Cubic       ");
  // The lattice texts are 51 characters wide: 12 written here plus 39 blanks, or 41 plus 10 for R.
  EXPECT_EQ(vorx::latt(1), "  P: { 000 }" + std::string(39, ' '));
  EXPECT_EQ(vorx::latt(6), "  R: { 000; 2/3 1/3 1/3; 1/3 2/3 2/3   }+" + std::string(10, ' '));
  EXPECT_EQ(vorx::latt(7), "  F: { 000;  0  1/2 1/2; 1/2  0  1/2; 1/2 1/2  0 }+");
  EXPECT_EQ(vorx::latt(8), "  Z: { 000;  Unconventional Z-centering vectors  }+");
  // An index just below or just above the range gives an empty text.
  for (int n : {0, 17}) EXPECT_TRUE(vorx::laue_class(n).empty()) << n;
  EXPECT_TRUE(vorx::point_group(43).empty());
  EXPECT_TRUE(vorx::x_oh(49).empty());

  EXPECT_EQ(find_entry(vorx::point_group, 42, "m3m"), 41);  // the alternative form of 39
  EXPECT_EQ(vorx::point_group(39), "m-3m ");
  // The whole text has to match, so the search passes over "-3m" at entry 23.
  EXPECT_EQ(find_entry(vorx::point_group, 42, "-3m1"), 42);
  EXPECT_EQ(vorx::point_group(23), "-3m  ");
  EXPECT_EQ(find_entry(vorx::laue_class, 16, "m3"), 15);
  EXPECT_EQ(find_entry(vorx::laue_class, 16, "-3m1"), 9);
}

TEST(StaticTables, OperationTextsDescribeTheRotationsOfMod6) {
  // mod6 stores proper rotations only: 1 to 24 for the cubic group, 25 to 36 for the hexagonal
  // one. The second half of a text table is the first half times the inversion.
  for (int k = 1; k <= 24; ++k) {
    EXPECT_EQ(rotation_of(vorx::x_oh(k)), vorx::mod6(k)) << k;
    EXPECT_EQ(rotation_of(vorx::x_oh(24 + k)), negated(vorx::mod6(k))) << k;
    // The two comparisons above only relate text and matrix; the determinant also rules out both
    // being improper together.
    EXPECT_EQ(determinant(vorx::mod6(k)), 1) << k;
  }
  for (int k = 1; k <= 12; ++k) {
    EXPECT_EQ(rotation_of(vorx::x_d6h(k)), vorx::mod6(24 + k)) << k;
    EXPECT_EQ(rotation_of(vorx::x_d6h(12 + k)), negated(vorx::mod6(24 + k))) << k;
    EXPECT_EQ(determinant(vorx::mod6(24 + k)), 1) << k;
  }
  // Element (k, i, j) is row i, column j.
  EXPECT_EQ(vorx::mod6(5, 1, 3), 1);
  EXPECT_EQ(vorx::mod6(5, 2, 1), 1);
  EXPECT_EQ(vorx::mod6(5, 3, 2), 1);
  EXPECT_EQ(vorx::mod6(26, 2, 1), 1);
  EXPECT_EQ(vorx::mod6(26, 2, 2), -1);
  // Matrix 36 is the last, and an index beyond it reads as 0.
  EXPECT_EQ(vorx::mod6(37, 1, 1), 0);

  // The rotations are distinct and closed under products: the groups 432 and 622.
  for (int first : {1, 25}) {
    const int count = first == 1 ? 24 : 12;
    std::set<std::array<int32_t, 9>> set;
    for (int k = first; k < first + count; ++k) {
      std::array<int32_t, 9> a{};
      for (int q = 0; q < 9; ++q) a[static_cast<std::size_t>(q)] = vorx::mod6(k).a[q];
      set.insert(a);
    }
    EXPECT_EQ(set.size(), static_cast<std::size_t>(count));
    for (int k = first; k < first + count; ++k)
      for (int l = first; l < first + count; ++l) {
        // A finite set of invertible matrices closed under products is a group, so identity and
        // inverses need no check of their own.
        const vorx::mat3i p = vorx::mod6(k) * vorx::mod6(l);
        std::array<int32_t, 9> a{};
        for (int q = 0; q < 9; ++q) a[static_cast<std::size_t>(q)] = p.a[q];
        EXPECT_EQ(set.count(a), 1u) << k << " * " << l;
      }
  }
}

TEST(StaticTables, TextFormsOfTheOperations) {
  EXPECT_EQ(vorx::x_oh(5), "( z, x, y)");
  EXPECT_EQ(vorx::x_d6h(2), "(  -y, x-y, z)");
  EXPECT_EQ(vorx::intsymoh(25), " -1           ");
  EXPECT_EQ(vorx::intsymd6h(11), "  2 ( x,2x, 0)");
  EXPECT_EQ(vorx::kov_oh(6), "h10");
  EXPECT_EQ(vorx::kov_d6h(2), " h3");
  EXPECT_EQ(vorx::ml_d6h(7), " 9");
  EXPECT_EQ(vorx::bc_d6h(10), "C`_23");
  EXPECT_EQ(vorx::zak_oh(12), "C(-2xy-z)_3");
  EXPECT_EQ(vorx::zak_d6h(3), "C(2z)_3");

  for (int k = 1; k <= 48; ++k) {
    const std::string kov(vorx::trim_both(vorx::kov_oh(k)));
    // Indexing an empty std::string at 0 yields a null character, so a blank entry fails here
    // without reading out of bounds.
    EXPECT_EQ(kov[0], 'h') << k;
    // The identity and the inversion have no element location.
    const bool bare = k == 1 || k == 25;
    EXPECT_EQ(vorx::intsymoh(k).find('(') == std::string_view::npos, bare) << k;
  }
  // Kovalev and Miller-Love numbers each run over the whole group once.
  using table_fn = std::string_view (*)(int);
  const std::pair<table_fn, int> numbered[] = {{vorx::ml_oh, 48}, {vorx::ml_d6h, 24}};
  for (auto [table, count] : numbered) {
    std::set<int> seen;
    for (int k = 1; k <= count; ++k) seen.insert(std::stoi(std::string(table(k))));
    // As many distinct values as entries, with smallest 1 and largest count, leave no gap: the
    // numbers are a permutation of 1 to count.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), count);
  }
}

TEST(StaticTables, LitvinTablesFollowLitvinsOrder) {
  // The reference operation at each Litvin number.
  const int cubic[48] = {1,  4,  3,  2,  9,  11, 10, 12, 5,  6,  8,  7,  14, 16, 15, 13, 19, 18, 20, 17, 24, 23, 22, 21,
                         25, 28, 27, 26, 33, 35, 34, 36, 29, 30, 32, 31, 38, 40, 39, 37, 43, 42, 44, 41, 48, 47, 46, 45};
  const int hex[24] = {1, 6, 2, 4, 3, 5, 8, 12, 7, 11, 9, 10, 13, 18, 14, 16, 15, 17, 20, 24, 19, 23, 21, 22};
  for (int n = 1; n <= 48; ++n) {
    // The array turns a Litvin number into the reference index. Number 5 gives cubic[4] = 9, so
    // x_oh(9) must read "y,z,x" and ml_oh(9) must be 5.
    const int k = cubic[n - 1];
    EXPECT_EQ(trim_right(vorx::litvin_point_op(n)), compact(vorx::x_oh(k))) << n;
    EXPECT_EQ(std::stoi(std::string(vorx::ml_oh(k))), n) << n;  // Litvin number = Miller-Love number
  }
  for (int n = 1; n <= 24; ++n) {
    const int k = hex[n - 1];
    EXPECT_EQ(trim_right(vorx::litvin_point_op_hex(n)), compact(vorx::x_d6h(k))) << n;
    EXPECT_EQ(std::stoi(std::string(vorx::ml_d6h(k))), n) << n;
  }
  EXPECT_EQ(trim_right(vorx::litvin_point_op(5)), "y,z,x");
  EXPECT_EQ(trim_right(vorx::litvin_point_op_hex(2)), "x-y,x,z");
  const char* labels[] = {"1", "2x", "2y", "2z", "3xyz-1", "3xy-z"};
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(trim_right(vorx::litvin_point_op_label(n)), labels[n - 1]) << n;
  EXPECT_EQ(trim_right(vorx::litvin_point_op_label(25)), "-1");
  EXPECT_EQ(trim_right(vorx::litvin_point_op_label(48)), "-4y");
  const char* hex_labels[] = {"1",  "6z", "3z", "2z",  "3z-1",  "6z-1", "2x", "21",  "2xy", "22", "2y", "23",
                              "-1", "-6z", "-3z", "mz", "-3z-1", "-6z-1", "mx", "m1", "mxy", "m2", "my", "m3"};
  // Label n + 12 is label n combined with the inversion, which turns a twofold axis into a mirror:
  // "2z" at 4 becomes "mz" at 16.
  for (int n = 1; n <= 24; ++n) EXPECT_EQ(trim_right(vorx::litvin_point_op_hex_label(n)), hex_labels[n - 1]) << n;
}

TEST(StaticTables, MomentAndDisplacementTexts) {
  for (int n = 1; n <= 72; ++n) {
    const std::string_view m = vorx::magmat(n);
    // Replacing the moment components by coordinates gives the operation back.
    std::string as_coords;
    for (char c : m)
      if (c != 'M') as_coords.push_back(c);
    // The moment table holds the 48 cubic operations and then the 24 hexagonal ones, so 49 maps to
    // x_d6h(1) and 72 to x_d6h(24).
    const std::string_view x = n <= 48 ? vorx::x_oh(n) : vorx::x_d6h(n - 48);
    // Signs must equal those of the coordinates for improper operations too, with no extra factor
    // for the determinant.
    EXPECT_EQ(compact(as_coords), compact(x)) << n;
    std::string d(m);
    for (char& c : d)
      if (c == 'M') c = 'D';
    // Blanks are compared as well, so both tables must share one layout and differ only in the
    // letter.
    EXPECT_EQ(vorx::depmat(n), d) << n;
  }
  EXPECT_EQ(vorx::magmat(1), "( Mx, My, Mz)      ");
  EXPECT_EQ(vorx::magmat(49), "( Mx   ,    My, Mz)");
  EXPECT_EQ(vorx::depmat(61), "(-Dx   ,   -Dy,-Dz)");
}

}  // namespace
