// tests/app/job_kept_test.cpp: what the user's job survives. A command that
// fails is reported in a box and the job is put back, the program going on;
// File > New cancelled in any of its boxes leaves the job and its images as
// they were; a job opened again shows its first image, says so in the title,
// and keeps the window's size and the tool windows the user had open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/commands/command_guard.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "dialogs/orient_window.hpp"
#include "dialogs/stereo_window.hpp"
#include "dialogs/tool_windows.hpp"
#include "kit/codes.hpp"
#include "kit/menus.hpp"
#include "kit/windows.hpp"
#include "laue/job_files/job_files.hpp"
#include "shell_fixture.hpp"
#include "tests/app/small_job.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace {

using kit::headless::harness;
using shell_test::shell;

void send(int32_t kind, int32_t value1) { shell_test::send(kind, kit::main_window, value1); }

// What a command must leave as it found it, the images' pixels included.
struct job_seen {
  vorx::vec3f lengths{};
  std::string group, detector, image_1, job_file;
  float dist = 0;
  int32_t np_h = 0, np_v = 0, nrow = 0, ncol = 0, n_img = 0, img_n = 0;
  bool img_opn = false, cell_loaded = false, instrm_loaded = false;
  int64_t pixel_sum = 0;
  static job_seen now() {
    namespace t = tessaryne;
    int64_t sum = 0;
    if (t::img_opn)
      for (int32_t k = 1; k <= t::n_img; ++k)
        for (const auto& s : small_job::job_spots) sum += t::data2d(s[0], s[1] + 30 * (k - 1), k) * k;
    return {t::cell.lengths, t::spg.hm_symbol, t::lauediff.det_type, t::n_img >= 1 ? t::file_im(1) : "",
            t::kxl_file,     t::lauediff.dist, t::lauediff.np_h,     t::lauediff.np_v,
            t::nrow,         t::ncol,          t::n_img,             t::img_n,
            t::img_opn,      t::cell_loaded,   t::instrm_loaded,     sum};
  }
  bool operator==(const job_seen&) const = default;
};

class job_kept : public shell {
 protected:
  void SetUp() override {
    shell::SetUp();
    folder = std::make_unique<shell_test::scratch_dir>("kept");
    old_cwd = std::filesystem::current_path();
    // What the program writes where it runs (the job's log) stays here.
    std::filesystem::current_path(folder->str());
    open_window();
    tessaryne::initializetessaryne();
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd);
    folder.reset();
    shell::TearDown();
  }
  // File > Open of the two-image job, as a person chooses it; `spoil`
  // changes its files first.
  void open_job(const std::function<void()>& spoil = {}) {
    const std::string job = small_job::write_job(folder->str(), 2);
    if (spoil) spoil();
    h->answer_file(job);
    testing::internal::CaptureStdout();
    send(kit::msg_command, tessaryne::cmd_open);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(tessaryne::img_opn) << said;
    ASSERT_EQ(tessaryne::n_img, 2);
  }
  std::unique_ptr<shell_test::scratch_dir> folder;
  std::filesystem::path old_cwd;
};

