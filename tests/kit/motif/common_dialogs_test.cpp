// tests/kit/motif/common_dialogs_test.cpp: message boxes with their button
// sets and icons, the file chooser with "label|*.a;*.b|" filters and several
// files, the directory chooser and the colour chooser, each answered on its
// widgets from inside its own loop.
#include "fixture.hpp"  // first: GoogleTest before the X headers and their macros
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/Text.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "kit/common_dialogs.hpp"
#include "kit/graphics.hpp"
#include "tests/write_faults.hpp"

namespace kit_test {

namespace {

std::string xm_to_text(XmString s) {
  char* t = static_cast<char*>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
  std::string out = t ? t : "";
  XtFree(t);
  return out;
}

// A scratch directory with a few files, removed afterwards.
struct scratch {
  std::string dir;
  scratch() {
    char t[] = "/tmp/kit_motif_XXXXXX";
    dir = mkdtemp(t);
    for (const char* n : {"a.kxl", "b.KXL", "c.txt"}) std::ofstream(dir + "/" + n) << "x";
    mkdir((dir + "/sub").c_str(), 0700);
  }
  ~scratch() {
    for (const char* n : {"a.kxl", "b.KXL", "c.txt"}) unlink((dir + "/" + n).c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
  }
};

std::vector<std::string> list_items(Widget list) {
  XmStringTable items = nullptr;
  int count = 0;
  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(xm_to_text(items[i]));
  return out;
}

// Answers the next box or chooser with `step` once it is on screen and
// `ready` holds; should the step fail to close it, it is cancelled a second
// later rather than left to hang the test.
void answer(std::function<void()> step, std::function<bool()> ready = [] { return true; }) {
  auto shown = [ready = std::move(ready)] {
    return mt::common_dialog() && on_screen(XtParent(mt::common_dialog())) && ready();
  };
  when_ready(shown, [step = std::move(step)] {
    Widget answered = mt::common_dialog();
    step();
    // Only the dialog this step answered: a second later the next test may
    // have a dialog of its own open.
    mt::when_idle(
        [answered] {
          Widget box = mt::common_dialog();
          if (!box || box != answered) return;
          ADD_FAILURE() << "the dialog was left open";
          Widget cancel = XmIsFileSelectionBox(box) ? XmFileSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON)
                                                    : XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON);
          if (cancel) press(cancel);
        },
        1000);
  });
}

}  // namespace

class MotifCommonDialogs : public motif_fixture {};

TEST_F(MotifCommonDialogs, MessageBoxesShowTheirButtonsAndAnswer) {
  open_main_window(700, 300);
  struct row {
    int32_t buttons, icon;
    std::vector<std::string> labels;
    unsigned char press;  // the child pressed
    int32_t answer;
  };
  const row rows[] = {
      {kit::mb_ok, kit::icon_information, {"OK"}, XmDIALOG_OK_BUTTON, 1},
      {kit::mb_yes_no, kit::icon_question, {"Yes", "No"}, XmDIALOG_CANCEL_BUTTON, 2},
      {kit::mb_ok_cancel, kit::icon_exclamation, {"OK", "Cancel"}, XmDIALOG_OK_BUTTON, 1},
      {kit::mb_retry_cancel, kit::icon_stop, {"Retry", "Cancel"}, XmDIALOG_CANCEL_BUTTON, 2},
      {kit::mb_yes_no_cancel, kit::icon_question, {"Yes", "No", "Cancel"}, XmDIALOG_HELP_BUTTON, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.labels.front() + " set " + std::to_string(r.buttons));
    answer([&r] {
      std::string what;
      Widget box = mt::common_dialog(&what);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(what, "message box");
      const unsigned char kids[3] = {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON};
      for (std::size_t i = 0; i < 3; ++i) {
        Widget b = XmMessageBoxGetChild(box, kids[i]);
        EXPECT_EQ(XtIsManaged(b), i < r.labels.size());
        if (i < r.labels.size()) {
          EXPECT_EQ(label_of(b), r.labels[i]);
        }
      }
      // A carriage return in the text is a line break.
      XmString text = nullptr;
      XtVaGetValues(box, XmNmessageString, &text, nullptr);
      EXPECT_EQ(XmStringLineCount(text), 2);
      XmStringFree(text);
      if (r.buttons == kit::mb_yes_no) {
        mt::settle();
        save_screenshot(XtParent(box), "message_box.png");
      }
      press(XmMessageBoxGetChild(box, r.press));
    });
    kit::WMessageBox(r.buttons, r.icon, 1, "Do you want to quit Tessaryne?\rReally?", "Information Message");
    EXPECT_EQ(kit::WInfoDialog(kit::info_common_exit), r.answer);
    EXPECT_EQ(mt::common_dialog(), nullptr);
  }
}

