// New job-file dialogs: what they offer from the loaded job or the example
// values, the cell line, Cancel writing nothing, and files that cannot be
// written.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/resources/dialog_fields.hpp"
#include "dialogs/job_file_dialogs.hpp"
#include "dialogs_fixture.hpp"
#include "tests/write_faults.hpp"

namespace simdialogs_test {
namespace {

TEST_F(simdialogs, CellTextLayout) {
  cell.lengths = {5.4309f, 5.4309f, 12.5f};
  cell.angles = {90.0f, 90.0f, 120.0f};
  EXPECT_EQ(cell_text(), "   5.43090   5.43090  12.50000   90.000   90.000  120.000");
}

TEST_F(simdialogs, JobDialogsOfferTheLoadedJobOrTheExamples) {
  struct row {
    bool loaded;
    int32_t dialog;
    const char* want_name;
  };
  const row rows[] = {{false, 118, "My_KXL_File.kxl"}, {true, 118, "abc_new.kxl"}, {true, 147, "abc_or.kxl"}};
  filecod = "abc";
  instrm_file = "laue.inf";
  cell.lengths = {5.0f, 6.0f, 7.0f};
  cell.angles = {90.0f, 90.0f, 90.0f};
  for (const row& r : rows) {
    SCOPED_TRACE(r.want_name);
    cell_loaded = r.loaded;
    std::string name, cell_shown, symbol, inf;
    h.then([&] {
       name = kit::headless::harness::field_text(r.dialog, 1125);
       cell_shown = kit::headless::harness::field_text(r.dialog, 1127);
       symbol = kit::headless::harness::field_text(r.dialog, 1129);
       inf = kit::headless::harness::field_text(r.dialog, 1133);
     }).push(r.dialog, 2);
    testing::internal::CaptureStdout();
    if (r.dialog == 118)
      create_kxl_file();
    else
      create_kxl_ostrevane();
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" => Writing KXL-file canceled!"), std::string::npos);
    EXPECT_EQ(name, r.want_name);
    if (!r.loaded) {
      EXPECT_EQ(cell_shown, "  5.000   5.000   5.000    90.0  90.0  90.0");
      EXPECT_EQ(symbol, "P -1");
      EXPECT_EQ(inf, "My_Instrm_File.inf");
    } else {
      EXPECT_EQ(cell_shown, "   5.00000   6.00000   7.00000   90.000   90.000   90.000");
      EXPECT_EQ(inf, "laue.inf");
    }
    EXPECT_FALSE(kit::headless::harness::dialog_loaded(r.dialog));
  }
  EXPECT_EQ(kxl_file_cond, (std::array<int32_t, 6>{1, 1, 1, 0, 0, 1})) << "the batch job's blocks";
  cell_loaded = false;
}

TEST_F(simdialogs, NewJobStopsAtABlankInstrumentName) {
  const std::string job = (dir_ / "new.kxl").string();
  h.answer_file(job);
  h.answer_file("");
  kxl_file_cond.fill(1);
  kxl_new();
  EXPECT_FALSE(std::filesystem::exists(job));
  EXPECT_EQ(kxl_file_cond, (std::array<int32_t, 6>{}));
}

TEST_F(simdialogs, NewJobWritesTheJobAndTheInstrument) {
  const std::string job = (dir_ / "new.kxl").string(), inf = (dir_ / "new.inf").string();
  h.answer_file(job);
  h.answer_file(inf);
  testing::internal::CaptureStdout();
  kxl_new();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::exists(job));
  EXPECT_TRUE(std::filesystem::exists(inf));
  EXPECT_NE(out.find("=> No orienting instructions in KXL file"), std::string::npos) << out;
}

// File > New in a folder that refuses the files, and on a disk that fills
// up: a box names the file not written and why, no new job is made, the
// older files stay whole and nothing half written is left beside them.
TEST_F(simdialogs, NewJobNotWrittenSaysWhyAndKeepsTheOlderFiles) {
  const tess_test::refused_target job(dir_, "new.kxl", "older job\n", "ro_job"),
      inf(dir_, "new.inf", "older instrument\n", "ro_inf");
  h.answer_file(job.file().string());
  h.answer_file(inf.file().string());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(kxl_new());
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts().back(), inf.message() + "\rThe job file " + job.file().string() +
                                    " was not written either: no new job was made.");
  EXPECT_TRUE(job.untouched());
  EXPECT_TRUE(inf.untouched());

  // A full disk: the instrument file does not fit.
  const std::filesystem::path full_job = dir_ / "full.kxl", full_inf = dir_ / "full.inf";
  tess_test::put_file(full_job, "older job\n");
  tess_test::put_file(full_inf, "older instrument\n");
  const std::set<std::string> before = tess_test::names_in(dir_);
  h.answer_file(full_job.string());
  h.answer_file(full_inf.string());
  testing::internal::CaptureStdout();
  {
    const tess_test::file_size_limit disk_full(64);
    EXPECT_FALSE(kxl_new());
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(box_texts().back(), "The file " + full_inf.string() + " was not written: File too large. The file that "
                                "was there is kept as it was.\rThe job file " + full_job.string() +
                                    " was not written either: no new job was made.");
  EXPECT_EQ(tess_test::file_text(full_job), "older job\n");
  EXPECT_EQ(tess_test::file_text(full_inf), "older instrument\n");
  EXPECT_EQ(tess_test::names_in(dir_), before);
}

// "KXL file for Orienting" where the job file cannot be written: the box
// names it and why, and the older job is kept whole.
TEST_F(simdialogs, OrientingJobNotWrittenSaysWhy) {
  const tess_test::refused_target job(dir_, "orient.kxl", "older job\n");
  cell_loaded = false;
  h.type(118, 1125, job.file().string()).push(118, kit::button_ok);
  testing::internal::CaptureStdout();
  create_kxl_file();
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts().back(), job.message());
  EXPECT_TRUE(job.untouched());
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(118));
}

// The job for the orienting program named in a folder deeper than 512
// characters, its images from a template longer than 40: both are taken
// whole, the job written where it is named and each image named as the
// template gives it.
TEST_F(simdialogs, OrientingProgramsJobAndTemplateAreTakenWhole) {
  namespace f = tessaryne::fields::kxl_ostrevane;
  std::filesystem::path deep = dir_;
  for (int k = 0; k < 7; ++k)
    deep /= "a_folder_of_the_experiment_that_holds_the_images_of_one_series_" + std::to_string(k);
  std::filesystem::create_directories(deep);
  const std::string job = (deep / "batch.kxl").string();
  ASSERT_GT(job.size(), 512u);
  const std::string stem = "a_series_of_images_of_the_orthorhombic_crystal_";
  cell_loaded = false;
  h.type(f::dialog, f::kxl_file, job)
      .type(f::dialog, f::image_code, stem + ".tif")
      .type(f::dialog, f::directory, "")
      .type(f::dialog, f::first_image, "1")
      .type(f::dialog, f::last_image, "2")
      .push(f::dialog, kit::button_ok);
  testing::internal::CaptureStdout();
  create_kxl_ostrevane();
  testing::internal::GetCapturedStdout();
  for (const std::string& t : box_texts()) ADD_FAILURE() << t;
  std::ifstream in(job);
  ASSERT_TRUE(in.good()) << job;
  std::set<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.insert(l);
  EXPECT_EQ(lines.count("   " + stem + "1.tif"), 1u);
  EXPECT_EQ(lines.count("   " + stem + "2.tif"), 1u);
}

}  // namespace
}  // namespace simdialogs_test
