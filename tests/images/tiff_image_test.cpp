// Detector TIFF reader: pixel orders, the header checks, the tags of the
// acquisition record, and the record printout.
#include "images/tiff_image.hpp"

#include <gtest/gtest.h>

#include "image_fixtures.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace image_test;
using tessaryne::image_conditions_type;
using tessaryne::read_tiff_image;

// Everything one read leaves behind. nrow and ncol go in as the size asked for and come back as
// the reader left them, so a test can see a size that was replaced by the file's own.
struct tiff_read {
  bool ok = false;
  int32_t nrow = 0, ncol = 0;
  std::vector<int32_t> image;
  image_conditions_type cond;
  std::vector<std::string> lines;
};

// Takes rows before columns, while make_tiff takes the width before the height: make_tiff(2, 3,
// ...) is read back with read(path, 3, 2).
tiff_read read(const std::string& path, int32_t nrow, int32_t ncol, bool column_order = false) {
  tiff_read r;
  r.nrow = nrow;
  r.ncol = ncol;
  // -7 cannot come from an unsigned 16-bit pixel, so finding it after a refusal shows that nothing
  // was stored there. The minimum of one element keeps image[0] valid for an empty size.
  r.image.assign(static_cast<std::size_t>(std::max(nrow * ncol, 1)), -7);
  r.lines = stdout_lines([&] { read_tiff_image(path, r.image, r.nrow, r.ncol, r.ok, r.cond, column_order); });
  // EXPECT and not ASSERT, because a fatal assertion needs a function returning void and this one
  // returns the result.
  EXPECT_FALSE(vorx::unit_is_open(tessaryne::tiff_unit)) << "unit 77 left open";
  return r;
}

TEST(TiffRead, RowAndColumnOrder) {
  // 3 rows of 2 columns holding 1..6; the last pixel 0xFFFF is unsigned.
  const std::string path = write_bytes("t_orders.tif", make_tiff(2, 3, {1, 2, 3, 4, 5, 0xFFFF}, {}));
  tiff_read r = read(path, 3, 2);
  ASSERT_TRUE(r.ok) << tessaryne::tiff_read_error_message;
  EXPECT_FALSE(tessaryne::tiff_read_error);
  // px takes the number of rows, then the row and column counted from 1. The plane holds one
  // column after the other, so (1, 2) of 3 rows is element 3.
  EXPECT_EQ(px(r.image, 3, 1, 1), 1);
  EXPECT_EQ(px(r.image, 3, 1, 2), 2);
  EXPECT_EQ(px(r.image, 3, 2, 1), 3);
  EXPECT_EQ(px(r.image, 3, 3, 2), 65535);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], " => TIFF image with      3 rows and      2 columns");

  // With column_order the file's values fill the plane as they come. 1, 2, 3 become the first
  // column, so (2, 1) holds 2 where the row order above gave 3.
  r = read(path, 3, 2, true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(px(r.image, 3, 1, 1), 1);
  EXPECT_EQ(px(r.image, 3, 2, 1), 2);
  EXPECT_EQ(px(r.image, 3, 3, 1), 3);
  EXPECT_EQ(px(r.image, 3, 1, 2), 4);
}

TEST(TiffRead, UnitHeldElsewhereIsLeftAlone) {
  // Another file open on unit 77: the image is read all the same, and that
  // file stays open where it was.
  const std::string other = write_bytes("t_other.txt", {'x'});
  // The reader is called directly in this test, as the helper read() expects unit 77 to be closed
  // afterwards and here it must stay open.
  ASSERT_EQ(vorx::open_unit(tessaryne::tiff_unit, other), 0);
  const std::string path = write_bytes("t_unit.tif", make_tiff(2, 1, {5, 6}, {}));
  std::vector<int32_t> img(2, -7);
  int32_t nrow = 1, ncol = 2;
  bool ok = false;
  image_conditions_type cond;
  // Taken before the read and compared after it: a unit still held by the reader would change the
  // next free number.
  const int32_t free_unit = vorx::get_logunit();
  stdout_lines([&] { read_tiff_image(path, img, nrow, ncol, ok, cond); });
  EXPECT_TRUE(ok) << tessaryne::tiff_read_error_message;
  EXPECT_EQ(img, (std::vector<int32_t>{5, 6}));
  EXPECT_TRUE(vorx::unit_is_open(tessaryne::tiff_unit));
  EXPECT_EQ(vorx::unit_file_name(tessaryne::tiff_unit), other);
  EXPECT_EQ(vorx::get_logunit(), free_unit) << "the unit used instead is given back";
  // Unit 77 has to be closed again, or the check in read() would fail in the tests that run after
  // this one.
  vorx::close_unit(tessaryne::tiff_unit);
}

