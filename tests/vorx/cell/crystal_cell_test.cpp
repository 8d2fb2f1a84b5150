// The crystal cell: derived quantities checked against crystallography
// itself (metric, volume, reciprocal lattice), the frames, the sigma of the
// volume against numerical derivatives, and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cell_test_util.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/math_3d.hpp"

using namespace vorx;

namespace {

struct params {
  double a, b, c, al, be, ga;
};

// Pi / 180, degrees to radians.
constexpr double rad = 0.017453292519943295;

// Element ij is the dot product of cell vectors i and j, the product of their lengths and the
// cosine of the angle between them. For 5, 6, 7 with beta = 100, element (0,2) is 35 cos 100 =
// -6.078. It is worked out in double from the parameters alone, as a reference independent of the
// library.
mat3d metric_of(const params& p) {
  const double ca = std::cos(p.al * rad), cb = std::cos(p.be * rad), cg = std::cos(p.ga * rad);
  return mat3d::from_rows({{p.a * p.a, p.a * p.b * cg, p.a * p.c * cb}}, {{p.a * p.b * cg, p.b * p.b, p.b * p.c * ca}},
                          {{p.a * p.c * cb, p.b * p.c * ca, p.c * p.c}});
}

// Cofactor expansion along the first row. The sign is kept, so a left-handed set of axes gives a
// negative value.
double det(const mat3d& m) {
  return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
         m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// The volume from the metric: V^2 = det(GD).
double volume_of(const params& p) { return std::sqrt(det(metric_of(p))); }

// The parameters are narrowed to float here, while metric_of and volume_of keep them in double;
// the tolerances of the callers cover that difference. Without a frame the library's default
// applies. Each call also resets or sets the global err_crys and err_crys_mess, which the tests
// read afterwards.
cell_type make(const params& p, std::optional<std::string_view> frame = std::nullopt) {
  cell_type c;
  set_crystal_cell({{float(p.a), float(p.b), float(p.c)}}, {{float(p.al), float(p.be), float(p.ga)}}, c, frame);
  return c;
}

const params cells[] = {
    {5, 6, 7, 90, 90, 90},          // orthorhombic
    {5, 6, 7, 90, 100, 90},         // monoclinic, b unique
    {4, 4, 6, 90, 90, 120},         // hexagonal
    {3.46, 4.5, 6.87, 74, 94, 102}, // triclinic
    {7.1, 7.1, 7.1, 62, 62, 62},    // rhombohedral, acute
    {10.2, 5.3, 8.9, 115, 72, 96},  // triclinic, obtuse alpha
};
const char* const frames[] = {"CA", "AB", "BC", "BA"};

}  // namespace

// With right angles the four frames coincide and each matrix is diagonal, so one set of expected
// values serves them all.
TEST(CrystalCell, OrthorhombicCellInEveryFrame) {
  for (const char* f : frames) {
    cell_type c;
    // Set to non-zero values first, because a cell given without sigmas is expected to clear them.
    c.aux_words = {1, 2, 3, 4, 5, 6};
    set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, c, f);
    SCOPED_TRACE(f);
    EXPECT_FALSE(err_crys);
    EXPECT_EQ(c.CarType, f);
    // 5 * 6 * 7 = 210, and the reciprocal volume is 1 / 210 = 0.0047619.
    EXPECT_NEAR(c.volume, 210.0f, 1e-3);
    EXPECT_NEAR(c.rec_volume, 0.0047619f, 1e-7);
    EXPECT_NEAR(c.rec_lengths[0], 0.2f, 1e-7);
    EXPECT_NEAR(c.rec_lengths[1], 0.1666667f, 1e-7);
    EXPECT_NEAR(c.rec_lengths[2], 0.1428571f, 1e-7);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.rec_angles[i], 90.0f, 1e-4);
    // Diagonals of the two metrics: the squared lengths, as 6 * 6 = 36, and their inverses, as 1 /
    // 36 = 0.0277778.
    const float gd[3] = {25, 36, 49}, gr[3] = {0.04f, 0.0277778f, 0.0204082f}, len[3] = {5, 6, 7};
    const float bl[3] = {0.2f, 0.1666667f, 0.1428571f};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(c.GD(i, j), i == j ? gd[i] : 0.0f, 1e-5);
        EXPECT_NEAR(c.GR(i, j), i == j ? gr[i] : 0.0f, 1e-7);
        EXPECT_NEAR(c.Cr_Orth_cel(i, j), i == j ? len[i] : 0.0f, 1e-5);
        EXPECT_NEAR(c.BL_M(i, j), i == j ? bl[i] : 0.0f, 1e-7);
      }
    EXPECT_EQ(c.volume_sigma, 0.0f);
    EXPECT_EQ(c.aux_words, (std::array<int32_t, 6>{}));
  }
}

