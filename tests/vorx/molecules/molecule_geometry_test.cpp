// Conversions between descriptions, the reference frame and the bonds.
#include <gtest/gtest.h>

#include <cmath>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/molecules/molecular_crystals.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace vorx;

// Labels follow the input order (A1, A2, ...), which lets a test see how atoms were renumbered.
// Atoms are carbon unless symbols are given; the list of symbols must not be longer than that of
// positions, because it is written without a bounds check.
molecule_type cartesian(std::initializer_list<vec3f> xs, std::initializer_list<const char*> symbols = {}) {
  molecule_type m;
  init_molecule(m, static_cast<int32_t>(xs.size()));
  m.coordinates_type = "C";
  std::size_t k = 0;
  for (const vec3f& x : xs) {
    m.coords[k] = x;
    m.atom_label[k] = "A" + std::to_string(k + 1);
    m.atom_symbol[k] = "C";
    ++k;
  }
  k = 0;
  for (const char* s : symbols) m.atom_symbol[k++] = s;
  return m;
}

cell_type cubic(float a) {
  cell_type c;
  set_crystal_cell({{a, a, a}}, {{90, 90, 90}}, c);
  return c;
}

void expect_near(const vec3f& got, const vec3f& want, float tol, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " component " << i;
}

float dist(const vec3f& a, const vec3f& b) { return std::sqrt(dot(a - b, a - b)); }

TEST(molecule_coordinates, cartesian_fractional_round_trip_in_a_crystal) {
  const cell_type cell = cubic(10.0f);
  molecule_type m = cartesian({{{1, 2, 3}}});
  // The conversion to fractional coordinates refuses a molecule without this flag. The centre is
  // itself fractional, and with no rotation the atom lands at (1, 2, 3) / 10 + 0.25 = (0.35, 0.45,
  // 0.55).
  m.has_crystal_info = true;
  m.centre = {{0.25f, 0.25f, 0.25f}};
  // Failures are reported through the global pair err_molec and err_molec_mess. Clearing it first
  // makes the check below speak for this conversion alone.
  init_err_molec();
  molecule_type f;
  cartesian_to_fractional(m, cell, &f);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  EXPECT_EQ(m.coordinates_type, "C");  // the input keeps its description
  EXPECT_EQ(f.coordinates_type, "F");
  EXPECT_TRUE(f.has_euler_matrix);
  expect_near(f.coords[0], {{0.35f, 0.45f, 0.55f}}, 1e-6f, "fractional");
  // Without an output argument the molecule is converted in place, so f itself is Cartesian again
  // afterwards.
  fractional_to_cartesian(f, cell);
  ASSERT_FALSE(err_molec);
  expect_near(f.coords[0], {{1, 2, 3}}, 1e-5f, "back");
}

