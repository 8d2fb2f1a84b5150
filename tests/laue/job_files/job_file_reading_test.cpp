// Reading a job keyword file into the global state: orientation keywords
// and their precedence, simulation parameters, propagation vectors,
// excluded regions, image list, the job's peaks and the offsets block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "laue/job_files/job_files.hpp"
#include "tests/laue/simulation/simulation_fixtures.hpp"
#include "tests/write_faults.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace tessaryne;

// A job of a cubic crystal of 5 A edge with the lines given after it.
std::string write_job(const std::string& name, const std::string& body) {
  const std::string path = sim_test::scratch(name);
  std::ofstream(path) << "TITLE test job\nCell 5.0 5.0 5.0 90 90 90\nSPGR P m -3 m\n" << body;
  return path;
}

// The shell's resets before a new job, and the reading itself; the console
// output is returned.
std::string read_job(const std::string& path, bool& ok, bool read_instr = false,
                     const char* program = "Tessaryne") {
  sim_test::reset_simulation();
  js.orient_known = js.init_ub_given = js.init_orient_given = false;
  js.instrm_loaded = false;
  js.peaks_found = js.ipeak_file = js.upeak_file = js.peaks_threshold = false;
  js.peaks = peak_list_type{};
  js.off_set = instrument_offsets_type{};
  js.multik = {};
  js.image_directory.clear();
  js.image_file.clear();
  js.program_name = program;
  js.kxl_file = path;
  testing::internal::CaptureStdout();
  read_kxl_file(js, ok, read_instr);
  return testing::internal::GetCapturedStdout();
}

void expect_angles(const vorx::vec3f& got, float a1, float a2, float a3, const char* what) {
  // Angles compare round the circle: 360 is 0.
  const float want[3] = {a1, a2, a3};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(std::remainder(got[i] - want[i], 360.0f), 0.0f, 1e-3f) << what << " angle " << i;
}

TEST(JobFile, MissingFileAndUnreadableCrystal) {
  const sim_test::in_scratch_dir dir("job_missing");
  bool ok = true;
  read_job(sim_test::scratch("no_such_job.kxl"), ok);
  EXPECT_FALSE(ok);
  const std::string path = sim_test::scratch("no_cell.kxl");
  std::ofstream(path) << "TITLE nothing\n";
  const std::string out = read_job(path, ok);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(js.cell_loaded);
  EXPECT_NE(out.find("\n=> "), std::string::npos);
}

// The group is read as people write it, and a text that is no group leaves
// the crystal unloaded instead of becoming P 1.
TEST(JobFile, SpaceGroupWrittenCompactOrNoGroupAtAll) {
  const sim_test::in_scratch_dir dir("job_spgr");
  bool ok = false;
  std::string path = sim_test::scratch("compact.kxl");
  std::ofstream(path) << "TITLE compact\nCell 5.0 6.0 7.0 90 100 90\nSPGR P21/c\n";
  read_job(path, ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(js.cell_loaded);
  EXPECT_EQ(js.spg.number, 14);
  EXPECT_EQ(js.spg.multiplicity, 4);

  path = sim_test::scratch("nogroup.kxl");
  std::ofstream(path) << "TITLE no group\nCell 5.0 6.0 7.0 90 100 90\nSPGR P21/q\n";
  const std::string out = read_job(path, ok);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(js.cell_loaded);
  EXPECT_NE(out.find("\n=> "), std::string::npos) << out;
}

// A cell no crystal has is refused with its reason, which the Open step
// shows; a folder is no job file.
TEST(JobFile, ImpossibleCellsAndFoldersAreRefused) {
  const sim_test::in_scratch_dir dir("job_cells");
  const char* cells[] = {"-5 5 5 90 90 90", "5 0 5 90 90 90", "5 5 5 90 200 90", "5 5 5 90 180 90",
                         "5 5 5 10 10 170", "5 5 nan 90 90 90"};
  bool ok = false;
  for (const char* c : cells) {
    const std::string path = sim_test::scratch("job_cells/bad.kxl");
    std::ofstream(path) << "TITLE bad\nCell " << c << "\nSPGR P 1\n";
    const std::string out = read_job(path, ok);
    EXPECT_TRUE(ok) << c;
    EXPECT_FALSE(js.cell_loaded) << c;
    ASSERT_EQ(js.job_notes.size(), 1u) << c << "\n" << out;
    EXPECT_NE(out.find("=> " + js.job_notes[0]), std::string::npos) << out;
  }
  read_job(sim_test::scratch("job_cells"), ok);
  EXPECT_FALSE(js.cell_loaded);
  ASSERT_EQ(js.job_notes.size(), 1u);
  EXPECT_EQ(js.job_notes[0], sim_test::scratch("job_cells") + " is a folder, not a job file");
  // A cell as crystals have it, triclinic, reads.
  std::ofstream(sim_test::scratch("job_cells/good.kxl")) << "TITLE good\nCell 5 6 7 80 95 100\nSPGR P -1\n";
  read_job(sim_test::scratch("job_cells/good.kxl"), ok);
  EXPECT_TRUE(js.cell_loaded);
  EXPECT_TRUE(js.job_notes.empty());
}

TEST(JobFile, OrientationPrecedence) {
  const sim_test::in_scratch_dir dir("job_orient");
  struct row {
    const char* name;
    const char* body;
    bool known, ub_given;
    std::array<float, 3> angles;  // of U, when known
    const char* message;
  };
  const row rows[] = {
      {"o1.kxl", "ORIENT 10 20 30\n", true, false, {10, 20, 30}, "=> Current orientation read: "},
      {"o2.kxl", "ORIENTATION 10 20 30\n", true, false, {0, 0, 0}, "=> Current orientation read: "},
      {"o3.kxl", "UB_MATRIX\n 0.2 0 0\n 0 0.2 0\n 0 0 0.2\nORIENT 10 20 30\n", true, true, {0, 0, 0},
       "=> Read UB-matrix: "},
      {"o4.kxl", "ORIENT 10 20 30\nUB_MATRIX\n 0.2 0 0\n 0 0.2 0\n 0 0 0.2\n", true, false, {10, 20, 30},
       "=> Current orientation read: "},
      {"o5.kxl", "UB_MATRIX\n 0.2 0 0\n 0 0.2\n 0 0 0.2\n", false, false, {0, 0, 0}, "=> Error Reading the UB-matrix! "},
      {"o6.kxl", "OR_UVW 1 0 0 1 0 0\n", false, false, {0, 0, 0},
       "=> Error calculating UB from uvw & hkl ... assuming standard orientation! "},
  };
  for (const row& r : rows) {
    bool ok = false;
    const std::string out = read_job(write_job(r.name, r.body), ok);
    ASSERT_TRUE(js.cell_loaded) << r.name << out;
    EXPECT_EQ(js.orient_known, r.known) << r.name;
    EXPECT_EQ(js.init_ub_given, r.ub_given) << r.name;
    EXPECT_NE(out.find(r.message), std::string::npos) << r.name << out;
    expect_angles(js.curr_u_angles.deg, r.angles[0], r.angles[1], r.angles[2], r.name);
  }
}

// Numbers that are none (nan, inf), or lines that cannot be read, are
// taken as the reader always took an unreadable line, and said: the
// orientation stays a rotation, the spreads and vectors keep numbers.
TEST(JobFile, ValuesThatAreNoNumbersAreRefusedWithANote) {
  const sim_test::in_scratch_dir dir("job_garbage");
  struct row {
    const char* body;
    const char* note;  // part of the one note the reading gives
    bool known;        // orient_known
  };
  const row rows[] = {
      {"ORIENT nan nan nan\n", "the orientation angles could not be read as numbers", true},
      {"ORIENT 10 inf 30\n", "the orientation angles could not be read as numbers", true},
      {"UB_MATRIX\n nan nan nan\n nan nan nan\n nan nan nan\n", "could not be read as three rows of three numbers",
       false},
      {"UB_MATRIX\n 0.2 0 0\n 0.4 0 0\n 0 0 0.2\n", "is singular (its rows are dependent)", false},
      {"UB_MATRIX\n 0 0 0\n 0 0 0\n 0 0 0\n", "is singular (its rows are dependent)", false},
      {"OR_UVW 1 0 0 1 0 0\n", "are parallel or zero and fix no orientation", false},
      {"KVEC nan 0 0\nKVEC 0.5 0 0\n", "the propagation vector could not be read as three numbers", false},
      {"MOSAIC_SPREAD inf\n", "the value could not be read as a number; the default 0.0052 radians is taken", false},
      {"DIVERGENCE_MIN nan\n", "the value could not be read as a number; the default 0.0035 radians is taken", false},
      {"DKMIN nan\n", "the minimum d-spacing could not be read as a number; 1.5 is taken", false},
      {"ORIENT 0 0 0\nOFFSETS\nDIST 1.5\nTILT_X nan\nTILT_Y 2\n", "the offsets stop before this line", true},
  };
  int k = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.body);
    bool ok = false;
    const std::string out = read_job(write_job("garbage" + std::to_string(k++) + ".kxl", r.body), ok);
    ASSERT_TRUE(js.cell_loaded) << out;
    ASSERT_EQ(js.job_notes.size(), 1u) << out;
    EXPECT_NE(js.job_notes[0].find(r.note), std::string::npos) << js.job_notes[0];
    EXPECT_EQ(js.orient_known, r.known);
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(std::isfinite(js.current_ub.m.a[i])) << "UB element " << i;
    expect_angles(js.curr_u_angles.deg, 0, 0, 0, r.body);
    EXPECT_TRUE(std::isfinite(js.mosaic_spread) && std::isfinite(js.max_divergence) && std::isfinite(js.dklim));
    for (int32_t v = 0; v < js.nkvec; ++v)
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(js.kvec[static_cast<std::size_t>(v)][c]));
  }
  EXPECT_EQ(js.nkvec, 0) << "the last job has no vector";
  bool ok = false;
  read_job(write_job("kvec.kxl", rows[6].body), ok);
  ASSERT_EQ(js.nkvec, 1) << "the line of numbers after the refused one is taken";
  EXPECT_FLOAT_EQ(js.kvec[0][0], 0.5f);
  read_job(write_job("offsets.kxl", rows[10].body), ok);
  EXPECT_FLOAT_EQ(js.off_set(1), 1.5f) << "the offsets before the line stay";
  EXPECT_FLOAT_EQ(js.off_set(3), 0.0f);
  js.apply_offsets = false;
}