TEST(TiffRead, LargerImageTransposes) {
  // Enough rows for several bands of the transposing read.
  const int w = 300, h = 517;
  std::vector<uint16_t> pix(static_cast<std::size_t>(w * h));
  // The largest value is 516 * 7 + 299 * 13 = 7499, so the modulo changes nothing at this size.
  // One row adds 7 and one column 13, so swapped indices show up: (1, 0) is 7 and (0, 1) is 13.
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) pix[static_cast<std::size_t>(i * w + j)] = static_cast<uint16_t>((i * 7 + j * 13) % 65536);
  const tiff_read r = read(write_bytes("t_large.tif", make_tiff(w, h, pix, {}, 64)), h, w);
  ASSERT_TRUE(r.ok) << tessaryne::tiff_read_error_message;
  // ASSERT stops at the first wrong pixel, which would otherwise be reported up to 155100 times.
  // The index i + h * j is the column-by-column place of a pixel that the file stores at i * w +
  // j.
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j)
      ASSERT_EQ(r.image[static_cast<std::size_t>(i + h * j)], (i * 7 + j * 13) % 65536) << i << "," << j;
}

TEST(TiffRead, StripLayouts) {
  const std::vector<uint16_t> pix{10, 20, 30, 40};
  // One strip anywhere in the file.
  tiff_read r = read(write_bytes("t_strip300.tif", make_tiff(2, 2, pix, {}, 300)), 2, 2);
  ASSERT_TRUE(r.ok) << tessaryne::tiff_read_error_message;
  EXPECT_EQ(px(r.image, 2, 2, 1), 30);

  // Two strips, offsets and counts in a blob: read as one block from 8.
  auto strips = [&](uint32_t first) {
    // Tag 273 is StripOffsets, here two 4-byte values. Their 8 bytes exceed the 4-byte value field
    // of a directory entry, so they go to the blob. Each strip is one row of two 16-bit pixels,
    // hence the step of 4 bytes.
    tiff_tag offs{273, 4, 2, 0, {}};
    push32(offs.blob, first);
    push32(offs.blob, first + 4);
    // With false as the last argument the directory is made from the tags listed here.
    // RowsPerStrip (278) and StripByteCounts (279) are absent, so the offsets are all the reader
    // has to go by.
    bytes_t b = make_tiff(2, 2, pix, {short_tag(256, 2), short_tag(257, 2), offs}, first, false);
    return b;
  };
  r = read(write_bytes("t_strips8.tif", strips(8)), 2, 2);
  ASSERT_TRUE(r.ok) << tessaryne::tiff_read_error_message;
  EXPECT_EQ(px(r.image, 2, 1, 2), 20);
  EXPECT_EQ(px(r.image, 2, 2, 2), 40);

  // The strips are just as contiguous as before, at 16 and 20, but without strip sizes the block
  // is accepted from offset 8 and refused from 16.
  r = read(write_bytes("t_strips16.tif", strips(16)), 2, 2);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(tessaryne::tiff_read_error);
  EXPECT_EQ(tessaryne::tiff_read_error_message,
            " => ERROR: For Multiple strip TIFF file, this routine can handle only MORLAXE TIFF format.");
  EXPECT_EQ(r.image[0], -7);

  // Two 16-bit strip offsets sit inside the entry itself.
  tiff_tag shorts{273, 3, 2, 8u | (12u << 16), {}};
  r = read(write_bytes("t_strips_short.tif", make_tiff(2, 2, pix, {short_tag(256, 2), short_tag(257, 2), shorts}, 8,
                                                         false)),
           2, 2);
  ASSERT_TRUE(r.ok) << tessaryne::tiff_read_error_message;
  EXPECT_EQ(px(r.image, 2, 2, 2), 40);
}

