// tests/kit/motif/dialog_test.cpp: dialogs on real widgets: every field of a
// loaded dialog shown at its place, every dialog's captions whole, the user's
// work in the widgets reaching the model and the program's calls reaching the
// widgets, modal dialogs and their values afterwards, drawing on a dialog,
// and a screenshot of every dialog.
#include "fixture.hpp"  // first: GoogleTest before the X headers and their macros
#include <Xm/ArrowB.h>
#include <Xm/ComboBox.h>
#include <Xm/List.h>
#include <Xm/Scale.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <vector>

#include "kit/detail.hpp"
#include "kit/graphics.hpp"

namespace kit_test {

namespace {

void type_into(Widget w, const char* text) { XmTextFieldSetString(w, const_cast<char*>(text)); }

std::string text_of(Widget w) {
  char* t = XmTextFieldGetString(w);
  std::string s = t ? t : "";
  XtFree(t);
  return s;
}

}  // namespace

class MotifDialog : public motif_fixture {};

TEST_F(MotifDialog, LoadedDialogShowsAllItsFieldsInPlace) {
  open_main_window();
  kit::WDialogLoad(139);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  mt::settle();
  const kit::dialog_model& d = kit::state().dialogs.at(139);
  Widget shell = mt::dialog_shell(139);
  ASSERT_NE(shell, nullptr);
  char* title = nullptr;
  XtVaGetValues(shell, XmNtitle, &title, nullptr);
  EXPECT_STREQ(title, "Preferences");
  ASSERT_EQ(d.fields.size(), 37u);
  for (const kit::field_model& f : d.fields) {
    Widget w = mt::field_widget(139, f.id);
    ASSERT_NE(w, nullptr) << f.id;
    EXPECT_TRUE(XtIsManaged(w)) << f.id;
    EXPECT_TRUE(XtIsRealized(w)) << f.id;
    // Where the resources put it (labels, buttons and boxes are placed
    // themselves; a spin box's text leaves room for its arrows).
    if (f.type == kit::field_label || f.type == kit::field_button || f.type == kit::field_checkbox ||
        f.type == kit::field_radio || f.type == kit::field_trackbar) {
      Position x = 0, y = 0;
      Dimension width = 0, height = 0;
      XtVaGetValues(w, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, nullptr);
      EXPECT_EQ(x, kit::detail::du_to_px_x(f.res->x)) << f.id;
      EXPECT_EQ(y, kit::detail::du_to_px_y(f.res->y)) << f.id;
      EXPECT_EQ(width, kit::detail::du_to_px_x(f.res->width)) << f.id;
      EXPECT_EQ(height, kit::detail::du_to_px_y(f.res->height)) << f.id;
    }
    if (f.type == kit::field_button || f.type == kit::field_radio) {
      EXPECT_EQ(label_of(w), f.text) << f.id;
    }
  }
  Widget combo = mt::field_widget(139, 1353);
  int count = 0;
  XtVaGetValues(combo, XmNitemCount, &count, nullptr);
  EXPECT_EQ(count, 11);
  EXPECT_TRUE(XmToggleButtonGetState(mt::field_widget(139, 1023)));
  EXPECT_FALSE(XmToggleButtonGetState(mt::field_widget(139, 1024)));
  save_screenshot(shell, "dialog_139.png");
}

// Every dialog of the application as the user sees it: every field on
// screen, group boxes under the fields they frame, each caption whole
// (wrapped lines, no words dropped) inside its widget, and a screenshot of
// each written for a person to look at.
TEST_F(MotifDialog, EveryDialogShowsItsCaptionsWhole) {
  open_main_window();
  auto squeezed = [](const std::string& t) {
    std::string out;
    for (char c : t)
      if (c != ' ' && c != '\n' && c != '\r') out.push_back(c);
    return out;
  };
  for (const kit::res_dialog& r : tessaryne::resource_tables().dialogs) {
    SCOPED_TRACE("dialog " + std::to_string(r.id));
    kit::WDialogLoad(r.id);
    kit::WDialogShow(20, 20, 0, kit::dialog_modeless);
    mt::settle();
    // Every field is on screen, the group boxes under the fields they frame.
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int count = 0;
    XQueryTree(mt::display(), XtWindow(XtNameToWidget(mt::dialog_shell(r.id), "board")), &root, &parent, &kids,
               &count);
    std::vector<Window> stack(kids, kids + count);  // bottom first
    XFree(kids);
    auto level = [&](Widget w) {
      while (w && XtParent(w) && std::find(stack.begin(), stack.end(), XtWindow(w)) == stack.end()) w = XtParent(w);
      return std::find(stack.begin(), stack.end(), XtWindow(w)) - stack.begin();
    };
    std::ptrdiff_t highest_group = -1, lowest_field = static_cast<std::ptrdiff_t>(stack.size());
    for (const kit::field_model& f : kit::state().dialogs.at(r.id).fields) {
      Widget w = mt::field_widget(r.id, f.id);
      XWindowAttributes a{};
      XGetWindowAttributes(mt::display(), XtWindow(w), &a);
      EXPECT_EQ(a.map_state, IsViewable) << "field " << f.id;
      if (f.type == kit::field_group) highest_group = std::max(highest_group, level(w));
      else lowest_field = std::min(lowest_field, level(w));
    }
    EXPECT_LT(highest_group, lowest_field);
    for (const kit::field_model& f : kit::state().dialogs.at(r.id).fields) {
      // A group box's caption is its frame's title: the frame cuts it to
      // its own width.
      if (f.text.empty() || (f.type != kit::field_label && f.type != kit::field_button &&
                             f.type != kit::field_checkbox && f.type != kit::field_radio &&
                             f.type != kit::field_group))
        continue;
      Widget w = mt::field_widget(r.id, f.id);
      XmString s = nullptr;
      XmRenderTable rt = nullptr;
      Dimension width = 0, height = 0, margin = 0, shadow = 0, highlight = 0, indicator = 0, spacing = 0;
      XtVaGetValues(w, XmNlabelString, &s, XmNrenderTable, &rt, XmNwidth, &width, XmNheight, &height,
                    XmNmarginWidth, &margin, XmNshadowThickness, &shadow, XmNhighlightThickness, &highlight,
                    nullptr);
      if (f.type == kit::field_checkbox || f.type == kit::field_radio)
        XtVaGetValues(w, XmNindicatorSize, &indicator, XmNspacing, &spacing, nullptr);
      Dimension ew = 0, eh = 0;
      XmStringExtent(rt, s, &ew, &eh);
      const std::string shown = label_of(w);
      XmStringFree(s);
      EXPECT_EQ(squeezed(shown), squeezed(f.text)) << "field " << f.id << " shows \"" << shown << "\"";
      const int frame = 2 * (margin + shadow + highlight) + indicator + spacing;
      EXPECT_LE(ew + frame, width) << "field " << f.id << " \"" << f.text << "\"";
      EXPECT_LE(eh, height + 2) << "field " << f.id << " \"" << f.text << "\"";
    }
    save_screenshot(mt::dialog_shell(r.id), "dialog_" + std::to_string(r.id) + ".png");
    kit::WDialogUnload(r.id);
  }
}

TEST_F(MotifDialog, WidgetsAndModelStayInStepBothWays) {
  open_main_window();
  kit::WDialogLoad(139);
  kit::WDialogShow(100, 100, 0, kit::dialog_modeless);
  mt::settle();
  kit::WMessageEnable(kit::msg_field_changed, 1);
  auto& q = kit::detail::mstate().queue;
  q.clear();

  // The program's calls reach the widgets.
  kit::WDialogPutInteger(1352, 42);
  EXPECT_EQ(text_of(mt::field_widget(139, 1352)), "42");
  kit::WDialogPutRadioButton(1024);
  EXPECT_TRUE(XmToggleButtonGetState(mt::field_widget(139, 1024)));
  EXPECT_FALSE(XmToggleButtonGetState(mt::field_widget(139, 1023)));
  kit::WDialogPutTrackbar(1035, 35);
  int value = 0;
  XmScaleGetValue(mt::field_widget(139, 1035), &value);
  EXPECT_EQ(value, 35);
  kit::WDialogFieldState(1332, kit::field_disabled);
  EXPECT_FALSE(XtIsSensitive(mt::field_widget(139, 1332)));
  kit::WDialogFieldState(1332, kit::field_hidden);
  EXPECT_FALSE(XtIsManaged(mt::field_widget(139, 1332)));
  kit::WDialogFieldState(1332, kit::field_enabled);
  EXPECT_TRUE(XtIsManaged(mt::field_widget(139, 1332)));
  EXPECT_TRUE(XtIsSensitive(mt::field_widget(139, 1332)));
  kit::WDialogPutString(1338, "/data/run");
  EXPECT_EQ(text_of(mt::field_widget(139, 1338)), "/data/run");

  // The user's work reaches the model, with the messages it sends.
  click_toggle(mt::field_widget(139, 1023));
  int32_t pos = 0;
  kit::WDialogGetRadioButton(1023, pos);
  EXPECT_EQ(pos, 1);
  EXPECT_FALSE(XmToggleButtonGetState(mt::field_widget(139, 1024)));
  // A click on the chosen radio button leaves it chosen.
  click_toggle(mt::field_widget(139, 1023));
  EXPECT_TRUE(XmToggleButtonGetState(mt::field_widget(139, 1023)));

  XmScaleSetValue(mt::field_widget(139, 1035), 60);
  XmScaleCallbackStruct scbs{};
  scbs.reason = XmCR_VALUE_CHANGED;
  scbs.value = 60;
  XtCallCallbacks(mt::field_widget(139, 1035), XmNvalueChangedCallback, &scbs);
  kit::WDialogGetTrackbar(1035, value);
  EXPECT_EQ(value, 60);

  Widget list = nullptr;
  XtVaGetValues(mt::field_widget(139, 1355), XmNlist, &list, nullptr);
  ASSERT_NE(list, nullptr);
  XmListSelectPos(list, 3, True);
  int32_t option = 0;
  std::string text;
  kit::WDialogGetMenu(1355, option, text);
  EXPECT_EQ(option, 3);
  EXPECT_EQ(text, "Diamond");

  // A spin arrow steps the number and reports the field as changed.
  const kit::field_model* spin = kit::state().dialogs.at(139).field(1352);
  ASSERT_NE(spin, nullptr);
  ASSERT_EQ(kit::detail::dialog(139)->field(1352)->res->kit_style & kit::kit_style_spinner, kit::kit_style_spinner);
  q.clear();
  Widget up = nullptr;
  {
    // The arrows are the field's neighbours: found by class at the field's right.
    Widget board = XtParent(mt::field_widget(139, 1352));
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(board, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    Position fx = 0, fy = 0;
    Dimension fw = 0;
    XtVaGetValues(mt::field_widget(139, 1352), XmNx, &fx, XmNy, &fy, XmNwidth, &fw, nullptr);
    for (Cardinal i = 0; i < n; ++i) {
      if (!XmIsArrowButton(kids[i])) continue;
      Position ax = 0, ay = 0;
      XtVaGetValues(kids[i], XmNx, &ax, XmNy, &ay, nullptr);
      if (ax == fx + static_cast<Position>(fw) && ay == fy) up = kids[i];
    }
  }
  ASSERT_NE(up, nullptr);
  press(up);
  int32_t number = 0;
  kit::WDialogGetInteger(1352, number);
  EXPECT_EQ(number, 43);
  EXPECT_EQ(text_of(mt::field_widget(139, 1352)), "43");
  int32_t kind = 0;
  kit::win_message m;
  kit::WMessagePeek(kind, m);
  EXPECT_EQ(kind, kit::msg_field_changed);
  EXPECT_EQ(m.value1, 1352);
  EXPECT_EQ(m.value2, 1352);

  // A modeless dialog's button reaches the main loop.
  q.clear();
  press(mt::field_widget(139, 1364));
  kit::WMessage(kind, m);
  EXPECT_EQ(kind, kit::msg_push_button);
  EXPECT_EQ(m.win, 139);
  EXPECT_EQ(m.value1, 1364);
}

TEST_F(MotifDialog, ModalDialogRunsItsLoopAndKeepsTheTypedValues) {
  open_main_window();
  kit::WDialogLoad(131);
  // Typed values: one inside the range, one outside it (put back), then OK.
  when_ready([] { return dialog_on_screen(131); }, [] {
    type_into(mt::field_widget(131, 1308), "2.50");
    type_into(mt::field_widget(131, 1309), "9.00");
    press(mt::field_widget(131, 1));
  });
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 1308, kit::dialog_modal);
  EXPECT_EQ(kit::WInfoDialog(kit::info_exit_button), 1);
  double v = 0.0;
  kit::WDialogGetReal(1308, v);
  EXPECT_DOUBLE_EQ(v, 2.5);
  kit::WDialogGetReal(1309, v);
  EXPECT_DOUBLE_EQ(v, 1.0);
  EXPECT_EQ(kit::state().dialogs.at(131).shown, 0);

  // Shown again, the widgets hold the model's values; the close box cancels.
  when_ready([] { return dialog_on_screen(131); }, [] {
    EXPECT_EQ(text_of(mt::field_widget(131, 1308)), "2.50");
    Display* d = mt::display();
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.display = d;
    close.xclient.window = XtWindow(mt::dialog_shell(131));
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, close.xclient.window, False, NoEventMask, &close);
  });
  kit::WDialogSelect(131);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modal);
  EXPECT_EQ(kit::WInfoDialog(kit::info_exit_button), kit::button_cancel);
}