TEST(JobFile, DirectionAlongTheBeam) {
  const sim_test::in_scratch_dir dir("job_uvw");
  bool ok = false;
  const std::string out = read_job(write_job("uvw.kxl", "OR_UVW 1 1 0 0 0 1\n"), ok);
  ASSERT_TRUE(js.orient_known) << out;
  // [1 1 0] along y, (0 0 1) along z.
  const vorx::vec3f d = js.current_ub.m * (js.cell.GD * vorx::vec3f{{1.0f, 1.0f, 0.0f}});
  const float len = std::sqrt(vorx::dot(d, d));
  EXPECT_NEAR(d[1] / len, 1.0f, 1e-5f);
  const vorx::vec3f q = js.current_ub.m * vorx::vec3f{{0.0f, 0.0f, 1.0f}};
  EXPECT_NEAR(q[2] * 5.0f, 1.0f, 1e-5f);
}

// What the readers of a job's lines take leniently (an atom line left out,
// a twin law or an excluded region that does not read) reaches the job's
// notes, naming the file or quoting the line, and not the console alone.
TEST(JobFile, WhatIsLeftOutIsSaidInTheNotes) {
  const sim_test::in_scratch_dir dir("job_left_out");
  struct row {
    const char* body;
    std::string note;  // the one note; "" for none; FILE is the job's path
    int32_t atoms, domains, rectangles;
  };
  const row rows[] = {
      {"atom C1 C 0 0 0\natom C2 C 0.5 0.5\natom C3 C 0.5 0.5 0.5\n",
       "The job file FILE: 1 atom line could not be read and is left out (the first, line 5: Error reading "
       "Coordinates of atom:C2)",
       2, 1, 0},
      {"TWIN_nam spinel law\nTWIN_typ 1\nTWIN_mat 1 0 0 0 1 0 0 0 1\nTWIN_mat 0 1 0 1 0 0 0 0 -1\nTWIN_end\n", "", 0,
       2, 0},
      {"TWIN_typ 9\nTWIN_mat 1 0 0 0 1 0 0 0 1\nTWIN_mat 0 1 0 1 0 0 0 0 -1\n",
       "The job file FILE: Illegal TWIN_typ: It should be 1, 2, 3 or 4!; the twin law is not read, the crystal is one "
       "domain",
       0, 1, 0},
      {"EXCL_RECT two\n1 2 3 4\n",
       "\"EXCL_RECT two\": the number of rectangular excluded regions could not be read; none is taken", 0, 1, 0},
      {"EXCL_RECT 2\n1 2 3 4\n5 six 7 8\n",
       "\"5 six 7 8\": rectangular excluded region 2 of 2 could not be read; it excludes nothing", 0, 1, 2},
      // A count beyond the lines that follow sizes nothing, and is said once.
      {"EXCL_RECT 1\n", "\"EXCL_RECT 1\": 1 rectangular excluded region announced and the job file holds no line "
                        "after it: none is read",
       0, 1, 0},
      {"EXCL_RECT 1000000\n1 2 3 4\n", "\"EXCL_RECT 1000000\": 1000000 rectangular excluded regions announced and "
                                      "the job file holds 1 line after it: 1 is read",
       0, 1, 1},
      {"EXCL_CIRC 3\n1 2 3\nnot a circle\nnor this\n",
       "\"EXCL_CIRC 3\": 2 of its 3 circular excluded regions could not be read (the first, region 2: "
       "\"not a circle\"); they exclude nothing",
       0, 1, 0},
  };
  int k = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.body);
    bool ok = false;
    const std::string path = write_job("left_out" + std::to_string(k++) + ".kxl", r.body);
    const std::string out = read_job(path, ok);
    ASSERT_TRUE(js.cell_loaded) << out;
    EXPECT_EQ(js.a.natoms, r.atoms);
    EXPECT_EQ(js.tw.n_domains, r.domains);
    EXPECT_EQ(js.exclr.nrect, r.rectangles);
    if (r.note.empty()) {
      EXPECT_TRUE(js.job_notes.empty()) << js.job_notes.front();
      continue;
    }
    std::string want = r.note;
    if (const std::size_t at = want.find("FILE"); at != std::string::npos) want.replace(at, 4, path);
    ASSERT_EQ(js.job_notes.size(), 1u) << out;
    EXPECT_EQ(js.job_notes[0], want);
    // The console names the first region the file ends before, once.
    const std::string ended = "=> Error reading rectangular excluded region: ";
    const std::string body = r.body;
    if (body == "EXCL_RECT 1\n") {
      EXPECT_NE(out.find(ended + "  1"), std::string::npos) << out;
    }
    if (body.rfind("EXCL_RECT 1000000", 0) == 0) {
      EXPECT_NE(out.find(ended + "  2"), std::string::npos) << out;
      EXPECT_EQ(out.find(ended + "  3"), std::string::npos) << out;
    }
  }
}