TEST(molecule_coordinates, spherical_cases_and_refusals) {
  struct row {
    vec3f x, s;
  };
  // Spherical coordinates are the distance, the angle from +z and the azimuth from +x, both in
  // degrees. On the z axis the azimuth is undefined and is given as 0, and at the origin both
  // angles are 0, so the way back still has definite input.
  const row rows[] = {{{{0, 0, 2}}, {{2, 0, 0}}},
                      {{{0, 0, -2}}, {{2, 180, 0}}},
                      {{{-1, 0, 0}}, {{1, 90, 180}}},
                      {{{0, -1, 0}}, {{1, 90, -90}}},
                      {{{0, 0, 0}}, {{0, 0, 0}}}};
  for (const row& r : rows) {
    molecule_type m = cartesian({r.x});
    init_err_molec();
    cartesian_to_spherical(m);
    ASSERT_FALSE(err_molec);
    expect_near(m.coords[0], r.s, 1e-4f, "to spherical");
    spherical_to_cartesian(m);
    expect_near(m.coords[0], r.x, 1e-6f, "back");
  }
  // Only the declared type is wrong here. The refusal must come before any change, so the position
  // is checked to be as it was.
  molecule_type z = cartesian({{{1, 1, 1}}});
  z.coordinates_type = "Z";
  init_err_molec();
  cartesian_to_spherical(z);
  EXPECT_EQ(err_molec_mess, "Error in Cartesian_to_Spherical: the input molecule is not in Cartesian coordinates");
  EXPECT_EQ(z.coords[0], (vec3f{{1, 1, 1}}));
  molecule_type out;
  molecule_type c = cartesian({{{1, 1, 1}}});
  init_err_molec();
  // The molecule has no crystal information, hence no centre to place it by. A refused conversion
  // with a separate output leaves that output empty instead of half filled.
  cartesian_to_fractional(c, cubic(5), &out);
  EXPECT_EQ(err_molec_mess, "Error in Cartesian_to_Fractional: the input molecule haven't crystal information");
  EXPECT_EQ(out.natoms, 0);
  cartesian_to_spherical(c);
  init_err_molec();
  // Same missing crystal information, met from the spherical side: the error names the inner step,
  // and the molecule must still be described as spherical.
  spherical_to_fractional(c, cubic(5));
  EXPECT_EQ(err_molec_mess, "Error in Spherical_to_Fractional: Intermediate procedure fail (II)!");
  EXPECT_EQ(c.coordinates_type, "S");
}

TEST(molecule_coordinates, fractional_without_crystal_goes_into_the_frame_of_its_atoms) {
  // Without a crystal placement the atoms define the axes: atom 1 is the origin, atom 2 lies on x
  // and atom 3 in the xy plane with positive y. In the cell of edge 10 the third atom is (0, 2, 1)
  // away from the first, so its distance must stay sqrt(5).
  molecule_type m = cartesian({{{0.1f, 0.1f, 0.1f}}, {{0.2f, 0.1f, 0.1f}}, {{0.1f, 0.3f, 0.2f}}});
  m.coordinates_type = "F";
  init_err_molec();
  fractional_to_cartesian(m, cubic(10.0f));
  ASSERT_FALSE(err_molec) << err_molec_mess;
  expect_near(m.coords[0], {{0, 0, 0}}, 1e-6f, "atom 1");
  expect_near(m.coords[1], {{1, 0, 0}}, 1e-5f, "atom 2");
  EXPECT_NEAR(m.coords[2][2], 0.0f, 1e-5f);
  EXPECT_GT(m.coords[2][1], 0.0f);
  EXPECT_NEAR(dist(m.coords[0], m.coords[2]), std::sqrt(5.0f), 1e-5f);
}

TEST(molecule_zmatrix, single_atom_placing_and_measuring_undo_each_other) {
  // The three known atoms lie in the xy plane with rj at the origin and rk on x. A Z triple is the
  // distance to rj, the angle at rj towards rk, and the torsion about rj-rk relative to rn, angles
  // in degrees.
  const vec3f rj{{0, 0, 0}}, rk{{1.5f, 0, 0}}, rn{{2.0f, 1.4f, 0}};
  // Both signs, a value near planar and one near trans are covered; the torsion must come back
  // with its sign. Angles get a looser tolerance than distances because they pass through single
  // precision trigonometry.
  for (float t : {60.0f, -120.0f, 170.0f, 5.0f}) {
    vec3f ri{}, z{};
    get_cartesian_from_z({{1.1f, 109.47f, t}}, ri, rj, rk, rn);
    EXPECT_NEAR(dist(ri, rj), 1.1f, 1e-5f);
    get_z_from_cartesian(z, ri, rj, rk, rn);
    expect_near(z, {{1.1f, 109.47f, t}}, 2e-3f, "torsion " + std::to_string(t));
  }
  vec3f a{}, b{}, c{};
  get_cartesian_from_z({{1, 100, 270}}, a, rj, rk, rn);
  get_cartesian_from_z({{1, 100, 90}}, b, rj, rk, rn);
  get_cartesian_from_z({{1, 100, -90}}, c, rj, rk, rn);
  expect_near(a, b, 1e-5f, "270 is 90");
  EXPECT_NEAR(c[2], -b[2], 1e-5f);  // -90 mirrors 90 in the plane of the three atoms
  vec3f z{};
  // The new atom and rn lie on opposite sides of the line rj-rk in one plane. Trans could be 180
  // or -180, and the positive value is the one required.
  get_z_from_cartesian(z, {{-1, 1, 0}}, rj, rk, {{2.5f, -1, 0}});  // planar trans
  EXPECT_FLOAT_EQ(z[2], 180.0f);
}