// The editor's child window, as the program opens it for a file.
int32_t editor_window() {
  int32_t handle = 0;
  kit::WindowOpenChild(handle, {.flags = 0, .width = 640, .height = 480, .title = "Morvatine Editor"});
  return handle;
}

Widget editor_in(int32_t window) {
  Widget shell = mt::window_shell(window);
  return shell ? XtNameToWidget(shell, "*editor") : nullptr;
}

// The editor the window shows once asked to edit the file, null where it
// refused.
Widget edit_in(int32_t window, const std::string& file) {
  kit::WEditFile(file);
  return editor_in(window);
}

// The editor's window closed, and its closing seen through.
void close_editor(int32_t window) {
  kit::WindowCloseChild(window);
  mt::settle();
}

// Save of the editor on a disk that is full: a box names the file and the
// reason, the file keeps the text it had, nothing half written is left
// beside it, and the edited text stays in the editor to be saved later.
TEST_F(MotifCommonDialogs, EditorSaveOnAFullDiskKeepsTheFileAndSays) {
  open_main_window(700, 300);
  scratch s;
  const std::string file = s.dir + "/a.kxl";
  const int32_t child = editor_window();
  Widget editor = edit_in(child, file);
  ASSERT_NE(editor, nullptr);
  Widget text = XtNameToWidget(editor, "*text");
  Widget save = XtNameToWidget(editor, "*save");
  ASSERT_TRUE(text && save);
  const std::string edited = "TITLE edited\n" + std::string(4096, '!') + "\n";
  XmTextSetString(text, const_cast<char*>(edited.c_str()));
  const auto before = tess_test::names_in(s.dir);
  kit::raster box;
  {
    const tess_test::file_size_limit full(100);
    answer([&box] {
      mt::settle();
      EXPECT_TRUE(mt::capture(XtParent(mt::common_dialog()), box));  // kept once the disk has room
      press(XmMessageBoxGetChild(mt::common_dialog(), XmDIALOG_OK_BUTTON));
    });
    press(save);
  }
  std::string why;
  EXPECT_TRUE(kit::write_picture(std::string(TESS_BINARY_DIR) + "/editor_unwritten.png", box, why)) << why;
  ASSERT_FALSE(kit::state().common_dialogs.empty());
  EXPECT_EQ(kit::state().common_dialogs.back().text,
            "The file " + file + " was not written: File too large. The file that was there is kept as it "
            "was.\rThe text stays in the editor.");
  EXPECT_EQ(tess_test::file_text(file), "x");
  EXPECT_EQ(tess_test::names_in(s.dir), before);
  char* kept = XmTextGetString(text);
  EXPECT_EQ(std::string(kept ? kept : ""), edited);
  XtFree(kept);
  // With room again the same Save writes the text whole.
  press(save);
  EXPECT_EQ(tess_test::file_text(file), edited);
  close_editor(child);
}

// The editor's Save writes back what it shows, so a file it cannot show
// whole is not opened: the box says why and the file stays as it was; a
// file not yet there opens empty, to be written.
TEST_F(MotifCommonDialogs, EditorOpensOnlyWhatItCanShowWhole) {
  open_main_window(700, 300);
  scratch s;
  const std::string binary = s.dir + "/c.txt";
  const std::string with_nul = std::string("TITLE a\n") + '\0' + "tail\n";
  {
    std::ofstream(binary, std::ios::binary) << with_nul;
  }
  struct refused_case {
    std::string file, why;
  } refused[] = {
      {binary, "holds bytes that are not text"},
      {s.dir + "/sub", "is a folder, not a file"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.file);
    const std::size_t boxes = kit::state().common_dialogs.size();
    const int32_t child = editor_window();
    answer([] { press(XmMessageBoxGetChild(mt::common_dialog(), XmDIALOG_OK_BUTTON)); });
    kit::WInfoError(kit::error_last);
    // The caller is told, and no empty window stays on the screen.
    EXPECT_EQ(edit_in(child, r.file), nullptr);
    EXPECT_NE(kit::WInfoError(kit::error_last), 0);
    EXPECT_FALSE(on_screen(mt::window_shell(child)));
    ASSERT_EQ(kit::state().common_dialogs.size(), boxes + 1);
    EXPECT_EQ(kit::state().common_dialogs.back().text,
              "The file " + r.file + " " + r.why + ".\rIt is not opened in the editor.");
    kit::WindowCloseChild(child);
  }
  EXPECT_EQ(tess_test::file_text(binary), with_nul);
  const std::string fresh = s.dir + "/new.kxl";
  const int32_t child = editor_window();
  Widget editor = edit_in(child, fresh);
  EXPECT_EQ(kit::WInfoError(kit::error_last), 0);
  ASSERT_NE(editor, nullptr);
  char* shown = XmTextGetString(XtNameToWidget(editor, "*text"));
  EXPECT_EQ(std::string(shown ? shown : "?"), "");
  XtFree(shown);
  close_editor(child);
}

