// The refinement driver end to end: a job file and a peak file written as
// the application writes them, with spots simulated by the Laue geometry
// from a known orientation and detector distance, refined from a perturbed
// start; the result files, the naming of the per-set files, and the runs
// that stop early.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "laue/job_files/job_files.hpp"
#include "laue/refinement/refinement_run.hpp"
#include "tests/laue/refinement/run_folder.hpp"
#include "tests/write_faults.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace {

using namespace tessaryne;
namespace tm = tessaryne::refinement_model;
namespace mgr = tessaryne::refinement_run;
namespace fs = std::filesystem;
using refinement_test::in_dir;
using refinement_test::lines_of;

bool has_line(const std::vector<std::string>& lines, const std::string& want) {
  for (const auto& l : lines)
    if (l == want) return true;
  return false;
}

constexpr float true_angles[3] = {12.0f, -25.0f, 40.0f};
constexpr float true_dist = 0.6f;

// The instrument file, and the peak file of the given sets: each spot the
// true crystal puts on the moved detector, in the layout of the indexing.
void write_inputs(const std::vector<std::pair<std::string, float>>& sets, int per_set, float scatter = 0.004f) {
  // A model record of its own computes the spots; the job has no offsets.
  tm::refinement_state st;
  const job_state js;
  laue_diffractometer_type ld;
  init_laue_instrm(ld);
  {
    vorx::unit_options opt{vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false};
    int st = 0;
    vorx::unit_guard u(vorx::open_free_unit("inst.inf", opt, st));
    write_laue_instrm(ld, u.get());
  }
  vorx::space_group_type g;
  vorx::set_spacegroup("P 21 21 21", g);
  vorx::cell_type c;
  vorx::set_crystal_cell({{5.61f, 7.13f, 9.32f}}, {{90.f, 90.f, 90.f}}, c);
  vorx::mat3f b, u;
  vorx::genb(c, b);
  vorx::set_rotation_matrix({{true_angles[0], true_angles[1], true_angles[2]}}, u);
  laue_diffractometer_type det = ld;
  det.dist += true_dist;
  det.tilted = det.displaced = true;
  calc_rd_rod(det);
  st.cell = c;
  st.spg = g;
  tm::generate_reflections(st, det);

  std::ofstream out("peaks.inf");
  out << "NUMBER OF DATA SETS:" << vorx::write_i(static_cast<int>(sets.size()), 3) << "\n";
  for (const auto& [name, w] : sets) {
    tm::calc_visible_reflections_list(st, js, det, vorx::matrix_rz(-w, "D") * (u * b));
    const int step = st.ref_list.count / per_set;
    out << "NEW DATA SET :    " << name << "\n";
    out << "SPINDLE " << vorx::write_f(w, 10, 4) << vorx::write_i(per_set, 6)
        << "  reflections, initial RMS: " << vorx::write_f(0.1, 8, 4) << "\n";
    for (int k = 0; k < per_set; ++k) {
      const laue_ref_type& r = st.ref_list.reflection(1 + k * step);
      const float j = scatter * static_cast<float>((k * 7) % 5 - 2);
      out << vorx::write_f(r.x + j, 11, 4) << vorx::write_f(r.z - j, 11, 4) << "   ";
      for (int i = 0; i < 3; ++i) out << vorx::write_i(std::lround(r.indices[i]), 5);
      out << vorx::write_f(1000.0 + k, 14, 0) << "\n";
    }
  }
}

