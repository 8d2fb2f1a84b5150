// Groups from operators: centring vectors of a set of translations, the
// generator check, the closure of generators, and the GEN, ITC and FIX routes
// of set_spacegroup over every tabulated setting, checked against the tests'
// own closure of the same operators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "symm_fixture.hpp"
#include "vorx/symmetry/group_closure.hpp"
#include "vorx/text_math/linear_algebra.hpp"

namespace {

using namespace vorx;
using symm_test::trimmed;

// Builds a group through one mode of set_spacegroup. A refusal shows only in err_symm and
// err_symm_mess, so callers test those right after the call. A null gens leaves the generator
// options unset, which the GEN and FIX routes treat differently from an empty list.
space_group_type build(std::string_view text, std::string_view mode, const std::vector<std::string>* gens = nullptr) {
  space_group_type g;
  set_spacegroup_options o;
  o.mode = mode;
  if (gens) {
    // The span only views the caller's vector, which therefore has to outlive the set_spacegroup
    // call below.
    o.generators = std::span<const std::string>(*gens);
    o.generator_count = static_cast<int32_t>(gens->size());
  }
  set_spacegroup(text, g, o);
  return g;
}

// Reads the texts with the tests' own parser, so the expected operators do not depend on
// read_xsym. Order and duplicates are kept, which lets the result be compared with op_list; a text
// that fails to parse is reported and still takes its place in the vector.
std::vector<symm_test::xop> parse_all(const std::vector<std::string>& texts) {
  std::vector<symm_test::xop> v;
  for (const std::string& t : texts) {
    symm_test::xop o;
    EXPECT_TRUE(symm_test::parse_triplet(trimmed(t), o)) << t;
    v.push_back(o);
  }
  return v;
}

// Cuts a semicolon-separated generator list into trimmed pieces and drops blank ones, so "a; b;"
// gives "a" and "b".
std::vector<std::string> split(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const std::size_t semi = list.find(';');
    const std::string piece = trimmed(list.substr(0, semi));
    if (!piece.empty()) out.push_back(piece);
    // Without a further semicolon the rest becomes an empty view, which ends the loop; semi + 1
    // would wrap to 0 for npos and repeat the same piece for ever.
    list = semi == std::string_view::npos ? std::string_view{} : list.substr(semi + 1);
  }
  return out;
}

// Compares component by component without wrapping, so 0 and 0.99999 differ by nearly 1 here.
// Callers reduce modulo the lattice first.
bool near_vec(const vec3f& a, const vec3f& b) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-4f) return false;
  return true;
}

bool contains_vec(const std::vector<vec3f>& set, const vec3f& v) {
  return std::any_of(set.begin(), set.end(), [&](const vec3f& w) { return near_vec(w, v); });
}

// A translation set closed under addition modulo 1.
bool closed_mod1(const std::vector<vec3f>& set) {
  // The pairs include a with itself, so multiples are tested too: (2/3,1/3,1/3) doubled is
  // (4/3,2/3,2/3), reduced (1/3,2/3,2/3), which has to be in the set.
  for (const vec3f& a : set)
    for (const vec3f& b : set) {
      const vec3f s = modulo_lat(a + b);
      bool null = true;
      // A sum equal to a lattice vector is skipped because the set does not list the null
      // translation, as with (1/2,1/2,1/2) added to itself. Rounding may leave a component just
      // below 1 instead of at 0, so both ends of the interval count as null.
      for (int i = 0; i < 3; ++i) null = null && (s[i] < 1e-4f || s[i] > 1 - 1e-4f);
      if (!null && !contains_vec(set, s)) return false;
    }
  return true;
}

class GroupClosure : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; the tests below read the setting table through
  // spgr_info_row.
  static void SetUpTestSuite() { set_spgr_info(); }
};

// ---------------------------------------------------------------------------
// get_centring_vectors
// ---------------------------------------------------------------------------