// A command that throws in the middle of its work, after changing the job:
// File > New fails while its cell box waits.
TEST_F(job_kept, AFailingCommandIsReportedAndTheJobPutBack) {
  open_job();
  struct row {
    const char* what;
    void (*fail)();
    bool replaces_images;
    std::string says;
  };
  const row rows[] = {
      {"an error with its reason", [] { throw std::runtime_error("the disk is full"); }, false,
       "The command \"New...\" failed: the disk is full.\rThe job is as it was before."},
      {"memory short", [] { throw std::bad_alloc(); }, false,
       "The command \"New...\" failed: there was not enough memory.\rThe job is as it was before."},
      {"something that is no error", [] { throw 42; }, false,
       "The command \"New...\" failed: an unknown error.\rThe job is as it was before."},
      {"the images replaced first",
       [] {
         tessaryne::data2d.allocate(10, 10, 1);
         throw std::runtime_error("the images could not be read");
       },
       true,
       "The command \"New...\" failed: the images could not be read.\rThe job is as it was before, but its images "
       "could not be kept: open them again."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const job_seen before = job_seen::now();
    const std::size_t boxes_before = boxes().size();
    void (*fail)() = r.fail;
    h->then([fail] {
      // The command has changed the job by now.
      tessaryne::cell.lengths[0] = 9.0f;
      tessaryne::lauediff.dist = 1.0f;
      tessaryne::img_n = 2;
      fail();
    });
    testing::internal::CaptureStdout();
    send(kit::msg_command, 40099);
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(boxes().size(), boxes_before + 1);
    EXPECT_EQ(boxes().back().text, r.says);
    EXPECT_EQ(boxes().back().title, "Error Message");
    EXPECT_FALSE(harness::dialog_loaded(112)) << "the dialog the command left open is taken down";
    EXPECT_EQ(h->pending(), 0u);
    job_seen after = job_seen::now();
    if (r.replaces_images) {
      EXPECT_FALSE(tessaryne::img_opn);
      EXPECT_EQ(after.lengths, before.lengths);
      EXPECT_EQ(after.dist, before.dist);
      break;  // the last row: the job has no images now
    }
    EXPECT_TRUE(after == before);
    // The program still answers.
    send(kit::msg_command, tessaryne::cmd_next_image);
    EXPECT_EQ(tessaryne::img_n, 2);
    send(kit::msg_command, tessaryne::cmd_first_image);
    EXPECT_EQ(tessaryne::img_n, 1);
  }
}

// A failure of the kit itself is no command's failure: it ends the run.
TEST_F(job_kept, AScriptRunDryPassesTheGuard) {
  const std::size_t boxes_before = boxes().size();
  EXPECT_THROW(send(kit::msg_command, 40099), kit::headless::script_dry);
  EXPECT_EQ(boxes().size(), boxes_before);
}

// Cancel in any of the five boxes of File > New: the cell, the instrument,
// the wavelengths, the job file's name, the instrument file's name.
TEST_F(job_kept, FileNewCancelledInAnyBoxLeavesTheJobAndItsImages) {
  open_job();
  const job_seen before = job_seen::now();
  for (int cancel_at = 1; cancel_at <= 5; ++cancel_at) {
    SCOPED_TRACE("Cancel in box " + std::to_string(cancel_at));
    const int32_t dialogs[3] = {112, 109, 101};
    for (int box = 1; box <= std::min(cancel_at, 3); ++box)
      h->push(dialogs[box - 1], box == cancel_at ? kit::button_cancel : kit::button_ok);
    if (cancel_at == 4) h->cancel_file();
    if (cancel_at == 5) h->answer_file(folder->file("new_job.kxl")).cancel_file();
    testing::internal::CaptureStdout();
    send(kit::msg_command, 40099);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("New KXL canceled"), std::string::npos) << said;
    EXPECT_EQ(h->pending(), 0u) << "no box after the cancelled one";
    EXPECT_TRUE(job_seen::now() == before);
    for (int32_t d : dialogs) EXPECT_FALSE(harness::dialog_loaded(d));
    EXPECT_FALSE(std::filesystem::exists(folder->file("new_job.kxl")));
    EXPECT_FALSE(std::filesystem::exists(folder->file("MyLaueInst.inf")));
  }
}

