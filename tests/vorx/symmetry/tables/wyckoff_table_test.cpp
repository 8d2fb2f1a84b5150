// The Wyckoff position table as a module array: its filling routine, the
// layout of every row, the grammar of keys and texts, the order and totals of
// the rows, the look-ups, and texts that the published Tables fix.
#include "vorx/symmetry/tables/wyckoff_table.hpp"

#include <gtest/gtest.h>

#include "vorx/symmetry/tables/symmetry_tables.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vorx::set_wyckoff_info;
using vorx::wyckoff_info;
using vorx::wyckoff_info_row;
using vorx::wyckoff_row_of;

// Removes trailing blanks only; a leading blank stays, which later checks rely on. "P 1" padded to
// 12 characters has its last nonblank at index 2, so the first 3 characters are kept. For an
// all-blank or empty string the search returns npos, and npos + 1 wraps to 0, which gives an empty
// result.
std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// Text of letter `letter` in the row of `key`, trimmed; "" when absent.
std::string text_of(std::string_view key, char letter) {
  // Refills the table on each call, so the answer does not depend on what an earlier test
  // released, resized or overwrote.
  set_wyckoff_info();
  const int row = wyckoff_row_of(key);
  // The two marker strings cannot equal an expected coordinate text, so a comparison that fails
  // also shows whether the key or the letter was not found.
  if (row == 0) return "<no row>";
  const auto& r = wyckoff_info_row(row);
  // Letters map to slots from zero: 'a' is slot 0 and 'c' is slot 2, so letter 'c' needs a count
  // of at least 3.
  const int k = letter - 'a';
  if (k >= r.special_count) return "<no letter>";
  return trimmed(r.representatives[static_cast<std::size_t>(k)]);
}

// Compares all 26 text slots, not just those below the count, so leftovers in unused slots and
// lost padding also make two rows differ.
bool same_row(const vorx::special_positions_row_type& a, const vorx::special_positions_row_type& b) {
  return a.hm_symbol == b.hm_symbol && a.special_count == b.special_count && a.representatives == b.representatives;
}

