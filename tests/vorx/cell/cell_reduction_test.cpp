// Cell transformations and the Niggli reduction. Results are checked against
// the lattice itself: volumes kept or divided by the number of lattice
// points, textbook primitive and reduced cells of the cubic lattices, the
// Niggli conditions, and one reduced cell for every basis of a lattice.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "vorx/cell/crystal_metrics.hpp"

namespace vorx {
namespace {

// Exercises changes of cell setting, primitive cells of centred lattices, the search for a matrix
// between two cells, and the Niggli reduction through its different entry forms. Cells are built
// from lengths and angles, transformed or reduced, and compared by parameters, volume or metric
// tensor, since one lattice can be described by many bases. Where a matrix is returned, it is
// often applied again to the starting cell to show that it leads to the result. The reduction
// hands back its point, cell and matrix through optional pointers, and which of them are given
// also decides whether some entry forms overwrite their input.
cell_type make_cell(vec3f l, vec3f a) {
  cell_type c;
  set_crystal_cell(l, a, c);
  EXPECT_FALSE(err_crys) << err_crys_mess;
  return c;
}

// The six wanted values are the three lengths followed by the three angles. Angles get ten times
// the tolerance of the lengths.
void expect_params(const cell_type& c, const std::array<double, 6>& want, double tol, const std::string& what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.lengths[k], want[k], tol) << what << " length " << k + 1;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.angles[k], want[k + 3], 10 * tol) << what << " angle " << k + 1;
}

mat3f rows(vec3f r1, vec3f r2, vec3f r3) { return mat3f::from_rows(r1, r2, r3); }

// ---------------------------------------------------------------- transformations

TEST(CellTransformations, ChangeOfSettingByRowsAndByColumns) {
  cell_type start;
  // The frame and the sigmas are deliberately not the defaults, so that the checks below can see
  // them being dropped.
  set_crystal_cell({{5, 6, 7}}, {{80, 95, 110}}, start, "AB", vec3f{{0.1f, 0.1f, 0.1f}}, vec3f{{1, 1, 1}});
  cell_type c;
  change_setting_cell(start, mat3f::identity(), c);
  expect_params(c, {5, 6, 7, 80, 95, 110}, 1e-5, "identity");
  EXPECT_EQ(c.CarType, "CA");  // neither the frame nor the sigmas are carried over
  EXPECT_EQ(c.length_sigmas, vec3f{});

  // Read by rows, the new axes are b, c, a, so the lengths become 6, 7, 5. Read by columns they
  // are c, a, b, which gives 7, 5, 6. A cyclic matrix tells the two readings apart, which a
  // symmetric one could not.
  const mat3f cyc = rows({{0, 1, 0}}, {{0, 0, 1}}, {{1, 0, 0}});
  change_setting_cell(start, cyc, c);
  expect_params(c, {6, 7, 5, 95, 110, 80}, 1e-5, "rows");
  // Only the first two characters select the column reading, and both must have the same case; a
  // mixed-case or empty code falls back to rows.
  for (const char* it : {"IT", "it", "ITx"}) {
    change_setting_cell(start, cyc, c, it);
    expect_params(c, {7, 5, 6, 110, 80, 95}, 1e-5, it);
  }
  for (const char* other : {"It", "iT", ""}) {
    change_setting_cell(start, cyc, c, other);
    expect_params(c, {6, 7, 5, 95, 110, 80}, 1e-5, other);
  }
}

