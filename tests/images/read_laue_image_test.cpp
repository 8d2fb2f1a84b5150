// One detector image by the extension of its name: the forms matched, each
// layout's byte example, short and mis-sized files of every format, and
// the file units given back.
#include "images/read_laue_image.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "image_fixtures.hpp"
#include "images/binary_files.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace image_test;
using namespace tessaryne;

// Holds what one call left behind: the flag, the sizes passed in, the image and each line printed,
// so a test can check the message and the pixels of the same read.
struct laue_read {
  bool ok = false;
  int32_t nrow = 0, ncol = 0;
  std::vector<int32_t> image;
  std::vector<std::string> lines;
};

// Runs one read on an image filled with -9, a value no test file holds, so a pixel still at -9 was
// not written. The image gets at least one element, which keeps image[0] valid for an empty size,
// and the output is captured rather than shown.
laue_read read(const std::string& path, int32_t nrow, int32_t ncol, const read_laue_image_options& opt = {}) {
  laue_read r;
  r.nrow = nrow;
  r.ncol = ncol;
  r.image.assign(static_cast<std::size_t>(std::max(nrow * ncol, 1)), -9);
  r.lines = stdout_lines([&] { read_laue_image(path, r.nrow, r.ncol, r.image, r.ok, opt); });
  return r;
}

// create_directories accepts a folder that is already there, so this can be called again by any
// test; the constant below calls it once before the tests run.
std::string dir() {
  const std::string d = scratch("by_ext");
  std::filesystem::create_directories(d);
  return d;
}

// The scratch files of these tests live in their own folder.
const bool made_dir = !dir().empty();

// The same TIFF bytes go under each name, so only the name can decide between reading and
// refusing.
TEST(ReadLaueImage, ExtensionsMatchExactlyFromTheBaseName) {
  // The fixture takes width before height, the reader rows before columns: 2 wide and 1 high here
  // is read as 1 row of 2.
  const bytes_t tif = make_tiff(2, 1, {7, 8}, {text_tag(270, "note")});
  for (const char* name : {"image.TIFF", "image.tif", "image.TIF", "image.tiff"}) {
    std::string ext;
    read_laue_image_options opt;
    opt.extension = &ext;
    const laue_read r = read(write_bytes(std::string("by_ext/") + name, tif), 1, 2, opt);
    EXPECT_TRUE(r.ok) << name;
    EXPECT_EQ(r.image[1], 8) << name;
    // The extension comes back without its dot and in the case of the file name, "TIFF" for
    // image.TIFF.
    EXPECT_EQ("." + ext, std::filesystem::path(name).extension().string());
  }
  struct refused {
    std::string name;
    std::string line;
  };
  // A folder with a dot in its name: the search for the extension must stop at the base name, or
  // "old/image" would be taken for one.
  std::filesystem::create_directories(dir() + "/data.old");
  // Upper or lower case matches, a mixture such as Tif does not. The message shows five characters
  // of the extension, so tiffxx is printed as tiffx.
  const refused cases[] = {
      {"by_ext/image.Tif", " => Image file of unknown type, extension: Tif"},
      {"by_ext/image.tiffxx", " => Image file of unknown type, extension: tiffx"},
      {"by_ext/data.old/image", " => Image file without extension! "},
      {"by_ext/noext", " => Image file without extension! "},
  };
  for (const refused& c : cases) {
    const laue_read r = read(write_bytes(c.name, tif), 1, 2);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.lines, std::vector<std::string>{c.line}) << c.name;
    EXPECT_EQ(r.image[0], -9) << c.name;
  }
}