TEST(WyckoffInfo, FirstCallAllocatesLaterCallsRefillInPlace) {
  vorx::remove_wyckoff_info();
  EXPECT_TRUE(wyckoff_info.empty());
  vorx::remove_wyckoff_info();  // releasing an absent table does nothing
  EXPECT_TRUE(wyckoff_info.empty());

  set_wyckoff_info();
  ASSERT_EQ(wyckoff_info.size(), 273u);
  EXPECT_EQ(wyckoff_info_row(1).hm_symbol, "P 1         ");
  EXPECT_EQ(wyckoff_info_row(1).special_count, 0);
  EXPECT_EQ(wyckoff_info_row(273).hm_symbol, "I A -3 D    ");
  // A copy by value, taken while the table is intact. It stays valid through the damage, release
  // and resize below and serves as the reference for all of them.
  const std::vector<vorx::special_positions_row_type> first = wyckoff_info;
  // The address is kept to show that a second fill reuses the same storage, so that references
  // into the table survive it.
  const auto* storage = wyckoff_info.data();

  // A caller's damage to any field of a row is undone by the next call.
  auto& row = wyckoff_info[58];
  // Index 58 is row 59, "P M M M", whose 26 letters occupy every slot. The writes below therefore
  // damage the key, the count, and the first and last used texts of one row.
  row.hm_symbol = "XYZ";
  row.special_count = 3;
  row.representatives[25] = "x";
  row.representatives[0].clear();
  // Row 1 has count 0, so slot 7 must come back blank. A refill that wrote only the slots below
  // the count would leave this text behind.
  wyckoff_info[0].representatives[7] = "0,0,0          ";
  set_wyckoff_info();
  EXPECT_EQ(wyckoff_info.data(), storage);
  ASSERT_EQ(wyckoff_info.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(same_row(wyckoff_info[i], first[i])) << "row " << i + 1;

  // A table released and set again holds the same rows.
  vorx::remove_wyckoff_info();
  // The storage was given up by the release, so from here on neither the old address nor the
  // reference to row 59 may be used; only contents are compared.
  set_wyckoff_info();
  ASSERT_EQ(wyckoff_info.size(), 273u);
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(same_row(wyckoff_info[i], first[i])) << "row " << i + 1;

  // A table resized from outside is brought back to 273 rows, not overrun.
  wyckoff_info.resize(5);
  // Five rows are neither an empty table nor a full one. A fill that allocated only when the table
  // was empty would miss this case and write beyond the fifth row.
  set_wyckoff_info();
  ASSERT_EQ(wyckoff_info.size(), 273u);
  EXPECT_TRUE(same_row(wyckoff_info.back(), first.back()));
}

TEST(WyckoffInfo, EveryRowIsBlankPaddedAndBlankBeyondItsCount) {
  set_wyckoff_info();
  std::set<std::string> keys;
  for (int i = 1; i <= vorx::wyckoff_info_rows; ++i) {
    const auto& r = wyckoff_info_row(i);
    SCOPED_TRACE("row " + std::to_string(i) + " " + r.hm_symbol);
    EXPECT_EQ(r.hm_symbol.size(), 12u);
    EXPECT_NE(r.hm_symbol[0], ' ');
    // The insertion reports false when the key is already in the set. Keys must be unique, because
    // a look-up by symbol can return only one row.
    EXPECT_TRUE(keys.insert(r.hm_symbol).second) << "repeated key";
    ASSERT_GE(r.special_count, 0);
    ASSERT_LE(r.special_count, 26);
    for (int k = 0; k < 26; ++k) {
      const std::string& t = r.representatives[static_cast<std::size_t>(k)];
      // The longest text has 12 characters, as the grammar test below establishes, so a field of
      // 15 holds any of them without cutting it.
      EXPECT_EQ(t.size(), 15u);
      const std::string body = trimmed(t);
      if (k < r.special_count) {
        EXPECT_FALSE(body.empty());
        // Trailing blanks are already gone, so a blank found here stands before the text or inside
        // it, where it would become part of a coordinate.
        EXPECT_EQ(body.find(' '), std::string::npos) << "blank inside or before " << t;
      } else {
        EXPECT_TRUE(body.empty()) << "letter " << char('a' + k) << " beyond the count: " << t;
      }
    }
  }
}

// Keys: lattice letter, parts joined by one blank, an optional ":1" or ":R".
TEST(WyckoffTable, KeysFollowTheSymbolGrammar) {
  int origin_1 = 0, rhombohedral = 0, full_width = 0;
  for (const auto& row : vorx::wyckoff_table) {
    std::string key = row.hm_symbol;
    SCOPED_TRACE(key);
    EXPECT_LE(key.size(), 12u);
    // Counted before the suffix is removed, because the suffix belongs to the stored key: "P 42/N
    // B C:1" fills the 12-character field exactly and leaves no room for padding.
    if (key.size() == 12) ++full_width;
    // The comma operator puts both the count and the cut under the if. The suffix has to go before
    // the character check below, whose alphabet has no colon.
    if (key.ends_with(":1")) ++origin_1, key.resize(key.size() - 2);
    if (key.ends_with(":R")) ++rhombohedral, key.resize(key.size() - 2);
    EXPECT_NE(std::string("PACFIR").find(key[0]), std::string::npos);
    ASSERT_GE(key.size(), 3u);
    EXPECT_EQ(key[1], ' ');
    // Together with the nonblank last character, this means that the parts are separated by
    // exactly one blank. The look-up compares blanks literally, so a doubled one would make the
    // key unreachable by its proper spelling.
    EXPECT_EQ(key.find("  "), std::string::npos);
    EXPECT_NE(key.back(), ' ');
    for (char c : key) EXPECT_TRUE(std::string(" -/0123456789ABCDFIMNPR").find(c) != std::string::npos) << c;
  }
  EXPECT_EQ(origin_1, 24);
  EXPECT_EQ(rhombohedral, 7);
  EXPECT_EQ(full_width, 6);  // "P 42/N B C:1", "I 41/A M D:1" and four more origin-1 rows
}

// Components: a constant or a variable term of the lists below, no blank.
TEST(WyckoffTable, TextsFollowTheCoordinateGrammar) {
  const std::set<std::string> allowed = {
      "0", "1/2", "1/4", "3/4", "1/3", "2/3", "1/8", "3/8", "5/8", "7/8", "1/6", "5/6",
      "x", "y", "z", "-x", "-y", "2x", "x+1/2", "x+1/4", "-x+1/2", "y+1/2", "y+1/4", "-y+1/2", "-y+1/4"};
  std::size_t longest = 0;
  std::set<int> rows_with_2x;
  for (int i = 0; i < vorx::wyckoff_info_rows; ++i) {
    const auto& row = vorx::wyckoff_table[i];
    for (int k = 0; k < row.special_count; ++k) {
      const std::string t = row.representatives[k];
      SCOPED_TRACE(std::string(row.hm_symbol) + " " + char('a' + k) + " " + t);
      longest = std::max(longest, t.size());
      std::vector<std::string> comps;
      for (std::size_t b = 0;;) {
        const std::size_t e = t.find(',', b);
        // For the last component e is npos and the length is clamped to the end of the text:
        // "x,2x,0" gives "x", "2x" and "0". A doubled comma yields an empty component, which the
        // allowed list rejects.
        comps.push_back(t.substr(b, e - b));
        if (e == std::string::npos) break;
        b = e + 1;
      }
      ASSERT_EQ(comps.size(), 3u);
      for (const auto& c : comps) EXPECT_TRUE(allowed.count(c)) << "component " << c;
      if (t.find("2x") != std::string::npos) rows_with_2x.insert(i + 1);
    }
  }
  EXPECT_EQ(longest, 12u);
  // the factor 2 only where the hexagonal twofold axes need it
  EXPECT_EQ(rows_with_2x, (std::set<int>{215, 216, 217, 218, 219, 228, 229, 230, 231}));
}

TEST(WyckoffTable, TotalsAndCountsOfTheStretches) {
  // The stretches join without gap or overlap from row 1 to row 273, and their subtotals 114 + 119
  // + 301 + 189 + 414 + 134 + 193 + 319 make 1783. A text lost in one stretch and gained in
  // another would leave the total unchanged but fail two subtotals.
  struct stretch { int first, last, first_number, last_number, texts; };
  const stretch stretches[] = {
      {1, 27, 1, 15, 114},     {28, 58, 16, 46, 119},   {59, 91, 47, 74, 301},   {92, 130, 75, 110, 189},
      {131, 172, 111, 142, 414}, {173, 204, 143, 167, 134}, {205, 231, 168, 194, 193}, {232, 273, 195, 230, 319}};
  int all = 0;
  for (const auto& s : stretches) {
    int texts = 0;
    for (int i = s.first; i <= s.last; ++i) texts += vorx::wyckoff_table[i - 1].special_count;
    EXPECT_EQ(texts, s.texts) << "rows " << s.first << "-" << s.last;
    EXPECT_EQ(vorx::wyckoff_table[s.first - 1].it_number, s.first_number);
    EXPECT_EQ(vorx::wyckoff_table[s.last - 1].it_number, s.last_number);
    all += texts;
  }
  EXPECT_EQ(all, 1783);

  // One standard row per number: 1501 special positions, 1731 with the
  // general positions, the count of Wyckoff positions in the Tables.
  int standard = 0;
  for (int n = 1; n <= 230; ++n) {
    // An empty code selects the standard setting, so a number with several rows is counted once:
    // 48 gives row 61 (origin choice 2) and not row 60 as well.
    const int row = wyckoff_row_of(n, "");
    ASSERT_NE(row, 0) << "number " << n;
    standard += vorx::wyckoff_table[row - 1].special_count;
  }
  EXPECT_EQ(standard, 1501);

  std::set<std::string> empty, crowded;
  for (const auto& row : vorx::wyckoff_table) {
    if (row.special_count == 0) empty.insert(row.hm_symbol);
    // The count is joined to the key so that comparing the sets checks both. "P M M M" reaches 26,
    // the full number of slots in a row.
    if (row.special_count >= 20) crowded.insert(std::string(row.hm_symbol) + "=" + std::to_string(row.special_count));
  }
  EXPECT_EQ(empty, (std::set<std::string>{"P 1", "P 21", "P C", "C C", "P 21 21 21", "P C A 21", "P N A 21", "P 41",
                                          "P 43", "P 31", "P 32", "P 61", "P 65"}));
  EXPECT_EQ(crowded, (std::set<std::string>{"P M M M=26", "P 2 2 2=20", "P 4/M M M=20"}));
}

TEST(WyckoffTable, RowsStandInNumberOrderWithTheirSettingsTogether) {
  std::set<int> numbers;
  for (int i = 0; i < vorx::wyckoff_info_rows; ++i) {
    numbers.insert(vorx::wyckoff_table[i].it_number);
    if (i > 0) {
      // Equality is allowed because the settings of one group repeat its number in neighbouring
      // rows.
      EXPECT_LE(vorx::wyckoff_table[i - 1].it_number, vorx::wyckoff_table[i].it_number) << "row " << i + 1;
    }
  }
  // The 273 rows reduce to 230 numbers: 24 groups have a second origin, 7 have rhombohedral axes,
  // and 6 monoclinic groups have two further cell choices, so 230 + 24 + 7 + 12 = 273.
  EXPECT_EQ(numbers.size(), 230u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 230);

  // Cell choices 1, 2, 3 in this order.
  const char* const triples[][3] = {{"C 2", "A 2", "I 2"},         {"C M", "A M", "I M"},
                                    {"C 2/M", "A 2/M", "I 2/M"},   {"P 2/C", "P 2/N", "P 2/A"},
                                    {"P 21/C", "P 21/N", "P 21/A"}, {"C 2/C", "A 2/N", "I 2/A"}};
  for (const auto& t : triples) {
    const int r = wyckoff_row_of(t[0]);
    ASSERT_NE(r, 0) << t[0];
    EXPECT_EQ(wyckoff_row_of(t[1]), r + 1) << t[1];
    EXPECT_EQ(wyckoff_row_of(t[2]), r + 2) << t[2];
    // Row numbers start at 1 and the array at 0, so r - 1, r and r + 1 are the first, second and
    // third cell choices.
    EXPECT_EQ(vorx::wyckoff_table[r - 1].special_count, vorx::wyckoff_table[r].special_count);
    EXPECT_EQ(vorx::wyckoff_table[r - 1].special_count, vorx::wyckoff_table[r + 1].special_count);
  }
  // Origin choice 1 directly before 2, hexagonal axes directly before
  // rhombohedral; the two rows of a pair have the same count.
  const int origin_numbers[] = {48,  50,  59,  68,  70,  85,  86,  88,  125, 126, 129, 130,
                                133, 134, 137, 138, 141, 142, 201, 203, 222, 224, 227, 228};
  const int rhombohedral_numbers[] = {146, 148, 155, 160, 161, 166, 167};
  // The suffix sits on the first row of an origin pair but on the second row of an axes pair.
  // Number 48 has "P N N N:1" at 60 before "P N N N" at 61; number 146 has "R 3" at 176 before "R
  // 3:R" at 177. A failed ASSERT leaves only this lambda, so the remaining numbers are still
  // checked.
  auto check_pair = [](int number, const char* first_code, const char* second_code, const char* suffix, bool suffix_first) {
    const int a = wyckoff_row_of(number, first_code), b = wyckoff_row_of(number, second_code);
    ASSERT_NE(a, 0) << number;
    EXPECT_EQ(b, a + 1) << number;
    const std::string ka = vorx::wyckoff_table[a - 1].hm_symbol, kb = vorx::wyckoff_table[b - 1].hm_symbol;
    const std::string& with = suffix_first ? ka : kb;
    const std::string& without = suffix_first ? kb : ka;
    EXPECT_EQ(with, without + suffix) << number;
    EXPECT_EQ(vorx::wyckoff_table[a - 1].special_count, vorx::wyckoff_table[b - 1].special_count) << number;
  };
  for (int n : origin_numbers) check_pair(n, "1", "2", ":1", true);
  for (int n : rhombohedral_numbers) check_pair(n, "H", "R", ":R", false);

  struct placed { const char* key; int row; };
  // The checks above are mostly relative, between neighbours. These entries pin absolute row
  // numbers, so a row dropped in one place and added in another is noticed although the size stays
  // 273.
  const placed rows[] = {{"P 1", 1},          {"P 2 2 2", 28},    {"P 21 21 21", 31}, {"P M M M", 59},
                         {"P N N N:1", 60},   {"P N N N", 61},    {"I M M A", 91},    {"P 4", 92},
                         {"P 42/N B C:1", 157}, {"P 42/N B C", 158}, {"I 41/A C D", 172}, {"P 3", 173},
                         {"R 3 2", 187},      {"R 3 2:R", 188},   {"P 6", 205},       {"P 6 2 2", 214},
                         {"P 6/M M M", 228},  {"P 21 3", 235},    {"P M -3 M", 260},  {"I A -3 D", 273}};
  for (const auto& p : rows) EXPECT_EQ(wyckoff_row_of(p.key), p.row) << p.key;
}

// Each key is spelled as the symbol of the same setting in the settings
// table, so the builder, holding that symbol, finds the row.
TEST(WyckoffTable, KeysAreTheSymbolsOfTheSettingsTable) {
  vorx::set_spgr_info();
  for (const auto& row : vorx::wyckoff_table) {
    // The settings table holds blank-padded symbols, so the key is padded before an exact
    // comparison: "P 1" gets nine blanks. This needs keys of at most 12 characters, since the
    // unsigned difference would otherwise wrap to a huge length.
    const std::string key = std::string(row.hm_symbol) + std::string(12 - std::string_view(row.hm_symbol).size(), ' ');
    const auto it = std::find_if(vorx::spgr_info.begin(), vorx::spgr_info.end(),
                                 [&](const auto& s) { return s.hm_symbol == key; });
    // Must stop the test, because the next lines dereference the iterator.
    ASSERT_NE(it, vorx::spgr_info.end()) << row.hm_symbol;
    EXPECT_EQ(it->it_number, row.it_number) << row.hm_symbol;
    EXPECT_EQ(trimmed(it->setting_code), row.setting_code) << row.hm_symbol;
  }
}

TEST(WyckoffLookup, BySymbolComparesTwelveCharactersExactly) {
  // A result of 0 means that no row matches. The reason is printed with a failure, as the symbol
  // alone often does not tell which rule the case stands for.
  struct lookup_case { std::string_view symbol; int row; const char* why; };
  const lookup_case cases[] = {
      {"P 1", 1, ""},
      {"P 1                 ", 1, "20-character field of the builder"},
      {"P 21 21 21", 31, "count 0 is still a row"},
      {"P 2 2 2", 28, "a key that begins another key"},
      {"P 2 2 21", 29, ""},
      {"P 21 21 2", 30, ""},
      {"C 2 2 21", 32, ""},
      {"C 2 2 2", 33, ""},
      {"P 42/N B C:1", 157, "all 12 characters"},
      {"P 42/N B C:1 extra", 157, "only the first 12 characters count"},
      {"P 42/N B C", 158, "no suffix: origin choice 2"},
      {"P N N N", 61, "never the :1 row"},
      {"R 3", 176, ""},
      {"R 3:R", 177, ""},
      {"F D -3 M:1", 268, ""},
      {"F D -3 M", 269, ""},
      {"", 0, "blank symbol: no look-up"},
      {"            ", 0, "blank symbol: no look-up"},
      {"p 1", 0, "letter case counts"},
      {" P 1", 0, "a leading blank counts"},
      {"P  1", 0, "inner blanks count"},
      {"P 1 1 2", 0, "unique axis c"},
      {"P 1 21/C 1", 0, "full monoclinic symbol"},
      {"P 2/M 1 1", 0, "unique axis a"},
      {"B 21/M", 0, "other cell"},
      {"P N", 0, "cell choice 2 of No. 7"},
      {"P A", 0, ""},
      {"A N", 0, ""},
      {"I A", 0, ""},
      {"P 21 2 2", 0, "other axes of an orthorhombic group"},
      {"P 2 M M", 0, ""},
      {"B 2 C M", 0, ""},
      {"P M A A", 0, ""},
      {"A M M A", 0, ""},
      {"C C C B:1", 0, ""},
      {"C M C E", 0, "glide e"},
      {"A E M 2", 0, "glide e"},
      {"C 4 2 21", 0, "C cell of No. 90"},
      {"C -4 B 2", 0, ""},
      {"F -4 D 2", 0, ""},
      {"F 4/M M M", 0, ""},
      {"P N 3", 0, "cubic symbol with 3 for -3"},
      {"unknown", 0, "symbol of a fixed operator list"},
  };
  for (const auto& c : cases) EXPECT_EQ(wyckoff_row_of(c.symbol), c.row) << "'" << c.symbol << "' " << c.why;
}

TEST(WyckoffLookup, ByNumberAndSettingCode) {
  // An empty code asks for the standard row, but a code that is given and not found yields 0
  // instead of falling back to it: {3, "c"} gives 0 while {3, ""} gives 3. Trailing blanks in a
  // code are ignored, and numbers outside 1 to 230 give 0.
  struct lookup_case { int number; std::string_view code; int row; };
  const lookup_case cases[] = {
      {1, "", 1},      {3, "b", 3},     {3, "", 3},      {3, "c", 0},     {5, "", 5},     {5, "b1", 5},
      {5, "b2", 6},    {5, "b3", 7},    {5, "c1", 0},    {7, "b1", 9},    {7, "b2", 0},   {15, "b3", 27},
      {16, "", 28},    {16, "cab", 0},  {48, "1", 60},   {48, "2", 61},   {48, "", 61},   {48, "2    ", 61},
      {50, "1cab", 0}, {146, "", 176},  {146, "H", 176}, {146, "R", 177}, {167, "R", 204}, {230, "", 273},
      {0, "", 0},      {231, "", 0},    {-5, "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(wyckoff_row_of(c.number, c.code), c.row) << c.number << " '" << c.code << "'";

  // Every row is found back by its key and by its number and code.
  for (int i = 1; i <= vorx::wyckoff_info_rows; ++i) {
    const auto& row = vorx::wyckoff_table[i - 1];
    // Both look-ups must return the row they started from, so a repeated key or a repeated pair of
    // number and code would fail for at least one of its rows.
    EXPECT_EQ(wyckoff_row_of(row.hm_symbol), i) << row.hm_symbol;
    EXPECT_EQ(wyckoff_row_of(row.it_number, row.setting_code), i) << row.hm_symbol;
  }
}

// Texts that the Tables print and the table must hold, outside the rows
// written out in full: enantiomorphic pairs, the origin not at letter a,
// axes of both orders, and the origin-choice rows.
TEST(WyckoffTable, TextsThatTheTablesFix) {
  struct text_case { const char* key; char letter; const char* text; };
  // Enantiomorphic pairs are related by inversion, modulo 1: letter c has z = 3/8 in "P 41 2 2"
  // and 5/8 in "P 43 2 2". Letters need not correspond, though: 1/8 at letter a of "P 43 3 2"
  // becomes 7/8, which is letter b of "P 41 3 2".
  const text_case cases[] = {
      {"C 2/M", 'c', "0,0,1/2"},        {"A 2/M", 'c', "1/2,0,1/2"},     {"I 2/M", 'c', "1/2,0,0"},
      {"P 2/C", 'e', "0,y,1/4"},        {"P 2/N", 'e', "3/4,y,3/4"},     {"P 2/A", 'e', "1/4,y,0"},
      {"F 2 2 2", 'a', "0,0,0"},        {"F M M M", 'a', "0,0,0"},       {"P B C A", 'a', "0,0,0"},
      {"P B C A", 'b', "0,0,1/2"},      {"I M M M", 'k', "1/4,1/4,1/4"}, {"P M M N:1", 'a', "0,0,z"},
      {"P M M N:1", 'b', "0,1/2,z"},    {"P M M N:1", 'c', "1/4,1/4,0"}, {"P M M N:1", 'd', "1/4,1/4,1/2"},
      {"P B A N:1", 'b', "1/2,0,0"},    {"P B A N:1", 'e', "1/4,1/4,0"}, {"P B A N", 'b', "3/4,1/4,0"},
      {"P B A N", 'e', "0,0,0"},        {"F D D D:1", 'a', "0,0,0"},     {"F D D D", 'a', "1/8,1/8,1/8"},
      {"P 41 2 2", 'c', "x,x,3/8"},     {"P 43 2 2", 'c', "x,x,5/8"},    {"P 41 21 2", 'a', "x,x,0"},
      {"P 43 21 2", 'a', "x,x,0"},      {"I 41/A M D", 'a', "0,3/4,1/8"}, {"I 41/A M D", 'c', "0,0,0"},
      {"I 41/A M D", 'g', "x,x+1/4,7/8"}, {"I 41/A M D:1", 'a', "0,0,0"}, {"I 41/A M D:1", 'g', "x,x,0"},
      {"P 42/M N M", 'f', "x,x,0"},     {"P 42/M N M", 'g', "x,-x,0"},   {"I 4/M M M", 'a', "0,0,0"},
      {"I 4/M M M", 'e', "0,0,z"},      {"I 4/M M M", 'f', "1/4,1/4,1/4"}, {"I 4/M C M", 'c', "0,0,0"},
      {"P 31 1 2", 'a', "x,-x,1/3"},    {"P 31 1 2", 'b', "x,-x,5/6"},   {"P 32 1 2", 'a', "x,-x,2/3"},
      {"P 32 1 2", 'b', "x,-x,1/6"},    {"P 31 2 1", 'a', "x,0,1/3"},    {"P 31 2 1", 'b', "x,0,5/6"},
      {"P 32 2 1", 'a', "x,0,2/3"},     {"P 32 2 1", 'b', "x,0,1/6"},    {"P 3 2 1", 'e', "x,0,0"},
      {"P 3 2 1", 'f', "x,0,1/2"},      {"P -3 1 C", 'a', "0,0,1/4"},    {"P -3 1 C", 'b', "0,0,0"},
      {"P -3 C 1", 'a', "0,0,1/4"},     {"P -3 C 1", 'b', "0,0,0"},      {"P 62", 'a', "0,0,z"},
      {"P 62", 'b', "1/2,1/2,z"},       {"P 64", 'b', "1/2,1/2,z"},      {"P 6", 'c', "1/2,0,z"},
      {"P 6 M M", 'c', "1/2,0,z"},      {"P 6 C C", 'c', "1/2,0,z"},     {"P 6/M", 'i', "1/2,0,z"},
      {"P 6/M C C", 'i', "1/2,0,z"},    {"P 63/M", 'a', "0,0,1/4"},      {"P 63/M", 'b', "0,0,0"},
      {"P 6/M C C", 'a', "0,0,1/4"},    {"P 63/M C M", 'b', "0,0,0"},    {"P 63 2 2", 'a', "0,0,0"},
      {"P 63 2 2", 'b', "0,0,1/4"},     {"P -6 C 2", 'b', "0,0,1/4"},    {"P -6 2 C", 'b', "0,0,1/4"},
      {"P 63/M M C", 'b', "0,0,1/4"},   {"P -6 M 2", 'j', "x,-x,0"},     {"P -6 M 2", 'k', "x,-x,1/2"},
      {"P -6 M 2", 'n', "x,-x,z"},      {"P -6 2 M", 'f', "x,0,0"},      {"P -6 2 M", 'g', "x,0,1/2"},
      {"P -6 2 M", 'i', "x,0,z"},       {"P -6 C 2", 'j', "x,-x,0"},     {"P -6 2 C", 'g', "x,0,0"},
      {"P 63 C M", 'c', "x,0,z"},       {"P 63 M C", 'c', "x,-x,z"},     {"P 43 3 2", 'a', "1/8,1/8,1/8"},
      {"P 43 3 2", 'b', "5/8,5/8,5/8"}, {"P 43 3 2", 'd', "1/8,y,-y+1/4"}, {"P 41 3 2", 'a', "3/8,3/8,3/8"},
      {"P 41 3 2", 'b', "7/8,7/8,7/8"}, {"P 41 3 2", 'd', "1/8,y,y+1/4"}, {"P N -3:1", 'b', "1/4,1/4,1/4"},
      {"P N -3:1", 'c', "3/4,3/4,3/4"}, {"P N -3 N:1", 'd', "1/4,0,1/2"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.key, c.letter), c.text) << c.key << " letter " << c.letter;

  // The centre of symmetry at the origin of each origin-choice-2 row.
  const text_case origin_centres[] = {
      {"P 4/N B M", 'e', "0,0,0"}, {"P 4/N N C", 'f', "0,0,0"},  {"P 4/N M M", 'd', "0,0,0"},
      {"P 4/N C C", 'd', "0,0,0"}, {"P 42/N B C", 'e', "0,0,0"}, {"P 42/N N M", 'f', "0,0,0"},
      {"P 42/N M C", 'e', "0,0,0"}, {"P 42/N C M", 'd', "0,0,0"}, {"I 41/A C D", 'c', "0,0,0"}};
  // The text is the same throughout; what varies is the letter that holds it, from c to f, so
  // these cases check the order of letters within a row.
  for (const auto& c : origin_centres) EXPECT_EQ(text_of(c.key, c.letter), c.text) << c.key;

  // Groups without any point 0,0,0 among their special positions.
  for (const char* key : {"P 21 3", "I 21 3", "P 43 3 2", "P 41 3 2", "I 41 3 2", "I -4 3 D"}) {
    const int row = wyckoff_row_of(key);
    ASSERT_NE(row, 0) << key;
    // This reads the unpadded table, whose texts are C strings: the comparison must be by content,
    // since a plain inequality would compare addresses. The blank-padded texts of the module array
    // would differ from "0,0,0" regardless and prove nothing without trimming.
    for (int k = 0; k < vorx::wyckoff_table[row - 1].special_count; ++k)
      EXPECT_STRNE(vorx::wyckoff_table[row - 1].representatives[k], "0,0,0") << key;
  }
}

}  // namespace