// Strips read each at its offset: stored in another order, with other data
// between them, their rows given by RowsPerStrip or by their byte counts.
// Layouts the rows and sizes of the directory do not account for are refused.
TEST(TiffRead, StripsAtTheirOffsets) {
  // An image of 3 rows of 2 columns whose pixel (r, c) is 10 r + c.
  const int w = 2, h = 3;
  // A single 4-byte value fits in the entry itself and must be put there; two or more go to the
  // blob, with the entry's count telling how many there are.
  auto array_tag = [](uint16_t tag, std::vector<uint32_t> values) {
    tiff_tag t{tag, 4, static_cast<uint32_t>(values.size()), 0, {}};
    if (values.size() == 1) t.value = values[0];
    else
      for (uint32_t v : values) push32(t.blob, v);
    return t;
  };
  struct layout_case {
    const char* why;
    std::vector<uint16_t> stored;  // the bytes from offset 8 on, as 16-bit values
    // Offsets count bytes from the start of the file and counts are strip sizes in bytes. As the
    // stored values begin at 8, offset 16 points to stored[(16 - 8) / 2], which is stored[4].
    std::vector<uint32_t> offsets, counts;
    int rows_per_strip;  // 0: no RowsPerStrip entry
    const char* refusal;  // nullptr: the image is read
  };
  // In the first case row 2 is at offset 16, stored[4], giving 21 and 22, and row 3 at 12,
  // stored[2], giving 31 and 32. In the third case the rows come from the sizes: at 4 bytes a row,
  // 8 and 4 bytes make 2 rows and 1 row.
  const layout_case cases[] = {
      {"rows stored 1, 3, 2", {11, 12, 31, 32, 21, 22}, {8, 16, 12}, {4, 4, 4}, 1, nullptr},
      {"other data between the strips", {11, 12, 21, 22, 0xDEAD, 0xBEEF, 31, 32}, {8, 20}, {8, 4}, 2, nullptr},
      {"rows per strip from the byte counts", {11, 12, 21, 22, 0, 31, 32}, {8, 18}, {8, 4}, 0, nullptr},
      {"one strip with its size", {11, 12, 21, 22, 31, 32}, {8}, {12}, 0, nullptr},
      {"a strip smaller than its rows", {11, 12, 21, 22, 31, 32}, {8, 16}, {8, 2}, 2,
       " => ERROR: TIF strip 2 holds 2 bytes, its rows need 4"},
      {"strips that do not cover the rows", {11, 12, 21, 22, 31, 32}, {8, 12}, {4, 4}, 1,
       " => ERROR: The TIF directory gives 2 strips, its 3 rows in strips of 1 need 3"},
      {"fewer sizes than strips", {11, 12, 21, 22, 31, 32}, {8, 12, 16}, {4, 4}, 1,
       " => ERROR: The TIF directory gives 2 strip sizes for 3 strips"},
      {"a strip past the end of the file", {11, 12, 21, 22, 31, 32}, {8, 5000}, {8, 4}, 2,
       " => ERROR: TIF image file too short for its pixels: "},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<tiff_tag> tags{short_tag(256, w), short_tag(257, h), short_tag(258, 16), short_tag(259, 1),
                               array_tag(273, c.offsets), short_tag(277, 1), array_tag(279, c.counts)};
    // The entry is left out for 0 and not written as 0, so the reader has to work out the rows
    // from the strip sizes.
    if (c.rows_per_strip) tags.push_back(short_tag(278, static_cast<uint32_t>(c.rows_per_strip)));
    const std::string path = write_bytes("t_strip_layout.tif", make_tiff(w, h, c.stored, tags, 8, false));
    // The same file is read in both orders, since a layout has to be accepted or refused whatever
    // the order of the plane.
    for (const bool column_order : {false, true}) {
      tiff_read r = read(path, h, w, column_order);
      if (c.refusal) {
        EXPECT_FALSE(r.ok);
        std::string want = c.refusal;
        // A refusal text ending in a blank stands for a message that goes on with the path, which
        // is known only at run time.
        if (want.back() == ' ') want += path;
        EXPECT_EQ(tessaryne::tiff_read_error_message, want.substr(0, tessaryne::tiff_read_error_message_length));
        EXPECT_EQ(r.image[0], -7) << "no pixel may be stored";
        continue;
      }
      ASSERT_TRUE(r.ok) << tessaryne::tiff_read_error_message;
      for (int row = 1; row <= h; ++row)
        for (int col = 1; col <= w; ++col) {
          // Column order fills the plane in file order: pixel k of the rows.
          const int k = (row - 1) + h * (col - 1);
          // For (2, 1) k is 1, the second pixel of the file, so 10 * (1 / 2 + 1) + 1 % 2 + 1 gives
          // 12. For (1, 2) k is 3, which gives 22.
          const int want = column_order ? 10 * (k / w + 1) + k % w + 1 : 10 * row + col;
          EXPECT_EQ(px(r.image, h, row, col), want) << row << "," << col << (column_order ? " column order" : "");
        }
    }
  }
}

