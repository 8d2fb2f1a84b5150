// Job files written from the current state, checked against their layouts
// and read back by the job reader.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "laue/job_files/job_files.hpp"
#include "laue/job_files/refinement_job_reading.hpp"
#include "tests/laue/simulation/simulation_fixtures.hpp"
#include "tests/write_faults.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace tessaryne;

// The layouts are those of a job without excluded regions or offsets in
// force, whatever a job read before left in the state.
std::string capture_write(std::string_view name, int32_t ni, const kxl_write_options& opt = {}) {
  js.exclr = excluded_regions_type{};
  js.apply_offsets = false;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(write_kxl_file(js, name, "5.0 5.0 5.0 90 90 90", "P m -3 m            ", "inst.inf", ni, opt).empty());
  return testing::internal::GetCapturedStdout();
}

// Two loaded images of 10 x 10 pixels; image 2 has one peak marked 1 and
// one marked 2.
void two_images() {
  js.n_img = 2;
  js.nrow = js.ncol = 10;
  js.data2d.allocate(10, 10, 2);
  js.mask2d.allocate(10, 10, 2);
  js.file_im.allocate(2);
  js.file_im(1) = "run1.tif";
  js.file_im(2) = "run2";
  js.img_spdl.allocate(2);
  js.img_spdl(2) = 12.5f;
  js.data2d(3, 4, 2) = 500;
  js.mask2d(3, 4, 2) = 1;
  js.data2d(7, 8, 2) = 900;
  js.mask2d(7, 8, 2) = 2;
  init_laue_instrm(js.lauediff);
}

TEST(JobFileWriter, HeadOnly) {
  const sim_test::in_scratch_dir dir("writer_head");
  js.kxl_file_cond = {};
  EXPECT_EQ(capture_write("head.kxl", 1), "");
  const auto lines = sim_test::read_lines("head.kxl");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "TITLE    KXL-file generated from a Morvatine application");
  EXPECT_EQ(lines[4], "SpGR    P m -3 m");
  EXPECT_EQ(lines[7], "INSTRM  inst.inf");
  js.kxl_file_cond = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(capture_write("none.kxl", -1), "=> No orienting instructions in KXL file\n");
  EXPECT_EQ(sim_test::read_lines("none.kxl").size(), 8u);
  js.kxl_file_cond = {};
}

