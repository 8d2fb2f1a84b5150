// Space-group texts as people write them: every tabulated symbol written
// compact and in lower case, the spellings of papers and CIF files, the
// texts that are no group, Hall symbols with a change of basis, and the
// centre flag of every row checked against the group's own operators.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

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

// Every translation of a space group is a whole number of 24ths, and the
// group of a symbol holds the nearest float to it, from whichever route
// it was built: the products and reductions of the Hermann-Mauguin route
// once left 1/3 and 1/6 some 3e-7 off, which the structure factors of
// P 31 and P 61 felt.
TEST_F(WrittenSymbols, EveryRouteGivesTranslationsOfExact24ths) {
  const auto exact = [](const space_group_type& g, const std::string& what) {
    for (const auto& op : g.operators)
      for (int i = 0; i < 3; ++i) {
        const float t = op.translation[i];
        const float k = std::round(t * 24.0f);
        ASSERT_EQ(t, k / 24.0f) << what << ": " << t;
      }
  };
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const auto& r = spgr_info_row(row);
    const std::string hm = trimmed(r.hm_symbol);
    for (const auto& [text, mode] : {std::pair<std::string, const char*>{hm, nullptr}, {hm, "HMS"},
                                     {trimmed(r.hall_symbol), "HAL"}}) {
      const space_group_type g = mode ? build(text, std::string_view(mode)) : build(text);
      if (err_symm) continue;  // symbols the Hermann-Mauguin parser does not take are tested elsewhere
      exact(g, std::to_string(row) + " " + text + (mode ? std::string(" ") + mode : std::string()));
    }
  }
}