TEST(JobFile, SimulationParametersAndPropagationVectors) {
  const sim_test::in_scratch_dir dir("job_params");
  bool ok = false;
  const std::string out = read_job(
      write_job("params.kxl",
                "MOSAIC_SPREAD 18\nDIVERGENCE_MIN x\nKVEC 0.5 0 0 multik harmonic 2\nKVEC 0 0.5 0\nKVEC 0 0 0.5\n"
                "KVEC 0.5 0.5 0\nKVEC 0.5 0.5 0.5\nDKMIN 2.5\n"),
      ok);
  EXPECT_NEAR(js.mosaic_spread, 0.005235988f, 1e-9f);  // 18 minutes is 0.3 degrees
  EXPECT_NEAR(js.max_divergence, 0.0034906585f, 1e-9f);
  EXPECT_NE(out.find("=> Error reading maximum divergence, set to default: "), std::string::npos);
  EXPECT_EQ(js.nkvec, 4) << "a fifth vector is ignored";
  EXPECT_TRUE(js.kvec_given);
  EXPECT_EQ(js.nharm[0], 2);
  EXPECT_TRUE(js.multik[0]);
  EXPECT_FALSE(js.multik[1]);
  EXPECT_EQ(js.g_k[0].num_arms, 3) << "all arms of X in m-3m";
  EXPECT_EQ(js.g_k[1].num_arms, 1);
  EXPECT_FLOAT_EQ(js.dklim, 2.5f);
  EXPECT_EQ(js.tw.n_domains, 1);
  EXPECT_NE(out.find("=> Finishing Looking for Twin commands, n_twins: 1"), std::string::npos);
}

TEST(JobFile, ExcludedRegionsAndImageList) {
  const sim_test::in_scratch_dir dir("job_images");
  struct row { std::string body; std::string want; };
  const std::string long_dir = "/beamline/2026/" + std::string(150, 'd') + "/series_of_the_nickel_crystal";
  const std::string in_jobs = tess_test::scratch_dir();
  const row rows[] = {
      {"EXCL_RECT 2\n1 2 3 4\n5 6 7 8\nEXCL_CIRC 1\n10 20 5\nIMAGE_FILES 2\n/data/img1.tif\nimg2.tif\n",
       std::string("/data\0img1.tif\0img2.tif", 23)},
      // Without a folder, the images are beside the job: the list's folder
      // comes first, or its first name would take the folder's place.
      {"IMAGE_FILES 2\nimg1.tif\nimg2.tif\n", in_jobs + std::string("\0img1.tif\0img2.tif", 18)},
      {"IMAGE_DIRECTORY /exp/run\nIMAGE_FILES 2\nimg1.tif\n\n", std::string("/exp/run\0img1.tif", 17)},
      // Paths beyond column 132, as the job writer puts them.
      {"IMAGE_DIRECTORY " + long_dir + "\nIMAGE_FILES 1\nimg1.tif\n", long_dir + std::string("\0img1.tif", 9)},
      {"IMAGE_FILES 2\n" + long_dir + "/img1.tif\nimg2.tif\n", long_dir + std::string("\0img1.tif\0img2.tif", 18)},
  };
  int i = 0;
  // A folder a line gives relative is the job's folder's, wherever the
  // program runs; a later line keeps its own folder, named whole.
  std::filesystem::create_directories(in_jobs + "/img");
  std::ofstream(in_jobs + "/img/base.tif") << "an image\n";
  const std::string whole_other = std::filesystem::path(in_jobs + "/other").lexically_normal().string();
  const row with_folders[] = {
      {"IMAGE_FILES 1\nimg/base.tif\n", in_jobs + "/img" + std::string("\0base.tif", 9)},
      {"IMAGE_FILES 3\n/data/a.tif\n/other/b.tif\nc.tif\n", std::string("/data\0a.tif\0/other/b.tif\0c.tif", 30)},
      {"IMAGE_FILES 2\nimg/base.tif\nother/" + std::string(90, 'n') + ".tif\n",
       in_jobs + "/img" + std::string("\0base.tif\0", 10) + whole_other + "/" + std::string(90, 'n') + ".tif"},
  };
  for (const row& r : with_folders) {
    SCOPED_TRACE(r.body);
    bool ok = false;
    read_job(write_job("folders.kxl", r.body), ok);
    EXPECT_EQ(js.image_file, r.want);
  }
  for (const row& r : rows) {
    bool ok = false;
    read_job(write_job("images" + std::to_string(i++) + ".kxl", r.body), ok);
    EXPECT_EQ(js.image_file, r.want) << r.body;
    EXPECT_FALSE(js.dummy_image);
  }
  bool ok = false;
  read_job(write_job("regions.kxl", rows[0].body), ok);
  ASSERT_EQ(js.exclr.nrect, 2);
  EXPECT_EQ(js.exclr.rect[1], (excl_rect_type{5, 6, 7, 8}));
  ASSERT_EQ(js.exclr.ncirc, 1);
  EXPECT_EQ(js.exclr.circ[0], (excl_circ_type{10, 20, 5}));
}