// A file that does not open as a job, chosen with File > Open or from the
// recent files: the box says why, and the job that is open stays with its
// images, its name and its place at the top of the recent files.
TEST_F(job_kept, AJobFileThatWillNotOpenKeepsTheOpenJob) {
  open_job();
  const job_seen before = job_seen::now();
  const auto recent = tessaryne::lastopened;
  ASSERT_EQ(recent[0], before.job_file);
  std::ofstream(folder->file("words.kxl")) << "These are the notes of the night shift.\n";
  std::string noise(2000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 131 + 7) % 256);
  std::ofstream(folder->file("noise.kxl"), std::ios::binary) << noise;
  std::filesystem::create_directories(folder->file("folder.kxl"));
  struct row {
    std::string file;
    bool from_recent;
    std::string says;  // the start of the box
  };
  const row rows[] = {
      {folder->file("words.kxl"), false, "Error reading the unit cell or the space group symbol\r"},
      {folder->file("noise.kxl"), false, "Error reading the unit cell or the space group symbol\r"},
      {"/dev/zero", false,
       "Error reading the unit cell or the space group symbol\rThe job file /dev/zero is a device or a pipe, not a "
       "file\rThe job that was open is kept."},
      {folder->file("folder.kxl"), false,
       "Error reading the unit cell or the space group symbol\r" + folder->file("folder.kxl") +
           " is a folder, not a job file\rThe job that was open is kept."},
      {folder->file("words.kxl"), true, "Error reading the unit cell or the space group symbol\r"},
      {folder->file("gone.kxl"), true, "File not found: " + folder->file("gone.kxl")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file + (r.from_recent ? " from the recent files" : " from File > Open"));
    const std::size_t shown = box_texts().size();
    testing::internal::CaptureStdout();
    if (r.from_recent) {
      tessaryne::lastopened[1] = r.file;
      send(kit::msg_command, tessaryne::cmd_recent_first + 1);
    } else {
      h->answer_file(r.file);
      send(kit::msg_command, tessaryne::cmd_open);
    }
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(box_texts().size(), shown + 1) << said;
    EXPECT_EQ(box_texts().back().rfind(r.says, 0), 0u) << box_texts().back();
    EXPECT_TRUE(job_seen::now() == before);
    EXPECT_EQ(tessaryne::lastopened[0], recent[0]) << "the failed file goes to no place of the list";
    if (!r.from_recent) {
      EXPECT_EQ(tessaryne::lastopened, recent);
    }
    EXPECT_EQ(std::filesystem::current_path(), folder->str());
    tessaryne::lastopened = recent;
  }
  // The program still answers, on the job it kept.
  send(kit::msg_command, tessaryne::cmd_next_image);
  EXPECT_EQ(tessaryne::img_n, 2);
}

// The job's own file spoilt while it is open: Reload current KXL says why
// and keeps the job, its crystal included, as it was.
TEST_F(job_kept, AJobFileSpoiltSinceItOpenedIsNotReadAgain) {
  open_job();
  const job_seen before = job_seen::now();
  const std::string name(vorx::trim_right(tessaryne::kxl_file));
  std::ifstream in(name);
  std::string good;
  for (std::string l; std::getline(in, l);) good += l + "\n";
  in.close();
  std::ofstream(name) << "These are the notes of the night shift.\n";
  const std::size_t shown = box_texts().size();
  testing::internal::CaptureStdout();
  send(kit::msg_command, 40166);  // Reload current KXL
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_EQ(box_texts().size(), shown + 1) << said;
  const std::string box = box_texts().back();
  EXPECT_EQ(box.rfind("Error reading the unit cell or the space group symbol\r", 0), 0u) << box;
  EXPECT_NE(box.find("The job is kept as it was."), std::string::npos) << box;
  EXPECT_TRUE(job_seen::now() == before);
  // Mended, the file is read again.
  std::ofstream(name) << good;
  send(kit::msg_command, 40166);
  EXPECT_EQ(box_texts().size(), shown + 1);
  EXPECT_TRUE(job_seen::now() == before);
}

