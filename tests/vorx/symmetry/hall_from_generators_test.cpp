// Hall symbols written from the operators of a group and its table identity;
// generator symbols of short operator lists.
#include <gtest/gtest.h>

#include "symm_fixture.hpp"
#include "vorx/symmetry/group_closure.hpp"

namespace {

using namespace vorx;
using symm_test::trimmed;

// A group record holding only what the Hall routine reads: the reduced set,
// the lattice letter and the centre.
space_group_type reduced_group(const std::vector<std::string>& texts, char lattice, int centre_flag,
                               vec3f centre = {}) {
  // Only the fields assigned here differ from a default record, so number and the text fields show
  // later what the Hall routine itself wrote.
  space_group_type g;
  for (const std::string& t : texts) {
    sym_oper_type op;
    read_xsym(t, 1, op.rotation, &op.translation);
    g.operators.push_back(op);
  }
  // Every text counts as a reduced operator. The caller must leave out centring copies and, for a
  // centre at the origin, the inverted copies: P 21/c is given as two texts with centre flag 2,
  // although the group has four operators.
  g.reduced_op_count = static_cast<int>(texts.size());
  g.lattice_letter = lattice;
  g.centre_flag = centre_flag;
  g.centre_coords = centre;
  return g;
}

class HallFromGenerators : public ::testing::Test {
 protected:
  // The space-group table is shared by the tests of this suite, so it is filled once before the
  // first of them; the numbers and rows compared below come from it.
  static void SetUpTestSuite() { set_spgr_info(); }
};

TEST_F(HallFromGenerators, SymbolsAndTableRows) {
  struct case_t {
    std::vector<std::string> ops;
    char lattice;
    int centre;
    const char* hall;  // as built, with its leading blank
    int number;        // 0: not tabulated
    const char* why;
  };
  // The letters after an axis add up to its translation. "-y,x+1/2,z+1/4" carries (0,1/2,1/4),
  // which is b (0,1/2,0) plus w (0,0,1/4), hence 4bw. A digit counts steps of 1/order along the
  // axis: z+1/3 on a six-fold is 2/6, hence 62.
  const case_t cases[] = {
      {{"x,y,z"}, 'P', 1, " P 1", 1, "identity only"},
      {{"x,y,z"}, 'P', 2, "-P 1", 2, "inversion at the origin"},
      {{"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}, 'P', 1, " P 2 2", 16, "2y is never a generator here"},
      {{"x,y,z", "-x,y+1/2,-z+1/2"}, 'P', 2, "-P 2ybc", 14, ""},
      {{"x,y,z", "-x+1/2,y+1/2,-z+1/2"}, 'P', 2, "-P 2yn", 14, "n"},
      {{"x,y,z", "-x+1/2,y+1/2,-z"}, 'P', 2, "-P 2yab", 14, "ab"},
      {{"x,y,z", "-y,x+1/2,z+1/4", "-x+1/2,-y+1/2,z+1/2", "y+1/2,-x,z+3/4"}, 'I', 1, " I 4bw", 80,
       "the I reduction keeps (0,6,3)"},
      {{"x,y,z", "x+1/2,-y+1/2,-z"}, 'C', 1, " C 2x", 5, "the C centring removes the translation"},
      {{"x,y,z", "x-y,x,z", "-y,x-y,z", "-x,-y,z", "-x+y,-x,z", "y,-x+y,z", "-y,-x,-z", "y,x,-z", "x-y,-y,-z",
        "-x,-x+y,-z", "-x+y,y,-z", "x,x-y,-z"},
       'P', 1, " P 6 2", 177, "the diagonal pair keeps the prime"},
      {{"x,y,z", "x-y,x,z+1/2", "-y,x-y,z", "-x,-y,z+1/2", "-x+y,-x,z", "y,-x+y,z+1/2"}, 'P', 1, " P 6c", 173, ""},
      {{"x,y,z", "x-y,x,z+1/3", "-y,x-y,z+2/3", "-x,-y,z", "-x+y,-x,z+1/3", "y,-x+y,z+2/3"}, 'P', 1, " P 62", 171, ""},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z", "x-y,-y,-z", "-x,-x+y,-z"}, 'P', 1, " P 3 2\"", 150, ""},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,-x,-z", "-x+y,y,-z", "x,x-y,-z"}, 'P', 1, " P 3 2", 149, ""},
      {{"x,y,z", "y,-x,-z", "-x,-y,z", "-y,x,-z", "-x,y,z", "x,-y,z", "y,x,-z", "-y,-x,-z"}, 'P', 1, " P -4 -2", 115,
       "both minus signs stay"},
      {{"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y", "z,-x,-y", "-z,-x,y", "-z,x,-y", "y,z,x", "-y,z,-x",
        "y,-z,-x", "-y,-z,x"},
       'P', 1, " P 2 2 3", 195, "three-fold without four-fold"},
      {{"x,y,z",   "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y",   "z,-x,-y", "-z,-x,y", "-z,x,-y",
        "y,z,x",   "-y,z,-x", "y,-z,-x", "-y,-z,x", "y,x,-z",  "-y,-x,-z", "y,-x,z", "-y,x,z",
        "x,z,-y",  "-x,z,y",  "-x,-z,-y", "x,-z,y", "z,y,-x",  "z,-y,x",  "-z,y,x", "-z,-y,-x"},
       'P', 1, " P 4 2 3", 207, ""},
      {{"x,y,z", "-x,-y,z", "y,x,-z", "-y,-x,-z"}, 'P', 1, " P 2", 0, "P 2 names two operators, not four"},
      {{"x,y,z", "-x,y,-z", "z,-y,x", "-z,-y,-x"}, 'P', 1, " P", 0, "no candidate along c or a"},
  };
  for (const case_t& c : cases) {
    space_group_type g = reduced_group(c.ops, c.lattice, c.centre);
    // The routine leaves an earlier error standing, so the pair has to be cleared here for the
    // assertion below to speak of this call alone.
    init_err_symm();
    std::string hall;
    get_hallsymb_from_gener(g, &hall);
    ASSERT_FALSE(err_symm) << c.hall << " " << err_symm_mess;
    // Compared untrimmed because the first column carries meaning: it is a blank for " P 1" and a
    // minus for "-P 1".
    EXPECT_EQ(hall, c.hall) << c.why;
    EXPECT_EQ(g.number, c.number) << c.hall;
    // A symbol is tied to a table row only if it reproduces the whole operator list. " P 2" is a
    // valid symbol, but it yields two operators where its case has four, so the number stays 0 and
    // the record gets the non-standard texts.
    if (c.number > 0) {
      EXPECT_EQ(trimmed(g.setting_text), "Tabulated Setting") << c.hall;
      EXPECT_EQ(trimmed(g.hall_symbol), trimmed(c.hall)) << c.hall;
      EXPECT_FALSE(trimmed(g.laue_symbol).empty()) << c.hall;
    } else {
      EXPECT_EQ(trimmed(g.hm_symbol), "Unknown") << c.hall;
      EXPECT_EQ(trimmed(g.table_setting), "Gen.") << c.hall;
      EXPECT_EQ(trimmed(g.setting_text), "Non-standard Setting") << c.hall;
    }
  }
  // An inversion off the origin is written as a generator with its letters.
  space_group_type g = reduced_group({"x,y,z", "-x,-y,z"}, 'P', 0, {{0.25f, 0.25f, 0}});
  std::string hall;
  get_hallsymb_from_gener(g, &hall);
  // The inversion's translation is twice its centre: 2 * (1/4,1/4,0) = (1/2,1/2,0), which is a
  // plus b, hence -1ab. Centre flag 0 is what makes it a generator instead of a leading minus.
  EXPECT_EQ(hall, " P 2 -1ab");
  EXPECT_EQ(g.number, 0);
}

TEST_F(HallFromGenerators, FiveGeneratorsAreRefused) {
  // Four operators besides the identity, plus the inversion at (1/4,0,0) that flag 0 adds, make
  // five generators.
  space_group_type g = reduced_group({"x,y,z", "-x,-y,z", "-x,-y,z+1/2", "x,-y,-z", "x,-y+1/2,-z"}, 'P', 0,
                                     {{0.25f, 0, 0}});
  // Both outputs start with a marker, so that a refused call can be seen to leave the string and
  // the record as they were.
  g.hm_symbol = "kept";
  init_err_symm();
  std::string hall = "kept";
  get_hallsymb_from_gener(g, &hall);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, " Error in generators");
  EXPECT_EQ(hall, "kept");
  EXPECT_EQ(g.hm_symbol, "kept");
  EXPECT_EQ(g.number, 0);
  // The error pair is shared by the tests, so the expected error is removed before the next one
  // runs.
  init_err_symm();
}

// The routine does not clear the pair, and the Hall parser it runs leaves a
// Z group built before it as it was.
TEST_F(HallFromGenerators, ModuleStateIsKept) {
  const std::vector<std::string> gens{"x+1/3,y+1/3,z"};
  space_group_type z;
  set_spacegroup_options o;
  o.mode = "GEN";
  // The span does not own its texts; gens must outlive the set_spacegroup call.
  o.generators = std::span<const std::string>(gens);
  o.generator_count = 1;
  set_spacegroup(" ", z, o);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  // Repeating (1/3,1/3,0) gives (2/3,2/3,0) and then a whole translation, so the lattice has three
  // vectors counting zero. No conventional letter has this set, which is why the group is a Z
  // group.
  ASSERT_EQ(z.centring_count, 3);
  const space_group_type z_before = z;
  space_group_type g = reduced_group({"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"}, 'P', 2);
  // A planted error shows whether the routine clears or overwrites the pair.
  err_symm = true;
  err_symm_mess = "earlier";
  // The output string may be null; the result is then read from the record, here number 83 for a
  // four-fold axis with the inversion at the origin.
  get_hallsymb_from_gener(g, nullptr);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, "earlier");
  EXPECT_EQ(z.centring_vectors, z_before.centring_vectors);
  EXPECT_EQ(z.lattice_letter, 'Z');
  EXPECT_EQ(g.number, 83);
  init_err_symm();
}