// The editor in the window it was asked into, in the place of the drawing
// area: Close of an unchanged text asks that window to close; a change is
// asked about first, Cancel keeps it, Yes writes it and then closes.
TEST_F(MotifCommonDialogs, EditorCloseAsksAboutAChangeThenAsksTheWindowToClose) {
  open_main_window(700, 300);
  scratch s;
  const std::string file = s.dir + "/a.kxl";
  const int32_t child = editor_window();
  Widget editor = edit_in(child, file);
  ASSERT_NE(editor, nullptr);
  mt::settle();
  EXPECT_TRUE(on_screen(editor));
  EXPECT_FALSE(on_screen(mt::canvas(child)));
  Widget text = XtNameToWidget(editor, "*text");
  Widget close = XtNameToWidget(editor, "*close");
  ASSERT_TRUE(text && close);
  const auto close_requests = [child] {
    return std::count_if(kit::state().queue.begin(), kit::state().queue.end(), [child](const auto& q) {
      return q.kind == kit::msg_close_request && q.m.win == child;
    });
  };
  XmTextSetString(text, const_cast<char*>("x\nmore\n"));
  answer([] { press(XmMessageBoxGetChild(mt::common_dialog(), XmDIALOG_HELP_BUTTON)); });  // Cancel
  press(close);
  ASSERT_FALSE(kit::state().common_dialogs.empty());
  EXPECT_EQ(kit::state().common_dialogs.back().text,
            "The text of " + file + " was changed.\rSave it before the editor closes?");
  EXPECT_EQ(close_requests(), 0);
  EXPECT_EQ(tess_test::file_text(file), "x");
  answer([] { press(XmMessageBoxGetChild(mt::common_dialog(), XmDIALOG_OK_BUTTON)); });  // Yes
  press(close);
  EXPECT_EQ(close_requests(), 1);
  EXPECT_EQ(tess_test::file_text(file), "x\nmore\n");
  // Saved, a second Close asks nothing.
  const std::size_t boxes = kit::state().common_dialogs.size();
  press(close);
  EXPECT_EQ(close_requests(), 2);
  EXPECT_EQ(kit::state().common_dialogs.size(), boxes);
  close_editor(child);
}

TEST_F(MotifCommonDialogs, FileChooserFiltersAndReturnsOneOrSeveralFiles) {
  open_main_window(700, 300);
  scratch s;
  std::string name = s.dir + "/";
  answer([&s] {
    Widget box = mt::common_dialog();
    ASSERT_NE(box, nullptr);
    // Both patterns of the first filter, and no directory among the files.
    EXPECT_EQ(list_items(XmFileSelectionBoxGetChild(box, XmDIALOG_LIST)),
              (std::vector<std::string>{s.dir + "/a.kxl", s.dir + "/b.KXL"}));
    mt::settle();
    save_screenshot(XtParent(box), "file_chooser.png");
    XmListSelectPos(XmFileSelectionBoxGetChild(box, XmDIALOG_LIST), 2, True);
    press(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON));
  }, [] {
    // The chooser has scanned its folder: two files match the filter.
    return list_items(XmFileSelectionBoxGetChild(mt::common_dialog(), XmDIALOG_LIST)).size() == 2;
  });
  kit::WSelectFile("KXL files|*.kxl;*.KXL|All files|*.*|", kit::select_must_exist, name, "Open KXL file");
  EXPECT_EQ(kit::WInfoDialog(kit::info_common_exit), 1);
  EXPECT_EQ(name, s.dir + "/b.KXL");

  // Several files: the directory, then each name after a NUL.
  name = s.dir + "/";
  answer([] {
    Widget list = XmFileSelectionBoxGetChild(mt::common_dialog(), XmDIALOG_LIST);
    std::vector<std::string> items = list_items(list);
    ASSERT_EQ(items.size(), 3u);  // "*.*" lists c.txt too
    unsigned char policy = 0;
    XtVaGetValues(list, XmNselectionPolicy, &policy, nullptr);
    EXPECT_EQ(policy, XmEXTENDED_SELECT);
    // What a click and a control-click on two names leave selected.
    XmString chosen[2] = {XmStringCreateLocalized(items[0].data()), XmStringCreateLocalized(items[2].data())};
    XtVaSetValues(list, XmNselectedItems, chosen, XmNselectedItemCount, 2, nullptr);
    XmStringFree(chosen[0]);
    XmStringFree(chosen[1]);
    press(XmFileSelectionBoxGetChild(mt::common_dialog(), XmDIALOG_OK_BUTTON));
  }, [] { return list_items(XmFileSelectionBoxGetChild(mt::common_dialog(), XmDIALOG_LIST)).size() == 3; });
  kit::WSelectFile("All files|*.*|", 152, name, "Open Laue Image");
  EXPECT_EQ(name, s.dir + std::string(1, '\0') + "a.kxl" + std::string(1, '\0') + "c.txt");

  // A save chooser shows the proposed name, and OK as it stands returns it.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(s.dir);  // a bare name lies in the working directory
  for (const std::string& proposed : {std::string("new.kxl"), s.dir + "/new.kxl"}) {
    SCOPED_TRACE(proposed);
    name = proposed;
    answer([&s] {
      Widget box = mt::common_dialog();
      XmString spec = nullptr;
      XtVaGetValues(box, XmNdirSpec, &spec, nullptr);
      char* text = static_cast<char*>(XmStringUnparse(spec, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                      XmOUTPUT_ALL));
      EXPECT_EQ(std::string(text), s.dir + "/new.kxl");
      XtFree(text);
      XmStringFree(spec);
      press(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON));
    });
    kit::WSelectFile("KXL files|*.kxl|", kit::select_save, name, "Save KXL-File");
    EXPECT_EQ(kit::WInfoDialog(kit::info_common_exit), 1);
    EXPECT_EQ(name, s.dir + "/new.kxl");
  }
  std::filesystem::current_path(cwd);

  // Cancel leaves the name alone.
  name = "unchanged";
  answer([] { press(XmFileSelectionBoxGetChild(mt::common_dialog(), XmDIALOG_CANCEL_BUTTON)); });
  kit::WSelectFile("All files|*.*|", 0, name, "Open");
  EXPECT_EQ(kit::WInfoDialog(kit::info_common_exit), 2);
  EXPECT_EQ(name, "unchanged");
}

