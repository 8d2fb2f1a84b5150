// The image-stack arrays of a job, the header of an image of the
// instrument and the writing of one .hbin file.
#include "images/series/hbinary_images.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <limits>
#include <string>
#include <vector>

#include "images/hbin_file.hpp"
#include "images/series/hbin_series.hpp"
#include "laue/job/job_state.hpp"
#include "tests/scratch_dir.hpp"
#include "tests/write_faults.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {
namespace {

namespace fs = std::filesystem;

// Makes the scratch folder but not a folder named inside leaf; FailuresArePrinted relies on this
// to get a path that cannot be opened.
std::string scratch(const std::string& leaf) {
  const fs::path dir = fs::path(tess_test::scratch_dir()) / "hbinary_scratch";
  fs::create_directories(dir);
  return (dir / leaf).string();
}

// Each test works on a job of its own.
struct stack_fixture : testing::Test {
  // GoogleTest builds a new fixture for each test, so the arrays start unallocated and nothing
  // carries over from one test to the next.
  job_state js;
  // Returns the printed text and hands the outcome back through result, so both can be checked for
  // one call.
  std::string reallocate_and_capture(bool& result) {
    testing::internal::CaptureStdout();
    result = reallocate_arrays(js);
    return testing::internal::GetCapturedStdout();
  }
};

using ReallocateArrays = stack_fixture;

TEST_F(ReallocateArrays, EveryArrayMadeAgainFromNothing) {
  js.n_img = 3;
  js.nrow = 4;
  js.ncol = 5;
  js.lauediff.name = "FIRST";
  bool made = false;
  EXPECT_EQ(reallocate_and_capture(made), "=> size(rw,cl) =    4    5\n");
  ASSERT_TRUE(made);
  EXPECT_EQ(js.data2d.nimg(), 3);
  EXPECT_EQ(js.mask2d.nrow(), 4);
  // The background is one image shared by the stack, so it stays at 1 while the data has 3.
  EXPECT_EQ(js.background2d.nimg(), 1);
  // Each image gets its own copy of the instrument; the last one is checked to show the copying
  // reaches the end.
  EXPECT_EQ(js.mod_ldiff(3).name, "FIRST");

  // Fill everything, change the instrument, and make the stack again.
  js.data2d(4, 5, 3) = 9;
  js.mask2d(1, 1, 1) = 1;
  js.background2d(2, 2) = 5;
  js.img_spdl(2) = 30.0f;
  js.img_gam_ang(1) = 4.0f;
  js.file_im(1) = "img.hbin";
  js.peak_list(2).n = 1;
  js.peak_list(2).peak.resize(1);
  js.vref_list(3).count = 1;
  js.vref_list(3).reflections.resize(1);
  js.vref_list_set(3) = true;
  js.mod_ldiff(1).dist = 1.0f;  // offsets applied to one image
  // A second name tells copies made by the next call from those of the first.
  js.lauediff.name = "SECOND";
  // The sizes have not changed, so this also shows that arrays of the right size are cleared
  // instead of being kept.
  ASSERT_EQ(reallocate_and_capture(made), "=> size(rw,cl) =    4    5\n");
  ASSERT_TRUE(made);
  EXPECT_EQ(js.data2d(4, 5, 3), 0);
  EXPECT_EQ(js.mask2d(1, 1, 1), 0);
  EXPECT_EQ(js.background2d(2, 2), 0);
  EXPECT_EQ(js.img_spdl(2), 0.0f);
  EXPECT_EQ(js.img_gam_ang(1), 0.0f);
  EXPECT_EQ(js.file_im(1), "");
  EXPECT_EQ(js.peak_list(2).n, 0);
  EXPECT_TRUE(js.peak_list(2).peak.empty());
  EXPECT_EQ(js.vref_list(3).count, 0);
  EXPECT_TRUE(js.vref_list(3).reflections.empty());
  EXPECT_FALSE(js.vref_list_set(3));
  // The instrument is copied again for each image, which drops the distance of 1.0 set for image 1
  // alone.
  for (int32_t j = 1; j <= 3; ++j) {
    EXPECT_EQ(js.mod_ldiff(j).name, "SECOND");
    EXPECT_EQ(js.mod_ldiff(j).dist, js.lauediff.dist);
  }
}

TEST_F(ReallocateArrays, NoImagesAndFailedAllocation) {
  // With no images the stack arrays must exist with size zero, which is not the same as
  // unallocated. The background does not depend on the image count and still gets 6 x 7 = 42
  // pixels.
  js.n_img = 0;
  js.nrow = 6;
  js.ncol = 7;
  bool made = false;
  EXPECT_EQ(reallocate_and_capture(made), "=> size(rw,cl) =    6    7\n");
  EXPECT_TRUE(made);
  EXPECT_TRUE(js.data2d.allocated());
  EXPECT_EQ(js.data2d.size(), 0u);
  EXPECT_EQ(js.img_spdl.size(), 0);
  EXPECT_EQ(js.background2d.size(), 42u);

  // A stack too large for any memory: the arrays before Data2D are new, the
  // ones after it keep what they held.
  js.img_spdl.allocate(2, 8.0f);
  js.n_img = 1000;
  // Each size fits a 32-bit integer, but 2e9 x 2e9 x 1000 = 4e21 pixels exceeds even a 64-bit
  // count. It must end as a failed allocation, not as a small wrapped size.
  js.nrow = 2000000000;
  js.ncol = 2000000000;
  // The sizes are printed in fields of six characters: 2000000000 does not fit and becomes stars,
  // 1000 is padded.
  EXPECT_EQ(reallocate_and_capture(made), "=> Error allocating Data2D for ****** x ****** x   1000 pixels\n");
  EXPECT_FALSE(made);
  // After a failure the arrays no longer agree: 1000 instruments, no data, 2 angles and the old
  // background. A caller must test the result before indexing by image number.
  EXPECT_EQ(js.mod_ldiff.size(), 1000);
  EXPECT_FALSE(js.data2d.allocated());
  EXPECT_EQ(js.img_spdl.size(), 2);
  EXPECT_EQ(js.img_spdl(1), 8.0f);
  EXPECT_EQ(js.background2d.size(), 42u);
}

TEST(MakeLaueHeader, DefaultInstrument) {
  laue_diffractometer_type ldiff;
  init_laue_instrm(ldiff);
  header_type h;
  h.n_environment = 3;  // whatever the record held is replaced
  h.title = "old";
  bool ok = false;
  testing::internal::CaptureStdout();
  // Called twice on one record: the second call must print the same length and leave the same
  // lists, so nothing is appended to what the first one made.
  make_laue_header(ldiff, {12.5f, 1.0f, 2.0f, 3.0f}, {10.0f, 11.0f, 12.0f, 0.5f, 2.0f}, h, ok);
  make_laue_header(ldiff, {12.5f, 1.0f, 2.0f, 3.0f}, {10.0f, 11.0f, 12.0f, 0.5f, 2.0f}, h, ok);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " => Suggested Header_Length:  1430\n => Suggested Header_Length:  1430\n");
  ASSERT_TRUE(ok);
  EXPECT_EQ(h.nrow, 2000);
  EXPECT_EQ(h.ncol, 4000);
  EXPECT_EQ(h.header_length, 1430);
  // A pixel size is the detector's extent divided by the steps between pixels, one fewer than the
  // pixels: 4000 columns give 3999 steps, 2000 rows give 1999.
  EXPECT_EQ(h.pixel_size_h, 800.0f / 3999.0f);
  EXPECT_EQ(h.pixel_size_v, 400.0f / 1999.0f);
  EXPECT_EQ(h.title, "");
  EXPECT_EQ(h.n_comment_items, 0);
  EXPECT_EQ(h.user_lc_date_time, "Default Laue Diffractometer as MORLAXE");
  EXPECT_EQ(h.instrument_name, "LAUE_DIFF");
  EXPECT_EQ(h.detector_type, "Cyl");
  EXPECT_EQ(h.colrow_order, "Column_Order");
  EXPECT_EQ(h.scan_type, "ACQ");
  EXPECT_EQ(h.nbits, 16);
  EXPECT_EQ(h.lambda_range[0], ldiff.lambda_min);
  EXPECT_EQ(h.lambda_range[1], ldiff.lambda_max);
  // Names and units are padded on the left to the longest of their list, 11 characters here. Code
  // that looks for a motor must therefore search within the name, as " Omega" does not equal
  // "Omega".
  EXPECT_EQ(h.environment_names,
            (std::vector<std::string>{"   Temp-set", " Temp-regul", "Temp-sample", "Magn. Field", "   Pressure"}));
  EXPECT_EQ(h.environment_units, (std::vector<std::string>{"Kelvin", "Kelvin", "Kelvin", " Tesla", "GPasc."}));
  EXPECT_EQ(h.motor_names, (std::vector<std::string>{" Omega", "  Motx", "  Moty", "  Motz"}));
  EXPECT_EQ(h.motor_units, (std::vector<std::string>{"Degrees", "     mm", "     mm", "     mm"}));
  EXPECT_EQ(h.environment_values, (std::vector<float>{10.0f, 11.0f, 12.0f, 0.5f, 2.0f}));
  // The motor values keep the order passed in, which is that of the names: Omega first, then the
  // three translations.
  EXPECT_EQ(h.motor_values, (std::vector<float>{12.5f, 1.0f, 2.0f, 3.0f}));

