// Direct-access binary files: offsets across records, orders, byte
// swapping, short files, the fixed unit, and the raw and TIFF writers.
#include "images/binary_files.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <set>

#include "image_fixtures.hpp"
#include "images/tiff_image.hpp"
#include "tests/write_faults.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace image_test;
using namespace tessaryne;

// Builds files byte by byte for the readers and checks the writers' output byte by byte, so
// expected numbers rest on the file layout and not on a matching partner. Images are flat
// column-major arrays, while the file may run by rows or by columns. Readers and writers share one
// fixed unit, binary_files::bin_unit, so a call that left it open would make the next one fail.
// Success comes back in ok and mess, and the 16-bit image writers clamp counts to 0 to 65535.
TEST(BinaryRead, OffsetAcrossRecordsBothOrders) {
  // 41 x 53 values from byte 4100 on: the range starts inside record 3 and
  // spans several records, the file ends in a short record.
  const int nr = 41, nc = 53;
  // The first value is 0, so a start one byte early would take in a filler byte and show. With
  // 2173 two-byte values the file has 8447 bytes: four full records of 2048 and a rest of 255.
  bytes_t b(4100, 0xEE);
  // The values pass 32767 at k = 886 (32782), so a word taken as signed would come out negative,
  // and they wrap at k = 1772 (65564 becomes 28).
  for (int k = 0; k < nr * nc; ++k) push16(b, static_cast<uint32_t>((k * 37) % 65536));
  b.push_back(0x55);  // a trailing byte beyond the data
  const std::string path = write_bytes("b_4100.bin", b);
  ASSERT_NE(b.size() % 2048, 0u);

  // No unsigned 16-bit word gives -1, so a skipped element stands out.
  std::vector<int32_t> img(static_cast<std::size_t>(nr * nc), -1);
  bool ok = false;
  std::string mess;
  read_binary_file_2d_16bits(path, 4100, nr, nc, img, ok, mess, {.column_order = true});
  ASSERT_TRUE(ok) << mess;
  EXPECT_EQ(mess, " Everything is OK");
  for (int k = 0; k < nr * nc; ++k) ASSERT_EQ(img[static_cast<std::size_t>(k)], (k * 37) % 65536) << k;

  read_binary_file_2d_16bits(path, 4100, nr, nc, img, ok, mess);
  ASSERT_TRUE(ok) << mess;
  // Row order: value k is element (k div ncol + 1, k mod ncol + 1).
  for (int k = 0; k < nr * nc; ++k) ASSERT_EQ(px(img, nr, k / nc + 1, k % nc + 1), (k * 37) % 65536) << k;
  EXPECT_FALSE(vorx::unit_is_open(binary_files::bin_unit));
}

TEST(BinaryRead, SmallOrdersAndSwapping) {
  // Unswapped, 12 34 is 0x3412 = 13330 and 00 80 is 0x8000 = 32768; swapped they are 0x1234 = 4660
  // and 0x0080 = 128. FF FF reads the same either way.
  const std::string path = write_bytes("b_2x3.bin", {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x80, 4, 0, 5, 0, 6, 0});
  std::vector<int32_t> img(6);
  bool ok = false;
  std::string mess;
  read_binary_file_2d_16bits(path, 0, 2, 3, img, ok, mess, {.column_order = true});
  ASSERT_TRUE(ok);
  EXPECT_EQ(img, (std::vector<int32_t>{13330, 65535, 32768, 4, 5, 6}));  // (1,1) (2,1) (1,2) ...
  read_binary_file_2d_16bits(path, 0, 2, 3, img, ok, mess);
  ASSERT_TRUE(ok);
  // Row order fills (1,1) (1,2) (1,3) (2,1) ...: in storage (2,1) is second.
  EXPECT_EQ(img, (std::vector<int32_t>{13330, 4, 65535, 5, 32768, 6}));
  read_binary_file_2d_16bits(path, 0, 2, 3, img, ok, mess, {.column_order = true, .swap = true});
  ASSERT_TRUE(ok);
  EXPECT_EQ(img, (std::vector<int32_t>{4660, 65535, 128, 1024, 1280, 1536}));

  std::vector<int32_t> one(6);
  // The offset counts bytes, not values: 2 skips one word and leaves FF FF and 00 80 to be
  // swapped.
  read_binary_file_1d_16bits(path, 2, 2, one, ok, mess, true);
  ASSERT_TRUE(ok);
  EXPECT_EQ(one[0], 65535);
  EXPECT_EQ(one[1], 128);
}