TEST(JobFile, PeaksOfTheJobAndOffsets) {
  const sim_test::in_scratch_dir dir("job_peaks");
  {
    std::ofstream p("img7_peaks.inf");
    p << "NUMBER OF DATA SETS:  1\nNEW DATA SET :    img7.tif\nSPINDLE   35.5   3  0.1\n";
    p << "10.0 5.0 1 0 0 100\n-20.0 2.0 0 1 0 200\n";  // one line short of three
    std::ofstream u("img7_unindexed_peaks.inf");
    u << "unindexed\n1 1.0 1.0 50\n2 2.0 2.0 60\n    2\n";
  }
  bool ok = false;
  const std::string out =
      read_job(write_job("peaks.kxl",
                         "ORIENT 10 20 30\nIMAGE_DIRECTORY " + sim_test::scratch("job_peaks") +
                             "\nPEAKS_FILE img7_peaks.inf\nOFFSETS\nDIST 1.5\nM_TWIST 0.25\nCHEBYCHEV 2\n 1 2\n 3 4\n"
                             "LOCAL_RODY 1 0.5\nTILT_X bad\nTILT_Y 9\nEND_OFFSETS\n"),
               ok);
  EXPECT_NE(out.find(" opened with lun=  156"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(js.spindle_value, 35.5f);
  ASSERT_EQ(js.peaks.n, 4) << "two indexed peaks read, then the two unindexed";
  EXPECT_FLOAT_EQ(js.peaks.peak[1].intensity, 200.0f);
  EXPECT_FLOAT_EQ(js.peaks.peak[3].intensity, 60.0f);
  float px = 0.0f, pz = 0.0f;
  mil_to_pix(js.lauediff, -20.0f, 2.0f, px, pz);
  EXPECT_FLOAT_EQ(js.peaks.peak[1].pos[1], px);
  EXPECT_FLOAT_EQ(js.peaks.peak[1].pos[0], pz);
  EXPECT_TRUE(js.ipeak_file && js.upeak_file && js.peaks_found);
  EXPECT_EQ(js.image_file, sim_test::scratch("job_peaks") + std::string(1, '\0') + "img7.tif");

  EXPECT_TRUE(js.apply_offsets);
  EXPECT_FLOAT_EQ(js.off_set(1), 1.5f);
  EXPECT_FLOAT_EQ(js.off_set(23), 0.25f);
  EXPECT_FLOAT_EQ(js.off_set(8), 0.5f);
  EXPECT_EQ(js.ncoeff, 2);
  EXPECT_FLOAT_EQ(js.cheb[1][1], 4.0f);
  EXPECT_FLOAT_EQ(js.off_set(13), 5.0f) << "the crystal's own cell line fills the cell components";
  EXPECT_FLOAT_EQ(js.off_set(19), 10.0f);
  EXPECT_FLOAT_EQ(js.off_set(3), 0.0f) << "the block ends at its first unreadable value";
  // The orientation after the offsets turns with the image's spindle.
  EXPECT_NEAR(js.current_r(0, 1), vorx::matrix_rz(-35.5f, "D")(0, 1), 1e-6f);
  js.apply_offsets = false;

  // A peak file of an image at chi and phi: the orientation is put in
  // force at the whole setting it gives.
  {
    std::ofstream p("img7_peaks.inf");
    p << "NUMBER OF DATA SETS:  1\nNEW DATA SET :    img7.tif\n"
         "SPINDLE    35.5000     2  reflections, initial RMS:   0.1000  CHI   12.5000  PHI  -40.0000  "
         "SPINDLE_OFFSET    0.2500\n";
    p << "10.0 5.0 1 0 0 100\n-20.0 2.0 0 1 0 200\n";
  }
  read_job(write_job("peaks_tilted.kxl",
                     "ORIENT 10 20 30\nIMAGE_DIRECTORY " + sim_test::scratch("job_peaks") +
                         "\nPEAKS_FILE img7_peaks.inf\nOFFSETS\nDIST 1.5\nEND_OFFSETS\n"),
           ok);
  const goniometer_setting tilted{35.75f, 12.5f, -40.0f};
  EXPECT_EQ(js.peaks_setting, tilted);
  const vorx::mat3f r = goniometer_rotation(tilted);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(js.current_r(i, j), r(i, j), 1e-6f) << i << " " << j;
  js.apply_offsets = false;
}

// The images' peaks block of a job damaged by hand: each fault named in a
// note, the peaks files that can be read still read.
TEST(JobFile, ABlockOfImagePeaksDamagedSaysWhatIsNotLoaded) {
  const sim_test::in_scratch_dir dir("job_image_peaks");
  std::ofstream("no_name_peaks.inf") << "NUMBER OF DATA SETS:  1\nNO DATA SET HERE\n";
  std::ofstream("good_peaks.inf") << "NUMBER OF DATA SETS:  1\nNEW DATA SET :    b.tif\nSPINDLE   10.0   0\n";
  std::ofstream("good_unindexed_peaks.inf") << "unindexed\n1 1.0 2.0 50\n    1\n";
  std::ofstream("short_peaks.inf") << "NUMBER OF DATA SETS:  1\n";
  std::ofstream("worded_peaks.inf") << "NUMBER OF DATA SETS:  1\nNEW DATA SET :    a.tif\nSPINDLE   10.0   1\none two\n";
  const struct {
    const char* block;
    std::vector<std::string> notes;
    std::size_t sets;
  } rows[] = {
      {"IMAGE_PEAKS many\n", {"\"IMAGE_PEAKS many\": the number of the images' peaks files cannot be read; no image's "
                               "peaks are loaded"}, 0},
      {"IMAGE_PEAKS 4\n   1   gone_peaks.inf\n   lost.inf\n   2   no_name_peaks.inf\n   3   good_peaks.inf\n"
       "END_IMAGE_PEAKS\n",
       {"The peaks file gone_peaks.inf of the job is not there: those peaks are not loaded",
        "\"lost.inf\": no image number and peaks file; those peaks are not loaded",
        "The peaks file " + (std::filesystem::current_path() / "no_name_peaks.inf").string() +
            " names no image on its second line (\"NO DATA SET HERE\"): its peaks are not loaded"},
       1},
      // The block ends at its end line, whatever its count, and a count
      // that is not the block's is said.
      {"IMAGE_PEAKS 9\n   3   good_peaks.inf\nEND_IMAGE_PEAKS\nINSTRM x.inf\n",
       {"\"IMAGE_PEAKS 9\" announces 9 peaks files and the block names 1: 1 is read"}, 1},
      {"IMAGE_PEAKS 1\n   3   good_peaks.inf\n   4   good_peaks.inf\nEND_IMAGE_PEAKS\n",
       {"\"IMAGE_PEAKS 1\" announces 1 peaks file and the block names 2: 1 is read"}, 1},
      // A second block is not read; a tab after a name is no part of it.
      {"IMAGE_PEAKS 1\n   3   good_peaks.inf\t\nEND_IMAGE_PEAKS\nIMAGE_PEAKS 1\n   1   worded_peaks.inf\n"
       "END_IMAGE_PEAKS\n",
       {"The job file gives a second block of the images' peaks (\"IMAGE_PEAKS 1\"): the first (\"IMAGE_PEAKS 1\") is "
        "read"},
       1},
      // A file cut before its image line, and an indexed row of words.
      {"IMAGE_PEAKS 3\n   1   short_peaks.inf\n   2   worded_peaks.inf\n   3   good_peaks.inf\nEND_IMAGE_PEAKS\n",
       {"The peaks file " + (std::filesystem::current_path() / "short_peaks.inf").string() +
            " ends before its second line: its peaks are not loaded",
        "Line 4 of the peaks file " + (std::filesystem::current_path() / "worded_peaks.inf").string() +
            " (\"one two\") is not a peak of numbers: the peaks after it are left out"},
       2},
  };
  int k = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.block);
    bool ok = false;
    read_job(write_job("job_image_peaks/damaged" + std::to_string(k++) + ".kxl", r.block), ok);
    testing::internal::CaptureStdout();
    const std::vector<image_peak_set> sets = read_image_peaks(js);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(js.job_notes, r.notes);
    ASSERT_EQ(sets.size(), r.sets);
    if (r.sets == 0) continue;
    EXPECT_EQ(sets.back().number, 3);
    EXPECT_EQ(sets.back().image, "b.tif");
    ASSERT_EQ(sets.back().peaks.n, 1);
    EXPECT_EQ(sets.back().peaks.peak[0].intensity, 50.0f);
  }
}

// A count the file does not hold sizes nothing; rows beyond the count, or
// beyond what the image's pixels can hold, are not read: each is told.
TEST(JobFile, APeakCountBeyondTheFileOrTheImageIsHeldAndTold) {
  const sim_test::in_scratch_dir dir("job_count");
  struct keep_detector {
    laue_diffractometer_type was = js.lauediff;
    ~keep_detector() { js.lauediff = was; }
  } kept;
  struct row {
    const char* count;
    int32_t rows;      // of the file
    int32_t pixels;    // of the detector: 4 x pixels / 4
    int32_t read;
    const char* says;
  };
  const row table[] = {
      {"10000000", 1, 0, 1, "announces 10000000 indexed peaks and holds 1 lines of peaks"},
      {"-3", 1, 0, 0, "announces -3 indexed peaks and holds 1 lines of peaks"},
      {"3", 7, 0, 3, "announces 3 indexed peaks and holds more lines of peaks: the lines after the 3 announced are not "
                     "read"},
      // A detector of 4 x 2 pixels holds 8 peaks at most, whatever the file.
      {"10", 10, 8, 8, "gives 10 indexed peaks, more than the 4 x 2 pixels of the image can hold: 8 are read"},
      {"12", 12, 8, 8, "gives 12 indexed peaks, more than the 4 x 2 pixels of the image can hold: 8 are read"},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.count);
    {
      std::ofstream p("img9_peaks.inf");
      p << "NUMBER OF DATA SETS:  1\nNEW DATA SET :    img9.tif\nSPINDLE   0.0 " << r.count << "\n";
      for (int32_t k = 0; k < r.rows; ++k) p << "10.0 5.0 1 0 0 100\n";
    }
    // The spots lie on the detector, 800 x 400 mm, whatever its pixels.
    init_laue_instrm(js.lauediff);
    js.lauediff.np_h = r.pixels > 0 ? 4 : 0;
    js.lauediff.np_v = r.pixels > 0 ? 2 : 0;
    js.lauediff.xo = 0.5f * static_cast<float>(js.lauediff.np_h);
    js.lauediff.zo = 0.5f * static_cast<float>(js.lauediff.np_v);
    bool ok = false;
    const std::string out = read_job(write_job("count.kxl", "ORIENT 0 0 0\nIMAGE_DIRECTORY " +
                                                               sim_test::scratch("job_count") +
                                                               "\nPEAKS_FILE img9_peaks.inf\n"),
                                     ok);
    const std::string why = "The peaks file img9_peaks.inf " + std::string(r.says);
    EXPECT_NE(out.find("=> " + why), std::string::npos) << out;
    ASSERT_EQ(js.job_notes.size(), 1u) << out;
    EXPECT_EQ(js.job_notes[0], why);
    EXPECT_EQ(js.peaks.n, r.read);
    EXPECT_LE(js.peaks.peak.capacity(), 16u);
  }
}