TEST_F(GroupClosure, CentringVectorsCloseAndNameTheLattice) {
  constexpr float t = 1.0f / 3.0f, tt = 2.0f / 3.0f;
  struct case_t {
    std::vector<vec3f> in;
    int count;
    char letter;
    const char* why;
  };
  // The expected count leaves out the null vector, so it is one less than the number of
  // translations per cell: quarters along a give 1/4, 1/2 and 3/4, hence 3, and halving all three
  // axes gives 2*2*2 - 1 = 7.
  const case_t cases[] = {
      {{{{0.5f, 0.5f, 0.5f}}}, 1, 'I', ""},
      {{{{0.5f, 0.5f, 0.0f}}}, 1, 'C', ""},
      {{{{0.0f, 0.5f, 0.5f}}}, 1, 'A', ""},
      {{{{0.5f, 0.0f, 0.5f}}}, 1, 'B', ""},
      {{{{0, 0, 0}}, {{0.5f, 0.5f, 0}}, {{0.5f, 0.5f, 0}}}, 1, 'C', "null and duplicate dropped"},
      {{{{0.5f, 0.5f, 0}}, {{0, 0.5f, 0.5f}}}, 3, 'F', "closure adds (1/2,0,1/2)"},
      {{{{tt, t, t}}}, 2, 'R', "2 v reduced gives (1/3,2/3,2/3)"},
      {{{{t, t, 0}}}, 2, 'Z', "(2/3,2/3,0) joins; no conventional centring"},
      {{{{0.25f, 0, 0}}}, 3, 'Z', "quarters along a"},
      {{{{0.5f, 0, 0}}, {{0, 0.5f, 0}}, {{0, 0, 0.5f}}}, 7, 'Z', "halved cell"},
      {{{{0.5f, 0.5f, 0.5f}}, {{0.5f, 0.5f, 0}}}, 3, 'Z', "I and C together halve c"},
      {{{{1, 0, 0}}}, 0, 'P', "a lattice vector is no centring"},
      {{{{-0.5f, -0.5f, -0.5f}}}, 1, 'I', "taken modulo the lattice"},
      {{{{0.5f, 0.5f, 1.0f}}}, 1, 'C', "taken modulo the lattice"},
  };
  for (const case_t& c : cases) {
    std::vector<vec3f> v = c.in;
    // The closure writes the vectors it finds behind the given ones, so the vector needs spare
    // elements; n goes in as the number given and comes back as the number in the closed set.
    v.resize(192);
    int n = static_cast<int>(c.in.size());
    // A start value that no case expects, so a letter that is never written fails the comparison.
    char letter = '?';
    get_centring_vectors(n, v, letter);
    EXPECT_EQ(n, c.count) << c.why;
    EXPECT_EQ(letter, c.letter) << c.why;
    // Cuts off the unused tail so that the checks below see only the reported vectors. The max
    // keeps a negative count from turning into a huge size.
    v.resize(static_cast<std::size_t>(std::max(n, 0)));
    for (const vec3f& w : v)
      for (int i = 0; i < 3; ++i) {
        EXPECT_GE(w[i], 0.0f) << c.why;
        EXPECT_LT(w[i], 1.0f) << c.why;
      }
    EXPECT_TRUE(closed_mod1(v)) << c.why;
  }
  // The input order survives, discoveries follow.
  std::vector<vec3f> f{{{0.5f, 0.5f, 0}}, {{0, 0.5f, 0.5f}}};
  f.resize(192);
  int n = 2;
  char letter = ' ';
  get_centring_vectors(n, f, letter);
  // The sum (1/2,1,1/2) reduces to (1/2,0,1/2) and has to come third, after the two inputs in
  // their own order.
  EXPECT_TRUE(near_vec(f[0], {{0.5f, 0.5f, 0}}));
  EXPECT_TRUE(near_vec(f[1], {{0, 0.5f, 0.5f}}));
  EXPECT_TRUE(near_vec(f[2], {{0.5f, 0, 0.5f}}));
  // count 0: nothing touched.
  std::vector<vec3f> keep{{{0.3f, 0.1f, 0.2f}}};
  // letter still holds the result of the previous call, so the test for P shows that it is written
  // even when there is nothing to close.
  n = 0;
  get_centring_vectors(n, keep, letter);
  EXPECT_EQ(letter, 'P');
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(near_vec(keep[0], {{0.3f, 0.1f, 0.2f}}));
}

