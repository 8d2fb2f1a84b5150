// tests/app/main/fields_xvfb_test.cpp: the whole program on the desktop
// backend, through real X events, where it has to say what it refuses and do
// what it shows: "Reload current KXL" with no job open, a file chooser given
// a name that does not exist and closed with Escape, the peak search's block
// size and the contrast limits typed out of bounds, Apply of the Preferences
// over a contrast the user set, and an X protocol error the program lives
// through. Screenshots of the notes are kept for a person to look at.
#include "tests/app/main/desktop_script.hpp"  // first: GoogleTest before the X headers and their macros
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <Xm/ComboBox.h>
#include <Xm/FileSB.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "kit/input.hpp"
#include "kit/model.hpp"
#include "kit/motif/testing.hpp"
#include "kit/os.hpp"
#include "view/main_window.hpp"

namespace {

using namespace desktop_test;

namespace fields = tessaryne::fields;

constexpr int32_t dlg_threshold = fields::peak_finding_threshold::dialog, dlg_contrast = fields::contrast::dialog,
                  dlg_preferences = fields::preferences::dialog;

std::string label_text(Widget w) { return w ? kit_test::label_of(w) : std::string(); }

Widget chooser() {
  std::string what;
  Widget w = mt::common_dialog(&what);
  return what == "file" ? w : nullptr;
}

std::string chooser_says() {
  Widget box = chooser();
  return box ? label_text(XmFileSelectionBoxGetChild(box, XmDIALOG_SELECTION_LABEL)) : std::string();
}

// A name typed into the chooser's selection, then Return.
void type_selection(const std::string& name) {
  Widget text = XmFileSelectionBoxGetChild(chooser(), XmDIALOG_TEXT);
  click(text);
  XmTextFieldSetString(text, const_cast<char*>(name.c_str()));
  key(XK_Return);
}

// The note a dialog shows beside its fields, as the model has it and as the
// screen shows it.
bool note_shown(int32_t dialog, int32_t field, const std::string& text) {
  auto it = kit::state().dialogs.find(dialog);
  if (it == kit::state().dialogs.end() || it->second.note_field != field || it->second.note != text) return false;
  Widget board = mt::field_widget(dialog, field) ? XtParent(mt::field_widget(dialog, field)) : nullptr;
  Widget note = board ? XtNameToWidget(board, "note") : nullptr;
  return note && on_screen(note) && label_text(note) == text;
}

// The canvas is raised to be captured: a dialog it then covers is raised
// again before it is clicked.
void raise(Widget shell) {
  XRaiseWindow(mt::display(), XtWindow(shell));
  mt::settle();
}

kit::raster canvas_now() {
  XRaiseWindow(mt::display(), XtWindow(mt::window_shell(0)));
  mt::settle();
  kit::raster r;
  mt::capture(mt::canvas(0), r);
  return r;
}

bool same_pixels(const kit::raster& a, const kit::raster& b) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return false;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    if ((a.pixels[i] & 0xFFFFFFu) != (b.pixels[i] & 0xFFFFFFu)) return false;
  return true;
}

// A look at the canvas that is only taken after a few rounds of the script,
// so a redraw the step asked for has been made: a same picture taken before
// it would prove nothing.
std::function<bool()> after_the_redraw(std::function<bool()> look) {
  auto rounds = std::make_shared<int>(0);
  return [rounds, look] { return ++*rounds > 10 && look(); };
}

void picture(std::vector<step>& steps, const char* what, std::function<Widget()> widget, const char* file) {
  steps.push_back({std::string("picture of ") + what,
                   [widget, file] {
                     mt::settle();
                     save_screenshot(widget(), file);
                   },
                   nullptr});
}