TEST(CrystalCell, MonoclinicCell) {
  const cell_type c = make({5, 6, 7, 90, 100, 90});
  // V = 210 sin 100 = 210 * 0.9848078 = 206.8096.
  EXPECT_NEAR(c.volume, 206.8096f, 2e-4);
  // a* = 1 / (a sin beta) = 1 / (5 * 0.9848078), and c* likewise with 7. b* stays 1/6, since b is
  // perpendicular to both other axes.
  EXPECT_NEAR(c.rec_lengths[0], 0.2030853f, 2e-7);
  EXPECT_NEAR(c.rec_lengths[1], 0.1666667f, 1e-7);
  EXPECT_NEAR(c.rec_lengths[2], 0.1450609f, 2e-7);
  EXPECT_NEAR(c.rec_angles[0], 90.0f, 1e-4);
  // With b unique, beta* is the supplement of beta, 180 - 100 = 80.
  EXPECT_NEAR(c.rec_angles[1], 80.0f, 1e-4);
  EXPECT_NEAR(c.rec_angles[2], 90.0f, 1e-4);
}

// In every frame the cell vectors reproduce the metric, the frame is
// right-handed with det = V, GR is the inverse of GD, and B turns Miller
// indices into vectors of length 1/d whatever the frame.
TEST(CrystalCell, FramesReproduceTheMetric) {
  for (const params& p : cells)
    for (const char* f : frames) {
      SCOPED_TRACE(std::string(f) + " " + std::to_string(p.a) + " " + std::to_string(p.al) + " " +
                   std::to_string(p.be) + " " + std::to_string(p.ga));
      const cell_type c = make(p, f);
      // Fatal, since a cell that failed would only add noise from the checks below. The flag is
      // global and tells of the latest cell set.
      ASSERT_FALSE(err_crys) << err_crys_mess;
      ASSERT_EQ(c.CarType, f);
      const mat3d gd = metric_of(p);
      const double v = volume_of(p);
      // Widened before the determinant is taken, so that the cofactor products add no float
      // rounding of their own.
      const mat3d m = c.Cr_Orth_cel.as<double>();
      // The columns of Cr_Orth_cel are the cell vectors, and C^T C holds their dot products, which
      // do not depend on the orientation of the frame.
      cell_test::expect_near_rel(transpose(c.Cr_Orth_cel) * c.Cr_Orth_cel, gd, 2e-6, "CtC");
      cell_test::expect_near_rel(c.GD, gd, 2e-6, "GD");
      // The sign matters here: a left-handed frame would reproduce the metric just as well but
      // give -V.
      EXPECT_NEAR(det(m), v, 2e-6 * v);
      EXPECT_NEAR(c.volume, v, 2e-6 * v);
      EXPECT_NEAR(c.rec_volume, 1.0 / v, 2e-6 / v);
      cell_test::expect_near_rel(c.GR, invert_dp(gd), 1e-5, "GR");
      cell_test::expect_near_rel(c.Cr_Orth_cel * c.Orth_Cr_cel, mat3d::identity(), 1e-6, "C C^-1");
      cell_test::expect_near_rel(c.BL_M * c.BL_Minv, mat3d::identity(), 1e-6, "B B^-1");
      // B^T B is the reciprocal metric, and B is upper triangular: the
      // Busing-Levy frame, whatever the cell's own frame.
      cell_test::expect_near_rel(transpose(c.BL_M) * c.BL_M, invert_dp(gd), 1e-5, "BtB");
      // Exact zeros, not small remainders: the lower triangle must not hold rounding noise.
      EXPECT_EQ(c.BL_M(1, 0), 0.0f);
      EXPECT_EQ(c.BL_M(2, 0), 0.0f);
      EXPECT_EQ(c.BL_M(2, 1), 0.0f);
      // B^T B does not change when a row of B changes sign, so the sign needs a check of its own.
      EXPECT_GT(c.BL_M(0, 0), 0.0f);
      // In frame CA the matrix C is lower triangular, so its inverse transposed is upper
      // triangular and is B itself. In the other frames the two matrices differ by a rotation.
      if (std::string(f) == "CA") {
        EXPECT_EQ(c.BL_M, transpose(c.Orth_Cr_cel));
      }
      // The diagonal of the reciprocal metric holds the squared reciprocal lengths.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.rec_lengths[i], std::sqrt(invert_dp(gd)(i, i)), 1e-6);
    }
}

