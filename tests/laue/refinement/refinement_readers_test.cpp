// Readers of the refinement job file and of the indexed peak file, and the
// observed-calculated listing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "laue/refinement/refinement_model.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace tessaryne;
using namespace tessaryne::refinement_model;
namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of its statement, so the text is flushed and the
// file closed before the path is returned to a reader. Opening truncates, which lets the loops
// below reuse one name for row after row. The whole string is written, NUL bytes included.
std::string scratch_file(const std::string& name, const std::string& text) {
  const fs::path dir = fs::path(tess_test::scratch_dir()) / "readers";
  fs::create_directories(dir);
  const std::string p = (dir / name).string();
  std::ofstream(p) << text;
  return p;
}

// A file that cannot be opened gives an empty vector, so callers either search the result or
// assert its size before they index it.
std::vector<std::string> lines_of(const std::string& p) {
  std::ifstream in(p);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Hands back the unit number that the readers take as their log. The caller has to close the unit
// before passing the same file to lines_of, or lines may still be unwritten.
int32_t open_log(const std::string& name) {
  vorx::unit_options opt{vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false};
  int st = 0;
  // The folder may not be there yet: the test that opens a log first in a
  // process of its own finds a fresh scratch folder.
  const fs::path dir = fs::path(tess_test::scratch_dir()) / "readers";
  fs::create_directories(dir);
  return vorx::open_free_unit((dir / name).string(), opt, st);
}

TEST(PeaksFileAndOrient, EitherOrderAnyCaseAndItsFailures) {
  struct row {
    const char* text;
    bool ok;
    const char* name;
  };
  // In the third row p.inf replaces a.inf, yet late.inf is not taken: once both keywords have been
  // met, later lines no longer count.
  const row rows[] = {
      {"ORIENT 1 2 3\nPEAKS_FILE  p.inf\n", true, "p.inf"},
      {"   peaks_file   p.inf     ! the indexing's file\nOrient 1,2,3\n", true, "p.inf"},
      {"PEAKS_FILE a.inf\nPEAKS_FILE p.inf\nORIENT 1 2 3\nPEAKS_FILE late.inf\n", true, "p.inf"},
      {"PEAKS_FILE p.inf\nORIENT 1 two 3\n", false, "p.inf"},
      {"PEAKS_FILE p.inf\n", false, "p.inf"},
      // The job's list of its images' peak files is no peaks file.
      {"ORIENT 1 2 3\npeaks_files    1\nimg_1.hbin img_1_peaks.inf\nPEAKS_FILE p.inf\n", true, "p.inf"},
      {"peaks_files    1\nORIENT 1 2 3\n", false, ""},
  };
  for (const row& r : rows) {
    const std::string f = scratch_file("orient.kxl", r.text);
    vorx::vec3f phi_angls{};
    std::string name;
    // Starting from the opposite of the expected result makes a reader that never sets ok fail the
    // row.
    bool ok = !r.ok;
    read_peaks_file_and_orient(f, name, phi_angls, ok);
    EXPECT_EQ(ok, r.ok) << r.text;
    // The name is checked on failures too: a bad or absent ORIENT still hands back the peaks file
    // already found, and a job without PEAKS_FILE gives an empty name.
    EXPECT_EQ(name, r.name) << r.text;
    if (r.ok) {
      EXPECT_EQ(phi_angls, (vorx::vec3f{{1.0f, 2.0f, 3.0f}})) << r.text;
    }
  }
  // The old name must be cleared even when the job file cannot be opened, so that a caller never
  // goes on with a name from an earlier job.
  std::string name = "old";
  bool ok = true;
  vorx::vec3f phi_angls{};
  read_peaks_file_and_orient("/nonexistent/job.kxl", name, phi_angls, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(name, "");
}

// A name longer than the 132 columns the readers keep of a line is taken
// whole: the peaks file a refinement job names, and the image a set of a
// peak file names (its reflection file and its offsets file follow it).
TEST(PeaksFileAndOrient, LongNamesAreTakenWhole) {
  // The image name has 150 characters and the peaks name below 155, so both pass column 132 even
  // without the text in front of them.
  const std::string image = std::string(120, 'a') + "_image_of_the_series_0012.hbin";
  const std::string peaks = std::string(120, 'a') + "_image_of_the_series_0012_peaks.inf";
  const std::string f = scratch_file("long.kxl", "PEAKS_FILE  " + peaks + "   ! indexed\nORIENT 1 2 3\n");
  std::string name;
  vorx::vec3f phi_angls{};
  bool ok = false;
  read_peaks_file_and_orient(f, name, phi_angls, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(name, peaks);
  const std::string p = scratch_file("long.inf", "NUMBER OF DATA SETS:  1\nNEW DATA SET :    " + image +
                                                     "\nSPINDLE    45.0000     1  reflections\n  1 1 1 1 1 10\n");
  obscalc_reflection_list list;
  read_indexed_peaks(p, list, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(list.set_name[0], image);
}

TEST(IndexedPeaks, TwoSetsUnindexedSpotsAndTheLog) {
  // Peak rows hold x, y, three indices and the intensity, and indices 0 0 0 mark a spot as
  // unindexed. The lower-case "new data set" line must be passed over, since header keywords are
  // matched with their case. In the second SPINDLE line the count is 5, and the 77 after it is
  // mere text.
  const std::string f =
      scratch_file("two.inf",
                   "NUMBER OF DATA SETS:  2\n"
                   "NEW DATA SET :    img_1.tif\n"
                   "SPINDLE    45.0000     3  reflections, initial RMS:   0.2500\n"
                   "    12.5000    -3.2000        0    0    0           150.\n"
                   "     1.0000     2.0000        1    2    3           400.\n"
                   "     1.5000     2.5000        1   -2    3           100.\n"
                   "new data set : not a header\n"
                   "NEW DATA SET :    img_2.tif\n"
                   "SPINDLE    90.0000     5     77 beyond column 26\n"
                   "  1 1 1 1 1 10\n  2 2 2 2 2 20\n  3 3 3 3 3 30\n  4 4 4 4 4 40\n  5 5 5 5 5 50\n");
  const int32_t log = open_log("two.log");
  obscalc_reflection_list list;
  bool ok = false;
  // Neither count can be -1 after a successful read, so a value left unset would show.
  int32_t nobs = -1, unindexed = -1;
  read_indexed_peaks(f, list, ok, log, &nobs, &unindexed);
  vorx::close_unit(log);
  ASSERT_TRUE(ok);
  ASSERT_EQ(list.nset, 2);
  // The room per set is that of the largest set: with 3 and 5 peaks each set gets 5 slots, so
  // slots 4 and 5 of the first set hold no peak.
  EXPECT_EQ(list.max_peaks, 5);
  EXPECT_EQ(list.npeaks, (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(list.spindle, (std::vector<float>{45.0f, 90.0f}));
  EXPECT_EQ(list.set_name[0], "img_1.tif");
  EXPECT_EQ(list.rms, (std::vector<float>{0.25f, 1.0f})) << "no colon: 1.0";
  // The total is 3 + 5 and includes the unindexed spot, which is counted a second time on its own
  // in unindexed.
  EXPECT_EQ(nobs, 8);
  EXPECT_EQ(unindexed, 1);
  EXPECT_EQ(list.obs(1, 1).status, laue_status_non_indexed);
  EXPECT_EQ(list.cal(1, 1).status, laue_status_non_indexed);
  // obs and cal take the peak first and the set second, both from 1, while the per-set vectors
  // such as npeaks and spindle are indexed from 0.
  EXPECT_FLOAT_EQ(list.obs(1, 1).x, 12.5f);
  // The file holds no sigma. It comes from the intensity: 400 gives 20, its square root.
  EXPECT_FLOAT_EQ(list.obs(2, 1).sigma_obs, 20.0f);
  EXPECT_EQ(list.cal(3, 1).indices, (vorx::vec3f{{1.0f, -2.0f, 3.0f}}));
  EXPECT_EQ(list.obs(4, 1).int_obs, 0.0f) << "slots past the set stay initialised";
  EXPECT_FLOAT_EQ(list.obs(5, 2).int_obs, 50.0f);
  const auto lines = lines_of((fs::path(tess_test::scratch_dir()) / "readers" / "two.log").string());
  // The comparison is on whole lines, so the column widths of the log are fixed by these strings
  // as well as the numbers.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "      Set #  1   45.000       3"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), " => Total number of unindexed spots:      1"), lines.end());

  // A damaged row leaves no half-filled record; no colon on the first line
  // gives no sets at all.
  read_indexed_peaks(scratch_file("bad.inf",
                                  "NUMBER OF DATA SETS: 1\nNEW DATA SET : x\nSPINDLE 0.0 2 :\n1 2 3 4 5 6\n"
                                  "1 2 x\n"),
                     list, ok);
  // Two peaks are announced and the first row is good, but the failure in the second drops the
  // whole list, not just that row.
  EXPECT_FALSE(ok);
  EXPECT_EQ(list.nset, 0);
  read_indexed_peaks(scratch_file("zero.inf",
                                  "NUMBER OF DATA SETS: 1\nNEW DATA SET : x\nSPINDLE 0.0 1 : 0.0000\n"
                                  "1 2 3 4 5 6\n"),
                     list, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(list.rms[0], 1.0f) << "a zero RMS would make the weights infinite";
  // A first line without a colon counts as zero sets and a successful read, unlike the empty file
  // and the negative count further down.
  read_indexed_peaks(scratch_file("none.inf", "NUMBER OF DATA SETS\n"), list, ok, std::nullopt, &nobs, &unindexed);
  EXPECT_TRUE(ok);
  EXPECT_EQ(list.nset, 0);
  EXPECT_EQ(nobs, 0);
  read_indexed_peaks("/nonexistent/p.inf", list, ok);
  EXPECT_FALSE(ok);
  // An empty file and a negative count of sets are no peak file.
  for (const char* text : {"", "NUMBER OF DATA SETS: -2\nNEW DATA SET : x\nSPINDLE 0.0 1\n1 2 3 4 5 6\n"}) {
    // A recognisable value shows whether a refused file touches the caller's count.
    nobs = 7;
    read_indexed_peaks(scratch_file("refused.inf", text), list, ok, std::nullopt, &nobs);
    EXPECT_FALSE(ok) << text;
    EXPECT_EQ(list.nset, 0) << text;
    EXPECT_EQ(nobs, 7) << "the counts of a file not read stay";
  }
}

// What is not a peak file is refused with the reason, never read as a few
// sets or as numbers it does not hold.
TEST(IndexedPeaks, FilesThatAreNoPeakFilesAreRefusedWithWhy) {
  // A sound header for one set with one peak, so the rows built on it can only be refused for
  // their first line or their peak row.
  const std::string set = "NEW DATA SET : x\nSPINDLE 0.0 1 : 0.1\n";
  std::string utf16;
  // Each character is followed by a zero byte, as ASCII text looks in little-endian UTF-16. The
  // braces build a string of two characters.
  for (const char ch : std::string("NUMBER OF DATA SETS:  1\n")) utf16 += std::string{ch, '\0'};
  struct row {
    const char* what;
    std::string text;
    const char* why;
  };
  // The binary row gives its length of 12 because it holds zero bytes, at which a plain literal
  // would end. Its literal is split after \x7f, or the E that follows would be read as another hex
  // digit. The next to last rows check that a missing line and an incomplete line get different
  // reasons.
  const row rows[] = {
      {"binary bytes", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\x03\x00", 12) + "\n", "not a text file"},
      {"UTF-16 text", utf16, "not a text file"},
      {"two thousand million sets announced", "NUMBER OF DATA SETS: 2000000000\n" + set + "1 2 3 4 5 6\n",
       "announces 2000000000 data sets and holds 1"},
      {"more peaks announced than lines", "NUMBER OF DATA SETS: 1\nNEW DATA SET : x\nSPINDLE 0.0 900 : 0.1\n1 2 3 4 5 6\n",
       "announces 900 peaks"},
      {"a row of nan", "NUMBER OF DATA SETS: 1\n" + set + "nan nan 1 0 0 5\n", "not a number"},
      {"a row of inf", "NUMBER OF DATA SETS: 1\n" + set + "1 inf 1 0 0 5\n", "not a number"},
      {"a header without its SPINDLE line", "NUMBER OF DATA SETS: 1\nNEW DATA SET : x\n1 2 3 4 5 6\n",
       "has no SPINDLE line"},
      {"a SPINDLE line without a count", "NUMBER OF DATA SETS: 1\nNEW DATA SET : x\nSPINDLE 0.0\n1 2 3 4 5 6\n",
       "gives no spindle angle and number of peaks"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    obscalc_reflection_list list;
    bool ok = true;
    std::string why;
    read_indexed_peaks(scratch_file("garbage.inf", r.text), list, ok, std::nullopt, nullptr, nullptr, &why);
    EXPECT_FALSE(ok);
    EXPECT_EQ(list.nset, 0);
    // Only a part of the message is matched, so its wording around the reason may change, but it
    // has to name the file as well.
    EXPECT_NE(why.find(r.why), std::string::npos) << why;
    EXPECT_NE(why.find("garbage.inf"), std::string::npos) << why;
  }
}

// The SPINDLE line gives the spindle motor's angle; after the RMS it may go
// on with chi, phi and the refined spindle offset in force on the set.
TEST(IndexedPeaks, TheWholeGoniometerSettingOfEachSet) {
  obscalc_reflection_list list;
  bool ok = false;
  // The first set carries the full setting after its RMS and the second stops at the RMS, so one
  // file covers both forms of the line.
  read_indexed_peaks(scratch_file("setting.inf",
                                  "NUMBER OF DATA SETS:  2\n"
                                  "NEW DATA SET :    a.tif\n"
                                  "SPINDLE    30.0000     1  reflections, initial RMS:   0.0200"
                                  "  CHI   12.5000  PHI  -40.0000  SPINDLE_OFFSET    0.2500\n"
                                  "    50.2500    10.0000       1   -2    3         1234.\n"
                                  "NEW DATA SET :    b.tif\n"
                                  "SPINDLE    60.0000     1  reflections, initial RMS:   0.0300\n"
                                  "    50.2500    10.0000       1   -2    3         1234.\n"),
                     list, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(list.nset, 2);
  // The angle is kept as read, 30, and the offset apart from it. Adding the offset here would make
  // set_setting count it twice.
  EXPECT_FLOAT_EQ(list.spindle[0], 30.0f);
  EXPECT_FLOAT_EQ(list.spindle_offset[0], 0.25f);
  EXPECT_FLOAT_EQ(list.chi[0], 12.5f);
  EXPECT_FLOAT_EQ(list.phi[0], -40.0f);
  EXPECT_FLOAT_EQ(list.rms[0], 0.02f);
  // set_setting adds the offset to the motor's angle: 30 + 0.25 = 30.25. Chi and phi pass through
  // unchanged.
  EXPECT_EQ(set_setting(list, 1), (goniometer_setting{30.25f, 12.5f, -40.0f}));
  // Values the SPINDLE line does not give are zero, not carried over from the set before.
  EXPECT_EQ(set_setting(list, 2), (goniometer_setting{60.0f, 0.0f, 0.0f}));
}

TEST(OffsetsBlock, KeywordsInTableOrderAndTheEndLine) {
  obscalc_reflection_list list;
  // Spindle offsets and local rods are stored per set in the list, so it needs its sets before the
  // block is read. With two sets, the line "Spindle 7 1.0" has no place to go and is passed over
  // without failing the read.
  allocate_obscalc(list, 2, 1);
  instrument_offsets_type off;
  bool ok = false;
  read_offsets_parameters(scratch_file("off.kxl",
                                       "OFFSETS\n   Dist        0.5\n   Tilt_x      0.015\n   tilt_y   9.0\n"
                                       "   m_Tilt  Tilt_x 0.02\n   Spindle 2 -0.35\n   Spindle 7 1.0\n"
                                       "   L_rODz 1 0.3\n   orig_z     -1.5\n   m_Cross 0.001\nEND_OFFSETS\n"
                                       "   Dist 99\n"),
                          off, list, ok);
  EXPECT_TRUE(ok);
  // The "Dist 99" after END_OFFSETS is not read, or this would be 99.
  EXPECT_FLOAT_EQ(off(1), 0.5f);
  // A keyword is found anywhere in the line and the first match in the table wins. "m_Tilt  Tilt_x
  // 0.02" therefore sets Tilt_x, replacing the earlier 0.015, and leaves entry 22 at zero.
  EXPECT_FLOAT_EQ(off(2), 0.02f) << "Tilt_x comes before m_Tilt";
  EXPECT_EQ(off(3), 0.0f) << "keywords keep their case";
  EXPECT_EQ(off(22), 0.0f);
  EXPECT_FLOAT_EQ(off(11), -1.5f);
  EXPECT_FLOAT_EQ(off(25), 0.001f);
  // Set numbers in the file count from 1, so "Spindle 2" lands in element 1 and "L_rODz 1" in
  // element 0, component 2.
  EXPECT_FLOAT_EQ(list.spindle_offset[1], -0.35f);
  EXPECT_FLOAT_EQ(list.local_rod[0][2], 0.3f);

  // An indented end line is no end: the block runs on to the end of the file.
  read_offsets_parameters(scratch_file("off2.kxl", "OFFSETS\n Dist 0.5\n  END_OFFSETS\n Dist 0.7\n"), off, list, ok);
  EXPECT_TRUE(ok);
  // The second Dist replaces the first, which shows that reading went past the indented end line.
  EXPECT_FLOAT_EQ(off(1), 0.7f);
  read_offsets_parameters(scratch_file("off3.kxl", "Dist 0.5\n"), off, list, ok);
  // Without the OFFSETS line there is no block, even if a valid keyword line is present.
  EXPECT_FALSE(ok);
}

TEST(ChebyshevBlock, SeriesOverSeveralLinesAndTheFlag) {
  // The table is filled with nines so that coefficients the reader should clear cannot pass by
  // chance.
  cheb_table c{};
  for (auto& s : c) s.fill(9.0f);
  int32_t nc = 0;
  bool ok = false;
  bool cheb_ref = false;
  // The first series takes values from as many lines as it needs, here 0.1 0.2 and then 0.3, and
  // the second begins on the line after.
  read_chebychev(scratch_file("c1.kxl", "CHEBYCHEV 3\n 0.1 0.2\n 0.3\n 0 0 0\nEND_CHEBYCHEV\n"), nc, c, ok,
                 std::nullopt, &cheb_ref);
  EXPECT_TRUE(ok);
  EXPECT_EQ(nc, 3);
  EXPECT_FLOAT_EQ(c[0][0], 0.1f);
  EXPECT_FLOAT_EQ(c[0][2], 0.3f);
  EXPECT_EQ(c[1][0], 0.0f);
  EXPECT_EQ(c[0][3], 0.0f) << "every coefficient is cleared first";
  // The flag is raised because at least one coefficient is not zero.
  EXPECT_TRUE(cheb_ref);

  // All zeros leave the flag as it was; the application's own block reads.
  cheb_ref = false;
  read_chebychev(
      scratch_file("c2.kxl", "CHEBYCHEV    8\n 0 0 0 0 0 0 0 0   !x\n 0 0 0 0 0 0 0 0   !z\nEND_CHEBYCHEV\n"), nc, c,
      ok, std::nullopt, &cheb_ref);
  EXPECT_TRUE(ok);
  EXPECT_EQ(nc, 8);
  EXPECT_FALSE(cheb_ref);
  // A series cut short by the end of the file is no block.
  read_chebychev(scratch_file("c3.kxl", "CHEBYCHEV 3\n 0.1 0.2 0.3\n 0.1\n"), nc, c, ok);
  // The second series has one value of the three announced.
  EXPECT_FALSE(ok);
  // A count beyond the table's room is held to 20: the rest of each line is
  // passed over and nothing lands outside the table.
  std::string row;
  for (int k = 0; k < 25; ++k) row += " 0.5";
  read_chebychev(scratch_file("c4.kxl", "CHEBYCHEV 25\n" + row + "\n" + row + "\n"), nc, c, ok);
  // The block has no END_CHEBYCHEV line, and is still accepted because both series are complete.
  EXPECT_TRUE(ok);
  EXPECT_EQ(nc, max_cheb_coeff);
  EXPECT_FLOAT_EQ(c[1][max_cheb_coeff - 1], 0.5f);
}

// Positions count from 1 and the code array from 0, so position p is read from element p - 1. A
// code other than zero means the parameter is refined.
std::set<int> free_positions(const refinement_state& st) {
  std::set<int> s;
  for (int p = 1; p <= vorx::max_free_par; ++p)
    if (st.vs.code[static_cast<std::size_t>(p - 1)] != 0) s.insert(p);
  return s;
}

TEST(VaryLines, PositionsFreedByEachKeyword) {
  struct row {
    int32_t nset;
    std::vector<int32_t> npeaks;
    const char* vary;
    std::set<int> want;
    bool local;
  };
  // Spindle offsets start at position 25, one per set. Chebychev terms follow in pairs, one of
  // each series: with 2 sets, term 3 is at 24 + 2 + 2 * 2 + 1 = 31 and 32. Local rods come after
  // the 8 pairs, at 24 + 1 + 16 + 1 = 42 for one set. Set 4 of 3 and term 9 of 8 are ignored.
  const row rows[] = {
      {1, {10}, "VARY A B Gamma", {1, 2, 6}, false},
      {1, {10}, "VARY Gamma_c_offset", {14}, false},
      {1, {10}, "VARY phi_angls dist_offset", {7, 8, 9, 10}, false},
      {1, {10}, "VARY  Offsets all", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, false},
      {1, {10}, "VARY spindle_offsets", {}, false},
      {3, {40, 55, 55}, "VARY spindle_offsets", {25, 27}, false},
      {3, {40, 55, 55}, "VARY spindle_offset 1 3 4", {25, 27}, false},
      {2, {10, 10}, "VARY Chebychev 1 3 9", {27, 28, 31, 32}, false},
      {2, {10, 10}, "VARY spindle_offset 2 chebychev 1", {26, 27, 28}, false},
      {1, {10}, "VARY rod_x_offset local_rod", {42, 43, 44}, true},
      {1, {10}, "VARY cheb all", {26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41}, false},
  };
  // One state serves all rows, so each read must also clear the positions freed by the row before.
  refinement_state st;
  for (const row& r : rows) {
    allocate_obscalc(st.obc, r.nset, 1);
    // The peak counts choose the set whose spindle offset is held fixed: the one with the most
    // peaks, and the first of equals. With 40, 55 and 55 that is set 2, so position 26 stays out.
    // A single set is its own reference and frees nothing.
    st.obc.npeaks = r.npeaks;
    // The conditions block may be empty but has to be there, as a job without it is refused.
    const std::string f = scratch_file("vary.kxl", std::string("LSQ_CONDITIONS\nEND_LSQ_CONDITIONS\n") + r.vary + "\n");
    bool ok = false;
    read_vary_and_conditions(st, f, 8, ok);
    EXPECT_TRUE(ok) << r.vary;
    EXPECT_EQ(free_positions(st), r.want) << r.vary;
    // Asking for local_rod sets local_disp, and rod_x_offset on the same line then frees no
    // position of its own.
    EXPECT_EQ(st.local_disp, r.local) << r.vary;
    EXPECT_EQ(st.cond.npvar, static_cast<int32_t>(r.want.size())) << r.vary;
  }
}

TEST(VaryLines, ConditionsBlockAndItsFailures) {
  refinement_state st;
  // A reference, so the checks after each later read see the new conditions.
  const vorx::fit_controls_type& cond = st.cond;
  allocate_obscalc(st.obc, 1, 1);
  st.obc.npeaks = {5};
  const int32_t ncoeff = 8;
  bool ok = false;
  int32_t nv = 0;
  std::vector<std::string> lines;
  const int32_t log = open_log("cond.log");
  read_vary_and_conditions(st,
                           scratch_file("c.kxl",
                                        "LSQ_CONDITIONS\n  Corrmax   50.000\n  Tol    2.0e-4\n  boxp 20\n"
                                        "END_LSQ_CONDITIONS\nVARY  Cell\nvary phi_x  \n"),
                           ncoeff, ok, log, &nv, &lines);
  vorx::close_unit(log);
  EXPECT_TRUE(ok);
  EXPECT_EQ(cond.corrmax, 50);
  EXPECT_FLOAT_EQ(cond.tol, 2.0e-4f);
  // A boxp of 20 turns the constraint on, while the 300 in the next job turns it off.
  EXPECT_EQ(cond.constr, 1);
  // Cell frees six parameters and phi_x one, so the limit is 100 * 8 = 800.
  EXPECT_EQ(cond.maxfun, 100 * (7 + 1)) << "no maxfun: 100 per free parameter and one";
  EXPECT_EQ(nv, 2);
  // The lines come back with their own case and inner blanks, but without the trailing ones.
  EXPECT_EQ(lines, (std::vector<std::string>{"VARY  Cell", "vary phi_x"}));
  const auto logged = lines_of((fs::path(tess_test::scratch_dir()) / "readers" / "cond.log").string());
  EXPECT_NE(std::find(logged.begin(), logged.end(), "      Tolerance for convergence:  0.20000E-03"), logged.end());

  // A plain END closes the block as well as END_LSQ_CONDITIONS does.
  read_vary_and_conditions(st, scratch_file("c2.kxl", "LSQ_CONDITIONS\n boxp 300\nEND\nVARY a\n"), ncoeff, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(cond.constr, 0);
  read_vary_and_conditions(st, scratch_file("c3.kxl", "VARY a\n"), ncoeff, ok);
  EXPECT_FALSE(ok) << "no conditions block";
  read_vary_and_conditions(st, scratch_file("c4.kxl", "LSQ_CONDITIONS\nEND\n"), ncoeff, ok);
  EXPECT_FALSE(ok) << "no VARY line";

  // A job with more than 50 VARY lines is refused, not obeyed halfway.
  std::string many = "LSQ_CONDITIONS\nEND\n";
  // 51 is the first count beyond the limit.
  for (int i = 0; i < 51; ++i) many += "VARY a\n";
  // No log unit is passed to this call, and the message is looked for on standard output.
  testing::internal::CaptureStdout();
  read_vary_and_conditions(st, scratch_file("c5.kxl", many), ncoeff, ok);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("  => ERROR! Too many (>50) VARY lines! "), std::string::npos);
}

TEST(ObsCalcListing, ListsSpotsOnTheDetectorAndReturnsTheLastSet) {
  refinement_state st;
  obscalc_reflection_list& obc = st.obc;
  allocate_obscalc(obc, 2, 2);
  obc.npeaks = {2, 2};
  obc.spindle = {10.0f, 20.0f};
  // Set 1: one spot 0.3 mm off, one off the detector. Set 2: spots 0.1 and
  // 0.2 mm off.
  const float d[2][2] = {{0.3f, 0.0f}, {0.1f, 0.2f}};
  // The y values are left as allocate_obscalc set them, so the distance between observed and
  // calculated spot is just the shift in x.
  for (int s = 1; s <= 2; ++s)
    for (int k = 1; k <= 2; ++k) {
      obc.obs(k, s).x = 1.0f;
      obc.obs(k, s).int_obs = 1234.4f;
      obc.cal(k, s).x = 1.0f + d[s - 1][k - 1];
      // An index of 1.9999 has to be listed as 2, which needs rounding to the nearest integer;
      // cutting off the fraction would print 1.
      obc.cal(k, s).indices = {{1.0f, 1.9999f, -3.0f}};
      obc.cal(k, s).status = (s == 1 && k == 2) ? laue_status_detector_area : 0;
    }
  const int32_t log = open_log("obscal.log");
  float rms = 0.0f;
  int32_t n = 0;
  write_obscal(st, log, rms, n);
  vorx::close_unit(log);
  // Three spots are listed over both sets, but the count returned is the 2 of the last one.
  EXPECT_EQ(n, 2);
  // Only set 2 enters: the root of (0.01 + 0.04) / 2 is about 0.158 mm. The 0.3 mm of set 1 would
  // raise it if the sums were not started afresh for each set.
  EXPECT_NEAR(rms, std::sqrt((0.01f + 0.04f) / 2.0f), 1e-6f);
  const auto lines = lines_of((fs::path(tess_test::scratch_dir()) / "readers" / "obscal.log").string());
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[1], " => List of observed and calculated Laue spot positions for set #  1");
  EXPECT_EQ(lines[2], "    With spindle angle:    10.000");
  // The columns are the spot number, observed x and y, calculated x and y, their distance, the
  // indices and the intensity, where 1234.4 is printed without decimals.
  EXPECT_EQ(lines[5], "        1     1.000     0.000     1.300     0.000     0.300       1    2   -3         1234.");
  EXPECT_EQ(lines[6], " => Root mean square error:   0.3000 mm    Average |Obs-Calc| distance:   0.3000 mm");
  // The spot with the detector area status is left out, so set 1 counts one spot, and its RMS and
  // average distance are both 0.3.
  EXPECT_EQ(lines[7], " => Number of indexed spots:    1");
}

}  // namespace
