// Detector offsets: the offsets file, the corrected instrument and the two
// distortion corrections of a spot position.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "scratch_files.hpp"

using namespace tessaryne;
using laue_test::write_file;

namespace {

laue_diffractometer_type default_instrument() {
  laue_diffractometer_type d;
  init_laue_instrm(d);
  return d;
}

// The coefficients the offsets reader writes, new for each test as a new
// job holds them.
class Offsets : public ::testing::Test {
 protected:
  cheb_table cheb{};
  int32_t ncoeff = 8;
};

// The sum itself: -c1/2 + sum_k c_k T_k(t), T_k by the three-term recurrence.
double chebyshev_sum(const std::array<float, max_cheb_coeff>& c, int n, double t) {
  double s = -0.5 * c[0], tkm1 = 1.0, tk = t;
  for (int k = 1; k <= n; ++k) {
    s += c[static_cast<std::size_t>(k - 1)] * tk;
    const double next = 2.0 * t * tk - tkm1;
    tkm1 = tk;
    tk = next;
  }
  return s;
}

}  // namespace

TEST_F(Offsets, ComponentsAreNumberedFromOne) {
  instrument_offsets_type o;
  for (int k = 1; k <= 26; ++k) o(k) = static_cast<float>(k);
  EXPECT_EQ(o.dist, 1.0f);
  EXPECT_EQ(o.rod_z, 9.0f);
  EXPECT_EQ(o.orig_z, 11.0f);
  EXPECT_EQ(o.spindle, 12.0f);
  EXPECT_EQ(o.cell[0], 13.0f);
  EXPECT_EQ(o.cell_angles[2], 18.0f);
  EXPECT_EQ(o.orient[0], 19.0f);
  EXPECT_EQ(o.m_tilt, 22.0f);
  EXPECT_EQ(o.m_cross, 25.0f);
  EXPECT_EQ(o.spare, 26.0f);
  init_offsets(o);
  for (int k = 1; k <= 25; ++k) EXPECT_EQ(o(k), k >= 13 && k <= 18 ? float(k) : 0.0f) << k;
}