TEST(JobFileWriter, AllBlocksAndTheirPeaksFiles) {
  const sim_test::in_scratch_dir dir("writer_blocks");
  two_images();
  js.curr_u_angles = u_angles{{10.0f, -20.5f, 123.25f}};
  js.fnd_param = {30, 1, 20, 3, 8, 50};
  js.image_directory = "/exp";
  js.kxl_file_cond = {1, 1, 1, 1, 1, 1};
  js.peaks_found = false;
  capture_write("all.kxl", 2);
  const auto lines = sim_test::read_lines("all.kxl");
  const auto find = [&](std::string_view start) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(start, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(find("ORIENT "), 0);
  EXPECT_EQ(lines[find("ORIENT ")], "ORIENT    10.00000  -20.50000  123.25000");
  EXPECT_EQ(lines[find("IMAGE_DIRECTORY")], "IMAGE_DIRECTORY  /exp");
  const int im = find("IMAGE_FILES");
  ASSERT_GE(im, 0);
  EXPECT_EQ(lines[im], "IMAGE_FILES    2");
  EXPECT_EQ(lines[im + 1], "   run1.tif");
  EXPECT_EQ(lines[im + 3], "END_IMAGE_FILES ");
  EXPECT_EQ(lines[find("Peak_Find_ZQ")], "Peak_Find_ZQ          8        50        20        30");
  EXPECT_EQ(lines[find("Peak_Find_KOB")], "Peak_Find_KOB         30         1        20");
  const int pk = find("peaks_files");
  EXPECT_EQ(lines[pk + 1], "   run2_orient_pk.peak") << "the reference image first";
  EXPECT_EQ(lines[pk + 2], "   run1_orient_pk.peak");
  EXPECT_EQ(lines[pk + 3], "end_peaks_files");
  EXPECT_TRUE(js.peaks_found);
  EXPECT_EQ(lines.back().size(), 99u);

  const auto p2 = sim_test::read_lines("run2_orient_pk.peak");
  ASSERT_EQ(p2.size(), 5u);
  EXPECT_EQ(p2[2], "XZ_spots         2   12.5000");
  float x = 0.0f, z = 0.0f;
  pix_to_mil(js.lauediff, 8.0f, 7.0f, x, z);  // the peak marked 2 comes first
  EXPECT_EQ(p2[3], vorx::fmt("(2f12.4,f14.1,i8)", {x, z, 900.0f, 1}));
  EXPECT_EQ(sim_test::read_lines("run1_orient_pk.peak").size(), 3u) << "no marked pixel: the head alone";

  // The job reads back with its orientation.
  std::ofstream("inst.inf") << "";
  js.kxl_file = sim_test::scratch("writer_blocks/all.kxl");
  js.program_name = "none";
  bool ok = false;
  testing::internal::CaptureStdout();
  read_kxl_file(js, ok);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(js.cell_loaded);
  EXPECT_NEAR(js.curr_u_angles[1], -20.5f, 1e-4f);
  js.kxl_file_cond = {};
}

// The peaks of the images listed are kept beside the job, a file each, and
// come back on their images, in their order, to the places written; the
// orienting program's reader, which stops at the image list, sees the job it
// saw. A job called like a keyword, with "_peak" in its name, takes none of
// the block's lines for its keywords, and its images' files stay apart.
TEST(JobFileWriter, ThePeaksOfTheImagesListedComeBackOnTheirImages) {
  const sim_test::in_scratch_dir dir("writer_image_peaks");
  two_images();
  js.lauediff.np_h = 1000;
  js.lauediff.np_v = 500;
  js.lauediff.dim_h = 800.0f;
  js.lauediff.dim_v = 400.0f;
  js.lauediff.xo = 500.0f;
  js.lauediff.zo = 250.0f;
  sim_test::write_instrument_file(js.lauediff, "writer_image_peaks/inst.inf");
  js.image_directory = sim_test::scratch("writer_image_peaks");
  js.kxl_file_cond = {0, 1, 0, 0, 0, 0};
  js.peaks_threshold = true;
  js.peak_list.allocate(2);
  const auto peak = [](float z, float x, float intensity) {
    peak_type p;
    p.pos = {z, x};
    p.intensity = intensity;
    return p;
  };
  // Strongest first, as a search leaves them; the weakest at the corner.
  js.peak_list(1).peak = {peak(120.25f, 333.5f, 9000.0f), peak(3.0f, 997.75f, 812.0f), peak(1.0f, 1.0f, 5.0f)};
  js.peak_list(1).n = 3;
  js.peak_list(2).peak = {peak(250.0f, 500.0f, 70000.0f)};
  js.peak_list(2).n = 1;
  capture_write("orient_peaks.kxl", 1);
  const auto lines = sim_test::read_lines("orient_peaks.kxl");
  const auto end_images = std::find(lines.begin(), lines.end(), "END_IMAGE_FILES ");
  ASSERT_NE(end_images, lines.end());
  const std::vector<std::string> block(end_images + 1, lines.end());
  ASSERT_GE(block.size(), 6u);
  EXPECT_EQ(block[2], "IMAGE_PEAKS    2  threshold");
  EXPECT_EQ(block[3], "   1   orient-peaks_image001_peaks.inf");
  EXPECT_EQ(block[4], "   2   orient-peaks_image002_peaks.inf");
  EXPECT_EQ(block[5], "END_IMAGE_PEAKS");
  for (const char* f : {"orient-peaks_image001_unindexed_peaks.inf", "orient-peaks_image002_unindexed_peaks.inf"})
    EXPECT_TRUE(std::filesystem::exists(f)) << f;

  // The orienting program's reader: the same two images, no error.
  error_laue_utilities = false;
  std::string title, instr;
  vorx::cell_type cell;
  vorx::space_group_type spg;
  laue_diffractometer_type inst;
  image_file_names images;
  peaks_file_names peak_files;
  laue_kxl_outputs o;
  o.image_files = &images;
  o.peak_files = &peak_files;
  testing::internal::CaptureStdout();
  read_laue_kxl_file("orient_peaks.kxl", title, cell, spg, inst, instr, o);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(error_laue_utilities) << error_mess_laue_utilities;
  ASSERT_EQ(images.n, 2);
  EXPECT_EQ(vorx::trim_right(images.names[1]), "run2");
  EXPECT_EQ(peak_files.n, 0);

  // The job reader: no orientation, and each image its peaks back.
  const std::vector<peak_list_type> written{js.peak_list(1), js.peak_list(2)};
  js.kxl_file = sim_test::scratch("writer_image_peaks/orient_peaks.kxl");
  js.program_name = "none";
  js.orient_known = false;
  js.job_notes.clear();
  bool ok = false;
  testing::internal::CaptureStdout();
  read_kxl_file(js, ok);
  const std::vector<image_peak_set> sets = read_image_peaks(js);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(js.orient_known);
  EXPECT_TRUE(js.job_notes.empty()) << js.job_notes.front();
  ASSERT_EQ(sets.size(), 2u);
  for (std::size_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(sets[s].number, static_cast<int32_t>(s + 1));
    EXPECT_EQ(sets[s].image, s == 0 ? "run1.tif" : "run2");
    EXPECT_TRUE(sets[s].threshold);
    const peak_list_type& was = written[s];
    ASSERT_EQ(sets[s].peaks.n, was.n);
    for (int32_t k = 0; k < was.n; ++k) {
      const peak_type &a = sets[s].peaks.peak[static_cast<std::size_t>(k)], &b = was.peak[static_cast<std::size_t>(k)];
      // Millimetres to four places: an eight-thousandth of a pixel here.
      EXPECT_NEAR(a.pos[0], b.pos[0], 2.0e-4f) << k;
      EXPECT_NEAR(a.pos[1], b.pos[1], 2.0e-4f) << k;
      EXPECT_EQ(a.intensity, b.intensity) << k;
      EXPECT_EQ(a.cdm, a.pos) << k;
    }
  }

  // A peaks file that cannot be written is said, and not named by the job:
  // the job reopened would take an older file of the name for its peaks.
  std::filesystem::create_directories("taken_image002_peaks.inf");
  testing::internal::CaptureStdout();
  const std::vector<vorx::file_write_status> failed =
      write_kxl_file(js, "taken.kxl", "5.0 5.0 5.0 90 90 90", "P m -3 m", "inst.inf", 1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].message().find("taken_image002_peaks.inf"), std::string::npos) << failed[0].message();
  const auto taken = sim_test::read_lines("taken.kxl");
  EXPECT_NE(std::find(taken.begin(), taken.end(), "IMAGE_PEAKS    1  threshold"), taken.end());
  EXPECT_EQ(std::find(taken.begin(), taken.end(), "   2   taken_image002_peaks.inf"), taken.end());
  EXPECT_FALSE(std::filesystem::exists("taken_image002_unindexed_peaks.inf")) << "no half of a pair";

  // A disc that takes the peaks files but not the job file: the job file's
  // own failure is said first, and the older job of the name is kept whole.
  std::uintmax_t largest_peaks = 0;
  for (const char* f : {"orient-peaks_image001_peaks.inf", "orient-peaks_image002_peaks.inf",
                        "orient-peaks_image001_unindexed_peaks.inf", "orient-peaks_image002_unindexed_peaks.inf"})
    largest_peaks = std::max(largest_peaks, std::filesystem::file_size(f));
  const std::uintmax_t limit = largest_peaks + 64;
  ASSERT_GT(std::filesystem::file_size("orient_peaks.kxl"), limit);
  tess_test::put_file("full.kxl", "older job\n");
  std::vector<vorx::file_write_status> full;
  testing::internal::CaptureStdout();
  {
    const tess_test::file_size_limit disk_full(static_cast<rlim_t>(limit));
    full = write_kxl_file(js, "full.kxl", "5.0 5.0 5.0 90 90 90", "P m -3 m", "inst.inf", 1);
  }
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].file, "full.kxl");
  EXPECT_EQ(full[0].step, vorx::write_step::write);
  EXPECT_TRUE(full[0].older_kept);
  EXPECT_EQ(tess_test::file_text("full.kxl"), "older job\n");

  // Without peaks the job is written as before: no block, no files.
  js.peak_list(1) = js.peak_list(2) = peak_list_type{};
  capture_write("no_peaks.kxl", 1);
  const auto plain = sim_test::read_lines("no_peaks.kxl");
  EXPECT_EQ(std::vector<std::string>(lines.begin(), end_images + 1), plain);
  js.kxl_file_cond = {};
  js.peaks_threshold = false;
}