void write_job(const std::string& code, bool with_peaks = true) {
  std::ofstream job(code + ".kxl");
  job << "Title: simulated crystal\n"
         "Cell   5.61 7.13 9.32 90 90 90\n"
         "SpGr  P 21 21 21\n"
         "IMAGE_DIRECTORY /exp/data\n";
  if (with_peaks) job << "PEAKS_FILE  peaks.inf     ! indexed\n";
  job << "INSTR  inst.inf\n"
         "ORIENT    12.3  -25.2  39.8\n"
         "OFFSETS\n"
         "  Dist       0.0\n  Tilt_x     0.0\n  Tilt_y     0.0\n  Tilt_z     0.0\n  Gamma_c    0.0\n"
         "  Nu_c       0.0\n  rOD_x      0.0\n  rOD_y      0.0\n  rOD_z      0.0\n  orig_x     0.0\n"
         "  orig_z     0.0\n"
         "END_OFFSETS\n"
         "CHEBYCHEV    8\n"
         "  0 0 0 0 0 0 0 0   !x\n  0 0 0 0 0 0 0 0   !z\n"
         "END_CHEBYCHEV\n"
         "LSQ_CONDITIONS\n  Corrmax   50.000\n  Maxfun   2000\n  Tol    1.0e-6\nEND_LSQ_CONDITIONS\n"
         "VARY  Phi_angls\n"
         "VARY  Dist_offset\n";
}

class Driver : public ::testing::Test {
 protected:
  // The record of the runs and the job whose offsets they start from and
  // leave refined, new for every test. Runs of one test share the record as
  // the application's runs do: its best average is left as the last run left
  // it, and each run must start its own.
  mgr::run_state state;
  job_state js;
  const instrument_offsets_type& off_set = js.off_set;
  const instrument_offsets_type& sigma_off_set = js.sigma_off_set;