TEST(ReadLaueImage, HeaderlessLayouts) {
  // Six 16-bit values whose bytes differ in order: 00 01 is 1 with the high byte first and 256
  // with the low byte first, so the expected numbers below also fix the byte order of each layout.
  const bytes_t twelve{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0xFF, 0xFF, 0x80, 0x00};
  laue_read r = read(write_bytes("by_ext/p.raw", twelve), 2, 3);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.image, (std::vector<int32_t>{1, 2, 3, 4, 65535, 32768}));  // (1,1) (2,1) (1,2) ...

  // The .kcd values follow 4100 header bytes. These are filled with 0x33, so a read starting too
  // early would give 13107 (0x3333) instead of 256. The same twelve bytes are now low byte first
  // and run along the rows: the last pair, 80 00, is 128 at row 2, column 3.
  bytes_t kcd(4100, 0x33);
  for (unsigned char c : twelve) kcd.push_back(c);
  r = read(write_bytes("by_ext/p.KCD", kcd), 2, 3);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(px(r.image, 2, 1, 1), 256);
  EXPECT_EQ(px(r.image, 2, 1, 2), 512);
  EXPECT_EQ(px(r.image, 2, 1, 3), 768);
  EXPECT_EQ(px(r.image, 2, 2, 1), 1024);
  EXPECT_EQ(px(r.image, 2, 2, 2), 65535);
  EXPECT_EQ(px(r.image, 2, 2, 3), 128);

  // The .bn values are 32-bit floats along the rows, rounded to the nearest integer with halves
  // away from zero: 2.5 gives 3 and -2.5 gives -3. Negative values are kept.
  bytes_t bn;
  for (float f : {2.5f, -2.5f, 1.4f, -7.0f}) push_f32(bn, f);
  r = read(write_bytes("by_ext/p.bn", bn), 2, 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(px(r.image, 2, 1, 1), 3);
  EXPECT_EQ(px(r.image, 2, 1, 2), -3);
  EXPECT_EQ(px(r.image, 2, 2, 1), 1);
  EXPECT_EQ(px(r.image, 2, 2, 2), -7);

  // No header and no reordering: the values land in the image in file order, and 65535 must stay
  // positive, so the words are read as unsigned.
  bytes_t reo;
  for (uint32_t v : {1u, 2u, 65535u, 4u}) push16(reo, v);
  r = read(write_bytes("by_ext/p.IMG", reo), 2, 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.image, (std::vector<int32_t>{1, 2, 65535, 4}));
}

TEST(ReadLaueImage, BinLayoutAndItsWriters) {
  // 256 x 256 holds every 16-bit value once.
  std::vector<int32_t> all(65536);
  // Each pixel equals its own index, so a misplaced pixel and a wrongly converted value both show;
  // a signed read would turn 32768 into -32768.
  for (int k = 0; k < 65536; ++k) all[static_cast<std::size_t>(k)] = k;
  const std::string path = scratch("by_ext/all.bin");
  ASSERT_TRUE(write_simple_binary_image(path, 256, 256, all));
  laue_read r = read(path, 256, 256);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.image, all);

  std::vector<int32_t> back(6, -9);
  bool ok = false;
  ASSERT_TRUE(write_simple_binary_image(path, 2, 3, std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  // The file holds 2 x 3 and 3 x 2 is asked for. Both have 6 pixels, so the refusal must come from
  // comparing each size, not the product.
  read_simple_binary_image(path, 3, 2, back, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(back[0], -9) << "other sizes leave the image";
  // A missing .bin fails without a line, unlike the formats listed at the end of
  // ShortFilesOfEveryFormat, so a caller has only the flag to go by.
  r = read(scratch("by_ext/missing.bin"), 2, 3);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.lines.empty());
  r = read(path, 2, 3);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.image[5], 6);

  // Values outside 16 bits are written as 65535, negative ones included: 70000 is clamped, not
  // wrapped to 4464, and -1 gives FF FF too. 258 becomes 01 02, high byte first.
  ASSERT_TRUE(write_raw_binary_image(scratch("by_ext/w.raw"), 1, 3, std::vector<int32_t>{70000, -1, 258}));
  EXPECT_EQ(read_file(scratch("by_ext/w.raw")), (bytes_t{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02}));
  // The folder "no" does not exist and the writer does not make it, so the write reports failure.
  EXPECT_FALSE(write_raw_binary_image(scratch("by_ext/no/w.raw"), 1, 3, std::vector<int32_t>{1, 2, 3}));
}

