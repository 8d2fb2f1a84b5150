// The Hall and Hermann-Mauguin parsers: their exact operator sequences, the
// lattice and centre they report, their errors, and for every International
// Tables symbol the group its generators generate.
#include <gtest/gtest.h>

#include "symm_fixture.hpp"

namespace {

using namespace vorx;

// Result of one parser call, filled by hall() or hms() below. The integers start at -1, a value no
// test expects, so a 0 found after a failed parse was written by the parser. hms() passes neither
// ngen nor centre_position, so for a Hermann-Mauguin symbol those two keep their initial values.
struct parsed {
  int system = -1, centre = -1, lattice = -1, n = -1, ngen = -1;
  std::string lattice_symbol;
  vec3f centre_position{};
  std::vector<sym_oper_type> ops;
  lattice_work_type lat;

  // Joins the reduced operators in stored order. Comparing this string therefore pins the sequence
  // and the exact translations, where a set comparison would accept a reordering. Inversion
  // partners and centring copies are not in ops and have to be checked through centre and lat.
  std::string texts() const {
    std::string s;
    for (std::size_t k = 0; k < ops.size(); ++k) {
      if (k) s += "; ";
      s += get_symsymbi(ops[k].rotation, ops[k].translation);
    }
    return s;
  }
};

// Runs the Hall parser on fixed arrays and keeps the first n entries. A refused symbol reports n
// as 0, so ops is then empty.
parsed hall(std::string_view symbol) {
  parsed p;
  std::array<mat3i, max_reduced_ops> r;
  std::array<vec3f, max_reduced_ops> t;
  get_so_from_hall(p.lat, p.system, p.centre, p.lattice, p.n, r, t, p.lattice_symbol, p.centre_position, p.ngen,
                   symbol);
  for (int k = 0; k < p.n; ++k) p.ops.push_back({r[static_cast<std::size_t>(k)], t[static_cast<std::size_t>(k)]});
  return p;
}

// The Hermann-Mauguin counterpart of hall(). A refused symbol leaves n at 1 here, not 0, so ops
// holds one entry after an error and its size cannot tell failure from success; err_symm does.
parsed hms(std::string_view symbol) {
  parsed p;
  std::array<mat3i, max_reduced_ops> r;
  std::array<vec3f, max_reduced_ops> t;
  get_so_from_hms(p.lat, p.system, p.centre, p.lattice, p.n, r, t, p.lattice_symbol, symbol);
  for (int k = 0; k < p.n; ++k) p.ops.push_back({r[static_cast<std::size_t>(k)], t[static_cast<std::size_t>(k)]});
  return p;
}

// ---------------------------------------------------------------------------
// Hall symbols

TEST(HallSymbol, OperatorSequences) {
  // The generators follow the identity and their products come after them: in P 4 2 the four-fold
  // and the two-fold stand second and third, the square of the four-fold fourth. An origin shift
  // counts in twelfths: in P 31 2c (0 0 1) the two-fold has c = 1/2 and turns z into -z, which
  // adds 2 x 1/12, giving -z+2/3, while the three-fold keeps z and stays at z+1/3. The letters of
  // 4ad add up: 1/2,0,0 plus 1/4,1/4,1/4 gives 3/4,1/4,1/4. The q of P 2q adds no translation.
  const std::pair<const char*, const char*> cases[] = {
      {"P 31 2c (0 0 1)", "x,y,z; -y,x-y,z+1/3; -y,-x,-z+2/3; -x+y,-x,z+2/3; x,x-y,-z; -x+y,y,-z+1/3"},
      {"P 4 2", "x,y,z; -y,x,z; x,-y,-z; -x,-y,z; y,x,-z; y,-x,z; -x,y,-z; -y,-x,-z"},
      {"P 6", "x,y,z; x-y,x,z; -y,x-y,z; -x,-y,z; -x+y,-x,z; y,-x+y,z"},
      {"P 2 2 3", "x,y,z; -x,-y,z; x,-y,-z; z,x,y; -x,y,-z; -z,-x,y; z,-x,-y; y,z,x; -z,x,-y; -y,-z,x; y,-z,-x; -y,z,-x"},
      {"-I 4ad", "x,y,z; -y+3/4,x+1/4,z+1/4; -x+1/2,-y,z+1/2; y+1/4,-x+1/4,z+1/4"},
      {"P 3 2", "x,y,z; -y,x-y,z; -y,-x,-z; -x+y,-x,z; x,x-y,-z; -x+y,y,-z"},
      {"P 2q", "x,y,z; -x,-y,z"},
      // A generator given twice is entered once.
      {"P 2 2 2", "x,y,z; -x,-y,z; x,-y,-z; -x,y,-z"},
      {"P 2 2 -1ac", "x,y,z; -x,-y,z; x,-y,-z; -x,y,-z"},
      // Only the first 16 characters are read: the fourth symbol is cut to "3".
      {"  p 2 2 3         9", "x,y,z; -x,-y,z; x,-y,-z; z,x,y; -x,y,-z; -z,-x,y; z,-x,-y; y,z,x; -z,x,-y; -y,-z,x; y,-z,-x; -y,z,-x"},
  };
  for (const auto& [symbol, want] : cases) {
    const parsed p = hall(symbol);
    EXPECT_FALSE(err_symm) << symbol << ": " << err_symm_mess;
    EXPECT_EQ(p.texts(), want) << symbol;
  }
}

TEST(HallSymbol, LatticeCentreAndCounts) {
  parsed p = hall("P 31 2c (0 0 1)");
  EXPECT_EQ(p.system, 5);
  EXPECT_EQ(p.lattice_symbol, "hP");
  // Centre codes: 1 is acentric, 2 has the inversion at the origin, 0 has it elsewhere.
  EXPECT_EQ(p.centre, 1);
  EXPECT_EQ(p.ngen, 2);
  EXPECT_EQ(p.lattice, 1);

  // A leading minus and an explicit -1 are two spellings of the same centre. Either way the
  // inversion is reported through the code 2 and not as a second operator, hence n stays 1.
  for (const char* s : {"-P 1", "P -1"}) {
    p = hall(s);
    EXPECT_EQ(p.n, 1) << s;
    EXPECT_EQ(p.centre, 2) << s;
    EXPECT_EQ(p.lattice_symbol, "aP") << s;
  }
  p = hall("P 2 2 -1ac");
  EXPECT_EQ(p.centre, 0);
  // -1ac is the inversion -x+1/2,-y,-z+1/2. The point it leaves fixed is half its translation, so
  // 1/2,0,1/2 gives 1/4,0,1/4.
  EXPECT_FLOAT_EQ(p.centre_position[0], 0.25f);
  EXPECT_FLOAT_EQ(p.centre_position[1], 0.0f);
  EXPECT_FLOAT_EQ(p.centre_position[2], 0.25f);
  EXPECT_EQ(p.ngen, 2);

  // The inversion of a -1 written last is the centre, not a generator.
  p = hall("P 2 -1");
  EXPECT_EQ(p.centre, 2);
  EXPECT_EQ(p.texts(), "x,y,z; -x,-y,z");

  p = hall("-F 4 2 3");
  // The reduced set leaves out centring and inversion: 24 operators times 4 lattice vectors times
  // 2 for the centre make the 192 of the full group.
  EXPECT_EQ(p.n, 24);
  EXPECT_EQ(p.system, 7);
  EXPECT_EQ(p.lattice, 7);
  EXPECT_EQ(p.lattice_symbol, "cF");
  EXPECT_EQ(p.lat.lat_ch, 'F');
  EXPECT_EQ(p.lat.nlat, 4);

  p = hall("R 3");
  EXPECT_EQ(p.lattice, 6);
  EXPECT_EQ(p.lattice_symbol, "hR");
  // nlat counts the zero vector too, so R on hexagonal axes has 3 and F has 4.
  EXPECT_EQ(p.lat.nlat, 3);
}

TEST(HallSymbol, Errors) {
  // Several refusals carry an empty message, so a caller has to test err_symm and not the text. P
  // 3 2x overflows the table because the matrices of a three-fold and of a two-fold along x,
  // multiplied in the hexagonal basis, give a product of infinite order, and the set never closes.
  // These are the bare parser messages; set_spacegroup reports longer ones for Q 2 and P 5.
  const std::pair<const char*, const char*> cases[] = {
      {"P 3 2x", " Dimension of Table exceeded (II)"},
      {"P 4 4a", " Dimension of Table exceeded (II)"},
      {"p 21", ""},      // a screw digit on a two-fold
      {"P 5", ""},       // no such order
      {"P  2y", ""},     // a doubled blank
      {"P 2 -", ""},     // nothing after the minus
      {"P 3 2'1", ""},   // a screw along a prime axis
      {"P 2 2 2 2 2", ""},  // more than four generator matrices
      {"Q 2", " IBRAVL is Equal Zero"},
  };
  for (const auto& [symbol, message] : cases) {
    const parsed p = hall(symbol);
    EXPECT_TRUE(err_symm) << symbol;
    EXPECT_EQ(err_symm_mess, message) << symbol;
    // n and system must be reset to 0 on failure, so that no operators of a half-read symbol reach
    // the caller.
    EXPECT_EQ(p.n, 0) << symbol;
    EXPECT_EQ(p.system, 0) << symbol;
  }
  EXPECT_EQ(hall("Q 2").lattice, 0);
}

// ---------------------------------------------------------------------------
// Hermann-Mauguin symbols

TEST(HmSymbol, OperatorSequences) {
  // For a centric symbol the list holds rotations, and the planes are their inversion partners: in
  // P 21/c, negating -x,y+1/2,-z+1/2 and reducing modulo 1 gives the glide x,-y+1/2,z+1/2. An
  // acentric symbol such as F d d 2 lists its planes directly. Screw translations are reduced as
  // well: the second power of 65 has 2 x 5/6 = 5/3, written 2/3. In P 2 2 2 2 the fourth direction
  // adds nothing to P 2 2 2.
  const std::pair<const char*, const char*> cases[] = {
      {"P 21/c", "x,y,z; -x,y+1/2,-z+1/2"},
      {"p 21/c", "x,y,z; -x,y+1/2,-z+1/2"},
      {"   P   21/c   ", "x,y,z; -x,y+1/2,-z+1/2"},
      {"P 1 1 2/n", "x,y,z; -x+1/2,-y+1/2,z"},
      {"P 2/b 1 1", "x,y,z; x,-y+1/2,-z"},
      {"P 1 n 1", "x,y,z; x+1/2,-y,z+1/2"},
      {"C 1 2/c 1", "x,y,z; -x,y,-z+1/2"},
      {"P -1", "x,y,z"},
      {"P n m a", "x,y,z; x+1/2,-y+1/2,-z+1/2; -x,y+1/2,-z; -x+1/2,-y,z+1/2"},
      {"C m m a", "x,y,z; x+1/2,-y+1/2,-z; -x+1/2,y,-z; -x,-y+1/2,z"},
      {"C m c m", "x,y,z; x,-y,-z; -x,y,-z+1/2; -x,-y,z+1/2"},
      {"I m m a", "x,y,z; x+1/2,-y+1/2,-z+1/2; -x+1/2,y,-z+1/2; -x,-y+1/2,z"},
      {"P 21 21 21", "x,y,z; x+1/2,-y+1/2,-z; -x,y+1/2,-z+1/2; -x+1/2,-y,z+1/2"},
      {"F d d 2", "x,y,z; -x+1/4,y+1/4,z+1/4; x+1/4,-y+1/4,z+1/4; -x,-y,z"},
      {"P 4/n b m", "x,y,z; -y+1/2,x,z; -x+1/2,-y+1/2,z; y,-x+1/2,z; -x,y+1/2,z; y+1/2,x+1/2,z; x+1/2,-y,z; -y,-x,z"},
      {"P 42/n", "x,y,z; -y,x+1/2,z+1/2; -x+1/2,-y+1/2,z; y+1/2,-x,z+1/2"},
      {"I 41/a", "x,y,z; -y+3/4,x+1/4,z+1/4; -x+1/2,-y,z+1/2; y+3/4,-x+3/4,z+3/4"},
      {"P -4 2 m", "x,y,z; y,-x,-z; -x,-y,z; -y,x,-z; x,-y,-z; y,x,z; -x,y,-z; -y,-x,z"},
      {"P 31 2 1", "x,y,z; -y,x-y,z+1/3; -x+y,-x,z+2/3; y,x,-z; x-y,-y,-z+2/3; -x,-x+y,-z+1/3"},
      {"R -3 c", "x,y,z; -y,x-y,z; -x+y,-x,z; -y,-x,z+1/2; -x+y,y,z+1/2; x,x-y,z+1/2"},
      {"P 65", "x,y,z; x-y,x,z+5/6; -y,x-y,z+2/3; -x,-y,z+1/2; -x+y,-x,z+1/3; y,-x+y,z+1/6"},
      {"P -6 c 2",
       "x,y,z; -y,x-y,z; -x+y,-x,z; x,y,-z+1/2; -y,x-y,-z+1/2; -x+y,-x,-z+1/2; -y,-x,z+1/2; -x+y,y,z+1/2; "
       "x,x-y,z+1/2; -y,-x,-z; -x+y,y,-z; x,x-y,-z"},
      {"P 2 2 2 2", "x,y,z; x,-y,-z; -x,y,-z; -x,-y,z"},
      {"P 4 m", "x,y,z; -y,x,z; -x,-y,z; y,-x,z"},
  };
  for (const auto& [symbol, want] : cases) {
    const parsed p = hms(symbol);
    EXPECT_FALSE(err_symm) << symbol << ": " << err_symm_mess;
    EXPECT_EQ(p.texts(), want) << symbol;
  }
}

TEST(HmSymbol, SystemsLatticesAndCentres) {
  parsed p = hms("p 21/c");
  EXPECT_EQ(p.system, 2);
  EXPECT_EQ(p.centre, 2);
  EXPECT_EQ(p.lattice, 1);
  EXPECT_EQ(p.lattice_symbol, "mP");
  p = hms("P -1");
  EXPECT_EQ(p.system, 1);
  EXPECT_EQ(p.centre, 2);
  p = hms("P 1 n 1");
  // A plane alone brings no inversion, unlike the 21/c above, where the axis and the plane normal
  // to it multiply to one.
  EXPECT_EQ(p.centre, 1);
  p = hms("R -3 c");
  EXPECT_EQ(p.lattice, 6);
  EXPECT_EQ(p.lattice_symbol, "hR");
  // The third power of -3 is the inversion itself, so this symbol is centric without any slash.
  EXPECT_EQ(p.centre, 2);
  p = hms("P 63/m m c");
  EXPECT_EQ(p.system, 6);
  EXPECT_EQ(p.lattice_symbol, "hP");
  p = hms("F m -3 m");
  EXPECT_EQ(p.lattice, 7);
  EXPECT_EQ(p.lattice_symbol, "cF");
  EXPECT_EQ(p.lat.nlat, 4);
  p = hms("I 41/a m d");
  EXPECT_EQ(p.lattice, 5);
  EXPECT_EQ(p.system, 4);
  p = hms("P -4 2 m");
  EXPECT_EQ(p.centre, 1);  // -4 and -6 symbols stay acentric
  p = hms("P -6 c 2");
  EXPECT_EQ(p.centre, 1);
}

TEST(HmSymbol, CubicOperatorThirteenAndFirstTwoFolds) {
  // The translation of this x and y swapping operator separates symbols that are otherwise alike:
  // P 43 3 2 has 1/4,3/4,3/4 and its mirror twin P 41 3 2 has 3/4,1/4,1/4. Centric groups such as
  // P m -3 m hold the mirror y,x,z here and leave the two-fold y,x,-z's inverse relation to the
  // centre.
  const std::pair<const char*, const char*> op13[] = {
      {"P 4 3 2", "y,x,-z"},          {"F 4 3 2", "y,x,-z"},           {"I 4 3 2", "y,x,-z"},
      {"P 42 3 2", "y+1/2,x+1/2,-z+1/2"}, {"F 41 3 2", "y+1/4,x+1/4,-z+1/4"}, {"P 43 3 2", "y+1/4,x+3/4,-z+3/4"},
      {"I 41 3 2", "y+1/4,x+3/4,-z+3/4"}, {"P 41 3 2", "y+3/4,x+1/4,-z+1/4"}, {"P -4 3 m", "y,x,z"},
      {"F -4 3 m", "y,x,z"},          {"I -4 3 m", "y,x,z"},           {"P m -3 m", "y,x,z"},
      {"F m -3 m", "y,x,z"},          {"I m -3 m", "y,x,z"},           {"F d -3 m", "y,x,z"},
      {"F -4 3 c", "y,x,z+1/2"},      {"F m -3 c", "y,x,z+1/2"},       {"F d -3 c", "y,x,z+1/2"},
      {"P -4 3 n", "y+1/2,x+1/2,z+1/2"}, {"P m -3 n", "y+1/2,x+1/2,z+1/2"}, {"P n -3 n", "y+1/2,x+1/2,z+1/2"},
      {"P n -3 m", "y,x,z"},          {"I -4 3 d", "y+1/4,x+1/4,z+1/4"}, {"I a -3 d", "y+1/4,x+1/4,z+1/4"},
  };
  for (const auto& [symbol, want] : op13) {
    const parsed p = hms(symbol);
    // An assertion and not an expectation, because index 12, the thirteenth operator, is read next
    // and needs the full 24.
    ASSERT_EQ(p.n, 24) << symbol;
    EXPECT_EQ(get_symsymbi(p.ops[12].rotation, p.ops[12].translation), want) << symbol;
  }
  const std::pair<const char*, const char*> first[] = {
      {"F d -3 m", "x,-y+1/4,-z+1/4; -x+1/4,y,-z+1/4; -x+1/4,-y+1/4,z"},
      {"P a -3", "x+1/2,-y+1/2,-z; -x,y+1/2,-z+1/2; -x+1/2,-y,z+1/2"},
      {"I a -3", "x+1/2,-y+1/2,-z; -x,y+1/2,-z+1/2; -x+1/2,-y,z+1/2"},
      {"P 21 3", "x+1/2,-y+1/2,-z; -x,y+1/2,-z+1/2; -x+1/2,-y,z+1/2"},
  };
  for (const auto& [symbol, want] : first) {
    const parsed p = hms(symbol);
    std::string s;
    // Index 0 is the identity, so the three two-folds are at 1 to 3.
    for (int k = 1; k <= 3; ++k) s += (k > 1 ? "; " : "") + get_symsymbi(p.ops[static_cast<std::size_t>(k)].rotation,
                                                                         p.ops[static_cast<std::size_t>(k)].translation);
    EXPECT_EQ(s, want) << symbol;
  }
}

// The full cubic symbols are the groups of their short forms.
TEST(HmSymbol, FullCubicSymbols) {
  const std::pair<const char*, const char*> cases[] = {
      {"P 4/m -3 2/m", "P m -3 m"}, {"P 42/n -3 2/m", "P n -3 m"}, {"F 41/d -3 2/c", "F d -3 c"},
      {"I 41/a -3 2/d", "I a -3 d"}, {"P 21/a -3", "P a -3"},      {"F 4/m -3 2/c", "F m -3 c"},
  };
  for (const auto& [full, shorter] : cases) {
    const parsed a = hms(full);
    EXPECT_FALSE(err_symm) << full << ": " << err_symm_mess;
    const parsed b = hms(shorter);
    EXPECT_EQ(a.system, 7) << full;
    // The ordered texts are compared, so the long form must give the same sequence and not merely
    // the same group. The centre needs its own check because the texts do not show it.
    EXPECT_EQ(a.texts(), b.texts()) << full;
    EXPECT_EQ(a.centre, b.centre) << full;
  }
}

TEST(HmSymbol, Errors) {
  // The messages are compared whole, with their leading blank and the carriage return inside two
  // of them. The letter of A e m a is reported as E, since symbols are raised to upper case before
  // they are checked.
  const std::pair<const char*, const char*> cases[] = {
      {"X 2", " Wrong space-group symbol: X 2"},
      {"P 23", " Screw axis: 2 3 not allowed"},
      {"P 5", " The fivefold axis is not allowed"},
      {"P 21212121", " The symbol: 2 has been repeated within the same symmetry direction"},
      {"A e m a", " The symbol: E is not allowed"},
      {"P 2m 2 2", " A rotation axis cannot be immediately followed by a plane\r within the same symmetry direction"},
      {"P m2 2 2", " A mirror plane cannot be immediately followed by a rotation axis\r within the same symmetry direction"},
      {"P 2/mn 2 2", " There is more than one plane within the same symmetry direction"},
  };
  for (const auto& [symbol, message] : cases) {
    const parsed p = hms(symbol);
    EXPECT_TRUE(err_symm) << symbol;
    EXPECT_EQ(err_symm_mess, message) << symbol;
    EXPECT_EQ(p.n, 1) << symbol;
  }
  EXPECT_EQ(hms("X 2").lattice, 0);
  // The system and lattice are written before the checks: "23" holds a 3.
  const parsed p = hms("P 23");
  EXPECT_EQ(p.lattice, 1);
  EXPECT_EQ(p.system, 5);
  EXPECT_EQ(p.lattice_symbol, "hP");
}

TEST(HmSymbol, ModTrans) {
  // Translations are brought into the range from 0 up to but not including 1: -0.25 becomes 0.75,
  // 1.5 becomes 0.5, and the whole numbers 2 and -1 become 0. The third vector lies past the count
  // of 2 passed below and must stay negative.
  std::vector<vec3f> t = {{{-0.25f, 1.5f, 0.0f}}, {{2.0f, 0.75f, -1.0f}}, {{-0.5f, 0, 0}}};
  int centre = -1;
  // The second argument selects the centre code written back: 0 gives 2, centric at the origin,
  // and 1 gives 1, acentric.
  mod_trans(2, 0, t, &centre);
  EXPECT_FLOAT_EQ(t[0][0], 0.75f);
  EXPECT_FLOAT_EQ(t[0][1], 0.5f);
  EXPECT_FLOAT_EQ(t[1][0], 0.0f);
  EXPECT_FLOAT_EQ(t[1][2], 0.0f);
  EXPECT_FLOAT_EQ(t[2][0], -0.5f);  // beyond the count
  EXPECT_EQ(centre, 2);
  mod_trans(1, 1, t, &centre);
  EXPECT_EQ(centre, 1);
}

// For every International Tables symbol, the operators returned, combined
// with the centring translations and, for a centric symbol, the inversion
// through the origin, are the group of the tabulated generators.
TEST(HmSymbol, EveryItSymbolGivesTheGroupOfItsGenerators) {
  // spg_gen is read directly below, so its table has to be filled first; the flag avoids filling
  // it again.
  if (!it_set) set_it_gen();
  for (int number = 1; number <= 230; ++number) {
    const std::string symbol = symm_test::trimmed(std::string_view(spg_gen[static_cast<std::size_t>(number - 1)]).substr(0, 10));
    const parsed p = hms(symbol);
    ASSERT_FALSE(err_symm) << symbol << ": " << err_symm_mess;
    std::vector<symm_test::xop> gens;
    for (const auto& op : p.ops) gens.push_back(symm_test::from_lib(op));
    // Starts at 1 because vector 0 is the zero translation, which would only add the identity
    // again.
    for (int c = 1; c < p.lat.nlat; ++c)
      gens.push_back(symm_test::from_lib({mat3i::identity(), p.lat.ltr[static_cast<std::size_t>(c)]}));
    if (p.centre == 2) gens.push_back(symm_test::from_lib({-mat3i::identity(), {}}));
    const auto got = symm_test::closure(gens);
    const auto want = symm_test::closure(symm_test::it_generators(number));
    // Equal closures alone would also pass if the parser returned a few generators and not the
    // whole reduced set. The size check after it rules that out: F m -3 m must give 24 x 4 x 2 =
    // 192, and a missing or repeated operator breaks the product.
    EXPECT_EQ(got, want) << number << " " << symbol;
    // The reduced set times centring and inversion is the whole group.
    EXPECT_EQ(got.size(), p.ops.size() * static_cast<std::size_t>(p.lat.nlat) * (p.centre == 2 ? 2u : 1u)) << symbol;
  }
}

// ---------------------------------------------------------------------------
// Position-symbol checks and generators from a symbol

TEST(SymbolChecks, Predicates) {
  // Five counts as an axis although no lattice allows it, which lets the parser refuse P 5 with a
  // message about the fivefold axis.
  EXPECT_TRUE(is_axis("5"));
  EXPECT_FALSE(is_axis("7"));
  EXPECT_TRUE(is_axis("2 "));
  // Planes are recognised in upper case and as a single letter, so a symbol has to be raised to
  // upper case before this test.
  EXPECT_FALSE(is_plane("m"));
  EXPECT_TRUE(is_plane("M"));
  EXPECT_FALSE(is_plane("E"));
  EXPECT_FALSE(is_plane("MN"));
}

TEST(SymbolChecks, CheckSymbolHm) {
  // Each entry is one symmetry direction of four characters, padded with blanks, so 21/c is
  // written 2, 1, /, C.
  hm_position_grid g;
  for (auto& p : g) p.fill(' ');
  g[0] = {'M', '2', ' ', ' '};
  // The flag is already raised before the first call, so there it is the message that shows the
  // check has run. The second call, on a valid grid, must clear both the flag and the text.
  err_symm = true;
  check_symbol_hm(g);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess,
            " A mirror plane cannot be immediately followed by a rotation axis\r within the same symmetry direction");
  g[0] = {'2', '1', '/', 'C'};
  g[1] = {'4', '2', ' ', ' '};
  check_symbol_hm(g);
  EXPECT_FALSE(err_symm);
  EXPECT_TRUE(symm_test::trimmed(err_symm_mess).empty());
}

