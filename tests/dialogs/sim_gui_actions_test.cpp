// The small actions of the slider state: the spindle slider window, saving
// the orientation, the multiplicity toggle, the editor command line and the
// polling reader.
#include <cmath>

#include "app/resources/dialog_fields.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs_fixture.hpp"
#include "kit/dialogs.hpp"

namespace fields = tessaryne::fields;

namespace simdialogs_test {
namespace {

TEST_F(simdialogs, SpindleUpdatePutsAOneDegreeWindowAroundTheAngle) {
  struct row {
    float angle;
    int32_t lower, upper, position;
  };
  const row rows[] = {{37.26f, 37, 38, 26}, {-0.5f, -1, 0, 50}, {0.0f, 0, 1, 0}, {359.99f, 359, 360, 99}};
  kit::WDialogLoad(106);
  for (const row& r : rows) {
    SCOPED_TRACE(r.angle);
    spindle_update(r.angle);
    int32_t lower = 0, upper = 0, position = 0;
    kit::WDialogGetInteger(fields::orienting_angles::spindle_lower, lower);
    kit::WDialogGetInteger(fields::orienting_angles::spindle_upper, upper);
    kit::WDialogGetTrackbar(fields::orienting_angles::spindle_slider, position);
    EXPECT_EQ(lower, r.lower);
    EXPECT_EQ(upper, r.upper);
    EXPECT_EQ(position, r.position);
  }
  // Without an angle the typed value is used.
  kit::WDialogPutReal(fields::orienting_angles::spindle, 12.75);
  spindle_update();
  int32_t position = 0, lower = 0;
  kit::WDialogGetTrackbar(fields::orienting_angles::spindle_slider, position);
  kit::WDialogGetInteger(fields::orienting_angles::spindle_lower, lower);
  EXPECT_EQ(lower, 12);
  EXPECT_EQ(position, 75);
  kit::WDialogUnload(106);
}

TEST_F(simdialogs, SaveOrientKeepsTheAnglesAsTheImagesOrientation) {
  img_n = 2;
  curr_u_angles = {10.0f, 20.0f, 30.0f};
  curr_orient = {1.0f, 2.0f, 3.0f};
  kxl_file_cond.fill(0);
  orient_known = false;
  dummy_image = true;
  testing::internal::CaptureStdout();
  save_orient();
  const std::string out = testing::internal::GetCapturedStdout();
  dummy_image = false;
  EXPECT_EQ(out, "=> Saving (phi_x ,phi_y ,phi_z):    1.0000   2.0000   3.0000\n");
  EXPECT_EQ(kxl_file_cond[0], 1);
  EXPECT_EQ(orient_img_n, 2);
  EXPECT_EQ(saved_u_angles, curr_u_angles);
  EXPECT_TRUE(orient_known);
}

TEST_F(simdialogs, MultiplicityToggleFlipsTheMarksAndTheCheckMark) {
  multiplicity_mark = 0;
  show_multip = true;
  show_multiplicity_on_off();
  EXPECT_FALSE(show_multip);
  EXPECT_EQ(kit::WMenuGetState(40122, kit::menu_checked), 1);
  show_multiplicity_on_off();
  EXPECT_TRUE(show_multip);
  EXPECT_EQ(kit::WMenuGetState(40122, kit::menu_checked), 0);
}

// The file name is one argument whatever it holds: quotes, blanks or shell
// characters in it never reach a command interpreter.
TEST_F(simdialogs, EditorCommandKeepsTheFileOneArgument) {
  struct row {
    const char* editor;
    const char* file;
    std::vector<std::string> want;
  };
  const row rows[] = {
      {"/usr/bin/gedit  ", "notes.txt  ", {"/usr/bin/gedit", "notes.txt"}},
      {"/opt/My Editor/ed", "a b.kxl", {"/opt/My Editor/ed", "a b.kxl"}},
      {"\"/opt/My Editor/ed\" -n", "x\"; rm -rf ~; \".kxl", {"/opt/My Editor/ed", "-n", "x\"; rm -rf ~; \".kxl"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.editor);
    EXPECT_EQ(editor_command(r.editor, r.file), r.want);
  }
}

// The built-in editor: the file shows in the one child window, which holds
// the program until it is closed itself (a close request of the main
// window, a key or a command does not end it); then the program goes on.
TEST_F(simdialogs, BuiltInEditorHoldsTheProgramUntilItsOwnWindowCloses) {
  setting(set_editor_path).text_value.clear();
  const int32_t editor = kit::state().next_child;
  std::string shown;
  h.close(kit::main_window)
      .key(kit::main_window, kit::key_right)
      .command(40083)
      .then([&] {
        EXPECT_EQ(ic_editor, editor);
        const kit::window_model& w = kit::state().windows.at(editor);
        EXPECT_EQ(w.title, "Morvatine Editor");
        shown = w.edited_file;
      })
      .close(editor)
      .command(40083);
  prog_editor("notes.txt  ");
  EXPECT_EQ(shown, "notes.txt");
  EXPECT_EQ(ic_editor, -1);
  EXPECT_FALSE(kit::state().windows.count(editor));
  // The next command is the program's again.
  int32_t kind = 0;
  kit::win_message m;
  kit::WMessage(kind, m);
  EXPECT_EQ(kind, kit::msg_command);
  EXPECT_EQ(m.value1, 40083);
}

TEST_F(simdialogs, PollingReaderBlocksAfterFiveEmptyPolls) {
  cycle_times = 5;
  int32_t kind = 0;
  kit::win_message message;
  for (int i = 0; i < 5; ++i) {
    handling_of_one_or_several_events(kind, message);
    EXPECT_EQ(kind, kit::msg_none);
  }
  EXPECT_EQ(cycle_times, 0);
  h.command(40083);
  handling_of_one_or_several_events(kind, message);
  EXPECT_EQ(kind, kit::msg_command);
  EXPECT_EQ(message.value1, 40083);
  EXPECT_EQ(cycle_times, 5);
}

}  // namespace
}  // namespace simdialogs_test