  std::string run(const std::string& code) {
    testing::internal::CaptureStdout();
    mgr::torvelle(state, js, code);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(Driver, OneSetRefinesBackToTheSimulatedOrientationAndWritesEveryFile) {
  const in_dir dir("driver_one");
  // A first run on spots without scatter reaches a far smaller average
  // distance than the run under test can; the second run in the session
  // must still keep its own improvements and replace the first one's files.
  write_inputs({{"img_0012_orient.tif", 0.0f}}, 60, 0.0f);
  write_job("job");
  run("job");
  write_inputs({{"img_0012_orient.tif", 0.0f}}, 60);
  js.off_set = instrument_offsets_type();
  const std::string out = run("job");

  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(off_set(19 + k), true_angles[k], std::max(4.0f * sigma_off_set(19 + k), 2.0e-3f))
        << "angle " << k << "\n"
        << out;
  EXPECT_NEAR(off_set(1), true_dist, std::max(4.0f * sigma_off_set(1), 5.0e-3f));
  EXPECT_GT(sigma_off_set(19), 0.0f);
  // The listed spots are those of the fitted values: at the scatter put on
  // the simulated spots (0.008 mm RMS), far below the 2.4 mm it started from.
  EXPECT_LT(state.rms, 0.0085f);
  EXPECT_EQ(state.n, 60);

  for (const char* f :
       {"job.ubr", "job_instrm.inf", "job_new.kxl", "job.bkf", "job.tsol", "img_0012.hkl", "img_0012.corr"})
    EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_NE(out.find(" => Writing reflection file: img_0012.hkl"), std::string::npos);
  EXPECT_NE(out.find(" => List of reflections in files : img_0012.hkl, -> to be read by integration programs"),
            std::string::npos);

  const auto kxl = lines_of("job_new.kxl");
  ASSERT_GT(kxl.size(), 40u);
  EXPECT_EQ(kxl[0], "Title : simulated crystal  Updated!");
  EXPECT_EQ(kxl[11], "ORIENT   " + vorx::write_f(off_set(19), 10, 4) + vorx::write_f(off_set(20), 10, 4) +
                         vorx::write_f(off_set(21), 10, 4));
  EXPECT_TRUE(has_line(kxl, "   Dist       " + vorx::write_f(off_set(1), 10, 5)));
  EXPECT_TRUE(has_line(kxl, "   Tol           0.100E-05"));
  EXPECT_TRUE(has_line(kxl, "   Maxfun        2000"));
  EXPECT_TRUE(has_line(kxl, "PEAKS_FILE  peaks.inf"));
  EXPECT_EQ(kxl.back().size(), 132u) << "instruction lines keep their 132 columns";

  const auto bkf = lines_of("job.bkf");
  EXPECT_EQ(bkf[6], "  Nfiles:   1  TIF        full_output   50");
  EXPECT_EQ(bkf.back().substr(0, 34), "img_0012" + std::string(26, ' '));
  EXPECT_EQ(bkf.back().substr(34, 3), "6.5");
  const auto tsol = lines_of("job.tsol");
  EXPECT_EQ(tsol.back(), "img_0012" + std::string(31, ' ') + "   18              6              80");

  const auto corr = lines_of("img_0012.corr");
  EXPECT_EQ(corr[1].substr(0, 29), "!  Info: From Torvelle, Chi2:");
  EXPECT_EQ(corr[10], "ORIENT   " + vorx::write_f(off_set(19), 12, 5) + vorx::write_f(off_set(20), 12, 5) +
                          vorx::write_f(off_set(21), 12, 5));

  // The reflection file lists the refined model's spots by 2theta.
  const auto hkl = lines_of("img_0012.hkl");
  ASSERT_GT(hkl.size(), 14u);
  float last = 0.0f;
  for (std::size_t i = 13; i < hkl.size(); ++i) {
    const float tth = std::stof(hkl[i].substr(12, 10));
    EXPECT_GE(tth, last) << hkl[i];
    last = tth;
  }

  const auto log = lines_of("job.ubr");
  EXPECT_TRUE(has_line(log, " => Normal end of program: TORVELLINE  "));
  // The final U reported is that of the refined angles.
  vorx::mat3f u;
  vorx::set_rotation_matrix({{off_set(19), off_set(20), off_set(21)}}, u);
  std::size_t at = 0;
  while (at < log.size() && log[at] != " => Final U and UB matrices: ") ++at;
  ASSERT_LT(at + 3, log.size());
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(std::stof(log[at + 1 + i].substr(4 + 10 * j, 10)), u(i, j), 2.0e-5f) << "U(" << i << "," << j << ")";
  EXPECT_TRUE(
      has_line(log, "    Spot#      Xobs      Zobs     Xcalc     Zcalc      Dist       H    K    L      Intensity"));
}

TEST_F(Driver, SeveralSetsWriteNoOffsetsFile) {
  const in_dir dir("driver_two");
  write_inputs({{"a.b.c", 0.0f}, {"_orient.tif", 30.0f}}, 30);
  write_job("two");
  run("two");
  EXPECT_TRUE(fs::exists("a.b.hkl"));
  EXPECT_TRUE(fs::exists("Set_002.hkl"));
  EXPECT_FALSE(fs::exists("a.b.corr"));
  const auto tsol = lines_of("two.tsol");
  EXPECT_EQ(tsol[6], "  Nfiles:   2  C          full_output   50");
  // An empty code leaves blanks up to the values' column.
  EXPECT_EQ(tsol.back(), std::string(39, ' ') + "   18              6              80");
}

// What a run refined comes back from its files to their readers: the
// origin offsets and each set's spindle offset, in the job file for the
// refinement's reader (a set's number and its offset) and in the offsets
// file of one set for the reader of offsets files.
TEST(ResultFiles, TheOriginAndTheSpindleOffsetsComeBackFromEachFile) {
  const in_dir dir("result_files");
  mgr::run_state run;
  job_state js;
  tm::allocate_obscalc(run.model.obc, 2, 1);
  run.model.obc.spindle_offset = {0.25f, -0.125f};
  js.off_set.dist = 0.5f;
  js.off_set.orig_x = 7.3f;
  js.off_set.orig_z = -4.6f;
  js.off_set.m_twist = 0.75f;
  const auto write = [&](const std::string& name, auto&& writer) {
    int st = 0;
    vorx::unit_guard u(vorx::open_free_unit(
        name, {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false}, st));
    ASSERT_GE(u.get(), 0);
    writer(u.get());
  };
  write("job_new.kxl", [&](int32_t u) { mgr::write_new_kxl(run, js, u); });
  const auto kxl = lines_of("job_new.kxl");
  EXPECT_TRUE(has_line(kxl, "   Set_Spindle   1   0.25000"));
  EXPECT_TRUE(has_line(kxl, "   Set_Spindle   2  -0.12500"));
  // A job reader takes a line whose first word is "Spindle" for the
  // detector's one spindle offset: none of the file is one.
  const auto first_word = [](const std::string& line) {
    std::string head = vorx::l_case(vorx::trim_both(std::string_view(line).substr(0, std::min<std::size_t>(line.size(), 15))));
    return head.substr(0, head.find(' '));
  };
  for (const std::string& line : kxl) EXPECT_NE(first_word(line), "spindle") << line;
  instrument_offsets_type back;
  tm::obscalc_reflection_list sets;
  tm::allocate_obscalc(sets, 2, 1);
  bool ok = false;
  tm::read_offsets_parameters("job_new.kxl", back, sets, ok);
  ASSERT_TRUE(ok);
  for (int k : {1, 10, 11}) EXPECT_FLOAT_EQ(back(k), js.off_set(k)) << "component " << k;
  EXPECT_EQ(sets.spindle_offset, run.model.obc.spindle_offset);

  // The offsets a job file for orienting keeps, through the same reader:
  // the detector's as they are in force; the images' spindle offsets stand
  // where it does not read them, for a set is not an image there.
  js.apply_offsets = true;
  js.n_img = 2;
  js.spindle_offset = {0.5f, -0.75f};
  js.off_set.tilt_y = 1.0f / 3.0f;
  std::vector<std::string> kept;
  for (const std::string& line : offsets_in_force_lines(js)) {
    EXPECT_NE(first_word(line), "spindle") << line;
    kept.push_back(line);
  }
  ASSERT_TRUE(vorx::write_whole_file("orienting.kxl", kept).ok());
  instrument_offsets_type taken;
  tm::obscalc_reflection_list orienting_sets;
  tm::allocate_obscalc(orienting_sets, 2, 1);
  tm::read_offsets_parameters("orienting.kxl", taken, orienting_sets, ok);
  ASSERT_TRUE(ok);
  for (int k : {1, 3, 10, 11}) EXPECT_EQ(taken(k), js.off_set(k)) << "component " << k;
  EXPECT_EQ(orienting_sets.spindle_offset, (std::vector<float>{0.0f, 0.0f}));
  js.apply_offsets = false;

  run.model.obc.nset = 1;
  write("img.corr", [&](int32_t u) { mgr::write_corr_file(run, js, u); });
  int32_t n = 0;
  cheb_table c{};
  read_offsets("img.corr", back, n, c, ok);
  ASSERT_TRUE(ok);
  for (int k : {1, 10, 11, 23}) EXPECT_FLOAT_EQ(back(k), js.off_set(k)) << "component " << k;
  EXPECT_FLOAT_EQ(back.spindle, 0.25f);
}

TEST_F(Driver, RunsThatStopEarlyLeaveOnlyTheLog) {
  const in_dir dir("driver_stop");
  std::string out = run("nojob");
  EXPECT_NE(out.find(" => File: nojob.kxl doesn't exist!"), std::string::npos);
  const auto log = lines_of("nojob.ubr");
  ASSERT_EQ(log.size(), 14u);
  EXPECT_EQ(log[4], "  " + std::string(72, '*'));
  EXPECT_EQ(log[5].size(), 74u);
  EXPECT_EQ(log[10].substr(0, 13 + 5), "  *" + std::string(10, ' ') + "This ");

  write_inputs({{"img.tif", 0.0f}}, 10);
  write_job("nopeaks", false);
  out = run("nopeaks");
  EXPECT_NE(out.find(" => Error reading the name of the peaks file or orientation angles in nopeaks.kxl"),
            std::string::npos);
  EXPECT_FALSE(fs::exists("nopeaks_new.kxl"));
}

TEST_F(Driver, AFitThatCannotStartStillListsTheSpotsOfTheStartingModel) {
  const in_dir dir("driver_nofree");
  write_inputs({{"img.tif", 0.0f}}, 20);
  write_job("none");
  {
    std::ofstream job("none.kxl", std::ios::app);
    job << "VARY nothing known\n";
  }
  // Only the unknown line frees nothing: drop the two real ones.
  std::vector<std::string> keep;
  for (const auto& l : lines_of("none.kxl"))
    if (l.rfind("VARY  ", 0) != 0) keep.push_back(l);
  {
    std::ofstream job("none.kxl");
    for (const auto& l : keep) job << l << "\n";
  }
  const std::string out = run("none");
  EXPECT_NE(out.find(" => Improper input parameters in LM-optimization"), std::string::npos) << out;
  EXPECT_NE(out.find(" => Final   Chi2: ***************"), std::string::npos);
  // Spots at the starting angles, a few tenths of a degree off: millimetres,
  // not the hundreds an uncomputed list would show.
  EXPECT_EQ(state.n, 20);
  EXPECT_LT(state.rms, 5.0f);
  EXPECT_GT(state.rms, 0.1f);
  // The image's offsets file, put in force by every opening of the image,
  // waits for the user's word on a fit that did not converge.
  EXPECT_FALSE(fs::exists("img.corr"));
  EXPECT_EQ(state.result.offsets_file_waiting, "img.corr");
  EXPECT_TRUE(mgr::write_offsets_file(state, js));
  EXPECT_TRUE(fs::exists("img.corr"));
  EXPECT_EQ(state.result.offsets_file_waiting, "");
  EXPECT_EQ(state.result.written.back(), "img.corr");
}

// A run that does not converge waits for the user's word, and so do its
// files: until then the files of the run before stay as they were; declined,
// each goes beside them under a name that says so; taken, in their place.
TEST_F(Driver, AResultThatWaitsLeavesTheFilesInPlaceUntilItsWord) {
  const in_dir dir("driver_waiting");
  write_inputs({{"img_0012_orient.tif", 0.0f}}, 60);
  write_job("job");
  run("job");
  ASSERT_TRUE(state.result.converged) << state.result.message;
  const std::vector<std::string> files = {"job.ubr",  "job_instrm.inf", "job_new.kxl", "job.bkf",
                                          "job.tsol", "img_0012.hkl",   "img_0012.corr"};
  std::map<std::string, std::string> accepted;
  for (const std::string& f : files) accepted[f] = tess_test::file_text(f);
  // The same job freeing nothing: the engine cannot start, nothing converges.
  std::vector<std::string> keep;
  for (const auto& l : lines_of("job.kxl"))
    if (l.rfind("VARY  ", 0) != 0) keep.push_back(l);
  {
    std::ofstream job("job.kxl");
    for (const auto& l : keep) job << l << "\n";
    job << "VARY nothing known\n";
  }
  const std::set<std::string> before = tess_test::names_in(".");
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "taken" : "declined");
    run("job");
    ASSERT_FALSE(state.result.converged);
    EXPECT_TRUE(state.result.written.empty());
    ASSERT_EQ(state.waiting.size(), 6u);
    EXPECT_EQ(state.waiting.front().name, "job.ubr");
    EXPECT_EQ(state.waiting.back().name, "img_0012.hkl");
    for (const std::string& f : files) EXPECT_EQ(tess_test::file_text(f), accepted[f]) << f << " before the word";
    mgr::settle_result_files(state, js, taken);
    EXPECT_TRUE(state.waiting.empty());
    if (!taken) {
      EXPECT_EQ(state.result.written,
                (std::vector<std::string>{"job_declined.ubr", "job_instrm_declined.inf", "job_new_declined.kxl",
                                          "job_declined.bkf", "job_declined.tsol", "img_0012_declined.hkl"}));
      for (const std::string& f : files) EXPECT_EQ(tess_test::file_text(f), accepted[f]) << f << " declined";
      EXPECT_NE(tess_test::file_text("job_new_declined.kxl"), accepted["job_new.kxl"]);
      std::set<std::string> now = tess_test::names_in(".");
      for (const std::string& f : state.result.written) now.erase(f);
      EXPECT_EQ(now, before) << "nothing else is left";
    } else {
      EXPECT_EQ(state.result.written, (std::vector<std::string>{"job.ubr", "job_instrm.inf", "job_new.kxl", "job.bkf",
                                                                "job.tsol", "img_0012.hkl", "img_0012.corr"}));
      EXPECT_EQ(tess_test::file_text("job_new.kxl"), tess_test::file_text("job_new_declined.kxl"));
      EXPECT_NE(tess_test::file_text("img_0012.corr"), accepted["img_0012.corr"]);
    }
  }
}

