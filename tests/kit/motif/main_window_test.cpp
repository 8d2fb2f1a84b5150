// tests/kit/motif/main_window_test.cpp: the main window on real widgets: the
// menu bar and tool bar from the resource tables, commands from menu items,
// tool-bar buttons and accelerators, the status bar, the close box, mouse
// and timer messages, and a screenshot.
#include "fixture.hpp"  // first: GoogleTest before the X headers and their macros
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <Xm/CascadeB.h>
#include <Xm/Label.h>
#include <Xm/ToggleB.h>

#include <functional>

#include "kit/menus.hpp"

namespace kit_test {

namespace {

using kit::menu_node;

// Every item of the model's menu tree, depth first.
void walk(const std::vector<menu_node>& nodes, const std::function<void(const menu_node&)>& f) {
  for (const menu_node& n : nodes) {
    f(n);
    walk(n.children, f);
  }
}

void send_key(Widget w, KeySym sym, unsigned int state) {
  Display* d = mt::display();
  XEvent e{};
  e.xkey.type = KeyPress;
  e.xkey.display = d;
  e.xkey.window = XtWindow(w);
  e.xkey.root = DefaultRootWindow(d);
  e.xkey.state = state;
  e.xkey.keycode = XKeysymToKeycode(d, sym);
  e.xkey.same_screen = True;
  XSendEvent(d, XtWindow(w), True, KeyPressMask, &e);
  XFlush(d);
}

}  // namespace

class MotifMainWindow : public motif_fixture {};

TEST_F(MotifMainWindow, MenuBarHoldsEveryItemOfTheMainMenu) {
  open_main_window();
  const kit::window_model& w = kit::state().windows.at(0);
  ASSERT_NE(mt::menu_bar(0), nullptr);
  // The nine titles, in order, as cascade buttons of the bar.
  const int32_t titles[] = {40111, 40005, 40014, 40018, 40015, 40117, 40145, 40070, 40082};
  ASSERT_EQ(w.menu.size(), std::size(titles));
  for (std::size_t i = 0; i < std::size(titles); ++i) {
    Widget t = mt::menu_item(0, titles[i]);
    ASSERT_NE(t, nullptr) << titles[i];
    EXPECT_TRUE(XmIsCascadeButton(t));
    EXPECT_EQ(label_of(t), w.menu[i].text);
  }
  int32_t items = 0;
  walk(w.menu, [&](const menu_node& n) {
    if (n.kind == kit::menu_kind_separator) return;
    ++items;
    Widget it = mt::menu_item(0, n.id);
    ASSERT_NE(it, nullptr) << n.id;
    EXPECT_EQ(label_of(it), n.text) << n.id;
  });
  EXPECT_EQ(items, 128);  // the main menu's command identifiers, titles included

  // Mnemonics and accelerator texts as the tables give them.
  KeySym mnemonic = NoSymbol;
  XtVaGetValues(mt::menu_item(0, 40111), XmNmnemonic, &mnemonic, nullptr);
  EXPECT_EQ(mnemonic, static_cast<KeySym>('F'));
  XtVaGetValues(mt::menu_item(0, 40003), XmNmnemonic, &mnemonic, nullptr);
  EXPECT_EQ(mnemonic, static_cast<KeySym>('x'));
  XmString accel = nullptr;
  XtVaGetValues(mt::menu_item(0, 40002), XmNacceleratorText, &accel, nullptr);
  char* accel_text =
      static_cast<char*>(XmStringUnparse(accel, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
  EXPECT_STREQ(accel_text, "Ctrl+Q");
  XtFree(accel_text);
  XmStringFree(accel);
}

TEST_F(MotifMainWindow, MenuItemsAndToolButtonsSendTheirCommands) {
  open_main_window();
  mt::settle();
  press(mt::menu_item(0, 40017));
  auto [kind, m] = next_message();
  EXPECT_EQ(kind, kit::msg_command);
  EXPECT_EQ(m.value1, 40017);
  EXPECT_EQ(m.win, 0);

  // A button that exists only on the tool bar.
  Widget move = mt::tool_button(0, 40130);
  ASSERT_NE(move, nullptr);
  click_toggle(move);
  std::tie(kind, m) = next_message();
  EXPECT_EQ(kind, kit::msg_command);
  EXPECT_EQ(m.value1, 40130);
  // The button shows the state the program sets, not the click's.
  EXPECT_FALSE(XmToggleButtonGetState(move));
  kit::WMenuSetState(40130, kit::menu_checked, 1);
  EXPECT_TRUE(XmToggleButtonGetState(move));

  // A greyed item is insensitive and its widget gives no command.
  kit::WMenuSetState(40038, kit::menu_enabled, 0);
  EXPECT_FALSE(XtIsSensitive(mt::menu_item(0, 40038)));
  press(mt::menu_item(0, 40038));
  int32_t itype = 0;
  kit::WMessagePeek(itype, m);
  EXPECT_EQ(itype, kit::msg_none);
  kit::WMenuSetState(40038, kit::menu_enabled, 1);
  EXPECT_TRUE(XtIsSensitive(mt::menu_item(0, 40038)));
}

TEST_F(MotifMainWindow, CheckedItemsBecomeToggleButtonsAndTextsChangeInPlace) {
  open_main_window();
  EXPECT_FALSE(XmIsToggleButton(mt::menu_item(0, 40122)));
  kit::WMenuSetState(40122, kit::menu_checked, 1);
  Widget item = mt::menu_item(0, 40122);
  ASSERT_TRUE(XmIsToggleButton(item));
  EXPECT_TRUE(XmToggleButtonGetState(item));
  kit::WMenuSetState(40122, kit::menu_checked, 0);
  EXPECT_FALSE(XmToggleButtonGetState(mt::menu_item(0, 40122)));
  // Choosing it gives its command; the mark stays what the program set.
  click_toggle(mt::menu_item(0, 40122));
  auto [kind, m] = next_message();
  EXPECT_EQ(kind, kit::msg_command);
  EXPECT_EQ(m.value1, 40122);
  EXPECT_FALSE(XmToggleButtonGetState(mt::menu_item(0, 40122)));

  Widget recent = mt::menu_item(0, 40123);
  kit::WMenuSetString(40123, "/data/job.kxl");
  EXPECT_EQ(mt::menu_item(0, 40123), recent);  // the same widget, a new text
  EXPECT_EQ(label_of(recent), "/data/job.kxl");

  kit::WMenuItemInsert(40123, kit::menu_insert_before, 0, "");
  kit::WMenuItemDelete(40126);
  EXPECT_EQ(mt::menu_item(0, 40126), nullptr);
  ASSERT_NE(mt::menu_item(0, 40125), nullptr);
  press(mt::menu_item(0, 40125));
  std::tie(kind, m) = next_message();
  EXPECT_EQ(m.value1, 40125);
}

TEST_F(MotifMainWindow, ToolBarShowsPicturesAndToolTips) {
  open_main_window();
  const kit::window_model& w = kit::state().windows.at(0);
  ASSERT_EQ(w.toolbar.size(), 18u);
  int32_t pictures = 0, tips = 0;
  for (const kit::toolbar_button& b : w.toolbar) {
    if (b.command == 0) continue;
    Widget t = mt::tool_button(0, b.command);
    ASSERT_NE(t, nullptr) << b.command;
    unsigned char type = 0;
    XmString tip = nullptr;
    Pixmap greyed = XmUNSPECIFIED_PIXMAP;
    XtVaGetValues(t, XmNlabelType, &type, XmNtoolTipString, &tip, XmNlabelInsensitivePixmap, &greyed, nullptr);
    pictures += type == XmPIXMAP;
    // A greyed button shows its picture greyed, not an empty button.
    if (type == XmPIXMAP) {
      EXPECT_NE(greyed, XmUNSPECIFIED_PIXMAP) << b.command;
    }
    if (tip) {
      ++tips;
      char* text =
          static_cast<char*>(XmStringUnparse(tip, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
      EXPECT_EQ(std::string(text), b.tooltip) << b.command;
      XtFree(text);
    }
    // Buttons 40135 and 40132 have no string, so no tool tip.
    if (b.command == 40135 || b.command == 40132) {
      EXPECT_EQ(tip, nullptr);
    }
  }
  EXPECT_EQ(pictures, 14);
  EXPECT_EQ(tips, 12);
}

TEST_F(MotifMainWindow, AcceleratorGivesItsCommandAndOtherKeysAKey) {
  open_main_window();
  mt::settle();
  Widget c = mt::canvas(0);
  send_key(c, XK_q, ControlMask);
  auto [kind, m] = next_message();
  EXPECT_EQ(kind, kit::msg_command);
  EXPECT_EQ(m.value1, 40002);
  send_key(c, XK_F4, 0);
  std::tie(kind, m) = next_message();
  EXPECT_EQ(kind, kit::msg_command);
  EXPECT_EQ(m.value1, 40008);
  send_key(c, XK_a, 0);
  std::tie(kind, m) = next_message();
  EXPECT_EQ(kind, kit::msg_key_down);
  EXPECT_EQ(m.value1, 'a');
  send_key(c, XK_Right, 0);
  std::tie(kind, m) = next_message();
  EXPECT_EQ(kind, kit::msg_key_down);
  EXPECT_EQ(m.value1, kit::key_right);
}

TEST_F(MotifMainWindow, CloseBoxMouseAndTimerReachTheLoop) {
  open_main_window(400, 300);
  kit::WMessageEnable(kit::msg_mouse_down, 1);
  mt::settle();
  Display* d = mt::display();
  Widget c = mt::canvas(0);

  XEvent b{};
  b.xbutton.type = ButtonPress;
  b.xbutton.display = d;
  b.xbutton.window = XtWindow(c);
  b.xbutton.x = 10;
  b.xbutton.y = 20;
  b.xbutton.button = 1;
  b.xbutton.state = ControlMask;
  b.xbutton.same_screen = True;
  XSendEvent(d, XtWindow(c), True, ButtonPressMask, &b);
  auto [kind, m] = next_message();
  EXPECT_EQ(kind, kit::msg_mouse_down);
  EXPECT_EQ(m.value1, kit::mouse_left);
  EXPECT_EQ(m.value2, kit::mod_ctrl);
  EXPECT_EQ(m.x, 10);
  EXPECT_EQ(m.y, 20);

  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.display = d;
  close.xclient.window = XtWindow(mt::window_shell(0));
  close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, close.xclient.window, False, NoEventMask, &close);
  std::tie(kind, m) = next_message();
  EXPECT_EQ(kind, kit::msg_close_request);
  EXPECT_EQ(m.win, 0);

  kit::WMessageTimer(30, 7);
  std::tie(kind, m) = next_message();
  EXPECT_EQ(kind, kit::msg_timer);
  EXPECT_EQ(m.value1, 7);
  std::tie(kind, m) = next_message();  // it repeats
  EXPECT_EQ(kind, kit::msg_timer);
  kit::WMessageTimer(0, 7);
}

TEST_F(MotifMainWindow, StatusBarSizeAndScreenshot) {
  open_main_window();
  const int32_t parts[] = {5000, -1};
  kit::WindowStatusBarParts(parts);
  kit::WindowOutStatusBar(1, "Ready");
  kit::WindowOutStatusBar(2, "Image 1 of 1");
  ASSERT_NE(mt::status_part(0, 2), nullptr);
  EXPECT_EQ(label_of(mt::status_part(0, 1)), "Ready");
  EXPECT_EQ(label_of(mt::status_part(0, 2)), "Image 1 of 1");
  kit::WCursorShape(2003);
  kit::WCursorShape(kit::cursor_busy);
  kit::WCursorShape(kit::cursor_arrow);
  mt::settle();
  Dimension cw = 0, ch = 0;
  XtVaGetValues(mt::canvas(0), XmNwidth, &cw, XmNheight, &ch, nullptr);
  EXPECT_EQ(cw, 1000);
  EXPECT_EQ(ch, 500);
  Dimension p1 = 0, p2 = 0;
  XtVaGetValues(XtParent(mt::status_part(0, 1)), XmNwidth, &p1, nullptr);
  XtVaGetValues(XtParent(mt::status_part(0, 2)), XmNwidth, &p2, nullptr);
  EXPECT_NEAR(p1, 500, 3);
  EXPECT_NEAR(p2, 500, 3);
  // Parts too narrow for their texts (8 % and 1.5 % of the window) grow to
  // show them whole; the last part takes what is left.
  const int32_t narrow[] = {800, 150, 150, -1};
  kit::WindowStatusBarParts(narrow);
  const char* texts[] = {"spots.tif: (h k l)= ( 1 -1  3)", "X: 1234.5 Z: 876.5", "I(  1): 65535", "2Theta: 91.2"};
  for (int32_t k = 0; k < 4; ++k) kit::WindowOutStatusBar(k + 1, texts[k]);
  mt::settle();
  Position right = 0;
  for (int32_t k = 1; k <= 4; ++k) {
    Widget label = mt::status_part(0, k);
    ASSERT_NE(label, nullptr);
    XmRenderTable rt = nullptr;
    XmString s = nullptr;
    XtVaGetValues(label, XmNrenderTable, &rt, XmNlabelString, &s, nullptr);
    Dimension width = 0;
    Position x = 0;
    XtVaGetValues(XtParent(label), XmNwidth, &width, XmNx, &x, nullptr);
    if (k < 4) {
      EXPECT_GE(width, XmStringWidth(rt, s)) << texts[k - 1];
    }
    EXPECT_GE(x, right) << "part " << k << " overlaps the one before";
    right = static_cast<Position>(x + width);
    XmStringFree(s);
  }
  EXPECT_LE(right, 1000);
  XtVaGetValues(mt::canvas(0), XmNwidth, &cw, XmNheight, &ch, nullptr);
  EXPECT_EQ(cw, 1000);
  EXPECT_EQ(ch, 500);
  Dimension bar = 0;
  XtVaGetValues(XtParent(XtParent(mt::status_part(0, 1))), XmNheight, &bar, nullptr);
  EXPECT_GT(bar, 10) << "the status bar is squeezed";
  // Something drawn on the window's surface shows on the screen.
  save_screenshot(mt::window_shell(0), "main_window.png");
}

// A protocol error spoils one request, not the session: it is told on the
// console and the window goes on. A lost connection is told before the
// program ends.
TEST_F(MotifMainWindow, AnXErrorIsToldAndTheSessionGoesOnALostDisplayIsToldAtTheEnd) {
  open_main_window();
  mt::settle();
  const int before = mt::x_errors();
  testing::internal::CaptureStderr();
  XMapWindow(mt::display(), 0x1FFFFFFF);  // a window that is not there: BadWindow
  XCreatePixmap(mt::display(), XtWindow(mt::canvas(0)), 0, 10, 24);  // a pixmap of no width: BadValue
  XSync(mt::display(), False);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(mt::x_errors(), before + 2);
  EXPECT_NE(told.find("X error ignored, the program goes on: BadWindow"), std::string::npos) << told;
  EXPECT_NE(told.find("BadValue"), std::string::npos) << told;
  const int32_t parts[] = {5000, -1};
  kit::WindowStatusBarParts(parts);
  kit::WindowOutStatusBar(1, "still here");
  mt::settle();
  ASSERT_NE(mt::status_part(0, 1), nullptr);
  EXPECT_EQ(label_of(mt::status_part(0, 1)), "still here");

  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        close(ConnectionNumber(mt::display()));
        XSync(mt::display(), False);
      },
      testing::ExitedWithCode(1), "the connection to the X display .* was lost");
}

// Texts of fixed columns that together are wider than the window: their
// runs of blanks are narrowed so that every part, the last too, is shown
// whole; texts that fit are shown as they are.
TEST_F(MotifMainWindow, StatusPartsThatDoNotFitNarrowTheirBlanksRatherThanBeCut) {
  open_main_window();
  const int32_t parts[] = {800, 150, 150, -1};
  kit::WindowStatusBarParts(parts);
  const std::string texts[] = {
      "Ni_sample_0001_scan.tif: (h k l)=    1   -1    1    (x,z)=   80.22   19.00   Lambda:   1.0384  Gamma:   28.88",
      "( 480, 219)-pix", " Num.Ref:       8", " 2Theta:     0.2040  D-spacing:   659.9163   for Lambda:     2.3500"};
  for (int32_t k = 0; k < 4; ++k) kit::WindowOutStatusBar(k + 1, texts[k]);
  mt::settle();
  auto whole = [](int32_t k) {
    Widget label = mt::status_part(0, k);
    XmRenderTable rt = nullptr;
    XmString s = nullptr;
    XtVaGetValues(label, XmNrenderTable, &rt, XmNlabelString, &s, nullptr);
    Dimension width = 0;
    Position x = 0;
    XtVaGetValues(XtParent(label), XmNwidth, &width, XmNx, &x, nullptr);
    // Whole, inside the window, and not under the part before.
    Position before = 0;
    if (k > 1) {
      Dimension w = 0;
      XtVaGetValues(XtParent(mt::status_part(0, k - 1)), XmNx, &before, XmNwidth, &w, nullptr);
      before = static_cast<Position>(before + w);
    }
    const bool fits = width >= XmStringWidth(rt, s) && x + width <= 1000 && x >= before;
    XmStringFree(s);
    return fits;
  };
  for (int32_t k = 1; k <= 4; ++k) EXPECT_TRUE(whole(k)) << "part " << k << " is cut off";
  EXPECT_EQ(label_of(mt::status_part(0, 4)), " 2Theta: 0.2040 D-spacing: 659.9163 for Lambda: 2.3500");
  EXPECT_EQ(label_of(mt::status_part(0, 2)), "( 480, 219)-pix");
  save_screenshot(mt::window_shell(0), "status_bar_full.png");

  // Room again: the columns come back.
  kit::WindowOutStatusBar(1, "spots.tif");
  mt::settle();
  EXPECT_EQ(label_of(mt::status_part(0, 4)), texts[3]);
  EXPECT_TRUE(whole(4));
}

}  // namespace kit_test
