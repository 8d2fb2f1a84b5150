// The .hbin format: file names, the text header reader against headers
// written by hand from the layout, the writers' exact text and frame bytes,
// and round trips through both.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "images/hbin_file.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {
namespace {

namespace fs = std::filesystem;

std::string scratch(const std::string& leaf) {
  const fs::path dir = fs::path(tess_test::scratch_dir()) / "hbin_scratch";
  fs::create_directories(dir);
  return (dir / leaf).string();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string i6(long long v) {
  char b[32];
  std::snprintf(b, sizeof b, "%6lld", v);
  return b;
}

// The two leading lines in front of a body, with the lengths the layout
// rules give: Header_Length counts the whole text, the two lines included
// (55 bytes together); Image Offset adds 12 and 4 per environment or motor item.
std::string with_leading_lines(const std::string& body, int n_items = 0) {
  const long long length = 55 + static_cast<long long>(body.size());
  return "Image Offset: " + i6(length + 12 + 4 * n_items) + " bytes\n" + "Header_Length: " + i6(length) + " bytes\n" +
         body;
}

std::string le16(std::initializer_list<uint16_t> values) {
  std::string s;
  for (uint16_t v : values) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
  }
  return s;
}
std::string le32(std::initializer_list<uint32_t> values) {
  std::string s;
  for (uint32_t v : values)
    for (int b = 0; b < 4; ++b) s.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
  return s;
}
std::string le_float(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return le32({u});
}

// A minimal header of a 2 x 3 16-bit frame, as the layout describes it.
const std::string minimal_body =
    "Title: t\n"
    "N_Frames:      1\n"
    "Nbits:   16\n"
    "Nrow-Ncol:      2     3\n"
    "Instrument_Name: D19\n"
    "Detector_Type: FLAT\n"
    "ColRow_Order: Column_Order\n"
    "Pixel_size_h(mm):      0.20000\n"
    "Pixel_size_v(mm):      0.30000\n"
    "Sample_Detector_Dist(mm):      100.000\n"
    "Lambda range(angstroms):      0.80000     3.20000\n"
    "Scan_Type: ACQ\n";
const std::string minimal_pixels = le16({1, 2, 3, 4, 5, 65535});

struct read_result {
  header_type h;
  bool ok = false;
  std::string mess;
  std::vector<int32_t> image;
  std::vector<std::vector<int32_t>> frames;
};

// Header and every frame of a file; the unit is closed on return.
read_result read_file(const std::string& name, int32_t max_length = 3000) {
  read_result r;
  int32_t unit = -1;
  read_header_2d_image(name, max_length, r.h, r.ok, r.mess, unit);
  if (!r.ok) {
    EXPECT_EQ(unit, -1);
    return r;
  }
  EXPECT_TRUE(vorx::unit_is_open(unit));
  for (int32_t f = 1; f <= r.h.n_frames; ++f) {
    std::vector<int32_t> img(static_cast<std::size_t>(r.h.nrow) * static_cast<std::size_t>(r.h.ncol), -7);
    EXPECT_TRUE(read_binary_2d_image(unit, r.h, img, f)) << "frame " << f;
    r.frames.push_back(std::move(img));
  }
  if (!r.frames.empty()) r.image = r.frames[0];
  vorx::close_unit(unit);
  return r;
}

// A 1-frame record from the record operations, no items.
header_type plain_header(int32_t nrow, int32_t ncol, int32_t nbits = 16) {
  header_type h;
  init_header(h);
  h.nrow = nrow;
  h.ncol = ncol;
  h.nbits = nbits;
  testing::internal::CaptureStdout();
  allocate_header(h);
  testing::internal::GetCapturedStdout();
  return h;
}

// Writes header and frames; ok of the header writer.
bool write_file(const std::string& name, const header_type& h, const std::vector<std::vector<int32_t>>& frames,
                std::string* mess_out = nullptr) {
  bool ok = false;
  std::string mess;
  vorx::whole_file_writer out;
  write_header_2d_image(name, h, ok, mess, out);
  if (mess_out) *mess_out = mess;
  if (!ok) return false;
  for (std::size_t f = 0; f < frames.size(); ++f)
    write_binary_2d_image(out.unit(), h, frames[f], static_cast<int32_t>(f + 1));
  return out.commit().ok();
}

// ---------------------------------------------------------------------------

TEST(HbinNames, OneRuleForReaderAndWriter) {
  struct name_case {
    const char* given;
    bool accepted;
    const char* used;
  };
  const name_case cases[] = {
      {"img_0001", true, "img_0001.hbin"},
      {"scan1.hbin   ", true, "scan1.hbin"},
      {"a.b.hbin", true, "a.b.hbin"},
      {"/data/run.d/img_0001", true, "/data/run.d/img_0001.hbin"},  // a dot in a directory is no extension
      {"x.hbin.old", false, ""},                                    // the reader could not read it back
      {"a.HBIN", false, ""},
      {"img.tif", false, ""},
  };
  for (const name_case& c : cases) {
    std::string used;
    EXPECT_EQ(hbin_file_name(c.given, used), c.accepted) << c.given;
    if (c.accepted) {
      EXPECT_EQ(used, c.used) << c.given;
    }
  }

  // Both sides refuse the same name, and the writer makes no file.
  const header_type h = plain_header(1, 1);
  std::string mess;
  EXPECT_FALSE(write_file(scratch("x.hbin.old"), h, {{1}}, &mess));
  EXPECT_EQ(mess, "Write_Header_2D_Image -> Error: Image file with extension different from .hbin!");
  EXPECT_FALSE(fs::exists(scratch("x.hbin.old")));
  const read_result r = read_file(scratch("x.hbin.old"));
  EXPECT_EQ(r.mess, "Read_Header_2D_Image -> Error: Image file with extension different from .hbin!");

  // A name without a dot is written and read as name.hbin.
  ASSERT_TRUE(write_file(scratch("noext"), h, {{42}}));
  EXPECT_TRUE(fs::exists(scratch("noext.hbin")));
  const read_result back = read_file(scratch("noext"));
  ASSERT_TRUE(back.ok) << back.mess;
  EXPECT_EQ(back.image, std::vector<int32_t>{42});
}

TEST(HbinReader, MinimalHandWrittenHeader) {
  const std::string text = with_leading_lines(minimal_body);
  const std::string name = scratch("minimal.hbin");
  put_file(name, text + minimal_pixels);
  header_type h;
  bool ok = false;
  std::string mess, header_text;
  int32_t unit = -1;
  read_header_2d_image(name, 3000, h, ok, mess, unit, {&header_text, 0});
  ASSERT_TRUE(ok) << mess;
  EXPECT_EQ(header_text, text);
  EXPECT_EQ(h.header_length, 2048);  // the stated length only serves reading
  EXPECT_EQ(h.title, "t");
  EXPECT_EQ(h.n_frames, 1);
  EXPECT_EQ(h.nrow, 2);
  EXPECT_EQ(h.ncol, 3);
  EXPECT_EQ(h.instrument_name, "D19");
  EXPECT_FLOAT_EQ(h.pixel_size_h, 0.2f);
  EXPECT_FLOAT_EQ(h.sample_detector_dist, 100.0f);
  EXPECT_FLOAT_EQ(h.lambda_range[1], 3.2f);
  EXPECT_EQ(h.sigma_factor, 1.0f);
  EXPECT_FALSE(h.time || h.monitor || h.counts);
  std::vector<int32_t> img(6);
  EXPECT_TRUE(read_binary_2d_image(unit, h, img, 1));
  vorx::close_unit(unit);
  // Column order: (r, c) at (c - 1) * nrow + r; 65535 stays unsigned.
  EXPECT_EQ(img, (std::vector<int32_t>{1, 2, 3, 4, 5, 65535}));

  // The header text argument is cut or blank-filled to its length.
  std::string cut_text;
  read_header_2d_image(name, 3000, h, ok, mess, unit, {&cut_text, 20});
  vorx::close_unit(unit);
  EXPECT_EQ(cut_text, text.substr(0, 20));
  std::string long_text;
  read_header_2d_image(name, 3000, h, ok, mess, unit, {&long_text, text.size() + 5});
  vorx::close_unit(unit);
  EXPECT_EQ(long_text, text + "     ");
}

TEST(HbinReader, RowOrderAndOtherOrderOfLines) {
  // Keys are found wherever they stand; a lower-case Column_Order is row order.
  const std::string body =
      "Nbits:   16\n"
      "N_Frames:      1\n"
      "Nrow-Ncol:      2     3\n"
      "ColRow_Order: column_order\n"
      "Detector_Type: FLAT\n"
      "Instrument_Name: D19\n"
      "Pixel_size_h(mm):      0.20000\n"
      "Scan_Type: ACQ\n"
      "Lambda range(angstroms):      0.80000     3.20000\n"
      "Sample_Detector_Dist(mm):      100.000\n"
      "Pixel_size_v(mm):      0.30000\n";
  const std::string name = scratch("roworder.hbin");
  put_file(name, with_leading_lines(body) + le16({11, 12, 13, 21, 22, 23}));
  const read_result r = read_file(name);
  ASSERT_TRUE(r.ok) << r.mess;
  EXPECT_EQ(r.h.colrow_order, "column_order");
  // Row by row in the file: (r, c) = 10 r + c; column-major in memory.
  EXPECT_EQ(r.image, (std::vector<int32_t>{11, 21, 12, 22, 13, 23}));
}

TEST(HbinReader, FailuresOfTheTextHeader) {
  struct missing_case {
    const char* line_start;  // the line of minimal_body left out
    const char* message;
  };
  const missing_case cases[] = {
      {"N_Frames: ", "No number of frames item 'N_Frames:' in file: "},
      {"Nbits: ", "No number of bits item 'Nbits:' in file: "},
      {"Nrow-Ncol: ", "No item 'Nrow-Ncol:' in file: "},
      {"Instrument_Name: ", "No item 'Instrument_Name:' in file: "},
      {"Detector_Type: ", "No item 'Detector_Type:' in file: "},
      {"ColRow_Order: ", "No item 'ColRow_Order:' in file: "},
      {"Pixel_size_h(mm): ", "No item 'Pixel_size_h(mm):' in file: "},
      {"Pixel_size_v(mm): ", "No item 'Pixel_size_v(mm):' in file: "},
      {"Sample_Detector_Dist(mm): ", "No item 'Sample_Detector_Dist(mm):' in file: "},
      {"Lambda range(angstroms): ", "No item 'Lambda range(angstroms):' in file: "},
      {"Scan_Type: ", "No item 'Scan_type:' in file: "},
  };
  const std::string name = scratch("missing.hbin");
  for (const missing_case& c : cases) {
    std::string body = minimal_body;
    const std::size_t p = body.find(std::string("\n") + c.line_start);
    ASSERT_NE(p, std::string::npos) << c.line_start;
    body.erase(p + 1, body.find('\n', p + 1) - p);
    put_file(name, with_leading_lines(body) + minimal_pixels);
    const read_result r = read_file(name);
    EXPECT_FALSE(r.ok) << c.line_start;
    EXPECT_EQ(r.mess, std::string(c.message) + name) << c.line_start;
  }

  // A scan other than ACQ needs its values; ACQ-anything does not.
  std::string scan = minimal_body;
  scan.replace(scan.find("Scan_Type: ACQ"), 14, "Scan_Type: OMEGA");
  put_file(name, with_leading_lines(scan) + minimal_pixels);
  EXPECT_EQ(read_file(name).mess, "No item 'Scan Values:' in file: " + name);
  put_file(name, with_leading_lines(scan + "Scan Values:      1.00000     0.10000     2.00000\n") + minimal_pixels);
  const read_result scanned = read_file(name);
  ASSERT_TRUE(scanned.ok) << scanned.mess;
  EXPECT_FLOAT_EQ(scanned.h.scan_values[2], 2.0f);
  scan.replace(scan.find("Scan_Type: OMEGA"), 16, "Scan_Type: ACQ-2");
  put_file(name, with_leading_lines(scan) + minimal_pixels);
  EXPECT_TRUE(read_file(name).ok);

  // The open and size failures.
  EXPECT_EQ(read_file(scratch("absent.hbin")).mess,
            "Read_Header_2D_Image -> Error opening the file: " + scratch("absent.hbin"));
  put_file(name, std::string(200, 'x'));
  EXPECT_EQ(read_file(name).mess, "Read_Header_2D_Image -> Unknown size of the header in file: " + name);
  put_file(name, "short");
  EXPECT_EQ(read_file(name).mess, "Read_Header_2D_Image -> Unknown size of the header in file: " + name);
  // Stated length beyond the end of the file.
  put_file(name, "Image Offset:   5012 bytes\nHeader_Length:   5000 bytes\nTitle: t\n");
  EXPECT_FALSE(read_file(name, 6000).ok);
  // Frames cut short: refused before anything is read.
  put_file(name, with_leading_lines(minimal_body) + minimal_pixels.substr(0, 11));
  EXPECT_EQ(read_file(name).mess, "Read_Header_2D_Image -> File too short for its frames: " + name);
  // A number that is not one.
  std::string bad = minimal_body;
  bad.replace(bad.find("Nbits:   16"), 11, "Nbits:   **");
  put_file(name, with_leading_lines(bad) + minimal_pixels);
  EXPECT_EQ(read_file(name).mess, "Read_Header_2D_Image -> Error reading the value of 'Nbits:' in file: " + name);
}

// The header and its frames must make up the file exactly: a header whose
// stated length misses a byte, frames that carry a value the header does not
// list, or bytes after the frames would each shift or misplace the pixels.
TEST(HbinReader, SizesMustAddUpToTheFile) {
  const std::string name = scratch("sizes.hbin");
  const std::string text = with_leading_lines(minimal_body);
  const std::size_t length = text.size();
  // The same text stating one byte less: its last line feed becomes a pixel.
  std::string one_short = text;
  one_short.replace(one_short.find("Header_Length: "), 21, "Header_Length: " + i6(static_cast<long long>(length) - 1));
  struct size_case {
    const char* why;
    std::string file;
    std::size_t stated;  // the Header_Length the file gives
  };
  const size_case cases[] = {
      {"Header_Length one byte short", one_short + minimal_pixels, length - 1},
      {"a motor value the header does not list", text + le_float(10.0f) + minimal_pixels, length},
      {"bytes after the frames", text + minimal_pixels + "\n", length},
  };
  for (const size_case& c : cases) {
    put_file(name, c.file);
    const read_result r = read_file(name);
    EXPECT_FALSE(r.ok) << c.why;
    EXPECT_EQ(r.mess, "Read_Header_2D_Image -> The file holds " + std::to_string(c.file.size()) +
                          " bytes, its header announces " + std::to_string(c.stated + 12) + " (Header_Length " +
                          std::to_string(c.stated) + ", then 1 frame of 12 bytes: 2 x 3 pixels of 16 bits and 0 " +
                          "values) in file: " + name)
        << c.why;
  }

  // Nbits says how wide a pixel is: a width other than 16 or 32 is not read
  // as 32, which would take every pixel from the wrong bytes.
  std::string eight = minimal_body;
  eight.replace(eight.find("Nbits:   16"), 11, "Nbits:    8");
  put_file(name, with_leading_lines(eight) + std::string(6, '\x01'));
  EXPECT_EQ(read_file(name).mess, "Read_Header_2D_Image -> Nbits 8 is not read (pixels of 16 or 32 bits) in file: " + name);
  std::string wide = minimal_body;
  wide.replace(wide.find("Nbits:   16"), 11, "Nbits:   32");
  put_file(name, with_leading_lines(wide) + le32({7, 0xFFFFFFFFu, 9, 10, 11, 12}));
  const read_result r32 = read_file(name);
  ASSERT_TRUE(r32.ok) << r32.mess;
  EXPECT_EQ(r32.image, (std::vector<int32_t>{7, -1, 9, 10, 11, 12}));
}

TEST(HbinReader, MaxLengthBoundary) {
  const std::string text = with_leading_lines(minimal_body);
  const auto length = static_cast<int32_t>(text.size());
  const std::string name = scratch("maxlength.hbin");
  put_file(name, text + minimal_pixels);
  EXPECT_TRUE(read_file(name, length).ok);
  const read_result r = read_file(name, length - 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.mess, "Actual size greater than Max_Length in file: " + name);
}

TEST(HbinReader, ItemLinesAndWorkingText) {
  // Items written by hand: comment with the blank after its colon, an
  // environment item with its unit, a matrix by columns.
  const std::string body = minimal_body +
                           "N_comment_Items:      1\n"
                           "Comment item #  1: sample A\n"
                           "N_matrix_Items:      1\n"
                           "Matrix item #  1 (UB):   1.000000   2.000000   3.000000   4.000000   5.000000   6.000000"
                           "   7.000000   8.000000   9.000000\n"
                           "Time   :         12.5\n"
                           "N_environment:      1\n"
                           "Environment item #  1 (Temp):   293.00000~K\n";
  const std::string name = scratch("items.hbin");
  put_file(name, with_leading_lines(body, 1) + le_float(12.5f) + le_float(293.0f) + minimal_pixels);
  const read_result r = read_file(name);
  ASSERT_TRUE(r.ok) << r.mess;
  EXPECT_EQ(r.h.comment_items.at(0), " sample A");
  EXPECT_EQ(r.h.matrix_names.at(0), "UB");
  EXPECT_EQ(r.h.matrix_value(1, 2, 1), 2.0f);  // second value: row 2, column 1
  EXPECT_EQ(r.h.matrix_value(1, 1, 2), 4.0f);
  ASSERT_TRUE(r.h.time.has_value());
  EXPECT_EQ(r.h.time->at(0), 12.5f);
  EXPECT_EQ(r.h.normalization_time, 12.5f);  // no key: the first frame's time
  EXPECT_FALSE(r.h.monitor.has_value());
  EXPECT_EQ(r.h.environment_names.at(0), "Temp");
  EXPECT_EQ(r.h.environment_units.at(0), "K");
  EXPECT_EQ(r.h.environment_value(1, 1), 293.0f);
  EXPECT_EQ(r.image, (std::vector<int32_t>{1, 2, 3, 4, 5, 65535}));

  // An item line without its parts is an error, not a crash.
  std::string broken = body;
  broken.replace(broken.find("~K"), 2, " K");
  put_file(name, with_leading_lines(broken, 1) + le_float(12.5f) + le_float(293.0f) + minimal_pixels);
  EXPECT_EQ(read_file(name).mess,
            "Read_Header_2D_Image -> Error reading the items of 'N_environment:' in file: " + name);
}

TEST(HbinReader, KeyWordsInsideTextsDoNotMakePerFrameValues) {
  // No Time, Monitor or Counts line, but a title and a comment that carry
  // the words (and even the keys) after a group with items. The frames
  // carry no per-frame values, so each frame block is its pixels alone.
  const std::string body =
      "Title: Time   : 5 Monitor Counts\n"
      "N_Frames:      2\n"
      "Nbits:   16\n"
      "Nrow-Ncol:      2     3\n"
      "Instrument_Name: D19\n"
      "Detector_Type: FLAT\n"
      "ColRow_Order: Column_Order\n"
      "Pixel_size_h(mm):      0.20000\n"
      "Pixel_size_v(mm):      0.30000\n"
      "Sample_Detector_Dist(mm):      100.000\n"
      "Lambda range(angstroms):      0.80000     3.20000\n"
      "Scan_Type: ACQ\n"
      "N_comment_Items:      1\n"
      "Comment item #  1: Counts : 99 in Time\n";
  const std::string name = scratch("timetitle.hbin");
  put_file(name, with_leading_lines(body) + le16({1, 2, 3, 4, 5, 6}) + le16({7, 8, 9, 10, 11, 12}));
  const read_result r = read_file(name);
  ASSERT_TRUE(r.ok) << r.mess;
  EXPECT_FALSE(r.h.time || r.h.monitor || r.h.counts);
  ASSERT_EQ(r.frames.size(), 2u);
  EXPECT_EQ(r.frames[0], (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(r.frames[1], (std::vector<int32_t>{7, 8, 9, 10, 11, 12}));

  // The same through the writer: a title with the words round-trips.
  header_type h;
  init_header(h);
  h.title = "Time Monitor Counts";
  h.nrow = 2;
  h.ncol = 3;
  const std::vector<std::string> comments = {"Time   : 3"};
  header_lists l;
  l.comment_items = comments;
  testing::internal::CaptureStdout();
  allocate_header(h, l);
  testing::internal::GetCapturedStdout();
  h.time.reset();
  h.monitor.reset();
  h.counts.reset();
  ASSERT_TRUE(write_file(scratch("timetitle2.hbin"), h, {{-1, 0, 1, 2, 3, 70000}}));
  const read_result w = read_file(scratch("timetitle2.hbin"));
  ASSERT_TRUE(w.ok) << w.mess;
  EXPECT_FALSE(w.h.time.has_value());
  EXPECT_EQ(w.image, (std::vector<int32_t>{0, 0, 1, 2, 3, 65535}));
}

TEST(HbinWriter, TextOfAPlainHeader) {
  header_type h = plain_header(3, 2);
  h.title = "T  ";
  h.instrument_name = "D19";
  h.pixel_size_h = 0.2f;
  h.sample_detector_dist = -12.5f;
  h.flags[10] = 12345;  // too wide for its 4 columns
  // Written by hand from the layout: fixed widths, trimmed texts, the
  // one-frame form of the per-frame keys.
  const std::string body =
      "Title: T\n"
      "User_LC_Date_time: \n"
      "N_Frames:      1\n"
      "Nbits:   16\n"
      "Nrow-Ncol:      3     2\n"
      "Instrument_Name: D19\n"
      "Detector_Type: FLAT\n"
      "ColRow_Order: Column_Order\n"
      "Flags:    0   0   0   0   0   0   0   0   0   0****\n"
      "Pixel_size_h(mm):      0.20000\n"
      "Pixel_size_v(mm):      0.00000\n"
      "Sample_Detector_Dist(mm):      -12.500\n"
      "Lambda range(angstroms):      0.00000     0.00000\n"
      "Scan_Type: ACQ\n"
      "Sigma_Factor:      1.00000\n"
      "Normalization_Tim:      0.00000\n"
      "Normalization_Mon:      0.00000\n"
      "Time   :          0.0\n"
      "Monitor:          0.0\n"
      "Counts :          0.0\n";
  const std::string expected = with_leading_lines(body);
  bool ok = false;
  std::string mess, text;
  vorx::whole_file_writer none;
  write_header_options only;
  only.only_text = true;
  only.header_text = {&text, 1200};
  write_header_2d_image(scratch("never_made"), h, ok, mess, none, only);
  ASSERT_TRUE(ok) << mess;
  EXPECT_FALSE(none.is_open());
  EXPECT_FALSE(fs::exists(scratch("never_made.hbin")));
  EXPECT_EQ(text, expected + std::string(1200 - expected.size(), ' '));

  // In file mode the file holds exactly the text, then the frame.
  const std::string name = scratch("plain.hbin");
  ASSERT_TRUE(write_file(name, h, {{1, 2, 3, 4, 5, 6}}));
  EXPECT_EQ(slurp(name), expected + le_float(0) + le_float(0) + le_float(0) + le16({1, 2, 3, 4, 5, 6}));
  // 16-bit single frame: Header_Length + 12 + 2 nrow ncol bytes.
  EXPECT_EQ(fs::file_size(name), expected.size() + 12 + 2 * 3 * 2);
}

TEST(HbinWriter, LengthOverflowAndOpenFailure) {
  header_type h = plain_header(1, 1);
  std::string text;
  bool ok = false;
  std::string mess;
  vorx::whole_file_writer none;
  write_header_options only;
  only.only_text = true;
  only.header_text = {&text, 0};
  write_header_2d_image("x", h, ok, mess, none, only);
  ASSERT_TRUE(ok);
  const auto exact = static_cast<int32_t>(text.size());

  // Exactly header_length bytes fits; one byte less of room fails, and
  // leaves the file written before as it was rather than an empty one.
  h.header_length = exact;
  const std::string name = scratch("overflow.hbin");
  EXPECT_TRUE(write_file(name, h, {{1}}));
  const std::string whole = slurp(name);
  h.header_length = exact - 1;
  std::string failure;
  EXPECT_FALSE(write_file(name, h, {{1}}, &failure));
  EXPECT_EQ(failure, "Header's length overflow! Data not written!");
  EXPECT_EQ(slurp(name), whole);

  h.header_length = 2048;
  const std::string nowhere = scratch("no_such_dir/sub/img.hbin");
  EXPECT_FALSE(write_file(nowhere, h, {{1}}, &failure));
  EXPECT_EQ(failure, "Write_Header_2D_Image -> Error opening the file: " + nowhere);
}

TEST(HbinWriter, SixteenBitClampAndRangeCheck) {
  const std::vector<int32_t> values = {-5, 0, 1, 32767, 32768, 65535, 65536, 100000};
  header_type h = plain_header(2, 4);
  h.time.reset();
  h.monitor.reset();
  h.counts.reset();
  const std::string name = scratch("clamp.hbin");
  bool ok = false, frame_ok = true;
  std::string mess, frame_mess;
  vorx::whole_file_writer out;
  write_header_2d_image(name, h, ok, mess, out);
  ASSERT_TRUE(ok);
  write_binary_2d_image(out.unit(), h, values, 1, &frame_ok, &frame_mess);
  ASSERT_TRUE(out.commit().ok());
  EXPECT_FALSE(frame_ok);
  EXPECT_EQ(frame_mess,
            "Intensity overflow! 16 bit is not enough to represent the image ... saturated values in final image!");
  const std::string bytes = slurp(name);
  EXPECT_EQ(bytes.substr(bytes.size() - 16), le16({0, 0, 1, 32767, 32768, 65535, 65535, 65535}));

  // Within range, and any 32-bit frame: correct, nothing changed.
  struct check_case {
    int32_t nbits;
    std::vector<int32_t> image;
  };
  const check_case ok_cases[] = {{16, {0, 1, 65535, -3, 2, 2, 2, 2}}, {32, values}};
  for (const check_case& c : ok_cases) {
    header_type hc = plain_header(2, 4, c.nbits);
    write_header_2d_image(name, hc, ok, mess, out);
    ASSERT_TRUE(ok);
    frame_ok = false;
    write_binary_2d_image(out.unit(), hc, c.image, 1, &frame_ok, &frame_mess);
    ASSERT_TRUE(out.commit().ok());
    EXPECT_TRUE(frame_ok) << c.nbits;
    EXPECT_EQ(frame_mess, "Image representation is correct!");
  }
  const read_result r32 = read_file(name);
  ASSERT_TRUE(r32.ok);
  EXPECT_EQ(r32.image, values);

  // Without ok and mess: no check, the frame is still written.
  write_header_2d_image(name, h, ok, mess, out);
  write_binary_2d_image(out.unit(), h, values, 1);
  ASSERT_TRUE(out.commit().ok());
  EXPECT_EQ(read_file(name).image, (std::vector<int32_t>{0, 0, 1, 32767, 32768, 65535, 65535, 65535}));
}

TEST(HbinRoundTrip, TwoFrames32BitRowOrderWithItems) {
  const int32_t nrow = 3, ncol = 4;
  const std::vector<std::string> comments = {"sample A", "second comment"};
  const std::vector<std::string> scalars = {"scale"};
  const std::vector<std::string> vectors = {"hkl_min"};
  const std::vector<std::string> matrices = {"UB_matrix"};
  const std::vector<std::string> env = {"   Temp-set", "Magn. Field"};
  const std::vector<std::string> env_units = {"Kelvin", " Tesla"};
  const std::vector<std::string> motors = {" Omega", "  Motx", "Phi"};
  const std::vector<std::string> motor_units = {"Degrees", "     mm", "Degrees"};
  header_type h;
  init_header(h);
  h.n_frames = 2;
  h.nbits = 32;
  h.nrow = nrow;
  h.ncol = ncol;
  h.colrow_order = "Row_Order";
  h.title = "  Round trip";
  h.scan_type = "OMEGA";
  h.scan_values = {10.0f, 0.5f, 10.5f};
  h.flags = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -11};
  header_lists l;
  l.comment_items = comments;
  l.scalar_names = scalars;
  l.vector_names = vectors;
  l.matrix_names = matrices;
  l.environment_names = env;
  l.environment_units = env_units;
  l.motor_names = motors;
  l.motor_units = motor_units;
  testing::internal::CaptureStdout();
  allocate_header(h, l);
  testing::internal::GetCapturedStdout();
  h.scalar_values[0] = 2.5f;
  h.vector_values = {-1.0f, 0.0f, 1.0f};
  for (int k = 0; k < 9; ++k) h.matrix_values[static_cast<std::size_t>(k)] = 0.125f * static_cast<float>(k + 1);
  h.normalization_time = 3.0f;
  for (int32_t f = 1; f <= 2; ++f) {
    (*h.time)[static_cast<std::size_t>(f - 1)] = 10.0f * static_cast<float>(f);
    (*h.monitor)[static_cast<std::size_t>(f - 1)] = 1000.0f + static_cast<float>(f);
    (*h.counts)[static_cast<std::size_t>(f - 1)] = 5.5f * static_cast<float>(f);
    h.environment_value(1, f) = 290.0f + static_cast<float>(f);
    h.environment_value(2, f) = 0.25f * static_cast<float>(f);
    h.motor_value(1, f) = 45.0f + static_cast<float>(f);
    h.motor_value(2, f) = -1.5f;
    h.motor_value(3, f) = 7.0f * static_cast<float>(f);
  }
  std::vector<std::vector<int32_t>> frames(2, std::vector<int32_t>(nrow * ncol));
  for (int32_t f = 0; f < 2; ++f)
    for (int32_t i = 0; i < nrow * ncol; ++i)
      frames[static_cast<std::size_t>(f)][static_cast<std::size_t>(i)] = (i - 5) * 100003 * (f + 1);

  const std::string name = scratch("roundtrip.hbin");
  ASSERT_TRUE(write_file(name, h, frames));
  // Row order on disk: the second stored value is (row 1, column 2).
  const std::string bytes = slurp(name);
  const std::size_t text_len = bytes.find("N_motors:");
  ASSERT_NE(text_len, std::string::npos);
  const std::size_t header_end = bytes.find('\n', bytes.find("Motor item #  3")) + 1;
  const std::size_t first_pixels = header_end + 4 * (3 + 2 + 3);
  uint32_t second;
  std::memcpy(&second, bytes.data() + first_pixels + 4, 4);
  EXPECT_EQ(static_cast<int32_t>(second), frames[0][static_cast<std::size_t>(nrow)]);

  const read_result r = read_file(name);
  ASSERT_TRUE(r.ok) << r.mess;
  EXPECT_EQ(r.frames, frames);
  EXPECT_EQ(r.h.title, "  Round trip");
  EXPECT_EQ(r.h.flags, h.flags);
  EXPECT_EQ(r.h.scan_values, h.scan_values);
  EXPECT_EQ(r.h.colrow_order, "Row_Order");
  EXPECT_EQ(r.h.comment_items, (std::vector<std::string>{" sample A", " second comment"}));
  EXPECT_EQ(r.h.scalar_values, h.scalar_values);
  EXPECT_EQ(r.h.vector_values, h.vector_values);
  EXPECT_EQ(r.h.matrix_names, matrices);
  EXPECT_EQ(r.h.matrix_values, h.matrix_values);
  EXPECT_EQ(r.h.environment_names, env);
  EXPECT_EQ(r.h.environment_units, env_units);
  EXPECT_EQ(r.h.motor_names, motors);
  EXPECT_EQ(r.h.motor_units, motor_units);
  EXPECT_EQ(*r.h.time, *h.time);
  EXPECT_EQ(*r.h.monitor, *h.monitor);
  EXPECT_EQ(*r.h.counts, *h.counts);
  EXPECT_EQ(r.h.environment_values, h.environment_values);
  EXPECT_EQ(r.h.motor_values, h.motor_values);
  EXPECT_EQ(r.h.normalization_time, 3.0f);
  // Several frames: the per-frame keys in their first-frame form.
  EXPECT_NE(bytes.find("\nTime   (1st frame):         10.0\n"), std::string::npos);
  EXPECT_NE(bytes.find("\nEnvironment item #  2 (Magn. Field):     0.25000~ Tesla\n"), std::string::npos);
}

TEST(HbinRoundTrip, WideItemLinesAreKeptWhole) {
  // A 15-character matrix name makes a line of 134 characters; all nine
  // values must come back.
  const std::vector<std::string> matrices = {"ABCDEFGHIJKLMNO"};
  header_type h;
  init_header(h);
  h.nrow = 1;
  h.ncol = 1;
  header_lists l;
  l.matrix_names = matrices;
  testing::internal::CaptureStdout();
  allocate_header(h, l);
  testing::internal::GetCapturedStdout();
  for (int k = 0; k < 9; ++k) h.matrix_values[static_cast<std::size_t>(k)] = -9.5f + static_cast<float>(k);
  const std::string name = scratch("wide.hbin");
  ASSERT_TRUE(write_file(name, h, {{3}}));
  const read_result r = read_file(name);
  ASSERT_TRUE(r.ok) << r.mess;
  EXPECT_EQ(r.h.matrix_values, h.matrix_values);
}

TEST(HbinReader, ShortFrameLeavesZeros) {
  // A frame read past the data the header promised: false and a zero image.
  const std::string name = scratch("minimal2.hbin");
  put_file(name, with_leading_lines(minimal_body) + minimal_pixels);
  header_type h;
  bool ok = false;
  std::string mess;
  int32_t unit = -1;
  read_header_2d_image(name, 3000, h, ok, mess, unit);
  ASSERT_TRUE(ok);
  std::vector<int32_t> img(6, 9);
  EXPECT_TRUE(read_binary_2d_image(unit, h, img, 1));
  EXPECT_FALSE(read_binary_2d_image(unit, h, img, 2));
  EXPECT_EQ(img, std::vector<int32_t>(6, 0));
  vorx::close_unit(unit);
}

}  // namespace
}  // namespace tessaryne