TEST(JobFileWriter, ImageNamesFromATemplateOrAList) {
  const sim_test::in_scratch_dir dir("writer_names");
  js.n_img = 0;
  js.image_directory.clear();
  js.kxl_file_cond = {0, 1, 0, 0, 0, 0};
  kxl_write_options o;
  o.nf = 13;
  o.code_ext = "run_.tif";
  o.adjust = true;
  capture_write("template.kxl", 11, o);
  auto lines = sim_test::read_lines("template.kxl");
  ASSERT_EQ(lines.size(), 8u + 3u + 2u + 4u + 1u);
  EXPECT_EQ(lines[10], "Adjust_Spindle");
  EXPECT_EQ(lines[13], "IMAGE_FILES    3");
  EXPECT_EQ(lines[15], "   run_12.tif");

  const std::vector<std::string> list{"/d/a.tif", "/d/b.tif"};
  kxl_write_options l;
  l.list_files = std::span<const std::string>(list);
  js.image_directory = "/d";
  capture_write("list.kxl", 1, l);
  lines = sim_test::read_lines("list.kxl");
  ASSERT_EQ(lines.size(), 8u + 3u + 2u + 1u);
  EXPECT_EQ(lines[10], "IMAGE_FILES    2") << "no directory line beside full paths";
  EXPECT_EQ(lines[12], "   /d/b.tif");

  js.image_directory.clear();
  capture_write("empty.kxl", 1);
  lines = sim_test::read_lines("empty.kxl");
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[8], "END_IMAGE_FILES ");
  js.kxl_file_cond = {};
}

