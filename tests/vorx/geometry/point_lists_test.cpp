// Point lists, orbits, the asymmetric unit after a change of setting and the
// points of a new cell. Counts are checked against the lattice: a cell of
// |det M| times the volume holds |det M| times the points.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "coordination_fixtures.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/geometry/point_lists.hpp"
#include "vorx/text_math/linear_algebra.hpp"

namespace vorx {
namespace {

using testing::make_group;
using testing::read_lines;

point_list_type points(std::initializer_list<std::pair<const char*, vec3f>> p) {
  point_list_type l;
  int32_t ier = 0;
  allocate_point_list(static_cast<int32_t>(p.size()), l, ier);
  for (const auto& [name, x] : p) {
    l.names[static_cast<std::size_t>(l.num_points)] = name;
    l.coords[static_cast<std::size_t>(l.num_points)] = x;
    ++l.num_points;
  }
  return l;
}

// The geometry module keeps its error flag between calls and some routines
// never clear it: every test starts from a clear flag, whatever ran before
// it in this process.
class GeometryModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { init_err_geom(); }
};
using PointList = GeometryModuleTest;
using SetNewAsymunit = GeometryModuleTest;
using GetTransfList = GeometryModuleTest;

void expect_near(const vec3f& a, const vec3f& b, const char* what) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 1e-5f) << what << " component " << c;
}

TEST_F(PointList, AllocationKeepsExistingExtents) {
  point_list_type l;
  int32_t ier = -1;
  allocate_point_list(0, l, ier);
  EXPECT_EQ(ier, 1);
  EXPECT_TRUE(l.coords.empty());
  allocate_point_list(5, l, ier);
  EXPECT_EQ(ier, 0);
  l.num_points = 2;
  l.names[1] = "Fe";
  l.coords[1] = {{0.5f, 0.5f, 0.5f}};
  allocate_point_list(10, l, ier);
  EXPECT_EQ(l.coords.size(), 5u);
  EXPECT_EQ(l.names.size(), 5u);
  EXPECT_EQ(l.num_points, 0);
  EXPECT_EQ(l.names[1], "");
  EXPECT_EQ(l.coords[1], vec3f{});
  deallocate_point_list(l);
  EXPECT_TRUE(l.names.empty());
}

TEST_F(PointList, OrbitsMergeOperatorImagesAndCentringCopies) {
  const space_group_type g = make_group("I 2 2 2");
  point_list_type l = points({{"a", {{0.1f, 0.2f, 0.3f}}},
                              {"b", {{0.6f, 0.7f, 0.8f}}},   // a + (1/2,1/2,1/2)
                              {"c", {{0.3f, 0.3f, 0.3f}}},
                              {"d", {{0.9f, 0.8f, 0.3f}}},   // a under -x,-y,z
                              {"e", {{0.7f, 0.7f, 0.3f}}}});  // c under -x,-y,z
  set_orbits_inlist(g, l);
  EXPECT_EQ(l.orbit_number, (std::vector<int32_t>{1, 1, 2, 1, 2}));
}

atom_equiv_list_type equiv_atoms(const char* label, std::vector<vec3f> x) {
  atom_equiv_list_type e;
  e.natoms = 1;
  e.atoms.resize(1);
  e.atoms[0].mult = static_cast<int32_t>(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) e.atoms[0].labels.push_back(std::string(label) + "_" + std::to_string(i + 1));
  e.atoms[0].x = std::move(x);
  return e;
}

TEST_F(SetNewAsymunit, SameSettingKeepsOneAtomPerOrbit) {
  const space_group_type g = make_group("P -1");
  const auto old = equiv_atoms("Fe1", {{{0.1f, 0.2f, 0.3f}}, {{0.9f, 0.8f, 0.7f}}});
  atom_list_type out;
  init_err_geom();
  set_new_asymunit(g, old, mat3f::identity(), vec3f{}, out);
  ASSERT_FALSE(err_geom);
  ASSERT_EQ(out.natoms, 1);
  EXPECT_EQ(out.atoms[0].label, "Fe1");
  expect_near(out.atoms[0].x, {{0.1f, 0.2f, 0.3f}}, "Fe1");
  EXPECT_EQ(out.atoms[0].mult, 2);
  EXPECT_FLOAT_EQ(out.atoms[0].occ, 1.0f);
}

// Doubling a: the cell holds twice the positions, in two orbits of P -1,
// so the atom splits into Fe1 and Fe1a.
TEST_F(SetNewAsymunit, DoubledCellSplitsTheAtom) {
  const space_group_type g = make_group("P -1");
  const auto old = equiv_atoms("Fe1", {{{0.1f, 0.2f, 0.3f}}, {{0.9f, 0.8f, 0.7f}}});
  const mat3f doubling = mat3f::from_rows({{2, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}});
  atom_list_type out;
  // The debugging file goes to the working directory: keep it in scratch space.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(tess_test::scratch_dir());
  set_new_asymunit(g, old, doubling, vec3f{}, out, std::nullopt, true);
  const auto dbg = read_lines("similar_debug.lis");
  std::filesystem::current_path(here);
  ASSERT_FALSE(err_geom) << err_geom_mess;
  ASSERT_EQ(out.natoms, 2);
  EXPECT_EQ(out.atoms[0].label, "Fe1");
  EXPECT_EQ(out.atoms[1].label, "Fe1a");
  expect_near(out.atoms[0].x, {{0.05f, 0.2f, 0.3f}}, "Fe1");
  expect_near(out.atoms[1].x, {{0.45f, 0.8f, 0.7f}}, "Fe1a");
  EXPECT_EQ(out.atoms[0].mult + out.atoms[1].mult, 4);
  ASSERT_GE(dbg.size(), 4u);
  EXPECT_EQ(dbg[0], "  Debugging SIMILAR calculations  ");
  EXPECT_EQ(dbg[3], "   1  Atom: Fe1                  at (  0.1000  0.2000  0.3000) trasform to (  0.0500  0.2000  0.3000)");
}