// A group built from the operators of any tabulated setting, with its
// origin moved: never refused, always named by the number of that setting,
// and named as a tabulated setting only by one that really holds its
// operators.
TEST_F(HallFromGenerators, ShiftedSettingsKeepTheirNumber) {
  const vec3f p{{0.125f, 1.0f / 6.0f, 0.25f}};
  for (int row = 1; row <= spgr_info_rows; ++row) {
    space_group_type ref;
    set_spacegroup_options h;
    // "HAL" makes set_spacegroup read its first argument as a Hall symbol, while "GEN" below takes
    // the operators from the options and is given a blank name.
    h.mode = "HAL";
    set_spacegroup(spgr_info_row(row).hall_symbol, ref, h);
    std::vector<std::string> texts;
    for (const auto& op : ref.operators) {
      // With y = x + p, the operator x' = Rx + t becomes y' = Ry + t + p - Rp. For the inversion
      // the added part is 2p = (1/4,1/3,1/2); for a pure translation it is zero, so the centring
      // is not changed by the shift.
      const vec3f t = op.translation + p - op.rotation.as<float>() * p;
      texts.push_back(get_symsymbi(op.rotation, t));
    }
    space_group_type g;
    set_spacegroup_options o;
    o.mode = "GEN";
    o.generators = std::span<const std::string>(texts);
    // The full operator list serves as generators, so closing it must add nothing; the equal
    // multiplicities below check that.
    o.generator_count = static_cast<int32_t>(texts.size());
    set_spacegroup(" ", g, o);
    ASSERT_FALSE(err_symm) << row << ": " << err_symm_mess;
    EXPECT_EQ(g.multiplicity, ref.multiplicity) << row;
    EXPECT_EQ(g.number, spgr_info_row(row).it_number) << row;
    if (trimmed(g.setting_text) == "Tabulated Setting") {
      space_group_type named;
      set_spacegroup(g.hall_symbol, named, h);
      // Whole operator sets are compared, because a symbol with the right number could still
      // describe the group at another origin.
      EXPECT_EQ(symm_test::op_set(named), symm_test::op_set(g)) << row << " named " << g.hall_symbol;
    } else {
      EXPECT_EQ(trimmed(g.hm_symbol), "Unknown") << row;
      EXPECT_NE(g.setting_text.find("(No. " + std::to_string(g.number) + ")"), std::string::npos) << row;
    }
  }
}