TEST(CellTransformations, PrimitiveCellsOfCentredLattices) {
  struct row {
    const char* lat;
    vec3f l, a;
    std::array<double, 6> want;
    double points;  // lattice points of the centred cell
  };
  const double r3 = 4 * std::sqrt(3.0) / 2, bcc = std::acos(1 / std::sqrt(3.0)) * 180 / M_PI;
  // Half the diagonal of the 4 by 6 face, sqrt(2^2 + 3^2) = 3.606. Two such vectors span the
  // primitive C cell, at twice the angle whose tangent is 2/3, or 67.4 degrees.
  const double cc = std::sqrt(4.0 + 9.0);
  const row cases[] = {
      {"I", {{4, 4, 4}}, {{90, 90, 90}}, {4, 4, r3, bcc, bcc, 90}, 2},
      {" i", {{4, 4, 4}}, {{90, 90, 90}}, {4, 4, r3, bcc, bcc, 90}, 2},
      {"F", {{4, 4, 4}}, {{90, 90, 90}}, {std::sqrt(8.0), std::sqrt(8.0), std::sqrt(8.0), 60, 60, 60}, 4},
      {"C", {{4, 6, 5}}, {{90, 90, 90}}, {cc, cc, 5, 90, 90, 2 * std::atan(2.0 / 3.0) * 180 / M_PI}, 2},
      {"A", {{4, 6, 5}}, {{90, 90, 90}}, {4, std::sqrt(9 + 6.25), std::sqrt(9 + 6.25), 2 * std::atan(3 / 2.5) * 180 / M_PI, 90, 90}, 2},
      {"R", {{5, 5, 12}}, {{90, 90, 120}}, {4.9329, 4.9329, 4.9329, 60.9022, 60.9022, 60.9022}, 3},
  };
  for (const row& r : cases) {
    const cell_type centred = make_cell(r.l, r.a);
    cell_type p;
    mat3f t;
    // The lattice symbol may have a leading blank and be in lower case: " i" gives the same cell
    // as "I".
    get_primitive_cell(r.lat, centred, p, t);
    expect_params(p, r.want, 2e-4, r.lat);
    // A centred cell holds several primitive ones, so the volume ratio must equal the number of
    // lattice points, such as 4 for F.
    EXPECT_NEAR(p.volume * r.points, centred.volume, 1e-3 * centred.volume) << r.lat;
  }

  cell_type withsig;
  set_crystal_cell({{4, 5, 6}}, {{90, 100, 90}}, withsig, "BA", vec3f{{0.01f, 0.02f, 0.03f}}, vec3f{{0.1f, 0.2f, 0.3f}});
  // Primitive, blank and unknown symbols all hand the cell through with an identity matrix. This
  // is a full copy with frame and sigmas, unlike the result of change_setting_cell.
  for (const char* lat : {"P", "", "  ", "7", "Z"}) {
    cell_type p;
    mat3f t;
    get_primitive_cell(lat, withsig, p, t);
    EXPECT_EQ(t, mat3f::identity()) << lat;
    EXPECT_EQ(p.CarType, "BA") << lat;
    EXPECT_EQ(p.angle_sigmas, withsig.angle_sigmas) << lat;
    EXPECT_EQ(p.GD, withsig.GD) << lat;
  }
}

