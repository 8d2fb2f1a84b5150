// Dialogs: typed fields, ranges and the revert on leaving, real formats,
// radio groups, option lists, grids, the modal loop and harmless calls on
// dialogs that are not loaded.
#include <string>
#include <utility>
#include <vector>

#include "fixture.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "kit/input.hpp"
#include "kit/messages.hpp"

namespace kit_test {
namespace {

using headless::harness;

class dialog_fields : public kit_fixture {
 protected:
  void SetUp() override {
    kit_fixture::SetUp();
    WMessageEnable(msg_field_changed, 1);
    WDialogLoad(test_dialog);
    WDialogShow(dialog_centred, dialog_centred, 0, dialog_semi_modeless);
  }
  int32_t get_int(int32_t f) {
    int32_t v = -999;
    WDialogGetInteger(f, v);
    return v;
  }
};

// Whatever is refused is said beside the field, with the value kept; a text
// that stands takes the note away.
TEST_F(dialog_fields, an_out_of_range_integer_keeps_its_previous_value_when_left) {
  struct row {
    const char* typed;
    const char* shown;
    int32_t value;
    const char* note;
  };
  const row rows[] = {
      {"7", "7", 7, ""},                                                       // inside the range
      {"11", "7", 7, "11 is above the largest value allowed, 10: 7 kept"},    // back to the last valid value
      {"0", "7", 7, "0 is below the smallest value allowed, 1: 7 kept"},
      {"10", "10", 10, ""},                                                    // the bound itself counts
      {"abc", "10", 10, "\"abc\" is not a number: 10 kept"},
      {"nan", "10", 10, "\"nan\" is not a number: 10 kept"},
      {"", "10", 10, "The field needs a number: 10 kept"},
      {"3 4", "10", 10, "\"3 4\" is not a number: 10 kept"},                  // two numbers
      {"2.5", "10", 10, "2.5 is not a whole number: 10 kept"},
      {"99999999999", "10", 10, "99999999999 is too large for the field: 10 kept"},
      {" 2 ", " 2 ", 2, ""},  // blanks around one number
  };
  for (const row& r : rows) {
    h.type(test_dialog, f_int, r.typed);
    h.play_all();
    EXPECT_EQ(harness::field_text(test_dialog, f_int), r.shown) << "typed " << r.typed;
    EXPECT_EQ(get_int(f_int), r.value) << "typed " << r.typed;
    EXPECT_EQ(harness::note(test_dialog), r.note) << "typed " << r.typed;
  }
}

// A note goes when the user types into its field again or the program puts
// another value there, and a dialog shows one note at a time.
TEST_F(dialog_fields, a_note_lasts_until_its_field_changes) {
  h.type(test_dialog, f_int, "x");
  h.play_all();
  EXPECT_EQ(harness::note(test_dialog, f_int), "\"x\" is not a number: 5 kept");
  EXPECT_EQ(harness::note(test_dialog, f_fixed), "");
  WDialogPutInteger(f_int, 5);  // the same value: the note stays
  EXPECT_NE(harness::note(test_dialog), "");
  WDialogPutInteger(f_int, 6);
  EXPECT_EQ(harness::note(test_dialog), "");

  h.type(test_dialog, f_int, "x");
  h.play_all();
  ASSERT_TRUE(user_edit_text(test_dialog, f_int, "8"));
  EXPECT_EQ(harness::note(test_dialog), "") << "typing answers the note";

  WDialogPutNote(f_fixed, "3.5 is used");
  h.type(test_dialog, f_int, "0");
  h.play_all();
  EXPECT_EQ(harness::note(test_dialog, f_int), "0 is below the smallest value allowed, 1: 6 kept");
  EXPECT_EQ(harness::note(test_dialog, f_fixed), "") << "the newer note replaces the older";
  WDialogPutNote(f_int, "");
  EXPECT_EQ(harness::note(test_dialog), "");
  // A value the program put outside the range, left as it is, is the
  // program's: passing through the field refuses nothing.
  WDialogPutInteger(f_int, 0);
  ASSERT_TRUE(user_leave_field(test_dialog, f_int, f_text));
  EXPECT_EQ(harness::note(test_dialog), "");
  int32_t v = -1;
  WDialogGetInteger(f_int, v);
  EXPECT_EQ(v, 0);
  WDialogPutNote(f_fixed, "kept");
  WDialogHide();
  EXPECT_EQ(harness::note(test_dialog), "") << "a hidden dialog shows no note";
}

TEST_F(dialog_fields, leaving_a_field_sends_left_and_entered_fields) {
  h.type(test_dialog, f_int, "4", f_text);
  int32_t kind = 0;
  win_message m;
  WMessage(kind, m);
  EXPECT_EQ(kind, msg_field_changed);
  EXPECT_EQ(m.win, test_dialog);
  EXPECT_EQ(m.value1, f_int);
  EXPECT_EQ(m.value2, f_text);
  // A check box changes in place and reports itself as both.
  h.check(test_dialog, f_check, true);
  WMessage(kind, m);
  EXPECT_EQ(m.value1, f_check);
  EXPECT_EQ(m.value2, f_check);
}

TEST_F(dialog_fields, range_set_at_run_time_takes_effect) {
  WDialogPutInteger(f_free_int, 3);
  WDialogRangeInteger(f_free_int, 0, 4);
  h.type(test_dialog, f_free_int, "5");
  h.play_all();
  EXPECT_EQ(get_int(f_free_int), 3);
  h.type(test_dialog, f_free_int, "-12");
  h.play_all();
  EXPECT_EQ(get_int(f_free_int), 3);
  h.type(test_dialog, f_free_int, "4");
  h.play_all();
  EXPECT_EQ(get_int(f_free_int), 4);
}

TEST_F(dialog_fields, reals_show_in_their_format) {
  struct row {
    int32_t field;
    double value;
    const char* format;
    const char* shown;
  };
  const row rows[] = {
      {f_fixed, 3.5, "", "     3.5"},
      {f_general, 0.001, "", "    0.10000E-02"},
      {f_general, 12.5, "", "     12.500    "},
      {f_general, 3.5, "(F8.1)", "     3.5"},
      {f_general, 1.0e-6, "(1pe12.5)", " 1.00000E-06"},
      // Too wide for the fixed format: exponent form in the same width.
      {f_fixed, 123456789.0, "", "1.23E+08"},
      {f_fixed, -1.0e30, "", "-1.0E+30"},
      {f_general, 1.0e30, "(F5.1)", "1E+30"},
  };
  for (const row& r : rows) {
    WDialogPutReal(r.field, r.value, r.format);
    EXPECT_EQ(harness::field_text(test_dialog, r.field), r.shown) << r.value << " " << r.format;
  }
}

TEST_F(dialog_fields, reals_read_back_what_the_field_shows) {
  WDialogPutReal(f_fixed, 2.46);
  float v = 0.0f;
  WDialogGetReal(f_fixed, v);
  EXPECT_FLOAT_EQ(v, 2.5f);
  h.type(test_dialog, f_fixed, "1.25e1");
  h.type(test_dialog, f_fixed, "1,5");
  h.play_all();
  EXPECT_EQ(harness::field_text(test_dialog, f_fixed), "1.25e1");
  double d = 0.0;
  WDialogGetReal(f_fixed, d);
  EXPECT_DOUBLE_EQ(d, 12.5);
  // A real range: at least zero.
  WDialogRangeReal(f_general, 0.0, 1.0e300);
  WDialogPutReal(f_general, 1.0);
  h.type(test_dialog, f_general, "-0.5");
  h.play_all();
  WDialogGetReal(f_general, d);
  EXPECT_DOUBLE_EQ(d, 1.0);
  EXPECT_EQ(harness::note(test_dialog), "-0.5 is below the smallest value allowed, 0: 1.0000 kept");
  // A number with no finite value is no number a field can hold.
  h.type(test_dialog, f_general, "1e999");
  h.type(test_dialog, f_fixed, "inf");
  h.play_all();
  WDialogGetReal(f_general, d);
  EXPECT_DOUBLE_EQ(d, 1.0);
  EXPECT_EQ(harness::field_text(test_dialog, f_fixed), "1.25e1");
  EXPECT_EQ(harness::note(test_dialog), "\"inf\" is not a number: 1.25e1 kept");
}

TEST_F(dialog_fields, texts_captions_and_length_limits) {
  std::string t;
  WDialogGetString(f_text, t);
  EXPECT_EQ(t, "abc");
  WDialogPutString(f_text, "abcdefgh");
  WDialogGetString(f_text, t);
  EXPECT_EQ(t, "abcde");
  h.type(test_dialog, f_text, "123456789");
  h.play_all();
  EXPECT_EQ(harness::field_text(test_dialog, f_text), "12345");
  WDialogPutString(f_ok, "Resume");
  EXPECT_EQ(harness::field_text(test_dialog, f_ok), "Resume");
}

TEST_F(dialog_fields, radio_groups_and_check_boxes) {
  int32_t pos = -1;
  WDialogGetRadioButton(f_radio_a, pos);
  EXPECT_EQ(pos, 2);  // B starts checked
  WDialogGetRadioButton(f_radio_d, pos);
  EXPECT_EQ(pos, 1);  // a group without a checked button starts on its first
  WDialogPutRadioButton(f_radio_d);
  WDialogGetRadioButton(f_radio_c, pos);
  EXPECT_EQ(pos, 2);
  WDialogGetRadioButton(f_radio_a, pos);
  EXPECT_EQ(pos, 2);  // the other group is untouched
  h.radio(test_dialog, f_radio_a);
  h.play_all();
  WDialogGetRadioButton(f_radio_b, pos);
  EXPECT_EQ(pos, 1);
  int32_t st = -1;
  WDialogGetCheckBox(f_check, st);
  EXPECT_EQ(st, unchecked);
  WDialogPutCheckBox(f_check, 1);
  WDialogGetCheckBox(f_check, st);
  EXPECT_EQ(st, checked);
}

TEST_F(dialog_fields, option_lists_track_bars_and_progress_bars) {
  int32_t opt = -1;
  std::string text;
  WDialogGetMenu(f_combo, opt, text);
  EXPECT_EQ(opt, 2);
  EXPECT_EQ(text, "two");
  WDialogPutOption(f_combo, 3);
  WDialogGetMenu(f_combo, opt);
  EXPECT_EQ(opt, 3);
  const std::vector<std::string> filled{"x-offset", "z-offset"};
  WDialogPutMenu(f_combo, filled, 1);
  WDialogGetMenu(f_combo, opt, text);
  EXPECT_EQ(text, "x-offset");
  h.option(test_dialog, f_combo, 2);
  h.play_all();
  WDialogGetMenu(f_combo, opt);
  EXPECT_EQ(opt, 2);

  int32_t pos = -1;
  WDialogPutTrackbar(f_track, -5);
  WDialogGetTrackbar(f_track, pos);
  EXPECT_EQ(pos, 0);
  WDialogPutTrackbar(f_bare_track, 7);
  WDialogGetTrackbar(f_bare_track, pos);
  EXPECT_EQ(pos, 1);  // a track bar with no row has the range 0 to 1

  WDialogPutProgressBar(f_progress, 150);
  EXPECT_EQ(harness::field(test_dialog, f_progress)->progress, 100);
}

TEST_F(dialog_fields, disabled_and_hidden_fields_take_no_gestures) {
  WDialogFieldState(f_cancel, field_disabled);
  EXPECT_EQ(harness::field_state(test_dialog, f_cancel), field_disabled);
  h.push(test_dialog, f_cancel);
  EXPECT_THROW(h.play_all(), headless::gesture_refused);
  WDialogFieldState(f_int, field_hidden);
  h.type(test_dialog, f_int, "3");
  EXPECT_THROW(h.play_all(), headless::gesture_refused);
  WDialogFieldState(f_int, field_read_only);
  h.type(test_dialog, f_int, "3");
  EXPECT_THROW(h.play_all(), headless::gesture_refused);
}

TEST_F(dialog_fields, grids_take_their_column_types_from_the_template) {
  const field_model* g = harness::field(test_dialog, f_grid);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->column_headings, (std::vector<std::string>{"kx", "harm", "mult"}));
  WGridRows(f_grid, 4);
  WGridPutReal(f_grid, 1, 4, 0.5);
  WGridPutInteger(f_grid, 2, 4, 3);
  WGridPutCheckBox(f_grid, 3, 4, 1);
  float x = 0.0f;
  int32_t n = 0, c = 0;
  WGridGetReal(f_grid, 1, 4, x);
  WGridGetInteger(f_grid, 2, 4, n);
  WGridGetCheckBox(f_grid, 3, 4, c);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(c, 1);
  // Outside the grid nothing happens and nothing is written.
  n = -7;
  WGridGetInteger(f_grid, 2, 5, n);
  EXPECT_EQ(n, -7);
  h.grid(test_dialog, f_grid, 2, 1, "9");
  h.play_all();
  WGridGetInteger(f_grid, 2, 1, n);
  EXPECT_EQ(n, 9);
}

TEST_F(dialog_fields, the_close_box_sends_button_two) {
  h.close_dialog(test_dialog);
  int32_t kind = 0;
  win_message m;
  WMessage(kind, m);
  EXPECT_EQ(kind, msg_push_button);
  EXPECT_EQ(m.value1, button_cancel);
  EXPECT_EQ(m.win, test_dialog);
}

using dialog_lifecycle = kit_fixture;

TEST_F(dialog_lifecycle, select_and_unload_of_a_dialog_not_loaded_are_harmless) {
  WDialogSelect(test_dialog);
  WDialogUnload(test_dialog);
  WDialogUnload();
  WDialogHide();
  int32_t v = 42;
  WDialogGetInteger(f_int, v);
  EXPECT_EQ(v, 42);
  WDialogPutInteger(f_int, 1);
  EXPECT_NE(WInfoError(error_last), 0);
  EXPECT_EQ(WInfoError(error_last), 0);  // the query resets it
  // A dialog that is not in the tables does not load.
  WDialogLoad(999);
  EXPECT_FALSE(harness::dialog_loaded(999));
  EXPECT_EQ(WInfoDialog(info_current_dialog), 0);
}

TEST_F(dialog_lifecycle, loading_again_gives_a_fresh_copy_and_unload_ends_it) {
  WDialogLoad(test_dialog);
  WDialogPutInteger(f_int, 9);
  WDialogLoad(test_dialog);
  int32_t v = 0;
  WDialogGetInteger(f_int, v);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(WInfoDialog(info_current_dialog), test_dialog);
  WDialogUnload(test_dialog);
  EXPECT_FALSE(harness::dialog_loaded(test_dialog));
  EXPECT_EQ(WInfoDialog(info_current_dialog), 0);
}

// A window the user put aside comes back there when it is shown again at
// the default place: after it was unloaded, and after the kit started
// again (a job opened); a modal dialog, or one asked for at a place of its
// own, goes where it is asked; a place no monitor holds any more is not
// taken.
TEST_F(dialog_lifecycle, a_modeless_dialog_comes_back_where_the_user_put_it) {
  const auto shown_at = [](int32_t type, int32_t x = dialog_centred, int32_t y = dialog_centred) {
    WDialogLoad(test_dialog);
    WDialogShow(x, y, 0, type);
    const dialog_model& d = state().dialogs.at(test_dialog);
    const std::pair<int32_t, int32_t> at{d.x, d.y};
    WDialogUnload(test_dialog);
    return at;
  };
  const std::pair<int32_t, int32_t> centred = shown_at(dialog_modeless);
  int32_t x = 0, y = 0;
  EXPECT_FALSE(WDialogKeptPlace(test_dialog, x, y));
  WDialogLoad(test_dialog);
  WDialogShow(dialog_centred, dialog_centred, 0, dialog_modeless);
  h.move_dialog(test_dialog, 1500, 40).play_all();
  WDialogUnload(test_dialog);
  EXPECT_EQ(shown_at(dialog_modeless), (std::pair<int32_t, int32_t>{1500, 40}));
  WInitialise();
  WindowOpen({.width = 400, .height = 300, .title = "Test"});
  EXPECT_EQ(shown_at(dialog_modeless), (std::pair<int32_t, int32_t>{1500, 40}));
  EXPECT_EQ(shown_at(dialog_modeless, 10, 20), (std::pair<int32_t, int32_t>{10, 20}));
  h.push(test_dialog, f_ok);
  EXPECT_EQ(shown_at(dialog_modal), centred);
  // On one monitor of 1280 x 1024 the place of before is off the screen.
  h.monitors = {{0, 0, 1280, 1024}};
  EXPECT_EQ(shown_at(dialog_modeless), centred);
  EXPECT_FALSE(WDialogKeptPlace(test_dialog, x, y));
}

TEST_F(dialog_lifecycle, a_modal_dialog_returns_after_a_push_button) {
  WDialogLoad(test_dialog);
  h.type(test_dialog, f_int, "8").key(0, 'k').push(test_dialog, f_ok);
  WDialogShow(dialog_centred, dialog_centred, 0, dialog_modal);
  EXPECT_EQ(WInfoDialog(info_exit_button), f_ok);
  EXPECT_TRUE(harness::dialog_loaded(test_dialog));
  EXPECT_EQ(harness::dialog_shown(test_dialog), 0);
  int32_t v = 0;
  WDialogGetInteger(f_int, v);
  EXPECT_EQ(v, 8);
  // The main window's key waited in the queue.
  int32_t kind = 0;
  win_message m;
  WMessage(kind, m);
  EXPECT_EQ(kind, msg_key_down);
}

TEST_F(dialog_lifecycle, a_local_loop_whose_script_runs_dry_fails_instead_of_hanging) {
  WDialogLoad(test_dialog);
  h.type(test_dialog, f_int, "8");
  EXPECT_THROW(WDialogShow(dialog_centred, dialog_centred, 0, dialog_modal), headless::script_dry);
  WDialogShow(dialog_centred, dialog_centred, 0, dialog_semi_modeless);
  int32_t kind = 0;
  win_message m;
  EXPECT_THROW(
      {
        for (;;) {
          WMessage(kind, m);
          if (kind == msg_push_button) break;
        }
      },
      headless::script_dry);
}

// With no display nothing can press a button: the modal loop ends as if the
// dialog were cancelled, and the program's own loop then gets a close request.
TEST(null_backend, a_modal_dialog_is_cancelled_instead_of_waiting_for_ever) {
  use_backend(nullptr);
  register_resources(tables().tables);
  WInitialise();
  WindowOpen({.width = 400, .height = 300, .title = "Test"});
  WDialogLoad(test_dialog);
  WDialogShow(dialog_centred, dialog_centred, 0, dialog_modal);
  EXPECT_EQ(WInfoDialog(info_exit_button), button_cancel);
  int32_t kind = 0;
  win_message m;
  WMessage(kind, m);
  EXPECT_EQ(kind, msg_close_request);
  EXPECT_EQ(m.win, main_window);
  WindowClose();
}

TEST_F(dialog_lifecycle, message_boxes_and_choosers_record_their_answers) {
  h.answer_box(answer_second).answer_file("/tmp/a.kxl").cancel_file();
  WMessageBox(mb_yes_no, icon_question, 1, "Do you want to quit Tessaryne?", "Information Message");
  EXPECT_EQ(WInfoDialog(info_common_exit), answer_second);
  WMessageBox(mb_ok, icon_information, 1, "No answer scripted", "Information Message");
  EXPECT_EQ(WInfoDialog(info_common_exit), answer_first);
  std::string name = " ";
  WSelectFile("KXL files|*.kxl|", 136, name, "Open KXL-File");
  EXPECT_EQ(WInfoDialog(info_common_exit), 1);
  EXPECT_EQ(name, "/tmp/a.kxl");
  WSelectFile("KXL files|*.kxl|", 136, name, "Open KXL-File");
  EXPECT_EQ(WInfoDialog(info_common_exit), 2);
  EXPECT_EQ(name, "/tmp/a.kxl");
  const auto& rec = harness::common_dialogs();
  ASSERT_EQ(rec.size(), 4u);
  EXPECT_EQ(rec[0].text, "Do you want to quit Tessaryne?");
  EXPECT_EQ(rec[0].title, "Information Message");
  EXPECT_EQ(rec[0].buttons, mb_yes_no);
  EXPECT_EQ(rec[2].filter, "KXL files|*.kxl|");
}

}  // namespace
}  // namespace kit_test