// With the mode "HMS" a text goes to the Hermann-Mauguin parser as it
// stands, which splits it at its blanks: a symbol written without them is
// refused, not cut into another group (P63/mmc into P 63/m).
TEST_F(WrittenSymbols, HermannMauguinModeRefusesASymbolWithoutBlanks) {
  for (const char* text : {"P63/mmc", "I41/amd", "P 2 2 2 2"}) {
    const space_group_type g = build(text, std::string_view("HMS"));
    EXPECT_TRUE(err_symm) << text;
    EXPECT_EQ(g.multiplicity, 0) << text;
    EXPECT_NE(err_symm_mess.find(std::string(" Wrong space-group symbol: ") + text), std::string::npos) << err_symm_mess;
  }
  EXPECT_EQ(build("P 63/m m c", std::string_view("HMS")).number, 194);
  EXPECT_EQ(build("I 41/a m d", std::string_view("HMS")).number, 141);
  EXPECT_EQ(build("P21/c", std::string_view("HMS")).number, 14);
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
  const auto neither = [](const char* t) {
    return std::string(not_a_group) + ": \"" + t + "\" is neither a Hermann-Mauguin symbol of the tables nor a Hall symbol";
  };
  constexpr const char* out_of_limits = " Number of Space Group out of limits";
  const std::pair<const char*, std::string> cases[] = {
      {"P 21/q", neither("P 21/q")},
      {"Hall garbage", neither("Hall garbage")},
      {"P 2 2 2 2 2", neither("P 2 2 2 2 2")},
      {"", std::string(not_a_group) + ": no symbol or number was given"},
      {"F m -3 m x", neither("F m -3 m x")},
      {"231", out_of_limits},
      {"0", out_of_limits},
      {"-1", out_of_limits},
      {"14 abc", std::string(not_a_group) + ": \"14 abc\" is no whole number from 1 to 230"},
      {"P 2/q", neither("P 2/q")},
      {"C 1 1 2/m", neither("C 1 1 2/m")},  // read as a Hall symbol it was C 2x
      {"P 2q", neither("P 2q")},            // a letter with no meaning
      {"P21/c x", neither("P21/c x")},
      {"P 1 21/c 1   x", neither("P 1 21/c 1   x")},  // the table symbol and more
      {"P 6_4/mmc", neither("P 6_4/mmc")},
      {"I 4/m m m m", neither("I 4/m m m m")},
      {"C 3", neither("C 3")},              // C centring and a three-fold: no group
      {"P 3c", neither("P 3c")},            // its cube is the translation z+1/2
      {"P 1c", neither("P 1c")},            // an identity with a translation
      {"P 3 2x", std::string(not_a_group) + ": the generators of \"P 3 2x\" do not close into a space group"},
      {"-P 1 (0 0 1", neither("-P 1 (0 0 1")},
      {"P 31 2c (0 0 1) x", neither("P 31 2c (0 0 1) x")},
      // Each e of a symbol is tried as its glides: a text of many e's once
      // took three tries per e and did not end.
      {"FEEEEEEEEEEEEEEEm-3m", neither("FEEEEEEEEEEEEEEEm-3m")},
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
  // In the Hall mode a free symbol is read as strictly, and a refusal says
  // what of the text is no Hall symbol: the parser's own message first when
  // it has one.
  const std::pair<const char*, const char*> hall_mode[] = {
      {"P 2/m", "\"/\" has no meaning in a matrix symbol (\"2/M\")"},
      {"P 5", "\"5\" is no rotation order (1, 2, 3, 4 or 6)"},
      {"P -", "\"-\" has no rotation order"},
      {"P 2 2 2 2 2", "a Hall symbol has at most four matrix symbols"},
      {"P 21", "\"21\": a screw digit needs a rotation of order 3, 4 or 6"},
      {"P 44", "\"44\": the screw digit follows its rotation order and is below it (31, 43, 65)"},
      {"P 2xy", "\"2XY\" names two axes"},
      {"P 4\"", "\"4\"\": there is no such rotation on that axis"},
      {"P2", "one blank follows the lattice letter"},
      {"P 2 1", "a 1 stands beside other matrix symbols or with a translation"},
      {"P 1c", "a 1 stands beside other matrix symbols or with a translation"},
      {"P 2 -1ab2", "only translation letters may follow the -1 of a centre off the origin"},
      {"P 2-1ab", "the -1 of a centre off the origin is the last matrix symbol, after a blank"},
      {"P (0 0 1)", "a change of basis follows the matrix symbols"},
      {"P 2 (x,y)", "the change of basis is no origin shift of three twelfths and no operator in x,y,z or a,b,c form"},
      {"P 41 (2a,b,c)", "the change of basis gives rotations that are no integer matrices"},
      {"C 3", "its operators do not form a space group"},
      {"P 3c", "its generators give a pure translation that is no centring of its lattice"},
  };
  for (const auto& [text, why] : hall_mode) {
    const space_group_type g = build(text, "HAL");
    EXPECT_TRUE(err_symm) << text;
    EXPECT_EQ(err_symm_mess, std::string(not_a_group) + ": \"" + text + "\": " + why) << text;
    EXPECT_EQ(g.multiplicity, 0) << text;
  }
  build("Q 2", "HAL");
  EXPECT_EQ(err_symm_mess, " IBRAVL is Equal Zero: \"Q 2\": Q is no lattice letter (P, A, B, C, I, R or F)");
  build("P 3 2x", "HAL");
  EXPECT_EQ(err_symm_mess, " Dimension of Table exceeded (II): \"P 3 2x\": its generators do not close into a space group");
}

// The spellings of other crystallographic programs and of the current
// tables, each with its group: the number, and the operators against the
// tests' own reading of the Hall symbol of that setting, as the International
// Tables give it; then texts that look like a setting or a number and are
// none, refused with a message that names them.
TEST_F(WrittenSymbols, SpellingsOfOtherProgramsAndTheirRefusals) {
  struct valid_t {
    const char* text;
    int number;
    const char* hall;  // the setting's Hall symbol
  };
  const valid_t valid[] = {
      // A blank before the setting colon, as other programs print symbols.
      {"F d -3 m :1", 227, "F 4d 2 3 -1d"},
      {"F d -3 m : 2", 227, "-F 4vw 2vw 3"},
      {"R -3 c :R", 167, "-P 3* 2n"},
      {"R 3 :H", 146, "R 3"},
      {"227 :1", 227, "F 4d 2 3 -1d"},
      {"P 1 21/c 1:b1", 14, "-P 2ybc"},
      // e-glides of the current tables: the double glide plane of a centred
      // cell, written by older symbols as one of its two glides.
      {"Cmce", 64, "-C 2bc 2"},
      {"C 2/m 2/c 21/e", 64, "-C 2bc 2"},
      {"Ccme", 64, "-C 2bc 2bc"},
      {"Aema", 64, "-A 2ac 2ac"},
      {"Bmeb", 64, "-B 2bc 2"},
      {"Cmme", 67, "-C 2b 2"},
      {"Aemm", 67, "-A 2c 2c"},
      {"Ccce", 68, "-C 2b 2bc"},
      {"Ccce:1", 68, "C 2 2 -1bc"},
      {"Aem2", 39, "A 2 -2c"},
      {"Cm2e", 39, "C -2b -2b"},
      {"Aea2", 41, "A 2 -2ac"},
      {"Bbe2", 41, "B 2 -2bc"},
      // An e whose two glides both name rows (B m c m and B m a m differ in
      // origin) stands for the row the tables list first.
      {"B m e m", 67, "-B 2 2c"},
      {"Bmem", 67, "-B 2 2c"},
      {"B b e b:2", 68, "-B 2bc 2b"},
      {"Bbeb:2", 68, "-B 2bc 2b"},
      // Hall symbols with a change of basis as an operator, and origin
      // shifts of any number of twelfths.
      {"P 2yb (x,y,-x+z)", 4, "P 2yb"},
      {"-P 2ybc (x-z,y,z)", 14, "-P 2yn"},
      {"I 2y (x-z,y,z)", 5, "A 2y"},
      {"-P 2 2 (0 0 6)", 47, "-P 2 2"},
      {"-P 2ybc (0 0 6)", 14, "-P 2ybc"},
      {"P 31 2 (0 0 4)", 151, "P 31 2c (0 0 1)"},
      // A Hall symbol other than the table's text, with a row's operators.
      {"-C 2ac 2", 64, "-C 2bc 2"},
      // The hexagonal cell of the rhombohedral groups, lattice letter H.
      {"H 3", 146, "R 3"},
      {"H -3 m", 166, "-R 3 2\""},
      {"H3c", 161, "R 3 -2\"c"},
      // Old orthorhombic settings and screw axes written the SHELX way.
      {"B b m b", 66, "-B 2b 2b"},
      {"Bbmb", 66, "-B 2b 2b"},
      {"B 2/b 2/m 2/b", 66, "-B 2b 2b"},
      {"P2(1)/c", 14, "-P 2ybc"},
      {"P2(1)2(1)2(1)", 19, "P 2ac 2ab"},
      {"P4(2)/mnm", 136, "-P 4n 2n"},
      {"P6(3)/mmc", 194, "-P 6c 2c"},
  };
  for (const auto& c : valid) {
    const space_group_type g = build(c.text);
    ASSERT_FALSE(err_symm) << c.text << ": " << err_symm_mess;
    EXPECT_EQ(g.number, c.number) << c.text;
    const std::vector<symm_test::xop> want = symops::hall_group(c.hall);
    EXPECT_EQ(g.multiplicity, static_cast<int>(want.size())) << c.text;
    EXPECT_EQ(symm_test::op_set(g), std::set<symm_test::xop>(want.begin(), want.end())) << c.text;
  }

  // The change of basis in x,y,z form is W' = V W V^-1, the form of which an
  // origin shift by v is the case V = (x+v1, y+v2, z+v3).
  const symm_test::xop v = symm_test::parse_triplet("x-z,y,z+1/4");
  const symm_test::xop v_inverse = symm_test::parse_triplet("x+z-1/4,y,z-1/4");
  std::set<symm_test::xop> moved;
  for (const symm_test::xop& w : symops::hall_group("-P 2ybc"))
    moved.insert(symm_test::compose(v, symm_test::compose(w, v_inverse)));
  const space_group_type g = build("-P 2ybc (x-z,y,z+1/4)");
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(symm_test::op_set(g), moved);

  constexpr const char* general = "Error in the provided symbol/number of the space group: ";
  const std::pair<const char*, const char*> refused[] = {
      {"Fm-3m:3", "\"Fm-3m:3\": \"3\" is no setting of F M -3 M (No. 225)"},
      {"P n n n:3", "\"P n n n:3\": \"3\" is no setting of P N N N (No. 48)"},
      {"R 3:Q", "\"R 3:Q\": \"Q\" is no setting of R 3 (No. 146)"},
      {"P 21/c:H", "\"P 21/c:H\": \"H\" is no setting of P 21/C (No. 14)"},
      {"Fd-3m:R", "\"Fd-3m:R\": \"R\" is no setting of F D -3 M (No. 227)"},
      {"I 41/amd:3", "\"I 41/amd:3\": \"3\" is no setting of I 41/A M D (No. 141)"},
      {"P 4/n b m:0", "\"P 4/n b m:0\": \"0\" is no setting of P 4/N B M (No. 125)"},
      {"-P 2ybc:1", "\"-P 2ybc:1\": \"1\" is no setting of P 1 21/C 1 (No. 14)"},
      {"14.5", "\"14.5\" is no whole number from 1 to 230"},
      {"1e3", "\"1E3\" is no whole number from 1 to 230"},
      {"x,y,z", "\"x,y,z\" is an operator, not a symbol; operators are read as generators"},
      // A change of basis the group cannot take says why.
      {"P 2 (2x,y,z)", "\"P 2 (2x,y,z)\": the change of basis gives no cell of the lattice"},
      {"P 3 (x/2,y,z)", "\"P 3 (x/2,y,z)\": the change of basis gives rotations that are no integer matrices"},
      {"P 2 (1/4*x,1/4*y,z)", "\"P 2 (1/4*x,1/4*y,z)\": the change of basis changes the cell's volume more "
                              "than 8 times"},
  };
  for (const auto& [text, why] : refused) {
    const space_group_type r = build(text);
    EXPECT_TRUE(err_symm) << text;
    EXPECT_EQ(err_symm_mess, std::string(general) + why) << text;
    EXPECT_EQ(r.multiplicity, 0) << text;
  }
}

// Changes of basis that change the cell: fractional coefficients make a
// larger cell with lattice points inside it, and a permutation of the axes
// of R gives centring vectors of no letter (lattice Z). The expected groups
// are built here from their generators, or by conjugating the table's group
// with the (integral) change of basis.
TEST_F(WrittenSymbols, ChangesOfBasisThatMakeAnotherCell) {
  struct case_t {
    const char* text;
    int number;
    char lattice;
    const char* generators;  // of the group in the new cell, ";"-separated
  };
  const case_t cases[] = {
      // P 4 on a cell of twice the base: C 4.
      {"P 4 (1/2*x+1/2*y,-1/2*x+1/2*y,z)", 75, 'C', "-y,x,z; x+1/2,y+1/2,z"},
      {"P 4 (x/2+y/2,-x/2+y/2,z)", 75, 'C', "-y,x,z; x+1/2,y+1/2,z"},
      {"P 4 (0.5x+0.5y,-0.5x+0.5y,z)", 75, 'C', "-y,x,z; x+1/2,y+1/2,z"},
      // P 21/c with a doubled: the c translation halves along x' = x/2.
      {"-P 2ybc (1/2*x,y,z)", 14, 'Z', "-x,y+1/2,-z+1/2; -x,-y,-z; x+1/2,y,z"},
      // A C cell made primitive, the reverse of the first case.
      {"C 2y (x+y,-x+y,z)", 5, 'P', "y,x,-z"},
      // The reverse setting of R 3.
      {"R 3 (-x,-y,z)", 146, 'Z', "-y,x-y,z; x+1/3,y+2/3,z+1/3"},
  };
  for (const auto& c : cases) {
    const space_group_type g = build(c.text);
    ASSERT_FALSE(err_symm) << c.text << ": " << err_symm_mess;
    EXPECT_EQ(g.number, c.number) << c.text;
    EXPECT_EQ(g.lattice_letter, c.lattice) << c.text;
    std::vector<symm_test::xop> gens;
    std::string_view rest = c.generators;
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      gens.push_back(symm_test::parse_triplet(trimmed(rest.substr(0, semi))));
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    }
    const std::set<symm_test::xop> want = symm_test::closure(gens);
    EXPECT_EQ(g.multiplicity, static_cast<int>(want.size())) << c.text;
    EXPECT_EQ(symm_test::op_set(g), want) << c.text;
  }

  // Integral changes x' = P x + p, each operator becoming P W P^-1: R 3 and
  // R -3 m with their axes permuted; symbols of the tables followed by a
  // change, in x,y,z form or as the new cell edges in a,b,c form (a' = a+c,
  // b' = b, c' = -a is x' = z, y' = y, z' = -x+z).
  struct moved_t {
    const char* text;
    const char* hall;  // of the group before the change
    const char* change;
    const char* inverse;
    int number;
    char lattice;
  };
  const moved_t moved_cases[] = {
      {"R 3 (z,x,y)", "R 3", "z,x,y", "y,z,x", 146, 'Z'},
      {"-R 3 2\" (y,z,x)", "-R 3 2\"", "y,z,x", "z,x,y", 166, 'Z'},
      {"P 1 21/c 1 (x-z,y,z)", "-P 2ybc", "x-z,y,z", "x+z,y,z", 14, 'P'},
      {"P21/c (a+c,b,-a)", "-P 2ybc", "z,y,-x+z", "x-z,y,x", 14, 'P'},
      {"Pnma (y,z,x+1/4)", "-P 2ac 2n", "y,z,x+1/4", "z-1/4,x,y", 62, 'P'},
      {"R 3 :R (z,x,y)", "P 3*", "z,x,y", "y,z,x", 146, 'P'},
      {"R -3 m:H (-x,-y,z)", "-R 3 2\"", "-x,-y,z", "-x,-y,z", 166, 'Z'},
  };
  for (const auto& [text, hall, change, inverse, number, lattice] : moved_cases) {
    const space_group_type g = build(text);
    ASSERT_FALSE(err_symm) << text << ": " << err_symm_mess;
    EXPECT_EQ(g.number, number) << text;
    EXPECT_EQ(g.lattice_letter, lattice) << text;
    const symm_test::xop p = symm_test::parse_triplet(change), p_inverse = symm_test::parse_triplet(inverse);
    std::set<symm_test::xop> moved;
    for (const symm_test::xop& w : symops::hall_group(hall))
      moved.insert(symm_test::compose(p, symm_test::compose(w, p_inverse)));
    EXPECT_EQ(symm_test::op_set(g), moved) << text;
  }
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
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(symm_test::texts(g), "x,y,z; -x,-y,-z");
  EXPECT_EQ(g.centre_flag, 2);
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
    EXPECT_EQ(moved.number, spgr_info_row(row).it_number) << text;
  }
  EXPECT_GT(centric, 300);
}

