// The space-group settings table: allocation and rewriting, the row order
// that later code addresses by position, and the rules the rows obey.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace {

using vorx::spgr_info;
using vorx::spgr_info_row;
using vorx::trim_right;

// Checks the global table that set_spgr_info fills, through the 1-based spgr_info_row and, in the
// lifecycle test, the zero-based spgr_info itself. The SettingsTable fixture refills the table
// before its tests, while the lifecycle test allocates and removes it by hand. The small helpers
// strip the blank padding, so most comparisons use bare text; checks on field widths and map keys
// use the raw padded fields. Several rules compare a row with its neighbours, so they depend on
// the ascending order by number that one of the tests establishes.
std::string hm(int row) { return std::string(trim_right(spgr_info_row(row).hm_symbol)); }
std::string hall(int row) { return std::string(trim_right(spgr_info_row(row).hall_symbol)); }
std::string code(int row) { return std::string(trim_right(spgr_info_row(row).setting_code)); }

class SettingsTable : public ::testing::Test {
 protected:
  // A repeated call rewrites the rows in place, so a test starts from the same values whichever
  // tests ran before it. There is no teardown, and the table stays allocated afterwards.
  void SetUp() override { vorx::set_spgr_info(); }
};

TEST(SettingsTableLifecycle, AllocatesOnceRewritesAndReallocatesAfterRemoval) {
  // The table is global and another test in the same process may have left it filled; removing it
  // first gives a known empty start.
  vorx::remove_spgr_info();
  EXPECT_TRUE(spgr_info.empty());
  vorx::set_spgr_info();
  // This must be an ASSERT: the lines below index element 0, which does not exist if the fill
  // failed.
  ASSERT_EQ(spgr_info.size(), 612u);
  const auto* rows = spgr_info.data();
  // This is the address of the Hall symbol's characters. Finding it unchanged after the second
  // fill shows that the row's text kept its buffer, not only that the table kept its storage.
  const auto* hm1 = spgr_info[0].hall_symbol.data();

  // A later call rewrites the rows in place: same storage, same values, even
  // after a reader scribbled on a row.
  spgr_info[0].hm_symbol = "X";
  // Index 3 is the upper limit in the first direction; for row 1 it is 24 and has to come back
  // after the rewrite.
  spgr_info[0].asu_limits[3] = 7;
  vorx::set_spgr_info();
  EXPECT_EQ(spgr_info.data(), rows);
  EXPECT_EQ(spgr_info[0].hall_symbol.data(), hm1);
  EXPECT_EQ(spgr_info[0].hm_symbol, "P 1         ");
  EXPECT_EQ(spgr_info[0].asu_limits[3], 24);

  vorx::remove_spgr_info();
  EXPECT_TRUE(spgr_info.empty());
  vorx::remove_spgr_info();  // nothing to free: no effect
  vorx::set_spgr_info();
  EXPECT_EQ(spgr_info.size(), 612u);
  // Row 612 is the last one, element 611 of spgr_info, so this also shows that the refill after a
  // removal reached the end.
  EXPECT_EQ(spgr_info_row(612).it_number, 230);
}

TEST_F(SettingsTable, FieldsArePaddedToTheirWidths) {
  for (int r = 1; r <= 612; ++r) {
    const auto& row = spgr_info_row(r);
    // The sizes include the padding, so the raw fields are read here; the trimming helpers would
    // hide a wrong width.
    EXPECT_EQ(row.hm_symbol.size(), 12u) << r;
    EXPECT_EQ(row.hall_symbol.size(), 16u) << r;
    EXPECT_EQ(row.setting_code.size(), 5u) << r;
  }
  // The longest symbols fill their fields exactly.
  EXPECT_EQ(spgr_info_row(478).hm_symbol, "P 42/N B C:1");
  EXPECT_EQ(spgr_info_row(507).hall_symbol, "P 32 2c (0 0 -1)");
  // A row without a setting code holds five blanks, which code() reduces to an empty string.
  EXPECT_EQ(spgr_info_row(1).setting_code, "     ");
}