TEST(ResultNames, DeclinedFilesSayItBeforeTheirExtension) {
  const std::pair<const char*, const char*> rows[] = {{"run_ref_new.kxl", "run_ref_new_declined.kxl"},
                                                      {"run_ref.ubr", "run_ref_declined.ubr"},
                                                      {"data.v2/img", "data.v2/img_declined"},
                                                      {"/abs/a.b.hkl", "/abs/a.b_declined.hkl"},
                                                      {"noext", "noext_declined"}};
  for (const auto& [name, want] : rows) EXPECT_EQ(mgr::declined_name(name), want) << name;
}

TEST(ResultNames, SetCodesReflectionFilesAndImageTypes) {
  struct row {
    const char* set;
    const char* code;
    const char* hkl;
  };
  const row rows[] = {{"img_0012_orient.tif", "img_0012", "img_0012.hkl"},
                      {"img_0012.tif", "img_0012", "img_0012.hkl"},
                      {"a.b.c", "a.b", "a.b.hkl"},
                      {"plain", "plain", "plain.hkl"},
                      {"", "", "Set_003.hkl"},
                      {"_orient.tif", "", "Set_003.hkl"},
                      {".tif", "", "Set_003.hkl"}};
  for (const row& r : rows) {
    EXPECT_EQ(mgr::set_code(r.set), r.code) << r.set;
    EXPECT_EQ(mgr::reflection_file_name(r.set, 3), r.hkl) << r.set;
  }
  mgr::run_state state;
  tm::obscalc_reflection_list& obc = state.model.obc;
  tm::allocate_obscalc(obc, 1, 0);
  obc.set_name[0] = "img_01.hbin";
  EXPECT_EQ(mgr::image_type(state, "TIF"), "HBIN ");
  obc.set_name[0] = "img_01";
  EXPECT_EQ(mgr::image_type(state, "TIF"), "TIF  ");
  EXPECT_EQ(mgr::image_type(state, "TIFF"), "TIFF ");
  tm::allocate_obscalc(obc, 0, 0);
  EXPECT_EQ(mgr::image_type(state, "TIFF"), "TIFF ");
}