// With "IT" the columns are the new axes; any other kind (even "It") means
// the rows. Here b' = a + b against a' = a + b.
TEST_F(SetNewAsymunit, MatrixKind) {
  const space_group_type g = make_group("P 1");
  const auto old = equiv_atoms("O", {{{0.5f, 0.25f, 0.0f}}});
  const mat3f m = mat3f::from_rows({{1, 1, 0}}, {{0, 1, 0}}, {{0, 0, 1}});
  const struct {
    std::optional<std::string_view> kind;
    vec3f want;
  } rows[] = {{"IT", {{0.25f, 0.25f, 0}}}, {"it", {{0.25f, 0.25f, 0}}}, {"It", {{0.5f, 0.75f, 0}}},
              {std::nullopt, {{0.5f, 0.75f, 0}}}};
  for (const auto& r : rows) {
    atom_list_type out;
    set_new_asymunit(g, old, m, vec3f{}, out, r.kind);
    ASSERT_EQ(out.natoms, 1);
    expect_near(out.atoms[0].x, r.want, r.kind ? std::string(*r.kind).c_str() : "absent");
  }
}

TEST_F(SetNewAsymunit, Failures) {
  const space_group_type g = make_group("P 1");
  atom_list_type out;
  set_new_asymunit(g, equiv_atoms("O", {{{0.5f, 0.25f, 0.0f}}}), mat3f{}, vec3f{}, out);
  EXPECT_TRUE(err_geom);
  EXPECT_EQ(err_geom_mess, "Inversion Matrix Failed on: Change_Setting_SG");
  EXPECT_EQ(out.natoms, 0);
  init_err_geom();
  set_new_asymunit(g, atom_equiv_list_type{}, mat3f::identity(), vec3f{}, out);
  EXPECT_TRUE(err_geom);
  EXPECT_EQ(err_geom_mess, " Error allocating PL for        0 values");
}

// Every point of the new cell, back in old coordinates, is an old point up
// to a whole old translation, and there are |det M| times as many.
TEST_F(GetTransfList, NewCellHoldsDetTimesThePoints) {
  const point_list_type old = points({{"O1", {{0.1f, 0.2f, 0.3f}}}, {"O2", {{0.5f, 0.5f, 0.6f}}}});
  const vec3f origin{{0.25f, 0, 0}};
  const struct {
    mat3f m;
    int32_t want;
    const char* why;
  } rows[] = {
      {mat3f::identity(), 2, "the same cell"},
      {mat3f::from_rows({{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 2}}), 4, "c doubled"},
      {mat3f::from_rows({{1, 1, 0}}, {{-1, 1, 0}}, {{0, 0, 1}}), 4, "a negative element, det 2"},
      {mat3f::from_rows({{2, 0, 0}}, {{0, 3, 0}}, {{0, 0, 1}}), 12, "det 6"},
  };
  for (const auto& r : rows) {
    point_list_type out;
    int32_t ier = 0, ifail = -1;
    allocate_point_list(1, out, ier);  // too small on purpose: the list grows
    get_transf_list(r.m, origin, old, out, ifail);
    ASSERT_EQ(ifail, 0) << r.why;
    ASSERT_EQ(out.num_points, r.want) << r.why;
    for (int32_t p = 0; p < out.num_points; ++p) {
      const vec3f back = out.coords[static_cast<std::size_t>(p)] * r.m + origin;
      const std::string& name = out.names[static_cast<std::size_t>(p)];
      const vec3f src = old.coords[name.rfind("O1", 0) == 0 ? 0 : 1];
      EXPECT_TRUE(lattice_trans(back - src, "P")) << r.why << " " << name;
      EXPECT_EQ(name.substr(name.find('_') + 1), std::to_string(p + 1)) << r.why;
    }
  }
}

TEST_F(GetTransfList, DoubledAxisHalvesTheCoordinate) {
  const point_list_type old = points({{"O 2", {{0.1f, 0.2f, 0.3f}}}});
  point_list_type out;
  int32_t ier = 0, ifail = 0;
  allocate_point_list(4, out, ier);
  get_transf_list(mat3f::from_rows({{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 2}}), vec3f{}, old, out, ifail);
  ASSERT_EQ(out.num_points, 2);
  expect_near(out.coords[0], {{0.1f, 0.2f, 0.15f}}, "first");
  expect_near(out.coords[1], {{0.1f, 0.2f, 0.65f}}, "second");
  EXPECT_EQ(out.names[0], "O2_1");
  EXPECT_EQ(out.names[1], "O2_2");

  const point_list_type before = out;
  get_transf_list(mat3f{}, vec3f{}, old, out, ifail);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(out.coords, before.coords);
  EXPECT_EQ(out.num_points, 2);
}

TEST_F(GetTransfList, LongNamesKeepTheirNumber) {
  const point_list_type old = points({{"Abcdefghijklmnopqrst", {{0.1f, 0.2f, 0.3f}}}});
  point_list_type out;
  int32_t ier = 0, ifail = 0;
  allocate_point_list(2, out, ier);
  get_transf_list(mat3f::identity(), vec3f{}, old, out, ifail);
  ASSERT_EQ(out.num_points, 1);
  EXPECT_EQ(out.names[0], "Abcdefghijklmnopqr_1");
}

}  // namespace
}  // namespace vorx