TEST(TiffRead, RefusedFiles) {
  const std::vector<uint16_t> pix{1, 2, 3, 4};
  bytes_t mm = make_tiff(2, 2, pix, {});
  // The first two bytes are the byte order mark, and "MM" declares a big-endian file. It gets a
  // message of its own, apart from a mark that is no TIFF mark at all.
  mm[0] = mm[1] = 'M';
  bytes_t other = make_tiff(2, 2, pix, {});
  other[0] = 'X';
  bytes_t not42 = make_tiff(2, 2, pix, {});
  // The number 42 follows the byte order mark, low byte first in a little-endian file, so changing
  // byte 2 alone makes it 43.
  not42[2] = 43;
  bytes_t truncated = make_tiff(2, 2, pix, {}, 200);
  truncated.resize(150);  // the directory is lost: the file declares no size
  // The directory is whole, the strip lies past the end of the file.
  const bytes_t short_pixels =
      make_tiff(2, 2, {}, {short_tag(256, 2), short_tag(257, 2), long_tag(273, 1000)}, 8, false);
  auto with = [&](std::vector<tiff_tag> t) { return make_tiff(2, 2, pix, t, 8, false); };
  const std::vector<tiff_tag> base{short_tag(256, 2), short_tag(257, 2), long_tag(273, 8)};
  // Copies the base directory and adds one entry, so that the added tag is what sets the case
  // apart. The base itself is not changed from case to case.
  auto plus = [&](tiff_tag t) {
    std::vector<tiff_tag> v = base;
    v.push_back(t);
    return with(v);
  };
  struct refused {
    const char* name;
    bytes_t file;
    std::string message;
  };
  const refused cases[] = {
      {"r_mm.tif", mm, " => ERROR: File is not a Laue TIF"},
      {"r_other.tif", other, " => ERROR: File is not a TIF file"},
      {"r_not42.tif", not42, " => ERROR: File is not a valid TIF file"},
      {"r_bits8.tif", plus(short_tag(258, 8)), " => ERROR: Only 16 bits per sample TIF images can be read, this one has 8"},
      {"r_packbits.tif", plus(short_tag(259, 32773)),
       " => ERROR: Only uncompressed TIF images can be read, compression code: 32773"},
      {"r_rgb.tif", plus(short_tag(277, 3)),
       " => ERROR: Only one sample per pixel TIF images can be read, this one has 3"},
      {"r_nostrip.tif", make_tiff(2, 2, pix, {short_tag(256, 2), short_tag(257, 2)}, 8, false),
       " => ERROR: TIF file without strip offsets: "},
      // Signed or real samples would be read as counts of 0 to 65535.
      {"r_signed.tif", plus(short_tag(339, 2)),
       " => ERROR: Only TIF images of unsigned integers can be read, this one has SampleFormat 2 (signed integers)"},
      {"r_float.tif", plus(short_tag(339, 3)),
       " => ERROR: Only TIF images of unsigned integers can be read, this one has SampleFormat 3 (floating point)"},
      {"r_tiles.tif",
       with({short_tag(256, 2), short_tag(257, 2), short_tag(322, 16), short_tag(323, 16), long_tag(324, 8)}),
       " => ERROR: TIF images stored in tiles cannot be read, only images stored in strips"},
      {"r_short.tif", short_pixels, " => ERROR: TIF image file too short for its pixels: "},
  };
  for (const refused& c : cases) {
    const std::string path = write_bytes(c.name, c.file);
    // The error flag and message are shared state outside the result, holding the outcome of the
    // latest read. They must be compared before the next call.
    const tiff_read r = read(path, 2, 2);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_TRUE(tessaryne::tiff_read_error) << c.name;
    std::string want = c.message;
    if (want.back() == ' ') want += path;
    // The message keeps its field's characters, whatever the path's length.
    EXPECT_EQ(tessaryne::tiff_read_error_message, want.substr(0, tessaryne::tiff_read_error_message_length)) << c.name;
    EXPECT_EQ(r.image[0], -7) << c.name << ": no pixel may be stored";
  }
  // The early failures leave the record's defaults, file name included.
  const tiff_read r = read(write_bytes("r_mm2.tif", mm), 2, 2);
  EXPECT_EQ(r.cond.file_name, "No Name");
  EXPECT_EQ(r.nrow, 2);

  // A file that cannot be opened is reported in the same way as a bad one, by ok and the message.
  const tiff_read missing = read(scratch("no_such_image.tif"), 2, 2);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(tessaryne::tiff_read_error_message,
            (" => ERROR: Unable to open TIF image file: " + scratch("no_such_image.tif"))
                .substr(0, tessaryne::tiff_read_error_message_length));
  // A truncated file whose directory is gone reads as an image of no size.
  const tiff_read cut = read(write_bytes("r_cut.tif", truncated), 2, 2);
  EXPECT_FALSE(cut.ok);
  EXPECT_TRUE(tessaryne::tiff_read_error);
}