// A Z-matrix keeps only internal geometry, so position and orientation are lost and the comparison
// uses distances instead of coordinates. The rebuilt chain starts at the origin with its second
// atom on the x axis.
TEST(molecule_zmatrix, round_trip_keeps_every_distance) {
  // Ethane-like chain with a hydrogen-free bonding pattern.
  molecule_type m = cartesian({{{0.3f, 0.2f, 0.1f}},
                               {{1.8f, 0.2f, 0.1f}},
                               {{2.3f, 1.6f, 0.1f}},
                               {{3.8f, 1.7f, 0.6f}},
                               {{4.2f, 3.1f, 1.2f}}});
  molecule_type z;
  init_err_molec();
  cartesian_to_zmatrix(m, &z);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  EXPECT_EQ(z.coordinates_type, "Z");
  molecule_type back;
  zmatrix_to_cartesian(z, &back);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  for (std::size_t i = 0; i < 5; ++i)
    for (std::size_t j = i + 1; j < 5; ++j)
      EXPECT_NEAR(dist(back.coords[i], back.coords[j]), dist(m.coords[i], m.coords[j]), 2e-4f) << i << j;
  expect_near(back.coords[0], {{0, 0, 0}}, 1e-6f, "origin");
  EXPECT_NEAR(back.coords[1][1], 0.0f, 1e-6f);
  // No mirror: the handedness of the first four atoms survives.
  auto volume = [](const std::vector<vec3f>& r) {
    // Six times the signed volume of a tetrahedron. Distances cannot tell a molecule from its
    // mirror image, but this changes sign: here it is 1.5 * 0.7 = 1.05, and a mirrored chain would
    // give -1.05.
    return dot(r[1] - r[0], cross_product_sp(r[2] - r[0], r[3] - r[0]));
  };
  EXPECT_NEAR(volume(back.coords), volume(m.coords), 1e-3f);
}

// The first atom is not at the origin and the molecule is rotated, so going to a Z-matrix changes
// the internal frame. Centre and orientation must absorb that change; comparing fractional
// positions before and after proves that they do.
TEST(molecule_zmatrix, placement_in_the_crystal_survives_the_change_of_frame) {
  const cell_type cell = cubic(8.0f);
  molecule_type m = cartesian({{{0.5f, 0.1f, 0}}, {{1.9f, 0.3f, 0.2f}}, {{2.2f, 1.7f, 0}}, {{3.5f, 2.1f, 0.9f}}});
  m.has_crystal_info = true;
  m.orient_type = "P";
  m.orient = {{20, 30, 40}};
  m.centre = {{0.3f, 0.4f, 0.1f}};
  molecule_type before;
  init_err_molec();
  cartesian_to_fractional(m, cell, &before);
  molecule_type z, after;
  // The cell is needed to turn the shift of the first atom, a length, into a change of the
  // fractional centre.
  cartesian_to_zmatrix(m, &z, &cell);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  zmatrix_to_fractional(z, cell, &after);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  for (std::size_t i = 0; i < 4; ++i) expect_near(after.coords[i], before.coords[i], 1e-4f, "atom " + std::to_string(i));
  // Without a cell the first atom must already be the origin.
  init_err_molec();
  cartesian_to_zmatrix(m, &z);
  EXPECT_EQ(err_molec_mess, "Error in Cartesian_to_Zmatrix: First atom not at the origin => a cell has to be provided ");
  EXPECT_EQ(z.natoms, 0);
}