// A list shows what fits its width and cuts the rest: long names of an
// image series (and their folder) show whole.
TEST_F(MotifCommonDialogs, FileChooserShowsLongNamesWhole) {
  open_main_window(700, 300);
  scratch s;
  const std::string long_name = "nickel_on_the_cryostat_at_ten_kelvin_after_annealing_0001.tif";
  std::ofstream(s.dir + "/" + long_name) << "x";
  const std::string long_folder = s.dir + "/a_folder_for_the_second_series_of_the_experiment";
  mkdir(long_folder.c_str(), 0700);
  std::string name = s.dir + "/";
  answer(
      [] {
        Widget box = mt::common_dialog();
        EXPECT_EQ(mt::name_cut_in_chooser(box), "");
        mt::settle();
        save_screenshot(XtParent(box), "file_chooser_long_names.png");
        press(XmFileSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
      },
      [] { return list_items(XmFileSelectionBoxGetChild(mt::common_dialog(), XmDIALOG_LIST)).size() == 1; });
  kit::WSelectFile("Images|*.tif|", 0, name, "Open Laue Image");
  unlink((s.dir + "/" + long_name).c_str());
  rmdir(long_folder.c_str());
}

TEST_F(MotifCommonDialogs, DirectoryAndColourChoosers) {
  open_main_window(700, 300);
  scratch s;
  std::string dir = s.dir;
  answer([&s] {
    std::string what;
    Widget box = mt::common_dialog(&what);
    EXPECT_EQ(what, "directory");
    XmString spec = XmStringCreateLocalized(const_cast<char*>((s.dir + "/sub").c_str()));
    XtVaSetValues(box, XmNdirSpec, spec, nullptr);
    XmStringFree(spec);
    press(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON));
  });
  kit::WSelectDir(0, dir, "Default opening path");
  EXPECT_EQ(kit::WInfoDialog(kit::info_common_exit), 1);
  EXPECT_EQ(dir, s.dir + "/sub");

  int32_t colour = kit::WRGB(10, 20, 30);
  answer([] {
    std::string what;
    Widget box = mt::common_dialog(&what);
    EXPECT_EQ(what, "colour");
    // The three scales start at the given colour; the user moves green.
    WidgetList kids = nullptr;
    Cardinal n = 0;
    Widget column = nullptr;
    XtVaGetValues(box, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i)
      if (XmIsRowColumn(kids[i])) column = kids[i];
    ASSERT_NE(column, nullptr);
    XtVaGetValues(column, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    std::vector<Widget> scales;
    for (Cardinal i = 0; i < n; ++i)
      if (XmIsScale(kids[i])) scales.push_back(kids[i]);
    ASSERT_EQ(scales.size(), 3u);
    int v = 0;
    XmScaleGetValue(scales[2], &v);
    EXPECT_EQ(v, 30);
    XmScaleSetValue(scales[1], 200);
    press(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
  });
  kit::WSelectColour(colour);
  EXPECT_EQ(colour, kit::WRGB(10, 200, 30));
}

}  // namespace kit_test
