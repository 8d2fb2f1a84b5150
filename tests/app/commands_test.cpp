// tests/app/commands_test.cpp: the program's run from the start state to a
// confirmed quit, the dispatcher of the message loop, every menu command,
// stepping through images, opening recent jobs and the contrast state.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "dialogs/refinement_dialog.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs/menu_greying.hpp"
#include "app/state/global_parameters.hpp"
#include "images/series/hbinary_images.hpp"
#include "app/utilities.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "view/current_message.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "kit/menus.hpp"
#include "shell_fixture.hpp"
#include "tests/write_faults.hpp"
#include "view/main_window.hpp"

namespace {

using kit::headless::harness;
using shell_test::shell;

// The items of the File menu, with the separators.
std::vector<int32_t> file_menu() {
  std::vector<int32_t> ids;
  if (const kit::menu_node* file = harness::menu_item(40111))
    for (const kit::menu_node& n : file->children) ids.push_back(n.id);
  return ids;
}

// A menu item's state, or a tool-bar button's for the commands that only the
// tool bar carries.
bool enabled(int32_t id) {
  if (const kit::menu_node* n = harness::menu_item(id)) return n->enabled;
  const kit::toolbar_button* b = harness::tool_button(id);
  return b && b->enabled;
}

TEST_F(shell, ProgramRunsFromTheStartStateToAConfirmedQuit) {
  bool window_checked = false, still_open_after_no = false;
  h->then([&] {
     const kit::kit_state& s = kit::state();
     ASSERT_EQ(s.windows.count(kit::main_window), 1u);
     const kit::window_model& w = s.windows.at(kit::main_window);
     EXPECT_EQ(w.title, "Tessaryne");
     EXPECT_EQ(w.width, 1000);
     EXPECT_EQ(w.height, 500);
     EXPECT_EQ(w.menu_id, 30001);
     EXPECT_EQ(w.toolbar_id, 30102);
     EXPECT_EQ(w.status_widths, (std::vector<int32_t>{6000, -1}));
     for (int32_t kind : {2, 3, 4, 5, 6, 8, 10}) EXPECT_TRUE(s.enabled[kind]) << "kind " << kind;
     EXPECT_FALSE(s.enabled[kit::msg_timer]);
     EXPECT_EQ(tessaryne::op_system, "LINU");
     EXPECT_FALSE(enabled(40002)) << "Open Laue Images waits for a job";
     EXPECT_FALSE(enabled(40044));
     EXPECT_TRUE(enabled(tessaryne::cmd_open));
     // An empty store leaves the placeholder, then the separator, then Exit.
     const std::vector<int32_t> ids = file_menu();
     auto exit = std::find(ids.begin(), ids.end(), tessaryne::cmd_exit);
     ASSERT_NE(exit, ids.end());
     ASSERT_GE(exit - ids.begin(), 2);
     EXPECT_EQ(exit[-1], 0);
     EXPECT_EQ(exit[-2], 40123);
     EXPECT_EQ(harness::menu_item(40123)->text, "no history");
     window_checked = true;
   })
      .key(0, kit::key_escape)
      .then([] {
        // Escape placed the main window on the harness's 1920 x 1080 monitor.
        EXPECT_EQ(kit::WInfoWindow(kit::info_window_width), 1200);
        EXPECT_EQ(kit::WInfoWindow(kit::info_window_x), 340);
      })
      .close(0)
      .then([&] { still_open_after_no = kit::state().windows.count(kit::main_window) == 1; })
      .command(tessaryne::cmd_exit);
  h->answer_box(kit::answer_second).answer_box(kit::answer_first);

  EXPECT_EQ(tessaryne::run_tessaryne(), 0);

  EXPECT_TRUE(window_checked);
  EXPECT_TRUE(still_open_after_no) << "No goes on with the loop";
  EXPECT_EQ(kit::state().windows.count(kit::main_window), 0u) << "the main window is closed at the end";
  EXPECT_EQ(h->pending(), 0u);
  ASSERT_EQ(boxes().size(), 2u) << "one question per way out, nothing else";
  for (const kit::common_dialog_record& b : boxes()) {
    EXPECT_EQ(b.text, "Do you want to quit Tessaryne?");
    EXPECT_EQ(b.title, "Information Message");
    EXPECT_EQ(b.buttons, kit::mb_yes_no);
    EXPECT_EQ(b.icon, kit::icon_question);
    EXPECT_EQ(b.default_button, 1);
  }
}

// Only a close request and File > Exit ask to quit; the flag is cleared for
// every other message, and a close request changes nothing else.
TEST_F(shell, LoopmessageSetsQuitOnlyForTheWaysOut) {
  tessaryne::initializetessaryne();
  tessaryne::n_img = 3;
  tessaryne::img_n = 2;
  struct row {
    int32_t kind, value1;
    bool quit;
  };
  const row rows[] = {
      {kit::msg_close_request, 0, true}, {kit::msg_command, tessaryne::cmd_exit, true},
      {kit::msg_command, 40005, false},  {kit::msg_key_down, kit::key_up, false},
      {kit::msg_push_button, 2, false},  {kit::msg_timer, 1, false},
      {kit::msg_command, 39999, false},  {kit::msg_command, 40168, false},
  };
  for (const row& r : rows) {
    tessaryne::itype = r.kind;
    tessaryne::message = {};
    tessaryne::message.value1 = r.value1;
    bool quit = !r.quit;
    tessaryne::loopmessage(quit);
    EXPECT_EQ(quit, r.quit) << "kind " << r.kind << " value " << r.value1;
  }
  EXPECT_EQ(tessaryne::img_n, 2);
  EXPECT_EQ(tessaryne::n_img, 3);
}

using shell_test::send;

TEST_F(shell, FocusFollowsTheWindowOfTheLastMessageAndCtrlSwitchesToZoom) {
  tessaryne::initializetessaryne();
  EXPECT_EQ(tessaryne::main_win_foc, -1);
  send(kit::msg_field_changed, 106, 1010, 1010);
  EXPECT_EQ(tessaryne::main_win_foc, 0) << "a field of a dialog takes the focus";
  send(kit::msg_field_changed, 999, 5, 5);
  EXPECT_EQ(tessaryne::main_win_foc, 0) << "also a dialog nobody serves";
  send(kit::msg_mouse_move, 0);
  EXPECT_EQ(tessaryne::main_win_foc, -1);
  send(kit::msg_push_button, 117, 2);
  EXPECT_EQ(tessaryne::main_win_foc, 0);

  tessaryne::mouse_function = 0;
  send(kit::msg_mouse_down, 0, kit::mouse_left, kit::mod_ctrl | kit::mod_shift);
  EXPECT_EQ(tessaryne::mouse_function, 0) << "Ctrl with Shift is not Ctrl alone";
  send(kit::msg_mouse_down, 0, kit::mouse_left, kit::mod_ctrl);
  EXPECT_EQ(tessaryne::mouse_function, 1);
  send(kit::msg_mouse_up, 0, kit::mouse_left, kit::mod_ctrl);
  EXPECT_EQ(tessaryne::mouse_function, 1) << "the tool stays switched after the release";
}

// The refinement window's choices are the user's for the whole run of the
// program: Reset All, which every job opened runs too, keeps the boxes
// ticked and the conditions typed.
TEST_F(shell, ResetAllKeepsTheRefinementWindowsChoices) {
  std::array<int32_t, 32> ticked{};
  ticked[15] = ticked[19] = 1;
  tessaryne::IC = ticked;
  tessaryne::IC_SET = true;
  tessaryne::refinement_tol = 1.0e-3f;
  tessaryne::MAXFUN = 12;
  tessaryne::VARY_LINES[0] = "VARY  a  b";
  send(kit::msg_command, 0, tessaryne::cmd_reset_all);
  EXPECT_TRUE(tessaryne::IC_SET);
  EXPECT_EQ(tessaryne::IC, ticked);
  EXPECT_EQ(tessaryne::refinement_tol, 1.0e-3f);
  EXPECT_EQ(tessaryne::MAXFUN, 12);
  EXPECT_EQ(tessaryne::VARY_LINES[0], "VARY  a  b");
}

// Every identifier 40001..40167 is answered: the commands act, and the menu
// titles and unused identifiers do nothing.
TEST_F(shell, EveryCommandIsAnsweredAndNoneSilently) {
  // The manuals of the family's documentation folder, one of them missing.
  shell_test::scratch_dir docs("docs");
  const std::string docs_dir = docs.str() + "/";
  const std::set<int32_t> no_action = {40005, 40014, 40015, 40018, 40024, 40029, 40034, 40070, 40075, 40082,
                                       40085, 40096, 40101, 40111, 40117, 40145, 40150, 40158, 40032, 40039,
                                       40040, 40041, 40071, 40072, 40073, 40074, 40078};
  struct special {
    int32_t id;
    const char* box;  // "" none
  };
  const special specials[] = {
      {40003, ""},  // quit flag only
      {40031, ""},  {40012, ""},  {40153, ""},  {40113, ""}, {40114, ""},  // one image or none: nothing
      {40065, ""},  {40044, ""},  {40107, ""},  {40106, ""},
      // The family's tools are not installed here: each says so.
      {40143,
       "The program \"Pemberlith\" could not be started: it was not found: it is not installed, or its folder is "
       "not on the search path (PATH)."},
      {40094,
       "The program \"Halvenrow\" could not be started: it was not found: it is not installed, or its folder is "
       "not on the search path (PATH)."},
      {40017, ""},  // a cancelled chooser
      {40022, ""},  // a cancelled chooser, and no crystal to regenerate
      {40007, ""},  // no images
      {40151, "Sorry, this option is not yet implemented."},
      {40152, "Sorry, this option is not yet implemented."},
      {40167, "Sorry, this option is not yet implemented."},
      {40154, "Sorry, this option is not yet implemented."},
      {40118, "The Apply_Offset status is off"},
      {40166, "No job is open, so there is no job file to read again.\rFile > Open opens one."},
      {40123, "File not found: "}, {40124, "File not found: "}, {40125, "File not found: "}, {40126, "File not found: "},
      {40155, "No address of the update feed is set (setting UpdateFeedAddress)."},
      {40036, "The file: Reflections_File.hkl has been created\rDo you want to see the results?"},
      {40037, "The file: Reflections_File.hkl has been created\rDo you want to see the results?"},
  };
  const std::vector<std::pair<int32_t, const char*>> help = {
      {40095, "Tessaryne.pdf"}, {40134, "fenwold2cyl.pdf"}, {40136, "Ostrevin.pdf"}, {40137, "Torvelle.pdf"},
      {40138, "Brackenfold.pdf"}, {40139, "Gannis_Way.pdf"}, {40140, "Halvenrow.pdf"}, {40144, "Pemberlith.pdf"},
      {40141, "Laue_BasicEquations.pdf"}, {40142, "Fenwold_to_cylindrical.pdf"}};
  for (const auto& [id, file] : help)
    if (id != 40140) docs.write(file, "%PDF");

  // Served by the image window, whose own tests cover them.
  const std::set<int32_t> image_window = {40002, 40033, 40004, 40108, 40109, 40110, 40020, 40013, 40115, 40130,
                                          40131, 40127, 40161, 40132, 40135, 40025, 40092, 40112, 40098, 40006,
                                          40011, 40133};
  // Served by the shell's own dialogs, whose tests are theirs.
  const std::set<int32_t> dialogs = {40008, 40100, 40043, 40001, 40042, 40129, 40164, 40165,
                                     // the application's dialogs and tool windows
                                     40038, 40027, 40102, 40146, 40147, 40148, 40149, 40023, 40160,
                                     // the simulation, orientation and refinement dialogs
                                     40066, 40156, 40019, 40021, 40016, 40009, 40122, 40116, 40119,
                                     40099, 40103, 40091, 40128, 40159, 40105, 40157, 40010, 40030, 40104, 40120,
                                     // the sibling programs, which a test must not start
                                     40162, 40069, 40026, 40121, 40028, 40035, 40068, 40097};
  for (int32_t id = tessaryne::cmd_first; id <= tessaryne::cmd_last; ++id) {
    if (image_window.count(id) || dialogs.count(id)) continue;
    // Each command from the start state; the re-initialisation inside Reset
    // All and the job openings starts the kit's record of boxes afresh, so
    // it is counted from there.
    tessaryne::initializetessaryne();
    tessaryne::var_docs = docs_dir;
    const std::size_t boxes_before = box_texts().size();
    const std::size_t help_before = h->help_files.size();
    const std::size_t dialogs_before = boxes().size();
    if (id == 40083) h->push(144, 1);
    if (id == 40036 || id == 40037) h->answer_box(kit::answer_second);
    tessaryne::itype = kit::msg_command;
    tessaryne::message = {};
    tessaryne::message.value1 = id;
    bool quit = false;
    tessaryne::loopmessage(quit);
    EXPECT_EQ(quit, id == tessaryne::cmd_exit) << id;
    const std::vector<std::string> texts = box_texts();
    const std::vector<std::string> added(texts.begin() + static_cast<std::ptrdiff_t>(boxes_before), texts.end());

    const auto sp = std::find_if(std::begin(specials), std::end(specials), [&](const special& s) { return s.id == id; });
    const auto hp = std::find_if(help.begin(), help.end(), [&](const auto& p) { return p.first == id; });
    if (no_action.count(id) || (id >= 40045 && id <= 40064)) {
      EXPECT_TRUE(added.empty()) << id << " has no action";
    } else if (sp != std::end(specials)) {
      if (*sp->box == '\0') {
        EXPECT_TRUE(added.empty()) << id;
      } else {
        ASSERT_EQ(added.size(), 1u) << id;
        EXPECT_EQ(added[0], sp->box) << id;
      }
    } else if (hp != help.end() && id == 40140) {
      // A manual that is not there is named, and nothing is opened.
      EXPECT_EQ(h->help_files.size(), help_before) << id;
      ASSERT_EQ(added.size(), 1u) << id;
      EXPECT_EQ(added[0], "The document \"" + docs_dir + "Halvenrow.pdf\" was not found.\r(the manuals are looked "
                          "for in the Docs folder of the family's folder)");
    } else if (hp != help.end()) {
      EXPECT_TRUE(added.empty()) << id;
      ASSERT_EQ(h->help_files.size(), help_before + 1) << id;
      EXPECT_EQ(h->help_files.back(), docs_dir + hp->second) << id;
    } else if (id == 40083) {
      EXPECT_TRUE(added.empty());
      EXPECT_EQ(h->pending(), 0u) << "the About box was shown and closed";
    } else {
      // The edit-file commands: a chooser for their kind of file, cancelled.
      EXPECT_TRUE(added.empty()) << id << ": " << (added.empty() ? "" : added[0]);
      ASSERT_EQ(boxes().size(), dialogs_before + 1) << id << " acts";
      EXPECT_EQ(boxes().back().what, "file") << id;
      EXPECT_EQ(boxes().back().flags, id == 40067 ? 136 : 128) << id;
    }
    if (id == tessaryne::cmd_open) {
      ASSERT_EQ(boxes().size(), dialogs_before + 1);
      EXPECT_EQ(boxes().back().what, "file");
      EXPECT_EQ(boxes().back().filter, "KXL files|*.kxl;*.KXL|");
    }
  }
  EXPECT_EQ(tessaryne::command_title(40092), "Generate a Dummy Image");
  EXPECT_EQ(tessaryne::command_title(40128), "show calculated spots") << "a tool-bar button's tool tip";
}

TEST_F(shell, AboutBoxShowsTheVersion) {
  tessaryne::initializetessaryne();
  std::vector<std::string> seen;
  h->then([&] {
     for (int32_t f : {1058, 1033, 1383, 1384}) seen.push_back(harness::field_text(144, f));
   }).push(144, 1);
  send(kit::msg_command, 0, 40083);
  EXPECT_EQ(seen, (std::vector<std::string>{"June - 2019", "1.7 - beta 1", "343", "2020-05-27 19:52:30"}));
  EXPECT_FALSE(harness::dialog_loaded(144));
}

TEST_F(shell, ShowExcludedRegionsTogglesTheFlagAndItsCheckMark) {
  tessaryne::initializetessaryne();
  tessaryne::showexcluded = false;
  for (bool want : {true, false, true}) {
    send(kit::msg_command, 0, 40153);
    EXPECT_EQ(tessaryne::showexcluded, want);
    EXPECT_EQ(kit::WMenuGetState(40153, kit::menu_checked), want ? 1 : 0);
  }
}

// The laboratory-rotation window through the loop: opened by its command,
// its buttons handed on, closed by its Cancel; the calculated spots switched
// on and off from the tool bar with the orienting-angles dialog as their
// store.
TEST_F(shell, LaboratoryWindowAndCalculatedSpotsThroughTheLoop) {
  tessaryne::initializetessaryne();
  send(kit::msg_command, 0, 40157);
  EXPECT_TRUE(harness::dialog_loaded(104));
  EXPECT_TRUE(tessaryne::sim_slid_diag);
  send(kit::msg_push_button, 104, 1417);  // zero the sliders: stays open
  EXPECT_TRUE(harness::dialog_loaded(104));
  send(kit::msg_push_button, 104, kit::button_cancel);
  EXPECT_FALSE(harness::dialog_loaded(104));
  EXPECT_FALSE(tessaryne::sim_slid_diag);

  tessaryne::slid_diag = false;
  send(kit::msg_command, 0, 40128);
  EXPECT_TRUE(tessaryne::slid_diag);
  EXPECT_TRUE(harness::dialog_loaded(106));
  EXPECT_EQ(kit::WMenuGetState(40128, kit::menu_checked), 1);
  send(kit::msg_command, 0, 40128);
  EXPECT_FALSE(tessaryne::slid_diag);
}

// ---- stepping through images ---------------------------------------------------------

class images : public shell {
 protected:
  void load(int32_t n, int32_t shown) {
    tessaryne::initializetessaryne();
    tessaryne::n_img = n;
    tessaryne::img_n = shown;
    for (int32_t id : {40107, 40065, 40044, 40106}) kit::WMenuSetState(id, kit::menu_enabled, 1);
  }
  static std::vector<bool> navigation() {
    return {enabled(40107), enabled(40065), enabled(40044), enabled(40106)};
  }
};

TEST_F(images, StepsGreyTheNavigationAtTheEnds) {
  struct row {
    int32_t n, from, how, to;
    std::vector<bool> first_prev_next_last;
    const char* why;
  };
  const int32_t prev = tessaryne::cmd_previous_image, next = tessaryne::cmd_next_image;
  const int32_t left = -kit::key_left, right = -kit::key_right;  // negative: a key
  const row rows[] = {
      {3, 2, prev, 1, {false, false, true, true}, "to the first image"},
      {3, 2, next, 3, {true, true, false, false}, "to the last image"},
      {3, 1, prev, 1, {true, true, true, true}, "nothing before the first"},
      {3, 3, next, 3, {true, true, true, true}, "nothing after the last"},
      {3, 2, left, 1, {false, false, true, true}, "cursor left steps as Previous"},
      {3, 2, right, 3, {true, true, false, false}, "cursor right steps as Next"},
      {1, 1, prev, 1, {true, true, true, true}, "one image: previous does nothing"},
      {1, 1, next, 1, {true, true, true, true}, "one image: next does nothing"},
      {4, 2, next, 3, {true, true, true, true}, "in the middle everything stays enabled"},
      {1, 1, tessaryne::cmd_first_image, 1, {false, false, true, true}, "First with one image shows image 1"},
      {1, 1, tessaryne::cmd_last_image, 1, {true, true, false, false}, "Last with one image shows image 1"},
      {5, 3, tessaryne::cmd_first_image, 1, {false, false, true, true}, "First"},
      {5, 3, tessaryne::cmd_last_image, 5, {true, true, false, false}, "Last"},
  };
  for (const row& r : rows) {
    load(r.n, r.from);
    if (r.how < 0)
      send(kit::msg_key_down, 0, -r.how);
    else
      send(kit::msg_command, 0, r.how);
    EXPECT_EQ(tessaryne::img_n, r.to) << r.why;
    EXPECT_EQ(navigation(), r.first_prev_next_last) << r.why;
  }
}

TEST_F(images, ArithmeticOfTwoImagesNeedsTwo) {
  load(1, 1);
  send(kit::msg_command, 0, 40113);
  send(kit::msg_command, 0, 40114);
  EXPECT_TRUE(boxes().empty()) << "one image: nothing happens";
  EXPECT_EQ(h->pending(), 0u);

  load(2, 1);
  std::vector<int32_t> shown;
  h->then([&] { shown.push_back(harness::dialog_shown(136) ? 136 : 0); })
      .push(136, kit::button_cancel)
      .then([&] { shown.push_back(harness::dialog_shown(137) ? 137 : 0); })
      .push(137, kit::button_cancel);
  send(kit::msg_command, 0, 40113);
  send(kit::msg_command, 0, 40114);
  EXPECT_EQ(shown, (std::vector<int32_t>{136, 137})) << "two images: the dialogs open";
}

// ---- jobs ---------------------------------------------------------------------------------

// A recent entry whose file was deleted is refused with a box: the open job,
// its name, the working directory and the list stay as they were.
TEST_F(shell, RecentEntryWhoseFileWasDeletedLeavesTheOpenJob) {
  shell_test::scratch_dir dir("recent");
  const std::string gone = dir.file("gone.kxl");
  const std::string other = dir.file("other.kxl");
  dir.write("other.kxl", "TITLE x\n");
  tessaryne::initializetessaryne();
  tessaryne::lastopened = {other, gone, "", ""};
  tessaryne::menu_items = 4;
  tessaryne::n_img = 2;
  tessaryne::cell_loaded = true;
  tessaryne::kxl_file = other;
  const std::string cwd = std::filesystem::current_path().string();

  send(kit::msg_command, 0, 40124);

  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts().back(), "File not found: " + gone);
  EXPECT_EQ(boxes().back().title, "Error Message");
  EXPECT_EQ(tessaryne::lastopened, (std::array<std::string, tessaryne::recent_count>{other, gone, "", ""}));
  EXPECT_EQ(tessaryne::kxl_file, other);
  EXPECT_EQ(tessaryne::n_img, 2);
  EXPECT_TRUE(tessaryne::cell_loaded);
  EXPECT_EQ(std::filesystem::current_path().string(), cwd);
}