TEST(SymbolChecks, GeneratorsFromSymbol) {
  // These are plain tests without the fixture that loads the table, so it is loaded here before a
  // group is built.
  set_spgr_info();
  space_group_type g;
  set_spacegroup("P 21/c", g);
  ASSERT_FALSE(err_symm);
  std::array<std::string, 5> texts;
  std::array<int, 5> index{};
  int count = -1;
  get_generators_from_spgsymbol(g, texts, index, count);
  EXPECT_EQ(count, 2);
  // index counts from 1 in the order of g.operators. For P 21/c that order is identity, screw,
  // inversion, glide, so the two elements of the symbol are found at 2 and 4.
  EXPECT_EQ(index[0], 2);  // the two-fold screw
  EXPECT_EQ(texts[0], "-x,y+1/2,-z+1/2");
  EXPECT_EQ(index[1], 4);  // the c glide
  EXPECT_EQ(texts[1], "x,-y+1/2,z+1/2");

  set_spacegroup("P 1", g);
  get_generators_from_spgsymbol(g, texts, index, count);
  EXPECT_EQ(count, 0);

  set_spacegroup("R -3 m:R", g);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  get_generators_from_spgsymbol(g, texts, index, count);
  EXPECT_EQ(count, 2);  // "-3" and "m", the setting suffix ignored
  EXPECT_GT(index[0], 0);
  EXPECT_GT(index[1], 0);

  // An upper-case plane letter matches no element word.
  space_group_type h = g;
  // Only the symbol changes; h keeps the operators of R -3 m. The element is still counted, but
  // index 0 marks it as unmatched, and the text left in slot 0 by the previous call must be
  // blanked.
  h.hm_symbol = "P M";
  get_generators_from_spgsymbol(h, texts, index, count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(index[0], 0);
  EXPECT_EQ(texts[0], "");
}

}  // namespace