// What the job file writer puts down for the offsets in force, the reader
// takes back as the same floats: the detector offsets with the origin's,
// every image's spindle offset, the offsets of an image whose instrument
// stands apart, the distortions, and the correction in force with
// coefficients other than zero; without an orientation in the job too. A
// reader of the family takes a line whose first word is "spindle" for the
// detector's one spindle offset (the record's component 12): no line of
// the block is one, and such a line keeps that meaning here.
TEST(JobFile, TheOffsetsInForceComeBackAsTheyWereWritten) {
  const sim_test::in_scratch_dir dir("job_offsets_back");
  job_state saved;
  init_laue_instrm(saved.lauediff);
  saved.apply_offsets = true;
  saved.n_img = 3;
  // Values no number of places writes: a third, a seventh, 1e-7.
  saved.spindle_offset = {0.0f, 0.25f, -1.0f / 7.0f};
  for (int k = 1; k <= 11; ++k) saved.off_set(k) = 0.01f * static_cast<float>(k) - 0.03f + 1.0f / 3000.0f;
  saved.off_set.orig_x = 7.3f;
  saved.off_set.orig_z = -1.0e-7f;
  saved.off_set.m_tilt = 1.5f;
  saved.off_set.m_cross = -0.02f / 3.0f;
  saved.ncoeff = 3;
  saved.cheb[0] = {0.1f, -0.2f, 0.05f / 3.0f};
  saved.cheb[1] = {0.0f, 0.3f, 0.0f};
  // Image 2 stands on offsets of its own (an offsets file beside it put
  // them in force).
  ASSERT_TRUE(saved.mod_ldiff.allocate(3));
  for (int32_t i = 1; i <= 3; ++i) update_instrument(saved.lauediff, saved.off_set, saved.mod_ldiff(i));
  instrument_offsets_type own = saved.off_set;
  own.dist = 0.5f / 3.0f;
  own.orig_x = -2.0f;
  own.tilt_y = 0.0f;
  update_instrument(saved.lauediff, own, saved.mod_ldiff(2));
  std::string body;
  const std::vector<std::string> lines = offsets_in_force_lines(saved);
  for (const std::string& l : lines) {
    std::string head = vorx::l_case(vorx::trim_both(std::string_view(l).substr(0, std::min<std::size_t>(l.size(), 15))));
    EXPECT_NE(head.substr(0, head.find(' ')), "spindle") << l;
    body += l + "\n";
  }
  body += "spindle 0.5\n";
  js.spindle_offset.clear();
  js.cheb = {};
  bool ok = false;
  read_job(write_job("offsets_back.kxl", body), ok);
  EXPECT_TRUE(js.job_notes.empty()) << js.job_notes.front();
  EXPECT_TRUE(js.apply_offsets);
  EXPECT_FALSE(js.orient_known) << "offsets give no orientation";
  for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 25})
    EXPECT_EQ(js.off_set(k), saved.off_set(k)) << "component " << k;
  EXPECT_EQ(js.spindle_offset, saved.spindle_offset);
  EXPECT_FLOAT_EQ(js.off_set(12), 0.5f);
  EXPECT_EQ(js.ncoeff, 3);
  EXPECT_EQ(js.cheb, saved.cheb);
  EXPECT_TRUE(js.cheb_ref);
  ASSERT_EQ(js.job_image_offsets.size(), 1u);
  EXPECT_EQ(js.job_image_offsets[0].first, 2);
  laue_diffractometer_type back;
  update_instrument(saved.lauediff, js.job_image_offsets[0].second, back);
  const laue_diffractometer_type& was = saved.mod_ldiff(2);
  EXPECT_EQ(back.dist, was.dist);
  EXPECT_EQ(back.xo, was.xo);
  EXPECT_EQ(back.zo, was.zo);
  EXPECT_EQ(back.tilt_y, was.tilt_y);
  EXPECT_EQ(back.rod, was.rod);
  EXPECT_EQ(back.rd, was.rd);
  // Nothing in force writes nothing.
  saved.apply_offsets = false;
  EXPECT_TRUE(offsets_in_force_lines(saved).empty());
  js.apply_offsets = false;
  js.spindle_offset.clear();
  js.job_image_offsets.clear();
  js.cheb_ref = false;
  js.cheb = {};
}