TEST_F(SettingsTable, RowsPerNumberAndFamilyBlocks) {
  std::map<int, int> want;
  // Numbers start with one row, and the list below overrides those that have more.
  for (int n = 1; n <= 230; ++n) want[n] = 1;
  const std::pair<int, std::set<int>> counts[] = {
      {24, {9, 15}},
      {14, {12, 13, 14}},
      {12, {5, 7, 8, 68}},
      {9, {62}},
      {7, {1, 2, 63, 64}},
      {6, {11, 26, 28, 29, 30, 31, 33, 36, 38, 39, 40, 41, 46, 50, 51, 52, 53, 54, 57, 59, 60, 67, 74}},
      {4, {3, 4, 6, 10, 72}},
      {3, {17, 18, 20, 21, 25, 27, 32, 34, 35, 37, 42, 43, 44, 45, 49, 55, 56, 58, 65, 66, 201, 203, 222, 224, 227,
           228}},
      {2, {48, 61, 70, 73, 85, 86, 88, 90, 117, 122, 125, 126, 129, 130, 133, 134, 137, 138, 139, 141, 142, 146, 148,
           155, 160, 161, 166, 167, 200, 202, 204, 205, 206, 221, 223, 225, 226, 229, 230}},
  };
  // Counts down once per listed number, which checks the list itself: 107 numbers are listed,
  // leaving 230 - 107 = 123. The listed ones take 489 rows, and 489 + 123 gives the 612 of the
  // table. A number entered twice would lower the count twice.
  int singles = 230;
  for (const auto& [c, numbers] : counts)
    for (int n : numbers) want[n] = c, --singles;
  EXPECT_EQ(singles, 123);

  std::map<int, int> got;
  int previous = 0;
  for (int r = 1; r <= 612; ++r) {
    const int n = spgr_info_row(r).it_number;
    // Equal numbers may follow each other, but none may go down. Starting from 0 lets row 1 pass,
    // and the ASSERT stops at the first break instead of reporting its consequences.
    ASSERT_GE(n, previous) << "row " << r << " out of order";
    previous = n;
    ++got[n];
  }
  // Comparing whole maps also catches a number that is absent or lies outside 1 to 230.
  EXPECT_EQ(got, want);

  // First and last row of each crystal family.
  const int blocks[][4] = {{1, 14, 1, 2},       {15, 162, 3, 15},    {163, 409, 16, 74}, {410, 494, 75, 142},
                           {495, 526, 143, 167}, {527, 553, 168, 194}, {554, 612, 195, 230}};
  // An entry holds first row, last row, first number and last number. The blocks join without gaps
  // (14 then 15, 162 then 163), and since the rows ascend, checking both ends fixes the range
  // between them.
  for (const auto& b : blocks) {
    EXPECT_EQ(spgr_info_row(b[0]).it_number, b[2]);
    EXPECT_EQ(spgr_info_row(b[1]).it_number, b[3]);
  }
}