TEST(DesktopFields, SaysWhatItRefusesAndDoesWhatItShows) {
  const desktop_folder folder("desktop_fields");
  const std::filesystem::path& dir = folder.path();
  const std::string job = write_job(dir, 1);

  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;
  // The last job of the recent list is not an open job.
  kit::IOsRegistryPut(tessaryne::settings_key, job, "LastOpenedFile1", kit::reg_text);

  std::string why;
  std::vector<step> steps;
  auto answer_ok = [&](const std::string& what) {
    steps.push_back({"OK to " + what, [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); },
                     [] { return !message_box(); }});
  };
  steps.push_back({"the main window", nullptr, [] { return on_screen(mt::canvas(0)); }});

  // ---- no job open: Reload says so
  choose(steps, "File > Reload current KXL", {40111}, 40166, [&why] {
    Widget box = message_box();
    why = box ? label_text(XmMessageBoxGetChild(box, XmDIALOG_MESSAGE_LABEL)) : std::string("no box");
    return box && on_screen(XtParent(box)) && why.find("No job is open") != std::string::npos;
  });
  answer_ok("the box that no job is open");

  // ---- the chooser: a name that is not there, and Escape
  choose(steps, "File > Open", {40111}, tessaryne::cmd_open,
         [] { return chooser() && on_screen(XtParent(chooser())); });
  steps.push_back({"a folder that does not exist, Return", [] { type_selection("/no/such/folder/job.kxl"); },
                   [&why] {
                     why = chooser_says();
                     return chooser() && why == "There is no folder /no/such/folder: choose a folder that exists";
                   }});
  steps.push_back({"a file that does not exist, Return",
                   [dir] { type_selection((dir / "missing.kxl").string()); },
                   [&why, dir] {
                     why = chooser_says();
                     return chooser() &&
                            why == "There is no file " + (dir / "missing.kxl").string() + ": choose a file that exists";
                   }});
  picture(steps, "the chooser's word on a missing file", [] { return XtParent(chooser()); },
          "fields_chooser_missing.png");
  steps.push_back({"Escape closes the chooser", [] { key(XK_Escape); },
                   [] { return !chooser() && !tessaryne::img_opn; }});

  // ---- the job, from the recent list
  steps.push_back({"open the File menu", [] { click(mt::menu_item(0, 40111)); },
                   [] { return on_screen(mt::menu_item(0, tessaryne::cmd_recent_first)); }});
  steps.push_back({"choose the job in the File menu", [] { click(mt::menu_item(0, tessaryne::cmd_recent_first)); },
                   [] { return tessaryne::img_opn && tessaryne::n_img == 1 && on_screen(mt::canvas(0)); }, 20.0});

  // Apply of the Preferences right after the job opens: the image stays as
  // it was drawn when it opened.
  auto opened = std::make_shared<kit::raster>();
  steps.push_back({"the image as it opened", [opened] { *opened = canvas_now(); },
                   [opened] { return opened->width > 0; }});
  choose(steps, "File > Preferences", {40111}, 40038, [] { return on_screen(mt::dialog_shell(dlg_preferences)); });
  steps.push_back({"Apply", [] { click(mt::field_widget(dlg_preferences, fields::preferences::apply)); },
                   after_the_redraw([opened] { return same_pixels(canvas_now(), *opened); }), 5.0});
  steps.push_back({"Cancel",
                   [] {
                     raise(mt::dialog_shell(dlg_preferences));
                     click(mt::field_widget(dlg_preferences, kit::button_cancel));
                   },
                   [] { return !kit::state().dialogs.count(dlg_preferences); }});

  // ---- the peak search: a block size below the smallest is refused where
  // it is typed; OK waits for the note to be read, and the next OK runs
  // with the value kept.
  choose(steps, "the threshold peak search", {40014}, 40043,
         [] { return on_screen(mt::dialog_shell(dlg_threshold)); });
  steps.push_back({"block size -50, OK",
                   [] {
                     retype(mt::field_widget(dlg_threshold, 1120), "-50");
                     click(mt::field_widget(dlg_threshold, kit::button_ok));
                   },
                   [] {
                     return note_shown(dlg_threshold, 1120, "-50 is below the smallest value allowed, 5: 50 kept") &&
                            on_screen(mt::dialog_shell(dlg_threshold));
                   }});
  picture(steps, "the note beside the block size", [] { return mt::dialog_shell(dlg_threshold); },
          "fields_block_size_note.png");
  steps.push_back({"OK again searches with 50",
                   [] { click(mt::field_widget(dlg_threshold, kit::button_ok)); },
                   [] {
                     return !kit::state().dialogs.count(dlg_threshold) && tessaryne::peaks_found &&
                            tessaryne::fnd_param[5] == 50;
                   },
                   30.0});

  // ---- the contrast: limits that would draw the image in one colour are
  // not applied, and the note says why.
  auto before = std::make_shared<kit::raster>();
  steps.push_back({"the image as it is shown", [before] { *before = canvas_now(); },
                   [before] { return before->width > 0; }});
  steps.push_back({"F4", [] { key(XK_F4); }, [] { return on_screen(mt::dialog_shell(dlg_contrast)); }});
  steps.push_back({"Max -5, Redraw",
                   [] {
                     retype(mt::field_widget(dlg_contrast, fields::contrast::upper), "-5");
                     click(mt::field_widget(dlg_contrast, fields::contrast::limits));
                   },
                   [] {
                     return note_shown(dlg_contrast, fields::contrast::upper,
                                       "Max -5 is not above Min 40000: the limits are not applied");
                   }});
  picture(steps, "the note beside Max", [] { return mt::dialog_shell(dlg_contrast); }, "fields_contrast_note.png");
  steps.push_back({"the image is as it was", nullptr,
                   after_the_redraw([before] { return same_pixels(canvas_now(), *before); }), 3.0});
  steps.push_back({"letters into Min, Tab",
                   [] {
                     raise(mt::dialog_shell(dlg_contrast));
                     retype(mt::field_widget(dlg_contrast, fields::contrast::lower), "low");
                     key(XK_Tab);
                   },
                   [] {
                     return note_shown(dlg_contrast, fields::contrast::lower, "\"low\" is not a number: 40000 kept");
                   }});
  picture(steps, "the note beside Min", [] { return mt::dialog_shell(dlg_contrast); }, "fields_contrast_min_note.png");
  // A contrast of the user's own: the top of the range cut to 50000.
  auto contrasted = std::make_shared<kit::raster>();
  steps.push_back({"Max 50000, Redraw",
                   [] {
                     retype(mt::field_widget(dlg_contrast, fields::contrast::upper), "50000");
                     click(mt::field_widget(dlg_contrast, fields::contrast::limits));
                   },
                   [] { return std::abs(tessaryne::i_max - 0.4f) < 1e-3f; }});
  steps.push_back({"OK", [] { click(mt::field_widget(dlg_contrast, kit::button_ok)); },
                   [] { return !kit::state().dialogs.count(dlg_contrast); }});
  steps.push_back({"the image with the new contrast", [contrasted] { *contrasted = canvas_now(); },
                   [contrasted, before] { return contrasted->width > 0 && !same_pixels(*contrasted, *before); }, 3.0});

  // ---- the Preferences: the theme in force is shown, and Apply keeps the
  // contrast the user set.
  choose(steps, "File > Preferences", {40111}, 40038, [] { return on_screen(mt::dialog_shell(dlg_preferences)); });
  steps.push_back({"the colour theme shown is the one in force", nullptr,
                   [&why] {
                     Widget combo = mt::field_widget(dlg_preferences, fields::preferences::theme);
                     Widget text = nullptr;
                     if (combo) XtVaGetValues(combo, XmNtextField, &text, nullptr);
                     char* t = text ? XmTextFieldGetString(text) : nullptr;
                     why = t ? t : "";
                     XtFree(t);
                     return why == "Heat";
                   }});
  picture(steps, "the Preferences", [] { return mt::dialog_shell(dlg_preferences); }, "fields_preferences.png");
  steps.push_back({"Apply", [] { click(mt::field_widget(dlg_preferences, fields::preferences::apply)); },
                   after_the_redraw([contrasted] { return same_pixels(canvas_now(), *contrasted); }), 5.0});
  steps.push_back({"Cancel",
                   [] {
                     raise(mt::dialog_shell(dlg_preferences));
                     click(mt::field_widget(dlg_preferences, kit::button_cancel));
                   },
                   [] { return !kit::state().dialogs.count(dlg_preferences); }});

  // ---- an X protocol error (a window that is gone) does not end the run
  auto errors = std::make_shared<int>();
  steps.push_back({"a request on a window that is not there",
                   [errors] {
                     *errors = mt::x_errors();
                     XMapWindow(mt::display(), 0x1FFFFFFF);
                     XFlush(mt::display());
                   },
                   [errors] { return mt::x_errors() == *errors + 1; }});
  steps.push_back({"the program still answers: F4 and Cancel",
                   [] { key(XK_F4); }, [] { return on_screen(mt::dialog_shell(dlg_contrast)); }});
  steps.push_back({"Cancel", [] { click(mt::field_widget(dlg_contrast, kit::button_cancel)); },
                   [] { return !kit::state().dialogs.count(dlg_contrast); }});

  // ---- the end
  steps.push_back({"the close box", [] { kit::user_close_window(0); }, [] { return message_box() != nullptr; }});
  steps.push_back({"Yes, quit", [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); }, nullptr});

  script(std::move(steps), why).run_program();
}

}  // namespace