// A keyword is recognised where it stands: the word "offsets" in a file
// name or a comment opens no offsets block (a job named after its offsets
// names its peak files after itself), and the switched-off line keeps the
// offsets files beside the images out. Bad values of the block leave the
// offsets as they were, and say so.
TEST(JobFile, OffsetsOnlyFromTheirOwnLines) {
  const sim_test::in_scratch_dir dir("job_offsets_words");
  init_laue_instrm(js.lauediff);
  struct row {
    const char* what;
    std::string body;
    bool on;
    bool kept_off;
    const char* says;  // the note, "" for none
    std::vector<float> spindles{};
  };
  const row rows[] = {
      {"names", "! Offsets in force: none\nIMAGE_FILES 1\n   Fe_offsets.tif\nEND_IMAGE_FILES\nIMAGE_PEAKS 1\n"
                "   1   Fe_offsets_image001_peaks.inf\nEND_IMAGE_PEAKS\n",
       false, false, ""},
      {"switched off", "Apply_Distortions  off\n", false, true, ""},
      {"opened", "  OFFSETS\n dist 0.5\nEND_OFFSETS\n", true, false, ""},
      {"beyond the detector", "OFFSETS\n   orig_x  1e30\nEND_OFFSETS\n", false, false,
       "The job's offsets are not put in force: its origin offset orig_x 1e+30 lies beyond 4000 pixels, the "
       "detector's width"},
      {"an image's beyond a turn", "OFFSETS\n dist 0.5\nEND_OFFSETS\nIMAGE_OFFSETS 2\n  1  400\n  2  0.25\n", true,
       false, "The job's spindle offset of image 1 is not put in force: its spindle offset 400 lies beyond 360 degrees",
       {0.0f, 0.25f}},
      {"an image's line short", "OFFSETS\nEND_OFFSETS\nIMAGE_OFFSETS 1\n  2  0.25  1 2 3\n", true, false,
       "\"2  0.25  1 2 3\": an image's offsets are its number, its spindle offset and, for an image that stands "
       "apart, its eleven detector offsets; the line is not taken"},
      // The spindle offsets of the refinement's own job file (a set's, that
      // of its image there) and of the writers before.
      {"a set's", "OFFSETS\n   Set_Spindle   1   0.5\nEND_OFFSETS\n", true, false, "", {0.5f}},
      {"an image's of before", "OFFSETS\n   Spindle    2    -0.25\nEND_OFFSETS\n", true, false, "", {0.0f, -0.25f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    js.spindle_offset.clear();
    bool ok = false;
    read_job(write_job("words.kxl", r.body), ok);
    EXPECT_EQ(js.apply_offsets, r.on);
    EXPECT_EQ(js.job_offsets_off, r.kept_off);
    if (*r.says) {
      ASSERT_EQ(js.job_notes.size(), 1u);
      EXPECT_EQ(js.job_notes[0], r.says);
    } else {
      EXPECT_TRUE(js.job_notes.empty()) << js.job_notes.front();
    }
    if (!r.on) {
      EXPECT_EQ(js.off_set.orig_x, 0.0f);
    }
    EXPECT_EQ(js.spindle_offset, r.spindles);
  }
  js.apply_offsets = false;
  js.job_offsets_off = false;
  js.spindle_offset.clear();
}

// A name of the image list is the line's text, blanks and all, less the
// conditions and a comment that may follow it; a list that announces more
// or fewer images than it names is said.
TEST(JobFile, ImageNamesWithBlanksAndListsThatMiscount) {
  const sim_test::in_scratch_dir dir("job_image_names");
  struct row {
    std::string body;
    std::string want;
    const char* says;  // the note, "" for none
  };
  // The images beside the job, which names no folder for them.
  const std::string at = tess_test::scratch_dir() + std::string(1, '\0');
  const row rows[] = {
      {"IMAGE_FILES 2\n   scan 1.tif\n   scan 2.tif\nEND_IMAGE_FILES\n", at + std::string("scan 1.tif\0scan 2.tif", 21),
       ""},
      {"IMAGE_FILES 2\n  a.tif   12 2 8\n  b.tif ! the second\n", at + std::string("a.tif\0b.tif", 11), ""},
      {"IMAGE_FILES 3\na.tif\nb.tif\nEND_IMAGE_FILES\n", at + std::string("a.tif\0b.tif", 11),
       "\"IMAGE_FILES 3\" announces 3 images and the list names 2: 2 are opened"},
      {"IMAGE_FILES 3\na.tif\nb.tif\n", at + std::string("a.tif\0b.tif", 11),
       "\"IMAGE_FILES 3\" announces 3 images and the list names 2: 2 are opened"},
      {"IMAGE_FILES 1\na.tif\nb.tif\nEND_IMAGE_FILES\n", at + "a.tif",
       "\"IMAGE_FILES 1\" announces 1 image and the list names 2: 1 is opened"},
      {"IMAGE_FILES\na.tif\n", "", "\"IMAGE_FILES\": the number of images could not be read; no image is opened"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.body);
    bool ok = false;
    read_job(write_job("names.kxl", r.body), ok);
    EXPECT_EQ(js.image_file, r.want);
    if (*r.says) {
      ASSERT_EQ(js.job_notes.size(), 1u);
      EXPECT_EQ(js.job_notes[0], r.says);
    } else {
      EXPECT_TRUE(js.job_notes.empty()) << js.job_notes.front();
    }
  }
  // The images of a job as its writer names them, read back.
  js.n_img = 2;
  ASSERT_TRUE(js.file_im.allocate(2));
  js.file_im(1) = "scan 1.tif";
  js.file_im(2) = "scan 2.tif";
  js.kxl_file_cond = {0, 1, 0, 0, 0, 0};
  js.image_directory.clear();
  const std::string path = sim_test::scratch("written.kxl");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(write_kxl_file(js, path, "5.0 5.0 5.0 90 90 90", "P m -3 m", "none.inf", 1).empty());
  testing::internal::GetCapturedStdout();
  bool ok = false;
  read_job(path, ok);
  EXPECT_EQ(js.image_file, at + std::string("scan 1.tif\0scan 2.tif", 21));
  EXPECT_TRUE(js.job_notes.empty()) << js.job_notes.front();
  js.n_img = 0;
  js.file_im.release();
  js.kxl_file_cond = {};
}

// The first of repeated lines is used, and the user is told so; a cell
// that no structure reader of the library takes is refused alike.
TEST(JobFile, RepeatedLinesAreSaidAndCellsOutOfRangeRefused) {
  const sim_test::in_scratch_dir dir("job_repeated");
  bool ok = false;
  read_job(write_job("twice.kxl", "Cell 6 6 6 90 90 90\nINSTRM a.inf\nINSTRM b.inf\nORIENT 1 2 3\nUB_MATRIX\n"
                                  "0.2 0 0\n0 0.2 0\n0 0 0.2\nIMAGE_FILES 1\n/d/a.tif\nIMAGE_FILES 1\n/d/b.tif\n"),
           ok);
  EXPECT_FLOAT_EQ(js.cell.lengths[0], 5.0f);
  const std::vector<std::string> want = {
      "The job file gives 2 cell lines: the first (\"Cell 5.0 5.0 5.0 90 90 90\") is used",
      "The job file gives 2 instrument lines: the first (\"INSTRM a.inf\") is used",
      "The job file gives 2 orientation lines: the first (\"ORIENT 1 2 3\") is used",
      "The job file gives 2 image list lines: the first (\"IMAGE_FILES 1\") is used"};
  EXPECT_EQ(js.job_notes, want);
  EXPECT_EQ(js.image_file, std::string("/d\0a.tif", 8));
  for (const char* cell : {"0.005 5 5 90 90 90", "5 5 200000 90 90 90"}) {
    SCOPED_TRACE(cell);
    const std::string path = sim_test::scratch("range.kxl");
    std::ofstream(path) << "TITLE t\nCell " << cell << "\nSPGR P 1\n";
    read_job(path, ok);
    EXPECT_FALSE(js.cell_loaded);
    ASSERT_EQ(js.job_notes.size(), 1u);
    EXPECT_NE(js.job_notes[0].find("is no length from 0.01 to 100000 A"), std::string::npos) << js.job_notes[0];
  }
}

// A spindle angle or a peak that is no number: the peaks file is refused,
// or read up to that line, and the user is told where.
TEST(JobFile, PeaksThatAreNoNumbersStopTheirFile) {
  const sim_test::in_scratch_dir dir("job_nan_peaks");
  struct row {
    const char* spindle_line;
    const char* rows;        // of the indexed file
    const char* unindexed;   // the companion file, "" for none
    int32_t peaks;           // loaded
    float spindle;           // afterwards (0: untouched)
    const char* note;
  };
  const row table[] = {
      {"SPINDLE   nan   2  0.1", "10.0 5.0 1 0 0 100\n1 1 0 0 0 3\n", "", 0, 0.0f,
       "gives no spindle angle and number of peaks on its third line (\"SPINDLE   nan   2  0.1\"): its peaks are not "
       "loaded"},
      {"SPINDLE   12.5   3  0.1", "10.0 5.0 1 0 0 100\nnan 5.0 1 0 0 100\n1 1 0 0 0 3\n", "", 1, 12.5f,
       "Line 5 of the peaks file img6_peaks.inf (\"nan 5.0 1 0 0 100\") is not a peak of numbers"},
      {"SPINDLE   12.5   2  0.1", "10.0 5.0 1 0 0 inf\n1 1 0 0 0 3\n", "", 0, 12.5f,
       "Line 4 of the peaks file img6_peaks.inf"},
      {"SPINDLE   12.5   1  0.1", "10.0 5.0 1 0 0 100\n", "unindexed\n1 1.0 1.0 50\n2 -inf 2.0 60\n    2\n", 3, 12.5f,
       "Line 3 of the peaks file img6_unindexed_peaks.inf"},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.spindle_line);
    {
      std::ofstream p("img6_peaks.inf");
      p << "NUMBER OF DATA SETS:  1\nNEW DATA SET :    img6.tif\n" << r.spindle_line << "\n" << r.rows;
    }
    std::remove("img6_unindexed_peaks.inf");
    if (*r.unindexed) std::ofstream("img6_unindexed_peaks.inf") << r.unindexed;
    js.spindle_value = 0.0f;
    bool ok = false;
    const std::string out = read_job(write_job("nan_peaks.kxl", "ORIENT 0 0 0\nIMAGE_DIRECTORY " +
                                                                   sim_test::scratch("job_nan_peaks") +
                                                                   "\nPEAKS_FILE img6_peaks.inf\n"),
                                     ok);
    ASSERT_EQ(js.job_notes.size(), 1u) << out;
    EXPECT_NE(js.job_notes[0].find(r.note), std::string::npos) << js.job_notes[0];
    EXPECT_EQ(js.peaks.n, r.peaks) << out;
    EXPECT_FLOAT_EQ(js.spindle_value, r.spindle);
    for (const peak_type& p : js.peaks.peak)
      EXPECT_TRUE(std::isfinite(p.pos[0]) && std::isfinite(p.pos[1]) && std::isfinite(p.intensity));
  }
}

// Peaks at positions no pixel of the detector holds (1e6 mm, 3e38 mm) are
// refused, in one sentence for each file; those on it are read. The job
// writer's own list of the orienting program's peak files names no peaks
// file of the job, and a tab after a peaks file's name is no part of it.
TEST(JobFile, PeaksOffTheDetectorAreRefusedAndTheWritersOwnLinesRead) {
  const sim_test::in_scratch_dir dir("job_off_detector");
  struct keep_detector {
    laue_diffractometer_type was = js.lauediff;
    ~keep_detector() {
      js.lauediff = was;
      js.instrm_loaded = false;
    }
  } kept;
  laue_diffractometer_type ld;
  init_laue_instrm(ld);  // 4000 x 2000 pixels, 800 x 400 mm
  ld.d_min = 1.5f;
  const std::string inf = sim_test::write_instrument_file(ld, "job_off_detector/off.inf");
  {
    std::ofstream p("img5_peaks.inf");
    p << "NUMBER OF DATA SETS:  1\nNEW DATA SET :    img5.tif\nSPINDLE   10.0   4  0.1\n"
         "10.0 5.0 1 0 0 100\n1e6 5.0 1 0 0 200\n-20.0 2.0 0 1 0 300\n3e38 -3e38 1 1 0 400\n";
    std::ofstream u("img5_unindexed_peaks.inf");
    u << "unindexed\n1 1.0 1.0 50\n2 2.0 -1e6 60\n    2\n";
  }
  const std::string head =
      "ORIENT 0 0 0\nINSTRM " + inf + "\nIMAGE_DIRECTORY " + sim_test::scratch("job_off_detector") + "\n";
  bool ok = false;
  read_job(write_job("off.kxl", head + "PEAKS_FILE img5_peaks.inf\t\n"), ok, true);
  ASSERT_TRUE(js.instrm_loaded);
  const std::vector<std::string> want{
      "The peaks file img5_peaks.inf gives 2 peaks outside the detector's 4000 x 2000 pixels (the first, line 5: "
      "\"1e6 5.0 1 0 0 200\"): they are not loaded",
      "The peaks file img5_unindexed_peaks.inf gives 1 peak outside the detector's 4000 x 2000 pixels (the first, "
      "line 3: \"2 2.0 -1e6 60\"): it is not loaded"};
  EXPECT_EQ(js.job_notes, want);
  ASSERT_EQ(js.peaks.n, 3);
  EXPECT_EQ(js.peaks.peak.size(), 3u);
  const float kept_intensities[3] = {100.0f, 300.0f, 50.0f};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(js.peaks.peak[static_cast<std::size_t>(k)].intensity, kept_intensities[k]);
  EXPECT_TRUE(js.ipeak_file && js.upeak_file);

  // A job saved with "Current peaks" lists its images' orient peak files
  // under "peaks_files": no peaks file of its own is said missing.
  read_job(write_job("listed.kxl", head + "\n!     Current Peaks\npeaks_files    1\n   img5_orient_pk.peak\n"
                                          "end_peaks_files\n"),
           ok, true);
  EXPECT_TRUE(js.job_notes.empty()) << js.job_notes.front();
  EXPECT_EQ(js.peaks.n, 0);
}

TEST(JobFile, PeakSearchListReplacesTheIndexingFiles) {
  const sim_test::in_scratch_dir dir("job_fpeaks");
  {
    std::ofstream p("img8_peaks.inf");
    p << "NUMBER OF DATA SETS:  1\nNEW DATA SET :    img8.tif\nSPINDLE   -5.0   3  0.1\n";
    p << "10.0 5.0 1 0 0 100\n-20.0 2.0 0 1 0 200\n1 1 0 0 0 300\n";
    std::ofstream f("img8.fpeaks");
    f << "peak list\n";
    const char* format = "(2i6,2f10.2,4x,2f10.2,4x,f8.0,3f10.2)";
    f << vorx::fmt(format, {3, 12, 10.5f, 20.5f, 11.0f, 21.0f, 777.0f, 3.0f, 2.0f, 0.5f}) << "\n";
    f << vorx::fmt(format, {9, 12, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f}) << "\n";  // no such peak
    f << vorx::fmt(format, {1, 5, 1.0f, 2.0f, 3.0f, 4.0f, 55.0f, 1.0f, 1.0f, 1.0f}) << "\n";
  }
  bool ok = false;
  read_job(write_job("fpeaks.kxl", "ORIENT 0 0 0\nIMAGE_DIRECTORY " + sim_test::scratch("job_fpeaks") +
                                       "\nPEAKS_FILE img8_peaks.inf\n"),
           ok);
  ASSERT_EQ(js.peaks.n, 3);
  EXPECT_FLOAT_EQ(js.peaks.peak[2].intensity, 777.0f);
  EXPECT_EQ(js.peaks.peak[2].npix, 12);
  EXPECT_EQ(js.peaks.peak[2].pos, (std::array<float, 2>{11.0f, 21.0f}));
  EXPECT_FLOAT_EQ(js.peaks.peak[0].intensity, 55.0f);
  EXPECT_EQ(js.peaks.peak[1].intensity, 0.0f) << "a peak no line names stays a default peak";
  EXPECT_TRUE(js.peaks_threshold && js.peaks_found);
  EXPECT_FLOAT_EQ(js.spindle_value, -5.0f);
}

// The default cylinder with the band 0.8-3.2 A and the resolution given,
// as the instrument file at path.
void write_band_instrument(const std::string& path, float d_min) {
  laue_diffractometer_type ld;
  init_laue_instrm(ld);
  ld.lambda_min = 0.8f;
  ld.lambda_max = 3.2f;
  ld.d_min = d_min;
  int st = 0;
  const vorx::unit_guard unit(vorx::open_free_unit(
      path, {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false}, st));
  write_laue_instrm(ld, unit.get());
}

TEST(JobFile, InstrumentAndNuclearStructureFactors) {
  const sim_test::in_scratch_dir dir("job_sf");
  // The instrument in a folder whose path reaches beyond column 132 of
  // the job's line.
  const std::string folder = sim_test::scratch("job_sf/" + std::string(140, 'i'));
  std::filesystem::create_directories(folder);
  write_band_instrument(folder + "/inst.inf", 1.0f);
  bool ok = false;
  const std::string out =
      read_job(write_job("sf.kxl", "INSTRM " + folder + "/inst.inf\nATOM Ni1 NI 0.0 0.0 0.0 0.0\n"), ok, true);
  ASSERT_TRUE(js.instrm_loaded) << out;
  EXPECT_EQ(js.instrm_file, folder + "/inst.inf");
  ASSERT_TRUE(js.atoms_given) << out;
  ASSERT_GT(js.hkl.nref, 0);
  // One nickel atom at the origin of a primitive cell (the omitted
  // occupancy is that of the site): every reflection has |F| equal to the
  // coherent scattering length of Ni, 10.3 fm.
  for (const auto& r : js.hkl.ref) EXPECT_NEAR(r.f_calc, 1.03f, 0.01f) << r.h[0] << r.h[1] << r.h[2];
  EXPECT_FALSE(js.monochromatic);
  // The visible list has room for the spots, and holds none before a
  // simulation stores them.
  EXPECT_GT(js.ref_capacity, 0);
  EXPECT_GE(js.ref_lst.reflections.capacity(), static_cast<std::size_t>(js.ref_capacity));
  EXPECT_EQ(js.ref_lst.count, 0);
}

// The job's log lists every generated reflection with its structure
// factor, written behind the opening: once the log is asked for, it holds
// the whole listing, one line a reflection numbered to the last, and the
// lines that follow it come after it. A disk that fills in the middle of
// the listing is the log's fault, told once and the log closed; the job
// opened again starts a new log, the old one let go.
TEST(JobFile, TheLogListsEveryReflection) {
  const sim_test::in_scratch_dir dir("job_listing");
  write_band_instrument(sim_test::scratch("job_listing/inst.inf"), 0.6f);
  const std::string job =
      write_job("listed.kxl", "INSTRM inst.inf\nATOM Ni1 NI 0.0 0.0 0.0 0.5\nATOM O1 O 0.5 0.5 0.5 0.5\n");
  const std::string log = (std::filesystem::current_path() / "listed.log").string();
  bool ok = false;
  read_job(job, ok, true);
  ASSERT_TRUE(js.atoms_given);
  const int32_t n = js.hkl.nref;
  ASSERT_GT(n, 2000);
  vorx::put_line(js.i_sf, "after the listing");
  ASSERT_EQ(vorx::flush_unit(js.i_sf), 0);
  const std::vector<std::string> lines = sim_test::read_lines(log);
  const auto head = std::find(lines.begin(), lines.end(), "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)");
  ASSERT_NE(head, lines.end());
  const auto first = head + 5;  // the underline, a blank, the column header, a blank
  ASSERT_GT(lines.end() - first, n);
  EXPECT_EQ(vorx::trim_both(std::string_view(first->substr(115))), "1");
  EXPECT_EQ(vorx::trim_both(std::string_view((first + n - 1)->substr(115))), std::to_string(n));
  EXPECT_EQ(*(first + n), "after the listing");
  // Ni at the origin and O at the body centre (b 1.03 and 0.58 fm), B 0.5:
  // |F| = |b_Ni +- b_O| exp(-B s^2), the sum where h + k + l is even.
  for (int32_t i = 0; i < n; i += 97) {
    const auto line = first + i;
    const int hkl = std::stoi(line->substr(0, 4)) + std::stoi(line->substr(4, 4)) + std::stoi(line->substr(8, 4));
    const double stl = std::stod(line->substr(17, 14)), f = std::stod(line->substr(45, 14));
    const double want = std::fabs(1.03 + (hkl % 2 == 0 ? 0.5805 : -0.5805)) * std::exp(-0.5 * stl * stl);
    EXPECT_NEAR(f, want, 0.01) << *line;
  }

  {
    const tess_test::file_size_limit full(200000);
    read_job(job, ok, true);
    vorx::settle_all_units();
    const auto fault = job_log_fault(js);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->message(), "The file " + log + " was not written: File too large.");
    EXPECT_FALSE(vorx::unit_is_open(js.i_sf));
    EXPECT_FALSE(job_log_fault(js));
  }
  read_job(job, ok, true);
  ASSERT_EQ(vorx::flush_unit(js.i_sf), 0);
  EXPECT_EQ(sim_test::read_lines(log).size(), lines.size() - 1);
  vorx::close_unit(js.i_sf);
}