TEST_F(GroupClosure, CentringVectorsRefuseAClosureBeyondTheirRoom) {
  init_err_symm();
  // Quarters along both a and b close to 4*4 - 1 = 15 vectors, while the vector has room for 5.
  std::vector<vec3f> v{{{0.25f, 0, 0}}, {{0, 0.25f, 0}}};
  v.resize(5);
  int n = 2;
  char letter = ' ';
  get_centring_vectors(n, v, letter);
  EXPECT_TRUE(err_symm);
  // Even after a refusal the count stays within the vector, so it can still serve as a loop bound.
  EXPECT_LE(n, 5);
  // The error flag is global; it is cleared so that the next test does not start with it set.
  init_err_symm();
}

// ---------------------------------------------------------------------------
// check_generator
// ---------------------------------------------------------------------------

TEST_F(GroupClosure, GeneratorCheck) {
  struct case_t {
    const char* text;
    bool ok;
    const char* message;
  };
  // x/2,y,z has determinant 1/2 as well as a fractional entry and is reported for the entry, so
  // that test comes before the determinant. 2x,y,z has determinant 2 and x,x,z has determinant 0.
  const case_t cases[] = {
      {"x,y,z+1/2", true, ""},
      {"-x+1/2,y,-z", true, ""},
      {"1/2-x,1/2+y,z", true, ""},
      {"-x+y,-x,z+1/3", true, ""},
      {"2x,y,z", false, "The matrix corresponding to a generator has a determinant with absolute value different of 1.0"},
      {"x/2,y,z", false, "The matrix corresponding to a generator has non-integer values!"},
      {"x y z", false, "The matrix corresponding to a generator has a determinant with absolute value different of 1.0"},
      {"x,x,z", false, "The matrix corresponding to a generator has a determinant with absolute value different of 1.0"},
  };
  for (const case_t& c : cases) {
    // Starts at the opposite of the expected answer, so the call has to write ok for the case to
    // pass.
    bool ok = !c.ok;
    check_generator(c.text, ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(err_symm, !c.ok) << c.text;
    EXPECT_EQ(trimmed(err_symm_mess), trimmed(c.message)) << c.text;
  }
  std::string name;
  bool ok = false;
  // The name follows from the rotation part and leaves the translation open: -y,x,z may be a
  // 4-fold axis or one of its screws, and a mirror matrix is named m or g whether or not a shift
  // is present.
  check_generator("-y,x,z", ok, &name);
  EXPECT_EQ(name, "4 or 41,42...  [undet. loc.]");
  check_generator("-x,-y,-z", ok, &name);
  EXPECT_EQ(name, "-1  [undet. loc.]");
  check_generator("x,y,-z+1/2", ok, &name);
  EXPECT_EQ(name, "m or g  [undet. loc.]");
}

// ---------------------------------------------------------------------------
// get_so_from_gener
// ---------------------------------------------------------------------------

struct closed {
  // centre is 1 without an inversion, 2 with one at the origin and 0 with one elsewhere, at
  // centre_position. ngen counts the generators left once identity, inversion and pure
  // translations are dropped; ncent counts the centring vectors without the null one.
  int system = 0, centre = 0, lattice_index = 0, count = 0, ngen = 0, ncent = 0;
  std::string lattice_symbol, lattice;
  vec3f centre_position{};
  std::vector<vec3f> vectors;
  std::vector<symm_test::xop> ops;  // the reduced set
};

// Runs get_so_from_gener on operator texts and gathers its outputs. The error flag is left as the
// closure set it, for the caller to test.
closed close(const std::vector<std::string>& texts) {
  closed c;
  // The closure works in place: the generators occupy the first count elements, and the reduced
  // operators come back in the same arrays with count updated. The extra elements are its working
  // room.
  std::vector<mat3i> r(384);
  std::vector<vec3f> t(384);
  for (std::size_t k = 0; k < texts.size(); ++k) read_xsym(texts[k], 1, r[k], &t[k]);
  // Cleared after the texts are read, so that err_symm afterwards tells about the closure alone.
  init_err_symm();
  c.count = static_cast<int>(texts.size());
  lattice_work_type lat;
  get_so_from_gener(lat, c.system, c.centre, c.lattice_index, c.count, r, t, c.lattice_symbol, c.centre_position,
                    c.ngen, c.lattice, &c.ncent, &c.vectors);
  // After a failed closure ops stays empty, since the contents of r and t are then no group.
  for (int k = 0; k < c.count && !err_symm; ++k) c.ops.push_back(symm_test::from_lib({r[k], t[k]}));
  return c;
}

// The whole group of a closure: reduced set, inversion partners, centring.
std::set<symm_test::xop> whole(const closed& c) {
  // The reduced set, one inversion and the centring translations generate the full group, so
  // closing them with the tests' own routine gives a set that can be compared with the closure of
  // the original generators.
  std::vector<symm_test::xop> gens = c.ops;
  if (c.centre != 1) {
    symm_test::xop inv{{-1, 0, 0, 0, -1, 0, 0, 0, -1}, {}};
    // An inversion at p takes x to 2p - x, so its translation is 2p, or 48p in the twenty-fourths
    // that xop uses. For p = (0,0,1/4) this gives 12, that is 1/2 along c. Rounding removes the
    // float error of thirds.
    for (int i = 0; i < 3; ++i) inv.t[i] = symm_test::mod_den(static_cast<int>(std::lround(48 * c.centre_position[i])));
    gens.push_back(inv);
  }
  for (const vec3f& v : c.vectors) {
    symm_test::xop tr = symm_test::x_identity();
    for (int i = 0; i < 3; ++i) tr.t[i] = symm_test::mod_den(static_cast<int>(std::lround(24 * v[i])));
    gens.push_back(tr);
  }
  return symm_test::closure(gens);
}

TEST_F(GroupClosure, ClosureCases) {
  struct case_t {
    std::vector<std::string> gens;
    int count, centre, ngen, ncent;
    const char* lattice;
    const char* why;
  };
  // The group order is count, doubled if centre is not 1, times ncent + 1; -y,x,z with x,y,-z
  // gives 4*2*1 = 8. In the case with c/2, x,-y,-z+1/2 after -x,y,-z is -x,-y,z+1/2, which differs
  // from the listed -x,-y,z by (0,0,1/2).
  const case_t cases[] = {
      {{"x,y,z", "-x,-y,z", "-x,-y,-z"}, 2, 2, 1, 0, "P", "identity and inversion dropped"},
      {{"-x,-y,z", "x+1/2,y+1/2,z"}, 2, 1, 1, 1, "C", ""},
      {{"x+1/2,y+1/2,z", "x,y+1/2,z+1/2"}, 1, 1, 0, 3, "F", "two translations make F"},
      {{"x+1/3,y+1/3,z"}, 1, 1, 0, 2, "Z", "(1/3,1/3,0) kept with its multiple"},
      {{"-y,x,z+1/4"}, 4, 1, 1, 0, "P", "4-fold screw and its powers"},
      {{"-y,x,z", "x,y,-z"}, 4, 2, 2, 0, "P", "the inversion arises from products"},
      {{"-x,-y,z", "-x+1/2,-y+1/2,z"}, 2, 1, 1, 1, "C", "the second is a translation"},
      {{"-x,-y,z", "x,y,-z+1/2"}, 2, 0, 1, 0, "P", "inversion off the origin"},
      {{"-x,-y,-z", "-x+1/2,-y,-z"}, 1, 2, 0, 1, "Z", "two inversions differ by a translation"},
      {{"x,-y,-z+1/2", "-x,y,-z", "-x,-y,z"}, 4, 1, 3, 1, "Z", "a product shows c/2"},
      {{"-x,-y,z+1/4"}, 2, 1, 1, 1, "Z", "the square of the screw is c/2"},
      {{}, 1, 1, 0, 0, "P", "nothing to close: P 1"},
  };
  for (const case_t& c : cases) {
    const closed r = close(c.gens);
    ASSERT_FALSE(err_symm) << c.why << ": " << err_symm_mess;
    EXPECT_EQ(r.count, c.count) << c.why;
    EXPECT_EQ(r.centre, c.centre) << c.why;
    EXPECT_EQ(r.ngen, c.ngen) << c.why;
    EXPECT_EQ(r.ncent, c.ncent) << c.why;
    EXPECT_EQ(trimmed(r.lattice), c.lattice) << c.why;
    // The first character stands for the crystal family, as in tP, and the rest repeats the
    // lattice letter.
    EXPECT_EQ(r.lattice_symbol.substr(1), c.lattice) << c.why;
    // The index is the position in this string counted from 1: P is 1, C is 4, F is 7 and Z is 8.
    EXPECT_EQ(r.lattice_index, static_cast<int>(std::string_view("PABCIRFZ").find(c.lattice[0])) + 1) << c.why;
    // The reduced set holds no rotation twice and no pair R, -R.
    std::set<std::array<int, 9>> rots;
    for (const auto& o : r.ops) {
      std::array<int, 9> neg;
      for (int k = 0; k < 9; ++k) neg[static_cast<std::size_t>(k)] = -o.r[static_cast<std::size_t>(k)];
      // Each rotation is compared with the negatives of those already seen, so a pair R, -R is
      // caught whichever of the two comes first.
      EXPECT_TRUE(rots.insert(o.r).second) << c.why;
      EXPECT_FALSE(rots.count(neg)) << c.why;
    }
    // And with its partners and centring it is the group the generators make.
    EXPECT_EQ(whole(r), symm_test::closure(parse_all(c.gens))) << c.why;
    EXPECT_EQ(r.ops.front(), symm_test::x_identity()) << c.why;
  }
  // The inversion from products: the reduced set is the four proper
  // rotations of 4/m (a subgroup), not 2z and m_z together.
  const closed r = close({"-y,x,z", "x,y,-z"});
  // The set of -4 and its powers would also hold no pair R, -R, so the checks above cannot tell it
  // from the rotations of 4. The determinant, expanded along the first row, can: it has to be +1
  // for all of them.
  for (const auto& o : r.ops) {
    const int det = o.r[0] * (o.r[4] * o.r[8] - o.r[5] * o.r[7]) - o.r[1] * (o.r[3] * o.r[8] - o.r[5] * o.r[6]) +
                    o.r[2] * (o.r[3] * o.r[7] - o.r[4] * o.r[6]);
    EXPECT_EQ(det, 1);
  }
  EXPECT_EQ(r.system, 4);
  EXPECT_EQ(r.lattice_symbol, "tP");
  EXPECT_TRUE(near_vec(close({"-x,-y,z", "x,y,-z+1/2"}).centre_position, {{0, 0, 0.25f}}));
}

TEST_F(GroupClosure, ClosureFailures) {
  // A shear has no finite order: the table overflows.
  close({"x+y,y,z"});
  // The n-th power is x+ny,y,z, so every product brings a new matrix.
  EXPECT_TRUE(err_symm);
  // rfind with position 0 tests for a prefix only; whatever follows it in the message is left
  // open.
  EXPECT_EQ(err_symm_mess.rfind(" Dimension of Table exceeded", 0), 0u) << err_symm_mess;
  close({"x+0.1,y,z"});
  EXPECT_TRUE(err_symm);
  init_err_symm();
}

// ---------------------------------------------------------------------------
// set_spacegroup from operators
// ---------------------------------------------------------------------------

void expect_generated(const space_group_type& g, const std::set<symm_test::xop>& want, const std::string& what) {
  // op_set merges equal operators, so this comparison alone would not notice a repeated one; the
  // size check below does.
  EXPECT_EQ(symm_test::op_set(g), want) << what;
  EXPECT_EQ(g.operators.size(), want.size()) << what << " duplicates";
  EXPECT_EQ(g.multiplicity, static_cast<int>(g.operators.size())) << what;
}

// Every setting from its complete operator list and from its own
// generators; every number from the International Tables generators.
TEST_F(GroupClosure, EverySettingFromItsOperators) {
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const auto& r = spgr_info_row(row);
    const std::string what = std::to_string(row) + " " + trimmed(r.hm_symbol) + " / " + trimmed(r.hall_symbol);
    // The group built from the Hall symbol is the reference for the row. Its operator texts are
    // fed back through GEN, which has to find the same group and number from operators alone.
    const space_group_type ref = build(r.hall_symbol, "HAL");
    ASSERT_FALSE(err_symm) << what;
    const std::set<symm_test::xop> want = symm_test::op_set(ref);

    const space_group_type g = build(" ", "GEN", &ref.operator_texts);
    ASSERT_FALSE(err_symm) << what << ": " << err_symm_mess;
    expect_generated(g, want, what + " (all operators)");
    EXPECT_EQ(g.number, r.it_number) << what;
    EXPECT_EQ(trimmed(g.setting_text), "Tabulated Setting") << what;
    // The row named is one with the same group: its Hall symbol's group.
    const space_group_type named = build(g.hall_symbol, "HAL");
    EXPECT_EQ(symm_test::op_set(named), want) << what << " named " << g.hall_symbol;
    EXPECT_EQ(g.centring_count, ref.centring_count) << what;
    EXPECT_EQ(g.reduced_op_count, ref.reduced_op_count) << what;

    // Second pass with only the few generators of the row. Closing them has to give the same
    // operators as the full list, and the same number of Wyckoff positions as the Hall route.
    std::string list;
    get_row_generators(row, list);
    const std::vector<std::string> gens = split(list);
    const space_group_type h = build(" ", "GEN", &gens);
    ASSERT_FALSE(err_symm) << what << ": " << err_symm_mess;
    expect_generated(h, want, what + " (generators " + list + ")");
    EXPECT_EQ(h.number, r.it_number) << what;
    if (h.wyckoff.count != ref.wyckoff.count) ADD_FAILURE() << what << " Wyckoff block";
  }
  for (int number = 1; number <= 230; ++number) {
    const space_group_type g = build(std::to_string(number), "ITC");
    ASSERT_FALSE(err_symm) << number << ": " << err_symm_mess;
    // The expected set comes from the fixture's own generators closed by the fixture's own
    // routine, so it does not lean on the library's closure.
    expect_generated(g, symm_test::closure(symm_test::it_generators(number)), "ITC " + std::to_string(number));
    EXPECT_EQ(g.number, number);
    EXPECT_EQ(trimmed(g.setting_text), "Generated from explicit IT generators") << number;
    // The Hall symbol reported for the group has to rebuild the very same operators, not merely a
    // group with the same number.
    const space_group_type named = build(g.hall_symbol, "HAL");
    EXPECT_EQ(symm_test::op_set(named), symm_test::op_set(g)) << number;
  }
}