// The IT number of a space group type's mirror image: the other member of
// its enantiomorphic pair, or its own.
int mirrored(int n) {
  const std::pair<int, int> enantiomorphs[] = {{76, 78},   {91, 95},   {92, 96},   {144, 145},
                                               {151, 153}, {152, 154}, {169, 170}, {171, 172},
                                               {178, 179}, {180, 181}, {212, 213}};
  for (const auto& [a, b] : enantiomorphs) {
    if (n == a) return b;
    if (n == b) return a;
  }
  return n;
}

// Every setting of the table re-spelt on another origin, on relabelled axes
// and in a mirrored frame keeps its IT number: a proper change of origin and
// axes keeps the type of a space group, and a mirror exchanges only the two
// members of an enantiomorphic pair (P 41 and P 43).
TEST_F(WrittenSymbols, EverySettingKeepsItsNumberOnAnotherOriginAndAxes) {
  // The test's own origin shift, in 24ths: v = (1/8, -1/6, 1/4).
  const std::array<int, 3> v{3, -4, 6};
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const std::string hall = trimmed(spgr_info_row(row).hall_symbol);
    if (hall.find('(') != std::string::npos) continue;
    const int number = spgr_info_row(row).it_number;
    const space_group_type base = build(hall, "HAL");
    ASSERT_FALSE(err_symm) << row;

    const std::string shifted = hall + " (x+1/8,y-1/6,z+1/4)";
    const space_group_type moved = build(shifted);
    ASSERT_FALSE(err_symm) << shifted << ": " << err_symm_mess;
    std::set<symm_test::xop> want;
    for (symm_test::xop o : symm_test::op_list(base)) {
      for (int i = 0; i < 3; ++i) {
        int rv = 0;
        for (int j = 0; j < 3; ++j) rv += o.r[3 * i + j] * v[static_cast<std::size_t>(j)];
        o.t[i] = symm_test::mod_den(o.t[i] + v[static_cast<std::size_t>(i)] - rv);
      }
      want.insert(o);
    }
    EXPECT_EQ(symm_test::op_set(moved), want) << shifted;
    EXPECT_EQ(moved.number, number) << shifted;

    // The obverse centring of R is a lattice of its own axes only: relabelled
    // it is no conventional one, and the symbol is refused.
    if (hall.find('R') != std::string::npos) continue;
    for (const auto& [axes, hand] : {std::pair<const char*, bool>{" (y,z,x)", false}, {" (y,x,-z)", false},
                                     {" (y,x,z)", true}, {" (x,y,-z)", true}}) {
      const std::string text = hall + axes;
      const space_group_type g = build(text);
      ASSERT_FALSE(err_symm) << text << ": " << err_symm_mess;
      EXPECT_EQ(g.multiplicity, base.multiplicity) << text;
      EXPECT_EQ(g.number, hand ? mirrored(number) : number) << text;
    }
  }
}

