// Numor records, blocks, frames and the powder and single-crystal readers on
// numor files built block by block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "numor_fixture.hpp"
#include "vorx/instruments/qvt_instrm_data.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace vorx;
using namespace numor_test;

TEST(numor_records, reset_and_arrays) {
  powder_numor_type p;
  init_powder_numor(p, 4, 640);
  EXPECT_EQ(p.n_angles, 4);
  EXPECT_FALSE(p.frame_values.allocated() || p.counts.allocated());  // no frame count: nothing allocated
  init_powder_numor(p, 4, std::nullopt, 3);
  EXPECT_EQ(p.frame_values.rows, 4);
  EXPECT_EQ(p.frame_values.cols, 3);
  EXPECT_FALSE(p.counts.allocated());
  init_powder_numor(p, -2, 5, 0);
  EXPECT_EQ(p.n_angles, -2);
  EXPECT_FALSE(p.frame_values.allocated());
  std::vector<powder_numor_type> many;
  allocate_powder_numors(5, 640, 4, 10, many);
  ASSERT_EQ(many.size(), 5u);
  EXPECT_EQ(many[4].counts.rows, 640);
  EXPECT_EQ(many[4].frame_values.rows, 4);
  EXPECT_EQ(many[4].counts(640, 10), 0.0f);
}

TEST(numor_blocks, marks_locations_and_values) {
  numor_blocks_type blocks;
  numor_file f;
  f.r(4023);
  f.a(std::string(81, 'x'));
  f.f({1, 2, 3, 4, 5, 6, 7});
  f.i({1, 2, 3});
  f.lines.push_back("RRRRRRRRR not a mark");
  std::vector<std::string> lines = f.lines;
  number_keytypes_on_file(blocks, lines, static_cast<int32_t>(lines.size()));
  EXPECT_EQ(blocks.n_keytypes, (std::array<int32_t, 7>{1, 1, 0, 1, 1, 0, 0}));
  set_keytypes_on_file(blocks, lines, static_cast<int32_t>(lines.size()));
  EXPECT_EQ(blocks.nl_keytypes.at(1, 1, 1), 1);
  EXPECT_EQ(blocks.nl_keytypes.at(1, 1, 2), 2);
  EXPECT_EQ(blocks.nl_keytypes.at(5, 1, 2), static_cast<int32_t>(lines.size()));  // the last block runs to the end
  int32_t numor = 0, third = 0, nchar = 0;
  read_r_keytype(blocks, lines, 1, 2, numor, third);
  EXPECT_EQ(numor, 4023);
  std::string text;
  read_a_keytype(blocks, lines, blocks.nl_keytypes.at(2, 1, 1), blocks.nl_keytypes.at(2, 1, 2), nchar, text, 1024);
  EXPECT_EQ(nchar, 81);
  EXPECT_EQ(text.size(), 162u);  // two lines, each followed by a line feed
  EXPECT_EQ(text[80], '\n');
  read_f_keytype(blocks, lines, blocks.nl_keytypes.at(4, 1, 1), blocks.nl_keytypes.at(4, 1, 2));
  ASSERT_EQ(blocks.nval_f, 7);
  EXPECT_EQ(blocks.rvalues, (std::vector<float>{1, 2, 3, 4, 5, 6, 7}));
  read_i_keytype(blocks, lines, blocks.nl_keytypes.at(5, 1, 1), blocks.nl_keytypes.at(5, 1, 2));
  EXPECT_EQ(blocks.ivalues, (std::vector<int32_t>{1, 2, 3}));
  read_f_keytype(blocks, lines, 1, 2);
  EXPECT_EQ(err_qvtdata_mess, " A bad Block F-Type has been found");
  EXPECT_EQ(blocks.nval_f, 0);
  std::vector<std::string> none{"plain"};
  number_keytypes_on_file(blocks, none, 1);
  set_keytypes_on_file(blocks, none, 1);
  EXPECT_FALSE(blocks.nl_keytypes.allocated());
}

