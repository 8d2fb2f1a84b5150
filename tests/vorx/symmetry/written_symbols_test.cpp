// Space-group texts as people write them: every tabulated symbol written
// compact and in lower case, the spellings of papers and CIF files, the
// texts that are no group, Hall symbols with a change of basis, and the
// centre flag of every row checked against the group's own operators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "symm_fixture.hpp"

namespace {

using namespace vorx;
using symm_test::build;
using symm_test::trimmed;

std::string without_blanks(std::string_view s) {
  std::string t;
  for (char c : s)
    if (c != ' ') t += c;
  return t;
}

std::string lower(std::string_view s) {
  std::string t(s);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

class WrittenSymbols : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_spgr_info(); }
};

// Rows whose symbol, blanks removed, is also that of an earlier row: the
// earlier row is the reading chosen. Both rows carry one Hall symbol, so
// the group is the same; the list only records that the text is shared.
const std::pair<int, int> shared_compact_spelling[] = {{113, 111}};

TEST_F(WrittenSymbols, EveryRowCompactAndInLowerCase) {
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const auto& r = spgr_info_row(row);
    const std::string hm = trimmed(r.hm_symbol);
    int reading = row;
    for (const auto& [shared, chosen] : shared_compact_spelling)
      if (shared == row) reading = chosen;
    const space_group_type want = build(spgr_info_row(reading).hall_symbol, "HAL");
    ASSERT_FALSE(err_symm) << row;
    for (const std::string& text : {without_blanks(hm), lower(hm), lower(without_blanks(hm))}) {
      const space_group_type g = build(text);
      const std::string what = std::to_string(row) + " " + hm + " written " + text;
      ASSERT_FALSE(err_symm) << what << ": " << err_symm_mess;
      EXPECT_EQ(g.number, r.it_number) << what;
      EXPECT_EQ(symm_test::op_set(g), symm_test::op_set(want)) << what;
      EXPECT_EQ(lower(g.hm_symbol), lower(trimmed(spgr_info_row(reading).hm_symbol))) << what;
    }
  }
}

