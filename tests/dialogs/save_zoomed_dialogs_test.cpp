// Save-zoomed-area dialogs: the area proposed, the raw image and the flat
// detector written beside it, and the JPEG pictures of one or every image.
#include "dialogs/save_zoomed_dialogs.hpp"

#include <filesystem>
#include <fstream>

#include "image_stack_fixture.hpp"
#include "laue/geometry/laue_instrument.hpp"

namespace dialogs_test {
namespace {

// The cases run each save dialog against a scripted user: the steps queued on h are played back
// once dlog_save_zoomed_img or dlog_save_zoomed_img_jpeg opens its dialog, so they must be queued
// before that call. The fixture gives the global detector known numbers, the tests set the zoom
// limits and the image stack, and the results are judged by the files left in dir_. The flat
// detector is read back with read_laue_instrm and compared with values worked out from the 800 mm
// cylinder.
TEST(save_zoomed_names, EndingIsCutInTheBaseNameOnly) {
  struct row {
    const char* typed;
    const char* want;
  };
  // A dot in a folder name is no ending: cutting "/data/v1.2/area" at its last dot would give
  // "/data/v1". Of several endings only the last goes, so "a.b.c" keeps "a.b".
  const row rows[] = {
      {"run12.bin", "run12"}, {"area", "area"}, {"a.b.c", "a.b"}, {"/data/v1.2/area", "/data/v1.2/area"},
      {"/data/v1.2/area.x", "/data/v1.2/area"}, {"", ""},
  };
  for (const row& r : rows) EXPECT_EQ(tessaryne::name_without_ending(r.typed), r.want) << r.typed;
}

class save_zoomed : public dialogs {
 protected:
  void SetUp() override {
    dialogs::SetUp();
    // The default instrument's detector: 800 x 400 mm on 4000 x 2000
    // pixels, cylindrical of radius 159.155 mm, origin in the middle.
    lauediff = laue_diffractometer_type{};
    lauediff.np_h = 4000;
    lauediff.np_v = 2000;
    lauediff.xo = 2000.0f;
    lauediff.zo = 1000.0f;
    lauediff.lambda_min = 0.8f;
    lauediff.lambda_max = 3.2f;
    lauediff.d_min = 0.7f;
  }
  std::string out(const std::string& name) const { return (dir_ / name).string(); }
  // The proposed field contents, read while the dialog is up.
  void read_proposal(int32_t dialog, std::array<int32_t, 4>& area, std::string* size = nullptr) {
    // This step runs later, inside the dialog call, and writes through references, so area and
    // size must outlive that call. Queue it ahead of the typing steps, or it reads the typed
    // values instead of the proposed ones.
    h.then([&area, dialog, size] {
      const int32_t fields[4] = {1186, 1182, 1183, 1184};
      for (int k = 0; k < 4; ++k) area[k] = std::stoi(kit::headless::harness::field_text(dialog, fields[k]));
      if (size) *size = kit::headless::harness::field_text(dialog, 1180);
    });
  }
};

TEST_F(save_zoomed, BinaryAreaWithItsFlatDetector) {
  make_stack(60, 80, {{}});
  xmin = -9.6f;
  xmax = 50.5f;
  ymin = 2.4f;
  ymax = 70.0f;
  std::array<int32_t, 4> proposed{};
  std::string size;
  read_proposal(127, proposed, &size);
  // The typed area reaches far beyond the 80 columns of the image, and the detector still follows
  // it. Both ends count: 1000 - 1 + 1 = 1000 columns and 500 rows.
  h.type(127, 1186, "1").type(127, 1182, "1000").type(127, 1183, "1").type(127, 1184, "500");
  h.type(127, 1185, out("run12.bin")).push(127, 1);
  dlog_save_zoomed_img();
  // Unclipped, halves away from zero.
  EXPECT_EQ(proposed, (std::array<int32_t, 4>{-10, 51, 2, 70}));
  // 4000 pixels span 3999 steps, which makes the pixel 800 / 3999 = 0.20005 mm.
  EXPECT_NEAR(std::stod(size), 800.0 / 3999.0, 1e-5);
  ASSERT_TRUE(std::filesystem::exists(out("run12.bin")));
  ASSERT_TRUE(std::filesystem::exists(out("run12.inf")));
  laue_diffractometer_type d;
  read_laue_instrm(out("run12.inf"), d);
  ASSERT_FALSE(error_laue_mod) << error_mess_laue_mod;
  EXPECT_NEAR(d.dim_h, 200.05f, 0.01f);
  // The horizontal pixel size serves both directions: 500 * 0.20005 = 100.025. A vertical size of
  // 400 / 1999 would give 100.05, outside the tolerance.
  EXPECT_NEAR(d.dim_v, 100.025f, 0.01f);
  EXPECT_EQ(d.np_h, 1000);
  EXPECT_EQ(d.np_v, 500);
  // The flat detector has its origin in the middle of the area, 1000 / 2 and 500 / 2, so its
  // limits in mm are plus and minus half its size.
  EXPECT_NEAR(d.xo, 500.0f, 1e-3f);
  EXPECT_NEAR(d.zo, 250.0f, 1e-3f);
  EXPECT_NEAR(d.x_min, -100.025f, 0.01f);
  EXPECT_NEAR(d.x_max, 100.025f, 0.01f);
  EXPECT_NEAR(d.z_min, -50.0125f, 0.01f);
  EXPECT_TRUE(det_type_is(d, "Rec"));
  EXPECT_EQ(d.name, "Flat Detector from img1.tif");
  EXPECT_FLOAT_EQ(d.lambda_max, 3.2f);
  // On a cylinder gamma is the arc length over the radius: columns 1 to
  // 1000 lie 399.9 to 200.1 mm off the origin, all on one side.
  const double g1 = 180.0 / M_PI * (1 - 2000) * 800.0 / 3999.0 / 159.155;
  const double g2 = 180.0 / M_PI * (1000 - 2000) * 800.0 / 3999.0 / 159.155;
  const double lo = std::min(std::fabs(g1), std::fabs(g2)), hi = std::max(std::fabs(g1), std::fabs(g2));
  // Either sign of gamma is accepted, but the whole area must fall on one side, about 72.0 to
  // 144.0 degrees, with both limits of the other side zero.
  if (d.gamma_m_min != 0.0f) {
    EXPECT_NEAR(d.gamma_m_min, -hi, 0.05);
    EXPECT_NEAR(d.gamma_m_max, -lo, 0.05);
    EXPECT_EQ(d.gamma_p_min, 0.0f);
    EXPECT_EQ(d.gamma_p_max, 0.0f);
  } else {
    EXPECT_NEAR(d.gamma_p_min, lo, 0.05);
    EXPECT_NEAR(d.gamma_p_max, hi, 0.05);
  }
  EXPECT_NEAR(std::fabs(d.tilt_z), std::fabs(d.gamma_c), 1e-4);
  // The centre of the area, column 1 + 1000 / 2.
  EXPECT_NEAR(std::fabs(d.gamma_c), 180.0 / M_PI * 1499.0 * 800.0 / 3999.0 / 159.155, 0.05);
}

TEST_F(save_zoomed, AreaAcrossTheBeamSplitsTheGammaLimits) {
  make_stack(60, 80, {{}});
  // The origin, column 2000 and row 1000, lies inside this area. The 500 columns on each side span
  // 100 mm, about 36 degrees of arc, so both gamma ranges start at zero and pass 10 degrees.
  h.type(127, 1186, "1500").type(127, 1182, "2500").type(127, 1183, "900").type(127, 1184, "1100");
  h.type(127, 1185, out("mid")).push(127, 1);
  dlog_save_zoomed_img();
  laue_diffractometer_type d;
  read_laue_instrm(out("mid.inf"), d);
  ASSERT_FALSE(error_laue_mod) << error_mess_laue_mod;
  EXPECT_EQ(d.gamma_p_min, 0.0f);
  EXPECT_GT(d.gamma_p_max, 10.0f);
  EXPECT_LT(d.gamma_m_min, -10.0f);
  EXPECT_EQ(d.gamma_m_max, 0.0f);
  EXPECT_LT(d.nu_min, 0.0f);
  EXPECT_GT(d.nu_max, 0.0f);
}

TEST_F(save_zoomed, CancelSavesNothing) {
  make_stack(60, 80, {{}});
  h.type(127, 1185, out("none")).push(127, 2);
  dlog_save_zoomed_img();
  h.type(153, 1185, out("none")).push(153, 2);
  dlog_save_zoomed_img_jpeg();
  EXPECT_TRUE(std::filesystem::is_empty(dir_) || !std::filesystem::exists(out("none.bin")));
  EXPECT_FALSE(std::filesystem::exists(out("none.inf")));
  EXPECT_FALSE(std::filesystem::exists(out("none.jpeg")));
}

TEST_F(save_zoomed, JpegOfEveryImageKeepsTheImageShown) {
  make_stack(30, 40, {{}, {}, {}});
  // With the second of three images shown, a loop that left the last one current would be caught
  // by the check of img_n below.
  img_n = 2;
  xmin = -5.0f;
  xmax = 60.0f;
  ymin = 3.0f;
  ymax = 20.0f;
  std::array<int32_t, 4> proposed{};
  read_proposal(153, proposed);
  // The typed ".jpg" is dropped before the image number and ".jpeg" are added, so "scan.jpg"
  // becomes "scan_001.jpeg".
  h.type(153, 1185, out("scan.jpg")).check(153, 1431, true).push(153, 1);
  dlog_save_zoomed_img_jpeg();
  // Clipped to the image when proposed.
  EXPECT_EQ(proposed, (std::array<int32_t, 4>{1, 40, 3, 20}));
  for (const char* f : {"scan_001.jpeg", "scan_002.jpeg", "scan_003.jpeg"})
    EXPECT_TRUE(std::filesystem::exists(out(f))) << f;
  EXPECT_EQ(img_n, 2);

  // Box 1431 is not ticked this time, and the single picture takes the typed name without a
  // number, although image 2 is shown.
  h.type(153, 1185, out("one")).push(153, 1);
  dlog_save_zoomed_img_jpeg();
  EXPECT_TRUE(std::filesystem::exists(out("one.jpeg")));
}

}  // namespace
}  // namespace dialogs_test
