// Changes of setting of a space group, checked against crystallography: the
// reference settings of the other tabulations give groups again (closed,
// of the right order; primitive cells for Bradley and Cracknell), there and
// back is the identity, P 21/c goes to P 21/n and P 1 1 21/a by the
// textbook matrices, a similarity transformation keeps the order of the
// group; the texts of a change of setting; the binary record and the
// symmetry codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "symm_fixture.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/symmetry/setting_changes.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace vorx;
using symm_test::op_set;
using symm_test::trimmed;
using symm_test::xop;

space_group_type build(std::string_view text) {
  space_group_type g;
  set_spacegroup(text, g);
  EXPECT_FALSE(err_symm) << text << ": " << err_symm_mess;
  return g;
}

// The operators of a group as a set reduced modulo whole translations, and
// whether that set is closed under composition.
bool closed(const std::set<xop>& s) {
  for (const xop& a : s)
    for (const xop& b : s)
      if (!s.count(symm_test::compose(a, b))) return false;
  return true;
}

std::set<xop> set_of(const std::vector<ns_sym_oper_type>& ops) {
  std::set<xop> s;
  for (const auto& o : ops) {
    sym_oper_type i;
    for (int q = 0; q < 9; ++q) i.rotation.a[q] = static_cast<int32_t>(std::lround(o.rotation.a[q]));
    i.translation = o.translation;
    s.insert(symm_test::from_lib(i));
  }
  return s;
}

mat3f rows(vec3f a, vec3f b, vec3f c) { return mat3f::from_rows(a, b, c); }

class SettingChanges : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_spgr_info(); }
  void TearDown() override { init_err_symm(); }
};

// ---------------------------------------------------------------------------
// inverse_symm

TEST_F(SettingChanges, InverseOfAnOperatorUndoesIt) {
  mat3i r;
  vec3f t;
  read_xsym("-y,x-y,z+1/3", 1, r, &t);
  mat3i ri;
  vec3f ti;
  inverse_symm(r, t, ri, ti);
  ASSERT_FALSE(err_symm);
  const sym_oper_type p = product_symop({ri, ti}, {r, t});
  EXPECT_EQ(p.rotation, mat3i::identity());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.translation[i], 0.0f, 1e-6f);
  // Translations are not reduced: the inverse of z+1/3 shifts by -1/3.
  EXPECT_NEAR(ti[2], -1.0f / 3.0f, 1e-6f);

  read_xsym("x,y,0*z", 1, r, &t, false);
  inverse_symm(r, t, ri, ti);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, "Inversion Matrix Failed");
  EXPECT_EQ(ri, mat3i{});
}

// ---------------------------------------------------------------------------
// setting_change_conv

TEST_F(SettingChanges, ReferenceSettingsOfAllGroupsAreGroupsAndComeBack) {
  for (int n = 1; n <= 230; ++n) {
    const space_group_type g0 = build(std::to_string(n));
    const std::set<xop> start = op_set(g0);
    const int primitive_order = g0.multiplicity / g0.centring_count;
    for (const char* code : {"ML", "KO", "BC", "ZA"}) {
      SCOPED_TRACE(std::to_string(n) + " " + code);
      space_group_type g = g0;
      std::string t1, t2;
      setting_change_conv("IT", code, g, t1, t2);
      ASSERT_FALSE(err_symm) << err_symm_mess;
      EXPECT_EQ(trimmed(g.setting_text), std::string("Changed from IT to ") + code);
      const std::set<xop> there = op_set(g);
      EXPECT_TRUE(closed(there));
      mat3i r;
      read_xsym(t1, 1, r);
      const int det = determ_a_i(r);
      if (std::string(code) == "BC") {
        // Bradley and Cracknell use primitive cells: the centring copies
        // fall together, leaving the order of the point group.
        EXPECT_EQ(det, g0.centring_count);
        EXPECT_EQ(static_cast<int>(there.size()), primitive_order);
      } else if (std::abs(det) == 1) {
        EXPECT_EQ(static_cast<int>(there.size()), g0.multiplicity);
      }
      setting_change_conv(code, "IT", g, t1, t2);
      ASSERT_FALSE(err_symm) << err_symm_mess;
      // The Kovalev and Zak maps of the rhombohedral groups (determinant 3)
      // take the centring to no whole translation, so what the reduction in
      // their cell drops does not come back.
      if (std::abs(det) != 1 && std::string(code) != "BC") continue;
      // Back from a primitive cell the centring copies are not restored, but
      // every operator is one of the group's own.
      const std::set<xop> back = op_set(g);
      if (std::string(code) != "BC") {
        EXPECT_TRUE(back == start);
      }
      EXPECT_TRUE(std::includes(start.begin(), start.end(), back.begin(), back.end()));
    }
  }
}