// Every Hall symbol of the table with changes of basis in both forms, in
// chains and ending in twelfths shifts: the group built carries the number
// of its type, which a proper change of basis keeps and a mirror turns into
// its enantiomorph's, and the order its new cell holds (the old order times
// the cell's volume over the old one's). Where the operators built are a
// setting of the table, the group carries that setting's symbol; where they
// are none, the text stays its symbol and the setting text names the type.
TEST_F(WrittenSymbols, EveryHallSymbolWithAChangeOfBasisIsNamedByItsOperators) {
  struct change_t {
    const char* text;
    bool mirror;
    int volume_num, volume_den;  // the new cell's volume over the old one's
  };
  const change_t changes[] = {
      {"(x,y,z+1/12)", false, 1, 1},
      {"(1 2 3)", false, 1, 1},
      {"(b,c,a)", false, 1, 1},
      {"(a+c,b,-a)", false, 1, 1},
      {"(-a,b,c)", true, 1, 1},
      {"(-x,y,z)", true, 1, 1},
      {"(-a,-b,-c)", true, 1, 1},
      {"(a,b,2c)", false, 2, 1},
      {"(2a,b,c)", false, 2, 1},
      {"(a-b,a+b,c)", false, 2, 1},
      {"(x,y,1/2*z+1/6)", false, 2, 1},
      {"(x-y,x+y,z)", false, 1, 2},
      {"(a,b,2c) (0 0 1)", false, 2, 1},
      {"(x,y,z+1/4) (x+1/12,y,z)", false, 1, 1},
      {"(c,a,b) (x+1/12,y+1/6,z)", false, 1, 1},
      {"(a,b,-c) (0 0 5)", true, 1, 1},
  };
  // The first row of each group of the table, by its operators.
  std::map<std::set<symm_test::xop>, int> row_of;
  for (int row = 1; row <= spgr_info_rows; ++row)
    row_of.emplace(symm_test::op_set(build(spgr_info_row(row).hall_symbol, "HAL")), row);
  int built = 0, tabulated = 0, refused = 0;
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const auto& r = spgr_info_row(row);
    const int order = build(r.hall_symbol, "HAL").multiplicity;
    for (const change_t& c : changes) {
      const std::string text = trimmed(r.hall_symbol) + " " + c.text;
      const space_group_type g = build(text);
      if (err_symm) {
        // A cell the lattice has no vectors for, or in which the rotations
        // are no integer matrices, is refused naming why.
        EXPECT_NE(err_symm_mess.find(": the change of basis gives "), std::string::npos) << text << ": " << err_symm_mess;
        ++refused;
        continue;
      }
      ++built;
      const int number = c.mirror ? mirrored(r.it_number) : r.it_number;
      EXPECT_EQ(g.number, number) << text;
      EXPECT_EQ(g.multiplicity * c.volume_den, order * c.volume_num) << text;
      const auto found = row_of.find(symm_test::op_set(g));
      if (found != row_of.end()) {
        ++tabulated;
        EXPECT_EQ(spgr_info_row(found->second).it_number, number) << text;
        EXPECT_EQ(lower(g.hm_symbol), lower(trimmed(spgr_info_row(found->second).hm_symbol))) << text;
      } else {
        EXPECT_EQ(g.hm_symbol, text);
        EXPECT_NE(g.setting_text.find("(No. " + std::to_string(number) + ")"), std::string::npos)
            << text << ": " << g.setting_text;
      }
    }
  }
  // Every kind is met: settings of the table, groups in cells of none, and
  // refusals.
  EXPECT_GT(built, 8000);
  EXPECT_GT(tabulated, 2000);
  EXPECT_GT(refused, 500);
}

