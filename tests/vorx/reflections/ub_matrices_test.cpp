// B and UB matrices: B against the reciprocal metric of the cell, UB rebuilt
// from two of its own reflections, the cell recovered from UB, and the
// report of cell_fr_ub against a hand-made golden.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/scratch_dir.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {
namespace {

// Gives the largest absolute difference over the nine stored elements. One operand is widened to
// double, so the subtraction adds no single-precision rounding of its own to the tolerances tested
// below.
double max_diff(const mat3f& a, const mat3f& b) {
  double d = 0.0;
  for (int k = 0; k < 9; ++k) d = std::max(d, std::abs(static_cast<double>(a.a[k]) - b.a[k]));
  return d;
}

// Three unequal edges and no right angle: swapped axes or a dropped cosine term would change the
// numbers, which a cubic cell could hide.
cell_type oblique() {
  cell_type c;
  set_crystal_cell({{5.43f, 7.11f, 9.87f}}, {{78.3f, 101.7f, 113.2f}}, c);
  return c;
}

TEST(GenB, IsTheReciprocalOrthogonalisationMatrix) {
  const cell_type cell = oblique();
  mat3f b;
  genb(cell, b);
  // B^T B = G*, and the lower triangle is exactly zero.
  const mat3f btb = transpose(b) * b;
  // This product fixes B only up to a rotation or reflection applied from the left. The zero lower
  // triangle tested next ties down the orientation: a* along x and b* in the xy plane.
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(btb.a[k], cell.GR.a[k], 1e-6) << k;
  EXPECT_EQ(b(1, 0), 0.0f);
  EXPECT_EQ(b(2, 0), 0.0f);
  EXPECT_EQ(b(2, 1), 0.0f);
  // The cell carries its own copy of this matrix, and the two must agree.
  EXPECT_LT(max_diff(b, cell.BL_M), 1e-6);

  cell_type cubic;
  set_crystal_cell({{5, 5, 5}}, {{90, 90, 90}}, cubic);
  genb(cubic, b);
  // The reciprocal edge is 1/5 = 0.2. The off-diagonal term gets a tolerance because the cosine of
  // 90 degrees need not come out as an exact zero in floating point.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(b(i, i), 0.2f);
  EXPECT_LT(std::abs(b(0, 1)), 1e-7);
}

TEST(Triple, CasesAndOverwrittenInputs) {
  vec3f p{{3, 0, 0}}, q{{6, 0, 0}};
  // Preset values show what triple touches: t must survive a failure unchanged, and 5 is neither
  // of the two codes expected here.
  mat3f t = 7.0f * mat3f::identity();
  int32_t ierr = 5;
  triple(p, q, t, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_EQ(t, 7.0f * mat3f::identity());
  // Both vectors are working storage for triple. On parallel input p comes back normalised,
  // (3,0,0) to (1,0,0), and q comes back as zero.
  EXPECT_EQ(p, (vec3f{{1, 0, 0}}));
  EXPECT_EQ(q, vec3f{});

  p = {{0, 0, 2}};
  q = {{1, 0, 0}};
  triple(p, q, t, ierr);
  EXPECT_EQ(ierr, 0);
  // Column one is p normalised, z. Since q is already perpendicular to p, column two is x, and the
  // third is z cross x = y.
  EXPECT_EQ(t, mat3f::from_columns({{0, 0, 1}}, {{1, 0, 0}}, {{0, 1, 0}}));

  // A zero first vector has no direction, so it is refused just as a parallel pair is.
  p = {};
  q = {{1, 0, 0}};
  triple(p, q, t, ierr);
  EXPECT_EQ(ierr, -1);

  // Any two independent vectors: a proper orthonormal triad, first column
  // along p, second in the plane of p and q on the side of q.
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> c(-3, 3);
  for (int n = 0; n < 100; ++n) {
    // The originals are kept apart because triple overwrites its arguments, and the checks below
    // need the untouched directions.
    const vec3f p0{{c(gen), c(gen), c(gen)}}, q0{{c(gen), c(gen), c(gen)}};
    p = p0;
    q = q0;
    triple(p, q, t, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_LT(max_diff(transpose(t) * t, mat3f::identity()), 1e-6);
    // Orthonormal columns alone would also admit a mirrored triad; a determinant of +1 rules that
    // out.
    EXPECT_NEAR(determ_a_r(t), 1.0f, 1e-6);
    // The projection of p0 on a unit column equals the full length of p0 only when the column
    // points along p0.
    EXPECT_NEAR(dot(t.column(0), p0), std::sqrt(dot(p0, p0)), 1e-5);
    EXPECT_NEAR(dot(t.column(2), q0), 0.0f, 1e-5);
    EXPECT_GT(dot(t.column(1), q0), 0.0f);
  }
}

TEST(RefVec, ReferenceReflection) {
  const cell_type cell = oblique();
  mat3f ub;
  genb(cell, ub);
  vec3f vs, vz;
  int32_t ierr = 9;
  refvec({{0, 0, 2}}, ub, vs, vz, ierr);
  EXPECT_EQ(ierr, 0);
  // A reflection along 00l takes 010 as its reference, and 100 takes 001 further down. The
  // reference must not be parallel to the reflection, or the pair would span no plane.
  EXPECT_EQ(vs, ub * vec3f({0, 1, 0}));
  EXPECT_EQ(vz, (vec3f{{0, 0, 1}}));
  refvec({{1, 0, 0}}, ub, vs, vz, ierr);
  EXPECT_EQ(vs, ub * vec3f({0, 0, 1}));
  vs = {{9, 9, 9}};
  // An index of 0.00003 counts as zero, so this is the null reflection. It gives -1 and leaves vs
  // at its preset value.
  refvec({{0.00003f, 0, 0}}, ub, vs, vz, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_EQ(vs, (vec3f{{9, 9, 9}}));
}

TEST(GenUB, RebuildsUBFromTwoOfItsReflections) {
  mat3f ub;
  int32_t ierr = 3;
  const mat3f id = mat3f::identity();
  genub(id, {{1, 0, 0}}, {{0, 1, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, ub, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_LT(max_diff(ub, id), 1e-7);
  // Doubling an observed vector changes nothing, because only directions enter the result.
  genub(id, {{1, 0, 0}}, {{0, 1, 0}}, {{1, 0, 0}}, {{0, 2, 0}}, ub, ierr);
  EXPECT_LT(max_diff(ub, id), 1e-7);
  // h2 is twice h1, so the pair fixes no orientation. Unlike triple, genub clears its output on
  // failure: ub held the identity after the calls above and must come back all zero.
  genub(id, {{1, 0, 0}}, {{2, 0, 0}}, {{1, 0, 0}}, {{0, 2, 0}}, ub, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_EQ(ub, mat3f{});
  // Parallel up to single-precision rounding: (1,1,1) and (3,3,3) scaled by
  // 1/3 and back leave a cross product of rounding errors only.
  genub(id, {{0.1f, 0.1f, 0.1f}}, {{0.3f, 0.3f, 0.3f}}, {{1, 0, 0}}, {{0, 2, 0}}, ub, ierr);
  EXPECT_EQ(ierr, -1);

  const cell_type cell = oblique();
  mat3f b;
  genb(cell, b);
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> ang(-180, 180);
  std::uniform_int_distribution<int> idx(-4, 4);
  for (int n = 0; n < 50; ++n) {
    mat3f u;
    set_rotation_matrix({{ang(gen), ang(gen), ang(gen)}}, u);
    const mat3f want = u * b;
    // The last index of h2 is fixed at 1, so h2 cannot be null. h1 can be null or parallel to h2,
    // and the next line skips those draws.
    vec3f h1{{float(idx(gen)), float(idx(gen)), float(idx(gen))}}, h2{{float(idx(gen)), float(idx(gen)), 1}};
    if (co_linear_r(std::span(h1.x), std::span(h2.x), 3) || dot(h1, h1) == 0) continue;
    // Observed vectors need only the right directions.
    genub(b, h1, h2, 2.5f * (want * h1), 0.3f * (want * h2), ub, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_LT(max_diff(ub, want), 2e-6) << n;
  }
}

TEST(GenUB, TwoReflectionsInTheHorizontalPlane) {
  const cell_type cell = oblique();
  const float wave = 1.2f, omega = 23.0f;
  const vec3f h1{{1, 1, 0}}, h2{{0, 1, 2}};
  mat3f ub;
  bool ok = false;
  std::string mess = "x";
  get_ub_from_hkl_hkl_omega(wave, cell, h1, h2, omega, ub, ok, mess);
  ASSERT_TRUE(ok);
  EXPECT_EQ(mess, " ");
  // U is a rotation, so UB^T UB is the reciprocal metric; both reflections
  // lie in the horizontal plane, h2 at omega - theta2 and h1 phi12 further on.
  const mat3f g = transpose(ub) * ub;
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(g.a[k], cell.GR.a[k], 1e-6);
  const vec3f z1 = ub * h1, z2 = ub * h2;
  EXPECT_NEAR(z1[2], 0.0f, 1e-6);
  EXPECT_NEAR(z2[2], 0.0f, 1e-6);
  // Bragg's law with |z2| = 1/d: sin(theta) = wave * |z2| / 2. The lengths carry no factor of 2
  // pi.
  const float theta2 = asind_sp(0.5f * wave * std::sqrt(dot(z2, z2)));
  EXPECT_NEAR(atan2d_sp(z2[1], z2[0]), omega - theta2, 1e-4);
  const float phi12 = angle_uvr(z1, z2);
  EXPECT_NEAR(atan2d_sp(z1[1], z1[0]), omega - theta2 + phi12, 1e-4);

  // On co-linear input this routine keeps the caller's matrix, where genub zeroes it, so a
  // recognisable matrix is put in first.
  const mat3f before = 3.0f * mat3f::identity();
  ub = before;
  get_ub_from_hkl_hkl_omega(wave, cell, h1, 2.0f * h1, omega, ub, ok, mess);
  EXPECT_FALSE(ok);
  EXPECT_EQ(mess, "The two provided reflections are co-linear, no UB-matrix can be calculated");
  EXPECT_EQ(ub, before);
}

TEST(CellFromUB, GivesTheCellBack) {
  const cell_type cell = oblique();
  mat3f u, b;
  // An arbitrary rotation must drop out of the result, since (UB)^T UB = B^T B.
  set_rotation_matrix({{31, -72, 145}}, u);
  genb(cell, b);
  // Each array holds three lengths followed by three angles: d for the direct cell, r for the
  // reciprocal one.
  std::array<float, 6> d{}, r{};
  cell_fr_ub(u * b, std::nullopt, &d, &r);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(d[k], cell.lengths[k], 1e-4);
    EXPECT_NEAR(d[3 + k], cell.angles[k], 1e-3);
    EXPECT_NEAR(r[k], cell.rec_lengths[k], 1e-6);
    EXPECT_NEAR(r[3 + k], cell.rec_angles[k], 1e-3);
  }
}

// Writes the report through a logical unit to a scratch file, then returns its lines. The tag
// keeps the file names of different reports apart.
std::vector<std::string> report_of(const mat3f& ub, const std::string& tag) {
  const std::string name = tess_test::scratch_dir() + "/cell_fr_ub_" + tag + ".txt";
  unit_options w;
  w.action = unit_action::write;
  w.status = unit_status::replace;
  const int32_t unit = get_logunit();
  // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that returns a
  // value.
  EXPECT_EQ(open_unit(unit, name, w), 0);
  cell_fr_ub(ub, unit);
  // The unit is closed before the file is read back, so that the finished report is what gets
  // compared.
  close_unit(unit);
  std::vector<std::string> lines;
  std::ifstream f(name);
  for (std::string s; std::getline(f, s);) lines.push_back(s);
  std::remove(name.c_str());
  return lines;
}

TEST(CellFromUB, Report) {
  // An orthorhombic cell 2 x 4 x 8 with U = I: every number is exact.
  const mat3f ub = mat3f::from_rows({{0.5f, 0, 0}}, {{0, 0.25f, 0}}, {{0, 0, 0.125f}});
  const std::vector<std::string> want = {
      "",
      " => Parameters deduced from the UB matrix ",
      " => Direct     cell dimensions:      2.00000     4.00000     8.00000      90.0000  90.0000  90.0000",
      " => Reciprocal cell dimensions:   0.50000000  0.25000000  0.12500000      90.0000  90.0000  90.0000",
      "",
      " =>               UB-Matrix                                          Inverse of UB-Matrix ",
      "           A*            B*            C*                 X(PH=0,CH=0)  Y(PH=90,CH=0)    Z(CHI=90)",
      "  X    0.50000000    0.00000000    0.00000000          H    2.00000000    0.00000000    0.00000000",
      "  Y    0.00000000    0.25000000    0.00000000          K    0.00000000    4.00000000    0.00000000",
      "  Z    0.00000000    0.00000000    0.12500000          L    0.00000000    0.00000000    8.00000000",
      "",
      "    With all diffractometer angles set to 0, the angles between the ",
      "    reciprocal (A*,B*,C*) and diffractometer (X,Y,Z) axes are ...",
      "    (A*-X  B*-X  C*-X)  (      0.0000     90.0000     90.0000)",
      "    (A*-Y  B*-Y  C*-Y)  (     90.0000      0.0000     90.0000)",
      "    (A*-Z  B*-Z  C*-Z)  (     90.0000     90.0000      0.0000)",
  };
  const auto got = report_of(ub, "ortho");
  // The loop below indexes got by the length of want, so a differing line count has to end the
  // test here.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST(CellFromUB, RoundingPastOneGivesZeroNotThePreviousAngle) {
  // A diagonal element whose square rounds down in 4-byte reals makes the
  // ratio UB(1,1)/a* come out just above 1.
  float a = 0.3f;
  while (!(a > std::sqrt(static_cast<double>(a * a)))) a = std::nextafter(a, 1.0f);
  // First a report whose A*-X angle is 50 degrees.
  const auto first = report_of(matrix_rz(50, "D") * (0.25f * mat3f::identity()), "first");
  ASSERT_EQ(first.size(), 16u);
  // Turning a* by 50 degrees about z puts it 50 degrees from X. The 37 characters end with the
  // first angle, so the other two are not compared.
  EXPECT_EQ(first[13].substr(0, 37), "    (A*-X  B*-X  C*-X)  (     50.0000");
  // The angle comes from an arc cosine, which has no value for a ratio above 1. The order of the
  // two reports matters: a leftover 50 from the first would show up here.
  const auto second = report_of(mat3f::from_rows({{a, 0, 0}}, {{0, 0.25f, 0}}, {{0, 0, 0.125f}}), "second");
  ASSERT_EQ(second.size(), 16u);
  EXPECT_EQ(second[13], "    (A*-X  B*-X  C*-X)  (      0.0000     90.0000     90.0000)");
}

}  // namespace
}  // namespace vorx
