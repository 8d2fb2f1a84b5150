// Magnetic space groups: the operator texts, the moment actions checked
// against the matrices they name, orbits whose moments turn as axial vectors
// (flipped by time inversion), the setting change against the rules of a
// change of cell, and the listing against its layout written out by hand.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "listing_fixture.hpp"
#include "symm_fixture.hpp"
#include "vorx/symmetry/magnetic_symmetry.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace vorx;
using symm_test::trimmed;

space_group_type build(std::string_view text) {
  space_group_type g;
  set_spacegroup(text, g);
  // EXPECT is used because an ASSERT cannot stand in a function that returns a value; after a
  // failure the test goes on with whatever the record holds.
  EXPECT_FALSE(err_symm) << text << ": " << err_symm_mess;
  return g;
}

// The magnetic group of a space group whose operators keep time, primed
// where `primed` lists them (1-based): moments turn by det(R) R, negated
// under time inversion.
magnetic_space_group_type magnetic(const space_group_type& g, const std::set<int>& primed = {}) {
  magnetic_space_group_type m;
  m.lattice_type = std::string(1, g.lattice_letter);
  m.lattice_type_symbol = m.lattice_type;
  m.crystal_system = g.crystal_system;
  m.centring_count = g.centring_count;
  m.centring_vectors = g.centring_vectors;
  // Leaves out the centring copies but keeps the inverted ones: C 2/m has multiplicity 8 and 2
  // centring vectors, so 4 operators remain.
  m.reduced_op_count = g.multiplicity / g.centring_count;
  m.multiplicity = g.multiplicity;
  m.operators = g.operators;
  m.operator_texts = g.operator_texts;
  // The two records number the centre differently. Here 2 is an inversion at the origin, as in the
  // source, but 1 is one off the origin, which the source writes as 0, and 0 is no centre.
  m.centred = g.centre_flag == 2 ? 2 : (g.centre_flag == 0 ? 1 : 0);
  for (int k = 0; k < g.multiplicity; ++k) {
    const mat3i& r = g.operators[static_cast<std::size_t>(k)].rotation;
    // The list of primed operators is 1-based while k starts at 0.
    const int s = primed.count(k + 1) ? -1 : 1;
    msym_oper_type mo;
    // For the mirror "x,-y,z" the determinant is -1, so the moment matrix is diag(-1,1,-1), and
    // diag(1,-1,1) once it is primed.
    for (int q = 0; q < 9; ++q) mo.rotation.a[q] = s * determ_a_i(r) * r.a[q];
    mo.time_inversion = static_cast<float>(s);
    m.magnetic_operators.push_back(mo);
    std::string text;
    get_shubnikov_operator_symbol(r, mo.rotation, g.operators[static_cast<std::size_t>(k)].translation, text, true);
    // Cuts out the middle of the three blank-separated parts. In "x,y,z mx,my,mz +1" the blanks
    // are at 5 and 14, so 14 - 5 - 1 = 8 characters from position 6 give "mx,my,mz".
    m.moment_texts.push_back(text.substr(text.find(' ') + 1, text.rfind(' ') - text.find(' ') - 1));
  }
  return m;
}

// The operator number (1-based) of a text in a group.
int op_number(const space_group_type& g, std::string_view text) {
  // Operators are looked up by text, so the tests do not depend on the order in which
  // set_spacegroup lists them.
  for (std::size_t k = 0; k < g.operator_texts.size(); ++k)
    if (trimmed(g.operator_texts[k]) == text) return static_cast<int>(k + 1);
  ADD_FAILURE() << "no operator " << text;
  // 0 matches no 1-based number, so a failed look-up primes nothing in magnetic().
  return 0;
}

mat3i diag(int a, int b, int c) { return mat3i::from_rows({{a, 0, 0}}, {{0, b, 0}}, {{0, 0, c}}); }

class MagneticSymmetry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_spgr_info(); }
  // Several tests end with an expected error; clearing the shared pair keeps it out of the next
  // one.
  void TearDown() override { init_err_symm(); }
};