TEST(RefinementFile, LayoutAndZeroOffsets) {
  const sim_test::in_scratch_dir dir("writer_refinement");
  sim_test::load_cubic(5.0f, "P m -3 m");
  js.n_img = js.img_n = 1;
  js.file_im.allocate(1, std::string("img0007"));
  js.image_directory = "/exp";
  js.instrm_file = "inst.inf";
  js.off_set = instrument_offsets_type{};
  js.off_set(1) = 1.25f;
  js.off_set(13) = js.off_set(14) = js.off_set(15) = 5.0f;
  js.off_set(16) = js.off_set(17) = js.off_set(18) = 90.0f;
  js.off_set(19) = 10.0f;
  js.cheb = {};
  js.cheb[1][7] = 0.5f;
  const std::vector<std::string> vary{"VARY   ", "VARY  Dist_offset      ", "VARY", "VARY", "VARY",
                                      "VARY", "VARY", "VARY", "VARY"};
  ASSERT_EQ(write_refinement_file(js, "ref_job ", vary, 50.0f, 1.0e-5f, 300), "");
  auto lines = sim_test::read_lines("ref_job.kxl");
  ASSERT_EQ(lines.size(), 38u);
  EXPECT_EQ(lines[2], "Cell      5.00000     5.00000     5.00000   90.0000   90.0000   90.0000");
  EXPECT_EQ(lines[7], "PEAKS_FILE    img0007_peaks.inf");
  EXPECT_EQ(lines[10], "ORIENT     10.00000    0.00000    0.00000");
  EXPECT_EQ(lines[13], "   Dist            1.25000");
  EXPECT_EQ(lines[28], "  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.5000   !z");
  EXPECT_EQ(lines[32], "  Corrmax  50.000");
  EXPECT_EQ(lines[33], "  Maxfun   300");
  EXPECT_EQ(lines[34], "  Tol      1.0000E-05");
  EXPECT_EQ(lines[37], "VARY  Dist_offset      ") << "written with its trailing blanks";
  ASSERT_EQ(write_refinement_file(js, "ref_zero", vary, 50.0f, 1.0e-5f, 300, true), "");
  lines = sim_test::read_lines("ref_zero.kxl");
  EXPECT_EQ(lines[13], "   Dist            0.00000");
  EXPECT_EQ(lines[28].substr(56), "  0.5000   !z");

  // Read back by the job reader: cell, orientation and offsets.
  js.kxl_file = sim_test::scratch("writer_refinement/ref_job.kxl");
  js.program_name = "none";
  js.orient_known = false;
  bool ok = false;
  testing::internal::CaptureStdout();
  read_kxl_file(js, ok);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(js.cell_loaded);
  EXPECT_NEAR(js.curr_u_angles[0], 10.0f, 1e-4f);
  EXPECT_FLOAT_EQ(js.off_set(1), 1.25f);
  EXPECT_FLOAT_EQ(js.cheb[1][7], 0.5f);
  js.apply_offsets = false;
}

