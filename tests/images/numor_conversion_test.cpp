// Run files into .hbin files: run files written here line by line from the
// block layout of the institute's numors (marks of ten letters, counts
// lines in 10I8, reals in 5E16.8, integers in 10I8), converted, and read
// back through the .hbin reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "images/numor_conversion.hpp"
#include "images/hbin_file.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {
namespace {

namespace fs = std::filesystem;
using image_test::stdout_lines;

// Right-aligned in eight columns, so 1234 becomes four blanks and the digits. The width is a
// minimum: a value of nine characters would widen the field and shift whatever follows on the
// line.
std::string i8(long long v) {
  char b[32];
  std::snprintf(b, sizeof b, "%8lld", v);
  return b;
}
// Sixteen columns hold a sign, eight decimals and a two-digit exponent; 12345.0 comes out as two
// blanks and 1.23450000E+04.
std::string e16(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%16.8E", v);
  return b;
}
// resize cuts as well as fills, so the result has exactly n characters: "M7" padded to 4 gains two
// blanks, and a title longer than 72 would lose its end.
std::string padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// What a run file holds. Angles run phi, chi, omega, gamma, psi; the frame
// omega is written in thousandths of a degree, times as they are.
struct run_spec {
  std::string instrument = "N62";
  std::string user = "smith     jones     17-Dec-26 10:00";
  std::string title = "Ho2Ti2O7 at 2 K";
  int numor = 1234;
  int nv = 32, nh = 32;
  int n_frames = 3;
  // The header keeps stating n_frames whatever is set here, which is how a test gets a file
  // shorter than it claims.
  int written_frames = -1;  // frames actually in the file; -1: n_frames
  bool cut_last_frame = false;
  // Counts in the order of the motors read back (gamma, omega, chi, phi, ...), not in the order of
  // angles below: 2 is omega, although omega is the third entry of angles.
  int principal_angle = 2;
  float angles[5] = {10.0f, 20.0f, 5.0f, 30.0f, 0.5f};
  float ub[9] = {0.1f, 0.0f, 0.01f, 0.0f, 0.2f, 0.0f, -0.01f, 0.0f, 0.3f};  // row by row
  float wavelength = 1.25f, distance = 488.0f, coupling = 1.5f;
  float scan_start = 12.345f, scan_step = 0.1f, scan_width = 10.0f;
  float environment[5] = {2.0f, 2.1f, 2.2f, 0.75f, 1.5f};
  int flags[7] = {1, 2, 3, 4, 5, 6, 7};
  // Staying below 1000 keeps single frames, and sums of ten of them (at most 9990), within 16
  // bits. The frame number enters the formula, so neighbouring frames differ and a mix-up shows;
  // frame 1 starts 7, 10, 13.
  std::function<int(int, int)> count = [](int f, int k) { return (f * 7 + k * 3) % 1000; };  // k from 0, column order
  // Agrees with scan_start and scan_step: frame 1 lies at 12.345, frame 2 at 12.445. A test that
  // changes one of them has to keep the others in step if it checks the scan range.
  std::function<double(int)> omega = [](int f) { return 12.345 + 0.1 * (f - 1); };
  double time(int f) const { return 1000.0 + f; }
  double monitor(int f) const { return 5000.0 + 10 * f; }
  double total(int f) const { return 100.0 * f; }
};

// Builds the whole file in memory, header blocks first and then three blocks per frame, so that
// the tail can be damaged at the end before anything is written. In each block a line of marks is
// followed by a line with two numbers: the size of the data and how many lines of text stand
// before it.
std::vector<std::string> run_lines(const run_spec& s) {
  std::vector<std::string> l;
  // Ten values to a line, the last line taking what remains: the 31 header integers need four
  // lines, the last with one value, and 1024 counts need 103 lines, the last with four.
  const auto ints = [&](const std::vector<long long>& v) {
    for (std::size_t k = 0; k < v.size(); k += 10) {
      std::string line;
      for (std::size_t j = k; j < std::min(v.size(), k + 10); ++j) line += i8(v[j]);
      l.push_back(line);
    }
  };
  const auto reals = [&](const std::vector<double>& v) {
    for (std::size_t k = 0; k < v.size(); k += 5) {
      std::string line;
      for (std::size_t j = k; j < std::min(v.size(), k + 5); ++j) line += e16(v[j]);
      l.push_back(line);
    }
  };
  l.push_back(std::string(80, 'R'));
  l.push_back(i8(s.numor) + i8(0) + i8(0));
  l.push_back(std::string(80, 'A'));
  l.push_back(i8(80) + i8(1));
  l.push_back("Inst User   L.C.      Date      Time");
  l.push_back(padded(s.instrument, 4) + s.user);
  l.push_back(std::string(80, 'A'));
  l.push_back(i8(80) + i8(1));
  l.push_back("Title                                                                   Scantype");
  // The title field is filled to 72 characters so that the scan type starts in column 73 whatever
  // the length of the title.
  l.push_back(padded(s.title, 72) + "omega");
  l.push_back(std::string(80, 'I'));
  l.push_back(i8(31) + i8(4));
  for (int k = 0; k < 4; ++k) l.push_back("   nvers   ntype   kctrl   manip   nbang   nkmes  npdone ... line " + std::to_string(k));
  // Indices here count from 0, so iv[23] is the 24th integer of the block. Entries left at zero
  // are simply not given a meaning by these tests.
  std::vector<long long> iv(31, 0);
  iv[1] = 2;  // an area detector
  iv[3] = s.principal_angle;
  iv[4] = 1;  // one scanned angle per frame
  iv[6] = s.n_frames;
  // The pixel count that a converter compares with its own table of detectors: 32 x 32 gives 1024,
  // while an N62 run must state 256 x 640 = 163840.
  iv[23] = static_cast<long long>(s.nv) * s.nh;
  // The seven flags fill entries 24 to 30, the end of the 31 integers.
  for (int k = 0; k < 7; ++k) iv[static_cast<std::size_t>(24 + k)] = s.flags[k];
  ints(iv);
  l.push_back(std::string(80, 'F'));
  l.push_back(i8(50) + i8(10));
  for (int k = 0; k < 9; ++k) l.push_back("   parameter names, line " + std::to_string(k + 1));
  l.push_back("   Temp-s.pt      Temp-regul     Temp-sample    Voltmeter      Mag.field");
  std::vector<double> fv(50, 0.0);
  for (int k = 0; k < 3; ++k) fv[static_cast<std::size_t>(k)] = -1.0 + k;             // hkl min
  for (int k = 0; k < 5; ++k) fv[static_cast<std::size_t>(3 + k)] = s.angles[k];
  // Entries 8 to 16, row by row as in ub. The read-back checks use unequal off-diagonal elements,
  // 0.01 and -0.01, to catch a transposed matrix.
  for (int k = 0; k < 9; ++k) fv[static_cast<std::size_t>(8 + k)] = s.ub[k];
  fv[17] = s.wavelength;
  fv[18] = 99.0;  // never used
  for (int k = 0; k < 3; ++k) fv[static_cast<std::size_t>(21 + k)] = 4.0 + k;          // hkl max
  for (int k = 0; k < 3; ++k) fv[static_cast<std::size_t>(24 + k)] = 0.25 * (k + 1);  // steps
  fv[29] = s.distance;
  fv[35] = s.scan_start;
  fv[36] = s.scan_step;
  // The width is a value of its own and need not match the frames: three frames at 0.1 cover 0.2
  // degrees, yet the header says 10. The tests use this to tell which converter takes the end of
  // the scan from the width.
  fv[37] = s.scan_width;
  fv[42] = s.coupling;
  // The last five of the 50 reals, in the order of the names on the text line just above the
  // values.
  for (int k = 0; k < 5; ++k) fv[static_cast<std::size_t>(45 + k)] = s.environment[k];
  reals(fv);
  // Only the number of frame blocks changes; the frame count among the header integers was already
  // set from n_frames.
  const int frames = s.written_frames < 0 ? s.n_frames : s.written_frames;
  const int npix = s.nv * s.nh;
  for (int f = 1; f <= frames; ++f) {
    l.push_back(std::string(80, 'S'));
    l.push_back(i8(f) + i8(0) + i8(0) + i8(0) + i8(0) + i8(0));
    l.push_back(std::string(80, 'F'));
    l.push_back(i8(4) + i8(1));
    l.push_back("   Time           Monitor        Total Counts   Angle");
    // Rounding removes the floating-point residue of the product, so 12.345 is written as 12345.
    // An omega finer than a thousandth of a degree would lose its last digits here and no longer
    // match the value read back.
    reals({s.time(f), s.monitor(f), s.total(f), std::round(s.omega(f) * 1000.0)});
    l.push_back(std::string(80, 'I'));
    l.push_back(i8(npix) + i8(0));
    std::vector<long long> counts(static_cast<std::size_t>(npix));
    for (int k = 0; k < npix; ++k) counts[static_cast<std::size_t>(k)] = s.count(f, k);
    ints(counts);
  }
  if (s.cut_last_frame) {
    // Needs at least one frame with more than three lines of counts. With 1024 pixels, 100 of the
    // 103 count lines stay; the 36 characters left of the last one are four complete fields and
    // half of a fifth.
    l.resize(l.size() - 3);
    l.back().resize(36);  // cut inside a number
  }
  return l;
}

// An existing file of that name is replaced. The stream is closed on return, so a converter called
// next sees the whole text.
void write_run(const std::string& path, const run_spec& s) {
  std::ofstream out(path);
  for (const std::string& line : run_lines(s)) out << line << '\n';
}

// A .hbin file read back whole.
struct hbin_back {
  bool ok = false;
  std::string mess;
  header_type hdr;
  // One entry per frame stated in the header, frame f at index f - 1, each in column order. Stays
  // empty when the header cannot be read.
  std::vector<std::vector<int32_t>> frames;
};
// Opens the file through the header reader, then takes the frames one after another from the same
// unit.
hbin_back read_back(const std::string& path) {
  hbin_back b;
  int32_t unit = -1;
  read_header_2d_image(path, 4096, b.hdr, b.ok, b.mess, unit);
  if (!b.ok) return b;
  for (int32_t f = 1; f <= b.hdr.n_frames; ++f) {
    std::vector<int32_t> img(static_cast<std::size_t>(b.hdr.nrow) * static_cast<std::size_t>(b.hdr.ncol));
    // The read stands left of && so that it is carried out even after an earlier frame has failed;
    // ok, once false, stays false.
    b.ok = read_binary_2d_image(unit, b.hdr, img, f) && b.ok;
    b.frames.push_back(std::move(img));
  }
  vorx::close_unit(unit);
  return b;
}

// The counts run_lines writes for frame f (from 1), in the same storage order, so they compare
// directly with a frame read back.
std::vector<int32_t> frame_of(const run_spec& s, int f) {
  std::vector<int32_t> v(static_cast<std::size_t>(s.nv * s.nh));
  for (int k = 0; k < s.nv * s.nh; ++k) v[static_cast<std::size_t>(k)] = s.count(f, k);
  return v;
}

// Each test runs in a folder of its own, its working directory.
class numor_conversion : public testing::Test {
 protected:
  // The folder is named after suite and test and emptied first, because many tests compare the
  // exact list of files and leftovers of an earlier run would break them. The working directory is
  // saved before it changes; the converters are then given relative names.
  void SetUp() override {
    home_ = fs::current_path();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(tess_test::scratch_dir()) / "numor_scratch" /
           (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // files() opens dir_ after this change of directory, so it relies on scratch_dir() giving an
    // absolute path.
    fs::current_path(dir_);
  }
  // Without the way back, the next test would record this test's folder as its home.
  void TearDown() override { fs::current_path(home_); }
  // The names of the files in the folder, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> v;
    // Takes folders as well as files but does not descend, so "runs" is listed and the run inside
    // it is not.
    for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename().string());
    // A directory iterator gives its entries in no set order; the tests compare with sorted lists.
    std::sort(v.begin(), v.end());
    return v;
  }
  fs::path home_, dir_;
};