TEST(TiffRead, SizeMismatchReturnsFileSize) {
  const std::string path = write_bytes("t_size.tif", make_tiff(4000, 1000, {}, {}));
  // The width agrees and the height does not, so the message names the height. The caller's 2000
  // rows come back as the file's 1000, and nothing is printed.
  tiff_read r = read(path, 2000, 4000);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(tessaryne::tiff_read_error);
  EXPECT_EQ(tessaryne::tiff_read_error_message,
            "ERROR: Wrong HEIGHT of the image. In the inf file is defined   2000px but the tiff has actually   1000px.");
  EXPECT_EQ(r.nrow, 1000);
  EXPECT_EQ(r.ncol, 4000);
  EXPECT_TRUE(r.lines.empty());

  r = read(write_bytes("t_width.tif", make_tiff(3000, 2000, {}, {})), 2000, 4000);
  EXPECT_EQ(tessaryne::tiff_read_error_message,
            "ERROR: Wrong WIDTH of the image. In the inf file is defined   4000px but the tiff has actually   3000px.");
  EXPECT_EQ(r.ncol, 3000);
}

TEST(TiffRead, AcquisitionRecord) {
  // Both texts are longer than the record keeps: 60 characters are cut to 50, and 2000 to 1399,
  // one less than the limit named in the warning.
  const std::string sample(60, 's');
  const std::string comment(2000, 'c');
  const std::vector<tiff_tag> tags{
      text_tag(306, "2019:06:15 14:30:00"),
      text_tag(315, "ab"),  // count 3: inside the entry
      text_tag(316, "host.example"),
      text_tag(1002, sample),
      text_tag(270, comment),
      rational_tag(282, 50, 1),
      rational_tag(1000, 10, 2929),
      double_tag(1001, 301.25),
      rational_tag(1003, 2, 7),
      double_tag(1004, -12.5),
      short_tag(1005, 3),
      long_tag(1006, 70000),
      rational_tag(1008, 0, 5),  // first integer 0: the value is 0
      double_tag(1009, 310.0),
  };
  const std::string path = write_bytes("t_record.tif", make_tiff(2, 1, {5, 6}, tags));
  const tiff_read r = read(path, 1, 2);
  ASSERT_TRUE(r.ok) << tessaryne::tiff_read_error_message;
  const image_conditions_type& c = r.cond;
  // The date is rearranged from year:month:day and time to the time followed by day/month/year.
  EXPECT_EQ(c.date_time, "14:30:00 15/06/2019");
  EXPECT_EQ(c.user_name, "ab");
  EXPECT_EQ(c.host_name, "host.example");
  EXPECT_EQ(c.sample_name, std::string(50, 's'));
  EXPECT_EQ(c.comment, std::string(1399, 'c'));
  // The resolution is converted on reading: the 50 / 1 of the tag is kept as 200.
  EXPECT_EQ(c.x_resolution, 200);
  EXPECT_FLOAT_EQ(c.temp_initial, 292.9f);
  EXPECT_FLOAT_EQ(c.temp_final, 301.25f);
  EXPECT_FLOAT_EQ(c.exposition_time, 3.5f);
  EXPECT_FLOAT_EQ(c.spindle_angle, -12.5f);
  EXPECT_EQ(c.tag_1005, 3);
  EXPECT_EQ(c.tag_1006, 70000);
  // Tag 1007 is not in the list above, so this is the default. The 0 of temp_min below is a value
  // read from tag 1008, as the default there would be 293.
  EXPECT_EQ(c.tag_1007, 1);
  EXPECT_FLOAT_EQ(c.temp_min, 0.0f);
  EXPECT_FLOAT_EQ(c.temp_max, 310.0f);
  EXPECT_EQ(c.npix_h, 2);
  EXPECT_EQ(c.npix_v, 1);
  EXPECT_EQ(c.file_name, path.substr(0, 80));
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0].substr(0, 34), " => Warning: ASCII Tag at ioffset ");
  // Characters 34 to 45 hold the offset, which depends on how the file was laid out, so the text
  // is compared on both sides of it.
  EXPECT_EQ(r.lines[0].substr(46), " is longer than 1400 characters and will not be fully read.");
}

