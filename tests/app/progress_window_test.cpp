// tests/app/progress_window_test.cpp: the two bars of the progress window
// and its polling for Pause and Cancel.
#include "app/progress_window.hpp"
#include "shell_fixture.hpp"

namespace {

using kit::headless::harness;
using shell_test::shell;
using tessaryne::dlg_progress;

// The repaint hook is a plain function, so the count it keeps lives outside
// the test, zeroed by every test's set-up (not once per process, which a
// repeated run would see).
int repaints = 0;

class progress : public shell {
 protected:
  void SetUp() override {
    shell::SetUp();
    repaints = 0;
    open_window();
    w.main_text = "Peak search (threshold) of all images";
    w.sub_text = "Image 1";
    w.parts = 3;
    w.progressshow();
  }
  static int32_t bar(int32_t field) { return harness::field(dlg_progress, field)->progress; }
  tessaryne::progresswindow w;
};

TEST_F(progress, BarsFollowThePartsAndTheValue) {
  EXPECT_EQ(harness::dialog_shown(dlg_progress), kit::dialog_semi_modeless);
  EXPECT_EQ(harness::field_text(dlg_progress, tessaryne::fld_progress_main), "Peak search (threshold) of all i")
      << "cut to 32 characters";
  struct row {
    int32_t parts, part, value, overall;
  };
  const row rows[] = {
      {3, 1, 60, 20}, {3, 2, 0, 50}, {3, 3, 0, 100}, {3, 3, 90, 100}, {1, 1, 45, 45}, {4, 2, 99, 57},
  };
  for (const row& r : rows) {
    w.parts = r.parts;
    w.part = r.part;
    w.progressupdate(r.value);
    EXPECT_EQ(bar(tessaryne::fld_progress_overall), r.overall) << r.parts << " " << r.part << " " << r.value;
    EXPECT_EQ(bar(tessaryne::fld_progress_part), r.value);
  }
  w.parts = 3;
  w.part = 1;
  w.progressupdate(30);
  w.progressadd(30);
  EXPECT_EQ(w.value, 60);
  EXPECT_EQ(bar(tessaryne::fld_progress_overall), 20);
  w.progressnextpart("Image 2");
  EXPECT_EQ(w.part, 2);
  EXPECT_EQ(bar(tessaryne::fld_progress_part), 0);
  EXPECT_EQ(bar(tessaryne::fld_progress_overall), 50);
  EXPECT_EQ(harness::field_text(dlg_progress, tessaryne::fld_progress_sub), "Image 2");
  w.progresssetstopstate(false);
  EXPECT_EQ(harness::field_state(dlg_progress, kit::button_cancel), kit::field_disabled);
  w.progresshide();
  EXPECT_FALSE(harness::dialog_loaded(dlg_progress));
}

TEST_F(progress, PollingServesPauseAndCancel) {
  const int32_t pause = tessaryne::fld_progress_pause;
  EXPECT_FALSE(w.progressteststate()) << "nothing pending";

  h->expose(0);
  h->play_one();
  EXPECT_FALSE(w.progressteststate()) << "other messages go on";
  int32_t kind = 0;
  kit::win_message m;
  kit::WMessagePeek(kind, m);
  EXPECT_EQ(kind, kit::msg_none) << "and are lost";
  // An expose taken by the poll repaints the window under the dialog.
  w.repaint = [] { ++repaints; };
  h->expose(0);
  h->play_one();
  EXPECT_FALSE(w.progressteststate());
  EXPECT_EQ(repaints, 1);
  w.repaint = nullptr;

  h->push(dlg_progress, kit::button_cancel);
  h->play_one();
  EXPECT_TRUE(w.progressteststate());

  // Pause, a message that is dropped, then Pause again: go on.
  h->push(dlg_progress, pause).then([&] {
    EXPECT_EQ(harness::field_text(dlg_progress, pause), "Resume");
  }).expose(0).push(dlg_progress, pause);
  h->play_one();
  EXPECT_FALSE(w.progressteststate());
  EXPECT_EQ(harness::field_text(dlg_progress, pause), "Pause");

  // Pause, then Cancel: stop, and the button still reads Resume.
  h->push(dlg_progress, pause).push(dlg_progress, kit::button_cancel);
  h->play_one();
  EXPECT_TRUE(w.progressteststate());
  EXPECT_EQ(harness::field_text(dlg_progress, pause), "Resume");
  EXPECT_EQ(h->pending(), 0u);
}

}  // namespace