// Each frame puts the axes where its name says.
TEST(CrystalCell, FrameAxes) {
  // A triclinic cell is needed: right angles would make some of these elements zero whatever the
  // frame.
  const params p{3.46, 4.5, 6.87, 74, 94, 102};
  {
    // Column j holds the Cartesian components of cell vector j, so the zeros in column 2 put c
    // along z and the one in column 1 puts b in yz.
    const mat3f m = make(p, "CA").Cr_Orth_cel;  // c along z, b in yz
    EXPECT_EQ(m(0, 2), 0.0f);
    EXPECT_EQ(m(1, 2), 0.0f);
    EXPECT_EQ(m(0, 1), 0.0f);
  }
  {
    const mat3f m = make(p, "AB").Cr_Orth_cel;  // a along x, b in xy
    EXPECT_EQ(m(1, 0), 0.0f);
    EXPECT_EQ(m(2, 0), 0.0f);
    EXPECT_EQ(m(2, 1), 0.0f);
  }
  // Both codes share b along y and differ in which other axis is confined to a plane.
  for (const char* f : {"BC", "BA"}) {
    const mat3f m = make(p, f).Cr_Orth_cel;  // b along y
    EXPECT_EQ(m(0, 1), 0.0f) << f;
    EXPECT_EQ(m(2, 1), 0.0f) << f;
    if (std::string(f) == "BC") {
      EXPECT_EQ(m(2, 0), 0.0f);  // a in xy
    } else {
      EXPECT_EQ(m(0, 2), 0.0f);  // c in yz
    }
  }
}

TEST(CrystalCell, SmallAndNegativeAnglesMeanRightAngles) {
  const cell_type ref = make({5, 6, 7, 90, 90, 90});
  // Zero, negative and tiny angles are each replaced by 90, one by one: in (9e-6, 90, -1) the
  // first and last change and the middle one stays.
  for (const vec3f ang : {vec3f{{0, 0, 0}}, vec3f{{-30, 90, 90}}, vec3f{{9e-6f, 90, -1}}}) {
    cell_type c;
    set_crystal_cell({{5, 6, 7}}, ang, c);
    // The replacement is stored too, so the cell reports the angles it was computed with. The
    // results then equal those of the plain right-angled cell bit for bit.
    EXPECT_EQ(c.angles, (vec3f{{90, 90, 90}}));
    EXPECT_EQ(c.GD, ref.GD);
    EXPECT_EQ(c.Cr_Orth_cel, ref.Cr_Orth_cel);
    EXPECT_EQ(c.volume, ref.volume);
  }
}

TEST(CrystalCell, FrameCodes) {
  struct row {
    const char* code;
    const char* frame;
    bool error;
  };
  // One letter selects the frame that starts with it, in either case and after leading blanks. An
  // unknown single letter, an empty code and a blank one fall back to CA silently, while the
  // unknown pair XY falls back to CA and raises the error.
  const row rows[] = {{"a", "AB", false},   {"   a", "AB", false}, {"b", "BC", false}, {"c", "CA", false},
                      {"ba", "BA", false},  {"bA ", "BA", false}, {"q", "CA", false}, {"", "CA", false},
                      {"   ", "CA", false}, {"CAB", "CA", false}, {"XY", "CA", true}, {"a b", "AB", false}};
  for (const row& r : rows) {
    cell_type c;
    set_crystal_cell({{5, 6, 7}}, {{90, 100, 90}}, c, r.code);
    EXPECT_EQ(c.CarType, r.frame) << "'" << r.code << "'";
    EXPECT_EQ(err_crys, r.error) << "'" << r.code << "'";
    if (r.error) {
      EXPECT_EQ(err_crys_mess, "Invalid CarType in call to Get_Cryst_Orthog_Matrix. Reset to default");
      // The cell is complete all the same, in the default frame.
      EXPECT_EQ(c.Cr_Orth_cel, make({5, 6, 7, 90, 100, 90}).Cr_Orth_cel);
      EXPECT_EQ(c.BL_M, transpose(c.Orth_Cr_cel));
    }
  }
}