TEST_F(MagneticSymmetry, InitResetsNumbersSymbolsAndFlagsOnly) {
  magnetic_space_group_type g;
  // Each field gets a value other than its initial one, so that a reset can be told from a field
  // left alone.
  g.shubnikov_number = 7;
  g.bns_symbol = "P2'";
  g.magnetic_point_group = "2'";
  g.mxmymz_notation = false;
  g.cell_given = true;
  g.transform_to_standard = "a,b,c";
  g.multiplicity = 2;
  g.centring_count = 3;
  g.operators.resize(2);
  // After the call multiplicity is 0 while the operator array still has its 2 entries and the
  // centring count its 3. The sizes of the arrays therefore say nothing about a freshly
  // initialised group.
  init_magnetic_space_group_type(g);
  EXPECT_EQ(g.shubnikov_number, 0);
  EXPECT_TRUE(g.bns_symbol.empty());
  EXPECT_TRUE(g.mxmymz_notation);
  EXPECT_FALSE(g.cell_given);
  EXPECT_TRUE(g.transform_to_standard.empty());
  EXPECT_EQ(g.multiplicity, 0);
  EXPECT_EQ(g.magnetic_point_group, "2'");  // kept
  EXPECT_EQ(g.centring_count, 3);           // kept
  EXPECT_EQ(g.operators.size(), 2u);        // arrays untouched
}

TEST_F(MagneticSymmetry, ReadingMomentMatrices) {
  struct msymm_case {
    const char* text;
    bool check;
    mat3i rotation;
    int time_inversion;
    const char* error;  // null: no error
  };
  // The matrix for a text whose third row repeats its second: the rows are u, v, v.
  mat3i uvv;
  uvv(0, 0) = uvv(1, 1) = uvv(2, 1) = 1;
  // The first row is u+v, which shows that a field may hold more than one component.
  mat3i sum = mat3i::identity();
  sum(0, 1) = 1;
  // Keywords such as MSYM and dsym are skipped, and the letters may be of either case. The last
  // field is the time inversion. It is delivered even when a row of the matrix is bad: "u,x,w,1"
  // fails and still gives 1.
  const msymm_case cases[] = {
      {"U,-V,W,+1", false, diag(1, -1, 1), 1, nullptr},
      {"MSYM -u,-v,w,-1", false, diag(-1, -1, 1), -1, nullptr},
      {"dsym u,v,-w, -1", false, diag(1, 1, -1), -1, nullptr},
      {"u+v,v,w,+1", false, sum, 1, nullptr},
      // the part before the last comma is u,v: its last row is read again
      {"u,v,w", false, uvv, 0, nullptr},
      {"u,v,w        ", true, uvv, 0, " The above operator is wrong u,v,w        "},
      {"u,x,w,1", false, {}, 1, " Invalid character... x in Sym. Op."},
      {"2u,v,w,1", false, {}, 1, " Invalid character... 2 in Sym. Op."},
      {"u,,w,1", false, {}, 1, " Blank operator field u,,w,1"},
      {"u v w", false, {}, 0, " Blank operator field u v w"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    mat3i r;
    // A value that no text stands for, so each row also proves that the argument was written,
    // failing rows included.
    int ti = 99;
    read_msymm(c.text, r, ti, c.check);
    EXPECT_EQ(ti, c.time_inversion);
    // The matrix is not compared after an error, since it may be filled in part.
    if (c.error) {
      EXPECT_TRUE(err_symm);
      EXPECT_EQ(err_symm_mess, c.error);
    } else {
      EXPECT_FALSE(err_symm) << err_symm_mess;
      EXPECT_EQ(r, c.rotation);
    }
  }
  // a failure keeps the rows read before it
  mat3i r;
  int ti;
  // The fault is in the third field; the first two rows are already stored by then and stay.
  read_msymm("-u,v,q,1", r, ti);
  EXPECT_EQ(r(0, 0), -1);
  EXPECT_EQ(r(1, 1), 1);
}

TEST_F(MagneticSymmetry, MomentNotationOfOperatorTexts) {
  // This is a replacement of letters in the text, so the translation +1/2 is carried along
  // unchanged even though a moment has none.
  EXPECT_EQ(get_magmatsymb("-x,y+1/2,z", true), "-mx,my+1/2,mz");
  EXPECT_EQ(get_magmatsymb("-x,y+1/2,z", false), "-u,v+1/2,w");
  // Blanks in the operator text do not reach the result.
  EXPECT_EQ(get_magmatsymb("x, -y, z", true), "mx,-my,mz");
  EXPECT_EQ(get_magmatsymb("X,y,z", false), "X,v,w");  // only lower-case letters
  // The last argument bounds the length: "mx,my,mz" has eight characters, and five of them leave
  // "mx,my".
  EXPECT_EQ(get_magmatsymb("x,y,z", true, 5), "mx,my");
}

// The text of every rotation of m-3m and 6/mmm, and of its negative, read
// back as a matrix: the action on (Mx, My, Mz) must be the matrix itself.
TEST_F(MagneticSymmetry, MomentActionTextsNameTheirMatrices) {
  // A small reader kept apart from the library, so that the texts are checked by other code than
  // the code that wrote them. Each M sets one element and characters it does not know are passed
  // over.
  const auto parse = [](std::string s) {
    mat3i m;
    s = s.substr(s.find('(') + 1);
    s = s.substr(0, s.find(')'));
    // The blanks only align the columns; without them a sign stands directly before its M.
    std::erase(s, ' ');
    int row = 0, sign = 1;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // A comma closes a row, and the sign must go back to plus, since the first term of a row may
      // have none.
      if (s[i] == ',') ++row, sign = 1;
      else if (s[i] == '-') sign = -1;
      else if (s[i] == '+') sign = 1;
      else if (s[i] == 'M') {
        // The letter after M gives the column: x is 0, y is 1, z is 2. " Mx-My" in the second row
        // therefore sets element (1,0) to 1 and (1,1) to -1.
        m(row, s[i + 1] - 'x') = sign;
        sign = 1;
        // Steps over the letter already used; the loop then moves on past it.
        ++i;
      }
    }
    return m;
  };
  for (const bool hex : {false, true}) {
    // Entries 1 to 24 are the cubic rotations and 25 to 36 the hexagonal ones. With both signs
    // this covers the proper and the improper operators.
    for (int j = 1; j <= 36; ++j)
      for (const int s : {1, -1}) {
        SCOPED_TRACE(std::to_string(s * j) + (hex ? " hexa" : ""));
        mat3i r = mod6(j);
        for (int32_t& e : r.a) e *= s;
        std::string text;
        decodmatmag(r, text);
        ASSERT_FALSE(err_symm);
        // The text has a fixed width, padded with blanks, which is why the comparisons below trim
        // it.
        EXPECT_EQ(text.size(), 19u);
        EXPECT_EQ(parse(text), r);
      }
  }
  std::string text;
  decodmatmag(diag(-1, -1, 1), text);
  EXPECT_EQ(trimmed(text), "(-Mx,-My, Mz)");
  decodmatmag(diag(1, 1, -1), text);
  EXPECT_EQ(trimmed(text), "( Mx, My,-Mz)");
  // The widest layout: two fields of six characters, one of three, and four for the brackets and
  // commas make the full 19.
  decodmatmag(mat3i::from_rows({{0, -1, 0}}, {{1, -1, 0}}, {{0, 0, 1}}), text);
  EXPECT_EQ(trimmed(text), "(   -My, Mx-My, Mz)");
  // The 2 on the diagonal makes this no rotation in the reference list, plain or negated; the call
  // sets the error and empties the text instead of keeping the previous one.
  decodmatmag(diag(2, 1, 1), text);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess,
            " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P m -3 m or P 6/m m m");
  EXPECT_TRUE(text.empty());
}