// The spellings of papers, CIF files and other programs. Standard settings
// are checked against the group of their International Tables generators.
TEST_F(WrittenSymbols, SpellingsOfPapersAndFiles) {
  struct case_t {
    const char* text;
    int number;
    int order;
    const char* hm;
    bool standard;  // the standard setting of its number
  };
  const case_t cases[] = {
      {"P21/c", 14, 4, "P 21/c", true},
      {"p21/c", 14, 4, "P 21/c", true},
      {"Fm-3m", 225, 192, "F m -3 m", true},
      {"Fm3m", 225, 192, "F m 3 m", true},
      {"P63/mmc", 194, 24, "P 63/m m c", true},
      {"R-3c", 167, 36, "R -3 c", true},
      {"Ia-3d", 230, 96, "I a -3 d", true},
      {"I41/amd", 141, 32, "I 41/a m d", true},
      {"P-1", 2, 2, "P -1", true},
      {"Pnma", 62, 8, "P n m a", true},
      {"C2/c", 15, 8, "C 2/c", true},
      {"P6_3/mmc", 194, 24, "P 63/m m c", true},
      {"P4_2/mnm", 136, 16, "P 42/m n m", true},
      {"P 4_2/m n m", 136, 16, "P 42/m n m", true},
      {"  p  21/c  ", 14, 4, "P 21/c", true},
      {"P 2/M", 10, 4, "P 2/m", true},
      // The older plain 3 of the cubic symbols: the table holds it for the
      // standard settings, and origin choice 1 reads it as -3.
      {"Fd3m", 227, 192, "F d 3 m", true},
      {"Fd3m:1", 227, 192, "F d -3 m:1", false},
      {"Pn3n:1", 222, 48, "P n -3 n:1", false},
      // Full symbols.
      {"P 21/n 21/m 21/a", 62, 8, "P n m a", true},
      {"P 4/m 2/m 2/m", 123, 16, "P 4/m m m", true},
      {"F 4/m -3 2/m", 225, 192, "F m -3 m", true},
      {"R -3 2/c", 167, 36, "R -3 c", true},
      {"P -3 2/m 1", 164, 12, "P -3 m 1", true},
      {"P 63/m 2/m 2/c", 194, 24, "P 63/m m c", true},
      // Typographic bars: U+0305 after its digit, the minus sign U+2212.
      {"P3\xCC\x85m1", 164, 12, "P -3 m 1", true},
      {"Fm\xE2\x88\x92" "3m", 225, 192, "F m -3 m", true},
      // Origin and axis choices: without one, origin 2 and hexagonal axes.
      {"P4/n", 85, 8, "P 4/n", true},
      {"P4/n:2", 85, 8, "P 4/n", true},
      {"P4/n:1", 85, 8, "P 4/n:1", false},
      {"Fd-3m:1", 227, 192, "F d -3 m:1", false},
      {"R-3m", 166, 36, "R -3 m", true},
      {"R-3m:H", 166, 36, "R -3 m", true},
      {"R-3m:R", 166, 12, "R -3 m:r", false},
      {"r3:r", 146, 3, "R 3:r", false},
      // A Hall symbol with loose blanks is still its row's.
      {"-P  2ybc", 14, 4, "P 1 21/c 1", true},
  };
  for (const auto& c : cases) {
    const space_group_type g = build(c.text);
    ASSERT_FALSE(err_symm) << c.text << ": " << err_symm_mess;
    EXPECT_EQ(g.number, c.number) << c.text;
    EXPECT_EQ(g.multiplicity, c.order) << c.text;
    EXPECT_EQ(g.hm_symbol, c.hm) << c.text;
    if (c.standard) {
      EXPECT_EQ(symm_test::op_set(g), symm_test::closure(symm_test::it_generators(c.number))) << c.text;
    }
  }
  // The compact spelling reads as the Hermann-Mauguin symbol; the same
  // digits apart by a blank stay the Hall symbol of the table.
  EXPECT_EQ(build("P32").number, 145);
  EXPECT_EQ(build("P 3 2").number, 149);
  // The setting after ":" chooses the origin: 1 puts the inversion off it.
  EXPECT_EQ(build("P4/n:1").centre_flag, 0);
  EXPECT_EQ(build("P4/n").centre_flag, 2);
}

TEST_F(WrittenSymbols, TextsThatAreNoGroupAreRefused) {
  constexpr const char* not_a_group = "Error in the provided symbol/number of the space group";
  constexpr const char* no_lattice = " IBRAVL is Equal Zero";
  constexpr const char* out_of_limits = " Number of Space Group out of limits";
  const std::pair<const char*, const char*> cases[] = {
      {"P 21/q", not_a_group},
      {"Hall garbage", no_lattice},
      {"P 2 2 2 2 2", not_a_group},
      {"", no_lattice},
      {"F m -3 m x", not_a_group},
      {"231", out_of_limits},
      {"0", out_of_limits},
      {"-1", out_of_limits},
      {"14 abc", no_lattice},           // a number with words after it
      {"P 2/q", not_a_group},
      {"C 1 1 2/m", not_a_group},       // read as a Hall symbol it was C 2x
      {"P 2q", not_a_group},            // a letter with no meaning
      {"P21/c x", not_a_group},
      {"P 1 21/c 1   x", not_a_group},  // the table symbol and more
      {"P 6_4/mmc", not_a_group},
      {"I 4/m m m m", not_a_group},
      {"C 3", not_a_group},             // C centring and a three-fold: no group
      {"P 3c", not_a_group},            // its cube is the translation z+1/2
      {"P 1c", not_a_group},            // an identity with a translation
      {"P 3 2x", " Dimension of Table exceeded (II)"},
      {"-P 1 (0 0 7)", not_a_group},
      {"-P 1 (0 0 1", not_a_group},
      {"P 31 2c (0 0 1) x", not_a_group},
  };
  for (const auto& [text, message] : cases) {
    const space_group_type g = build(text);
    EXPECT_TRUE(err_symm) << "[" << text << "] built " << g.multiplicity << " operators";
    EXPECT_EQ(err_symm_mess, message) << "[" << text << "]";
    EXPECT_EQ(g.multiplicity, 0) << text;
    EXPECT_TRUE(g.operators.empty()) << text;
    EXPECT_EQ(g.number, 0) << text;
    EXPECT_FALSE(g.hexagonal) << text;  // nothing refused leaves its flag behind
  }
  // In the Hall mode a free symbol is read as strictly.
  build("P 2/m", "HAL");
  EXPECT_EQ(err_symm_mess, not_a_group);
}