TEST(CellTransformations, MatrixSearch) {
  bool ok = false;
  mat3f trm;
  get_transfm_matrix(make_cell({{6, 4, 5}}, {{90, 90, 90}}), make_cell({{4, 5, 6}}, {{90, 90, 90}}), trm, ok);
  EXPECT_TRUE(ok);
  // The new axes are -b, c and -a, with lengths 4, 5, 6 and determinant +1. The matrix b, c, a
  // without signs would fit too, so this pins down the order of the search as well as its success.
  EXPECT_EQ(trm, rows({{0, -1, 0}}, {{0, 0, 1}}, {{-1, 0, 0}}));

  // The first match of the search order, not the identity.
  const cell_type cube = make_cell({{5, 5, 5}}, {{90, 90, 90}});
  get_transfm_matrix(cube, cube, trm, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(trm, rows({{-1, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}}));

  // With a tolerance of 0 not even a cell compared with itself is a match.
  get_transfm_matrix(cube, cube, trm, ok, 0.0f);
  EXPECT_FALSE(ok);
  // Determinant +1 keeps the volume: a cell of eight times the volume is
  // never reached.
  get_transfm_matrix(make_cell({{4, 4, 4}}, {{90, 90, 90}}), make_cell({{8, 8, 8}}, {{90, 90, 90}}), trm, ok);
  EXPECT_FALSE(ok);

  // A skewed basis of a triclinic lattice back to the plain one.
  const cell_type tri = make_cell({{4.1f, 5.2f, 6.3f}}, {{81, 97, 104}});
  // The new vectors are a, a + b and b + c. The determinant is 1, and the inverse also has only
  // the entries -1, 0 and 1.
  const mat3f skew = rows({{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 1}});
  cell_type skewed;
  change_setting_cell(tri, skew, skewed);
  get_transfm_matrix(skewed, tri, trm, ok, 0.01f);
  ASSERT_TRUE(ok);
  cell_type back;
  // The matrix is judged by the cell it produces, not by its elements, because more than one
  // matrix can lead to the same parameters.
  change_setting_cell(skewed, trm, back);
  expect_params(back, {4.1, 5.2, 6.3, 81, 97, 104}, 1e-3, "skewed back");
}

// ---------------------------------------------------------------- Niggli

// The Niggli conditions of a reduced cell (main and, loosely, special).
void expect_niggli_reduced(const cell_type& c, const std::string& what) {
  // The diagonal of the metric tensor holds the squared lengths, and xi, eta and zeta are twice
  // the scalar products b.c, a.c and a.b.
  const double A = c.GD(0, 0), B = c.GD(1, 1), C = c.GD(2, 2);
  const double xi = 2 * c.GD(1, 2), eta = 2 * c.GD(0, 2), zeta = 2 * c.GD(0, 1);
  // The slack is scaled by the mean squared edge, so it means the same for small and large cells.
  const double e = 1e-3 * std::cbrt(A * B * C);
  EXPECT_LE(A, B + e) << what;
  EXPECT_LE(B, C + e) << what;
  EXPECT_LE(std::fabs(xi), B + e) << what;
  EXPECT_LE(std::fabs(eta), A + e) << what;
  EXPECT_LE(std::fabs(zeta), A + e) << what;
  // The three products must be all positive or all non-positive; a mixture means the cell is not
  // reduced.
  const bool all_pos = xi > e && eta > e && zeta > e;
  const bool all_nonpos = xi < e && eta < e && zeta < e;
  EXPECT_TRUE(all_pos || all_nonpos) << what;
  if (all_nonpos) {
    // Since |a + b + c|^2 = A + B + C + xi + eta + zeta, this says that the body diagonal is not
    // shorter than c.
    EXPECT_GE(xi + eta + zeta + A + B, -e) << what;
  }
}

TEST(Niggli, CubicComesBackWithItsPointAndMatrix) {
  std::array<float, 6> p = {5, 5, 5, 90, 90, 90};
  niggli_point_type pt{};
  cell_type red;
  mat3f trans;
  niggli_cell_abc(p, {&pt, &red, &trans});
  EXPECT_FALSE(err_crys);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(p[k], 5.0f);
  for (int k = 3; k < 6; ++k) EXPECT_FLOAT_EQ(p[k], 90.0f);
  const niggli_point_type want_pt{1, 1, 0, 0, 0};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(pt[k], want_pt[k], 1e-6) << k;
  // The same matrix that get_transfm_matrix finds for a cube against itself, so here too it is the
  // first match and not the identity.
  EXPECT_EQ(trans, rows({{-1, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}}));
  expect_params(red, {5, 5, 5, 90, 90, 90}, 1e-5, "cubic");

  niggli_mat_type n = {25, 0, 25, 0, 25, 0};
  niggli_cell_nigglimat(n);
  // A comparison with 0 alone cannot tell -0 from +0, so the sign bit is tested as well.
  for (int k : {1, 3, 5}) EXPECT_TRUE(n[k] == 0.0f && std::signbit(n[k])) << k;  // -|0|
}

TEST(Niggli, OrthorhombicOrderAndMatrix) {
  struct row {
    vec3f l;
    mat3f trans;
  };
  // Exchanging two axes alone has determinant -1. The signs restore +1: for (4, 6, 5) the new axes
  // are -a, -c, -b.
  const row cases[] = {{{{4, 6, 5}}, rows({{-1, 0, 0}}, {{0, 0, -1}}, {{0, -1, 0}})},
                       {{{6, 4, 5}}, rows({{0, -1, 0}}, {{0, 0, 1}}, {{-1, 0, 0}})}};
  for (const row& r : cases) {
    cell_type c = make_cell(r.l, {{90, 90, 90}});
    // The input is kept because the call below asks for no separate cell and therefore overwrites
    // c.
    const cell_type start = c;
    mat3f trans;
    niggli_cell_type(c, {nullptr, nullptr, &trans});
    expect_params(c, {4, 5, 6, 90, 90, 90}, 1e-5, "ortho");
    EXPECT_EQ(trans, r.trans);
    cell_type applied;
    change_setting_cell(start, trans, applied);
    expect_params(applied, {4, 5, 6, 90, 90, 90}, 1e-5, "trans applied");
  }
}

// Every basis of one lattice reduces to the same cell of the same volume.
TEST(Niggli, OneReducedCellForEveryBasis) {
  const cell_type tri = make_cell({{4.3f, 5.1f, 6.7f}}, {{78, 99, 106}});
  cell_type reference, input = tri;
  niggli_cell_type(input, {nullptr, &reference, nullptr});
  ASSERT_FALSE(err_crys);
  expect_niggli_reduced(reference, "reference");
  EXPECT_NEAR(reference.volume, tri.volume, 1e-4 * tri.volume);

  // All these matrices are integral with determinant 1, so they change the basis but not the
  // lattice. The last one, for example, uses 4a - 2b + c as its third vector.
  const mat3f skews[] = {rows({{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 1}}), rows({{1, 0, 0}}, {{2, 1, 0}}, {{-1, 3, 1}}),
                         rows({{0, 1, 0}}, {{1, 0, 0}}, {{3, 2, -1}}), rows({{1, 1, 1}}, {{0, 1, 1}}, {{0, 0, 1}}),
                         rows({{2, 1, 0}}, {{1, 1, 0}}, {{4, -2, 1}})};
  int k = 0;
  for (const mat3f& m : skews) {
    const std::string what = "skew " + std::to_string(++k);
    cell_type skewed;
    change_setting_cell(tri, m, skewed);
    // Confirms that the skewed basis still spans the same volume; otherwise the comparison with
    // the reference would mean nothing.
    ASSERT_NEAR(skewed.volume, tri.volume, 1e-3 * tri.volume) << what;
    std::array<float, 6> p = {skewed.lengths[0], skewed.lengths[1], skewed.lengths[2],
                              skewed.angles[0],  skewed.angles[1],  skewed.angles[2]};
    cell_type red;
    mat3f trans;
    niggli_cell_abc(p, {nullptr, &red, &trans});
    ASSERT_FALSE(err_crys) << what;
    expect_niggli_reduced(red, what);
    expect_params(red,
                  {reference.lengths[0], reference.lengths[1], reference.lengths[2], reference.angles[0],
                   reference.angles[1], reference.angles[2]},
                  2e-3, what);
    EXPECT_NEAR(red.volume, tri.volume, 1e-3 * tri.volume) << what;
    // This entry form overwrites its six parameters even though a cell is asked for too.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], reference.lengths[i], 2e-3) << what;
  }
}

// The cubic lattices given by their conventional centred cells: the
// primitive cell found, then reduced, is the textbook one.
TEST(Niggli, CentredCubicLatticesReduceToTheirPrimitiveMetric) {
  const cell_type conv = make_cell({{4, 4, 4}}, {{90, 90, 90}});
  const double bcc_edge = 4 * std::sqrt(3.0) / 2, bcc_angle = std::acos(-1.0 / 3) * 180 / M_PI;
  struct row {
    const char* lat;
    std::array<double, 6> want;
    double points;
  };
  const row cases[] = {{"F", {std::sqrt(8.0), std::sqrt(8.0), std::sqrt(8.0), 60, 60, 60}, 4},
                       {"I", {bcc_edge, bcc_edge, bcc_edge, bcc_angle, bcc_angle, bcc_angle}, 2}};
  for (const row& r : cases) {
    cell_type p;
    mat3f t;
    get_primitive_cell(r.lat, conv, p, t);
    cell_type red;
    niggli_cell_type(p, {nullptr, &red, nullptr});
    ASSERT_FALSE(err_crys) << r.lat;
    expect_params(red, r.want, 1e-4, r.lat);
    EXPECT_NEAR(red.volume * r.points, conv.volume, 1e-3 * conv.volume) << r.lat;
  }

  // The same lattice from a supercell's worth of skewed Cartesian vectors.
  const vec3f a{{0, 2, 2}}, b{{2, 0, 2}}, c{{2, 2, 0}};  // fcc, cube edge 4
  cell_type red;
  // The three sums are an integral basis of the same lattice with determinant 1, so the reduction
  // has to find the edges of sqrt(8) at 60 degrees again.
  niggli_cell_vect(a + b, b, a + b + c, {nullptr, &red, nullptr});
  ASSERT_FALSE(err_crys);
  expect_params(red, {std::sqrt(8.0), std::sqrt(8.0), std::sqrt(8.0), 60, 60, 60}, 1e-4, "fcc vectors");
}

TEST(Niggli, EntryFormsAndTheirFailures) {
  // One plus one degree over the others is still a cell; past it not.
  float a = 5, b = 5, c = 7, al = 60, be = 60, ga = 119;
  niggli_cell_params(a, b, c, al, be, ga);
  EXPECT_FALSE(err_crys) << err_crys_mess;
  EXPECT_NE(ga, 119.0f);  // replaced by the reduced cell
  a = 5, b = 5, c = 7, al = 60, be = 60, ga = 121;
  niggli_cell_params(a, b, c, al, be, ga);
  EXPECT_TRUE(err_crys);
  EXPECT_EQ(err_crys_mess, " The provided angles cannot set a unit cell!");
  // A refused call leaves the caller's values as they were.
  EXPECT_EQ(ga, 121.0f);

  // With a cell asked for, the scalars stay.
  a = 6, b = 4, c = 5, al = 90, be = 90, ga = 90;
  cell_type red;
  niggli_cell_params(a, b, c, al, be, ga, {nullptr, &red, nullptr});
  EXPECT_EQ(a, 6.0f);
  expect_params(red, {4, 5, 6, 90, 90, 90}, 1e-5, "params cell");

  // celln given: the input cell stays.
  cell_type keep = make_cell({{6, 4, 5}}, {{90, 90, 90}});
  niggli_cell_type(keep, {nullptr, &red, nullptr});
  EXPECT_EQ(keep.lengths, (vec3f{{6, 4, 5}}));

  // Coplanar vectors change nothing.
  niggli_point_type pt{9, 9, 9, 9, 9};
  niggli_cell_vect({{1, 0, 0}}, {{0, 1, 0}}, {{1, 1, 0}}, {&pt, &red, nullptr});
  EXPECT_TRUE(err_crys);
  EXPECT_EQ(err_crys_mess, " The three input vectors are nor linearly independent!");
  EXPECT_EQ(pt[0], 9.0f);

  // The matrix is searched for only together with the cell.
  init_err_crys();
  // Squared lengths sit at the even places and the mixed terms at the odd ones. The matrix is
  // reduced in place, so 36, 16, 25 comes back sorted as 16, 25, 36.
  niggli_mat_type n = {36, 0, 16, 0, 25, 0};
  mat3f trans = 7.0f * mat3f::identity();
  niggli_cell_nigglimat(n, {nullptr, nullptr, &trans});
  EXPECT_EQ(trans, 7.0f * mat3f::identity());
  EXPECT_EQ(n[0], 16.0f);
  EXPECT_EQ(n[2], 25.0f);
  EXPECT_EQ(n[4], 36.0f);
}

}  // namespace
}  // namespace vorx