// What the program draws on a dialog's own surface (the axes around the
// curve of dialog 113) shows behind its fields.
TEST_F(MotifDialog, DrawingOnTheDialogSurfaceShows) {
  open_main_window();
  kit::WDialogLoad(113);
  kit::WDialogShow(40, 40, 0, kit::dialog_modeless);
  kit::IGrSelect(kit::target_field, 0);
  kit::IGrUnits(0.0f, 0.0f, 100.0f, 100.0f);
  kit::IGrColourN(kit::WRGB(0, 0, 255));
  kit::IGrRectangle(0.0f, 0.0f, 2.0f, 2.0f);  // the bottom left corner, where no field stands
  kit::WFlushBuffer();
  mt::settle();
  kit::raster r;
  ASSERT_TRUE(mt::capture(mt::dialog_shell(113), r));
  EXPECT_EQ(kit::rgb_of(r.at(1, r.height - 2)), kit::WRGB(0, 0, 255));
  EXPECT_EQ(kit::rgb_of(r.at(r.width - 2, r.height - 2)), 0xC0C0C0);
}

// The user enlarges the resizable profile dialog: its plot field grows with
// it, in the widgets and in the surface the program draws into.
TEST_F(MotifDialog, ResizingADialogGrowsItsStretchPicture) {
  open_main_window();
  kit::WMessageEnable(kit::msg_resize, 1);
  kit::WDialogLoad(103);
  kit::WDialogShow(40, 40, 0, kit::dialog_modeless);
  mt::settle();
  kit::IGrSelect(kit::target_field, 1052);
  const int32_t w0 = kit::WInfoDrawable(kit::drawable_width), h0 = kit::WInfoDrawable(kit::drawable_height);
  Dimension bw = 0, bh = 0;
  Widget board = XtNameToWidget(mt::dialog_shell(103), "board");
  XtVaGetValues(board, XmNwidth, &bw, XmNheight, &bh, nullptr);
  XtVaSetValues(mt::dialog_shell(103), XmNwidth, bw + 60, XmNheight, bh + 52, nullptr);
  mt::settle();
  kit::IGrSelect(kit::target_field, 1052);
  EXPECT_EQ(kit::WInfoDrawable(kit::drawable_width), w0 + 60);
  EXPECT_EQ(kit::WInfoDrawable(kit::drawable_height), h0 + 52);
  Dimension pw = 0;
  XtVaGetValues(mt::field_widget(103, 1052), XmNwidth, &pw, nullptr);
  EXPECT_EQ(pw, w0 + 60);
  int32_t kind = 0;
  kit::win_message m;
  do kit::WMessage(kind, m);
  while (kind != kit::msg_resize || m.win != 103);
  EXPECT_EQ(m.value1, bw + 60);
}