TEST(CrystalCell, SigmasAreStoredOnlyInPairs) {
  cell_type c;
  c.aux_words = {7, 7, 7, 7, 7, 7};
  // Length sigmas without angle sigmas are ignored altogether, and the cell is treated as one
  // given without sigmas, which also clears aux_words.
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, c, std::nullopt, vec3f{{0.1f, 0.1f, 0.1f}});
  EXPECT_EQ(c.length_sigmas, vec3f{});
  EXPECT_EQ(c.angle_sigmas, vec3f{});
  EXPECT_EQ(c.volume_sigma, 0.0f);
  EXPECT_EQ(c.aux_words, (std::array<int32_t, 6>{}));

  c.aux_words = {7, 7, 7, 7, 7, 7};
  // Angle sigmas that are all zero still complete the pair. The length sigmas are then stored and
  // aux_words is left alone.
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, c, std::nullopt, vec3f{{0.001f, 0.001f, 0.001f}}, vec3f{});
  EXPECT_EQ(c.length_sigmas, (vec3f{{0.001f, 0.001f, 0.001f}}));
  EXPECT_EQ(c.aux_words, (std::array<int32_t, 6>{7, 7, 7, 7, 7, 7}));
  EXPECT_GT(c.volume_sigma, 0.0f);

  // Plain propagation would give about 1.9e-4 here, yet the expected result is exactly zero:
  // sigmas this small count as none. The cell still held a positive volume_sigma from the call
  // before, so the old value must be overwritten.
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, c, std::nullopt, vec3f{{3e-6f, 3e-6f, 3e-6f}},
                   vec3f{{3e-6f, 3e-6f, 3e-6f}});
  EXPECT_EQ(c.volume_sigma, 0.0f);
}

// sigma_V^2 = sum over the six parameters of (dV/dp sigma_p)^2, the
// derivatives taken numerically from the volume of the metric.
TEST(CrystalCell, VolumeSigmaIsFirstOrderPropagation) {
  // In the order of the members of params: three lengths, then three angles in degrees.
  const double sig[6] = {0.002, 0.003, 0.004, 0.05, 0.1, 0.07};
  for (const params& p : cells) {
    double var = 0;
    for (int k = 0; k < 6; ++k) {
      params lo = p, hi = p;
      // Half the width of the central difference, whose error falls with h squared. Angles are
      // stepped in degrees and take a larger step than lengths.
      const double h = k < 3 ? 1e-5 : 1e-4;
      (&lo.a)[k] -= h;
      (&hi.a)[k] += h;
      // For an angle this is the change of volume per degree, so it multiplies a sigma in degrees
      // without a conversion to radians.
      const double dv = (volume_of(hi) - volume_of(lo)) / (2 * h);
      var += dv * sig[k] * dv * sig[k];
    }
    const double want = std::sqrt(var);
    cell_type c;
    set_crystal_cell({{float(p.a), float(p.b), float(p.c)}}, {{float(p.al), float(p.be), float(p.ga)}}, c,
                     std::nullopt, vec3f{{float(sig[0]), float(sig[1]), float(sig[2])}},
                     vec3f{{float(sig[3]), float(sig[4]), float(sig[5])}});
    EXPECT_NEAR(c.volume_sigma, want, 1e-4 * want) << p.a << " " << p.al << " " << p.be << " " << p.ga;
    // Recomputing from the stored cell must give the same bits, while the routine below starts
    // from bare parameters and is allowed some rounding.
    EXPECT_EQ(cell_volume_sigma(c), c.volume_sigma);
    float v = 0, sv = 0;
    volume_sigma_from_cell(c.lengths, c.angles, c.length_sigmas, c.angle_sigmas, v, sv);
    EXPECT_NEAR(v, c.volume, 1e-5 * c.volume);
    EXPECT_NEAR(sv, c.volume_sigma, 1e-6 * want);
  }
  // One angle sigma alone: 0.06365 for beta = 100(0.1).
  cell_type c;
  // dV/dbeta is 210 cos 100 = -36.47 per radian, and 0.1 degree is 0.00174533 radian, so the sigma
  // is 0.0636 in size.
  set_crystal_cell({{5, 6, 7}}, {{90, 100, 90}}, c, std::nullopt, vec3f{}, vec3f{{0, 0.1f, 0}});
  EXPECT_NEAR(c.volume_sigma, 0.06365f, 1e-5);
}