// The instrument's excluded regions that do not read stop there, and the
// job's notes say so, naming the instrument file.
TEST(JobFile, InstrumentRegionsThatDoNotReadAreSaid) {
  const sim_test::in_scratch_dir dir("job_inst_regions");
  laue_diffractometer_type ld;
  init_laue_instrm(ld);
  const std::string inst = sim_test::scratch("job_inst_regions/inst.inf");
  int st = 0;
  const int32_t unit = vorx::open_free_unit(
      inst, {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false}, st);
  write_laue_instrm(ld, unit);
  vorx::put_line(unit, "EXCL_RECT 2");
  vorx::put_line(unit, "1 2 3 4");
  vorx::put_line(unit, "1 2 x 4");
  vorx::close_unit(unit);
  bool ok = false;
  const std::string out = read_job(write_job("inst_regions.kxl", "INSTRM " + inst + "\n"), ok, true);
  ASSERT_TRUE(js.instrm_loaded) << out;
  const std::vector<std::string> want = {"Error reading rectangular excluded region:   2 in file " + inst +
                                         ": the excluded regions from there on are not read"};
  EXPECT_EQ(js.job_notes, want);
}

TEST(JobFile, JobCodeAndLog) {
  const sim_test::in_scratch_dir dir("job_log");
  bool ok = false;
  const std::string path = write_job("run.v2", "");
  std::filesystem::rename(path, sim_test::scratch("job_log/myjob"));
  read_job(sim_test::scratch("job_log/myjob"), ok);
  EXPECT_EQ(js.filecod, "myjob");
  ASSERT_EQ(vorx::unit_of_file("myjob.log"), js.i_sf);
  read_job(sim_test::scratch("job_log/myjob"), ok);  // a reload appends
  vorx::flush_unit(js.i_sf);
  const auto lines = sim_test::read_lines("myjob.log");
  int banners = 0;
  for (const auto& l : lines) banners += l == "                    ------ PROGRAM TESSARYNE ------";
  EXPECT_EQ(banners, 2);
  vorx::close_unit(js.i_sf);
}