TEST_F(shell, RecentJobsOpenThroughTheJobReader) {
  shell_test::scratch_dir dir("jobs");
  dir.write("nocell.kxl", "Title no crystal here\n");
  dir.write("cubic.kxl", "Title cubic\nCell 5.0 5.0 5.0 90 90 90\nSpgr P m -3 m\n");
  const std::string cwd = std::filesystem::current_path().string();
  tessaryne::initializetessaryne();
  tessaryne::lastopened = {dir.file("nocell.kxl"), dir.file("cubic.kxl"), "", ""};
  tessaryne::menu_items = 4;

  send(kit::msg_command, 0, 40123);
  ASSERT_EQ(box_texts().size(), 1u);
  // The reader's reason follows on a line of its own.
  EXPECT_EQ(box_texts()[0].rfind("Error reading the unit cell or the space group symbol\r", 0), 0u) << box_texts()[0];
  EXPECT_EQ(boxes()[0].title, "Information");
  EXPECT_FALSE(tessaryne::cell_loaded);

  send(kit::msg_command, 0, 40124);
  EXPECT_TRUE(box_texts().empty()) << "a job without images opens without a box";
  EXPECT_TRUE(tessaryne::cell_loaded);
  EXPECT_NEAR(tessaryne::cell.lengths[0], 5.0f, 1e-6);
  EXPECT_FALSE(tessaryne::img_opn);
  EXPECT_EQ(tessaryne::lastopened[0], dir.file("cubic.kxl"));
  EXPECT_EQ(tessaryne::lastopened[1], dir.file("nocell.kxl"));
  std::filesystem::current_path(cwd);
}

