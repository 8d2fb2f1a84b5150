// Windows, status bars, cursors, screen queries and the run-time state of
// menu items and tool-bar buttons.
#include <string>
#include <vector>

#include "fixture.hpp"
#include "kit/detail.hpp"
#include "kit/menus.hpp"
#include "kit/messages.hpp"
#include "kit/windows.hpp"

namespace kit_test {
namespace {

using headless::harness;
using window_menus = kit_fixture;

// Checks the menu of the fixture's main window, looking items up by identifier at whatever depth
// they sit: 103 is inside the submenu 102.
TEST_F(window_menus, the_menu_is_built_from_its_table) {
  const menu_node* file = harness::menu_item(100);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->kind, menu_kind_submenu);
  ASSERT_EQ(file->children.size(), 4u);
  EXPECT_EQ(file->children[0].accel_text, "Ctrl+O");
  EXPECT_EQ(file->children[1].kind, menu_kind_separator);
  EXPECT_EQ(file->children[1].text, "");
  // The mnemonic is a position in the text counted from 0: 1 is the "x" of "Exit".
  EXPECT_EQ(file->children[3].mnemonic, 1);
  ASSERT_NE(harness::menu_item(103), nullptr);
  EXPECT_EQ(harness::menu_item(103)->text, "Deep");
  EXPECT_EQ(state().windows.at(0).menu.size(), 2u);
}

// With no input to come, a child window whose editor is open is asked to
// close, which ends the wait for it; the main window only after.
TEST_F(window_menus, no_input_closes_an_editors_window_first) {
  int32_t child = 0;
  WindowOpenChild(child, {.width = 640, .height = 480, .title = "Morvatine Editor"});
  // No window is named: the file goes to the child just opened, which the check on edited_file
  // confirms.
  WEditFile("notes.txt");
  EXPECT_EQ(WInfoError(error_last), 0);
  EXPECT_EQ(state().windows.at(child).edited_file, "notes.txt");
  detail::post_no_input();
  ASSERT_FALSE(state().queue.empty());
  // The newest message is at the back of the queue; looking there keeps the check independent of
  // anything queued earlier.
  EXPECT_EQ(state().queue.back().kind, msg_close_request);
  EXPECT_EQ(state().queue.back().m.win, child);
  // With the child gone no editor is left open, so the next request falls to the main window.
  WindowCloseChild(child);
  detail::post_no_input();
  EXPECT_EQ(state().queue.back().kind, msg_close_request);
  EXPECT_EQ(state().queue.back().m.win, main_window);
}

TEST_F(window_menus, states_texts_insertion_and_deletion) {
  WMenuSetState(101, menu_enabled, 0);
  WMenuSetState(104, menu_checked, 1);
  EXPECT_EQ(WMenuGetState(101, menu_enabled), 0);
  EXPECT_EQ(WMenuGetState(104, menu_checked), 1);
  // Checked and enabled are separate states: setting one leaves the other as it was.
  EXPECT_EQ(WMenuGetState(104, menu_enabled), 1);
  // The tool-bar button of the same command follows the item.
  EXPECT_FALSE(harness::tool_button(101)->enabled);
  WMenuSetState(120, menu_checked, 1);  // on the tool bar only
  EXPECT_EQ(WMenuGetState(120, menu_checked), 1);

  WMenuSetString(104, "Quit");
  EXPECT_EQ(harness::menu_item(104)->text, "Quit");
  // Identifier 0 inserts a separator, whatever text comes with it.
  WMenuItemInsert(104, menu_insert_before, 0, "ignored");
  // No parent is named: the new item joins the menu that holds 103, here the submenu 102.
  WMenuItemInsert(103, menu_insert_after, 105, "Deeper");
  // Looked up only after the insertions, since adding to a list of children can move its nodes and
  // leave an older pointer dangling.
  const menu_node* file = harness::menu_item(100);
  // Open, separator, Sub, the new separator, Exit: the item inserted after 103 is not counted
  // here, being one level down.
  ASSERT_EQ(file->children.size(), 5u);
  EXPECT_EQ(file->children[3].kind, menu_kind_separator);
  EXPECT_EQ(file->children[4].id, 104);
  EXPECT_EQ(harness::menu_item(102)->children.back().text, "Deeper");
  WMenuItemDelete(105);
  EXPECT_EQ(harness::menu_item(105), nullptr);
  // Items that are not there leave an error and nothing else.
  WMenuItemDelete(999);
  WMenuSetString(999, "x");
  EXPECT_NE(WInfoError(error_last), 0);
  // An absent item reads as 0, the same as a disabled one; only the error tells them apart.
  EXPECT_EQ(WMenuGetState(999, menu_enabled), 0);
}

// The choice is an index into the list given, or -1 for none, and the case of the letter does not
// matter.
TEST_F(window_menus, a_typed_letter_chooses_by_mnemonic_then_by_first_letter) {
  const auto& file = harness::menu_item(100)->children;  // Open, separator, Sub, Exit (mnemonic on "x")
  EXPECT_EQ(menu_letter_choice(file, 'X'), 3);
  EXPECT_EQ(menu_letter_choice(file, 'e'), -1);  // Exit answers to its mnemonic only
  EXPECT_EQ(menu_letter_choice(file, 'o'), 0);
  // Separators keep their place in the count, so Sub is 2 and not 1.
  EXPECT_EQ(menu_letter_choice(file, 'S'), 2);
  WMenuSetState(101, menu_enabled, 0);
  // A disabled item is passed over, though its first letter still matches.
  EXPECT_EQ(menu_letter_choice(harness::menu_item(100)->children, 'o'), -1);
}

TEST_F(window_menus, the_tool_bar_carries_its_tool_tips) {
  const auto& tb = state().windows.at(0).toolbar;
  // Asserted, not just expected, because the lines below index up to the third entry.
  ASSERT_EQ(tb.size(), 3u);
  EXPECT_EQ(tb[0].tooltip, "Open a file");
  EXPECT_EQ(tb[1].command, 0);
  EXPECT_EQ(tb[2].tooltip, "");
}

TEST_F(window_menus, status_bar_parts_and_cursor) {
  const std::vector<int32_t> parts{6000, -1};
  WindowStatusBarParts(parts);
  // Parts are numbered from 1, so the two entries above are parts 1 and 2.
  WindowOutStatusBar(1, "Tessaryne is working...");
  WindowOutStatusBar(2, "x = 1");
  EXPECT_EQ(harness::status(0, 1), "Tessaryne is working...");
  EXPECT_EQ(harness::status(0, 2), "x = 1");
  WCursorShape(cursor_busy);
  EXPECT_EQ(state().windows.at(0).cursor, cursor_busy);
  WCursorShape(2003);
  EXPECT_EQ(state().windows.at(0).cursor, 2003);
}

TEST_F(window_menus, child_windows_screen_and_system) {
  window_options o;
  o.x = 480;
  o.y = 100;
  o.width = 960;
  o.height = 540;
  o.menu = test_menu;
  o.title = " OpenGL Laue Images";
  int32_t child = 0;
  WindowOpenChild(child, o);
  EXPECT_GT(child, 0);
  // The query names no window; it answers for the child because opening a window makes it the
  // current one.
  EXPECT_EQ(WInfoWindow(info_window_width), 960);
  WindowSizePos(1200, 800, 340, 90);
  EXPECT_EQ(WInfoWindow(info_window_x), 340);
  EXPECT_EQ(WInfoWindow(info_window_height), 800);
  // Both are queued before any message is read, yet the resize comes out first, because
  // WindowSizePos posted it earlier.
  h.command(101, child).close(child);
  int32_t kind = 0;
  win_message m;
  // The new size is reported as a resize of the window, as the user's is.
  WMessage(kind, m);
  EXPECT_EQ(kind, msg_resize);
  EXPECT_EQ(m.win, child);
  EXPECT_EQ(m.value1, 1200);
  EXPECT_EQ(m.value2, 800);
  WMessage(kind, m);
  EXPECT_EQ(m.win, child);
  EXPECT_EQ(m.value1, 101);
  WMessage(kind, m);
  EXPECT_EQ(kind, msg_close_request);
  WindowCloseChild(child);
  // Counted rather than fetched with at(), which would throw for a window that is gone.
  EXPECT_EQ(state().windows.count(child), 0u);
  WindowCloseChild(child);  // twice is harmless

  // Replaces the harness's monitors with two side by side, the second starting where the first
  // ends, at x = 1920.
  h.monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  EXPECT_EQ(WInfoScreen(info_screen_monitors), 2);
  EXPECT_EQ(WInfoMonitor(2, info_monitor_x), 1920);
  EXPECT_EQ(WInfoMonitor(2, info_monitor_height), 1024);
  WindowSelect(0);
  // From x = 2000 a width of 900 ends at 2900, wholly within the second monitor's 1920 to 3200.
  WindowSizePos(900, 600, 2000, 10);
  EXPECT_EQ(WInfoWindow(info_window_monitor), 2);
  EXPECT_EQ(WInfoSystem(sys_os_family), os_unix_x11);
  EXPECT_EQ(WInfoSystem(sys_path_separator), '/');
}

TEST_F(window_menus, restarting_the_kit_forgets_everything) {
  // The fixture's window and a played key give the restart something to forget; otherwise the
  // checks below would prove little.
  h.key(0, 'a');
  h.play_all();
  WInitialise();
  EXPECT_TRUE(state().windows.empty());
  EXPECT_TRUE(state().queue.empty());
  EXPECT_TRUE(state().dialogs.empty());
}

}  // namespace
}  // namespace kit_test