// Every Hermann-Mauguin symbol of the table in the HMS mode is its row's
// group, with its number and symbol; written without blanks (Pm-3, P432,
// P4/n:1) a symbol is read by the mode as its parts apart by blanks allow:
// either as its row's group or refused naming the symbol to write, never as
// another group.
TEST_F(WrittenSymbols, EveryTableSymbolInTheHermannMauguinMode) {
  int compact_read = 0, compact_refused = 0;
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const auto& r = spgr_info_row(row);
    const std::string hm = trimmed(r.hm_symbol);
    const std::set<symm_test::xop> want = symm_test::op_set(build(r.hall_symbol, "HAL"));
    const space_group_type g = build(hm, "HMS");
    ASSERT_FALSE(err_symm) << hm << ": " << err_symm_mess;
    EXPECT_EQ(symm_test::op_set(g), want) << hm;
    EXPECT_EQ(g.number, r.it_number) << hm;
    EXPECT_EQ(lower(g.hm_symbol), lower(hm)) << hm;

    const std::string compact = without_blanks(hm);
    if (compact == hm) continue;
    const space_group_type c = build(compact, "HMS");
    if (!err_symm) {
      ++compact_read;
      EXPECT_EQ(symm_test::op_set(c), want) << compact;
      EXPECT_EQ(c.number, r.it_number) << compact;
      continue;
    }
    ++compact_refused;
    EXPECT_EQ(c.multiplicity, 0) << compact;
    EXPECT_NE(err_symm_mess.find("write it"), std::string::npos) << compact << ": " << err_symm_mess;
  }
  EXPECT_GT(compact_read, 60);
  EXPECT_GT(compact_refused, 400);
  // The texts once read as other groups.
  const std::pair<const char*, const char*> cases[] = {
      {"Pm-3", "\"Pm-3\": the Hermann-Mauguin mode reads the parts of a symbol apart by blanks, and reads this text as P 3 "
               "(No. 143), not P m -3 (No. 200): write it P m -3"},
      {"P432", "\"P432\": the Hermann-Mauguin mode reads the parts of a symbol apart by blanks, and reads this text as P 43 "
               "(No. 78), not P 4 3 2 (No. 207): write it P 4 3 2"},
      {"P4/n:1", "\"P4/n:1\": the Hermann-Mauguin mode reads the parts of a symbol apart by blanks, and reads this text as "
                 "P 4/n (No. 85), not P 4/n:1 (No. 85): write it P 4/n:1"},
  };
  for (const auto& [text, why] : cases) {
    build(text, "HMS");
    EXPECT_EQ(err_symm_mess, std::string("Error in the provided symbol/number of the space group: ") + why) << text;
  }
  build("F432", "HMS");
  EXPECT_NE(err_symm_mess.find("not F 4 3 2 (No. 209): write it F 4 3 2"), std::string::npos) << err_symm_mess;
  // A text the mode's parser refuses says how to write it.
  build("Pnma", "HMS");
  EXPECT_NE(err_symm_mess.find("\"Pnma\" is read with its parts apart by blanks in the Hermann-Mauguin mode: write it "
                               "P n m a"),
            std::string::npos)
      << err_symm_mess;
}

