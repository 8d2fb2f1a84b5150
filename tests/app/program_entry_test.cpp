// tests/app/program_entry_test.cpp: the family directories from the
// environment, and the program's run on the headless kit from the main
// window to the confirmed quit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/message_loop.hpp"
#include "app/program_entry.hpp"
#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/headless/harness.hpp"
#include "kit/model.hpp"
#include "kit/windows.hpp"

namespace {

// Sets or removes an environment variable for one test and puts back what
// was there before.
class scoped_env {
 public:
  scoped_env(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~scoped_env() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(FamilyDirectories, FromTheEnvironment) {
  const std::optional<std::string> unset;
  struct row {
    std::optional<std::string> morvatine, pardovin;
    const char* dir;
    const char* docs;
    const char* why;
  };
  const row rows[] = {
      {"/opt/suite", unset, "/opt/suite/", "/opt/suite/Docs/", "a slash appended"},
      {"/opt/suite/", unset, "/opt/suite/", "/opt/suite/Docs/", "a closing slash kept"},
      {"/opt/suite  ", unset, "/opt/suite/", "/opt/suite/Docs/", "trailing blanks dropped"},
      {unset, "/usr/local/pardovin", "/usr/local/pardovin/", "/usr/local/pardovin/Docs/", "the second name"},
      {"/opt/suite", "/usr/local/pardovin", "/opt/suite/", "/opt/suite/Docs/", "the first name wins"},
      {"", "/usr/local/pardovin", "/usr/local/pardovin/", "/usr/local/pardovin/Docs/", "empty counts as unset"},
      {"   ", "/p", "/p/", "/p/Docs/", "blanks count as unset"},
      {"/", unset, "/", "/Docs/", "the root"},
      {unset, unset, "", "", "neither set"},
      {unset, "  ", "", "", "neither has a value"},
  };
  for (const row& r : rows) {
    scoped_env m("MORVATINE", r.morvatine);
    scoped_env p("PARDOVIN", r.pardovin);
    tessaryne::morvatine_directory = "left over";
    tessaryne::var_docs = "left over";
    tessaryne::set_family_directories();
    EXPECT_EQ(tessaryne::morvatine_directory, r.dir) << r.why;
    EXPECT_EQ(tessaryne::var_docs, r.docs) << r.why;
  }
}

// The items of the File menu, with the separators.
std::vector<int32_t> file_menu() {
  std::vector<int32_t> ids;
  if (const kit::menu_node* file = kit::headless::harness::menu_item(40111))
    for (const kit::menu_node& n : file->children) ids.push_back(n.id);
  return ids;
}

TEST(ProgramRun, MainWindowThenQuitConfirmedOnTheSecondAsking) {
  kit::headless::harness h;
  tessaryne::register_resources();
  bool window_checked = false, still_open_after_no = false;
  h.then([&] {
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
     // One separator in front of Exit, after the last recent-file entry.
     const std::vector<int32_t> ids = file_menu();
     auto exit = std::find(ids.begin(), ids.end(), tessaryne::cmd_exit);
     ASSERT_NE(exit, ids.end());
     ASSERT_GE(exit - ids.begin(), 2);
     EXPECT_EQ(exit[-1], 0);
     EXPECT_EQ(exit[-2], 40126);
     window_checked = true;
   })
      .key(0, kit::key_escape)
      .then([] {
        // Escape placed the main window on the harness's 1920 x 1080 monitor.
        EXPECT_EQ(kit::WInfoWindow(kit::info_window_width), 1200);
        EXPECT_EQ(kit::WInfoWindow(kit::info_window_x), 340);
      })
      .command(40017)  // not served yet: no chooser opens
      .close(0)
      .then([&] {
        still_open_after_no = kit::state().windows.count(kit::main_window) == 1;
        EXPECT_EQ(kit::headless::harness::common_dialogs().size(), 1u);
      })
      .command(tessaryne::cmd_exit);
  h.answer_box(kit::answer_second).answer_box(kit::answer_first);

  EXPECT_EQ(tessaryne::run_tessaryne(), 0);

  EXPECT_TRUE(window_checked);
  EXPECT_TRUE(still_open_after_no) << "No goes on with the loop";
  EXPECT_EQ(kit::state().windows.count(kit::main_window), 0u) << "the main window is closed at the end";
  EXPECT_EQ(h.pending(), 0u);
  const auto& boxes = kit::headless::harness::common_dialogs();
  ASSERT_EQ(boxes.size(), 2u) << "one question per way out, nothing else";
  for (const kit::common_dialog_record& b : boxes) {
    EXPECT_EQ(b.what, "message box");
    EXPECT_EQ(b.text, "Do you want to quit Tessaryne?");
    EXPECT_EQ(b.title, "Information Message");
    EXPECT_EQ(b.buttons, kit::mb_yes_no);
    EXPECT_EQ(b.icon, kit::icon_question);
    EXPECT_EQ(b.default_button, 1);
  }
  EXPECT_EQ(boxes[0].answer, kit::answer_second);
  EXPECT_EQ(boxes[1].answer, kit::answer_first);
}

// The dispatcher alone: only a close request and File > Exit ask to quit,
// and the flag is cleared for every other message.
TEST(ProgramRun, LoopmessageSetsQuitOnlyForTheWaysOut) {
  struct row {
    int32_t kind, value1;
    bool quit;
  };
  const row rows[] = {
      {kit::msg_close_request, 0, true}, {kit::msg_command, tessaryne::cmd_exit, true},
      {kit::msg_command, 40017, false},  {kit::msg_key_down, 'q', false},
      {kit::msg_push_button, 2, false},  {kit::msg_timer, 1, false},
  };
  for (const row& r : rows) {
    tessaryne::itype = r.kind;
    tessaryne::message = {};
    tessaryne::message.value1 = r.value1;
    bool quit = !r.quit;
    tessaryne::loopmessage(quit);
    EXPECT_EQ(quit, r.quit) << "kind " << r.kind << " value " << r.value1;
  }
}

}  // namespace