TEST_F(Offsets, FileWithTheRefinementsLabels) {
  const std::string path = write_file("labels.corr",
                                      "Title: offsets of image 1\n"
                                      "Cell    5.4307  5.4307  5.4307  90.0 90.0 90.0\n"
                                      "   Dist       0.25\n"
                                      "   m_Tilt     12\n"
                                      "   rOD_x      -0.5\n"
                                      "   Orig_x     40\n"
                                      "   orig_z     -4.6\n"
                                      "orient 1.5, -2.5 3.5\n"
                                      "  spindle   0.125  ! degrees\n");
  instrument_offsets_type o;
  o.orig_x = 7.0f;
  bool ok = false;
  read_offsets(path, o, ncoeff, cheb, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(o.dist, 0.25f);
  EXPECT_EQ(o.m_tilt, 12.0f);
  EXPECT_EQ(o.rod_x, -0.5f);
  // The origin the refinement wrote comes back.
  EXPECT_EQ(o.orig_x, 40.0f);
  EXPECT_EQ(o.orig_z, -4.6f);
  EXPECT_EQ(o.spindle, 0.125f);
  EXPECT_EQ(o.cell, (std::array<float, 3>{5.4307f, 5.4307f, 5.4307f}));
  EXPECT_EQ(o.cell_angles, (std::array<float, 3>{90, 90, 90}));
  EXPECT_EQ(o.orient, (std::array<float, 3>{1.5f, -2.5f, 3.5f}));
}

TEST_F(Offsets, ChebychevBlock) {
  const std::string path = write_file("cheb.corr",
                                      "  Chebychev   3\n"
                                      " 1 2 3   ! x coefficients\n"
                                      " 4 5 6   ! z coefficients\n"
                                      "   dist  0.5\n");
  instrument_offsets_type o;
  bool ok = false;
  cheb[0][5] = 9.0f;  // beyond the count: untouched
  read_offsets(path, o, ncoeff, cheb, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ncoeff, 3);
  EXPECT_EQ(cheb[0][0], 1.0f);
  EXPECT_EQ(cheb[0][1], 2.0f);
  EXPECT_EQ(cheb[0][2], 3.0f);
  EXPECT_EQ(cheb[1][0], 4.0f);
  EXPECT_EQ(cheb[1][1], 5.0f);
  EXPECT_EQ(cheb[1][2], 6.0f);
  EXPECT_EQ(cheb[0][5], 9.0f);
  EXPECT_EQ(o.dist, 0.5f);
}

TEST_F(Offsets, ASeriesMayRunOverSeveralLines) {
  const std::string path = write_file("cheb_lines.corr", "chebychev 4\n1 2\n3 4 ! x\n5\n6\n7 8\n");
  instrument_offsets_type o;
  bool ok = false;
  read_offsets(path, o, ncoeff, cheb, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ncoeff, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(cheb[0][static_cast<std::size_t>(k)], float(k + 1));
    EXPECT_EQ(cheb[1][static_cast<std::size_t>(k)], float(k + 5));
  }
}

TEST_F(Offsets, BadChebychevBlocksFailAndKeepTheCoefficients) {
  struct bad_case {
    const char* text;
    const char* message;
  };
  const bad_case cases[] = {
      {"chebychev 21\n1\n1\n", "at most 20"},  // more than the table holds
      {"chebychev many\n1 2\n3 4\n", "number of Chebychev coefficients"},
      {"chebychev -1\n", "number of Chebychev coefficients"},
      {"chebychev 2\n1 x\n3 4\n", "x series"},
      {"chebychev 2\n1 2\n3\n", "z series"},  // the file ends inside the z series
  };
  for (const auto& c : cases) {
    cheb[0] = {7, 7, 7};
    cheb[1] = {8, 8, 8};
    ncoeff = 8;
    instrument_offsets_type o;
    bool ok = true;
    testing::internal::CaptureStdout();
    read_offsets(write_file("bad_cheb.corr", std::string("dist 0.5\n") + c.text + "tilt_x 3\n"), o, ncoeff, cheb,
                 ok);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok) << c.text;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.text << out;
    EXPECT_EQ(ncoeff, 8) << c.text;
    EXPECT_EQ(cheb[0][0], 7.0f) << c.text;
    EXPECT_EQ(cheb[0][1], 7.0f) << c.text;
    EXPECT_EQ(cheb[1][0], 8.0f) << c.text;
    EXPECT_EQ(o.dist, 0.5f) << c.text;
    EXPECT_EQ(o.tilt_x, 0.0f) << c.text;
  }
}