// The settings whose tabulated Hall symbol carries an origin vector are
// recognised from their operators, and get their Wyckoff positions.
TEST_F(GroupClosure, OriginShiftedSettingsAreRecognised) {
  // Counts the rows tested, so that the test cannot pass by finding no symbol with a parenthesis.
  int seen = 0;
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const auto& r = spgr_info_row(row);
    if (r.hall_symbol.find('(') == std::string::npos) continue;
    ++seen;
    const space_group_type ref = build(r.hall_symbol, "HAL");
    const space_group_type g = build(" ", "GEN", &ref.operator_texts);
    ASSERT_FALSE(err_symm) << row << ": " << err_symm_mess;
    EXPECT_EQ(g.number, r.it_number) << row;
    EXPECT_EQ(trimmed(g.hall_symbol), trimmed(r.hall_symbol)) << row;
    EXPECT_EQ(trimmed(g.hm_symbol), trimmed(ref.hm_symbol)) << row;
    EXPECT_GT(g.wyckoff.count, 0) << row;
  }
  EXPECT_GE(seen, 6);
}

TEST_F(GroupClosure, GeneratorsWithAnUnconventionalCentring) {
  const std::vector<std::string> gens{"x+1/3,y+1/3,z", "-x,-y,z"};
  const space_group_type g = build(" ", "GEN", &gens);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.lattice_letter, 'Z');
  // centring_count includes the null translation, unlike ncent above: (0,0,0), (1/3,1/3,0) and
  // (2/3,2/3,0) make 3, and with two rotations the multiplicity is 6.
  EXPECT_EQ(g.centring_count, 3);
  EXPECT_EQ(g.multiplicity, 6);
  EXPECT_EQ(symm_test::op_set(g), symm_test::closure(parse_all(gens)));
  EXPECT_EQ(trimmed(g.lattice_text), trimmed(latt(8)));
  EXPECT_EQ(trimmed(g.hm_symbol), "Unknown");
}