// The log of either program that cannot be made (a folder holds its name)
// or that fills the disk: the opening's notes name the whole path and the
// reason, and a log that lost a write is closed, so that no later command
// writes to it or tells it again.
TEST(JobFile, LogThatCannotBeWrittenIsSaidOnce) {
  struct log_case {
    const char* program;
    const char* ending;
  };
  for (const log_case c : {log_case{"Tessaryne", ".log"}, log_case{"Vantorel", ".sfa"}}) {
    SCOPED_TRACE(c.program);
    const sim_test::in_scratch_dir dir(std::string("job_log_fault") + c.ending);
    const std::string job = write_job("lost.kxl", "");
    const std::string log = (std::filesystem::current_path() / (std::string("lost") + c.ending)).string();
    bool ok = false;

    // The log of an earlier run in the same scratch folder gives way to
    // the folder that takes its name.
    std::filesystem::remove_all(log);
    std::filesystem::create_directory(log);
    const std::string out = read_job(job, ok, false, c.program);
    ASSERT_TRUE(ok && js.cell_loaded);
    EXPECT_NE(out.find(std::string("=> File ") + c.ending + " is already opened."), std::string::npos) << out;
    ASSERT_FALSE(js.job_notes.empty());
    EXPECT_EQ(js.job_notes.back(),
              "The file " + log + " was not written: Is a directory. The session goes on without a log.");
    EXPECT_FALSE(job_log_fault(js));
    std::filesystem::remove(log);

    {
      const tess_test::file_size_limit full(200);
      read_job(job, ok, false, c.program);
    }
    ASSERT_TRUE(js.cell_loaded);
    ASSERT_FALSE(js.job_notes.empty());
    EXPECT_EQ(js.job_notes.back(), "The file " + log +
                                       " was not written: File too large. The session goes on; a job opened again "
                                       "starts a new log.");
    EXPECT_FALSE(vorx::unit_is_open(js.i_sf));
    EXPECT_LE(std::filesystem::file_size(log), 200u);
    vorx::put_line(js.i_sf, "a line after the fault");
    EXPECT_FALSE(job_log_fault(js));

    // Opened again with room, the job starts a whole new log.
    read_job(job, ok, false, c.program);
    EXPECT_TRUE(js.job_notes.empty() || js.job_notes.back().find(log) == std::string::npos);
    EXPECT_FALSE(job_log_fault(js));
    vorx::close_unit(js.i_sf);
    EXPECT_GT(std::filesystem::file_size(log), 200u);
  }
}

}  // namespace