// A single-crystal header followed by frames, as M7 and N62 write them.
numor_file sxtal_numor(const std::string& code, int frames, int f_values, int nbdata = 4) {
  numor_file f;
  f.r(4023);
  f.a(code + "exp_name  16-Dec-26 10:00:00");
  std::string a2 = "crystal title";
  a2.resize(72, ' ');
  a2 += "omega";
  f.a(a2);
  f.i(ivalues_of(31, {{2, 2}, {4, 1}, {5, 3}, {7, frames}, {24, nbdata}}));
  std::vector<float> h = values(50, {{9, 1}, {10, 2}, {11, 3}, {12, 4}, {13, 5}, {14, 6}, {15, 7}, {16, 8}, {17, 9}, {18, 1.2f}});
  f.f(h);
  for (int k = 1; k <= frames; ++k) {
    f.s();
    std::vector<float> fv(static_cast<std::size_t>(f_values), 0.0f);
    for (int v = 0; v < f_values; ++v) fv[static_cast<std::size_t>(v)] = 1000.0f * static_cast<float>(k) + static_cast<float>(v);
    f.f(fv);
    std::vector<int> c(static_cast<std::size_t>(nbdata));
    for (int i = 0; i < nbdata; ++i) c[static_cast<std::size_t>(i)] = 10 * k + i;
    f.i(c);
  }
  return f;
}

TEST(numor_sxtal, whole_file_readers_and_frame_tests) {
  const std::string path = sxtal_numor("M7  ", 2, 6).write("m7.numor");
  sxtal_numor_type num;
  read_sxtal_numor(path, "  m7", num);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  EXPECT_EQ(num.numor, 4023);
  EXPECT_EQ(num.instrument, "M7");
  EXPECT_FLOAT_EQ(num.ub(0, 1), 2.0f);  // the file lists UB row by row
  EXPECT_FLOAT_EQ(num.ub(1, 0), 4.0f);
  EXPECT_EQ(num.scan_type, "q-scan");   // six values a frame
  ASSERT_EQ(num.counts.cols, 2);
  EXPECT_FLOAT_EQ(num.counts(2, 2), 21.0f);
  EXPECT_FLOAT_EQ(num.frame_values(1, 2), 2.0f);    // time in thousandths
  EXPECT_FLOAT_EQ(num.frame_values(2, 2), 2001.0f);  // monitor as read
  read_sxtal_numor(path, "M7", num, true);
  EXPECT_FALSE(num.counts.allocated());
  read_numor_m7(path, num);  // the header-only switch of one read does not carry over
  EXPECT_TRUE(num.counts.allocated());
  std::remove(path.c_str());

  const std::string bad = sxtal_numor("M7  ", 2, 3).write("m7bad.numor");
  read_sxtal_numor(bad, "M7", num);
  EXPECT_EQ(err_qvtdata_mess, "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 1, Numor:004023");
  std::remove(bad.c_str());
  const std::string n68 = sxtal_numor("N68 ", 2, 7).write("n68.numor");
  read_sxtal_numor(n68, "N68", num);
  EXPECT_EQ(err_qvtdata_mess, "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 1, Numor:004023");
  std::remove(n68.c_str());
  read_sxtal_numor("dir.Zone/012345", "M7", num);
  EXPECT_EQ(err_qvtdata_mess, " Numor file is compressed. Please uncompress the numor before to use this routine");
  read_sxtal_numor("x", "M7_NEW", num);
  EXPECT_EQ(err_qvtdata_mess, " Not Implemented for the SXTAL Instrument name: M7_NEW");
}