TEST_F(GroupClosure, RoutesFromOperators) {
  // ITC.
  space_group_type g = build("231", "ITC");
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, " The number of the space group should be in the interval [1,230]");
  g = build("X 9", "ITC");
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, " Problems in SpaceGroup: X 9 => the HM symbol or the number is incorrect ");
  // No init_err_symm stands between the calls, so a good build after a refused one has to clear
  // the flag by itself.
  g = build("14", "ITC");
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.number, 14);
  // The inversion is not counted as a generator; it shows in centre_flag, which is 2 for a centre
  // at the origin.
  EXPECT_EQ(g.generator_count, 1);
  EXPECT_EQ(g.centre_flag, 2);
  // Origin choice 1 is built from its own generators, not those of origin
  // choice 2 that the International Tables list.
  for (const char* text : {"227:1", "227", "P 4/N:1"}) {
    g = build(text, "ITC");
    ASSERT_FALSE(err_symm) << text << ": " << err_symm_mess;
    // Comparing with the group of the reported Hall symbol works for whichever origin choice the
    // text selects.
    const space_group_type ref = build(g.hall_symbol, "HAL");
    EXPECT_EQ(symm_test::op_set(g), symm_test::op_set(ref)) << text;
    EXPECT_EQ(trimmed(g.hm_symbol), trimmed(ref.hm_symbol)) << text;
  }

  // GEN.
  g = build(" ", "GEN");
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, " Generators should be provided in GEN calling Set_SpaceGroup");
  // An empty list is a valid request for P 1, whereas unset generators are an error.
  const std::vector<std::string> none;
  g = build(" ", "GEN", &none);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.multiplicity, 1);
  EXPECT_EQ(g.number, 1);
  const std::vector<std::string> bad{"-x,-y,z", "2x,y,z"};
  g = build(" ", "GEN", &bad);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, "The matrix corresponding to a generator has a determinant with absolute value different of 1.0");
  // One bad generator refuses the whole list, even after a good one, and the group comes back
  // without operators.
  EXPECT_EQ(g.multiplicity, 0);
  const std::vector<std::string> p21c{"-x,y+1/2,-z+1/2", "-x,-y,-z"};
  g = build(" ", "GEN", &p21c);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.number, 14);
  EXPECT_EQ(trimmed(g.hm_symbol), "P 1 21/c 1");
  EXPECT_EQ(g.generator_count, 1);
  EXPECT_EQ(trimmed(g.crystal_system), "Monoclinic");

  // FIX: the operators as given, in their order.
  g = build(" ", "FIX");
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, " Generators should be provided if FIX option is Used");
  // FIX takes the list as complete and does not look it up in the table: the symbols read unknown,
  // the crystal system is blank and there are no Wyckoff positions. The generator count is the
  // list without its identity, 3 here, where GEN gave 1 for the same group.
  const std::vector<std::string> fixed_list{"x,y,z", "-x,-y,-z", "-x,y+1/2,-z+1/2", "x,-y+1/2,z+1/2"};
  g = build(" ", "FIX", &fixed_list);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.multiplicity, 4);
  EXPECT_EQ(symm_test::op_list(g), parse_all(fixed_list));
  EXPECT_EQ(g.lattice_letter, 'P');
  EXPECT_EQ(g.centre_flag, 2);
  EXPECT_EQ(trimmed(g.table_setting), "Fixed");
  EXPECT_EQ(trimmed(g.hm_symbol), "unknown");
  EXPECT_EQ(trimmed(g.hall_symbol), "unknown");
  EXPECT_EQ(trimmed(g.crystal_system), "");
  EXPECT_EQ(g.lattice_symbol, "mP");
  EXPECT_EQ(g.generator_count, 3);
  EXPECT_EQ(g.wyckoff.count, 0);
  const std::vector<std::string> body{"x,y,z", "-x,-y,z", "x+1/2,y+1/2,z+1/2", "-x+1/2,-y+1/2,z+1/2"};
  g = build(" ", "FIX", &body);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.lattice_letter, 'Z');
  EXPECT_EQ(g.centring_count, 2);
  EXPECT_EQ(trimmed(g.lattice_text), trimmed(latt(8)));
  EXPECT_EQ(symm_test::op_list(g), parse_all(body));
  // A text that starts with a blank asks for the lattice to be recognised.
  g = build(" x", "FIX", &body);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.lattice_letter, 'I');
  EXPECT_EQ(g.lattice_symbol, "mI");
  // -x+1/2 leaves x = 1/4 in place, so the centre lies at (1/4,0,0) and the flag is 0.
  const std::vector<std::string> off{"x,y,z", "-x+1/2,-y,-z"};
  g = build(" ", "FIX", &off);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.centre_flag, 0);
  EXPECT_TRUE(near_vec(g.centre_coords, {{0.25f, 0, 0}}));
}

