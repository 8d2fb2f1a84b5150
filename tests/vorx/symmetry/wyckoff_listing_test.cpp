// The table of special Wyckoff positions: P 4/m against a golden file written
// from the layout, and the sorted form, which lists the positions with the
// most coordinate texts first.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "listing_fixture.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"

namespace {

using namespace vorx;

std::string listing(const std::string& tag, const space_group_type& g, bool sort) {
  return listing_test::captured("wyckoff_" + tag, [&](int unit) { write_wyckoff(g.wyckoff, g.hm_symbol, unit, sort); });
}

// The blocks of a listing: the lines of each position, up to its blank line.
std::vector<std::vector<std::string>> blocks(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::stringstream in(text);
  std::string line;
  for (int k = 0; k < 4; ++k) std::getline(in, line);
  std::vector<std::string> cur;
  while (std::getline(in, line)) {
    if (line == " ") {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(line);
    }
  }
  return out;
}

TEST(WyckoffListing, MatchesGoldenFile) {
  set_spgr_info();
  space_group_type g;
  set_spacegroup("P 4/m", g);
  ASSERT_FALSE(err_symm);
  EXPECT_EQ(listing("p4m", g, false), listing_test::golden("wyckoff_listing_P4m.txt"));
}

TEST(WyckoffListing, SortedByNumberOfTexts) {
  set_spgr_info();
  space_group_type g;
  set_spacegroup("P m m m", g);
  ASSERT_EQ(g.wyckoff.count, 26);
  const auto plain = blocks(listing("pmmm", g, false));
  const auto sorted = blocks(listing("pmmm_sorted", g, true));
  ASSERT_EQ(plain.size(), 26u);
  ASSERT_EQ(sorted.size(), 26u);
  // The plain listing runs from the last letter to the first. The sorted one
  // has the positions with the most texts first (4 for the planes, 2 for the
  // lines, 1 for the points), each under its own letter: the blocks are
  // those of the plain listing, letters included, in another order.
  for (std::size_t s = 0; s < 26; ++s) EXPECT_EQ(plain[s][0][14], static_cast<char>('z' - s));
  int last = 1000;
  for (const auto& block : sorted) {
    const int mult = std::stoi(block[0].substr(4, 3));
    EXPECT_LE(mult, last);
    last = mult;
    EXPECT_NE(std::find(plain.begin(), plain.end(), block), plain.end()) << block[0];
  }
  EXPECT_EQ(std::stoi(sorted[0][0].substr(4, 3)), 4);
  EXPECT_EQ(std::stoi(sorted[25][0].substr(4, 3)), 1);
}

}  // namespace