// A job file that is not written whole says why: one that cannot be
// created leaves an earlier file of the name as it was; one cut short by a
// full disk is not put in place of the earlier one, so that no run takes
// half a job for a whole one, and nothing of it is left.
TEST(RefinementFile, AFileNotWrittenWholeSaysWhy) {
  const sim_test::in_scratch_dir dir("writer_refinement_fails");
  std::filesystem::remove_all("full.kxl");
  tess_test::put_file("full.kxl", "older job\n");
  std::filesystem::create_directories("taken.kxl");
  const std::vector<std::string> vary(9, "VARY  Phi_angls");
  testing::internal::CaptureStdout();
  std::string full;
  {
    const tess_test::file_size_limit disk_full(512);
    full = write_refinement_file(js, "full", vary, 50.0f, 1.0e-5f, 300);
  }
  const std::string taken = write_refinement_file(js, "taken", vary, 50.0f, 1.0e-5f, 300);
  const std::string nowhere = write_refinement_file(js, "no_such_folder/ref", vary, 50.0f, 1.0e-5f, 300);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(full, "The refinement job file full.kxl could not be written whole (File too large): the file that was "
                  "there is kept as it was");
  EXPECT_EQ(tess_test::file_text("full.kxl"), "older job\n");
  EXPECT_EQ(taken, "The refinement job file taken.kxl could not be created (Is a directory)");
  EXPECT_TRUE(std::filesystem::is_directory("taken.kxl"));
  EXPECT_EQ(nowhere, "The refinement job file no_such_folder/ref.kxl could not be created (No such file or directory)");
  EXPECT_NE(said.find("=> Error writing the file: full.kxl"), std::string::npos) << said;
  EXPECT_NE(said.find("=> Error creating the file: taken.kxl"), std::string::npos) << said;
  std::filesystem::remove_all("taken.kxl");
  EXPECT_EQ(tess_test::names_in("."), std::set<std::string>{"full.kxl"});
}

TEST(RefinementFile, DateLine) {
  const std::string path = sim_test::scratch("datim.txt");
  int st = 0;
  const int32_t lun = vorx::open_free_unit(
      path, {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false}, st);
  datim(lun);
  vorx::close_unit(lun);
  const auto lines = sim_test::read_lines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].size(), 40u);
  EXPECT_EQ(lines[1].substr(0, 10), " => Date: ");
  EXPECT_EQ(lines[1].substr(20, 8), "  Time: ");
}

}  // namespace