TEST_F(SettingsTable, RowsThatLaterCodeAddressesByPosition) {
  // Symbols are written without padding, as the helpers return them, and "" stands for a blank
  // code.
  struct at {
    int row, number;
    const char *hm, *hall, *code;
  };
  const at rows[] = {
      {1, 1, "P 1", "P 1", ""},
      {111, 13, "P 1 2/C 1", "-P 2yc", "b1"},
      {113, 13, "P 1 2/C 1", "-P 2yc", "b1"},  // repeats row 111 on purpose
      {211, 31, "P N M 21", "P 2bc -2bc", "ba-c"},
      {213, 31, "P 21 N M", "P -2 2ac", "-cba"},
      {215, 31, "P M 21 N", "P -2ab -2", "a-cb"},
      {283, 48, "P N N N:1", "P 2 2 -1n", "1"},
      {284, 48, "P N N N", "-P 2ab 2bc", "2"},
      {375, 66, "B A M B", "-B 2b 2b", "bca"},
      {429, 90, "C 4 2 21", "C 4b 2", ""},
      {457, 117, "C -4 B 2", "C -4 2b", ""},
      {463, 122, "F -4 D 2", "F -4 -2cd", ""},
      {498, 146, "R 3", "R 3", "H"},
      {499, 146, "R 3:R", "P 3*", "R"},
      {504, 150, "P 3 2 1", "P 3 2\"", ""},
      {612, 230, "I A 3 D", "-I 4bd 2c 3", ""},
  };
  for (const at& a : rows) {
    EXPECT_EQ(spgr_info_row(a.row).it_number, a.number) << a.row;
    EXPECT_EQ(hm(a.row), a.hm) << a.row;
    EXPECT_EQ(hall(a.row), a.hall) << a.row;
    EXPECT_EQ(code(a.row), a.code) << a.row;
  }
  // Row 113 equals row 111 in every field.
  const auto &r111 = spgr_info_row(111), &r113 = spgr_info_row(113);
  // Number, symbols and code of both rows were already pinned by the loop above; these are the
  // remaining fields.
  EXPECT_EQ(r113.laue_index, r111.laue_index);
  EXPECT_EQ(r113.pg_index, r111.pg_index);
  EXPECT_EQ(r113.asu_limits, r111.asu_limits);
}

TEST_F(SettingsTable, SymbolLookupsStopAtTheFirstRow) {
  // Hermann-Mauguin symbols are unique but for row 113; the first look-up
  // of "P 1 2/C 1" ends at row 111.
  std::map<std::string, int> first;
  for (int r = 1; r <= 612; ++r) {
    // emplace leaves an existing key alone, so the map keeps the lowest row for a symbol, as a
    // search from the top would find it.
    auto [it, fresh] = first.emplace(spgr_info_row(r).hm_symbol, r);
    if (!fresh) {
      EXPECT_EQ(r, 113) << hm(r) << " repeats row " << it->second;
    }
    // Second-origin and hexagonal-axes rows carry the plain symbol, such as "P N N N" in row 284
    // and "R 3" in row 498; the suffix marks the other choice.
    EXPECT_EQ(hm(r).find(":2"), std::string::npos) << r;
    EXPECT_EQ(hm(r).find(":H"), std::string::npos) << r;
    for (char c : hm(r)) EXPECT_FALSE(c >= 'a' && c <= 'z') << r;
    EXPECT_EQ(hm(r).find("  "), std::string::npos) << r;
  }
  // The keys are the raw 12-character fields, so the three trailing blanks are part of the key.
  EXPECT_EQ(first.at("P 1 2/C 1   "), 111);
}

TEST_F(SettingsTable, SharedHallSymbolsAreExactlyTheListedOnes) {
  std::map<std::string, std::vector<int>> rows_of;
  // Rows are appended in ascending order, which lets the lists be compared with literals and makes
  // rows[0] the lowest.
  for (int r = 1; r <= 612; ++r) rows_of[spgr_info_row(r).hall_symbol].push_back(r);
  for (const auto& [h, rows] : rows_of) {
    if (rows.size() == 1) continue;
    const int a = rows[0];
    const int n = spgr_info_row(a).it_number;
    // These partners lie two rows apart, so the neighbour rule below cannot cover them.
    const bool listed_68 = rows == std::vector<int>{382, 384} || rows == std::vector<int>{386, 388} ||
                           rows == std::vector<int>{390, 392};
    const bool rows_111 = rows == std::vector<int>{111, 112, 113};
    // A full monoclinic symbol and its short form, or a cubic "-3" symbol
    // and its "3" twin: two neighbouring rows with the same code.
    const bool pair = rows.size() == 2 && rows[1] == a + 1 && code(a) == code(a + 1) &&
                      ((n >= 3 && n <= 15 && code(a).find('b') != std::string::npos) ||
                       (n >= 200 && hm(a).find("-3") != std::string::npos && hm(a + 1).find("-3") == std::string::npos));
    EXPECT_TRUE(listed_68 || rows_111 || pair) << "Hall symbol " << h << " in rows " << a << ", " << rows[1];
  }
}

