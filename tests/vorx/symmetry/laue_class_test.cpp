// Rotation kinds, the reference rotations, crystal systems, and the Laue
// class and point group of every tabulated setting, whatever operator of the
// group comes first.
#include <gtest/gtest.h>

#include <algorithm>

#include "symm_fixture.hpp"

namespace {

using namespace vorx;

// The null pointer drops the translation; these tests compare rotation parts alone.
mat3i rot(const char* text) {
  mat3i r;
  read_xsym(text, 1, r, nullptr, false);
  return r;
}

TEST(LaueClass, AxesRotation) {
  // The kind is the order of the rotation with the sign of the determinant. "y,-x+y,-z" has
  // determinant -1 and trace 1 - 1 = 0, so its negative is a proper rotation of trace 0, a
  // three-fold, and the kind is -3. A determinant other than 1 or -1, as in "2x,y,z", gives 0.
  const std::pair<const char*, int> cases[] = {{"x,y,z", 1},   {"-x,-y,-z", -1}, {"-x,-y,z", 2},   {"x,y,-z", -2},
                                               {"-y,x-y,z", 3}, {"y,-x+y,z", 6}, {"y,-x+y,-z", -3}, {"-y,x-y,-z", -6},
                                               {"-y,x,z", 4},  {"y,-x,-z", -4}, {"z,x,y", 3},      {"2x,y,z", 0}};
  for (const auto& [text, kind] : cases) EXPECT_EQ(axes_rotation(rot(text)), kind) << text;
  EXPECT_EQ(axes_rotation(mat3i{}), 0);
}

TEST(LaueClass, SearchOp) {
  int k = 0;
  // The answer is a position in the reference list, searched only within the given bounds. The
  // two-fold along z is entry 28 in this range.
  searchop(rot("-x,-y,z"), 25, 36, k);
  EXPECT_EQ(k, 28);
  EXPECT_FALSE(err_symm);
  // A negative answer means that the matrix is minus the entry: "x,y,-z" is minus "-x,-y,z", so -2
  // puts the two-fold at entry 2. The same rotation thus has a number in 1 to 24 and another in 25
  // to 36.
  searchop(rot("x,y,-z"), 1, 24, k);
  EXPECT_EQ(k, -2);
  // On failure k is 0 and the message follows the bounds: 1 to 24 names the cubic group, 25 to 36
  // the hexagonal one, and bounds across both lists name the two.
  searchop(rot("2x,y,z"), 1, 24, k);
  EXPECT_EQ(k, 0);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess,
            " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P m -3 m");
  searchop(rot("2x,y,z"), 25, 36, k);
  EXPECT_EQ(err_symm_mess,
            " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P 6/m m m");
  searchop(rot("2x,y,z"), 3, 30, k);
  EXPECT_EQ(err_symm_mess,
            " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P m -3 m or"
            " P 6/m m m");
  searchop(rot("x,y,z"), 5, 4, k);  // an empty range finds nothing
  EXPECT_EQ(k, 0);
}

TEST(LaueClass, CrystalSystems) {
  int system = -1;
  char code = '?';
  const std::vector<mat3i> ortho = {rot("x,y,z"), rot("-x,-y,z"), rot("-x,y,-z"), rot("x,-y,-z")};
  get_crystal_system_r_op(4, ortho, system, code);
  EXPECT_EQ(system, 3);
  EXPECT_EQ(code, 'o');
  // Only the first operator is read, so the same list now counts as triclinic.
  get_crystal_system_r_op(1, ortho, system, code);
  EXPECT_EQ(system, 1);
  EXPECT_EQ(code, 'a');
  const std::vector<std::string> cubic = {"x,y,z",  "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y",   "z,-x,-y",
                                          "-z,-x,y", "-z,x,-y", "y,z,x",   "-y,z,-x", "y,-z,-x", "-y,-z,x"};
  get_crystal_system_r_st(12, cubic, system, code);
  EXPECT_EQ(system, 7);
  EXPECT_EQ(code, 'c');
  // Clears the error left by earlier tests, so that the one expected below must come from this
  // call.
  init_err_symm();
  const std::vector<mat3i> bad = {rot("x,y,z"), rot("2x,y,z")};
  // An impossible system number, which has to survive the failing call.
  system = 99;
  get_crystal_system_r_op(2, bad, system, code);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, " Axes rotation wrong");
  EXPECT_EQ(system, 99);
}

TEST(LaueClass, IsHexa) {
  const std::vector<mat3i> hex = {rot("x,y,z"), rot("-y,x-y,z")};
  EXPECT_TRUE(is_hexa(2, hex));
  // With a count of 1 the three-fold is not reached, and the identity alone is not hexagonal.
  EXPECT_FALSE(is_hexa(1, hex));
  set_spgr_info();
  space_group_type g;
  set_spacegroup("P m -3 m", g);
  std::vector<mat3i> r;
  for (const auto& op : g.operators) r.push_back(op.rotation);
  // The cubic group also has three-folds, along the body diagonals; they must not be taken for a
  // hexagonal axis.
  EXPECT_FALSE(is_hexa(static_cast<int>(r.size()), r));
}

