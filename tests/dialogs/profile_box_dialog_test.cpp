// Profile-box dialog: the two file-name forms, the profiles summed over the
// box, a reflection found through a multiple of its nodal indices, and the
// messages that keep the dialog open.
#include <filesystem>
#include <cmath>
#include <fstream>

#include "app/resources/dialog_fields.hpp"
#include "dialogs/profile_box_dialog.hpp"
#include "dialogs_fixture.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace fields = tessaryne::fields;

namespace simdialogs_test {
namespace {

// The stem runs up to the extension, and each number fills exactly four digits with leading zeros.
// What does not fit prints as asterisks: 12345 has five digits, and -3 would need a sign in front
// of its four.
TEST_F(simdialogs, ProfileFileNames) {
  EXPECT_EQ(square_file_name_pixels("run1.tif", 512, 1024, 60), "run1_0512-1024_0060.xys");
  EXPECT_EQ(square_file_name_pixels("run1.tif", 5, 17, 10), "run1_0005-0017_0010.xys");
  EXPECT_EQ(square_file_name_pixels("run1.tif", -3, 12345, 10), "run1_****-****_0010.xys");
  // Without an extension the stem comes out empty, so the image's name is dropped altogether.
  EXPECT_EQ(square_file_name_pixels("noext", 1, 2, 3), "_0001-0002_0003.xys");
  // A dot in a directory is no extension of the image's name.
  EXPECT_EQ(square_file_name_pixels("runs.v2/noext", 1, 2, 3), "_0001-0002_0003.xys");
  // With a real extension the directory stays in the result, so the profile lands beside its
  // image.
  EXPECT_EQ(square_file_name_pixels("runs.v2/run1.tif", 1, 2, 3), "runs.v2/run1_0001-0002_0003.xys");
  // The indices form pads nothing: 80 stays 80 and a minus sign is kept.
  EXPECT_EQ(square_file_name_hkl("run1.tif", {2, 0, -4}, 80), "run1_(2_0_-4)_80.xys");
}

// A 10 by 10 image whose pixel values spell out their own position, so that a sum shows which
// pixels went into it.
class profile_box : public simdialogs {
 protected:
  void SetUp() override {
    simdialogs::SetUp();
    // The dialog writes its files relative to the working directory, so the test moves into its
    // own folder and TearDown moves back.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    nrow = ncol = 10;
    n_img = img_n = 1;
    ASSERT_TRUE(data2d.allocate(nrow, ncol, 1));
    ASSERT_TRUE(file_im.allocate(1));
    ASSERT_TRUE(vref_list.allocate(1));
    ASSERT_TRUE(vref_list_set.allocate(1));
    file_im(1) = "img.tif";
    // The value is 100 * row + column, so 405 can only be row 4, column 5; swapped axes would
    // change the sums.
    for (int32_t x = 1; x <= ncol; ++x)
      for (int32_t z = 1; z <= nrow; ++z) data2d(z, x, 1) = 100 * z + x;
    // One millimetre per pixel from pixel 0.
    lauediff.np_h = lauediff.np_v = 10;
    // Ten pixels have nine steps between them, so 9 mm gives one millimetre a step.
    lauediff.dim_h = lauediff.dim_v = 9.0f;
    lauediff.xo = lauediff.zo = 0.0f;
    HKL_STRING.clear();
  }
  // These arrays are globals shared with other tests, so they are released here, and the old
  // directory is restored before the base class cleans up.
  void TearDown() override {
    std::filesystem::current_path(old_);
    data2d.release();
    file_im.release();
    vref_list.release();
    vref_list_set.release();
    simdialogs::TearDown();
  }
  // A file that cannot be opened gives an empty list, so the callers check the size before they
  // index.
  static std::vector<std::string> lines_of(const std::string& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::filesystem::path old_;
};

// A length of 2 reaches one pixel to either side of the centre: 4 to 6, three pixels in each
// direction.
TEST_F(profile_box, PixelCentreSumsRowsThenColumns) {
  h.type(fields::profile_box::dialog, fields::profile_box::x_centre, "5")
      .type(fields::profile_box::dialog, fields::profile_box::z_centre, "5")
      .type(fields::profile_box::dialog, fields::profile_box::length, "2")
      .push(fields::profile_box::dialog, 1);
  square_dialog();
  const std::vector<std::string> lines = lines_of("img_0005-0005_0002.xys");
  // Seven heading lines, then three vertical and three horizontal sums. A data line holds a
  // running number, the sum and its square root.
  ASSERT_EQ(lines.size(), 7u + 3u + 3u);
  EXPECT_EQ(lines[1], "# Profile around the point (     5     5) with extension Z:     4     6 and X:     4     6");
  EXPECT_EQ(lines[2], "# First Vertical with:     3 pixels and then Horizontal with:      3 pixels");
  EXPECT_EQ(lines[3], "# Npeaks:    0");
  EXPECT_EQ(lines[4], "Scattering variable:  Distance");
  // Row 4: 404 + 405 + 406; column 4: 404 + 504 + 604, as the fourth line.
  EXPECT_EQ(lines[7], vorx::fmt("(i6,2f12.4)", {1, 1215.0f, std::sqrt(1215.0f)}));
  EXPECT_EQ(lines[10], vorx::fmt("(i6,2f12.4)", {4, 1512.0f, std::sqrt(1512.0f)}));
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(151));
}

// Typing 2 2 0 finds the stored 4 4 0, while 3 0 1 is parallel to neither entry and raises the
// message.
TEST_F(profile_box, ReflectionFoundAsAMultipleOfItsNodalIndices) {
  vref_list_set(1) = true;
  laue_ref_list_type& v = vref_list(1);
  v.reflections.resize(2);
  v.count = 2;
  v.reflections[0].indices = {1.0f, 0.0f, 0.0f};
  v.reflections[1].indices = {4.0f, 4.0f, 0.0f};
  // At one millimetre per pixel from pixel 0 this position is column 6, row 3; the heading prints
  // the row first.
  v.reflections[1].x = 6.0f;
  v.reflections[1].z = 3.0f;
  h.type(fields::profile_box::dialog, fields::profile_box::reflection, "3 0 1")
      .type(fields::profile_box::dialog, fields::profile_box::length, "4")
      .push(fields::profile_box::dialog, 1);  // not visible: stays open
  h.type(fields::profile_box::dialog, fields::profile_box::reflection, "2 2 0").push(fields::profile_box::dialog, 1);
  square_dialog();
  const std::vector<std::string> boxes = box_texts();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Reflection (3 0 1) not found!");
  // The file name takes the indices found in the list, while the title line keeps the indices as
  // typed.
  const std::vector<std::string> lines = lines_of("img_(4_4_0)_4.xys");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TITLE: Vertical and horizontal profile for image: img.tif around reflection: 2 2 0");
  EXPECT_EQ(lines[1], "# Profile around the point (     3     6) with extension Z:     1     5 and X:     4     8");
}

// The image's list was never marked as set here, so the first push is refused and the second one
// closes the dialog.
TEST_F(profile_box, NoCentreKeepsTheDialogOpen) {
  h.type(fields::profile_box::dialog, fields::profile_box::reflection, "110")
      .push(fields::profile_box::dialog, 1)
      .push(fields::profile_box::dialog, 2);
  square_dialog();
  const std::vector<std::string> boxes = box_texts();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Reflections are not activated: save the current orientation!");
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(151));
}

}  // namespace
}  // namespace simdialogs_test
