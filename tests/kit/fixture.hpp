// tests/kit/fixture.hpp: a small set of resource tables (one menu with a
// submenu, accelerators, a tool bar, a test dialog with one field of every
// kind, a grid template) and a fixture that starts the kit on the headless
// backend with them.
#ifndef TESTS_KIT_FIXTURE_HPP
#define TESTS_KIT_FIXTURE_HPP

#include <gtest/gtest.h>

#include <vector>

#include "kit/codes.hpp"
#include "kit/headless/harness.hpp"
#include "kit/resources.hpp"
#include "kit/windows.hpp"

namespace kit_test {

using namespace kit;

inline constexpr int32_t test_menu = 31001;
inline constexpr int32_t test_toolbar = 31002;
inline constexpr int32_t test_dialog = 901;
inline constexpr int32_t template_dialog = 902;
// A resizable dialog: picture 31 (60 x 50 dialog units) takes up the change
// of size, button 32 stands right of it.
inline constexpr int32_t resizable_dialog = 903;

// Fields of dialog 901.
enum : int32_t {
  f_ok = 1,
  f_cancel = 2,
  f_int = 10,       // integer, range 1 to 10, initially "5"
  f_fixed = 11,     // real, format (F8.1)
  f_general = 12,   // real, the general format
  f_text = 13,      // text, at most 5 characters
  f_check = 14,
  f_radio_a = 15,   // first group: 15, 16
  f_radio_b = 16,
  f_radio_c = 17,   // second group (group bit): 17, 18
  f_radio_d = 18,
  f_combo = 19,     // options "one" "two" "three", "two" selected
  f_track = 20,     // 0 to 100
  f_progress = 21,  // 0 to 100
  f_picture = 22,   // 40 x 40 dialog units
  f_grid = 23,      // 3 columns from dialog 902, 2 rows
  f_label = 24,
  f_free_int = 25,  // integer without a range
  f_bare_track = 26 // track bar without a row: range 0 to 1
};

inline res_field make_field(int32_t id, int32_t type, const char* label = "") {
  res_field f{};
  f.id = id;
  f.type = type;
  f.width = 40;
  f.height = 12;
  f.style = 0x50000000u;
  f.charset = -2;
  f.label = label;
  f.range_lower = 1.0;
  f.range_upper = -1.0;
  for (int32_t& c : f.colours) c = 256;
  f.option_selected = -1;
  f.format = "";
  return f;
}

struct fixture_tables {
  std::vector<res_menu_item> menu_items;
  std::vector<res_menu> menus;
  std::vector<res_accel> accel_rows;
  std::vector<res_accel_table> accels;
  std::vector<int32_t> toolbar_commands;
  std::vector<res_toolbar> toolbars;
  std::vector<res_string> strings;
  std::vector<res_field> fields;
  std::vector<res_field> template_fields;
  std::vector<res_field> resizable_fields;
  std::vector<res_dialog> dialogs;
  std::vector<const char*> options{"one", "two", "three"};
  resource_tables tables;

  fixture_tables() {
    // File (100) > Open (101), Sub (102) > Deep (103); Exit (104); Edit (110) > Undo (111)
    menu_items = {
        {100, menu_kind_submenu, 5, 1, 0, "File", ""},  // 0
        {101, menu_kind_command, 2, -1, -1, "Open", "Ctrl+O"},
        {0, menu_kind_separator, 3, -1, -1, "", ""},
        {102, menu_kind_submenu, 4, 6, -1, "Sub", ""},
        {104, menu_kind_command, -1, -1, 1, "Exit", ""},
        {110, menu_kind_submenu, -1, 7, -1, "Edit", ""},  // 5
        {103, menu_kind_command, -1, -1, -1, "Deep", ""},
        {111, menu_kind_command, -1, -1, -1, "Undo", ""},
    };
    menus = {{test_menu, menu_items}};
    accel_rows = {{101, 'O', 4}, {101, 'o', 4}, {111, 0xFFC1, 0}};
    accels = {{test_menu, accel_rows}};
    toolbar_commands = {101, 0, 120};
    toolbars = {{test_toolbar, 16, 16, toolbar_commands}};
    strings = {{101, "Open a file"}};

    res_field f_int_ = make_field(f_int, field_integer, "5");
    f_int_.range_lower = 1;
    f_int_.range_upper = 10;
    res_field fixed = make_field(f_fixed, field_real);
    fixed.format = "(F8.1)";
    res_field text = make_field(f_text, field_text, "abc");
    text.max_length = 5;
    res_field ra = make_field(f_radio_a, field_radio, "A");
    ra.style |= style_group;
    res_field rb = make_field(f_radio_b, field_radio, "B");
    rb.checked = 1;
    res_field rc = make_field(f_radio_c, field_radio, "C");
    rc.style |= style_group;
    res_field rd = make_field(f_radio_d, field_radio, "D");
    res_field combo = make_field(f_combo, field_combo);
    combo.options = options;
    combo.option_selected = 1;
    res_field track = make_field(f_track, field_trackbar);
    track.has_trackbar = 1;
    track.trackbar[2] = 100;
    track.trackbar[3] = 10;
    track.trackbar[4] = 10;
    res_field progress = make_field(f_progress, field_progress);
    progress.has_progress = 1;
    progress.progress[2] = 100;
    res_field picture = make_field(f_picture, field_picture);
    picture.height = 40;
    res_field grid = make_field(f_grid, field_grid);
    grid.grid_columns = 3;
    grid.grid_rows = 2;
    grid.grid_template = template_dialog;
    fields = {make_field(f_ok, field_button, "OK"),
              make_field(f_cancel, field_button, "Cancel"),
              f_int_,
              fixed,
              make_field(f_general, field_real),
              text,
              make_field(f_check, field_checkbox, "Tick"),
              ra,
              rb,
              rc,
              rd,
              combo,
              track,
              progress,
              picture,
              grid,
              make_field(f_label, field_label, "Label"),
              make_field(f_free_int, field_integer),
              make_field(f_bare_track, field_trackbar)};
    template_fields = {make_field(1, field_real, "kx"), make_field(2, field_integer, "harm"),
                       make_field(3, field_checkbox, "mult")};
    res_field stretch = make_field(31, field_picture);
    stretch.x = stretch.y = 5;
    stretch.width = 60;
    stretch.height = 50;
    res_field beside = make_field(32, field_button, "Save");
    beside.x = 70;
    beside.y = 5;
    beside.width = 25;
    resizable_fields = {stretch, beside};
    dialogs = {{test_dialog, "Test dialog", 200, 150, 0x80C80084u, 0, 0, 0, fields},
               {template_dialog, "", 300, 16, 4u, 0, 0, 0, template_fields},
               {resizable_dialog, "Resizable", 100, 80, 0x80CC0004u, 0, 0, 31, resizable_fields}};
    tables.menus = menus;
    tables.accelerators = accels;
    tables.toolbars = toolbars;
    tables.strings = strings;
    tables.dialogs = dialogs;
  }
};

inline fixture_tables& tables() {
  static fixture_tables t;
  return t;
}

// The kit started headless with the fixture tables and a main window with
// the test menu and tool bar.
class kit_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    register_resources(tables().tables);
    WInitialise();
    window_options o;
    o.width = 400;
    o.height = 300;
    o.menu = test_menu;
    o.toolbar = test_toolbar;
    o.title = "Test";
    WindowOpen(o);
  }
  void TearDown() override { WindowClose(); }

  headless::harness h;
};

}  // namespace kit_test

#endif