// The .bin reader both image layers share: what it found, told apart for
// the callers' own messages, and an image left alone on every refusal.
TEST(ReadLaueImage, BinReaderOutcomes) {
  // The number of words is given apart from the sizes, so a header can promise more pixels than
  // follow. The words start at 40000, above the signed 16-bit range.
  const auto bin = [](const std::string& name, uint32_t rows, uint32_t cols, int words) {
    bytes_t b;
    push32(b, rows);
    push32(b, cols);
    for (int k = 0; k < words; ++k) push16(b, static_cast<uint32_t>(40000 + k));
    return write_bytes("by_ext/" + name, b);
  };
  // The sizes are those the caller asks for, not those in the file, and room is the length of the
  // array handed over.
  struct row {
    std::string path;
    int32_t nrow, ncol;
    std::size_t room;
    bin_image_status want;
    const char* why;
  };
  // Each case but the first and the good ones breaks one condition. In minus.bin the header bits
  // equal the -1 asked for, so equality alone would accept them; the sizes are refused before a
  // product of -2 could count pixels. Zero rows are a valid, empty image.
  const row rows[] = {
      {scratch("by_ext/none.bin"), 2, 3, 6, bin_image_status::missing, "no file"},
      {write_bytes("by_ext/head.bin", bytes_t{2, 0, 0, 0, 3}), 2, 3, 6, bin_image_status::no_sizes, "header cut"},
      {bin("sizes.bin", 2, 3, 6), 3, 2, 6, bin_image_status::other_sizes, "sizes swapped"},
      {bin("minus.bin", 0xffffffffu, 2, 0), -1, 2, 6, bin_image_status::other_sizes, "negative sizes, as asked"},
      {bin("room.bin", 2, 3, 6), 2, 3, 5, bin_image_status::array_too_small, "array of 5 for 6 pixels"},
      {bin("short.bin", 2, 3, 5), 2, 3, 6, bin_image_status::too_short, "5 words for 6 pixels"},
      {bin("good.bin", 2, 3, 6), 2, 3, 6, bin_image_status::read, "whole"},
      {bin("empty.bin", 0, 3, 0), 0, 3, 6, bin_image_status::read, "no pixels"},
  };
  for (const row& r : rows) {
    std::vector<int32_t> image(r.room, -9);
    const bin_image_result got = read_bin_image(r.path, r.nrow, r.ncol, image);
    EXPECT_EQ(got.status, r.want) << r.why;
    // No unit may stay connected to the file, whether the read succeeded or stopped at some check.
    EXPECT_EQ(vorx::unit_of_file(r.path), -1) << r.why;
    if (got.status == bin_image_status::read) {
      for (std::size_t k = 0; k < static_cast<std::size_t>(r.nrow * r.ncol); ++k)
        EXPECT_EQ(image[k], 40000 + static_cast<int32_t>(k)) << r.why;
    } else {
      EXPECT_EQ(image, std::vector<int32_t>(r.room, -9)) << r.why;
    }
  }
}

TEST(ReadLaueImage, MccdRowsReversed) {
  std::vector<uint16_t> pix{1, 2, 3, 4, 5, 6};  // 3 rows of 2
  image_conditions_type cond;
  read_laue_image_options opt;
  opt.conditions = &cond;
  // The rows 1 2, 3 4, 5 6 of the file become 5 6, 3 4, 1 2. The pair 2 and 501 of tag 1000
  // reaches the conditions as 501 / 2 = 250.5.
  laue_read r = read(write_bytes("by_ext/scan.MCCD", make_tiff(2, 3, pix, {rational_tag(1000, 2, 501)})), 3, 2, opt);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(px(r.image, 3, 3, 1), 1) << "the first row ends up last";
  EXPECT_EQ(px(r.image, 3, 3, 2), 2);
  EXPECT_EQ(px(r.image, 3, 1, 1), 5);
  EXPECT_FLOAT_EQ(cond.temp_initial, 250.5f);

  // A size mismatch is no image, whatever the width, and it is not flipped.
  r = read(write_bytes("by_ext/wide.mccd", make_tiff(5000, 1, {}, {})), 3, 2);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.lines.empty()) << "wide images are reported by the caller";
  // The width agrees and the height is 2 instead of 3, so the one line printed must name the
  // height.
  r = read(write_bytes("by_ext/small.mccd", make_tiff(2, 2, {1, 2, 3, 4}, {})), 3, 2);
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].substr(0, 39), " => ERROR: Wrong HEIGHT of the image. I");
}