TEST(LaueClass, TableLookUps) {
  std::string s = "keep";
  get_laue_str(3, s);
  EXPECT_EQ(s, "mmm");
  // A number outside the table sets the error and leaves the caller's string as it was.
  get_laue_str(17, s);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, " Laue Number Incorrect");
  EXPECT_EQ(s, "mmm");
  get_pointgroup_str(41, s);
  EXPECT_EQ(s, "m3m");
  get_pointgroup_str(42, s);
  EXPECT_EQ(err_symm_mess, " Point Group Number Incorrect");
  // Name and number are not inverse look-ups: entry 41 reads "m3m", yet "m3m" is found as 39.
  EXPECT_EQ(get_pointgroup_num("m3m  "), 39);
  EXPECT_EQ(get_pointgroup_num(" -3m1"), 23);
  EXPECT_EQ(get_pointgroup_num("m3   "), 36);
  // 0 means that the name is not in the table. A trigonal Laue class carries its orientation, as
  // in "-31m" below, so plain "-3m" has no number.
  EXPECT_EQ(get_laue_num("-3m  "), 0);
  EXPECT_EQ(get_laue_num("m3m  "), 14);
  EXPECT_EQ(get_laue_num("6/mmm"), 12);
}

TEST(LaueClass, ReportsMissingOperators) {
  space_group_type g;
  // Old contents must be blanked, not kept, when the record holds no operators.
  std::string laue = "x", pg = "x";
  get_laue_pg(g, laue, pg);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_symm_mess, " No symmetry operators are given");
  EXPECT_EQ(symm_test::trimmed(laue), "");
  EXPECT_EQ(symm_test::trimmed(pg), "");
}

// Every tabulated setting, with each of its reduced operators in turn moved
// to the front: the classes follow from the group, not from which two-fold
// or mirror is listed first.
TEST(LaueClass, EverySettingInEveryOperatorOrder) {
  set_spgr_info();
  set_spacegroup_options hall;
  hall.mode = "HAL";
  std::set<std::string> point_groups;
  for (int row = 1; row <= spgr_info_rows; ++row) {
    space_group_type g;
    set_spacegroup(spgr_info_row(row).hall_symbol, g, hall);
    ASSERT_FALSE(err_symm) << row;
    const auto [laue, pg] = symm_test::table_classes(row);
    const int n = g.reduced_op_count;
    // The upper bound is at least 2, so a group whose reduced set is the identity alone is still
    // tested once, without a rotation.
    for (int first = 1; first < std::max(2, n); ++first) {
      space_group_type h = g;
      // Brings the operator at index first to index 1 and keeps the identity at 0. With n = 4 and
      // first = 3 the order 1,2,3 becomes 3,1,2. Operators from n on lie outside the reduced set
      // and stay in place.
      if (first < n) std::rotate(h.operators.begin() + 1, h.operators.begin() + first, h.operators.begin() + n);
      std::string l, p;
      get_laue_pg(h, l, p);
      EXPECT_EQ(l, laue) << "row " << row << " " << spgr_info_row(row).hm_symbol << " first " << first;
      // A centrosymmetric group is its own Laue class, so the expected point group is then the
      // Laue name.
      EXPECT_EQ(p, g.centre_flag == 1 ? pg : laue) << "row " << row << " " << spgr_info_row(row).hm_symbol;
    }
    point_groups.insert(pg);
  }
  EXPECT_EQ(point_groups.size(), 39u);  // the 32 classes, mm2 and its relatives counted per orientation
}

// The three orderings that used to decide the orientation from the first
// two-fold or mirror alone.
TEST(LaueClass, OrientationFromAnyOperator) {
  struct pg_case {
    std::vector<const char*> ops;
    bool hexagonal;
    const char* laue;
    const char* pg;
  };
  // The place of the two-folds and mirrors decides the name. In the first case the mirrors
  // "x,-y,z" and "-x,y,z" lie across the cell axes and the two-folds "y,x,-z" and "-y,-x,-z" along
  // the diagonals, hence -4m2.
  const pg_case cases[] = {
      {{"x,y,z", "y,-x,-z", "-x,-y,z", "-y,x,-z", "x,-y,z", "-x,y,z", "-y,-x,-z", "y,x,-z"}, false, "4/mmm", "-4m2"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "x,y,-z", "-y,x-y,-z", "-x+y,-x,-z", "x-y,-y,-z", "-x,-x+y,-z", "y,x,-z",
        "-y,-x,z", "-x+y,y,z", "x,x-y,z"},
       true, "6/mmm", "-62m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x+y,y,-z", "-y,-x,-z", "x,x-y,-z"}, true, "-31m", "312"},
  };
  for (const auto& c : cases) {
    space_group_type g;
    g.centre_flag = 1;
    // The record is filled by hand, not by set_spacegroup, so the centre flag and the hexagonal
    // mark have to be supplied with the operators.
    g.hexagonal = c.hexagonal;
    for (const char* t : c.ops) {
      sym_oper_type o;
      read_xsym(t, 1, o.rotation, &o.translation);
      g.operators.push_back(o);
    }
    // The lists hold no centring copies, so the two counts agree.
    g.reduced_op_count = g.multiplicity = static_cast<int>(g.operators.size());
    std::string l, p;
    get_laue_pg(g, l, p);
    EXPECT_EQ(l, c.laue) << c.pg;
    EXPECT_EQ(p, c.pg);
  }
}

}  // namespace