TEST_F(SettingsTable, NumberLookupFindsTheSecondOriginAndHexagonalAxes) {
  auto ends_with = [](const std::string& s, const char* tail) {
    // The size test comes first because compare throws when its start lies beyond the text. The
    // tail must have exactly two characters.
    return s.size() >= 2 && s.compare(s.size() - 2, 2, tail) == 0;
  };
  for (int r = 1; r <= 612; ++r) {
    const std::string s = hm(r);
    const int n = spgr_info_row(r).it_number;
    // Row 1 is handled first, so row 0 is never asked for.
    const bool first_of_number = r == 1 || spgr_info_row(r - 1).it_number != n;
    if (ends_with(s, ":1")) {
      const std::string plain = s.substr(0, s.size() - 2);
      if (!code(r).empty()) {
        // An origin-choice-1 setting is followed by its origin-choice-2 row.
        EXPECT_EQ(code(r)[0], '1') << r;
        EXPECT_EQ(hm(r + 1), plain) << r;
        // Only the leading digit changes: "1cab" is followed by "2cab", and a bare "1" by "2", as
        // in rows 283 and 284.
        EXPECT_EQ(code(r + 1), "2" + code(r).substr(1)) << r;
      } else {
        // The additional ":1" rows stand next to their plain symbol.
        EXPECT_FALSE(first_of_number) << r;
        EXPECT_TRUE(hm(r - 1) == plain || hm(r + 1) == plain) << r;
      }
    }
    if (first_of_number && s.find(':') != std::string::npos) {
      // A bare number takes the row after; it must belong to the same number.
      EXPECT_EQ(spgr_info_row(r + 1).it_number, n) << r;
      // Number 48 starts at row 283 with "P N N N:1", so a search by number moves on to row 284.
      // Number 146 starts at row 498 with plain "R 3" and stays there.
      EXPECT_EQ(hm(r + 1).find(':'), std::string::npos) << r;
    }
    if (ends_with(s, ":R")) {
      // The rhombohedral-axes row stands right after the hexagonal-axes row.
      EXPECT_EQ(hm(r - 1), s.substr(0, s.size() - 2)) << r;
      EXPECT_EQ(code(r - 1), "H") << r;
      EXPECT_EQ(code(r), "R") << r;
      // The lattice letter must be P, directly after an optional minus sign: "P 3*" gives position
      // 0, a text starting "-P " gives 1.
      EXPECT_EQ(hall(r).find("P "), hall(r)[0] == '-' ? 1u : 0u) << r;
      EXPECT_NE(hall(r).find("3*"), std::string::npos) << r;
    }
  }
}

TEST_F(SettingsTable, SettingCodesOccurAsOftenAsTheirDefinitionSays) {
  // The counts add up to 612, so no row is left out, and the map comparison rejects any code not
  // listed here.
  const std::map<std::string, int> want = {
      {"", 219},     {"b", 12},     {"c", 5},      {"a", 5},      {"b1", 21},    {"b2", 16},    {"b3", 16},
      {"c1", 9},     {"c2", 8},     {"c3", 8},     {"a1", 8},     {"a2", 8},     {"a3", 8},     {"-b1", 4},
      {"-b2", 4},    {"-b3", 4},    {"-c1", 2},    {"-c2", 2},    {"-c3", 2},    {"-a1", 2},    {"-a2", 2},
      {"-a3", 2},    {"ba-c", 25},  {"cab", 44},   {"-cba", 23},  {"bca", 44},   {"a-cb", 23},  {"1", 24},
      {"2", 30},     {"1cab", 3},   {"2cab", 3},   {"1bca", 3},   {"2bca", 3},   {"1ba-c", 1},  {"2ba-c", 1},
      {"1-cba", 1},  {"2-cba", 1},  {"1a-cb", 1},  {"2a-cb", 1},  {"H", 7},      {"R", 7}};
  std::map<std::string, int> got;
  for (int r = 1; r <= 612; ++r) ++got[code(r)];
  EXPECT_EQ(got, want);
  // Cell choice 3 of a centred monoclinic number is the I cell.
  EXPECT_EQ(code(25), "b2");
  EXPECT_EQ(code(26), "b2");
  EXPECT_EQ(code(27), "b3");
  EXPECT_EQ(code(28), "b3");
}

