// Excluded regions: the job-file reader with its echo and messages, the
// writer and the round trip, the exclusion mask against a pixel-by-pixel
// evaluation of the regions, and the two point tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peaks/excluded_regions.hpp"
#include "tests/laue/geometry/scratch_files.hpp"

using namespace tessaryne;
using laue_test::lines_written;
using laue_test::write_file;

namespace {

// Carries one read's record, flag and captured text together. The flag starts false, so a read
// that never sets it fails the tests that expect success.
struct read_result {
  excluded_regions_type r;
  bool ok = false;
  std::string out;  // standard output: messages and, without a unit, the echo
};

// Writes the text to a scratch file and reads it back with standard output captured. No unit is
// passed, so the echo lands in out beside the messages, and tests can search one string for both.
// Googletest allows one stdout capture at a time, so a caller must not hold its own capture around
// this call.
read_result read_text(const std::string& name, const std::string& text) {
  read_result res;
  testing::internal::CaptureStdout();
  read_excluded_regions(write_file(name, text), res.r, res.ok);
  res.out = testing::internal::GetCapturedStdout();
  return res;
}

// Builds a record without going through the reader. The inverse numbers count from 1, with 0 for
// none, and are stored unchecked, so a test can pass numbers beyond the counts. The maximum
// indices are not set here; the point tests assign them.
excluded_regions_type regions(std::vector<excl_rect_type> rects, std::vector<excl_circ_type> circs, int32_t inv_rect = 0,
                              int32_t inv_circ = 0) {
  excluded_regions_type r;
  // The sizes must be taken before the moves below, which leave the vectors without their
  // contents.
  r.nrect = static_cast<int32_t>(rects.size());
  r.ncirc = static_cast<int32_t>(circs.size());
  r.rect = std::move(rects);
  r.circ = std::move(circs);
  r.inv_rect = inv_rect;
  r.inv_circ = inv_circ;
  return r;
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

TEST(ExcludedRegionsRead, CountLinesAsWrittenAndWithAnInverseNumber) {
  // The text after the count is a remark, as the writer puts it. It does not read as a number, so
  // the inverse number stays 0.
  auto res = read_text("count_written.kxl",
                       "EXCL_RECT    2   !(zmin,xmin) - (zmax,xmax) in pixels\n"
                       "       1       2           3       4\n"
                       "       5       6           7       8\n");
  ASSERT_TRUE(res.ok) << res.out;
  EXPECT_EQ(res.r.nrect, 2);
  EXPECT_EQ(res.r.inv_rect, 0);
  EXPECT_EQ(res.r.rect[1], (excl_rect_type{5, 6, 7, 8}));

  // The keyword is found in lower case, indented and after a title line. The second number on its
  // line is the inverse number, and text behind the four integers of a region is ignored.
  res = read_text("count_inverse.kxl", "title\n  excl_rect 2 1\n1 2 3 4\n5 6 7 8 extra text\n");
  ASSERT_TRUE(res.ok) << res.out;
  EXPECT_EQ(res.r.nrect, 2);
  EXPECT_EQ(res.r.inv_rect, 1);
  EXPECT_EQ(res.r.rect[0], (excl_rect_type{1, 2, 3, 4}));
  EXPECT_EQ(res.r.rect[1], (excl_rect_type{5, 6, 7, 8}));
}

TEST(ExcludedRegionsRead, MaximumIndices) {
  // Without a size the maxima rise to the rectangles.
  auto res = read_text("no_size.kxl", "EXCL_RECT 2\n10 20 300 400\n50 60 350 100\n");
  ASSERT_TRUE(res.ok);
  // The two maxima may come from different rectangles: 350 is the third number of the second line,
  // 400 the fourth of the first.
  EXPECT_EQ(res.r.imax, 350);
  EXPECT_EQ(res.r.jmax, 400);
  EXPECT_TRUE(contains(res.out, "=> Maximum ij-indices for excluded regions   350  400\n")) << res.out;

  // With a size before them the far corners are lowered to it.
  res = read_text("with_size.kxl", "DIM_XZP 800.0 400.0 4000 2000\nEXCL_RECT 1\n1 1 2500 4500\n");
  ASSERT_TRUE(res.ok);
  // The size line gives the x pixels before the z pixels, so 4000 goes to jmax and 2000 to imax.
  // The corner (2500, 4500) is therefore lowered to (2000, 4000).
  EXPECT_EQ(res.r.imax, 2000);
  EXPECT_EQ(res.r.jmax, 4000);
  EXPECT_EQ(res.r.rect[0], (excl_rect_type{1, 1, 2000, 4000}));

  // Circles alone give the provisional 4000.
  res = read_text("circles_only.kxl", "EXCL_CIRC 1\n100 200 30\n");
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.r.imax, 4000);
  EXPECT_EQ(res.r.jmax, 4000);
  EXPECT_TRUE(contains(res.out,
                       "=> Maximum ij-indices for excluded regions not given in the file\n"
                       "=> Provisional values:  4000 4000\n"))
      << res.out;

  // A size line that does not read in full is ignored.
  res = read_text("bad_size.kxl", "DIM_XZP 800 400 4000.5 2000\nEXCL_RECT 1\n1 1 2500 4500\n");
  ASSERT_TRUE(res.ok);
  // 4000.5 is no integer, so the whole line is dropped, the valid 2000 included, and the corner
  // keeps its 2500 and 4500.
  EXPECT_EQ(res.r.rect[0], (excl_rect_type{1, 1, 2500, 4500}));
}

TEST(ExcludedRegionsRead, ASecondBlockReplacesTheFirst) {
  const auto res = read_text("twice.kxl", "EXCL_CIRC 2\n1 1 1\n2 2 2\nEXCL_CIRC 1\n3 3 3\n");
  ASSERT_TRUE(res.ok);
  // One circle, not three: the later block does not append to the earlier one. The assertion also
  // guards the access to circ[0] below.
  ASSERT_EQ(res.r.ncirc, 1);
  EXPECT_EQ(res.r.circ[0], (excl_circ_type{3, 3, 3}));
}

TEST(ExcludedRegionsRead, RegionLinesAreNotExaminedForKeywords) {
  const auto res = read_text("consumed.kxl", "EXCL_RECT 1\nEXCL_CIRC 1 2 3 4\n");
  // The line after the count is rectangle 1, however it begins: it does not read as four integers.
  EXPECT_FALSE(res.ok);
  // The read ended inside the rectangle block, so the circle count was not touched.
  EXPECT_EQ(res.r.ncirc, 0);
}

// Each case checks the console message, the note for the user and what the record holds
// afterwards. A count that cannot be read or is too large leaves 0 regions; a bad region line is
// reported by its number, counted from 1.
TEST(ExcludedRegionsRead, FailuresStopTheRead) {
  struct fail_case {
    const char* text;
    const char* message;  // followed by the file name
    // The counts left in the record, which may include the region that failed. Two announced
    // rectangles with a bad second line leave 2, while 900000 announced circles with two lines
    // behind them leave 2 and the message names circle 3.
    int32_t nrect, ncirc;
  };
  const fail_case cases[] = {
      {"EXCL_RECT ! none\n", "=> Warning! Error reading number of rectangular excluded regions in ", 0, 0},
      {"EXCL_CIRC\n", "=> Warning! Error reading number of circular excluded regions in ", 0, 0},
      {"EXCL_RECT 2\n1 2 3 4\n1 2 x 4\nEXCL_CIRC 1\n1 1 1\n", "=> Error reading rectangular excluded region:   2 in file ",
       2, 0},
      // The record holds the regions the lines after the count have room for.
      {"EXCL_RECT 3\n1 2 3 4\n", "=> Error reading rectangular excluded region:   2 in file ", 1, 0},
      {"EXCL_CIRC 900000\n1 1 1\n2 2 2\n", "=> Error reading circular excluded region:   3 in file ", 0, 2},
      {"EXCL_RECT 1\n1 2 3 4\nEXCL_CIRC 2\n1 1\n", "=> Error reading circular excluded region:   1 in file ", 1, 1},
      // Counts no detector has are refused, not allocated.
      {"EXCL_RECT 2000000000\n", "=> Warning! Error reading number of rectangular excluded regions in ", 0, 0},
  };
  for (const auto& c : cases) {
    const std::string path = write_file("fail.kxl", c.text);
    excluded_regions_type r;
    // Starts true, the opposite of the expected result, so that the reader itself has to clear it.
    bool ok = true;
    // A note repeats the console message without its leading "=> ", hence the three characters
    // skipped in the comparison below, and ends with a remark in place of the line break.
    std::vector<std::string> notes;
    testing::internal::CaptureStdout();
    read_excluded_regions(path, r, ok, std::nullopt, &notes);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok) << c.text;
    EXPECT_TRUE(contains(out, c.message + path + "\n")) << c.text << out;
    // The user is told as well, not the console alone.
    EXPECT_EQ(notes, std::vector<std::string>{std::string(c.message + 3) + path +
                                              ": the excluded regions from there on are not read"});
    EXPECT_EQ(r.nrect, c.nrect) << c.text;
    // The vector must be as long as the count says, because loops over the regions run to nrect
    // and index the vector.
    EXPECT_EQ(r.rect.size(), static_cast<std::size_t>(c.nrect)) << c.text;
    EXPECT_EQ(r.ncirc, c.ncirc) << c.text;
    // The read stops at once: no listing follows.
    EXPECT_FALSE(contains(out, "=> Maximum ij-indices")) << c.text << out;
  }
}