// Compares whole lines, so the blanks from the fixed-width number fields have to match too.
bool has_line(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

TEST(numor_geometry, the_nine_names_and_no_other) {
  struct row {
    const char* name;
    int nv, nh;
    float h, v;
  };
  // Trailing blanks are accepted, as in "N62_hb  ", and N62 is known in both cases, whereas the
  // other names appear in small letters only.
  for (const row& r : {row{"n62", 256, 640, 2.5f, 1.5635f}, row{"N62", 256, 640, 2.5f, 1.5635f},
                       row{"n62_hb", 256, 640, 2.5f, 1.5635f}, row{"N62_hb  ", 256, 640, 2.5f, 1.5635f},
                       row{"N62_HB", 256, 640, 2.5f, 1.5635f}, row{"m7", 32, 32, 2.0f, 2.0f},
                       row{"n64", 32, 32, 2.0f, 2.0f}, row{"m7_new", 64, 64, 1.5f, 1.5f},
                       row{"n64_new", 64, 64, 1.5f, 1.5f}}) {
    const auto g = numor_detector_geometry(r.name);
    ASSERT_TRUE(g) << r.name;
    EXPECT_EQ(g->nv, r.nv) << r.name;
    EXPECT_EQ(g->nh, r.nh) << r.name;
    EXPECT_EQ(g->pixel_size_h, r.h) << r.name;
    EXPECT_EQ(g->pixel_size_v, r.v) << r.name;
  }
  // A leading blank, a capital M7 or N64 and the mixed "n62_HB" are all refused: the spelling must
  // be one of the table's.
  for (const char* other : {"M7", "N64", "n62_HB", " n62", "N68", "K7Q", ""}) EXPECT_FALSE(numor_detector_geometry(other)) << other;
}

TEST(numor_geometry, counts_vector_into_array_by_columns) {
  const std::vector<int16_t> v = {1, 2, 3, 4, 5, 6, 7};
  // The fill of -1 tells an element that was set to zero from one that was never touched.
  std::vector<int16_t> a(6, -1);
  get_counts_vect(v, a, 2, 3);  // element (r, c) = v((c - 1) 2 + r); the seventh is ignored
  EXPECT_EQ(a, (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
  std::vector<int16_t> b(6, -1);
  // Four values for six elements: the first two columns are filled and the third becomes zero.
  get_counts_vect(std::span<const int16_t>(v).first(4), b, 2, 3);
  EXPECT_EQ(b, (std::vector<int16_t>{1, 2, 3, 4, 0, 0}));
}

TEST_F(numor_conversion, whole_run_into_one_file) {
  run_spec s;
  s.instrument = "M7";
  write_run("run.m7", s);
  bool ok = false;
  std::string mess;
  const auto out = stdout_lines([&] { numor_to_hbin("run.m7", "m7", ok, mess); });
  ASSERT_TRUE(ok) << mess;
  EXPECT_EQ(mess, "Image representation is correct!");
  EXPECT_EQ(out, (std::vector<std::string>{" => Suggested Header_Length:  1766",
                                           " => Reading Numor and Writing file: run.m7.hbin"}));
  EXPECT_EQ(files(), (std::vector<std::string>{"run.m7", "run.m7.hbin"}));
  const hbin_back b = read_back("run.m7.hbin");
  ASSERT_TRUE(b.ok) << b.mess;
  const header_type& h = b.hdr;
  EXPECT_EQ(h.n_frames, 3);
  EXPECT_EQ(h.nrow, 32);
  EXPECT_EQ(h.ncol, 32);
  EXPECT_EQ(h.instrument_name, "M7");
  EXPECT_EQ(h.detector_type, "HORIZ. CURVED");
  EXPECT_EQ(h.pixel_size_h, 2.0f);
  EXPECT_EQ(h.flags[0], 1);
  EXPECT_EQ(h.flags[6], 7);
  // The run holds seven flags; the eighth place in the header stays zero.
  EXPECT_EQ(h.flags[7], 0);
  EXPECT_NEAR(h.sample_detector_dist, 488.0f, 1e-3);
  EXPECT_NEAR(h.lambda_range[0], 1.25f, 1e-5);
  EXPECT_NEAR(h.lambda_range[1], 1.25f, 1e-5);
  EXPECT_EQ(h.scan_type, "omega");
  EXPECT_NEAR(h.scan_values[0], 12.345f, 1e-4);
  EXPECT_NEAR(h.scan_values[1], 0.1f, 1e-5);
  // Start plus width, 12.345 + 10, and not the position of the third frame, which would be 12.545.
  EXPECT_NEAR(h.scan_values[2], 22.345f, 1e-4);
  EXPECT_EQ(h.title, "Ho2Ti2O7 at 2 K range: [  12.345  22.345] Step:  0.1000");
  ASSERT_EQ(h.n_environment, 5);
  EXPECT_EQ(h.environment_names[3], "  Voltmeter");
  EXPECT_NEAR(h.environment_value(4, 3), 0.75f, 1e-5);
  ASSERT_EQ(h.n_motors, 5);
  EXPECT_EQ(h.motor_names[2], "  Chi");
  EXPECT_NEAR(h.matrix_value(1, 1, 3), 0.01f, 1e-6);  // UB given row by row
  EXPECT_NEAR(h.matrix_value(1, 3, 1), -0.01f, 1e-6);
  EXPECT_NEAR(h.vector_value(3, 2), 0.5f, 1e-6);
  for (int f = 1; f <= 3; ++f) {
    EXPECT_EQ(b.frames[static_cast<std::size_t>(f - 1)], frame_of(s, f)) << f;
    // The reader keeps time and angles in thousandths; the scanned angle
    // (number 2, Omega) moves, the others stay at the run's setting.
    EXPECT_NEAR((*h.time)[static_cast<std::size_t>(f - 1)], s.time(f) * 0.001, 1e-4);
    EXPECT_NEAR((*h.monitor)[static_cast<std::size_t>(f - 1)], s.monitor(f), 1e-3);
    EXPECT_NEAR(h.motor_value(2, f), s.omega(f), 1e-4) << f;
    EXPECT_NEAR(h.motor_value(1, f), 30.0f, 1e-5);  // gamma
    EXPECT_NEAR(h.motor_value(4, f), 10.0f, 1e-5);  // phi
  }
}

TEST_F(numor_conversion, banana_run_through_the_reader_and_its_size_check) {
  run_spec s;
  s.nv = 256;
  s.nh = 640;
  s.n_frames = 1;
  write_run("run.n62", s);
  bool ok = false;
  std::string mess;
  auto out = stdout_lines([&] { numor_to_hbin("run.n62", "N62_hb", ok, mess); });
  ASSERT_TRUE(ok) << mess;
  // This line appears only on the N62 path; the M7 run above printed none like it.
  EXPECT_EQ(out.front(), " => Reading ASCII files");
  const hbin_back b = read_back("run.n62.hbin");
  ASSERT_TRUE(b.ok) << b.mess;
  EXPECT_EQ(b.hdr.nrow, 256);
  EXPECT_EQ(b.hdr.ncol, 640);
  EXPECT_EQ(b.hdr.pixel_size_v, 1.5635f);
  EXPECT_EQ(b.frames[0], frame_of(s, 1));

  // The file is consistent in itself, 32 x 32 with 1024 stated, but contradicts the N62 table. The
  // refusal comes before any output file is created.
  run_spec small;
  small.n_frames = 1;
  write_run("small.n62", small);
  out = stdout_lines([&] { numor_to_hbin("small.n62", "n62", ok, mess); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, (std::vector<std::string>{" => Reading ASCII files",
                                           " => Problem! nv x nh  doesn't coincide with Numor%nbdata ",
                                           " => Input nv, nh:  256 640 Total # of pixels:  163840",
                                           " => Numor%nbdata:     1024"}));
  EXPECT_FALSE(fs::exists("small.n62.hbin"));
}

TEST_F(numor_conversion, refused_instruments_write_nothing) {
  run_spec s;
  s.instrument = "N64";
  write_run("run.n64", s);
  // Starts as true so that the check below proves the converter cleared it.
  bool ok = true;
  std::string mess;
  auto out = stdout_lines([&] { numor_to_hbin("run.n64", "N64", ok, mess); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(mess, "N64 <-- Instrument not supported");
  // An unknown name is reported through mess alone, the next refusal on standard output, so a
  // caller has to look at both.
  EXPECT_TRUE(out.empty());
  // In the table but unknown to the reader.
  mess.clear();
  out = stdout_lines([&] { numor_to_hbin("run.n64", "m7_new", ok, mess); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, (std::vector<std::string>{" =>  Not Implemented for the SXTAL Instrument name: m7_new"}));
  // A blank run name is no error of the reader: the empty record fails the size test.
  out = stdout_lines([&] { numor_to_hbin("", "m7", ok, mess); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out.back(), " => Numor%nbdata:        0");
  EXPECT_EQ(files(), (std::vector<std::string>{"run.n64"}));
}

TEST_F(numor_conversion, truncated_run_gives_the_message_and_no_file) {
  run_spec s;
  s.instrument = "M7";
  s.cut_last_frame = true;
  write_run("cut.m7", s);
  bool ok = true;
  std::string mess;
  const auto out = stdout_lines([&] { numor_to_hbin("cut.m7", "m7", ok, mess); });
  EXPECT_FALSE(ok);
  // The only line printed: this reader takes in all frames before the header length is worked out
  // or a file is opened.
  EXPECT_EQ(out, (std::vector<std::string>{" => Problem reading Counts in the Frame: 3"}));
  // The banana reader goes frame by frame through the open file.
  s.instrument = "N62";
  s.cut_last_frame = false;
  // The header still promises three frames, so the reader fails on looking for the third. Its
  // message shows the number 1234 from inside the file, filled to six digits.
  s.written_frames = 2;
  write_run("short.n62", s);
  const auto out2 = stdout_lines([&] { numor_to_hbin("short.n62", "n62", ok, mess); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out2.back(), " => Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 3, Numor:001234");
  EXPECT_EQ(files(), (std::vector<std::string>{"cut.m7", "short.n62"}));
  // A folder holds the name: the file is refused before it is written, and
  // nothing is left behind.
  s.instrument = "M7";
  // Back to all frames, so that the only obstacle left is the folder that occupies the output
  // name.
  s.written_frames = -1;
  write_run("whole.m7", s);
  fs::create_directory("whole.m7.hbin");
  stdout_lines([&] { numor_to_hbin("whole.m7", "m7", ok, mess); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(mess, "Write_Header_2D_Image -> Error opening the file: whole.m7.hbin");
  // whole.m7.hbin in this list is the folder made above.
  EXPECT_EQ(files(), (std::vector<std::string>{"cut.m7", "short.n62", "whole.m7", "whole.m7.hbin"}));
}

TEST_F(numor_conversion, omega_scan_split_and_summed) {
  run_spec s;
  s.instrument = "M7";
  s.n_frames = 25;
  // This converter gets a number and looks for the file under six digits, 1234 becoming 001234.
  write_run("001234", s);
  // A group holds range / step + 1 frames, since n frames span n - 1 steps: 0.9 / 0.1 + 1 = 10.
  // The 25 frames make two files of ten and one of five.
  const auto split_out = stdout_lines([&] { EXPECT_TRUE(convert_sxtal_numors("M7", 1234, 0.9f, true)); });
  EXPECT_TRUE(has_line(split_out, " => Converting SXTAL numor files of instrument M7 to binary ..."));
  EXPECT_TRUE(has_line(split_out, " => The number of files from numor 001234 is    3"));
  EXPECT_TRUE(has_line(split_out, " => The original file will be splitted in     2 files with    10 frames"));
  EXPECT_TRUE(has_line(split_out, "    Plus and additional file with     5 frames"));
  EXPECT_TRUE(has_line(split_out, " => Reading Numor and Writing file: 001234_0003.hbin"));
  // With false each group is added up into one frame. The S before the name keeps these files
  // apart from the split ones, so both sets can be compared below.
  const auto sum_out = stdout_lines([&] { EXPECT_TRUE(convert_sxtal_numors("m7", 1234, 0.9f, false)); });
  EXPECT_TRUE(has_line(sum_out, " => The original file will be splitted in     2 files containing a single frame sum "
                                "of    10 original frames"));
  EXPECT_TRUE(has_line(sum_out, "    Plus and additional file with the sum of     5 frames"));
  EXPECT_EQ(files(), (std::vector<std::string>{"001234", "001234_0001.hbin", "001234_0002.hbin", "001234_0003.hbin",
                                               "S001234_0001.hbin", "S001234_0002.hbin", "S001234_0003.hbin"}));
  // The run's frame number at which the current group begins: 1, 11, then 21.
  int first = 1;
  for (int k = 1; k <= 3; ++k) {
    const int frames = k < 3 ? 10 : 5;
    const std::string suffix = "001234_000" + std::to_string(k) + ".hbin";
    const hbin_back split = read_back(suffix);
    const hbin_back sum = read_back("S" + suffix);
    ASSERT_TRUE(split.ok) << split.mess;
    ASSERT_TRUE(sum.ok) << sum.mess;
    EXPECT_EQ(split.hdr.n_frames, frames);
    EXPECT_EQ(split.hdr.scan_type, "Omega");
    // Differs from numor_to_hbin for the same run, which writes HORIZ. CURVED and five environment
    // values, against FLAT and four here.
    EXPECT_EQ(split.hdr.detector_type, "FLAT");
    EXPECT_EQ(split.hdr.n_environment, 4);
    EXPECT_EQ(split.hdr.environment_names[3], "Magn. Field");
    EXPECT_EQ(sum.hdr.n_frames, 1);
    EXPECT_EQ(sum.hdr.scan_type, "Summed-Omega");
    std::vector<int32_t> total(32 * 32, 0);
    double time = 0.0;
    for (int j = 1; j <= frames; ++j) {
      // From the place in the group to the frame in the run: in the third file, j = 5 is frame 21
      // + 5 - 1 = 25.
      const int f = first + j - 1;
      EXPECT_EQ(split.frames[static_cast<std::size_t>(j - 1)], frame_of(s, f)) << k << " " << j;
      EXPECT_NEAR(split.hdr.motor_value(2, j), s.omega(f), 1e-4);
      // Time comes back unscaled here, 1001 for frame 1, whereas the run converted by
      // numor_to_hbin gives 1.001.
      EXPECT_NEAR((*split.hdr.time)[static_cast<std::size_t>(j - 1)], s.time(f), 1e-3);
      for (std::size_t p = 0; p < total.size(); ++p) total[p] += split.frames[static_cast<std::size_t>(j - 1)][p];
      time += s.time(f);
    }
    EXPECT_EQ(sum.frames[0], total) << k;
    EXPECT_NEAR((*sum.hdr.time)[0], time, 1e-2);
    // The summed frame carries the omega of its group's last frame.
    EXPECT_NEAR(sum.hdr.motor_value(2, 1), s.omega(first + frames - 1), 1e-4);
    const float start = static_cast<float>(s.omega(first));
    EXPECT_NEAR(split.hdr.scan_values[0], start, 1e-4);
    // The end follows from the frames of the group and not from the run's scan width: 12.345 + 0.1
    // x 9 = 13.245 for the first file.
    EXPECT_NEAR(split.hdr.scan_values[2], start + 0.1f * static_cast<float>(frames - 1), 1e-4);
    first += frames;
  }
  // Frames 21 to 25: 12.345 + 2.0 = 14.345 up to 12.345 + 2.4 = 14.745.
  EXPECT_EQ(read_back("S001234_0003.hbin").hdr.title, "Ho2Ti2O7 at 2 K Summed Omega-range: [  14.345  14.745]");
  EXPECT_EQ(read_back("001234_0001.hbin").hdr.title,
            "Ho2Ti2O7 at 2 K Omega-range: [  12.345  13.245] Step:  0.1000");
}

TEST_F(numor_conversion, omega_scan_names_detectors_and_orientation_file) {
  run_spec s;
  s.instrument = "N64";
  s.n_frames = 5;
  fs::create_directories("runs");
  write_run("runs/000056", s);
  // Three rows of a matrix and then a wavelength. Found in the working directory, it takes
  // precedence over the run: element (2, 2) reads back as 2 instead of 0.2, the wavelength as 0.8
  // instead of 1.25.
  std::ofstream("ubfrom.qrz") << " 1 0 0\n 0 2 0\n 0 0 3\n 0.8\n";
  sxtal_numor_options o;
  o.out_name = "scan7";
  o.directory = "runs";
  for (const char* instrm : {"n64", "N64", "M7", "m7"}) {
    // Otherwise the file from the previous name could satisfy the checks of this one.
    fs::remove("scan7_0001.hbin");
    const auto out = stdout_lines([&] { EXPECT_TRUE(convert_sxtal_numors(instrm, 56, 0.05f, true, o)); });
    EXPECT_EQ(out.front(), " => Numor's directory: runs");
    const hbin_back b = read_back("scan7_0001.hbin");
    ASSERT_TRUE(b.ok) << instrm << " " << b.mess;
    EXPECT_EQ(b.hdr.n_frames, 5);  // omega range below 0.1: one group
    EXPECT_EQ(b.hdr.nrow, 32);
    EXPECT_EQ(b.hdr.pixel_size_h, 2.0f);
    // Taken from the run file, so it stays N64 even when the caller says M7.
    EXPECT_EQ(b.hdr.instrument_name, "N64");
    EXPECT_NEAR(b.hdr.matrix_value(1, 2, 2), 2.0f, 1e-6);
    EXPECT_NEAR(b.hdr.lambda_range[0], 0.8f, 1e-6);
  }
  auto out = stdout_lines([&] { EXPECT_FALSE(convert_sxtal_numors("K7Q", 56, 1.0f, true, o)); });
  EXPECT_TRUE(has_line(out, " => Instrument: K7Q not supported"));
  // The scan7 file is the one left by the last pass of the loop; the refused instrument added
  // nothing.
  EXPECT_EQ(files(), (std::vector<std::string>{"runs", "scan7_0001.hbin", "ubfrom.qrz"}));
  // Output that cannot be written; the text header shown after each name.
  o.out_name = "missing/scan7";
  o.show_header = true;
  out = stdout_lines([&] { EXPECT_FALSE(convert_sxtal_numors("N64", 56, 0.0f, true, o)); });
  EXPECT_EQ(out.back(), " => Header: Write_Header_2D_Image -> Error opening the file: missing/scan7_0001.hbin");
  o.out_name = "scan7";
  out = stdout_lines([&] { EXPECT_TRUE(convert_sxtal_numors("N64", 56, 0.0f, true, o)); });
  const auto at = std::find(out.begin(), out.end(), " => Reading Numor and Writing file: scan7_0001.hbin");
  // Stops the test before at[1] if the name line was not found or is the last one.
  ASSERT_TRUE(at != out.end() && at + 1 != out.end());
  EXPECT_TRUE(at[1].starts_with("Image Offset: ")) << at[1];
  EXPECT_EQ(files(), (std::vector<std::string>{"runs", "scan7_0001.hbin", "ubfrom.qrz"}));
}

TEST_F(numor_conversion, omega_scan_cut_short_keeps_only_complete_files) {
  run_spec s;
  s.instrument = "M7";
  // A range of 0.5 at steps of 0.1 gives six frames a group, so the damaged frame 12 is the last
  // of the second file.
  s.n_frames = 12;
  s.written_frames = 12;
  s.cut_last_frame = true;
  write_run("000077", s);
  const auto out = stdout_lines([&] { EXPECT_FALSE(convert_sxtal_numors("M7", 77, 0.5f, true)); });
  EXPECT_EQ(out.back(), " => Problem reading the numor file 000077: it ends inside frame 12");
  // Groups of six: the first file is complete, the second is not kept.
  EXPECT_EQ(files(), (std::vector<std::string>{"000077", "000077_0001.hbin"}));
  EXPECT_EQ(read_back("000077_0001.hbin").frames.size(), 6u);
}

TEST_F(numor_conversion, banana_run_read_as_text) {
  run_spec s;
  s.nv = 256;
  s.nh = 640;
  s.n_frames = 2;
  s.omega = [](int f) { return f == 1 ? 12.345 : 12.445; };
  // One pixel of frame 1 exceeds 65535, the largest 16-bit value; all others stay below 5000.
  // Index 1000 is row 233 of column 4, as 1000 = 3 x 256 + 232.
  s.count = [](int f, int k) { return f == 1 && k == 1000 ? 70000 : (k + f) % 5000; };
  write_run("004711", s);
  bool ok = false;
  const auto out = stdout_lines([&] { convert_n62_numors(4711, ok); });
  // The overflow in frame 1 is printed but does not show in ok, so a caller cannot learn of
  // saturated pixels from the flag.
  EXPECT_TRUE(ok);  // the last frame went well
  EXPECT_EQ(out, (std::vector<std::string>{
                     " => Converting N62 numor files to binary ...",
                     " => The original file will be converted to 004711.hbin file ",
                     " => Suggested Header_Length:  1766",
                     " => Reading Numor and Writing file: 004711.hbin",
                     // the writer's message in the converter's 80 characters
                     " => Image: Intensity overflow! 16 bit is not enough to represent the image ... saturated va"}));
  const hbin_back b = read_back("004711.hbin");
  ASSERT_TRUE(b.ok) << b.mess;
  EXPECT_EQ(b.hdr.n_frames, 2);
  EXPECT_EQ(b.hdr.scan_type, "omega");
  EXPECT_EQ(b.hdr.environment_names[3], "Voltmeter");  // after the value, not before it
  // The run has 1 here; this converter does not carry the flags over.
  EXPECT_EQ(b.hdr.flags[0], 0);
  EXPECT_NEAR(b.hdr.scan_values[0], 12.345f, 1e-4);
  // Start plus width again, although the two frames end at 12.445.
  EXPECT_NEAR(b.hdr.scan_values[2], 22.345f, 1e-4);
  EXPECT_EQ(b.hdr.title, "Ho2Ti2O7 at 2 K range: [  12.345  22.345] Step:  0.1000");
  EXPECT_NEAR(b.hdr.motor_value(2, 2), 12.445f, 1e-5);
  EXPECT_NEAR(b.hdr.motor_value(4, 2), 10.0f, 1e-5);
  EXPECT_NEAR((*b.hdr.time)[1], s.time(2), 1e-3);
  std::vector<int32_t> first = frame_of(s, 1);
  first[1000] = 65535;  // saturated
  EXPECT_EQ(b.frames[0], first);
  EXPECT_EQ(b.frames[1], frame_of(s, 2));
}

TEST_F(numor_conversion, banana_run_names_and_truncation) {
  run_spec s;
  s.nv = 256;
  s.nh = 640;
  s.n_frames = 2;
  s.written_frames = 2;
  s.cut_last_frame = true;
  // The name without leading zeros is found as well, and the output name follows it: 4711.hbin
  // here, 004711.hbin in the test above.
  write_run("4711", s);
  bool ok = true;
  auto out = stdout_lines([&] { convert_n62_numors(4711, ok); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out.back(), " => Problem reading the numor file 4711: it ends inside frame 2");
  // The first frame was complete, yet no output remains: unlike the split omega scan, the run goes
  // into a single file, and that is not kept.
  EXPECT_EQ(files(), (std::vector<std::string>{"4711"}));
  out = stdout_lines([&] { convert_n62_numors(815, ok); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, (std::vector<std::string>{"  => Problem opening the file: 815"}));
  s.n_frames = 1;
  s.written_frames = 1;
  s.cut_last_frame = false;
  // Replaces the damaged run under the same name. ok is still false from the call before, so the
  // check below proves that success sets it.
  write_run("4711", s);
  stdout_lines([&] { convert_n62_numors(4711, ok); });
  EXPECT_TRUE(ok);
  // at(0) throws if nothing could be read back, where [0] on an empty vector would be undefined.
  EXPECT_EQ(read_back("4711.hbin").frames.at(0), frame_of(s, 1));
}

}  // namespace
}  // namespace tessaryne