TEST(ReadLaueImage, HbinFrameOneWithDirectory) {
  // Frames count from 1, so frame 1 holds 1000 to 1005 and a pixel from frame 2 would show as 2000
  // or more.
  auto pix = [](int f, int k) { return 1000 * f + k; };
  write_bytes("by_ext/img_001.hbin", make_hbin(2, 3, 2, {"Omega"}, {{10.0f}, {20.0f}}, pix));
  header_type hdr;
  hdr.title = "stale";
  std::string ext, text;
  read_laue_image_options opt;
  opt.header = &hdr;
  opt.extension = &ext;
  opt.comment_text = &text;
  const std::string directory = dir();
  opt.directory = directory;
  // The name has no folder of its own; the file is found only through opt.directory.
  laue_read r = read("img_001.hbin", 2, 3, opt);
  ASSERT_TRUE(r.ok) << testing::PrintToString(r.lines);
  EXPECT_EQ(ext, "hbin");
  EXPECT_EQ(r.image, (std::vector<int32_t>{1000, 1001, 1002, 1003, 1004, 1005}));
  EXPECT_EQ(hdr.title, "by hand");
  ASSERT_EQ(hdr.n_motors, 1);
  EXPECT_FLOAT_EQ(hdr.motor_value(1, 1), 10.0f);
  EXPECT_EQ(text.substr(0, 14), "Image Offset: ");

  // The file's 2 x 3 is checked against the 4 x 3 asked for before any pixel is stored, and both
  // sizes are printed.
  r = read("img_001.hbin", 4, 3, opt);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         " => Error: incompatible size of images, Instrument size:        4       3",
                         " => Image size (according to header),    Rows & Columns:        2       3"}));
  EXPECT_EQ(r.image[0], -9);
  EXPECT_EQ(hdr.n_motors, 0) << "the header given is emptied first";
}

TEST(ReadLaueImage, ShortFilesOfEveryFormat) {
  // Each file holds one value fewer than a 2 x 3 image needs (the .kcd
  // less than its header); the image is left untouched and the call says why.
  bytes_t ten(10, 1);
  bytes_t bin{2, 0, 0, 0, 3, 0, 0, 0};
  bin.insert(bin.end(), ten.begin(), ten.end());
  // A whole frame of six 16-bit pixels, then cut by two bytes, so just the last pixel is missing.
  bytes_t hbin = make_hbin(2, 3, 1, {}, {}, [](int, int k) { return k; });
  hbin.resize(hbin.size() - 2);
  // The directory first, then a strip of 10 bytes where 12 are needed.
  bytes_t tif = make_tiff(3, 2, {}, {short_tag(256, 3), short_tag(257, 2), long_tag(273, 64)}, 8, false);
  tif.resize(64 + 10, 0);
  struct short_file {
    const char* name;
    bytes_t bytes;
  };
  // The float file has 20 bytes, five values where six need 24.
  const short_file cases[] = {
      {"s.reo", ten}, {"s.img", ten},    {"s.raw", ten}, {"s.kcd", bytes_t(4000, 0)}, {"s.bn", bytes_t(20, 0)},
      {"s.bin", bin}, {"s.hbin", hbin}, {"s.tif", tif}, {"s.mccd", tif},
  };
  // The next free unit is noted first: if a failed read kept one open, the number handed out
  // afterwards would differ.
  const int32_t free_unit = vorx::get_logunit();
  for (const short_file& c : cases) {
    const laue_read r = read(write_bytes(std::string("by_ext/") + c.name, c.bytes), 2, 3);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_FALSE(r.lines.empty()) << c.name << ": no reason given";
    EXPECT_EQ(r.image, std::vector<int32_t>(6, -9)) << c.name;
    EXPECT_EQ(vorx::get_logunit(), free_unit) << c.name << ": a unit was kept";
    EXPECT_FALSE(vorx::unit_is_open(binary_files::bin_unit)) << c.name;
  }
  // A missing file of each kind fails too.
  for (const char* name : {"m.reo", "m.raw", "m.kcd", "m.bn", "m.hbin", "m.tif"}) {
    const laue_read r = read(scratch(std::string("by_ext/") + name), 2, 3);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_FALSE(r.lines.empty()) << name;
  }
}

TEST(ReadLaueImage, RepeatedReadsKeepUnitsFree) {
  const std::string raw = write_bytes("by_ext/u.raw", bytes_t(12, 0));
  // The header says 9 x 9, so every .bin read is refused while the .raw read, with its full 12
  // bytes, succeeds; both ways out of the reader are repeated.
  const std::string bin = write_bytes("by_ext/u.bin", bytes_t{9, 0, 0, 0, 9, 0, 0, 0});
  const int32_t free_unit = vorx::get_logunit();
  std::vector<int32_t> img(6);
  for (int k = 0; k < 600; ++k) {
    int32_t nr = 2, nc = 3;
    bool ok = false;
    stdout_lines([&] {
      read_laue_image(raw, nr, nc, img, ok);
      read_laue_image(bin, nr, nc, img, ok);
    });
    // The flag belongs to the second call, the refused .bin.
    ASSERT_FALSE(ok);
  }
  EXPECT_EQ(vorx::get_logunit(), free_unit);
}

}  // namespace