// An image of the job's list that cannot be read keeps its place: the
// images keep their numbers, the window marks the empty one, and the job
// saved afterwards names every file of the list.
TEST_F(job_kept, AnImageThatCannotBeReadKeepsItsPlaceAndIsSavedWithTheJob) {
  open_job([this] { std::filesystem::remove(folder->file("spots.tif")); });
  EXPECT_EQ(tessaryne::file_im(1), "spots.tif");
  EXPECT_EQ(tessaryne::file_im(2), "spots_2.tif");
  const std::string why = "The image file " + folder->file("spots.tif") + " does not exist";
  EXPECT_EQ(tessaryne::image_unread_reason(tessaryne::job(), 1), why);
  EXPECT_TRUE(tessaryne::image_unread_reason(tessaryne::job(), 2).empty());
  const auto& s = small_job::job_spots[0];
  EXPECT_EQ(tessaryne::data2d(s[0], s[1], 1), 0) << "the place of the missing image is empty";
  EXPECT_GT(tessaryne::data2d(s[0], s[1] + 30, 2), 40000) << "the other image is read, its spot above the background";
  const std::vector<std::string> texts = box_texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "These images could not be read: their places in the series are kept, empty, and marked in the "
                      "window:\rImage 1 of 2, spots.tif: " + why);
  EXPECT_EQ(tessaryne::img_n, 1);
  EXPECT_EQ(kit::state().windows.at(kit::main_window).title,
            "Tessaryne - image 1 of 2: spots.tif - NOT READ (" + why + ")");

  // The job written now lists both images, in their order.
  tessaryne::kxl_file_cond = {0, 1, 0, 0, 0, 0};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(tessaryne::write_kxl_file(tessaryne::job(), folder->file("saved.kxl"), "3.52 3.52 3.52 90 90 90",
                                        "F m -3 m", "detector.inf", 1)
                  .empty());
  testing::internal::GetCapturedStdout();
  std::ifstream in(folder->file("saved.kxl"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  const auto at = std::find(lines.begin(), lines.end(), "IMAGE_FILES    2");
  ASSERT_NE(at, lines.end());
  ASSERT_GE(lines.end() - at, 3);
  EXPECT_EQ(*(at + 1), "   spots.tif");
  EXPECT_EQ(*(at + 2), "   spots_2.tif");
}

// Load Instrument with a file that reads but cannot serve the open crystal,
// or that is refused: the instrument in force stays, with its file name
// and its reflections, and a box says why.
TEST_F(job_kept, AnInstrumentThatCannotServeTheJobLeavesTheOneInForce) {
  open_job();
  const job_seen before = job_seen::now();
  const std::string file_before = tessaryne::instrm_file;
  const float d_min = tessaryne::lauediff.d_min;
  const int32_t nref = tessaryne::job().hkl.nref;
  ASSERT_GT(nref, 0);
  std::ifstream in(folder->file("detector.inf"));
  std::string good;
  for (std::string l; std::getline(in, l);) good += l + "\n";
  // The line of a keyword put in its place (the file's first line names
  // the keywords too).
  const auto with = [](std::string text, const std::string& key, const std::string& line) {
    const std::size_t at = text.find("\n" + key + " ");
    EXPECT_NE(at, std::string::npos) << key;
    if (at != std::string::npos) text.replace(at + 1, text.find('\n', at + 1) - at - 1, line);
    return text;
  };
  std::ofstream(folder->file("fine.inf"))
      << with(with(good, "RESOL", "RESOL 1e-6"), "WAV_LIMITS", "WAV_LIMITS 0.001 4.0");
  std::ofstream(folder->file("touching.inf")) << with(good, "DIST_DET", "DIST_DET 0");
  const std::pair<std::string, std::string> rows[] = {
      {folder->file("fine.inf"), "The instrument file " + folder->file("fine.inf") + " is not loaded: "},
      {folder->file("touching.inf"),
       "Error in file: " + folder->file("touching.inf") + ", distance sample-detector 0.000 mm: it must be above 0"},
      {"/dev/zero", "The instrument file /dev/zero is a device or a pipe, not a file"},
  };
  for (const auto& [file, says] : rows) {
    SCOPED_TRACE(file);
    const std::size_t shown = box_texts().size();
    h->answer_file(file);
    testing::internal::CaptureStdout();
    send(kit::msg_command, 40022);  // Load Instrument
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(box_texts().size(), shown + 1) << said;
    if (!says.empty()) {
      EXPECT_EQ(box_texts().back().rfind(says, 0), 0u) << box_texts().back();
    }
    EXPECT_TRUE(job_seen::now() == before);
    EXPECT_EQ(tessaryne::instrm_file, file_before);
    EXPECT_EQ(tessaryne::lauediff.d_min, d_min);
    EXPECT_EQ(tessaryne::job().hkl.nref, nref);
  }
}

// The job's instrument file changed to a resolution whose sphere of
// reflections no generation can hold: the job opened again puts no
// instrument in force, and its box says the sphere's size (not the
// largest integer) and that the file was not loaded.
TEST_F(job_kept, AnInstrumentWithoutGeneratedReflectionsIsNotPutInForce) {
  open_job();
  std::ifstream in(folder->file("detector.inf"));
  std::string text;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("RESOL ", 0) == 0) l = "RESOL 1e-6";
    if (l.rfind("WAV_LIMITS ", 0) == 0) l = "WAV_LIMITS 0.001 4.0";
    text += l + "\n";
  }
  in.close();
  std::ofstream(folder->file("detector.inf")) << text;
  const auto says_not_loaded = [](const std::string& box) {
    EXPECT_NE(box.find("detector.inf is not loaded: About "), std::string::npos) << box;
    EXPECT_NE(box.find(" reflections up to sin(theta)/lambda "), std::string::npos) << box;
    EXPECT_EQ(box.find("2147483647"), std::string::npos) << box;
  };
  h->answer_file(tessaryne::kxl_file);
  testing::internal::CaptureStdout();
  send(kit::msg_command, tessaryne::cmd_open);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(box_texts().empty());
  says_not_loaded(box_texts().back());
  EXPECT_FALSE(tessaryne::instrm_loaded);
  EXPECT_NE(tessaryne::lauediff.d_min, 1.0e-6f);
}