// What a header or a block announces is held against what its file can
// hold before anything is allocated for it: a number in a field of eight
// digits must not ask for gigabytes, nor a long text for a quadratic join.
TEST(numor_sxtal, header_numbers_beyond_the_file_are_refused) {
  struct edit {
    const char* code;
    std::size_t line, column;  // the 8-character field written over, from 0
    const char* message;       // empty: the file still reads, as without the edit
    long long value = 99999999;
  };
  const edit edits[] = {
      {"M7  ", 12, 24, " The header of Numor:004023 asks for more counts than the file holds"},  // counts a frame
      {"M7  ", 10, 32, " The header of Numor:004023 asks for more angles than the file holds"},  // angles
      {"M7  ", 9, 0, " The Block I-Type announces more values than the file holds"},             // header values
      {"M7  ", 15, 8, " The Block F-Type announces more text lines than the file holds"},
      {"M7  ", 3, 0, ""},  // characters of the first text: only its first line is wanted
      {"M7  ", 6, 0, ""},
      {"N62 ", 10, 48, " The header of Numor:004023 asks for more frames than the file holds"},
      {"N62 ", 12, 24, " The header of Numor:004023 asks for more counts than the file holds"},
      // Fewer than none is no count either.
      {"M7  ", 10, 48, " The header of Numor:004023 announces -7 frames", -7},
      {"M7  ", 12, 24, " The header of Numor:004023 announces -1 detector cells", -1},
      {"N62 ", 10, 48, " The header of Numor:004023 announces -7 frames", -7},
      {"N62 ", 10, 32, " The header of Numor:004023 announces -3 angles", -3},
  };
  for (const edit& e : edits) {
    numor_file f = sxtal_numor(e.code, 2, 6);
    std::string& l = f.lines[e.line];
    l.resize(std::max(l.size(), e.column + 8), ' ');
    l.replace(e.column, 8, write_i(e.value, 8));
    const std::string path = f.write("announced.numor");
    sxtal_numor_type num;
    read_sxtal_numor(path, e.code, num);
    if (*e.message) {
      EXPECT_TRUE(err_qvtdata) << e.line << " " << e.column;
      EXPECT_EQ(err_qvtdata_mess, e.message) << e.line << " " << e.column;
      EXPECT_LT(num.counts.data.size(), 1000u);
    } else {
      ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
      EXPECT_EQ(num.instrument, "M7");
      EXPECT_EQ(num.title, "crystal title");
      EXPECT_FLOAT_EQ(num.counts(2, 2), 21.0f);
    }
    if (int32_t u = unit_of_file(path); u > 0) close_unit(u);
    std::remove(path.c_str());
  }
}

TEST(numor_sxtal, n62_reads_the_frames_asked_for) {
  const std::string path = sxtal_numor("n62 ", 5, 6).write("n62.numor");
  sxtal_numor_type num;
  const std::vector<int32_t> first{3, 1, 3};
  read_numor_n62(path, num, std::span<const int32_t>(first));
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  EXPECT_EQ(num.frame_list, first);
  EXPECT_FLOAT_EQ(num.counts(1, 1), 30.0f);
  EXPECT_FLOAT_EQ(num.counts(1, 2), 10.0f);
  EXPECT_GT(num.header_lines, 0);
  const int32_t header = num.header_lines;
  const std::vector<int32_t> later{2, 9, 5};
  read_numor_n62(path, num, std::span<const int32_t>(later));
  EXPECT_EQ(num.header_lines, header);
  EXPECT_EQ(num.frame_list, (std::vector<int32_t>{2, 5}));
  EXPECT_FLOAT_EQ(num.counts(4, 2), 53.0f);
  const std::vector<int32_t> none{0, 7};
  read_numor_n62(path, num, std::span<const int32_t>(none));
  EXPECT_EQ(err_qvtdata_mess, " Invalid frames selection.");
  close_unit(unit_of_file(path));
  std::remove(path.c_str());
}

