// The space-group listing: the short form against golden files written from
// its layout, the centring block and the full form with element symbols,
// and the Wyckoff table.
#include <gtest/gtest.h>

#include <sstream>

#include "listing_fixture.hpp"
#include "symm_fixture.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace {

using namespace vorx;

using listing_test::golden;

// What the listing writes on a unit, as one text.
template <class F>
std::string captured(const std::string& tag, F&& write) {
  return listing_test::captured("listing_" + tag, write);
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::stringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

class Listing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_spgr_info(); }
};

TEST_F(Listing, ShortFormMatchesGoldenFiles) {
  const std::pair<const char*, const char*> cases[] = {{"P -1", "short_listing_P-1.txt"},
                                                       {"C 2/c", "short_listing_C2c.txt"}};
  for (const auto& [symbol, file] : cases) {
    space_group_type g;
    set_spacegroup(symbol, g);
    ASSERT_FALSE(err_symm) << err_symm_mess;
    const std::string got = captured(file, [&](int unit) { write_spacegroup(g, unit); });
    EXPECT_EQ(got, golden(file)) << symbol;
  }
}

TEST_F(Listing, CentringBlockAndFullForm) {
  space_group_type g;
  set_spacegroup("I 41/a", g);
  ASSERT_FALSE(err_symm);
  auto lines = lines_of(captured("i41a", [&](int unit) { write_spacegroup(g, unit, true); }));
  auto at = std::find(lines.begin(), lines.end(), " => Centring vectors:  1");
  ASSERT_NE(at, lines.end());
  ASSERT_LT(at + 1, lines.end());
  EXPECT_EQ(at[1], vorx::fixed(" => Latt( 1): (1/2,1/2,1/2)", 100));
  at = std::find(lines.begin(), lines.end(), " => List of all Symmetry Operators and Symmetry Symbols");
  ASSERT_NE(at, lines.end());
  // One line per operator, the symbol from column 50.
  EXPECT_EQ(at[2], vorx::fixed(" => SYMM(  1): x,y,z", 49) + "Symbol: 1");
  EXPECT_EQ(at[3], vorx::fixed(" => SYMM(  2): -y+3/4,x+1/4,z+1/4", 49) + "Symbol: 4+ (0,0,1/4) 1/4,1/2,z");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" => SYMM(", 0) == 0; }),
            16);
  // No short operator list in the full form; the Wyckoff table follows.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), " => List of S.O. without inversion and lattice centring translations"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), " => Special Wyckoff Positions for I 41/a"), lines.end());

  set_spacegroup("R -3 m", g);
  lines = lines_of(captured("r3m", [&](int unit) { write_spacegroup(g, unit, true); }));
  at = std::find(lines.begin(), lines.end(), " => Centring vectors:  2");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(at[1], vorx::fixed(vorx::fixed(" => Latt( 1): (2/3,1/3,1/3)", 50) + " => Latt( 2): (1/3,2/3,2/3)", 100));
  EXPECT_EQ(at[2], std::string(100, ' '));

  set_spacegroup("P 1", g);
  lines = lines_of(captured("p1", [&](int unit) { write_spacegroup(g, unit, true); }));
  at = std::find(lines.begin(), lines.end(), " => Centring vectors:  0");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(at[1], std::string(100, ' '));
}

TEST_F(Listing, SettingAndCentreLines) {
  space_group_type g;
  set_spacegroup("P n n n:1", g);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  auto lines = lines_of(captured("pnnn1", [&](int unit) { write_spacegroup(g, unit); }));
  // A one-character setting code is not listed; the off-origin centre is.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Table Setting") != std::string::npos; }),
            0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), " =>               Centre at: (1/4,1/4,1/4)"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      " =>          Centrosymmetry: Centric (-1 not at origin)  Gen(-1):-x+1/2,-y+1/2,-z+1/2"),
            lines.end());
  // Four reduced operators: two lines of two, then an empty record.
  const auto at = std::find(lines.begin(), lines.end(), " => List of S.O. without inversion and lattice centring translations");
  ASSERT_EQ(lines.end() - at, 4);
  EXPECT_EQ(at[3], "");
}

TEST_F(Listing, WyckoffTable) {
  space_group_type g;
  set_spacegroup("P 2/m", g);
  ASSERT_EQ(g.wyckoff.count, 14);
  auto lines = lines_of(captured("wyck", [&](int unit) { write_wyckoff(g.wyckoff, g.hm_symbol, unit); }));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " => Special Wyckoff Positions for P 2/m");
  EXPECT_EQ(lines[2], " ");
  EXPECT_EQ(lines[3], "    Multp     Site        Representative Coordinates (centring translations excluded)");
  // The last letter first: n, two texts, x,1/2,z and -x,1/2,-z.
  std::string want(109, ' ');
  want.replace(4, 3, "  2");
  want.replace(14, 1, "n");
  want.replace(29, 7, "x,1/2,z");
  want.replace(49, 9, "-x,1/2,-z");
  EXPECT_EQ(lines[4], want);
  EXPECT_EQ(lines[5], " ");
  // Fourteen positions of one line each, each followed by a blank line.
  EXPECT_EQ(lines.size(), 4u + 2u * 14u);
  EXPECT_EQ(lines.back(), " ");
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 15), "      1       a");

  special_orbit_list_type empty;
  EXPECT_EQ(captured("empty", [&](int unit) { write_wyckoff(empty, "P 1", unit); }), "");
}

}  // namespace