// What the job's readers take leniently or refuse reaches the user in a
// box that names the file: an atom line left out and a twin law that does
// not read in the box of the job that opens, a line of an instrument file
// that names no keyword in the box of Load Instrument, a cell no crystal
// has in the box of the job that does not open.
TEST_F(shell, WhatTheJobReadersSayReachesTheBox) {
  shell_test::scratch_dir dir("reader_notes");
  dir.write("lenient.kxl",
            "Title x\nCell 5 5 5 90 90 90\nSpgr P m -3 m\natom C1 C 0 0 0\natom C2 C 0.5 0.5\natom C3 C 0.5 0.5 0.5\n"
            "TWIN_typ 9\n"
            "TWIN_mat 1 0 0 0 1 0 0 0 1\nTWIN_mat 0 1 0 1 0 0 0 0 -1\n");
  dir.write("negative.kxl", "Title x\nCell -5.4321 5 5 90 90 90\nSpgr P 1\n");
  const std::string cwd = std::filesystem::current_path().string();
  tessaryne::initializetessaryne();

  const std::string lenient = dir.file("lenient.kxl");
  h->answer_file(lenient);
  send(kit::msg_command, 0, tessaryne::cmd_open);
  ASSERT_EQ(box_texts().size(), 1u);
  EXPECT_EQ(box_texts()[0], "Opening " + lenient + ":\rThe job file " + lenient +
                                ": 1 atom line could not be read and is left out (the first, line 5: Error reading "
                                "Coordinates of atom:C2)\rThe job file " + lenient +
                                ": Illegal TWIN_typ: It should be 1, 2, 3 or 4!; the twin law is not read, the "
                                "crystal is one domain");
  ASSERT_TRUE(tessaryne::cell_loaded);
  EXPECT_EQ(tessaryne::job().a.natoms, 2);

  // Load Instrument: a misspelt keyword leaves the default distance, and
  // the box says so.
  const std::string typo = dir.file("typo.inf");
  dir.write("typo.inf", "DIST_DET 159.155\nDIM_XZP 800 400 640 320\nWAV_LIMITS 0.7 4.0\nRESOL 1.0\n"
                        "TILT_ANGELS 0 1.5 0\nEND\n");
  h->answer_file(typo);
  send(kit::msg_command, 0, 40022);
  ASSERT_EQ(box_texts().size(), 2u);
  EXPECT_EQ(box_texts()[1], "Loading " + typo + ":\rThe instrument file " + typo +
                                " gives 1 line that names no instrument keyword, left out: \"TILT_ANGELS 0 1.5 0\"");
  EXPECT_TRUE(tessaryne::instrm_loaded);
  EXPECT_EQ(tessaryne::lauediff.np_h, 640);

  const std::string negative = dir.file("negative.kxl");
  h->answer_file(negative);
  send(kit::msg_command, 0, tessaryne::cmd_open);
  ASSERT_EQ(box_texts().size(), 3u);
  EXPECT_EQ(box_texts()[2], "Error reading the unit cell or the space group symbol\rThe job file " + negative +
                                ": Bad Cell Parameters... the cell length -5.4321 is no length from 0.01 to 100000 "
                                "A\rThe job that was open is kept.");
  EXPECT_EQ(tessaryne::kxl_file, lenient);
  EXPECT_FLOAT_EQ(tessaryne::cell.lengths[0], 5.0f);
  std::filesystem::current_path(cwd);
}