TEST(molecule_frame, fix_reference_moves_atoms_and_their_references) {
  molecule_type m = cartesian({{{1, 0, 0}}, {{2, 0, 0}}, {{3, 0, 0}}, {{4, 0, 0}}, {{5, 0, 0}}});
  molecule_type out;
  // The chosen atoms are swapped into places 1, 2 and 3, not inserted. Swapping 4 with 1 gives 4 2
  // 3 1 5, atom 2 is already in place, and swapping 5 with 3 gives 4 2 5 1 3.
  fix_reference(m, &out, 4, 2, 5);
  ASSERT_FALSE(err_molec);
  const float want[] = {4, 2, 5, 1, 3};
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(out.coords[k][0], want[k]) << k;
  EXPECT_EQ(out.atom_label[0], "A4");
  struct row {
    int32_t a1, a2, a3;
    const char* message;
  };
  const row rows[] = {{2, 2, 2, "The atom defining origin and X axis is the same"},
                      {1, 2, 1, "The atom defining the Plane XY is equal to the origin or that define the X axis"},
                      {1, 2, 2, "The atom defining the Plane XY is equal to the origin or that define the X axis"},
                      {1, 2, 9, "Error in Fix_Reference: the reference atoms must be atoms of the molecule"}};
  // The error pair is not cleared in this loop. Each refusal must set its own message and leave
  // the output empty, even though the output held a molecule before.
  for (const row& r : rows) {
    fix_reference(m, &out, r.a1, r.a2, r.a3);
    EXPECT_EQ(err_molec_mess, r.message);
    EXPECT_EQ(out.natoms, 0);
  }
  molecule_type z = cartesian({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{1, 1, 1}}});
  // Each row names the bond, angle and torsion partners, counted from 1, with 0 for none.
  z.connectivity = {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 1, 0}}, {{3, 2, 1}}};
  z.has_zmatrix_connectivity = true;
  molecule_type zz;
  fix_reference(z, &zz, 2, 1, 3);
  // Atoms 1 and 2 change places, so their rows do too, and every reference is renamed: the third
  // row (2, 1, 0) becomes (1, 2, 0) and the fourth (3, 2, 1) becomes (3, 1, 2).
  EXPECT_EQ(zz.connectivity, (std::vector<vec3i>{{{2, 0, 0}}, {{0, 0, 0}}, {{1, 2, 0}}, {{3, 1, 2}}}));
  z.has_zmatrix_connectivity = false;
  fix_reference(z, &zz, 2, 1, 3);
  // Without the Z-matrix flag the rows still move with their atoms, but the numbers in them are
  // left as they were.
  EXPECT_EQ(zz.connectivity, (std::vector<vec3i>{{{1, 0, 0}}, {{0, 0, 0}}, {{2, 1, 0}}, {{3, 2, 1}}}));
  fix_reference(m);  // 1, 2, 3: nothing moves, and the pair is clear again
  EXPECT_FALSE(err_molec);
  EXPECT_EQ(m.coords[0][0], 1.0f);
}