// A change of basis by v moves every operator: t' = t + v - R v, the
// inversion included, so a centre at the origin moves to v.
TEST_F(WrittenSymbols, HallChangeOfBasisMovesEveryOperator) {
  space_group_type g = build("-P 1 (0 0 1)");
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(symm_test::texts(g), "x,y,z; -x,-y,-z+1/6");
  EXPECT_EQ(g.centre_flag, 0);
  EXPECT_FLOAT_EQ(g.centre_coords[2], 1.0f / 12.0f);

  // A shift by half a cell edge keeps -x,-y,-z.
  g = build("-P 1 (0 0 6)");
  EXPECT_TRUE(err_symm);  // 6 is outside the digits the notation allows
  g = build("-P 2 (3 0 0)");
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.centre_flag, 0);

  // Every row's symbol, acentric ones too: a shifted symbol is no row's, so
  // it is also read by the strict reading of a free Hall symbol.
  int centric = 0;
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const std::string hall = trimmed(spgr_info_row(row).hall_symbol);
    const space_group_type base = build(hall, "HAL");
    ASSERT_FALSE(err_symm) << row;
    if (base.centre_flag != 1) ++centric;
    // A few trigonal rows carry a vector already; a second one is refused.
    if (hall.find('(') != std::string::npos) continue;
    const std::string text = hall + " (0 0 1)";
    const space_group_type moved = build(text, "HAL");
    ASSERT_FALSE(err_symm) << text << ": " << err_symm_mess;
    // The test's own shift, in 24ths: v = (0, 0, 2).
    std::set<symm_test::xop> want;
    for (symm_test::xop o : symm_test::op_list(base)) {
      for (int i = 0; i < 3; ++i) o.t[i] = symm_test::mod_den(o.t[i] + (i == 2 ? 2 : 0) - 2 * o.r[3 * i + 2]);
      want.insert(o);
    }
    EXPECT_EQ(symm_test::op_set(moved), want) << text;
    EXPECT_EQ(moved.multiplicity, base.multiplicity) << text;
  }
  EXPECT_GT(centric, 300);
}

// The centre flag of every row, by every route, against the operators: 1
// without -x,-y,-z among the rotations, 2 when -x,-y,-z itself is an
// operator, else 0 with the centre at half the inversion's translation.
TEST_F(WrittenSymbols, CentreFlagFollowsTheGroup) {
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const auto& r = spgr_info_row(row);
    for (const bool by_hall : {true, false}) {
      const space_group_type g = by_hall ? build(r.hall_symbol, "HAL") : build(r.hm_symbol);
      const std::string what = std::to_string(row) + " " + trimmed(by_hall ? r.hall_symbol : r.hm_symbol);
      ASSERT_FALSE(err_symm) << what;
      bool inversion = false, at_origin = false;
      const sym_oper_type* first = nullptr;
      for (const auto& op : g.operators) {
        if (op.rotation != -mat3i::identity()) continue;
        inversion = true;
        if (!first) first = &op;
        const symm_test::xop x = symm_test::from_lib(op);
        at_origin = at_origin || (x.t[0] == 0 && x.t[1] == 0 && x.t[2] == 0);
      }
      const int want = !inversion ? 1 : at_origin ? 2 : 0;
      EXPECT_EQ(g.centre_flag, want) << what;
      if (want == 0) {
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(2.0f * g.centre_coords[i], first->translation[i], 1e-5) << what;
      }
    }
  }
  for (const int row : {362, 365}) {
    const space_group_type g = build(spgr_info_row(row).hm_symbol);
    EXPECT_EQ(g.centre_flag, 2) << row;
    EXPECT_EQ(g.centre_text, "Centric (-1 at origin)") << row;
  }
}

}  // namespace