TEST_F(SettingsTable, LaueAndPointGroupIndicesFollowTheNumber) {
  struct idx {
    int row, laue, pg;
  };
  // The Laue index depends on the axes as well as the number: rows 498 and 499 both belong to 146
  // and share point group 19, but have Laue indices 8 and 6.
  const idx rows[] = {
      {1, 1, 1},     {8, 1, 2},     {15, 2, 3},    {180, 3, 7},   {181, 3, 9},   {182, 3, 8},  {282, 3, 10},
      {416, 4, 12},  {450, 5, 16},  {454, 5, 17},  {498, 8, 19},  {499, 6, 19},  {501, 8, 20}, {502, 6, 20},
      {503, 10, 24}, {504, 9, 21},  {509, 9, 21},  {510, 7, 21},  {512, 10, 25}, {519, 10, 26}, {523, 9, 23},
      {524, 7, 23},  {533, 11, 28}, {546, 12, 33}, {548, 12, 32}, {554, 13, 35}, {612, 14, 39}};
  for (const idx& i : rows) {
    EXPECT_EQ(spgr_info_row(i.row).laue_index, i.laue) << i.row;
    EXPECT_EQ(spgr_info_row(i.row).pg_index, i.pg) << i.row;
  }
  for (int r = 1; r <= 612; ++r) {
    EXPECT_GE(spgr_info_row(r).laue_index, 1);
    // laue_class has 16 names and point_group 42; rows stay within the first 14 and 39, so they
    // never carry the alternative spellings at the end, such as "m3m".
    EXPECT_LE(spgr_info_row(r).laue_index, 14);
    EXPECT_GE(spgr_info_row(r).pg_index, 1);
    EXPECT_LE(spgr_info_row(r).pg_index, 39);
  }
}

TEST_F(SettingsTable, AsymmetricUnitLimits) {
  struct lim {
    int row;
    std::array<int32_t, 6> v;
  };
  // Three lower limits come first, then the three upper ones, in 24ths of a cell edge. Row 1 needs
  // the whole cell, 0 to 24 in each direction; row 8 needs half of it, 0 to 12 in the first.
  const lim rows[] = {
      {1, {0, 0, 0, 24, 24, 24}},   {8, {0, 0, 0, 12, 24, 24}},  {15, {0, 0, 0, 24, 24, 12}},
      {284, {0, -6, 0, 6, 6, 24}},  {495, {0, 0, 0, 16, 16, 24}}, {526, {6, 6, 6, 30, 30, 18}},
      {537, {0, 0, 0, 24, 24, 2}},  {611, {-3, -3, 0, 3, 3, 6}}, {612, {-3, -3, 0, 3, 3, 6}},
  };
  for (const lim& l : rows) EXPECT_EQ(spgr_info_row(l.row).asu_limits, l.v) << l.row;
  EXPECT_EQ(spgr_info_row(557).asu_limits[2], -12);
  EXPECT_EQ(spgr_info_row(557).asu_limits[5], 12);

  for (int r = 1; r <= 612; ++r) {
    const auto& a = spgr_info_row(r).asu_limits;
    for (int i = 0; i < 3; ++i) {
      // Limits are not reduced into one cell: row 557 starts at -12 and row 526 reaches 30. The
      // strict comparison excludes a range of zero width.
      EXPECT_LT(a[i], a[i + 3]) << r;
      EXPECT_GE(a[i], -12) << r;
      EXPECT_LE(a[i + 3], 30) << r;
    }
    // A short monoclinic symbol or a "3" twin shares its neighbour's limits.
    if (r > 1 && spgr_info_row(r).hall_symbol == spgr_info_row(r - 1).hall_symbol) {
      // Only adjacent rows are compared, so 113 is tied to 111 through 112, while pairs such as
      // 382 and 384 are not examined here.
      EXPECT_EQ(a, spgr_info_row(r - 1).asu_limits) << r;
    }
  }
}

}  // namespace
