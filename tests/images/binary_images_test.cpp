// Raw binary images: the 16-bit words of counts above 32767 and back, and
// the size checks of the reader.
#include "images/binary_images.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "image_fixtures.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace tessaryne;

// Writes images with write_binary_image, inspects the bytes, and reads them back with
// read_binary_image. The file is two 32-bit sizes, rows then columns, followed by one 16-bit word
// per pixel in column order. A word keeps the low 16 bits of its count and is read back as
// unsigned, so 40000 is stored as -25536 and returns as 40000, while 70000 wraps to 4464. The
// reader prints the requested and the stored sizes, which is why its calls run under a stdout
// capture.
TEST(BinaryImages, CountsSurviveTheSixteenBitWords) {
  struct row { int32_t count; int16_t word; int32_t back; };
  const row rows[] = {{0, 0, 0},           {32767, 32767, 32767}, {32768, -32768, 32768},
                      {40000, -25536, 40000}, {65535, -1, 65535}, {70000, 4464, 4464}};
  std::vector<int32_t> image;
  for (const row& r : rows) image.push_back(r.count);
  const int32_t nrow = 2, ncol = 3;  // column after column: rows fastest
  const std::string path = image_test::scratch("counts.bin");
  ASSERT_TRUE(write_binary_image(path, nrow, ncol, image));
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 8u + 2u * image.size());
  int32_t sizes[2];
  std::memcpy(sizes, bytes.data(), 8);
  EXPECT_EQ(sizes[0], nrow);
  EXPECT_EQ(sizes[1], ncol);
  for (std::size_t i = 0; i < image.size(); ++i) {
    int16_t w = 0;
    std::memcpy(&w, bytes.data() + 8 + 2 * i, 2);
    EXPECT_EQ(w, rows[i].word) << rows[i].count;
  }
  // Words come back as 0 to 65535, so a -7 left over marks a pixel that was not filled.
  std::vector<int32_t> back(image.size(), -7);
  bool ok = false;
  testing::internal::CaptureStdout();
  read_binary_image(path, nrow, ncol, back, ok);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Nrow-input:     2 Ncol-input:     3\nNrow:     2 Ncol:     3\n");
  ASSERT_TRUE(ok);
  for (std::size_t i = 0; i < image.size(); ++i) EXPECT_EQ(back[i], rows[i].back) << rows[i].count;
}

TEST(BinaryImages, RefusedFiles) {
  const std::vector<int32_t> image(6, 5);
  const std::string path = image_test::scratch("sizes.bin");
  ASSERT_TRUE(write_binary_image(path, 2, 3, image));
  std::vector<int32_t> back(6, -7);
  bool ok = true;
  testing::internal::CaptureStdout();
  // 3 x 2 needs as many pixels as 2 x 3, so the byte count cannot tell them apart; the stored
  // sizes must be compared one by one.
  read_binary_image(path, 3, 2, back, ok);  // sizes swapped
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Nrow-input:     3 Ncol-input:     2\nNrow:     2 Ncol:     3\n");
  EXPECT_FALSE(ok);
  // The refusal comes before any pixel is stored.
  EXPECT_EQ(back, std::vector<int32_t>(6, -7));
  EXPECT_EQ(vorx::unit_of_file(path), -1) << "a file opened here is closed on every path";

  // A file held open elsewhere is read from its start and stays open.
  int st = 0;
  const int32_t unit = vorx::open_free_unit(path, {vorx::unit_action::read, vorx::unit_status::old,
                                                   vorx::unit_form::stream, 0, false}, st);
  ASSERT_GT(unit, 0);
  std::array<char, 4> skip{};
  // This moves the unit past the stored row count. A reader that went on from there would take 3
  // for the rows and refuse the file.
  vorx::read_bytes(unit, skip.data(), 4);
  testing::internal::CaptureStdout();
  read_binary_image(path, 2, 3, back, ok);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok);
  EXPECT_EQ(back, image);
  EXPECT_TRUE(vorx::unit_is_open(unit));
  // The reader left this unit open because the test had opened it, so closing it falls to the
  // test.
  vorx::close_unit(unit);

  // Fewer pixel bytes than the sizes promise.
  const std::string short_path = image_test::scratch("short.bin");
  {
    std::ofstream out(short_path, std::ios::binary);
    const int32_t sizes[2] = {2, 3};
    out.write(reinterpret_cast<const char*>(sizes), 8);
    // Four bytes are two pixels where 2 x 3 needs twelve bytes. The length is given because the
    // text contains zero bytes.
    out.write("\1\0\2\0", 4);
  }
  testing::internal::CaptureStdout();
  read_binary_image(short_path, 2, 3, back, ok);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);

  testing::internal::CaptureStdout();
  read_binary_image(image_test::scratch("missing.bin"), 2, 3, back, ok);
  // The size lines are printed after a successful open, so a missing file gives no output.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(ok);

  // An image array too small for the sizes is not written past.
  std::vector<int32_t> small(4, -7);
  testing::internal::CaptureStdout();
  read_binary_image(path, 2, 3, small, ok);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_EQ(small, std::vector<int32_t>(4, -7));
}

}  // namespace