// The job's log through the loop, as the user meets it: a log that cannot be
// made is said in the opening's box and the job opens all the same; a write
// to the log that fails in any later command is said once, in a box that
// names the file, and the session goes on.
TEST_F(shell, JobLogThatCannotBeWrittenIsSaidOnceAndTheJobGoesOn) {
  shell_test::scratch_dir dir("job_log");
  dir.write("cubic.kxl", "Title cubic\nCell 5.0 5.0 5.0 90 90 90\nSpgr P m -3 m\n");
  const std::string log = dir.file("cubic.log");
  const std::string cwd = std::filesystem::current_path().string();
  tessaryne::initializetessaryne();
  tessaryne::lastopened = {dir.file("cubic.kxl"), "", "", ""};
  tessaryne::menu_items = 4;
  tessaryne::program_name = "Tessaryne";  // as the entry point names it

  std::filesystem::create_directory(log);
  send(kit::msg_command, 0, 40123);
  ASSERT_EQ(box_texts().size(), 1u);
  EXPECT_NE(box_texts()[0].find("\rThe file " + log + " was not written: Is a directory. The session goes on without a log."),
            std::string::npos)
      << box_texts()[0];
  EXPECT_TRUE(tessaryne::cell_loaded);
  std::filesystem::remove(log);

  // Opened again (which starts afresh, boxes included) with the folder gone.
  send(kit::msg_command, 0, 40123);
  ASSERT_TRUE(box_texts().empty()) << box_texts().front();
  ASSERT_TRUE(vorx::unit_is_open(tessaryne::i_sf));
  {
    const tess_test::file_size_limit full(std::filesystem::file_size(log) + 100);
    vorx::put_line(tessaryne::i_sf, std::string(9000, '*'));  // more than the unit holds back
    send(kit::msg_timer, 0);
    send(kit::msg_timer, 0);
  }
  ASSERT_EQ(box_texts().size(), 1u);
  EXPECT_EQ(box_texts()[0], "The file " + log +
                                " was not written: File too large.\rThe session goes on; a job opened again starts "
                                "a new log.");
  EXPECT_EQ(boxes().back().title, "Error Message");
  EXPECT_TRUE(tessaryne::cell_loaded);
  EXPECT_FALSE(vorx::unit_is_open(tessaryne::i_sf));
  std::filesystem::current_path(cwd);
}

