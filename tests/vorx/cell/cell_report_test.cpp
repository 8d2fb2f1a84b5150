// The cell report against a golden file laid out by hand from its column
// rules (golden/make_golden.py), and its fixed lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cell_test_util.hpp"
#include "vorx/cell/crystal_metrics.hpp"

using namespace vorx;

// Writes cell reports to a file or to standard output and compares them line by line with a golden
// file or with literal lines. Reports are addressed by line index, so the fixed length of 36 lines
// is asserted before single lines are read.
TEST(CellReport, MatchesGoldenInTwoFrames) {
  const std::vector<std::string> want = cell_test::file_lines(std::string(TESS_TEST_DIR) + "/golden/cell_report.txt");
  const std::vector<std::string> got = cell_test::report_lines("cell_report.txt", [](int32_t unit) {
    // Both reports go to the same unit one after the other, which makes 2 x 36 = 72 lines.
    for (const char* frame : {"CA", "AB"}) {
      cell_type c;
      set_crystal_cell({{3.46f, 4.5f, 6.87f}}, {{74, 94, 102}}, c, frame);
      write_crystal_cell(c, unit);
    }
  });
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(got.size(), 72u);
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST(CellReport, OrthorhombicLinesAndFrameSentences) {
  cell_type c;
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, c);
  std::vector<std::string> l = cell_test::report_lines("cell_report_ortho.txt", [&](int32_t u) { write_crystal_cell(c, u); });
  ASSERT_EQ(l.size(), 36u);
  EXPECT_EQ(l[6], "         a =       5.0000      b =       6.0000      c =       7.0000");
  // The volume is 5 x 6 x 7 = 210, and the reciprocal volume further down is 1 / 210 = 0.0047619,
  // without a factor of 2 pi.
  EXPECT_EQ(l[8], "                        Direct Cell Volume =     210.0000");
  EXPECT_EQ(l[14], "                    Reciprocal Cell Volume =   0.00476190");

  struct row {
    const char* code;
    const char* sentence;
  };
  const row rows[] = {
      {"BA", " =>  Cartesian frame: y // b; z is in the bc-plane; x is y ^ z = a*   "},
      {"BC", " =>  Cartesian frame: y // b; x is in the ab-plane; z is x ^ y = c*   "},
      {"AB", " =>  Cartesian frame: x // a; y is in the ab-plane; z is x ^ y = c*   "},
      {"CA", " =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z = a*  "},
      {"ba", " =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z = a*  "},  // exact compare
  };
  for (const row& r : rows) {
    // Only the frame code is changed and the cell is not computed again, which is enough because
    // the sentence is chosen from the code. Lower-case "ba" matches none and gets the CA sentence.
    c.CarType = r.code;
    l = cell_test::report_lines("cell_report_frame.txt", [&](int32_t u) { write_crystal_cell(c, u); });
    ASSERT_EQ(l.size(), 36u);
    EXPECT_EQ(l[23], r.sentence) << r.code;
  }
}

TEST(CellReport, WithoutAUnitGoesToStandardOutput) {
  cell_type c;
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, c);
  testing::internal::CaptureStdout();
  write_crystal_cell(c);
  // Pushes out text still held in the C buffer before the capture is read and ended.
  std::fflush(stdout);
  const std::vector<std::string> l = cell_test::split_lines(testing::internal::GetCapturedStdout());
  ASSERT_EQ(l.size(), 36u);
  EXPECT_EQ(l[1], "        Metric information:");
  EXPECT_EQ(l[8], "                        Direct Cell Volume =     210.0000");
}