// A file cut inside its last frame must not give that frame's missing
// counts as zeros: the whole-file and the frame-by-frame reader both fail.
TEST(numor_sxtal, a_file_cut_inside_a_frame_fails) {
  for (const std::string code : {"M7  ", "N62 "}) {
    numor_file f = sxtal_numor(code, 2, 6, 25);  // three value lines a frame, the last of 5 counts
    f.lines.back().resize(20);                   // two and a half counts left
    const std::string path = f.write("cut.numor");
    sxtal_numor_type num;
    read_sxtal_numor(path, code, num);
    EXPECT_TRUE(err_qvtdata) << code;
    EXPECT_EQ(err_qvtdata_mess, "Problem reading Counts in the Frame: 2") << code;
    f.lines.pop_back();  // the last line gone whole
    f.write("cut.numor");
    num = sxtal_numor_type{};
    read_sxtal_numor(path, code, num);
    EXPECT_EQ(err_qvtdata_mess, "Problem reading Counts in the Frame: 2") << code;
    if (int32_t u = unit_of_file(path); u > 0) close_unit(u);
    std::remove(path.c_str());
  }
}

TEST(numor_frames, line_counts_and_detector_shapes) {
  const std::string path = sxtal_numor("M7  ", 2, 6).write("frames.numor");
  int32_t header = 0, frame = 0;
  define_numor_header_frame_size(path, header, frame);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  EXPECT_EQ(header, 26);  // R 2, A 3 + 3, I 6, F 12 lines
  EXPECT_EQ(frame, 9);  // S 2, F 4, I 3 lines
  close_unit(unit_of_file(path));
  std::remove(path.c_str());

  sxtal_numor_type num;
  num.counts.allocate(6, 1);
  for (int k = 1; k <= 6; ++k) num.counts(k, 1) = static_cast<float>(k);
  num.counts(1, 1) = 2.5f;
  num.header = std::string(21, ' ') + "98";
  std::vector<int32_t> ci(6);
  get_counts_int(1, num, "M7  ", ci, 2, 3);
  EXPECT_EQ(ci, (std::vector<int32_t>{2, 2, 3, 4, 5, 6}));  // by columns, truncated
  num.header = std::string(21, ' ') + "70";
  get_counts_int(1, num, "m7", ci, 2, 3);
  EXPECT_EQ(ci, (std::vector<int32_t>{2, 4, 2, 5, 3, 6}));  // by rows
  get_counts_int(1, num, "n68", ci, 2, 3);
  EXPECT_EQ(ci[0], 3);  // rounded
  get_counts_int(1, num, "k7q", ci, 2, 3);
  EXPECT_EQ(err_qvtdata_mess, "Error in Get_Counts: Unknown machine!");
  num.counts(1, 1) = 1.0f;
  instrument_definition_type instrm;
  instrm.np_horiz = 2;
  instrm.np_vert = 3;
  std::vector<float> out(6, -1.0f);
  get_single_frame_2d(instrm, 1, 1, num, out);
  EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  get_single_frame_2d(instrm, 1, 3, num, out);
  EXPECT_EQ(out, (std::vector<float>{4, 1, 5, 2, 6, 3}));  // rows (4,5,6) and (1,2,3)
  get_single_frame_2d(instrm, 1, 4, num, out);
  EXPECT_EQ(out, (std::vector<float>{6, 5, 4, 3, 2, 1}));
}