TEST(BinaryRead, ThirtyTwoBitValues) {
  bytes_t le, be;
  const int32_t ints[] = {-5, 70000, 1, -2147483647 - 1};
  const float reals[] = {1.5f, -2.25f, 3.0e10f, 0.0f};
  for (int32_t v : ints) push32(le, static_cast<uint32_t>(v));
  for (float f : reals) push_f32(be, f, true);
  const std::string pl = write_bytes("b_i32.bin", le), pb = write_bytes("b_r32.bin", be);
  bool ok = false;
  std::string mess;
  std::vector<int32_t> iv(4);
  read_binary_file_1d_32bits(pl, 0, 4, iv, ok, mess);
  ASSERT_TRUE(ok);
  EXPECT_EQ(iv, (std::vector<int32_t>(std::begin(ints), std::end(ints))));
  // The file order fills (1,1) (1,2) (2,1) (2,2), so in column-major storage the middle two values
  // change places.
  read_binary_file_2d_32bits(pl, 0, 2, 2, iv, ok, mess);  // row order
  ASSERT_TRUE(ok);
  EXPECT_EQ(iv, (std::vector<int32_t>{-5, 1, 70000, -2147483647 - 1}));

  std::vector<float> rv(4);
  read_binary_file_1d_32bitsr(pb, 0, 4, rv, ok, mess, true);
  ASSERT_TRUE(ok);
  EXPECT_EQ(rv, (std::vector<float>(std::begin(reals), std::end(reals))));
  read_binary_file_2d_32bitsr(pb, 0, 2, 2, rv, ok, mess, {.column_order = false, .swap = true});
  ASSERT_TRUE(ok);
  EXPECT_EQ(rv, (std::vector<float>{1.5f, 3.0e10f, -2.25f, 0.0f}));
  // Without swapping the same bytes read as the byte-reversed values.
  read_binary_file_1d_32bitsr(pb, 0, 1, rv, ok, mess);
  // 1.5f is 0x3FC00000, stored here as 3F C0 00 00. The bits are compared because the reversed
  // pattern is a tiny subnormal float.
  EXPECT_EQ(std::bit_cast<uint32_t>(rv[0]), 0x0000C03Fu);
}