TEST(molecule_frame, fix_orient_cartesian_puts_the_atoms_into_their_frame) {
  molecule_type m = cartesian({{{0, 0, 0}}, {{0, 2, 0}}, {{0, 0, 3}}, {{1, 1, 0}}});
  mat3f frame{};
  molecule_type out;
  // With no references given, atoms 1, 2 and 3 are used. Old y becomes the new x, old z the new y,
  // and their cross product, old x, the new z, so the fourth atom (1, 1, 0) becomes (1, 0, 1). The
  // columns of the frame are the new axes in old coordinates.
  fix_orient_cartesian(m, &out, std::nullopt, std::nullopt, std::nullopt, &frame);
  ASSERT_FALSE(err_molec);
  expect_near(out.coords[1], {{2, 0, 0}}, 1e-6f, "x axis");
  expect_near(out.coords[2], {{0, 3, 0}}, 1e-6f, "plane");
  expect_near(out.coords[3], {{1, 0, 1}}, 1e-6f, "fourth");
  expect_near({{frame(0, 0), frame(1, 0), frame(2, 0)}}, {{0, 1, 0}}, 1e-6f, "U1");
  // Now atom 4 is the origin, x points to atom 1 and atom 2 fixes the plane. Old atom 3 ends up
  // fourth; it is (-1, -1, 3) from the origin, and the new z is the old -z, which gives (sqrt(2),
  // 0, -3).
  fix_orient_cartesian(m, &out, 4, 1, 2, &frame);
  const float s = std::sqrt(2.0f);
  expect_near(out.coords[1], {{s, 0, 0}}, 1e-5f, "x axis");
  expect_near(out.coords[2], {{0, s, 0}}, 1e-5f, "plane");
  expect_near(out.coords[3], {{s, 0, -3}}, 1e-5f, "fourth");
  // Atoms on one line fix an x axis but no plane, so there is no frame to turn into.
  molecule_type line = cartesian({{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}});
  fix_orient_cartesian(line);
  EXPECT_TRUE(err_molec);
}

TEST(molecule_connectivity, bonds_hydrogens_and_renumbering) {
  // The oxygen is listed last, but a Z-matrix row may refer only to earlier atoms. The oxygen,
  // 0.96 from the first hydrogen, is therefore moved up to second place, and the other hydrogen
  // then bonds to it.
  molecule_type water = cartesian({{{0.76f, 0.59f, 0}}, {{-0.76f, 0.59f, 0}}, {{0, 0, 0}}}, {"H", "H", "O"});
  init_err_molec();
  create_connectivity_cartesian(water);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  EXPECT_EQ(water.atom_symbol, (std::vector<std::string>{"H", "O", "H"}));
  EXPECT_EQ(water.atom_label, (std::vector<std::string>{"A1", "A3", "A2"}));
  EXPECT_EQ(water.connectivity, (std::vector<vec3i>{{{0, 0, 0}}, {{1, 0, 0}}, {{2, 1, 0}}}));

  // The third atom bonds to the carbon, 1.09 away, and uses the other hydrogen, about 1.78 away,
  // only for its angle. The symbol with a leading blank is accepted.
  molecule_type ch2 = cartesian({{{0, 0, 0}}, {{1.09f, 0, 0}}, {{-0.36f, 1.03f, 0}}}, {"C", " H", "H"});
  create_connectivity_cartesian(ch2);
  EXPECT_EQ(ch2.connectivity[2], (vec3i{{1, 2, 0}}));
  molecule_type hh = cartesian({{{0, 0, 0}}, {{1, 0, 0}}}, {"h", "h"});  // lower case is no hydrogen
  create_connectivity_cartesian(hh);
  EXPECT_FALSE(err_molec);
  EXPECT_EQ(hh.connectivity[1], (vec3i{{1, 0, 0}}));

  // The limits allow bonds from 0.6 to 2.0. In the new order the atoms stand at 0, 2, 6 and 4, and
  // the one at 6 has no earlier atom within 2.0, so its row keeps a zero. The renumbering stays in
  // the molecule despite the error.
  molecule_type chain = cartesian({{{0, 0, 0}}, {{4, 0, 0}}, {{2, 0, 0}}, {{6, 0, 0}}});
  create_connectivity_cartesian(chain, 0.6f, 2.0f);
  EXPECT_EQ(err_molec_mess, "Error in Connectivity: Some Index are zeros");
  EXPECT_EQ(chain.coords[1][0], 2.0f);  // renumbered to 1, 3, 4, 2
  EXPECT_EQ(chain.coords[3][0], 4.0f);

  molecule_type s = cartesian({{{0, 0, 0}}});
  s.coordinates_type = "S";
  init_err_molec();
  create_connectivity_cartesian(s);
  EXPECT_EQ(err_molec_mess, "Error in Connectivity: the input molecule is not in Cartesian coordinates");
}

}  // namespace