TEST(numor_powder, k7q_k8r_and_p48) {
  numor_file k7q;
  k7q.r(100);
  k7q.a("K7Q exp_name  16-Dec-26");
  k7q.a("a K7Q title");
  k7q.s();
  k7q.f(values(50, {{18, 2.4f}, {46, 1.5f}}));
  k7q.i(ivalues_of(24, {{4, 1}, {5, 1}, {7, 2}, {24, 3}}));
  // Per frame: monitor, time and one angle in thousandths, then three counts.
  k7q.i({500, 2000, 10000, 1, 2, 3, 700, 4000, 10100, 4, 5, 6});
  const std::string path = k7q.write("k7q.numor");
  powder_numor_type p;
  read_powder_numor(path, " k7q", p);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  EXPECT_FLOAT_EQ(p.time, 6.0f);
  EXPECT_FLOAT_EQ(p.monitor, 600.0f);  // mean of the frames
  EXPECT_FLOAT_EQ(p.frame_values(3, 2), 10.1f);
  EXPECT_FLOAT_EQ(p.counts(3, 2), 6.0f);
  EXPECT_FLOAT_EQ(p.wavelength, 2.4f);
  read_powder_numor(path, "K7Q_HR", p);
  EXPECT_EQ(err_qvtdata_mess, " Not Implemented for the Powder Instrument name: K7Q_HR");
  read_powder_numor(path, "K7Q", p, true);
  EXPECT_FALSE(p.counts.allocated());
  // Counts a frame far beyond the file: refused before the arrays are sized.
  numor_file huge = k7q;
  huge.lines[26].replace(24, 8, write_i(99999999, 8));
  huge.write("k7q.numor");
  read_powder_numor(path, "K7Q", p);
  EXPECT_EQ(err_qvtdata_mess, " The header of Numor:000100 asks for more counts than the file holds");
  EXPECT_FALSE(p.counts.allocated());
  numor_file negative = k7q;
  negative.lines[24].replace(48, 8, write_i(-7, 8));
  negative.write("k7q.numor");
  read_powder_numor(path, "K7Q", p);
  EXPECT_TRUE(err_qvtdata);
  EXPECT_EQ(err_qvtdata_mess, " The header of Numor:000100 announces -7 frames");
  std::remove(path.c_str());
  read_powder_numor("/data/000123.Z", "K7Q", p);
  EXPECT_EQ(err_qvtdata_mess, " Numor file is compressed. Please uncompress the numor before to use this routine");

  numor_file p48;
  p48.r(200);
  p48.a("P48 exp_name  16-Dec-26");
  std::string a2 = "Title :My powder Local contact  SAMPLE             :Si Experimentalist";
  p48.a(a2);
  p48.s();
  p48.f(values(4, {{4, 1.9f}}));
  for (int k = 0; k < 3; ++k) p48.f(values(1, {}));
  p48.f(values(52, {{51, 1e6f}, {52, 60}}));
  p48.f(values(5, {{5, 3.5f}}));
  std::vector<int> counts(800, 7);
  p48.j(counts);
  const std::string p48_path = p48.write("p48.numor");
  read_powder_numor(p48_path, "P48", p);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  EXPECT_EQ(p.nbdata, 800);
  EXPECT_FLOAT_EQ(p.scan[1], 0.2f);
  EXPECT_EQ(p.title, "Si--My powder");
  EXPECT_FLOAT_EQ(p.monitor, 1e6f);
  generic_numor_type g;
  read_numor_generic(p48_path, g);
  ASSERT_FALSE(err_qvtdata) << err_qvtdata_mess;
  EXPECT_EQ(g.instrument, "P48");
  EXPECT_EQ(g.counts_info.n, 800);
  EXPECT_EQ(g.counts_info.names, (std::vector<std::string>{" N. of Counts"}));
  EXPECT_EQ(g.sample_info.n, 4);
  // A block announcing more counts than the file holds fails both readers,
  // though the blocks read after it clear the error pair.
  numor_file more = p48;
  const auto mark = std::find(more.lines.begin(), more.lines.end(), std::string(10, 'F'));
  ASSERT_NE(mark, more.lines.end());
  (mark + 1)->replace(0, 8, write_i(99999999, 8));
  more.write("p48.numor");
  read_powder_numor(p48_path, "P48", p);
  EXPECT_EQ(err_qvtdata_mess, " The Block F-Type announces more values than the file holds");
  read_numor_generic(p48_path, g);
  EXPECT_TRUE(err_qvtdata);
  EXPECT_EQ(err_qvtdata_mess, " The Block F-Type announces more values than the file holds");
  std::remove(p48_path.c_str());
}

}  // namespace
