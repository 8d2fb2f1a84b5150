// The indexing of observed peaks and the two peak files: the lines against
// the layout (Fortran F11.4, I5, F14.0 ...) written out by hand, and the
// files read back by the job's peak reader and by the refinement's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "laue/orientation/orientation_search.hpp"
#include "laue/refinement/refinement_model.hpp"
#include "laue/job_files/job_files.hpp"
#include "tests/laue/test_job.hpp"
#include "tests/scratch_dir.hpp"
#include "tests/write_faults.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace {

using namespace tessaryne;

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

struct in_scratch_dir {
  std::filesystem::path old;
  explicit in_scratch_dir(const std::string& name) : old(std::filesystem::current_path()) {
    const std::filesystem::path dir = std::filesystem::path(tess_test::scratch_dir()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~in_scratch_dir() { std::filesystem::current_path(old); }
};

// One millimetre per pixel, origin at pixel (201, 401): a peak at pixel
// (z, x) lies at (x - 401, z - 201) mm.
laue_diffractometer_type unit_instrument() {
  laue_diffractometer_type d;
  init_laue_instrm(d);
  d.np_h = 801;
  d.np_v = 401;
  d.dim_h = 800.0f;
  d.dim_v = 400.0f;
  d.xo = 401.0f;
  d.zo = 201.0f;
  return d;
}

struct peak_case {
  float x_mm, z_mm, intensity;
  int h, k, l;  // 0 0 0: no visible reflection near it
};

const peak_case peak_cases[] = {
    {50.25f, 10.0f, 1234.0f, 1, -2, 3},  {-120.5f, -33.75f, 98765.0f, 0, 0, 1},
    {0.125f, 150.0f, 7.0f, -4, 1, 0},    {250.0f, -100.5f, 555.0f, 2, 2, -1},
    {-300.0f, 80.0f, 41.0f, 0, 0, 0},    {310.5f, 12.0f, 9.0f, 1, 1, 1},
};

struct peak_fixture {
  laue_diffractometer_type inst = unit_instrument();
  laue_ref_list_type visible;
  peak_list_type peaks;

  // Each visible spot 0.3 mm to the right of its peak: the RMS is 0.3.
  explicit peak_fixture(float offset = 0.3f) {
    for (const peak_case& c : peak_cases) {
      peak_type p;
      p.pos = {c.z_mm + inst.zo, c.x_mm + inst.xo};
      p.intensity = c.intensity;
      peaks.peak.push_back(p);
      if (c.h == 0 && c.k == 0 && c.l == 0) continue;
      laue_ref_type r;
      init_laue_ref(r);
      r.status = 0;
      r.x = c.x_mm + offset;
      r.z = c.z_mm;
      r.indices = vorx::vec3f{{float(c.h), float(c.k), float(c.l)}};
      visible.reflections.push_back(r);
    }
    // A reflection off the detector is never taken.
    laue_ref_type off;
    init_laue_ref(off);
    off.status = 3;
    off.x = -300.0f;
    off.z = 80.0f;
    off.indices = vorx::vec3f{{7, 7, 7}};
    visible.reflections.push_back(off);
    visible.count = static_cast<int32_t>(visible.reflections.size());
    peaks.n = static_cast<int32_t>(peaks.peak.size());
  }
};

// The peaks file read as a job of this instrument names it, in this folder.
void read_as_job_peaks(const peak_fixture& f, const char* file) {
  js.lauediff = f.inst;
  js.fich_kxl = vorx::file_list_type{};
  js.fich_kxl.lines = {"IMAGE_DIRECTORY .", std::string("PEAKS_FILE ") + file};
  js.fich_kxl.line_count = 2;
  js.image_directory = ".";
  js.peaks = peak_list_type{};
  load_job_peaks(js);
}

TEST(IndexedPeaks, FilesFollowTheLayoutAndReadBack) {
  const in_scratch_dir dir("indexed_peaks");
  peak_fixture f;
  laue_ref_list_type obs;
  ASSERT_EQ(index_and_write_peak_files(f.inst, 1.0f, f.visible, f.peaks, "scan_001.tif", {{12.5f, 0.0f, 0.0f}, 0.0f}, obs, f.inst), 5);
  EXPECT_EQ(obs.count, 6);
  EXPECT_EQ(f.peaks.peak[0].ref_num, 1);
  EXPECT_EQ(f.peaks.peak[4].ref_num, -1);
  EXPECT_EQ(obs.reflection(5).status, laue_status_non_indexed);

  // SPINDLE, F10.4, I6, the text, F8.4; rows 2F11.4, 3X, 3I5, F14.0.
  const std::vector<std::string> want = {
      "NUMBER OF DATA SETS:  1",
      "NEW DATA SET :    scan_001.tif",
      "SPINDLE    12.5000     5  reflections, initial RMS:   0.3000",
      "    50.2500    10.0000       1   -2    3         1234.",
      "  -120.5000   -33.7500       0    0    1        98765.",
      "     0.1250   150.0000      -4    1    0            7.",
      "   250.0000  -100.5000       2    2   -1          555.",
      "   310.5000    12.0000       1    1    1            9.",
  };
  EXPECT_EQ(read_lines("scan_001_peaks.inf"), want);
  const std::vector<std::string> want_u = {
      "  UNINDEXED PEAKS OF IMAGE: scan_001.tif",
      "     1  -300.0000    80.0000           41.",
      "  TOTAL NUMBER OF UNINDEXED PEAKS:      1",
  };
  EXPECT_EQ(read_lines("scan_001_unindexed_peaks.inf"), want_u);

  // The refinement's reader.
  refinement_model::obscalc_reflection_list obc;
  bool ok = false;
  refinement_model::read_indexed_peaks("scan_001_peaks.inf", obc, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(obc.nset, 1);
  EXPECT_EQ(obc.npeaks[0], 5);
  EXPECT_FLOAT_EQ(obc.spindle[0], 12.5f);
  EXPECT_FLOAT_EQ(obc.rms[0], 0.3f);
  EXPECT_EQ(obc.set_name[0], "scan_001.tif");
  int m = 0;
  for (const peak_case& c : peak_cases) {
    if (c.h == 0 && c.k == 0 && c.l == 0) continue;
    ++m;
    const laue_ref_type& o = obc.obs(m, 1);
    EXPECT_FLOAT_EQ(o.x, c.x_mm);
    EXPECT_FLOAT_EQ(o.z, c.z_mm);
    EXPECT_EQ(o.indices, (vorx::vec3f{{float(c.h), float(c.k), float(c.l)}}));
    EXPECT_FLOAT_EQ(o.int_obs, c.intensity);
  }

  // The job's reader: the indexed peaks, then the unindexed one, at their
  // pixel positions.
  read_as_job_peaks(f, "scan_001_peaks.inf");
  ASSERT_EQ(js.peaks.n, 6);
  EXPECT_FLOAT_EQ(js.spindle_value, 12.5f);
  int k = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (const peak_case& c : peak_cases) {
      const bool indexed = !(c.h == 0 && c.k == 0 && c.l == 0);
      if (indexed != (pass == 0)) continue;
      const peak_type& p = js.peaks.peak[static_cast<std::size_t>(k++)];
      EXPECT_NEAR(p.pos[1], c.x_mm + f.inst.xo, 1e-3f);
      EXPECT_NEAR(p.pos[0], c.z_mm + f.inst.zo, 1e-3f);
      EXPECT_FLOAT_EQ(p.intensity, c.intensity);
    }
}

// An image taken with chi, phi and a refined spindle offset in force: the
// SPINDLE line keeps its columns with the motor's angle, as every reader
// of the family takes it, and the rest of the setting (the offset in its
// own field) follows the RMS. Both readers turn the crystal by the whole
// setting: motor plus offset, chi and phi; an offset counted twice would
// give 30.5.
TEST(IndexedPeaks, TheSetRecordsTheWholeGoniometerSetting) {
  const in_scratch_dir dir("indexed_peaks_setting");
  peak_fixture f;
  laue_ref_list_type obs;
  const peak_set_setting at{{30.0f, 12.5f, -40.0f}, 0.25f};
  ASSERT_EQ(index_and_write_peak_files(f.inst, 1.0f, f.visible, f.peaks, "tilted.tif", at, obs, f.inst), 5);
  const std::vector<std::string> lines = read_lines("tilted_peaks.inf");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2],
            "SPINDLE    30.0000     5  reflections, initial RMS:   0.3000  CHI   12.5000  PHI  -40.0000  "
            "SPINDLE_OFFSET    0.2500");
  refinement_model::obscalc_reflection_list obc;
  bool ok = false;
  refinement_model::read_indexed_peaks("tilted_peaks.inf", obc, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(obc.nset, 1);
  EXPECT_EQ(obc.npeaks[0], 5);
  EXPECT_FLOAT_EQ(obc.rms[0], 0.3f);
  EXPECT_EQ(refinement_model::set_setting(obc, 1), at.in_force());
  EXPECT_FLOAT_EQ(obc.spindle_offset[0], 0.25f);
  read_as_job_peaks(f, "tilted_peaks.inf");
  EXPECT_EQ(js.peaks.n, 6);
  EXPECT_FLOAT_EQ(js.spindle_value, 30.0f) << "the motor's angle, as the image gives it";
  EXPECT_EQ(js.peaks_setting, at.in_force()) << "the job's reader takes the whole setting too";
}

// A disk that fills up while the files are written: neither is reported
// written, the files of the indexing before stay as they were, and nothing
// half written is left beside them.
TEST(IndexedPeaks, AFileTheDiskCannotTakeIsNotReportedWritten) {
  const in_scratch_dir dir("indexed_peaks_full");
  peak_fixture f;
  laue_ref_list_type obs;
  tess_test::put_file("full_peaks.inf", "older indexed\n");
  tess_test::put_file("full_unindexed_peaks.inf", "older unindexed\n");
  std::string why;
  {
    const tess_test::file_size_limit disk_full(32);
    EXPECT_EQ(index_and_write_peak_files(f.inst, 1.0f, f.visible, f.peaks, "full.tif", {}, obs, f.inst, &why), -1);
  }
  EXPECT_EQ(why, "The file full_peaks.inf was not written: File too large. The file that was there is kept as it was.");
  EXPECT_EQ(tess_test::file_text("full_peaks.inf"), "older indexed\n");
  EXPECT_EQ(tess_test::file_text("full_unindexed_peaks.inf"), "older unindexed\n");
  EXPECT_EQ(tess_test::names_in("."), (std::set<std::string>{"full_peaks.inf", "full_unindexed_peaks.inf"}));
}

TEST(IndexedPeaks, NothingIndexedOrTooFewPeaks) {
  const in_scratch_dir dir("indexed_peaks_none");
  {
    peak_fixture f(5.0f);  // every visible spot 5 mm away
    laue_ref_list_type obs;
    EXPECT_EQ(index_and_write_peak_files(f.inst, 1.0f, f.visible, f.peaks, "run.hbin", {}, obs, f.inst), 0);
    // The file announces no set rather than one it does not hold; every
    // peak is an unindexed one.
    EXPECT_EQ(read_lines("run_peaks.inf"), std::vector<std::string>{"NUMBER OF DATA SETS:  0"});
    const std::vector<std::string> u = read_lines("run_unindexed_peaks.inf");
    ASSERT_EQ(u.size(), static_cast<std::size_t>(f.peaks.n) + 2);
    EXPECT_EQ(u.front(), "  UNINDEXED PEAKS OF IMAGE: run.hbin");
    EXPECT_EQ(u.back(), "  TOTAL NUMBER OF UNINDEXED PEAKS: " + vorx::write_i(f.peaks.n, 6));
    refinement_model::obscalc_reflection_list obc;
    bool ok = false;
    refinement_model::read_indexed_peaks("run_peaks.inf", obc, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(obc.nset, 0);
  }
  {
    peak_fixture f;
    f.peaks.peak.resize(4);
    f.peaks.n = 4;
    laue_ref_list_type obs;
    EXPECT_EQ(index_and_write_peak_files(f.inst, 1.0f, f.visible, f.peaks, "four.tif", {}, obs, f.inst), -1);
    EXPECT_FALSE(std::filesystem::exists("four_peaks.inf"));
    EXPECT_FALSE(std::filesystem::exists("four_unindexed_peaks.inf"));
  }
  // The stem comes from the base name: a dot in a directory is no extension.
  EXPECT_EQ(indexed_peaks_file_name("data.v2/scan"), "data.v2/scan_peaks.inf");
  EXPECT_EQ(unindexed_peaks_file_name("data/scan.2.tif"), "data/scan.2_unindexed_peaks.inf");
}

TEST(IndexedPeaks, MaskOfAPeakList) {
  std::vector<int8_t> pixels(20 * 30, 3);
  const mask_i8 mask(pixels.data(), 20, 30);
  peak_list_type pl;
  peak_type a, b, off;
  a.pos = {4.4f, 7.6f};
  b.pos = {20.0f, 30.0f};
  b.satellite = true;
  off.pos = {25.0f, 3.0f};
  pl.peak = {a, b, off};
  pl.n = 3;
  set_mask_peak_list(unit_instrument(), pl, mask);
  EXPECT_EQ(mask.at(4, 8), mask_peak);
  EXPECT_EQ(mask.at(20, 30), mask_satellite);
  int marked = 0;
  for (int8_t v : pixels) marked += v != 0;
  EXPECT_EQ(marked, 2);
}

}  // namespace