// Texts that build a group in a setting no row lists as it stands, and
// settings of the table written with their origin choice: each names the
// IT number of its group, and the tabulated symbol of its setting when it
// has one. P 2yb (0 0 1) is P 1 21 1 with the origin moved along c; a
// mirror turns P 41 into P 43; R 3 in the cell (-y+z,x+z,-x+y+z) is R 3 on
// rhombohedral axes; F 2 2 in the primitive cell of its lattice keeps the
// four operators of one lattice point.
TEST_F(WrittenSymbols, EveryTextThatBuildsAGroupNamesItsNumber) {
  struct case_t {
    const char* text;
    int number;
    const char* tabulated;  // the setting's symbol, or null: the text is kept
    int multiplicity;
  };
  const case_t cases[] = {
      {"P 2yb (0 0 1)", 4, nullptr, 2},
      {"-P 2ybc (0 0 4)", 14, nullptr, 4},
      {"P 2 -1ac", 13, nullptr, 4},
      {"P 3x", 143, nullptr, 3},
      {"-P 4 2 3 (x+1/4,y+1/4,z+1/4)", 221, nullptr, 48},
      {"P 2x (x+y,y,z)", 3, nullptr, 2},
      {"F 2 2 (-x+y+z,x-y+z,x+y-z)", 22, nullptr, 4},
      {"P 41 (x,y,-z)", 78, "P 43", 4},
      {"P 41 (y,x,z)", 78, "P 43", 4},
      {"-F 2uv 2vw (x+1/8,y+1/8,z+1/8)", 70, "F d d d:1", 32},
      {"-F 4vw 2vw 3 (x+1/8,y+1/8,z+1/8)", 227, "F d -3 m:1", 192},
      {"R 3 (-y+z,x+z,-x+y+z)", 146, "R 3:R", 3},
      {"R 3 2\" (-y+z,x+z,-x+y+z)", 155, "R 3 2:R", 6},
      {"-R 3 2\" (-y+z,x+z,-x+y+z)", 166, "R -3 m:R", 12},
      {"-R 3 2\"c (-y+z,x+z,-x+y+z)", 167, "R -3 c:R", 12},
      // Symbols of no row in a cell of twice the height: the number of
      // their operators, not of another group the text resembles.
      {"P 31 2 (x,y,1/2*z+1/6)", 151, nullptr, 12},
      {"P 62 2 (x,y,1/2*z+1/6)", 180, nullptr, 24},
      {"P 2y (a,b,2c)", 3, nullptr, 4},
  };
  for (const case_t& c : cases) {
    const space_group_type g = build(c.text);
    ASSERT_FALSE(err_symm) << c.text << ": " << err_symm_mess;
    EXPECT_EQ(g.number, c.number) << c.text;
    EXPECT_EQ(g.multiplicity, c.multiplicity) << c.text;
    if (c.tabulated) {
      EXPECT_EQ(lower(g.hm_symbol), lower(c.tabulated)) << c.text;
      EXPECT_EQ(symm_test::op_set(g), symm_test::op_set(build(c.tabulated))) << c.text;
    } else {
      EXPECT_EQ(g.hm_symbol, c.text);
      EXPECT_NE(g.setting_text.find("(No. " + std::to_string(c.number) + ")"), std::string::npos) << c.text;
    }
  }
  // A shifted group keeps its own operators.
  const std::vector<symm_test::xop> shifted = symops::hall_group("P 2yb (0 0 1)");
  EXPECT_EQ(symm_test::op_set(build("P 2yb (0 0 1)")), std::set<symm_test::xop>(shifted.begin(), shifted.end()));

  // Origin choice 2 of the settings on other axes, as written, compact and
  // with a blank before the colon; origin choice 2 has its centre at the
  // origin, origin choice 1 away from it.
  const std::pair<const char*, int> origin_choices[] = {{"P n c b", 50}, {"P c n a", 50}, {"P n m m", 59},
                                                        {"P m n m", 59}, {"C c c b", 68}, {"A b a a", 68},
                                                        {"A c a a", 68}, {"B b c b", 68}, {"B b a b", 68}};
  for (const auto& [symbol, number] : origin_choices) {
    const space_group_type standard = build(symbol);
    ASSERT_FALSE(err_symm) << symbol;
    for (const std::string& body : {std::string(symbol), without_blanks(symbol), std::string(symbol) + " "}) {
      for (const char* choice : {":2", ":1"}) {
        const std::string text = body + choice;
        const space_group_type g = build(text);
        ASSERT_FALSE(err_symm) << text << ": " << err_symm_mess;
        EXPECT_EQ(g.number, number) << text;
        EXPECT_EQ(g.centre_flag, choice[1] == '2' ? 2 : 0) << text;
        if (choice[1] == '2') {
          EXPECT_EQ(symm_test::op_set(g), symm_test::op_set(standard)) << text;
        }
      }
    }
  }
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