// The job's instrument named relative to the job's folder, opened from
// another folder; an empty or missing instrument file is told in a box, and
// an instrument file chosen from the menu that cannot be read leaves the
// loaded instrument in place.
TEST_F(shell, InstrumentFilesOfJobsAndMenuAreFoundOrReported) {
  shell_test::scratch_dir dir("instrument");
  tessaryne::laue_diffractometer_type ld;
  tessaryne::init_laue_instrm(ld);
  ld.np_h = 640;
  ld.np_v = 320;
  int st = 0;
  const int32_t unit = vorx::open_free_unit(
      dir.file("det.inf"), {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false},
      st);
  tessaryne::write_laue_instrm(ld, unit);
  vorx::close_unit(unit);
  dir.write("empty.inf", "\n  \n! nothing but a comment\n");
  const std::string crystal = "Title nickel\nCell 3.52 3.52 3.52 90 90 90\nSpgr F m -3 m\n";
  dir.write("good.kxl", crystal + "INSTRM det.inf\n");
  dir.write("empty.kxl", crystal + "INSTRM empty.inf\n");
  dir.write("missing.kxl", crystal + "INSTRM gone.inf\n");
  const std::string cwd = std::filesystem::current_path().string();
  struct row {
    const char* job;
    bool loaded;
    std::string box;  // "" for none
  };
  const row table[] = {
      {"good.kxl", true, ""},
      {"empty.kxl", false, "The instrument file is empty: " + dir.file("empty.inf")},
      {"missing.kxl", false, "Instrument file NOT found: " + dir.file("gone.inf")},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.job);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    tessaryne::kxl_file = dir.file(r.job);
    tessaryne::finishopeningfile();
    EXPECT_TRUE(tessaryne::cell_loaded);
    EXPECT_EQ(tessaryne::instrm_loaded, r.loaded);
    if (r.loaded) {
      EXPECT_EQ(tessaryne::lauediff.np_h, 640);
      EXPECT_TRUE(box_texts().empty());
    } else {
      ASSERT_EQ(box_texts().size(), 1u);
      EXPECT_EQ(box_texts()[0], "Opening " + dir.file(r.job) + ":\r" + r.box);
    }
  }

  // From the menu, after the good job: the empty file changes nothing.
  tessaryne::kxl_file = dir.file("good.kxl");
  tessaryne::finishopeningfile();
  ASSERT_TRUE(tessaryne::instrm_loaded);
  h->answer_file(dir.file("empty.inf"));
  send(kit::msg_command, 0, 40022);
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts().back(), "The instrument file is empty: " + dir.file("empty.inf"));
  EXPECT_TRUE(tessaryne::instrm_loaded);
  EXPECT_EQ(tessaryne::lauediff.np_h, 640);
  EXPECT_EQ(tessaryne::lauediff.np_v, 320);

  // A file that gives its detector twice is loaded with the last line, and
  // the box says which, as the opening of a job says it.
  {
    std::ifstream in(dir.file("det.inf"));
    std::string twice = "DIM_XZP   500.000  250.000   500   250\n";
    for (std::string l; std::getline(in, l);) twice += l + "\n";
    dir.write("twice.inf", twice);
  }
  const std::size_t boxes = box_texts().size();
  h->answer_file(dir.file("twice.inf"));
  send(kit::msg_command, 0, 40022);
  EXPECT_TRUE(tessaryne::instrm_loaded);
  EXPECT_EQ(tessaryne::lauediff.np_h, 640);
  ASSERT_EQ(box_texts().size(), boxes + 1);
  const std::string said = box_texts().back();
  EXPECT_EQ(said.rfind("Loading " + dir.file("twice.inf") + ":\rThe instrument file " + dir.file("twice.inf") +
                           " gives DIM_XZP 2 times: the last (\"DIM_XZP",
                       0),
            0u)
      << said;
  // A file that gives each keyword once loads without a box.
  h->answer_file(dir.file("det.inf"));
  send(kit::msg_command, 0, 40022);
  EXPECT_EQ(box_texts().size(), boxes + 1);
  std::filesystem::current_path(cwd);
}