// Every tabulated group as a fixed list, its operators in reverse order
// after the identity: kept exactly, with the centring of its identities,
// and with the classes of the group in its own orientation (31m or 3m1 on
// hexagonal axes, -42m or -4m2).
TEST_F(GroupClosure, FixedListsKeepOrderAndMultiplicity) {
  for (int row = 1; row <= spgr_info_rows; ++row) {
    const auto& r = spgr_info_row(row);
    const space_group_type ref = build(r.hall_symbol, "HAL");
    std::vector<std::string> texts(ref.operator_texts.begin(), ref.operator_texts.end());
    // The identity stays first and the rest is reversed, so a route that sorted or regenerated the
    // operators would fail the order check. For P 1 the range is empty and nothing moves.
    std::reverse(texts.begin() + 1, texts.end());
    const space_group_type g = build(" ", "FIX", &texts);
    ASSERT_FALSE(err_symm) << row << ": " << err_symm_mess;
    EXPECT_EQ(symm_test::op_list(g), parse_all(texts)) << row;
    EXPECT_EQ(g.multiplicity, ref.multiplicity) << row;
    EXPECT_EQ(g.centring_count, ref.centring_count) << row;
    // Only the presence of an inversion is compared; flags 0 and 2 both mean there is one.
    EXPECT_EQ(g.centre_flag == 1, ref.centre_flag == 1) << row;
    // Only the family letter is compared, since a fixed list with a blank text does not name its
    // centring.
    EXPECT_EQ(g.lattice_symbol[0], ref.lattice_symbol[0]) << row;
    // Its point group, read off the list, is as large as the list says.
    EXPECT_EQ(symm_test::point_group_order(trimmed(g.point_group_symbol)) * g.centring_count, g.multiplicity)
        << row << " " << g.point_group_symbol;
    // The Laue class is the point group with an inversion added, so its order doubles only without
    // a centre. For C 1 2/c 1 that is 2*8/2/2 = 4, the order of 2/m; for P 2 it is 2*2/1/1 = 4 as
    // well.
    EXPECT_EQ(symm_test::point_group_order(trimmed(g.laue_symbol)), 2 * ref.multiplicity / ref.centring_count /
                                                                          (ref.centre_flag == 1 ? 1 : 2))
        << row << " " << g.laue_symbol;
    const auto [laue, pg] = symm_test::table_classes(row);
    EXPECT_EQ(trimmed(g.laue_symbol), laue) << row << " " << r.hm_symbol;
    // A point group with an inversion is its own Laue class, so the separate table entry is used
    // only for groups without one.
    EXPECT_EQ(trimmed(g.point_group_symbol), ref.centre_flag == 1 ? pg : laue) << row << " " << r.hm_symbol;
  }
}

}  // namespace