// The offsets file of a run of one set lies beside the set's image under
// the name the openings read (the image's name up to its extension, its
// "_orient" kept); a set of no image of the job, or of an image without an
// extension, takes its reflection file's name. The frames of one file
// share its name: the image shown is the one refined.
TEST(ResultNames, TheOffsetsFileOfASetIsTheOneItsImageIsOpenedWith) {
  job_state js;
  js.n_img = 3;
  js.file_im.allocate(3);
  js.file_im(1) = "img_0012_orient.tif";
  js.file_im(2) = js.file_im(3) = "frames.hbin";
  js.image_folder = {"/exp/data", "/exp/other", "/exp/other"};
  js.image_directory = "/exp";
  tm::obscalc_reflection_list obc;
  tm::allocate_obscalc(obc, 1, 0);
  struct row {
    const char* set;
    int32_t shown;
    int32_t image;
    const char* corr;
  };
  const row rows[] = {{"img_0012_orient.tif", 2, 1, "/exp/data/img_0012_orient.corr"},
                      {"frames.hbin", 3, 3, "/exp/other/frames.corr"},
                      {"frames.hbin", 1, 2, "/exp/other/frames.corr"},
                      // The window's single set is the image shown's.
                      {"another.tif", 2, 2, "/exp/other/frames.corr"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.set);
    obc.set_name[0] = r.set;
    js.img_n = r.shown;
    EXPECT_EQ(mgr::image_of_set(js, obc, 1), r.image);
    EXPECT_EQ(mgr::offsets_file_of_set(js, obc, "out/x.hkl"), r.corr);
  }
  js.file_im(2) = "noext";
  js.img_n = 2;
  obc.set_name[0] = "noext";
  EXPECT_EQ(mgr::offsets_file_of_set(js, obc, "out/noext.hkl"), "out/noext.corr");
  const job_state none;
  EXPECT_EQ(mgr::image_of_set(none, obc, 1), 0);
  EXPECT_EQ(mgr::offsets_file_of_set(none, obc, "img_0012.hkl"), "img_0012.corr");
}

}  // namespace