TEST(BinaryRead, FailuresReleaseTheUnit) {
  const std::string empty = write_bytes("b_empty.bin", {});
  const std::string good = write_bytes("b_good.bin", bytes_t(16, 1));
  // The -3 filler shows whether a failed read touched the caller's array.
  std::vector<int32_t> img(4096, -3);
  bool ok = true;
  std::string mess;
  read_binary_file_1d_16bits(empty, 0, 4096, img, ok, mess);
  EXPECT_FALSE(ok);
  EXPECT_EQ(mess, " Error reading in file: " + empty);
  EXPECT_EQ(img[0], -3);
  read_binary_file_1d_16bits(good, 0, 8, img, ok, mess);
  EXPECT_TRUE(ok) << mess;
  EXPECT_EQ(img[0], 257);

  // A file one value short, at an offset: refused, not filled with zeros.
  read_binary_file_2d_16bits(good, 6, 2, 3, img, ok, mess);
  // Six values from byte 6 need bytes 6 to 17, but the last byte is 15.
  EXPECT_FALSE(ok);
  EXPECT_EQ(mess, " Error reading in file: " + good);

  // No values asked: success, but the file must exist.
  read_binary_file_2d_16bits(empty, 0, 0, 5, img, ok, mess);
  EXPECT_TRUE(ok);
  read_binary_file_2d_16bits(scratch("b_missing.bin"), 0, 0, 5, img, ok, mess);
  EXPECT_FALSE(ok);
  EXPECT_EQ(mess, " Error opening file: " + scratch("b_missing.bin"));

  // A bad range: the two console lines and the reading message.
  const auto lines = stdout_lines([&] { read_binary_file_1d_16bits(good, -2, 1, img, ok, mess); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(mess, " Error reading in file: " + good);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "** READ_BIN_FILE Error: Bad START_BYTE or END_BYTE");
  EXPECT_FALSE(vorx::unit_is_open(binary_files::bin_unit));

  // Unit 111 held by someone else: refused, and that file stays open.
  ASSERT_EQ(vorx::open_unit(binary_files::bin_unit, good), 0);
  const auto busy = stdout_lines([&] { read_binary_file_1d_16bits(good, 0, 1, img, ok, mess); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(mess, " Error opening file: " + good);
  EXPECT_EQ(busy, (std::vector<std::string>{"** OPEN_BIN_FILE error: File already opened.",
                                            "** Only one file can be opened at a time."}));
  EXPECT_TRUE(vorx::unit_is_open(binary_files::bin_unit));
  // The writer needs the same unit, so it is refused as well and returns 1.
  EXPECT_EQ(write_bin_file(scratch("b_w.bin"), bytes_t(4), 4), 1);
  // The refused calls left the unit alone, so it is freed here for the tests that follow.
  vorx::close_unit(binary_files::bin_unit);
}

TEST(BinaryRead, RecordCacheAcrossCalls) {
  bytes_t b;
  for (int k = 0; k < 3000; ++k) push16(b, static_cast<uint32_t>(k));
  const std::string path = write_bytes("b_cache.bin", b);
  // The reader object carries the cached record from call to call. Working at this level, the test
  // must open and close the file itself.
  bin_reader rd;
  ASSERT_EQ(open_bin_file(rd, path), 0);
  // Two ranges that share record 2: the second takes it from the cache.
  unsigned char d1[8192], d2[100];
  // Range ends are inclusive and records count from 1: bytes 1000 to 3999 lie in record 1 (0 to
  // 2047) and record 2 (2048 to 4095).
  ASSERT_EQ(read_bin_file(rd, d1, 1000, 3999), 0);
  EXPECT_EQ(rd.last_rec, 2);
  // Bytes 4000 to 4095 belong to record 2 and the last four to record 3, so cached and newly read
  // bytes must join without a gap.
  ASSERT_EQ(read_bin_file(rd, d2, 4000, 4099), 0);
  // Value k sits at byte 2k, so byte 1000 holds 500 and byte 3998 holds 1999.
  EXPECT_EQ(read_bin_short(d1, false), 500);
  EXPECT_EQ(read_bin_short(d1 + 2998, false), 1999);
  EXPECT_EQ(read_bin_short(d2, false), 2000);
  // 2000 is 0x07D0. Swapped it is negative as a signed short, hence the cast.
  EXPECT_EQ(static_cast<uint16_t>(read_bin_short(d2, true)), 0xD007);
  // The record holding the end of a range may be short; past the file, not.
  EXPECT_EQ(read_bin_file(rd, d2, 5990, 6050), 0);
  // The file has 6000 bytes. Byte 6050 above still falls in record 3, which starts at 4096, but
  // byte 8000 falls in record 4, which does not exist.
  EXPECT_EQ(read_bin_file(rd, d1, 1000, 8000), 1);
  close_bin_file();

}

TEST(BinaryWrite, RawWithHeaderAndWithout) {
  // -5 and 70000 lie outside the 16-bit range and are written as 0 and 65535; 258 is 0x0102 and
  // shows the byte order.
  const std::vector<int32_t> img{-5, 70000, 3, 258};  // 2 x 2, column-major
  bool ok = false;
  std::string mess;
  const std::string path = scratch("w_hdr.bin");
  write_binary_file_2d_16bits(path, 2, 2, img, ok, mess);
  ASSERT_TRUE(ok);
  EXPECT_EQ(mess, " Everything is OK");
  // Row order: (1,1) (1,2) (2,1) (2,2) = -5 3 70000 258.
  EXPECT_EQ(read_file(path), (bytes_t{'I', 'I', 42, 0, 16, 0, 0, 0, 0, 0, 3, 0, 0xFF, 0xFF, 2, 1}));
  // The big_endian option turns the header fields round along with the pixels and changes the mark
  // from II to MM.
  write_binary_file_2d_16bits(path, 2, 2, img, ok, mess, {.column_order = true, .big_endian = true});
  EXPECT_EQ(read_file(path), (bytes_t{'M', 'M', 0, 42, 0, 0, 0, 16, 0, 0, 0xFF, 0xFF, 0, 3, 1, 2}));
  write_binary_file_2d_16bits_noheader(path, 2, 2, img, ok, mess, {.column_order = true});
  EXPECT_EQ(read_file(path), (bytes_t{0, 0, 0xFF, 0xFF, 3, 0, 2, 1}));

  write_binary_file_2d_16bits(scratch("no_dir/x.bin"), 2, 2, img, ok, mess);
  EXPECT_FALSE(ok);
  EXPECT_EQ(mess, "** Error opening file for output: " + scratch("no_dir/x.bin"));
  EXPECT_FALSE(vorx::unit_is_open(binary_files::bin_unit));
}

TEST(BinaryWrite, ByteWriters) {
  bytes_t b(8, 0);
  // Values beyond the type go to its nearest limit: -40000 becomes -32768, bytes 00 80, and
  // negative input to the unsigned writers becomes 0. The result is the number of bytes written.
  EXPECT_EQ(write_bin_int16(b, 0, -40000, false), 2);
  EXPECT_EQ(write_bin_uint16(b, 2, -1, true), 2);
  EXPECT_EQ(write_bin_uint32(b, 4, -9, false), 4);
  EXPECT_EQ(b, (bytes_t{0x00, 0x80, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(write_bin_int32(b, 4, -2, true), 4);
  EXPECT_EQ(b[4], 0xFF);
  EXPECT_EQ(b[7], 0xFE);
  EXPECT_EQ(write_bin_real(b, 0, 1.0f, true), 4);
  EXPECT_EQ(b[0], 0x3F);
  EXPECT_EQ(b[1], 0x80);
  EXPECT_EQ(write_bin_string(b, 0, ""), 0);
  // Two characters from index 6 end exactly on the buffer's last byte.
  EXPECT_EQ(write_bin_string(b, 6, "ab"), 2);
  EXPECT_EQ(b[7], 'b');
}

TEST(TiffWrite, LayoutAndReadBack) {
  // 2 x 3, column-major: row 1 = 1 -5 3, row 2 = 4 70000 6.
  const std::vector<int32_t> img{1, 4, -5, 70000, 3, 6};
  bool ok = false;
  std::string mess;
  const std::string path = scratch("w_2x3.tif");
  write_tiff_file_2d_16bits(path, 3, 7, 2, 3, img, ok, mess);
  ASSERT_TRUE(ok) << mess;
  bytes_t f = read_file(path);
  // 8 header bytes, 12 of pixels, 2 for the entry count, 12 entries of 12 bytes, 4 for the
  // next-directory offset and 16 for two resolutions make 186.
  ASSERT_EQ(f.size(), 186u);
  EXPECT_EQ(bytes_t(f.begin(), f.begin() + 8), (bytes_t{'I', 'I', 0x2A, 0, 0x14, 0, 0, 0}));
  EXPECT_EQ(bytes_t(f.begin() + 8, f.begin() + 20), (bytes_t{1, 0, 0, 0, 3, 0, 4, 0, 0xFF, 0xFF, 6, 0}));
  // The directory starts at byte 20, the 0x14 of the header, with its entry count 12. Its first
  // entry is tag 256, the image width, as a SHORT of value 3.
  EXPECT_EQ(bytes_t(f.begin() + 20, f.begin() + 34), (bytes_t{12, 0, 0, 1, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0}));
  // Strip byte count and the resolutions behind the directory.
  EXPECT_EQ(bytes_t(f.begin() + 22 + 8 * 12, f.begin() + 22 + 9 * 12), (bytes_t{0x17, 1, 4, 0, 1, 0, 0, 0, 12, 0, 0, 0}));
  // The zero offset says that no directory follows; then come the resolutions as the fractions 3/1
  // and 7/1.
  EXPECT_EQ(bytes_t(f.begin() + 166, f.end()), (bytes_t{0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0}));

  int32_t nrow = 2, ncol = 3;
  std::vector<int32_t> back(6, -1);
  image_conditions_type cond;
  bool read_ok = false;
  stdout_lines([&] { read_tiff_image(path, back, nrow, ncol, read_ok, cond); });
  ASSERT_TRUE(read_ok) << tiff_read_error_message;
  EXPECT_EQ(back, (std::vector<int32_t>{1, 4, 0, 65535, 3, 6}));
  // 10000 / 3 without its fraction; the full-size test gets 200 from 50 in the same way.
  EXPECT_EQ(cond.x_resolution, 3333);

  write_tiff_file_2d_16bits(path, 3, 7, 2, 3, img, ok, mess, {.column_order = false, .big_endian = true});
  f = read_file(path);
  EXPECT_EQ(bytes_t(f.begin(), f.begin() + 8), (bytes_t{'M', 'M', 0, 0x2A, 0, 0, 0, 0x14}));
  // A SHORT fills the first two bytes of the four-byte value field, so a big-endian 3 is 0 3 0 0
  // and not 0 0 0 3.
  EXPECT_EQ(bytes_t(f.begin() + 22, f.begin() + 34), (bytes_t{1, 0, 0, 3, 0, 0, 0, 1, 0, 3, 0, 0}));

  // Column order walks the columns; the directory stays.
  write_tiff_file_2d_16bits(path, 1, 1, 2, 3, img, ok, mess, {.column_order = true});
  f = read_file(path);
  EXPECT_EQ(bytes_t(f.begin() + 8, f.begin() + 20), (bytes_t{1, 0, 4, 0, 0, 0, 0xFF, 0xFF, 3, 0, 6, 0}));

  write_tiff_file_2d_16bits(scratch("no_dir/x.tif"), 1, 1, 2, 3, img, ok, mess);
  EXPECT_FALSE(ok);
  EXPECT_EQ(mess, "** Error opening file for output: " + scratch("no_dir/x.tif"));
}

TEST(TiffWrite, FullDetectorStripCount) {
  const int nr = 2000, nc = 4000;
  std::vector<int32_t> img(static_cast<std::size_t>(nr) * nc);
  // The pattern stays within 0 to 65535, so nothing is clamped and the image must come back
  // unchanged.
  for (std::size_t k = 0; k < img.size(); ++k) img[k] = static_cast<int32_t>(k % 65536);
  bool ok = false;
  std::string mess;
  const std::string path = scratch("w_full.tif");
  write_tiff_file_2d_16bits(path, 50, 50, nr, nc, img, ok, mess);
  ASSERT_TRUE(ok);
  const bytes_t f = read_file(path);
  ASSERT_EQ(f.size(), 16000174u);
  // The directory starts at 16000008. Past its count, eight entries and the ninth entry's tag,
  // type and count lies the strip length, 16000000, which does not fit in 16 bits.
  const std::size_t strip_count = 16000008 + 2 + 8 * 12 + 8;
  EXPECT_EQ(f[strip_count] | (f[strip_count + 1] << 8) | (f[strip_count + 2] << 16) | (f[strip_count + 3] << 24),
            16000000);
  int32_t r = nr, c = nc;
  std::vector<int32_t> back(img.size(), -1);
  image_conditions_type cond;
  stdout_lines([&] { read_tiff_image(path, back, r, c, ok, cond); });
  ASSERT_TRUE(ok) << tiff_read_error_message;
  EXPECT_EQ(back, img);
  EXPECT_EQ(cond.x_resolution, 200);
}

// Overwriting an image on a disk that fills up: the writer says so and the
// older image is kept whole, with nothing half written beside it (an
// image cut short would be read as a whole one of another size).
TEST(BinaryWrite, AFullDiskKeepsTheOlderImage) {
  const std::filesystem::path dir = scratch("full_disk_images");
  // Files left by an earlier run would upset the check of the directory's names.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  using writer = void (*)(const std::string&, bool&, std::string&);
  // The lambdas hide the writers' different parameters behind one signature; they capture nothing,
  // as the conversion to a plain function pointer requires.
  const struct {
    const char* file;
    writer write;
  } rows[] = {
      {"img.tif",
       [](const std::string& f, bool& ok, std::string& m) {
         write_tiff_file_2d_16bits(f, 1, 1, 64, 64, std::vector<int32_t>(64 * 64, 1000), ok, m);
       }},
      {"img.raw",
       [](const std::string& f, bool& ok, std::string& m) {
         write_binary_file_2d_16bits(f, 64, 64, std::vector<int32_t>(64 * 64, 1000), ok, m);
       }},
      {"img.dat",
       [](const std::string& f, bool& ok, std::string& m) {
         write_binary_file_2d_16bits_noheader(f, 64, 64, std::vector<int32_t>(64 * 64, 1000), ok, m);
       }},
  };
  const std::string older(6000, 'o');
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    const std::string f = (dir / r.file).string();
    tess_test::put_file(f, older);
    bool ok = true;
    std::string mess;
    {
      // The image has 64 x 64 x 2 = 8192 pixel bytes, twice the limit. The limit ends with this
      // block, so the checks and the second write run without it.
      const tess_test::file_size_limit disk_full(4096);
      r.write(f, ok, mess);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(mess, "** Error while writing file: " + f);
    // A writer that emptied the target before writing would fail here.
    EXPECT_EQ(tess_test::file_text(f), older);
    // Written again with room, the same call gives the whole image.
    r.write(f, ok, mess);
    EXPECT_TRUE(ok) << mess;
    // 8192 is the headerless size; the raw header adds 8 bytes and the TIFF parts 174.
    EXPECT_GE(std::filesystem::file_size(f), 8192u);
  }
  // A temporary file left behind by either write would appear as an extra name.
  EXPECT_EQ(tess_test::names_in(dir), (std::set<std::string>{"img.dat", "img.raw", "img.tif"}));
  vorx::file_write_status st;
  // Writing zero bytes is a success. It comes after the name check, where x.bin would be one name
  // too many.
  EXPECT_EQ(write_bin_file((dir / "x.bin").string(), {}, 0, &st), 0);
  EXPECT_TRUE(st.ok());
}

}  // namespace