TEST_F(SettingChanges, MillerLoveSettingOfP21cIsP1121a) {
  // x' = z, y' = x, z' = y takes the unique axis b to c and the glide c to a.
  space_group_type g = build("14");
  std::string t1, t2;
  setting_change_conv("it", "ml", g, t1, t2);
  ASSERT_FALSE(err_symm);
  EXPECT_EQ(t1, "z,x,y");
  EXPECT_EQ(t2, "y,z,x");
  EXPECT_EQ(op_set(g), op_set(build("P 1 1 21/a")));
  EXPECT_EQ(trimmed(g.setting_text), "Changed from IT to ML");
  EXPECT_EQ(g.operator_texts[1], get_symsymbi(g.operators[1].rotation, g.operators[1].translation));
}

// Miller and Love tabulate the groups with two origins at origin 1, Kovalev
// the diamond groups 227 and 228 too: the origin shifts of their table rows
// must give the settings table's origin-choice-1 groups.
TEST_F(SettingChanges, OriginShiftsReachOriginChoiceOne) {
  const int two_origins[] = {48,  50,  59,  68,  70,  85,  86,  88,  125, 126, 129,
                             130, 133, 134, 137, 138, 141, 142, 201, 203, 222, 224};
  for (int n : two_origins) {
    SCOPED_TRACE(n);
    space_group_type g = build(std::to_string(n));
    std::string t1, t2;
    setting_change_conv("IT", "ML", g, t1, t2);
    ASSERT_FALSE(err_symm);
    EXPECT_TRUE(op_set(g) == op_set(build(std::to_string(n) + ":1")));
  }
  for (int n : {227, 228}) {
    SCOPED_TRACE(n);
    space_group_type g = build(std::to_string(n));
    std::string t1, t2;
    setting_change_conv("IT", "KO", g, t1, t2);
    EXPECT_TRUE(op_set(g) == op_set(build(std::to_string(n) + ":1")));
  }
}

TEST_F(SettingChanges, BetweenTwoTabulationsThroughTheStandard) {
  // Row 22 holds the identity for both Miller-Love and Kovalev.
  space_group_type g = build("22");
  const space_group_type g0 = g;
  std::string t1, t2;
  setting_change_conv("ML", "KO", g, t1, t2);
  ASSERT_FALSE(err_symm);
  EXPECT_EQ(op_set(g), op_set(g0));

  // Kovalev to Zak for number 14 is the Zak map after the inverse Kovalev
  // map: the same as going through IT by hand.
  space_group_type a = build("14"), b = build("14");
  setting_change_conv("KO", "ZA", a, t1, t2);
  EXPECT_EQ(t1, "-x,z,y");
  setting_change_conv("KO", "IT", b, t1, t2);
  EXPECT_EQ(t1, "-z+1/4,x,-y+1/4");
  setting_change_conv("IT", "ZA", b, t1, t2);
  EXPECT_EQ(op_set(a), op_set(b));
}