// A file that does not exist counts as a file without regions, not as a failure: the flag is set
// to true and the maxima take the provisional 4000.
TEST(ExcludedRegionsRead, MissingFileHasNoRegions) {
  read_result res;
  testing::internal::CaptureStdout();
  read_excluded_regions(laue_test::scratch("no_such_regions.kxl"), res.r, res.ok);
  res.out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(res.ok);
  EXPECT_EQ(res.r.nrect, 0);
  EXPECT_EQ(res.r.imax, 4000);
  EXPECT_TRUE(contains(res.out, "=> NO rectangular excluded regions \n=> NO circular excluded regions \n")) << res.out;
}

// With one region the valid inverse number is 1. Both 3 and -1 are replaced by 0, which means no
// inverse region, and the read still succeeds with a warning for each.
TEST(ExcludedRegionsRead, InverseNumbersBeyondTheCountAreIgnored) {
  const auto res = read_text("bad_inverse.kxl", "EXCL_RECT 1 3\n1 1 5 5\nEXCL_CIRC 1 -1\n9 9 2\n");
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.r.inv_rect, 0);
  EXPECT_EQ(res.r.inv_circ, 0);
  EXPECT_TRUE(contains(res.out, "=> Warning! Inverse mask number 3")) << res.out;
  EXPECT_TRUE(contains(res.out, "=> Warning! Inverse mask number -1")) << res.out;
}