// A job opened again: its first image, named in the title at once; the
// window as the user sized it; the tool windows that were open, open again
// where the user had put them.
TEST_F(job_kept, AJobOpenedAgainShowsImageOneAndKeepsTheWindowAndTheTools) {
  open_job();
  EXPECT_EQ(tessaryne::img_n, 1);
  const std::string title = kit::state().windows.at(kit::main_window).title;
  EXPECT_EQ(title, "Tessaryne - image 1 of 2: spots.tif");
  EXPECT_NE(harness::status(0, 1), "") << "the status bar describes the image before the mouse moves";

  send(kit::msg_command, tessaryne::cmd_next_image);
  EXPECT_EQ(kit::state().windows.at(kit::main_window).title, "Tessaryne - image 2 of 2: spots_2.tif");
  send(kit::msg_command, tessaryne::cmd_orienting_angles);
  ASSERT_TRUE(harness::dialog_loaded(106));
  // The real-time zoom, the stereographic projection and the information
  // window too, each moved aside.
  struct tool {
    int32_t command, dialog, x, y;
  };
  const tool tools[] = {{tessaryne::cmd_orienting_angles, 106, 1350, 600},
                        {40146, 102, 1500, 80},
                        {tessaryne::cmd_stereo, 117, 1400, 300},
                        {tessaryne::cmd_information_dialog, 154, 40, 700}};
  for (const tool& t : tools) {
    if (t.command != tessaryne::cmd_orienting_angles) send(kit::msg_command, t.command);
    ASSERT_TRUE(harness::dialog_shown(t.dialog)) << t.dialog;
    h->move_dialog(t.dialog, t.x, t.y).play_all();
  }
  kit::WindowSelect(kit::main_window);
  kit::WindowSizePos(1300, 700, 20, 30);
  const int32_t width = kit::WInfoWindow(kit::info_window_width), height = kit::WInfoWindow(kit::info_window_height);

  h->main_titles.clear();
  testing::internal::CaptureStdout();
  send(kit::msg_command, tessaryne::cmd_recent_first);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(tessaryne::img_opn);
  EXPECT_EQ(tessaryne::img_n, 1);
  EXPECT_EQ(kit::state().windows.at(kit::main_window).title, "Tessaryne - image 1 of 2: spots.tif");
  // Every image is read and drawn in turn, but the title names only the
  // one shown at the end.
  for (const std::string& t : h->main_titles) EXPECT_EQ(t.find("image 2 of 2"), std::string::npos) << t;
  EXPECT_EQ(kit::WInfoWindow(kit::info_window_width), width);
  EXPECT_EQ(kit::WInfoWindow(kit::info_window_height), height);
  EXPECT_TRUE(harness::dialog_loaded(106)) << "the orienting angles open again";
  EXPECT_EQ(kit::WMenuGetState(tessaryne::cmd_orienting_angles, kit::menu_checked), 1);
  for (const tool& t : tools) {
    ASSERT_TRUE(harness::dialog_shown(t.dialog)) << t.dialog << " opens again";
    const kit::dialog_model& d = kit::state().dialogs.at(t.dialog);
    EXPECT_EQ(std::make_pair(d.x, d.y), std::make_pair(t.x, t.y)) << t.dialog << " where the user put it";
  }
}

}  // namespace