TEST(TiffRead, DefaultsWithoutPrivateTags) {
  const tiff_read r = read(write_bytes("t_plain.tif", make_tiff(1, 1, {9}, {})), 1, 1);
  ASSERT_TRUE(r.ok);
  const image_conditions_type& c = r.cond;
  EXPECT_EQ(c.host_name, "No Host");
  // The leading blank belongs to the default, which is why the printout test expects two blanks
  // after the colon.
  EXPECT_EQ(c.date_time, " 0-0-2010");
  EXPECT_EQ(c.user_name, "No user");
  EXPECT_EQ(c.sample_name, "Unknown");
  EXPECT_EQ(c.comment, "");
  EXPECT_FLOAT_EQ(c.temp_initial, 293.0f);
  EXPECT_FLOAT_EQ(c.temp_max, 293.0f);
  EXPECT_FLOAT_EQ(c.exposition_time, 1.0f);
  EXPECT_FLOAT_EQ(c.spindle_angle, 0.0f);
  EXPECT_EQ(c.x_resolution, 1);
  EXPECT_EQ(c.tag_1005, 1);
}

TEST(TiffRead, RecordPrintout) {
  image_conditions_type c;
  c.file_name = "img.tif";
  c.spindle_angle = 12.3456f;
  c.exposition_time = 600.0f;
  c.npix_h = 4000;
  const std::string path = scratch("t_icd.txt");
  vorx::unit_options o;
  o.action = vorx::unit_action::write;
  o.status = vorx::unit_status::replace;
  const int32_t unit = vorx::get_logunit();
  ASSERT_EQ(vorx::open_unit(unit, path, o), 0);
  tessaryne::write_icd(c, unit);
  // The unit must be closed before the file is read back, so that all lines have been written out.
  // The file is then read twice, for its start and for its length.
  vorx::close_unit(unit);
  std::vector<std::string> lines;
  std::istringstream in(std::string(reinterpret_cast<const char*>(read_file(path).data()), read_file(path).size()));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Angles and temperatures are printed with three decimals, 12.3456 as 12.346, and the exposition
  // time with one. The 2000 vertical pixels are the default, as the test sets npix_h alone.
  const std::vector<std::string> want{
      " => Image information from file: img.tif",
      "    Host_Name           : No Host",
      "    Time & Date         :  0-0-2010",
      "    User                : No user",
      "    Sample              : Unknown",
      "    Comment             : ",
      "    Spindle Angle       :   12.346",
      "    Exposition Time     :    600.0",
      "    Initial  Temperature:  293.000",
      "    Final    Temperature:  293.000",
      "    Minimal Temperature :  293.000",
      "    Maximal Temperature :  293.000",
      "    Number of pixels (H):   4000",
      "    Number of pixels (V):   2000",
  };
  EXPECT_EQ(lines, want);
}

TEST(RawImage, BigEndianColumnOrder) {
  // Two bytes a pixel, high byte first and no header: 0x80 0x00 is 32768, not -32768 or 128. The
  // values fill the plane in file order.
  const std::string path = write_bytes("t_be.raw", {0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0xFF, 0xFF, 0x80, 0x00});
  std::vector<int32_t> img(6, -1);
  EXPECT_TRUE(tessaryne::read_raw_image(path, 2, 3, img));
  EXPECT_EQ(img, (std::vector<int32_t>{1, 2, 3, 4, 65535, 32768}));
  // 2 by 4 pixels need 16 bytes and the file has 12, so this read must fail without storing the
  // pixels it could have had.
  std::vector<int32_t> big(8, -1);
  const int32_t free_before = vorx::get_logunit();
  // Starts as true so that the false expected below can come only from the call.
  bool ok = true;
  const auto lines = stdout_lines([&] { ok = tessaryne::read_raw_image(path, 2, 4, big); });
  EXPECT_FALSE(ok);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " => Raw file selected");
  EXPECT_EQ(big[0], -1);
  EXPECT_EQ(vorx::get_logunit(), free_before) << "the unit of the short file was released";
}

}  // namespace