// An instrument chosen from the menu under whose resolution the crystal has
// more reflections than a list is made for: the box says how many, and
// what to change, and the instrument and reflections before stay.
TEST_F(shell, AGenerationThatMakesNothingSaysWhyInABox) {
  shell_test::scratch_dir dir("generation");
  tessaryne::laue_diffractometer_type ld;
  tessaryne::init_laue_instrm(ld);
  ld.np_h = 640;
  ld.np_v = 320;
  for (const auto& [name, d_min] : {std::pair{"det.inf", 1.0f}, std::pair{"fine.inf", 0.05f}}) {
    ld.lambda_min = 0.1f;
    ld.lambda_max = 4.0f;
    ld.lambda_c = 2.05f;
    ld.d_min = d_min;
    int st = 0;
    const int32_t unit = vorx::open_free_unit(
        dir.file(name), {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false},
        st);
    tessaryne::write_laue_instrm(ld, unit);
    vorx::close_unit(unit);
  }
  dir.write("job.kxl", "Title cube\nCell 5 5 5 90 90 90\nSpgr P 1\nINSTRM det.inf\n");
  tessaryne::kxl_file = dir.file("job.kxl");
  testing::internal::CaptureStdout();
  tessaryne::finishopeningfile();
  const int32_t nref = tessaryne::job().hkl.nref;
  ASSERT_GT(nref, 0);
  h->answer_file(dir.file("fine.inf"));
  send(kit::msg_command, 0, 40022);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(tessaryne::job().hkl.nref, nref);
  ASSERT_EQ(box_texts().size(), 1u);
  const std::string box = box_texts().back();
  EXPECT_NE(box.find(" reflections up to sin(theta)/lambda 10.0000 for this cell; at most 4000000 are generated: give "
                     "a larger RESOL or shortest wavelength in the instrument file"),
            std::string::npos)
      << box;
  // The points of the sphere |h| <= 100 of the 5 A cube, about 4.19 million.
  const std::string lead = "The instrument file " + dir.file("fine.inf") + " is not loaded: ";
  ASSERT_EQ(box.rfind(lead, 0), 0u) << box;
  EXPECT_NEAR(std::stod(box.substr(lead.size())), 4.18879e6, 2e4) << box;
}