TEST_F(MagneticSymmetry, FullOperatorTexts) {
  struct shub_case {
    mat3i r, m;
    vec3f t;
    const char *plain, *notation;
    int ti;
  };
  // Time inversion is +1 when the moment matrix equals det(R) R. For the two-fold diag(-1,-1,1)
  // the determinant is 1, so the moment matrix diag(1,1,-1), its negative, gives -1. A matrix with
  // a zero row is not equal to det(R) R, is also given -1, and its empty component is written as
  // 0.
  const shub_case cases[] = {
      {mat3i::identity(), mat3i::identity(), {}, "(x,y,z;u,v,w)", "x,y,z mx,my,mz +1", 1},
      {diag(-1, -1, 1), diag(1, 1, -1), {{0, 0, 0.5f}}, "(-x,-y,z+1/2;u,v,-w)", "-x,-y,z+1/2 mx,my,-mz -1", -1},
      // the inversion keeps time with the identity on moments, is primed with -1
      {diag(-1, -1, -1), mat3i::identity(), {}, "(-x,-y,-z;u,v,w)", "-x,-y,-z mx,my,mz +1", 1},
      {diag(-1, -1, -1), diag(-1, -1, -1), {}, "(-x,-y,-z;-u,-v,-w)", "-x,-y,-z -mx,-my,-mz -1", -1},
      {mat3i::identity(), diag(1, 1, 0), {}, "(x,y,z;u,v,0)", "x,y,z mx,my,0 -1", -1},
      {mat3i::identity(), diag(0, 1, 1), {}, "(x,y,z;0,v,w)", "x,y,z 0,my,mz -1", -1},
      {mat3i::identity(), diag(1, 0, 1), {}, "(x,y,z;u,0,w)", "x,y,z mx,0,mz -1", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    std::string text;
    int ti = 0;
    // The last argument is optional: it is checked here and left out in the second call, where the
    // sign can be read from the text.
    get_shubnikov_operator_symbol(c.r, c.m, c.t, text, false, &ti);
    EXPECT_EQ(text, c.plain);
    EXPECT_EQ(ti, c.ti);
    // With the notation flag set, the same operator is written with mx,my,mz and a closing time
    // inversion in place of brackets and u,v,w.
    get_shubnikov_operator_symbol(c.r, c.m, c.t, text, true);
    EXPECT_EQ(text, c.notation);
  }
}

TEST_F(MagneticSymmetry, MultiplicityAndOrbitsCountCentringCopies) {
  const space_group_type c2m = build("C 1 2/m 1");
  const magnetic_space_group_type g = magnetic(c2m);
  const vec3f general{{0.1f, 0.2f, 0.3f}};
  // Four operators times two centring vectors: a point on no symmetry element has one image for
  // each of the 8.
  EXPECT_EQ(get_multip_pos_mag(general, g), 8);
  int mult = 0;
  std::vector<vec3f> orbit;
  std::vector<int32_t> ptr;
  // The pointer list names, for each point, the operator that produced it, counted from 1. It may
  // be left out, as in the next call.
  get_morbit_pos(general, g, mult, orbit, &ptr);
  EXPECT_EQ(mult, 8);
  // The first point is the given one, belonging to the identity.
  EXPECT_EQ(orbit[0], general);
  EXPECT_EQ(ptr[0], 1);
  // every point is the image of x by its operator, in [0,1)
  for (int k = 1; k < mult; ++k) {
    // The pointer is 1-based, hence the - 1. The image is brought into the cell before comparing,
    // because the orbit holds reduced coordinates.
    const vec3f y = modulo_lat(applyso(c2m.operators[static_cast<std::size_t>(ptr[k] - 1)], general));
    EXPECT_EQ(orbit[static_cast<std::size_t>(k)], y);
  }
  // the origin has the whole point group 2/m: one point per centring vector
  EXPECT_EQ(get_multip_pos_mag(vec3f{}, g), 2);
  get_morbit_pos(vec3f{}, g, mult, orbit);
  EXPECT_EQ(mult, 2);

  // The smallest group: the identity alone must give one point and hand the moment back unchanged.
  magnetic_space_group_type one = magnetic(build("P 1"));
  EXPECT_EQ(get_multip_pos_mag(general, one), 1);
  get_morbit_pos(general, one, mult, orbit);
  EXPECT_EQ(mult, 1);
  std::vector<vec3f> moments;
  get_morbit_mom(general, {{1, 2, 3}}, one, mult, orbit, moments);
  EXPECT_EQ(mult, 1);
  EXPECT_EQ(moments[0], (vec3f{{1, 2, 3}}));
}

TEST_F(MagneticSymmetry, MomentsTurnAsAxialVectorsAndFlipUnderTimeInversion) {
  const space_group_type p2m = build("P 1 2/m 1");
  const int two = op_number(p2m, "-x,y,-z");
  const int mirror = op_number(p2m, "x,-y,z");
  const int inversion = op_number(p2m, "-x,-y,-z");
  // Priming the two-fold and the mirror together keeps the group closed: their product is the
  // inversion, and two time inversions cancel, so that one stays unprimed.
  const magnetic_space_group_type g = magnetic(p2m, {two, mirror});  // P 2'/m'
  const vec3f x{{0.1f, 0.2f, 0.3f}};
  const vec3f m{{1, 2, 3}};
  int mult = 0;
  std::vector<vec3f> orbit, moments;
  std::vector<int32_t> ptr;
  get_morbit_mom(x, m, g, mult, orbit, moments, &ptr);
  ASSERT_EQ(mult, 4);
  for (int k = 0; k < mult; ++k) {
    SCOPED_TRACE(ptr[static_cast<std::size_t>(k)]);
    const int op = ptr[static_cast<std::size_t>(k)];
    // an axial vector is even under the inversion; a primed operator reverses it
    vec3f want = m;
    // The two-fold turns (1,2,3) into (-1,2,-3). The mirror matrix gives (1,-2,3), and its
    // determinant -1 makes that (-1,2,-3) as well. The prime reverses both to (1,-2,3).
    if (op == two || op == mirror) want = vec3f{{1, -2, 3}};
    if (op == inversion) want = m;
    EXPECT_EQ(moments[static_cast<std::size_t>(k)], want);
  }
  // A site on the twofold axis: the axis maps it onto itself and adds no point.
  get_morbit_mom({{0, 0.2f, 0}}, {{0, 1, 0}}, g, mult, orbit, moments);
  // The points are at y = 0.2 and y = 0.8. The primed two-fold would turn the moment (0,1,0) into
  // (0,-1,0) on the same site, yet no point is added: the position alone decides what is new.
  EXPECT_EQ(mult, 2);
}

TEST_F(MagneticSymmetry, StabiliserWithItsLatticeTranslations) {
  const space_group_type p1 = build("P -1");
  const magnetic_space_group_type g = magnetic(p1, {2});
  int order = 0;
  std::vector<int32_t> ptr;
  std::vector<vec3f> tr;
  // The position decides the stabiliser, and the identity is counted in the order, so the smallest
  // value is 1.
  get_stabilizerm(vec3f{}, g, order, ptr, tr);
  ASSERT_EQ(order, 2);
  EXPECT_EQ(ptr[1], 2);  // primed or not, it fixes the point
  EXPECT_EQ(tr[1], vec3f{});
  get_stabilizerm({{0.5f, 0, 0}}, g, order, ptr, tr);
  ASSERT_EQ(order, 2);
  // The inversion sends (1/2,0,0) to (-1/2,0,0); the lattice translation (1,0,0) brings it back
  // onto the point.
  EXPECT_EQ(tr[1], (vec3f{{1, 0, 0}}));
  get_stabilizerm({{0.1f, 0.2f, 0.3f}}, g, order, ptr, tr);
  EXPECT_EQ(order, 1);
}

// ---------------------------------------------------------------------------
// setting_change_maggroup

// Each operator's magnetic rotation is that of an axial vector, s det(R) R.
void expect_axial(const magnetic_space_group_type& g) {
  // Needs operators and magnetic_operators to run in parallel. The time inversion is read from the
  // result itself, so this checks that the two agree, not which operators are primed.
  for (std::size_t k = 0; k < g.operators.size(); ++k) {
    const mat3i& r = g.operators[k].rotation;
    const int s = static_cast<int>(g.magnetic_operators[k].time_inversion);
    for (int q = 0; q < 9; ++q) EXPECT_EQ(g.magnetic_operators[k].rotation.a[q], s * determ_a_i(r) * r.a[q]) << k;
  }
}

TEST_F(MagneticSymmetry, SettingChangeIdentityAndOriginShift) {
  const space_group_type p2m = build("P 1 21/m 1");
  const magnetic_space_group_type g = magnetic(p2m, {op_number(p2m, "-x,y+1/2,-z")});
  magnetic_space_group_type out;
  setting_change_maggroup("a,b,c;0,0,0", g, out);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  // The unchanged setting must also keep the order of the operators, since the arrays are compared
  // entry by entry.
  EXPECT_EQ(out.operators, g.operators);
  EXPECT_EQ(out.centring_count, 1);
  // Called without the direction argument, the routine writes this field alone. It holds the
  // inverse of the given change, which for the identity is the same text; "2a,b,c" further down
  // shows the difference.
  EXPECT_EQ(out.transform_to_standard, "a,b,c;0,0,0 -> det:   1.0000");
  EXPECT_TRUE(out.transform_from_standard.empty());
  EXPECT_EQ(trimmed(out.centre_text), "Centrosymmetric, -1@the origin");
  EXPECT_EQ(out.centred, 2);
  expect_axial(out);
  for (std::size_t k = 0; k < out.operators.size(); ++k) {
    // The texts must be written anew from the changed operators; a copy of the old ones would fail
    // once the translations move.
    EXPECT_EQ(out.operator_texts[k], get_symsymbi(out.operators[k].rotation, out.operators[k].translation));
    EXPECT_EQ(out.moment_texts[k], g.moment_texts[k]);
  }

  // With the direction given as false the change runs as written and both transformation texts are
  // filled: the given one as from standard and its inverse, with the shift reversed to -1/4, as to
  // standard.
  setting_change_maggroup("a,b,c;1/4,0,0", g, out, false);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(out.transform_from_standard, "a,b,c;1/4,0,0 -> det:   1.0000");
  EXPECT_EQ(out.transform_to_standard, "a,b,c;-1/4,0,0 -> det:   1.0000");
  ASSERT_EQ(out.operators.size(), g.operators.size());
  const vec3f p{{0.25f, 0, 0}};
  for (std::size_t k = 0; k < g.operators.size(); ++k) {
    const sym_oper_type& o = g.operators[k];
    // Moving the origin by p changes a translation to t + Rp - p. For the inversion that is -2p =
    // (-1/2,0,0), or 1/2 after reduction to the cell. The rotation parts stay as they are.
    const vec3f want = modulo_lat(o.translation + o.rotation.as<float>() * p - p);
    EXPECT_EQ(out.operators[k].rotation, o.rotation);
    // Compared with a tolerance, because the two sides reach the value by different roundings.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.operators[k].translation[i], want[i], 1e-6f);
  }
  // the inversion now sits at x = -1/4: centric off the origin
  EXPECT_EQ(out.centred, 1);
  EXPECT_NEAR(out.centre_coords[0], 0.25f, 1e-6f);  // -1/4 and 1/4 are both centres
  EXPECT_EQ(trimmed(out.centre_text), "Centrosymmetric, -1 not @the origin");
}

TEST_F(MagneticSymmetry, SettingChangeBiggerAndSmallerCells) {
  {
    const magnetic_space_group_type g = magnetic(build("P 1 2/m 1"), {2});
    magnetic_space_group_type out;
    setting_change_maggroup("2a,b,c;0,0,0", g, out);
    ASSERT_FALSE(err_symm) << err_symm_mess;
    // In the doubled cell the old translation a is only half an axis. It becomes the centring
    // vector (1/2,0,0), and the 4 operators turn into 8.
    ASSERT_EQ(out.centring_count, 2);
    EXPECT_EQ(out.centring_vectors[1], (vec3f{{0.5f, 0, 0}}));
    EXPECT_EQ(out.multiplicity, 8);
    EXPECT_EQ(out.operators.size(), 8u);
    EXPECT_EQ(out.transform_to_standard, "a/2,b,c;0,0,0 -> det:   0.5000");
    expect_axial(out);
    // The inverse change takes the doubled cell back to the group itself.
    magnetic_space_group_type back;
    // With true the inverse of the given change is applied, so the text that doubled the cell now
    // halves it. The two transformation texts swap accordingly.
    setting_change_maggroup("2a,b,c;0,0,0", out, back, true);
    ASSERT_FALSE(err_symm) << err_symm_mess;
    EXPECT_EQ(back.centring_count, 1);
    EXPECT_EQ(back.transform_to_standard, "2a,b,c;0,0,0 -> det:   2.0000");
    EXPECT_EQ(back.transform_from_standard, "a/2,b,c;0,0,0 -> det:   0.5000");
    // Operators are paired with their time inversion and compared as sets, because the way there
    // and back may list them in another order.
    const auto ops = [](const magnetic_space_group_type& m) {
      std::set<std::pair<symm_test::xop, float>> s;
      for (std::size_t k = 0; k < m.operators.size(); ++k)
        s.insert({symm_test::from_lib(m.operators[k]), m.magnetic_operators[k].time_inversion});
      return s;
    };
    EXPECT_TRUE(ops(back) == ops(g));
  }
  {
    // The primitive cell of a C lattice: the centring copies coincide.
    const magnetic_space_group_type g = magnetic(build("C m m m"));
    magnetic_space_group_type out;
    // The new axes have determinant 1/4 + 1/4 = 1/2, so the cell holds one lattice point. The 16
    // operators of C m m m fall together in pairs, and one of each pair must be dropped to leave
    // 8.
    setting_change_maggroup("a/2+b/2,-a/2+b/2,c;0,0,0", g, out);
    ASSERT_FALSE(err_symm) << err_symm_mess;
    EXPECT_EQ(out.centring_count, 1);
    EXPECT_EQ(out.multiplicity, 8);
    EXPECT_EQ(out.operators.size(), 8u);
    expect_axial(out);
  }
  {
    // An anti-translation: the C centring primed, so the lattice is P.
    space_group_type c2 = build("C 1 2 1");
    // Operators 3 and 4 are the centred copies of the identity and the two-fold; priming both
    // turns the centring itself into an anti-translation.
    magnetic_space_group_type g = magnetic(c2, {3, 4});
    // magnetic() copied the C vector as an ordinary centring. It has to be taken out here, or the
    // same translation would count both with and without time inversion.
    g.centring_count = 1;
    g.centring_vectors.resize(1);
    magnetic_space_group_type out;
    setting_change_maggroup("a,b,c;0,0,0", g, out);
    ASSERT_FALSE(err_symm) << err_symm_mess;
    // The anti-translation is found from the operators: it is the identity rotation with time
    // inversion -1, and its translation (1/2,1/2,0) is what the list receives.
    ASSERT_EQ(out.anticentring_count, 1);
    EXPECT_EQ(out.anticentring_vectors[0], (vec3f{{0.5f, 0.5f, 0}}));
  }
}

TEST_F(MagneticSymmetry, SettingChangeFailuresAndPrimedInversion) {
  const space_group_type p1 = build("P -1");
  const magnetic_space_group_type g = magnetic(p1, {2});
  magnetic_space_group_type out;
  setting_change_maggroup("a,b,c;0,0,0", g, out);
  // The group passed in has centred set to 2, taken from P -1. The result is worked out afresh,
  // and an inversion that reverses time does not make the magnetic group centrosymmetric.
  EXPECT_EQ(trimmed(out.centre_text), "Non-Centrosymmetric");
  EXPECT_EQ(out.centred, 0);

  struct failing {
    const char* setting;
    const char* message;
  };
  // The second change has determinant -1. The third repeats an axis, so its determinant is 0 and
  // no inverse exists; it gets a message of its own.
  const failing cases[] = {
      {"   ", " => The string containing the setting change is empty!"},
      {"-a,b,c;0,0,0", " => The transformation matrix should have a positive determinant!"},
      {"a,a,c;0,0,0", " => Wrong setting! Inversion Matrix Failed in Setting_Change_MagGroup!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // The output still holds the group of an earlier successful call, so the check that its
    // operators are empty shows that a failure does not leave an old result behind.
    setting_change_maggroup(c.setting, g, out);
    EXPECT_TRUE(err_symm);
    EXPECT_EQ(err_symm_mess, c.message);
    EXPECT_TRUE(out.operators.empty());
    // Without this, an error from one row would let the next row pass its first check unearned.
    init_err_symm();
  }
  // Half the cell along a for a group without that translation: the
  // operators cannot close, and the call says so instead of overrunning.
  setting_change_maggroup("a/2,b,c;0,0,0", magnetic(build("P 1 21/c 1")), out);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, " => Error! The total multiplicity has not been recovered");
}

// ---------------------------------------------------------------------------
// Listing

TEST_F(MagneticSymmetry, ListingLayout) {
  magnetic_space_group_type g;
  g.shubnikov_number = 3;
  g.bns_number = "3.3";
  g.bns_symbol = "P2'";
  g.og_symbol = "P2'";
  g.group_type = 3;
  g.parent_number = 3;
  g.parent_symbol = "P 1 2 1";
  g.magnetic_point_group = "2'";
  g.crystal_system = "Monoclinic";
  g.lattice_type = "P";
  g.lattice_type_symbol = "mP";
  // This count includes the zero vector, so the listing below says 2. The anti-translations have
  // no zero vector and are listed with their full 3.
  g.centring_count = 3;
  g.centring_vectors = {vec3f{}, {{0.5f, 0, 0}}, {{0, 0.5f, 0}}};
  g.anticentring_count = 3;
  g.anticentring_vectors = {{{0, 0, 0.5f}}, {{0.5f, 0, 0.5f}}, {{0, 0.5f, 0.5f}}};
  g.centre_text = "Non-Centrosymmetric";
  // With both counts equal the listing is headed as the complete set; raising multiplicity to 4
  // below switches it to the reduced heading.
  g.reduced_op_count = 2;
  g.multiplicity = 2;
  g.operators = {{mat3i::identity(), {}}, {diag(-1, 1, -1), {}}};
  g.operator_texts = {"x,y,z", "-x,y,-z"};
  g.magnetic_operators = {{mat3i::identity(), 1.0f}, {diag(1, -1, 1), -1.0f}};
  const std::string text = listing_test::captured("magnetic_listing", [&](int unit) { write_magnetic_space_group(g, unit); });

  // Vectors are listed two to a line in columns of 50. With an odd number the second half stays
  // blank, as for the third anti-translation; after the two centring vectors a whole line of
  // blanks follows.
  const auto line100 = [](std::string a, std::string b) {
    a.resize(50, ' ');
    b.resize(50, ' ');
    return a + b;
  };
  // The symbol label starts in column 60, so the operator text before it is padded to 59
  // characters.
  const auto symm = [](std::string head, std::string symbol) {
    head.resize(59, ' ');
    return head + "Symbol: " + symbol;
  };
  // Fields left empty in the record still get their label, with the blank after the colon, as the
  // OG number shows. The two-fold with time inversion -1 is printed with a prime, 2' 0,y,0.
  const std::string want = std::string("\n\n") +
      "        Information on Magnetic Space Group: \n"
      "        ------------------------------------ \n"
      "\n"
      " =>              Shubnikov Number:    3\n"
      " =>                    BNS Number: 3.3\n"
      " =>                     OG Number: \n"
      " =>                    BNS Symbol: P2'\n"
      " =>                     OG Symbol: P2'\n"
      " =>        Type of Magnetic group:   3\n"
      " =>           Parent group number:   3\n"
      " =>           Parent group Symbol: P 1 2 1\n"
      " =>   Magnetic point group Symbol: 2'\n"
      " =>    Transformation   to parent: \n"
      " =>    Transformation from parent: \n"
      " =>    Transformation to standard: \n"
      " =>  Transformation from standard: \n"
      " =>                Crystal system: Monoclinic  \n"
      " =>                  Lattice type: P  \n"
      " =>           Lattice type Symbol: mP  \n"
      " =>    Number of centring vectors:   2\n"
      " =>   Number of anti-translations:   3\n"
      " => Number of reduced set of S.O.:   2\n"
      " =>         General Multiplicitiy:   2\n"
      " =>                       Centred:   0\n"
      " =>                Centrosymmetry: Non-Centrosymmetric" + std::string(61, ' ') + "\n"
      " =>        Generators (exc. -1&L):   0\n"
      " => Centring vectors:  2\n" +
      line100(" => Latt( 1): (1/2,0,0)", " => Latt( 2): (0,1/2,0)") + "\n" + std::string(100, ' ') + "\n" +
      "\n"
      " => Anti-Centring vectors:  3\n" +
      line100(" => aLatt( 1): (0,0,1/2)", " => aLatt( 2): (1/2,0,1/2)") + "\n" +
      line100(" => aLatt( 3): (0,1/2,1/2)", "") + "\n" +
      "\n"
      " => List of all Symmetry Operators and Symmetry Symbols\n"
      "\n" +
      symm(" => SYMM(  1): x,y,z mx,my,mz +1", "1") + "\n" +
      symm(" => SYMM(  2): -x,y,-z mx,-my,mz -1", "2' 0,y,0") + "\n";
  EXPECT_EQ(text, want);

  // The reduced set alone has its own heading, and a paramagnetic group says so.
  g.multiplicity = 4;
  // Type 2 adds the paramagnetic note. Setting centred to 1 brings in the line with the centre,
  // which the first listing, with centred 0, does not have.
  g.group_type = 2;
  g.centred = 1;
  g.centre_coords = {{0.25f, 0, 0}};
  // The second listing goes to a file of its own; checking parts of it is enough, since the layout
  // was compared in full above.
  const std::string other = listing_test::captured("magnetic_listing2", [&](int unit) { write_magnetic_space_group(g, unit); });
  EXPECT_NE(other.find(" => Reduced set (no centring) of Symmetry Operators and Symmetry Symbols\n"), std::string::npos);
  EXPECT_NE(other.find("\n\n =>  This is a Paramagnetic Space Group: the number of cosets should be doubled with TimeReversal = +1\n"),
            std::string::npos);
  EXPECT_NE(other.find(" =>                     Centre at: (1/4,0,0)\n =>                Centrosymmetry: "), std::string::npos);
}

}  // namespace