TEST(CrystalCell, AnglesThatCannotCloseACellAreRejected) {
  // Three angles close a cell if each is less than the sum of the other two and all together stay
  // below 360. The first two sets fail the former, as 60 + 60 < 150, and the third fails the
  // latter, as 120 + 120 + 130 = 370.
  for (const vec3f ang : {vec3f{{60, 60, 150}}, vec3f{{10, 10, 170}}, vec3f{{120, 120, 130}}}) {
    cell_type c;
    set_crystal_cell({{5, 6, 7}}, ang, c);
    EXPECT_TRUE(err_crys);
    EXPECT_EQ(err_crys_mess, " Bad cell parameters: the angles alpha, beta, gamma cannot close a cell ");
    // The rejected parameters stay in the cell, so a caller can still report them.
    EXPECT_EQ(c.lengths, (vec3f{{5, 6, 7}}));
    EXPECT_EQ(c.angles, ang);
    // The bare function has no error flag to check here and marks the impossible cell by NaN,
    // whereas recip gives zeros.
    EXPECT_TRUE(std::isnan(volume_from_cell({{5, 6, 7}}, ang)));
  }
  // The next good cell starts from a clear error pair.
  make({5, 6, 7, 90, 100, 90});
  EXPECT_FALSE(err_crys);
  EXPECT_EQ(err_crys_mess, "");
}

TEST(CrystalCell, ZeroLengthIsABadCell) {
  cell_type c;
  // The angles are fine but the volume is zero, which has a message of its own, apart from the one
  // for angles.
  set_crystal_cell({{5, 0, 7}}, {{90, 90, 90}}, c);
  EXPECT_TRUE(err_crys);
  EXPECT_EQ(err_crys_mess, " Bad cell parameters ");
  // Called for its effect on the global error state; the cell is dropped.
  make({5, 6, 7, 90, 90, 90});
  EXPECT_FALSE(err_crys);
}

TEST(CrystalCell, BareParameterRoutines) {
  const params p{3.46, 4.5, 6.87, 74, 94, 102};
  const cell_type c = make(p);
  vec3f rl, ra;
  float v = 0, rv = 0;
  // The bare routines are used without set_crystal_cell, so the error state is cleared by hand
  // first.
  init_err_crys();
  recip(c.lengths, c.angles, rl, ra, v, rv);
  EXPECT_FALSE(err_crys);
  // Exact equality: the bare routine and the full cell setup must agree to the last bit.
  EXPECT_EQ(rl, c.rec_lengths);
  EXPECT_EQ(ra, c.rec_angles);
  EXPECT_EQ(v, c.volume);
  EXPECT_EQ(rv, c.rec_volume);
  EXPECT_EQ(metrics(c.lengths, c.angles), c.GD);
  EXPECT_NEAR(volume_from_cell(c.lengths, c.angles), volume_of(p), 2e-6 * volume_of(p));

  // The outputs still hold the good values of the call above, so the zeros expected below show
  // that a failure overwrites them.
  recip({{5, 6, 7}}, {{60, 60, 150}}, rl, ra, v, rv);
  EXPECT_TRUE(err_crys);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(rl, vec3f{});
  init_err_crys();
  EXPECT_FALSE(err_crys);
}