// A job whose list names an image that is not there opens the others, keeps
// the missing one's place and says which it is; one whose instrument file is garbage is refused
// with a box that gives the reason, the instrument in force staying.
TEST_F(shell, JobsWithAMissingImageOrAGarbageInstrumentSayWhy) {
  shell_test::scratch_dir dir("missing");
  // The job's folder is the working directory, as after File > Open, and
  // the old one comes back however the test ends.
  struct in_folder {
    std::filesystem::path old = std::filesystem::current_path();
    explicit in_folder(const std::string& d) { std::filesystem::current_path(d); }
    ~in_folder() { std::filesystem::current_path(old); }
  } folder(dir.str());
  open_window();
  tessaryne::laue_diffractometer_type ld;
  tessaryne::init_laue_instrm(ld);
  ld.np_h = 64;
  ld.np_v = 32;
  {
    int st = 0;
    vorx::unit_guard unit(vorx::open_free_unit(
        dir.file("small.inf"), {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false},
        st));
    tessaryne::write_laue_instrm(ld, unit.get());
  }
  for (const char* name : {"a_000.hbin", "c_020.hbin"}) {
    tessaryne::header_type hdr;
    bool ok = false;
    testing::internal::CaptureStdout();
    tessaryne::make_laue_header(ld, {0.0f, 0.0f, 0.0f, 0.0f}, {}, hdr, ok);
    tessaryne::write_laue_hbin_file(dir.file(name), hdr, std::vector<int32_t>(64 * 32, 100), ok);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << name;
  }
  const std::string crystal = "Title nickel\nCell 3.52 3.52 3.52 90 90 90\nSpgr F m -3 m\n";
  dir.write("three.kxl", crystal + "INSTRM small.inf\nIMAGE_DIRECTORY " + dir.str() +
                             "\nIMAGE_FILES 3\na_000.hbin\nb_010.hbin\nc_020.hbin\n");
  // A line of the file, bytes of no text, then pixel counts no detector has.
  dir.write("garbage.inf", "DIST_DET 300\n" + std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n", 11) +
                               "DIM_XZP 800 400 -2000 1000\n");
  dir.write("garbage.kxl", crystal + "INSTRM garbage.inf\n");

  testing::internal::CaptureStdout();
  h->answer_file(dir.file("three.kxl"));
  send(kit::msg_command, 0, tessaryne::cmd_open);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(tessaryne::img_opn) << out;
  ASSERT_EQ(tessaryne::n_img, 3) << "the missing image keeps its place";
  EXPECT_EQ(vorx::trim_right(tessaryne::file_im(2)), "b_010.hbin");
  EXPECT_EQ(vorx::trim_right(tessaryne::file_im(3)), "c_020.hbin");
  EXPECT_EQ(tessaryne::data2d(5, 5, 3), 100);
  ASSERT_EQ(box_texts().size(), 1u) << out;
  EXPECT_EQ(box_texts()[0], "These images could not be read: their places in the series are kept, empty, and marked "
                            "in the window:\rImage 2 of 3, b_010.hbin: The image file " +
                                dir.file("b_010.hbin") + " does not exist");

  testing::internal::CaptureStdout();
  h->answer_file(dir.file("garbage.kxl"));
  send(kit::msg_command, 0, tessaryne::cmd_open);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(tessaryne::instrm_loaded);
  // Nothing of the refused file came in: the distance of the instrument
  // before, and the pixel counts the re-initialisation gives.
  EXPECT_EQ(tessaryne::lauediff.dist, ld.dist);
  EXPECT_EQ(tessaryne::lauediff.np_h, 4000);
  ASSERT_EQ(box_texts().size(), 1u);
  // The box has the whole message, the reason after a long file name too.
  EXPECT_EQ(box_texts()[0], "Opening " + dir.file("garbage.kxl") + ":\rError in file: " + dir.file("garbage.inf") +
                                ", pixels of the detector -2000 x 1000 out of range (2 to 65536 each, at most "
                                "67108864 in all)");
}