TEST_F(MotifDialog, GridAndProgressFollowTheModel) {
  open_main_window();
  kit::WDialogLoad(112);
  kit::WGridPutReal(1380, 1, 2, 0.5);
  kit::WGridPutCheckBox(1380, 5, 1, 1);
  kit::WDialogShow(50, 50, 0, kit::dialog_modeless);
  mt::settle();
  Widget cell = mt::grid_cell(112, 1380, 1, 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(text_of(cell), kit::state().dialogs.at(112).field(1380)->cells[1][0].text);
  EXPECT_TRUE(XmToggleButtonGetState(mt::grid_cell(112, 1380, 5, 1)));
  // A typed cell reaches the model when it is left.
  type_into(mt::grid_cell(112, 1380, 4, 3), "2");
  XtCallCallbacks(mt::grid_cell(112, 1380, 4, 3), XmNactivateCallback, nullptr);
  int32_t harm = 0;
  kit::WGridGetInteger(1380, 4, 3, harm);
  EXPECT_EQ(harm, 2);
  // A value the program puts while the dialog is on screen shows at once.
  kit::WGridPutInteger(1380, 4, 1, 3);
  mt::settle();
  EXPECT_EQ(text_of(mt::grid_cell(112, 1380, 4, 1)), "3");
  kit::WGridPutCheckBox(1380, 5, 1, 0);
  mt::settle();
  EXPECT_FALSE(XmToggleButtonGetState(mt::grid_cell(112, 1380, 5, 1)));
  save_screenshot(mt::dialog_shell(112), "dialog_112.png");

  kit::WDialogLoad(141);
  kit::WDialogShow(400, 300, 0, kit::dialog_modeless);
  kit::WDialogPutProgressBar(1366, 40);
  kit::WDialogPutString(1368, "Searching peaks");
  mt::settle();
  kit::raster r;
  ASSERT_TRUE(mt::capture(mt::field_widget(141, 1366), r));
  // The bar fills the left part of the field, not the right.
  EXPECT_NE(kit::rgb_of(r.at(r.width / 5, r.height / 2)), 0xFFFFFF);
  EXPECT_EQ(kit::rgb_of(r.at(r.width * 4 / 5, r.height / 2)), 0xFFFFFF);
  save_screenshot(mt::dialog_shell(141), "dialog_141.png");
}

// A dialog's shell is a popup of the main window's: closing the window
// while the dialog is loaded must not leave the dialog's widgets behind as
// destroyed ones, which showing or unloading it would then use.
TEST_F(MotifDialog, DialogOutlivesTheMainWindowItsShellBelongedTo) {
  open_main_window();
  kit::WDialogLoad(139);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  mt::settle();
  ASSERT_NE(mt::dialog_shell(139), nullptr);
  kit::WindowClose();
  mt::settle();
  EXPECT_EQ(mt::dialog_shell(139), nullptr);
  kit::WDialogSelect(139);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  mt::settle();
  Widget shell = mt::dialog_shell(139);
  ASSERT_NE(shell, nullptr);
  EXPECT_TRUE(XtIsRealized(shell));
  kit::WDialogUnload(139);
  mt::settle();
}

}  // namespace kit_test