  const std::vector<std::string> comments = {"calculated image"};
  laue_header_texts texts;
  texts.comments = comments;
  texts.title = "Simulated";
  testing::internal::CaptureStdout();
  // The same record again, now with a title and one comment: the suggested length grows from 1430
  // to 1562.
  make_laue_header(ldiff, {}, {}, h, ok, texts);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " => Suggested Header_Length:  1562\n");
  EXPECT_EQ(h.title, "Simulated");
  EXPECT_EQ(h.comment_items, comments);
}

using WriteLaueHbinFile = stack_fixture;

TEST_F(WriteLaueHbinFile, WrittenThenReadBackWithItsOmega) {
  laue_diffractometer_type ldiff;
  init_laue_instrm(ldiff);
  header_type h;
  bool ok = false;
  testing::internal::CaptureStdout();
  make_laue_header(ldiff, {-37.25f, 0.0f, 0.0f, 0.0f}, {}, h, ok);
  testing::internal::GetCapturedStdout();
  std::vector<int32_t> image(static_cast<std::size_t>(h.nrow) * static_cast<std::size_t>(h.ncol));
  // The values run through the whole 16-bit range and repeat only after 65536 pixels, which is no
  // multiple of the 2000 rows, so neighbouring columns differ and a shifted column would show.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<int32_t>(i % 65536);
  const std::string name = scratch("laue_image.hbin");
  testing::internal::CaptureStdout();
  write_laue_hbin_file(name, h, image, ok);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(ok);

  header_type back;
  std::string mess;
  int32_t unit = -1;
  // On success the unit stays open for the pixel read that follows; closing it is left to the
  // caller.
  read_header_2d_image(name, 2000, back, ok, mess, unit);
  ASSERT_TRUE(ok) << mess;
  // No stored 16-bit value reads as -1, so a pixel that was skipped cannot pass for a read one.
  std::vector<int32_t> read(image.size(), -1);
  EXPECT_TRUE(read_binary_2d_image(unit, back, read, 1));
  vorx::close_unit(unit);
  EXPECT_EQ(read, image);
  // The spindle angle of an image is the motor whose name holds "Omega".
  int32_t omega = 0;
  // The last match wins, as in the series loader. Motors count from 1 and the vector from 0, hence
  // k - 1.
  for (int32_t k = 1; k <= back.n_motors; ++k)
    if (back.motor_names[static_cast<std::size_t>(k - 1)].find("Omega") != std::string::npos) omega = k;
  ASSERT_EQ(omega, 1);
  EXPECT_EQ(back.motor_value(omega, 1), -37.25f);
  EXPECT_EQ(back.motor_units[0], "Degrees");

  // Loaded as a series of the same instrument: one image, its spindle angle
  // the Omega passed in.
  js.lauediff = ldiff;
  bool dir_found = false;
  testing::internal::CaptureStdout();
  // The loader compares the size in the file with the job's instrument, so js.lauediff has to be
  // set before this call.
  read_laue_hbin_files(js, name, ok, dir_found);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok && dir_found);
  ASSERT_EQ(js.n_img, 1);
  EXPECT_EQ(js.img_spdl(1), -37.25f);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), js.data2d.image(1).begin()));
  EXPECT_EQ(js.n_hd, 1);
}