TEST(ExcludedRegionsRead, EchoGoesToTheUnit) {
  const std::string path = write_file("echo.kxl",
                                      "DIM_XZP 800 400 4000 2000\n"
                                      "EXCL_RECT 2 2\n1 2 3 4\n10 20 30 40\n"
                                      "EXCL_CIRC 1 1\n1000 2000 900\n");
  excluded_regions_type r;
  bool ok = false;
  testing::internal::CaptureStdout();
  // The blanks appended to the path check that a padded name still opens the file and that the
  // echo shows it trimmed.
  const auto lines =
      lines_written("echo.out", [&](int32_t unit) { read_excluded_regions(path + "   ", r, ok, unit); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(ok);
  // The rows are compared with their trailing blanks: a rectangle without the inverse mark is
  // padded where the mark would stand.
  const std::vector<std::string> want = {
      "",
      "=> Information about Excluded Regions read in file " + path,
      "=> Maximum ij-indices for excluded regions  2000 4000",
      "=> Number of rectangular excluded regions    2",
      "    i-min   j-min       i-max   j-max",
      "        1       2           3       4                  ",
      "       10      20          30      40     INVERSE MASK ",
      "=> Number of circular excluded regions    1",
      "    i-cent  j-cent  radius  ",
      "      1000    2000     900 INVERSE MASK ",
  };
  EXPECT_EQ(lines, want);
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

TEST(ExcludedRegionsWrite, Layout) {
  // An inverse number of 0 is left out of the count line, so the remark follows the count
  // directly. A kind without regions gets a line starting with "!" instead of a count of 0.
  auto lines = lines_written("one_circle.out",
                             [](int32_t u) { write_excluded_regions(regions({}, {{10, 20, 5}}), u); });
  std::vector<std::string> want = {
      "",
      "!  EXCLUDED REGIONS INFORMATION:",
      "!=> NO rectangular Excluded regions",
      "EXCL_CIRC    1   !(z,x)coordinates of centre and radius in pixels",
      "        10      20       5",
  };
  EXPECT_EQ(lines, want);

  // Here the inverse number 2 follows the count, in the place where the reader looks for it.
  lines = lines_written("rects.out", [](int32_t u) {
    write_excluded_regions(regions({{1, 2, 300, 4000}, {5, 6, 7, 8}}, {}, 2), u);
  });
  want = {
      "",
      "!  EXCLUDED REGIONS INFORMATION:",
      "EXCL_RECT    2   2   !(zmin,xmin) - (zmax,xmax) in pixels",
      "        1       2         300    4000",
      "        5       6           7       8",
      "!=> NO circular excluded regions ",
  };
  EXPECT_EQ(lines, want);
}

// The maxima are not compared: the writer puts out no size line, and the reader fills them in by
// its own rules.
TEST(ExcludedRegionsWrite, WriteAndReadGiveBackTheRegions) {
  const excluded_regions_type cases[] = {
      regions({{1, 2, 300, 400}, {5, 6, 7, 8}}, {{1000, 2000, 900}, {10, 20, 5}}, 0, 1),
      regions({{1, 2, 300, 400}, {5, 6, 7, 8}}, {{1000, 2000, 900}, {10, 20, 5}}, 2, 2),
      regions({{1, 1, 10, 10}}, {}, 1, 0),
      regions({}, {{3, 4, 5}}),
      regions({}, {}),
  };
  int n = 0;
  for (const auto& want : cases) {
    const std::string path = laue_test::scratch("round_trip.kxl");
    // Called for the file it leaves in the scratch directory; the returned lines are not needed.
    lines_written("round_trip.kxl", [&](int32_t u) { write_excluded_regions(want, u); });
    excluded_regions_type got;
    bool ok = false;
    testing::internal::CaptureStdout();
    read_excluded_regions(path, got, ok);
    testing::internal::GetCapturedStdout();
    // This flag alone proves little, since a missing file also reads as true. The comparisons that
    // follow show that the regions came back.
    EXPECT_TRUE(ok) << n;
    EXPECT_EQ(got.nrect, want.nrect) << n;
    EXPECT_EQ(got.rect, want.rect) << n;
    EXPECT_EQ(got.ncirc, want.ncirc) << n;
    EXPECT_EQ(got.circ, want.circ) << n;
    EXPECT_EQ(got.inv_rect, want.inv_rect) << n;
    EXPECT_EQ(got.inv_circ, want.inv_circ) << n;
    ++n;
  }
}

// ---------------------------------------------------------------------------
// Mask and point tests
// ---------------------------------------------------------------------------

namespace {

// Column by column, like the image stack.
struct test_image {
  // Indices run from 1, with i along the rows and j along the columns, as in the region records.
  int32_t rows, cols;
  std::vector<int32_t> counts;
  // The fill of 100 lies well above the dead-pixel limit of 1, so a pixel is dead only where a
  // test makes it so.
  test_image(int32_t r, int32_t c) : rows(r), cols(c), counts(static_cast<std::size_t>(r) * c, 100) {}
  // Neighbours in i are adjacent in memory. With 60 rows, pixel (30, 40) is element 29 + 60 x 39 =
  // 2369.
  int32_t& at(int32_t i, int32_t j) { return counts[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(rows) * (j - 1)]; }
  // The view points into counts, so the image must outlive it.
  cimage_i32 view() const { return {counts.data(), rows, cols}; }
};

// The rule, pixel by pixel: a dead pixel, a pixel of a normal region, or a
// pixel outside the inverse region (the circle when both are marked).
bool excluded_by_rule(const excluded_regions_type& r, int32_t count, int32_t i, int32_t j) {
  // Negative counts are dead too; 2 is the lowest live count.
  if (count <= 1) return true;
  // An inverse number outside 1..count switches the inverse rule off. It then matches no k in the
  // loops below either, so all regions of that kind act as normal ones.
  const bool ic_ok = r.inv_circ >= 1 && r.inv_circ <= r.ncirc;
  const bool ir_ok = r.inv_rect >= 1 && r.inv_rect <= r.nrect;
  if (ic_ok && !circ_covers(r.circ[static_cast<std::size_t>(r.inv_circ - 1)], i, j)) return true;
  if (!ic_ok && ir_ok && !rect_covers(r.rect[static_cast<std::size_t>(r.inv_rect - 1)], i, j)) return true;
  // The marked rectangle is skipped even when the inverse circle has taken over, so with both
  // marked it has no effect at all.
  for (int32_t k = 1; k <= r.nrect; ++k)
    if (k != r.inv_rect && rect_covers(r.rect[static_cast<std::size_t>(k - 1)], i, j)) return true;
  for (int32_t k = 1; k <= r.ncirc; ++k)
    if (k != r.inv_circ && circ_covers(r.circ[static_cast<std::size_t>(k - 1)], i, j)) return true;
  return false;
}

}  // namespace

TEST(ExcludedRegionsMask, MarksExactlyThePixelsTheRegionsCover) {
  test_image img(60, 80);
  // These four pixels straddle the dead limit: 0, 1 and -5 must be masked in every case, while 2
  // is masked only where a region asks for it.
  img.at(1, 1) = 0;
  img.at(30, 40) = 1;
  img.at(60, 80) = -5;
  img.at(2, 79) = 2;
  struct mask_case {
    const char* why;
    excluded_regions_type r;
  };
  // Two cases aim at the arithmetic. A radius of -6 squares to 36, so comparing squares alone
  // would cover pixels. For the far circle the nearest pixel, (60, 80), is about 141322 away, just
  // beyond the radius of 141000, and the squares near 2 x 10^10 do not fit in 32 bits.
  const mask_case cases[] = {
      {"no regions: dead pixels only", regions({}, {})},
      {"regions inside", regions({{5, 10, 20, 30}}, {{40, 50, 7}, {10, 70, 0}})},
      {"regions reaching out of the image", regions({{-5, -3, 4, 6}, {55, 75, 100, 300}}, {{2, 3, 9}, {58, 79, 12}})},
      {"a rectangle wholly outside and an empty one", regions({{100, 100, 200, 200}, {20, 20, 10, 10}}, {{-50, -50, 10}})},
      {"inverse circle", regions({{1, 1, 3, 3}}, {{30, 40, 25}, {30, 40, 4}}, 0, 1)},
      {"inverse rectangle", regions({{10, 10, 50, 70}, {20, 20, 25, 25}}, {{12, 12, 3}}, 1, 0)},
      {"both inverse: the circle acts, the rectangle is ignored", regions({{10, 10, 50, 70}}, {{30, 40, 20}}, 1, 1)},
      {"inverse numbers beyond the counts", regions({{10, 10, 12, 12}}, {{30, 40, 3}}, 4, 9)},
      {"negative radius covers nothing", regions({}, {{30, 40, -6}})},
      {"circle far away with a huge radius", regions({}, {{100000, 100000, 141000}})},
  };
  // One mask serves all cases, so a pixel left over from the case before would show up as wrong.
  excl_mask_type mask_excl;
  for (const auto& c : cases) {
    set_mask_excl(c.r, img.view(), mask_excl);
    ASSERT_TRUE(mask_excl.exists);
    ASSERT_EQ(mask_excl.rows, 60);
    ASSERT_EQ(mask_excl.cols, 80);
    // Counts all mismatches but reports the first three by position, so a broken mask does not
    // flood the log with up to 4800 lines.
    int wrong = 0;
    for (int32_t j = 1; j <= 80; ++j)
      for (int32_t i = 1; i <= 60; ++i)
        if (mask_excl(i, j) != excluded_by_rule(c.r, img.at(i, j), i, j) && ++wrong <= 3)
          ADD_FAILURE() << c.why << ": pixel (" << i << "," << j << ")";
    EXPECT_EQ(wrong, 0) << c.why;
  }
}

TEST(ExcludedRegionsMask, InverseCircleBorder) {
  test_image img(2000, 4000);
  const auto r = regions({}, {{1000, 2000, 900}}, 0, 1);
  // This pixel is 600 from the centre, well inside the circle of 900, so its zero count is the one
  // reason to mask it.
  img.at(1000, 2600) = 0;
  excl_mask_type mask_excl;
  set_mask_excl(r, img.view(), mask_excl);
  EXPECT_FALSE(mask_excl(1000 + 900, 2000));  // distance 900: inside
  EXPECT_TRUE(mask_excl(1000 + 901, 2000));   // distance 901
  EXPECT_FALSE(mask_excl(1000 - 540, 2000 + 720));  // 540^2 + 720^2 = 900^2
  // One row further out, 541^2 + 720^2 = 811081 exceeds 900^2 = 810000.
  EXPECT_TRUE(mask_excl(1000 - 541, 2000 + 720));
  EXPECT_TRUE(mask_excl(1000, 2600));  // dead inside the circle
  EXPECT_TRUE(mask_excl(1, 1));
  // The view the peak searches take.
  const cexcl_u8 v = mask_excl.view();
  EXPECT_EQ(v.nrow, 2000);
  EXPECT_EQ(v.ncol, 4000);
  // The view takes the same indices from 1 and holds 1 for an excluded pixel.
  EXPECT_EQ(v(1000 + 901, 2000), 1);
}

// With a default mask each test judges by the regions of its own kind, leaving out the one marked
// inverse. A point outside 1..imax or 1..jmax is excluded by both.
TEST(ExcludedRegionsPoints, WithoutAMask) {
  const excl_mask_type mask_excl;
  // The second region of each kind is the inverse one and surrounds several of the points. For
  // example (56, 60) is 6 from the shared centre: outside the normal circle of 5, inside the
  // inverse one of 50, and so not excluded.
  auto r = regions({{10, 20, 30, 40}, {1, 1, 100, 100}}, {{50, 60, 5}, {50, 60, 50}}, 2, 2);
  r.imax = 200;
  r.jmax = 300;
  struct point_case {
    int32_t i, j;
    bool rect, circ;
  };
  const point_case cases[] = {
      {0, 5, true, true},  // outside the valid indices
      {201, 5, true, true},
      {5, 301, true, true},
      {10, 20, true, false},  // corner of rectangle 1
      {30, 40, true, false},
      {31, 40, false, false},
      {5, 5, false, false},  // only inside the inverse rectangle: not a normal region
      {55, 60, false, true},  // exactly r from the centre
      {56, 60, false, false},
      {53, 64, false, true},  // 3^2 + 4^2 = 5^2
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in_rect_excluded_region(c.i, c.j, r, mask_excl), c.rect) << c.i << "," << c.j;
    EXPECT_EQ(in_circ_excluded_region(c.i, c.j, r, mask_excl), c.circ) << c.i << "," << c.j;
  }
}

// Once a mask exists, both tests answer from it and no longer tell rectangles from circles.
TEST(ExcludedRegionsPoints, TheMaskDecidesWhenItExists) {
  test_image img(50, 60);
  img.at(7, 8) = 0;
  auto r = regions({{10, 10, 20, 20}}, {{40, 40, 3}});
  r.imax = 100;  // beyond the image the mask was built on
  r.jmax = 60;
  excl_mask_type mask_excl;
  set_mask_excl(r, img.view(), mask_excl);
  EXPECT_TRUE(in_rect_excluded_region(7, 8, r, mask_excl));  // dead: only the mask knows
  EXPECT_TRUE(in_circ_excluded_region(7, 8, r, mask_excl));
  EXPECT_TRUE(in_circ_excluded_region(15, 15, r, mask_excl));  // the mask holds every region
  EXPECT_TRUE(in_rect_excluded_region(40, 42, r, mask_excl));
  // A live pixel outside both regions: the rectangle ends at 20, and the circle's centre is about
  // 14 away against a radius of 3.
  EXPECT_FALSE(in_rect_excluded_region(30, 30, r, mask_excl));
  // A point for which the mask has no pixel counts as excluded: row 80 passes the imax of 100, but
  // the mask has 50 rows.
  EXPECT_TRUE(in_rect_excluded_region(80, 30, r, mask_excl));  // inside 1..imax but outside the mask
}