TEST_F(Offsets, UnreadableFilesAndValues) {
  instrument_offsets_type o;
  o.dist = 3.0f;
  bool ok = true;
  read_offsets(laue_test::scratch("no_such.corr"), o, ncoeff, cheb, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(o.dist, 0.0f);

  read_offsets(write_file("bad_value.corr", "dist 0.5\ntilt_y abc\nnu_c 2\n"), o, ncoeff, cheb, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(o.dist, 0.5f);
  EXPECT_EQ(o.nu_c, 0.0f);

  // Keywords are whole first words of the first 15 columns.
  read_offsets(write_file("words.corr", "distance 9\n            dist 4\nm_tilts 1\nnu_c 2\n"), o, ncoeff, cheb, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(o.dist, 0.0f);
  EXPECT_EQ(o.m_tilt, 0.0f);
  EXPECT_EQ(o.nu_c, 2.0f);
}

// A file that gives no offsets as written is refused, with its line and
// why, never taken as offsets of zero or of no number; a keyword given
// again is read, and said.
TEST_F(Offsets, BadFilesAreRefusedAndSayWhy) {
  // The first bytes of a program, NULs among them.
  static constexpr char elf_head[] = "\x7f" "ELF\x02\x01\x01\0\0\0\x03\0\x3e\0\n\xff\xfe\xfd";
  struct bad_case {
    const char* what;
    std::string text;
    const char* why;
  };
  const bad_case cases[] = {
      {"no number", "dist nan\n", "line 1 \"dist nan\": its value cannot be read as a number"},
      {"infinite", "   m_Tilt 0\n   Orig_z  -inf\n", "line 2 \"Orig_z  -inf\": its value cannot be read as a number"},
      {"one value of many", "dist 0.5\ntilt_y abc\nnu_c 2\n", "line 2 \"tilt_y abc\": its value cannot be read as a number"},
      {"cell", "cell 5 5 nan 90 90 90\n", "line 1 \"cell 5 5 nan 90 90 90\": the six cell constants cannot be read as numbers"},
      {"count beyond the table", "chebychev 1000000\n1\n1\n",
       "line 1 \"chebychev 1000000\": 1000000 Chebychev coefficients, at most 20"},
      {"empty", "", "it holds no offsets: no line begins with a keyword of an offsets file"},
      {"another file", "TITLE a job\nSpGr P 1\n! dist 3\nIMAGE_FILES 1\n",
       "it holds no offsets: no line begins with a keyword of an offsets file"},
      {"bytes of no text", std::string(elf_head, sizeof elf_head - 1),
       "it holds no offsets: no line begins with a keyword of an offsets file"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    instrument_offsets_type o;
    bool ok = true;
    offsets_file_said said;
    testing::internal::CaptureStdout();
    read_offsets(write_file("bad.corr", c.text), o, ncoeff, cheb, ok, &said);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_EQ(said.refused, c.why);
  }
  // Neither a folder nor a device is read as a file.
  offsets_file_said said;
  instrument_offsets_type o;
  bool ok = true;
  read_offsets(tess_test::scratch_dir(), o, ncoeff, cheb, ok, &said);
  EXPECT_FALSE(ok);
  EXPECT_EQ(said.refused, "it is a folder, not a file");
  read_offsets("/dev/zero", o, ncoeff, cheb, ok, &said);
  EXPECT_FALSE(ok);
  EXPECT_EQ(said.refused, "it is a device or a pipe, not a file");

  read_offsets(write_file("twice.corr", "dist 0.1\n  Tilt_x 1\n   DIST 0.2\n"), o, ncoeff, cheb, ok, &said);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(said.refused.empty());
  EXPECT_EQ(o.dist, 0.2f);
  EXPECT_EQ(said.notes, std::vector<std::string>{"it gives dist 2 times: the last (line 3 \"DIST 0.2\") is taken"});
}

// Offsets read are corrections of the detector: each is bounded by what the
// detector measures, the cell a file gives by what the structure readers
// take, and the instrument with them must place spots.
TEST_F(Offsets, CorrectionsBeyondTheDetectorAreRefused) {
  const laue_diffractometer_type d = default_instrument();  // 159.155 mm, 800 x 400 mm, 4000 x 2000 pixels
  struct fault_case {
    int component;
    float value;
    const char* says;  // "" for offsets that serve
  };
  const fault_case cases[] = {
      {1, 1.0e30f, "its distance offset 1e+30 lies beyond 159.155 mm, the detector's distance"},
      {1, -159.155f, "the instrument with them: distance sample-detector 0.000 mm: it must be above 0"},
      {1, -159.0f, ""},
      {2, 181.0f, "its tilt offset Tilt_x 181 lies beyond 180 degrees"},
      {7, 801.0f, "its displacement offset rOD_x 801 lies beyond 800 mm, the detector's size"},
      {10, 4001.0f, "its origin offset orig_x 4001 lies beyond 4000 pixels, the detector's width"},
      {10, -4000.0f, ""},
      {11, 1.0e30f, "its origin offset orig_z 1e+30 lies beyond 2000 pixels, the detector's height"},
      {12, -361.0f, "its spindle offset -361 lies beyond 360 degrees"},
      {12, 359.5f, ""},
      {22, 18001.0f, "its distortion m_Tilt 18001 lies beyond 18000 hundredths of a degree"},
      {25, 1.5f, "its distortion m_Cross 1.5 lies beyond 1"},
      {13, 1.0e30f, "its cell: the cell length 1e+30 is no length from 0.01 to 100000 A"},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.component);
    instrument_offsets_type o;
    if (c.component == 13) o.cell = {1.0f, 5.0f, 5.0f}, o.cell_angles = {90.0f, 90.0f, 90.0f};
    o(c.component) = c.value;
    EXPECT_EQ(offsets_fault(d, o, 0, cheb), c.says);
  }
  instrument_offsets_type none;
  cheb[1][2] = 1.0e30f;
  EXPECT_EQ(offsets_fault(d, none, 2, cheb), "") << "beyond the count, a coefficient is not used";
  EXPECT_EQ(offsets_fault(d, none, 3, cheb),
            "its Chebychev coefficient 3 of z 1e+30 lies beyond 800 mm, the detector's size");
  // An instrument that cannot place spots itself (none read yet) is not the
  // offsets' fault: only what they measure alone is bounded.
  laue_diffractometer_type unread;
  none.orig_x = 1.0e6f;
  EXPECT_EQ(offsets_fault(unread, none, 0, cheb), "");
  none.spindle = 400.0f;
  EXPECT_EQ(offsets_fault(unread, none, 0, cheb), "its spindle offset 400 lies beyond 360 degrees");
}

TEST_F(Offsets, UpdateInstrumentAddsTheOffsets) {
  const auto d = default_instrument();
  laue_diffractometer_type c;
  update_instrument(d, instrument_offsets_type{}, c);
  EXPECT_TRUE(c.tilted);
  EXPECT_TRUE(c.displaced);
  EXPECT_EQ(c.shift_x, 0.0f);
  EXPECT_EQ(c.shift_z, 0.0f);
  EXPECT_EQ(c.dist, d.dist);
  EXPECT_EQ(c.rd, vorx::mat3f::identity());

  instrument_offsets_type o;
  o.dist = 1.5f;
  o.tilt_x = 90.0f;
  o.rod_y = 2.0f;
  o.orig_x = -2000.0f;
  o.orig_z = 999.0f;
  update_instrument(d, o, c);
  EXPECT_EQ(c.dist, d.dist + 1.5f);
  EXPECT_EQ(c.xo, 0.0f);
  EXPECT_EQ(c.zo, 1999.0f);
  EXPECT_EQ(c.rod[1], 2.0f);
  EXPECT_EQ(c.shift_x, d.shift_x);
  EXPECT_EQ(c.shift_z, d.shift_z);
  EXPECT_NEAR(c.rd(1, 2), -1.0f, 1e-6f);

  // The origin offsets move a calculated spot by as many pixels, on the
  // cylinder and on a flat plate, as the refinement's model moves it.
  for (const char* kind : {"Cyl", "Rec"}) {
    SCOPED_TRACE(kind);
    auto base = d;
    base.det_type = kind;
    calc_rd_rod(base);
    o = {};
    o.orig_x = 3.5f;
    o.orig_z = -2.25f;
    update_instrument(base, o, c);
    // Some reflections of a small cell, turned off the axes, on both.
    vorx::mat3f u{};
    vorx::set_rotation_matrix(vorx::vec3f{{20.0f, 35.0f, 50.0f}}, u);
    const vorx::mat3f ub = 0.15f * u;
    laue_ref_type r0, r1;
    for (int h = -3; h <= 3 && !(r0.status == 0 && r1.status == 0); ++h)
      for (int k = -3; k <= 3 && !(r0.status == 0 && r1.status == 0); ++k) {
        r0 = r1 = laue_ref_type{};
        r0.indices = r1.indices = vorx::vec3f{{float(h), float(k), 1.0f}};
        calc_laue_spot_xz_angles(base, r0, ub);
        calc_laue_spot_xz_angles(c, r1, ub);
      }
    float px0 = 0.0f, pz0 = 0.0f, px1 = 0.0f, pz1 = 0.0f;
    mil_to_pix(base, r0.x, r0.z, px0, pz0);
    mil_to_pix(c, r1.x, r1.z, px1, pz1);
    EXPECT_NEAR(px1 - px0, 3.5f, 1e-2f);
    EXPECT_NEAR(pz1 - pz0, -2.25f, 1e-2f);
  }

  // A flat detector is placed by its corrected distance and angles.
  auto rec = d;
  rec.det_type = "Rec";
  o = {};
  o.dist = -59.155f;
  o.gamma_c = 90.0f;
  o.rod_x = 5.0f;
  update_instrument(rec, o, c);
  EXPECT_NEAR(c.rod[0], 100.0f, 1e-3f);
  EXPECT_NEAR(c.rod[1], 0.0f, 1e-3f);
}

TEST_F(Offsets, ChebychevShiftIsTheSeriesAtThePosition) {
  const auto d = default_instrument();
  cheb_table c{};
  for (int k = 0; k < 7; ++k) {
    c[0][static_cast<std::size_t>(k)] = 0.3f * float(k + 1) * (k % 2 ? -1.0f : 1.0f);
    c[1][static_cast<std::size_t>(k)] = 0.1f / float(k + 1);
  }
  for (float x : {-400.0f, -250.0f, -1.0f, 0.0f, 123.4f, 399.0f, 400.0f})
    for (float z : {-200.0f, -37.5f, 0.0f, 150.0f}) {
      std::array<float, 2> shift{};
      corr_xz_chebychev({x, z}, d, 7, c, shift);
      EXPECT_NEAR(shift[0], chebyshev_sum(c[0], 7, x / 400.0), 2e-5) << x;
      EXPECT_NEAR(shift[1], chebyshev_sum(c[1], 7, z / 200.0), 2e-5) << z;
    }
}

TEST_F(Offsets, ChebychevEdgeCases) {
  const auto d = default_instrument();
  std::array<float, 2> shift{};
  cheb_table c{};
  c[0][0] = 1.0f;
  corr_xz_chebychev({0.0f, 0.0f}, d, 3, c, shift);
  EXPECT_NEAR(shift[0], -0.5f, 1e-6f);  // -0.5 + cos(pi/2)
  c[0] = {0.0f, 1.0f};
  corr_xz_chebychev({0.0f, 0.0f}, d, 3, c, shift);
  EXPECT_NEAR(shift[0], -1.0f, 1e-6f);  // cos(pi)
  // No terms: only the constant.
  c[0] = {2.0f, 1.0f};
  corr_xz_chebychev({100.0f, 0.0f}, d, 0, c, shift);
  EXPECT_EQ(shift[0], -1.0f);
  // Zero coefficients: zero shift everywhere.
  corr_xz_chebychev({100.0f, 50.0f}, d, 8, cheb_table{}, shift);
  EXPECT_EQ(shift[0], 0.0f);
  EXPECT_EQ(shift[1], 0.0f);
  // Beyond the limits the series is taken at the limit, never NaN.
  c[0] = {0.5f, 0.25f, 0.125f};
  std::array<float, 2> at_limit{}, beyond{};
  corr_xz_chebychev({400.0f, -200.0f}, d, 3, c, at_limit);
  corr_xz_chebychev({450.0f, -300.0f}, d, 3, c, beyond);
  EXPECT_EQ(beyond, at_limit);
}

TEST_F(Offsets, ChebychevDerivatives) {
  const auto d = default_instrument();
  cheb_table c{}, deriv{};
  std::array<float, 2> shift{};
  corr_xz_chebychev({100.0f, -50.0f}, d, 4, c, shift, &deriv);
  const double tx = 0.25, tz = -0.25;
  for (int k = 1; k <= 4; ++k) {
    const double want_x = std::cos(k * std::acos(tx)) - (k == 1 ? 0.5 : 0.0);
    const double want_z = std::cos(k * std::acos(tz)) - (k == 1 ? 0.5 : 0.0);
    EXPECT_NEAR(deriv[0][static_cast<std::size_t>(k - 1)], want_x, 1e-6) << k;
    EXPECT_NEAR(deriv[1][static_cast<std::size_t>(k - 1)], want_z, 1e-6) << k;
  }
}

TEST_F(Offsets, MosflmCorrection) {
  std::array<float, 2> xz{10.0f, 0.0f};
  corr_mosflm(100.0f, {100.0f, 0.0f, 0.0f, 0.0f}, xz);  // one degree of tilt
  EXPECT_NEAR(xz[0], 10.017453f, 1e-6f);
  EXPECT_EQ(xz[1], 0.0f);

  // No parameters: the position is kept.
  xz = {12.5f, -7.25f};
  corr_mosflm(159.155f, instrument_offsets_type{}.mosflm(), xz);
  EXPECT_EQ(xz, (std::array<float, 2>{12.5f, -7.25f}));

  // Twist, bulge and cross term together: f from x, z and the radius, x
  // gets the cross term times the new z.
  xz = {30.0f, 40.0f};
  corr_mosflm(200.0f, {10.0f, -20.0f, 5.0f, 0.01f}, xz);
  const double k = 1.7453292129831807e-4 / 200.0;
  const double f = 1.0 + k * (10.0 * 30 - 20.0 * 40 + 5.0 * 50);
  EXPECT_NEAR(xz[1], f * 40, 1e-5);
  EXPECT_NEAR(xz[0], f * 30 + 0.01 * f * 40, 1e-5);
}