TEST_F(SettingChanges, CodesThatDoNothingAndFailures) {
  const space_group_type g0 = build("62");
  std::string t1, t2;
  {
    space_group_type g = g0;
    setting_change_conv("IT", "it", g, t1, t2);
    EXPECT_FALSE(err_symm);
    EXPECT_EQ(trimmed(g.setting_text), "Changed from IT to IT");
    EXPECT_EQ(g.operators, g0.operators);
    EXPECT_EQ(g.operator_texts, g0.operator_texts);
  }
  {
    // An unknown target keeps the rotations; translations go to the nearest
    // 1/24 in [0,1) and the texts are rewritten.
    space_group_type g = g0;
    g.operators[1].translation = {{1.5f, -0.25f, 0.01f}};
    setting_change_conv("KO", "QQ", g, t1, t2);
    EXPECT_FALSE(err_symm);
    EXPECT_EQ(g.operators[1].rotation, g0.operators[1].rotation);
    EXPECT_FLOAT_EQ(g.operators[1].translation[0], 0.5f);
    EXPECT_FLOAT_EQ(g.operators[1].translation[1], 0.75f);
    EXPECT_FLOAT_EQ(g.operators[1].translation[2], 0.0f);
    EXPECT_EQ(g.operator_texts[1], get_symsymbi(g.operators[1].rotation, g.operators[1].translation));
  }
  struct failing {
    const char *from, *to;
    int number;
    const char* message;
    const char* setting;  // setting text afterwards
  };
  const failing cases[] = {
      {"  ", "BC", 62, " Blank Option", nullptr},
      {"IT", "", 62, " Blank Option", nullptr},
      {"IT", "BC", 0, " Space Group Not Defined...", nullptr},
      {"IT", "BC", 231, " Space Group Not Defined...", nullptr},
      {"IT", "QQ", 62, "Inversion Matrix Failed", "Changed from IT to QQ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "->" + c.to + " " + std::to_string(c.number));
    space_group_type g = g0;
    g.number = c.number;
    setting_change_conv(c.from, c.to, g, t1, t2);
    EXPECT_TRUE(err_symm);
    EXPECT_EQ(err_symm_mess, c.message);
    EXPECT_EQ(trimmed(g.setting_text), c.setting ? c.setting : trimmed(g0.setting_text));
    EXPECT_EQ(g.operators, g0.operators);
    init_err_symm();
  }
}

TEST_F(SettingChanges, CentredGroupKeepsItsCentringRecord) {
  space_group_type g = build("I 4/m m m");
  const auto centring = g.centring_vectors;
  std::string t1, t2;
  setting_change_conv("IT", "BC", g, t1, t2);
  ASSERT_FALSE(err_symm);
  EXPECT_EQ(g.centring_vectors, centring);
  EXPECT_EQ(g.lattice_letter, 'I');
  EXPECT_EQ(trimmed(t1), "y+z,x+z,x+y");
  // The inverse of a determinant-2 map has half-integral coefficients.
  EXPECT_EQ(t2, std::string("-x/2+y/2+z/2,x/2-y/2+z/2,x/2+y/2-z/2").substr(0, 35));
}

// ---------------------------------------------------------------------------
// Texts of a change of setting

TEST_F(SettingChanges, SettingInformationTexts) {
  struct info_case {
    mat3f m;
    vec3f o;
    std::optional<std::string_view> convention;
    const char* want;
  };
  const mat3f turned = rows({{1, 1, 0}}, {{-1, 1, 0}}, {{0, 0, 1}});
  const info_case cases[] = {
      {mat3f::identity(), {}, {}, "a'=a, b'=b, c'=c  -> Origin: (0,0,0)"},
      {turned, {}, {}, "a'=a+b, b'=-a+b, c'=c  -> Origin: (0,0,0)"},
      {turned, {}, "IT", "a'=a-b, b'=a+b, c'=c  -> Origin: (0,0,0)"},
      {turned, {}, "it", "a'=a-b, b'=a+b, c'=c  -> Origin: (0,0,0)"},
      {turned, {}, "It", "a'=a+b, b'=-a+b, c'=c  -> Origin: (0,0,0)"},
      {turned, {{0, 0, 0.5f}}, "IT", "a'=a-b, b'=a+b, c'=c  -> Origin: (0,0,1/2)"},
      {rows({{0.5f, 0.5f, 0}}, {{0, 1, 0}}, {{0, 0, -2}}), {{-0.25f, 0.5f, 0}}, {},
       "a'=a/2+b/2, b'=b, c'=-2c  -> Origin: (-1/4,1/2,0)"},
      {rows({{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}), {}, {}, "a'=0, b'=b, c'=c  -> Origin: (0,0,0)"},
      {rows({{1.000005f, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}), {}, {}, "a'=a, b'=b, c'=c  -> Origin: (0,0,0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    std::string s;
    get_setting_info(c.m, c.o, s, c.convention);
    EXPECT_EQ(s, c.want);
  }
  std::string s;
  get_setting_info(mat3f::identity(), {}, s, {}, 10);
  EXPECT_EQ(s, "a'=a, b'=b");
}

TEST_F(SettingChanges, TransformationAndTranslationSymbols) {
  std::string s;
  get_trasfm_symbol(mat3i::identity(), {}, s);
  EXPECT_EQ(s, "(0,0,0; a,b,c)");
  get_trasfm_symbol(mat3i::identity(), {}, s, true);
  EXPECT_EQ(s, "(a,b,c; 0,0,0)");
  const mat3i m = mat3i::from_rows({{1, -1, 0}}, {{1, 1, 0}}, {{0, 0, 1}});
  get_trasfm_symbol(m, {{0, 0, 0.5f}}, s);
  EXPECT_EQ(s, "(0,0,1/2; a-b,a+b,c)");
  get_trasfm_symbol(m, {{0, 0, 0.5f}}, s, true);
  EXPECT_EQ(s, "(a-b,a+b,c; 0,0,1/2)");
  get_trasfm_symbol(mat3i::from_rows({{2, -1, 0}}, {{0, 0, 0}}, {{0, 0, -3}}), {{-0.25f, 0, 0}}, s, true);
  EXPECT_EQ(s, "(2a-b,,-3c; -1/4,0,0)");

  const std::pair<vec3f, const char*> transl[] = {
      {{{0.5f, 0, 0.25f}}, "( 1/2,0, 1/4)"},
      {{{-0.5f, 0.5f, 1}}, "(-1/2, 1/2, 1)"},
      {{{0, 0, 0}}, "(0,0,0)"},
  };
  for (const auto& [t, want] : transl) {
    get_transl_symbol(t, s);
    EXPECT_EQ(s, want);
  }
}

// ---------------------------------------------------------------------------
// setting_change_nonconv and copy_ns_spg_to_spg

TEST_F(SettingChanges, NonConventionalIdentityKeepsTheGroup) {
  const space_group_type g = build("P 21/c");
  ns_space_group_type n;
  setting_change_nonconv(mat3f::identity(), {}, g, n);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(set_of(n.operators), op_set(g));
  EXPECT_EQ(n.multiplicity, 4);
  EXPECT_EQ(trimmed(n.hm_symbol), "P21/c");
  EXPECT_EQ(trimmed(n.hall_symbol), "From:-P 2ybc");
  EXPECT_EQ(trimmed(n.setting_text), "a'=a, b'=b, c'=c  -> Origin: (0,0,0) det:   1.00");
  EXPECT_EQ(n.centre_flag, 2);
  EXPECT_EQ(trimmed(n.centre_text), "Centric, -1 at (0,0,0)");
  EXPECT_EQ(n.lattice_letter, 'P');
  EXPECT_EQ(n.lattice_symbol, "mP");
  EXPECT_FALSE(trimmed(n.general_hall_symbol).empty());
}

TEST_F(SettingChanges, P21cToP21nByTheCellChoiceMatrix) {
  // Cell choice 1 to 2: a' = -a-c, b' = b, c' = a (columns of P).
  const mat3f p = mat3f::from_columns({{-1, 0, -1}}, {{0, 1, 0}}, {{1, 0, 0}});
  const std::set<xop> want = op_set(build("P 1 21/n 1"));
  const space_group_type g = build("P 1 21/c 1");

  ns_space_group_type n;
  setting_change_nonconv(p, {}, g, n, "IT");
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(set_of(n.operators), want);
  EXPECT_EQ(trimmed(n.hm_symbol), "From:P 1 21/c 1");
  space_group_type back;
  copy_ns_spg_to_spg(n, back);
  ASSERT_FALSE(err_symm);
  EXPECT_EQ(op_set(back), want);
  EXPECT_EQ(back.operator_texts, n.operator_texts);

  space_group_type s;
  similar_transf_sg(p, {}, g, s, "IT");
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(op_set(s), want);
  EXPECT_EQ(trimmed(s.hm_symbol), "From(P121/c1)");
  EXPECT_EQ(s.number, 14);
}

TEST_F(SettingChanges, NonConventionalCellsChangeTheLattice) {
  {
    // The primitive cell of a body-centred group: no centring is left and
    // the order is that of the point group, with integral rotations.
    const space_group_type g = build("I 4/m m m");
    const mat3f p = rows({{-0.5f, 0.5f, 0.5f}}, {{0.5f, -0.5f, 0.5f}}, {{0.5f, 0.5f, -0.5f}});
    ns_space_group_type n;
    setting_change_nonconv(p, {}, g, n);
    ASSERT_FALSE(err_symm) << err_symm_mess;
    EXPECT_EQ(n.lattice_letter, 'P');
    EXPECT_EQ(n.centring_count, 1);
    EXPECT_EQ(n.multiplicity, 16);
    const std::set<xop> s = set_of(n.operators);
    EXPECT_EQ(s.size(), 16u);
    EXPECT_TRUE(closed(s));
    EXPECT_EQ(n.lattice_symbol, "tP");
    space_group_type back;
    copy_ns_spg_to_spg(n, back);
    EXPECT_FALSE(err_symm);
  }
  {
    // Doubling c doubles the operators of the cell: (0,0,1/2) is the one
    // new lattice point.
    const space_group_type g = build("P 21/c");
    ns_space_group_type n;
    setting_change_nonconv(mat3f::from_columns({{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 2}}), {}, g, n, "IT");
    ASSERT_FALSE(err_symm) << err_symm_mess;
    ASSERT_EQ(n.centring_count, 2);
    EXPECT_FLOAT_EQ(n.centring_vectors[1][2], 0.5f);
    EXPECT_EQ(n.multiplicity, 8);
    EXPECT_EQ(set_of(n.operators).size(), 8u);
    EXPECT_TRUE(closed(set_of(n.operators)));
    EXPECT_EQ(trimmed(n.setting_text), "a'=a, b'=b, c'=2c  -> Origin: (0,0,0) det:   2.00");
    // The screw axis along b keeps its translation; in the doubled cell the
    // glide c becomes a glide of c'/4.
    space_group_type back;
    copy_ns_spg_to_spg(n, back);
    EXPECT_FALSE(err_symm);
  }
}

TEST_F(SettingChanges, OriginOnAndOffTheInversionCentre) {
  const space_group_type g = build("P 4/n:1");
  ASSERT_EQ(g.centre_flag, 0);
  ns_space_group_type n;
  setting_change_nonconv(mat3f::identity(), g.centre_coords, g, n);
  EXPECT_EQ(n.centre_flag, 2);
  EXPECT_EQ(n.centre_coords, vec3f{});
  EXPECT_EQ(trimmed(n.centre_text), "Centric, -1 at (0,0,0)");
  // The origin moved by (1/4,-1/4,0), onto the -1 of the n glide, gives the
  // origin-choice-2 group.
  setting_change_nonconv(mat3f::identity(), {{0.25f, -0.25f, 0}}, g, n);
  EXPECT_EQ(n.centre_flag, 2);
  EXPECT_EQ(set_of(n.operators), op_set(build("P 4/n")));

  const space_group_type c = build("P 4/n");
  setting_change_nonconv(mat3f::identity(), {{0, 0, 0.25f}}, c, n);
  EXPECT_EQ(n.centre_flag, 0);
  // The old centre is at z = -1/4 now; the inversion also fixes z = 1/4.
  EXPECT_NEAR(n.centre_coords[2], 0.25f, 1e-6f);
  EXPECT_EQ(trimmed(n.centre_text), "Centric, -1 at (0,0,1/4)");

  mat3f singular = mat3f::identity();
  singular(2, 2) = 0;
  setting_change_nonconv(singular, {}, c, n);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, "Inversion Matrix Failed on: Setting_Change_NonConv");
  EXPECT_EQ(n.multiplicity, 0);
  EXPECT_EQ(n.centring_count, 1);
}

TEST_F(SettingChanges, CopyNeedsIntegralRotations) {
  ns_space_group_type n;
  n.multiplicity = 1;
  n.operators.resize(1);
  n.operators[0].rotation = mat3f::identity();
  n.operators[0].rotation(0, 1) = 0.5f;
  space_group_type g;
  copy_ns_spg_to_spg(n, g);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, "No copy was possible for SpgN to Spg ");
  EXPECT_EQ(g.multiplicity, 0);
  EXPECT_TRUE(g.operators.empty());

  // 1.3 is no integer either, even though it is more than 0.995.
  n.operators[0].rotation(0, 1) = 1.3f;
  copy_ns_spg_to_spg(n, g);
  EXPECT_TRUE(err_symm);

  n.operators[0].rotation(0, 1) = 0.0f;
  n.operators[0].rotation(1, 1) = 0.99999f;
  n.operators[0].rotation(2, 2) = -1.00001f;
  copy_ns_spg_to_spg(n, g);
  EXPECT_FALSE(err_symm);
  ASSERT_EQ(g.operators.size(), 1u);
  EXPECT_EQ(g.operators[0].rotation, mat3i::from_rows({{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, -1}}));
  EXPECT_FALSE(g.hexagonal);
}

// ---------------------------------------------------------------------------
// similar_transf_sg

TEST_F(SettingChanges, SimilarityTransformationKeepsTheOrder) {
  struct sim_case {
    const char* group;
    mat3f p;  // columns: new basis vectors
    vec3f origin;
    const char* same_as;  // the tabulated setting the result is, or null
  };
  const sim_case cases[] = {
      {"P 1 21/c 1", mat3f::identity(), {}, "P 1 21/c 1"},
      {"P n m a", mat3f::from_columns({{0, 1, 0}}, {{0, 0, 1}}, {{1, 0, 0}}), {}, "P m c n"},
      {"C m c m", mat3f::from_columns({{0, 1, 0}}, {{0, 0, 1}}, {{1, 0, 0}}), {}, "B b m m"},
      {"P 4/n:1", mat3f::identity(), {{0.25f, -0.25f, 0}}, "P 4/n"},
      {"P 63/m m c", mat3f::identity(), {}, "P 63/m m c"},
      {"F m -3 m", mat3f::identity(), {}, "F m -3 m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    const space_group_type g = build(c.group);
    space_group_type s;
    similar_transf_sg(c.p, c.origin, g, s, "IT");
    ASSERT_FALSE(err_symm) << err_symm_mess;
    EXPECT_EQ(s.multiplicity, g.multiplicity);
    if (c.same_as) {
      EXPECT_TRUE(op_set(s) == op_set(build(c.same_as)));
    }
    EXPECT_EQ(trimmed(s.hm_symbol), cut("From(" + pack_string(g.hm_symbol) + ")", 20));
  }
}

TEST_F(SettingChanges, SimilarityLatticeTextAndFailure) {
  const space_group_type g = build("C 1 2/c 1");
  space_group_type s;
  // A lower-case letter names no centring: the group loses it.
  similar_transf_sg(mat3f::identity(), {}, g, s, "IT", "c");
  EXPECT_EQ(s.centring_count, 1);
  EXPECT_EQ(trimmed(s.hm_symbol), "From(C12/c1) Lat:c");
  similar_transf_sg(mat3f::identity(), {}, g, s, "IT", "C");
  EXPECT_EQ(s.multiplicity, g.multiplicity);

  const space_group_type i = build("I 41/a m d");
  similar_transf_sg(mat3f::identity(), {}, i, s, "IT", "I");
  EXPECT_EQ(trimmed(s.hm_symbol), "From(I41/amd) Lat:I");

  mat3f singular{};
  similar_transf_sg(singular, {}, g, s);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, "Inversion Matrix Failed on: similar_SG");
  EXPECT_EQ(s.multiplicity, 0);
}

// ---------------------------------------------------------------------------
// Binary record and symmetry codes

std::string scratch(const char* name) { return tess_test::scratch_dir() + "/" + name; }

int open_for(const std::string& name, bool writing) {
  unit_options o;
  o.form = unit_form::unformatted;
  o.action = writing ? unit_action::write : unit_action::read;
  o.status = writing ? unit_status::replace : unit_status::old;
  int iostat = 0;
  return open_free_unit(name, o, iostat);
}

TEST_F(SettingChanges, BinaryRecordRoundTrip) {
  for (const char* symbol : {"F m -3 m", "P 1", "R -3 c", "P 21/c"}) {
    SCOPED_TRACE(symbol);
    const space_group_type g = build(symbol);
    const std::string file = scratch("binary_group.bin");
    int u = open_for(file, true);
    ASSERT_GT(u, 0);
    write_bin_spacegroup(g, u);
    close_unit(u);

    u = open_for(file, false);
    space_group_type r;
    bool ok = false;
    read_bin_spacegroup(r, u, ok);
    close_unit(u);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.number, g.number);
    EXPECT_EQ(trimmed(r.hm_symbol), trimmed(g.hm_symbol));
    EXPECT_EQ(trimmed(r.hall_symbol), trimmed(g.hall_symbol));
    EXPECT_EQ(trimmed(r.setting_text), trimmed(g.setting_text));
    EXPECT_EQ(r.hexagonal, g.hexagonal);
    EXPECT_EQ(r.lattice_letter, g.lattice_letter);
    EXPECT_EQ(r.centring_vectors, g.centring_vectors);
    EXPECT_EQ(trimmed(r.centre_text), trimmed(g.centre_text));
    EXPECT_EQ(r.operators, g.operators);
    ASSERT_EQ(r.operator_texts.size(), g.operator_texts.size());
    for (std::size_t k = 0; k < r.operator_texts.size(); ++k) EXPECT_EQ(trimmed(r.operator_texts[k]), trimmed(g.operator_texts[k]));
    EXPECT_EQ(r.asymmetric_unit, g.asymmetric_unit);
    ASSERT_EQ(r.wyckoff.count, g.wyckoff.count);
    for (int j = 0; j < g.wyckoff.count; ++j) {
      const auto& a = r.wyckoff.orbits[static_cast<std::size_t>(j)];
      const auto& b = g.wyckoff.orbits[static_cast<std::size_t>(j)];
      EXPECT_EQ(a.text_count, b.text_count);
      EXPECT_TRUE(a.representative.empty());
      for (int k = 0; k < b.text_count; ++k) EXPECT_EQ(trimmed(a.texts[static_cast<std::size_t>(k)]), trimmed(b.texts[static_cast<std::size_t>(k)]));
      EXPECT_EQ(a.multiplicity, 0);  // not kept
    }
  }
}

TEST_F(SettingChanges, BinaryRecordCutShortIsRefused) {
  const space_group_type g = build("P 21/c");
  const std::string full = scratch("binary_full.bin");
  int u = open_for(full, true);
  write_bin_spacegroup(g, u);
  close_unit(u);
  // The file cut inside the operator records: the reader stops there.
  std::FILE* f = std::fopen(full.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> bytes(100000);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  const std::string cut_file = scratch("binary_cut.bin");
  f = std::fopen(cut_file.c_str(), "wb");
  std::fwrite(bytes.data(), 1, 600, f);
  std::fclose(f);

  u = open_for(cut_file, false);
  space_group_type r;
  bool ok = true;
  read_bin_spacegroup(r, u, ok);
  close_unit(u);
  EXPECT_FALSE(ok);
  EXPECT_EQ(r.number, 14);  // what was read before stays
  EXPECT_EQ(r.wyckoff.count, 0);
}

TEST_F(SettingChanges, SymmetryCodes) {
  struct code_case {
    int n;
    vec3f t;
    const char* code;
  };
  const code_case written[] = {
      {1, {}, ""}, {2, {}, "_2"}, {2, {{1, 0, -1}}, "_2.654"}, {0, {{1, 0, 0}}, ""}, {1, {{0, 0, 1}}, "_1.556"},
      {123, {{-5, 4, 0.4f}}, "_123.095"}, {3, {{0.6f, 0, 0}}, "_3.655"}, {4, {{5, 0, 0}}, "_4.*55"},
  };
  for (const auto& c : written) {
    SCOPED_TRACE(c.code);
    std::string code = "junk";
    write_symtrans_code(c.n, c.t, code);
    EXPECT_EQ(code, c.code);
  }
  struct read_case {
    const char* code;
    int n;
    vec3f t;
  };
  const read_case read[] = {
      {"_2.654", 2, {{1, 0, -1}}}, {"3", 3, {}}, {"", 1, {}}, {"  _12", 12, {}}, {"_123.095", 123, {{-5, 4, 0}}},
      {"_x.555", 0, {}},
  };
  for (const auto& c : read) {
    SCOPED_TRACE(c.code);
    int n = -7;
    vec3f t{{9, 9, 9}};
    read_symtrans_code(c.code, n, t);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(t, c.t);
  }
}

}  // namespace