// A header of one frame and no items for an image of nrow x ncol.
header_type plain_header(int32_t nrow, int32_t ncol) {
  // The size is set between the two calls, so allocate_header works on a record that is already
  // complete. GoogleTest allows one capture of stdout at a time, so a test must call this before
  // starting its own.
  header_type h;
  init_header(h);
  h.nrow = nrow;
  h.ncol = ncol;
  testing::internal::CaptureStdout();
  allocate_header(h);
  testing::internal::GetCapturedStdout();
  return h;
}

// An image written over an older one on a disk that fills up: the older
// image is kept whole (a .hbin cut short would be read with frames
// missing), nothing half written is left, and the status says why.
TEST_F(WriteLaueHbinFile, AFullDiskKeepsTheOlderImage) {
  const header_type h = plain_header(64, 64);
  const fs::path dir = fs::path(scratch("full_disk")).parent_path() / "full_disk";
  // Leftovers of an earlier run would spoil the list of names checked at the end.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string name = (dir / "older.hbin").string(), older(5000, 'o');
  {
    // The inner block closes the stream, so all 5000 bytes are in the file before the limit
    // applies.
    std::ofstream f(name, std::ios::binary);
    f << older;
  }
  // 4096 pixels of two bytes make 8192 bytes, twice the limit below, so the write fails partway
  // even without counting the header.
  const std::vector<int32_t> image(64 * 64, 7);
  bool ok = true;
  vorx::file_write_status st;
  testing::internal::CaptureStdout();
  {
    // The limit lasts only for this block. It is set after the older file is made, because that
    // file's 5000 bytes would exceed it too.
    const tess_test::file_size_limit disk_full(4096);
    st = write_laue_hbin_file(name, h, image, ok);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_EQ(st.message(), "The file " + name + " was not written: File too large. The file that was there is kept as it was.");
  EXPECT_EQ(tess_test::file_text(name), older);
  // The older file must be the only name in the folder, so a partial file left under any other
  // name would fail here.
  EXPECT_EQ(tess_test::names_in(dir), std::set<std::string>{"older.hbin"});
}

TEST_F(WriteLaueHbinFile, FailuresArePrinted) {
  const header_type h = plain_header(1, 2);
  const std::vector<int32_t> image = {5, 70000};
  bool ok = true;

  const std::string nowhere = scratch("missing_dir/laue_image.hbin");
  testing::internal::CaptureStdout();
  write_laue_hbin_file(nowhere, h, image, ok);
  const std::string line = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  // The writer's message is cut to the 80 characters of this writer's text.
  const std::string mess = ("Write_Header_2D_Image -> Error opening the file: " + nowhere).substr(0, 80);
  // The path appears in full first; only the message after it is cut, so a long path can lose its
  // end there.
  EXPECT_EQ(line, "=> Problem writing the file: " + nowhere + " -> Error Message:" + mess + "\n");

  // A count 16 bits cannot hold: written saturated, reported.
  const std::string name = scratch("saturated.hbin");
  testing::internal::CaptureStdout();
  write_laue_hbin_file(name, h, image, ok);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "=> Problem writing the file: " + name +
                " -> Error Message:Intensity overflow! 16 bit is not enough to represent the image ... saturated va\n");
  // The flag is false although a complete file now exists: false does not mean that nothing was
  // written.
  EXPECT_FALSE(ok);
  header_type back;
  std::string m;
  int32_t unit = -1;
  read_header_2d_image(name, 2000, back, ok, m, unit);
  ASSERT_TRUE(ok);
  std::vector<int32_t> read(2);
  read_binary_2d_image(unit, back, read, 1);
  vorx::close_unit(unit);
  // 70000 was stored as the 16-bit maximum, and its neighbour 5 is unchanged.
  EXPECT_EQ(read, (std::vector<int32_t>{5, 65535}));
}

}  // namespace
}  // namespace tessaryne