TEST_F(HallFromGenerators, GeneratorSymbols) {
  struct case_t {
    std::vector<std::string> texts;
    const char* symbol;
  };
  // The lattice and the centre may come as a symbol ("-P") or as operators: "x+1/2,y+1/2,z" turns
  // into C and "-x,-y,-z" into the minus. Other operators show their translation in brackets, but
  // an inversion off the origin shows its centre, half the translation: (1/2,1/2,1/2) gives
  // -1(1/4,1/4,1/4).
  const case_t cases[] = {
      {{"-P", "-x,-y,z", "-x,y,-z"}, "-P 2 2"},
      {{"P", "-x,y+1/2,-z"}, "P 2(0,1/2,0)"},
      {{"x+1/2,y+1/2,z", "-x,-y,-z", "-x,-y,z"}, "-C 2"},
      {{"x,y,z", "-x+1/2,-y+1/2,-z+1/2"}, "P -1(1/4,1/4,1/4)"},
      {{"I"}, "I"},
      {{"P", "-y,x,z+1/4"}, "P 4(0,0,1/4)"},
      {{"P", "x,y,-z"}, "P m"},
      {{"P", "x+1/2,y,z"}, "P t(1/2,0,0)"},
      {{"P", "x,y,z"}, "P 1"},
      // Determinant 2: no rotation of any order, whatever its trace.
      {{"P", "2x,-y,-z"}, "P 0"},
      {{"x+1/3,y+1/3,z", "-x,-y,z"}, "Z 2"},
      {{}, "P"},
  };
  for (const case_t& c : cases) {
    std::string s;
    get_gensymb_from_gener(c.texts, static_cast<int>(c.texts.size()), s);
    EXPECT_EQ(s, c.symbol) << c.symbol;
  }
  std::string s;
  const std::vector<std::string> texts{"-P", "-x,-y,z"};
  // The last argument bounds the length. "-P 2" needs four characters; three leave "-P" with no
  // trailing blank.
  get_gensymb_from_gener(texts, 2, s, 3);
  EXPECT_EQ(s, "-P");
}

}  // namespace