TEST(MessageLines, LongLinesBrokenAtBlanksIntoLinesOfAboutEqualLength) {
  // The note the refinement shows when it holds the detector's tilt.
  const std::string note =
      "=> All peak sets were taken at one spindle angle: a turn of the crystal about the beam cannot be told from a "
      "tilt of the detector about it. Tilt_y_offset is held at its starting value 0.00000 (refine it from images at "
      "two spindle angles or more)";
  const std::string shown = kit::message_lines("The refinement converged.\r" + note + "\r\nshort\nlast");
  std::vector<std::string> lines;
  for (std::size_t at = 0;;) {
    const std::size_t end = shown.find('\n', at);
    lines.push_back(shown.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.front(), "The refinement converged.");
  EXPECT_EQ(lines[lines.size() - 2], "short");
  EXPECT_EQ(lines.back(), "last");
  std::string joined;
  std::size_t shortest = note.size(), longest = 0;
  for (std::size_t k = 1; k + 2 < lines.size(); ++k) {
    joined += (k == 1 ? "" : " ") + lines[k];
    shortest = std::min(shortest, lines[k].size());
    longest = std::max(longest, lines[k].size());
  }
  EXPECT_EQ(joined, note) << "every word kept, in order";
  EXPECT_LE(longest, kit::message_width);
  EXPECT_GE(shortest, longest / 2) << "no short last piece";
  // A line without a blank stays whole; short texts are unchanged.
  const std::string word(300, 'x');
  EXPECT_EQ(kit::message_lines(word), word);
  EXPECT_EQ(kit::message_lines("Do you want to quit?\rReally?"), "Do you want to quit?\nReally?");
  EXPECT_EQ(kit::message_lines(""), "");
}