TEST_F(shell, ReinitialisingTwiceLeavesTheStateOfOnce) {
  struct snapshot {
    int32_t n_img, img_n, nrow, ncol, main_win_foc, np_h, np_v, circl_siz, fnd2;
    bool flags[8];
    std::string status;
    bool operator==(const snapshot& o) const {
      return n_img == o.n_img && img_n == o.img_n && nrow == o.nrow && ncol == o.ncol &&
             main_win_foc == o.main_win_foc && np_h == o.np_h && np_v == o.np_v && circl_siz == o.circl_siz &&
             fnd2 == o.fnd2 && std::equal(std::begin(flags), std::end(flags), std::begin(o.flags)) &&
             status == o.status;
    }
  };
  const auto take = [] {
    using namespace tessaryne;
    return snapshot{n_img, img_n, nrow, ncol, main_win_foc, lauediff.np_h, lauediff.np_v, circl_siz, fnd_param[1],
                    {orient_known, instrm_loaded, cell_loaded, struc_fact_new, img_opn, just_resized_win, resiz,
                     fpicd},
                    harness::status(0, 1)};
  };
  tessaryne::n_img = 7;
  tessaryne::data2d.allocate(4, 5, 2);
  tessaryne::orient_known = true;
  tessaryne::initializetessaryne();
  const snapshot once = take();
  tessaryne::initializetessaryne();
  EXPECT_TRUE(take() == once);
  EXPECT_EQ(once.n_img, 0);
  EXPECT_EQ(once.np_h, 4000);
  EXPECT_EQ(once.np_v, 2000);
  EXPECT_EQ(once.fnd2, 8);
  EXPECT_TRUE(once.flags[3]) << "struc_fact_new";
  EXPECT_FALSE(tessaryne::data2d.allocated());
}

// ---- contrast -------------------------------------------------------------------------------

TEST_F(shell, ContrastStateFromTheImagesAndTheSettings) {
  tessaryne::initsettings();
  struct row {
    int32_t lo, hi;  // counts of the loaded images; lo > hi: none loaded
    int32_t cmin, cmax;
    float i_min, i_max;
    int32_t min_c, max_c;
    float x_contr;
  };
  const row rows[] = {
      {1, 0, 0, 65535, 0.0f, 1.0f, 0, 65535, 0.5f},
      {1, 0, 0, 0, 0.0f, 0.12f, 0, 7864, 0.06f},
      {100, 1100, 0, 600, -0.1f, 0.5f, -10, 550, 0.2f},
  };
  for (const row& r : rows) {
    tessaryne::data2d.release();
    if (r.lo <= r.hi) {
      tessaryne::data2d.allocate(2, 3, 1);
      std::span<int32_t> all = tessaryne::data2d.all();
      std::fill(all.begin(), all.end(), (r.lo + r.hi) / 2);
      all[0] = r.lo;
      all[5] = r.hi;
    }
    tessaryne::setting(tessaryne::set_contrast_min).int_value = r.cmin;
    tessaryne::setting(tessaryne::set_contrast_max).int_value = r.cmax;
    tessaryne::initialize_dialogs();
    EXPECT_FLOAT_EQ(tessaryne::i_min, r.i_min) << r.cmax;
    EXPECT_FLOAT_EQ(tessaryne::i_max, r.i_max) << r.cmax;
    EXPECT_EQ(tessaryne::min_contrast, r.min_c) << r.cmax;
    EXPECT_EQ(tessaryne::max_contrast, r.max_c) << r.cmax;
    EXPECT_FLOAT_EQ(tessaryne::x_contr, r.x_contr) << r.cmax;
    ASSERT_EQ(tessaryne::x_bz.size(), 21u);
    EXPECT_FLOAT_EQ(tessaryne::x_bz.front(), r.i_min);
    EXPECT_FLOAT_EQ(tessaryne::x_bz.back(), r.i_max);
    EXPECT_FLOAT_EQ(tessaryne::y_bz.back(), 1.0f);
  }
  // A stack of one count everywhere has no range, yet the curve stays finite.
  tessaryne::data2d.allocate(2, 2, 1);
  tessaryne::setting(tessaryne::set_contrast_max).int_value = 65535;
  tessaryne::initialize_dialogs();
  for (float v : tessaryne::x_bz) EXPECT_TRUE(std::isfinite(v));
  tessaryne::data2d.release();
}

}  // namespace
