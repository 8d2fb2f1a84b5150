// The application's resource tables: every dialog with its fields as listed
// in field_lists.tsv (typed from the dialog descriptions, independently of
// the .res sources), the command vocabulary of the menus and the tool bar,
// the accelerators, tool tips and fonts, loaded through the kit.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/resources/dialog_fields.hpp"
#include "app/resources/resources.hpp"
#include "kit/dialogs.hpp"
#include "kit/headless/harness.hpp"
#include "kit/messages.hpp"
#include "kit/windows.hpp"

namespace fields = tessaryne::fields;

namespace {

using kit::headless::harness;

// Splits each line at tabs and drops blank lines; two tabs in a row give an empty column. A file
// that can't be opened gives no rows, which the row count check of the caller catches. Rows
// starting with D hold a dialog's identifier, title, width, height and number of fields. Rows
// starting with F hold the dialog, field identifier, type, text, lower and upper limit and format.
std::vector<std::vector<std::string>> golden_rows() {
  std::ifstream in(std::string(TESS_TEST_DIR) + "/field_lists.tsv");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream s(line);
    std::string c;
    while (std::getline(s, c, '\t')) cols.push_back(c);
    if (!cols.empty()) rows.push_back(cols);
  }
  return rows;
}

// Opens a main window with the program's menu and tool bar for each test. The tables are
// registered before the kit is initialised and the window opened, because the window looks up its
// menu 30001 and tool bar 30102 by identifier.
class resources : public ::testing::Test {
 protected:
  void SetUp() override {
    tessaryne::register_resources();
    kit::WInitialise();
    kit::window_options o;
    o.flags = 39;
    o.width = 1000;
    o.height = 500;
    o.menu = 30001;
    o.toolbar = 30102;
    o.title = "Tessaryne";
    o.colour = 0xBFBFBF;
    kit::WindowOpen(o);
  }
  void TearDown() override { kit::WindowClose(); }
  harness h;
};

TEST_F(resources, every_dialog_loads_with_its_fields_as_listed) {
  auto rows = golden_rows();
  ASSERT_GT(rows.size(), 900u);
  // Groups the field rows by dialog and keeps their order in the file, because fields are compared
  // by position below. The local name hides the namespace alias of the same name within this test.
  std::map<int, std::vector<std::vector<std::string>>> fields;
  for (auto& r : rows)
    if (r[0] == "F") fields[std::stoi(r[1])].push_back(r);
  int dialogs = 0;
  for (auto& r : rows) {
    if (r[0] != "D") continue;
    ++dialogs;
    int id = std::stoi(r[1]);
    SCOPED_TRACE("dialog " + r[1]);
    const kit::res_dialog* d = kit::find_dialog(id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->title), r.size() > 2 ? r[2] : "");
    EXPECT_EQ(d->width, std::stoi(r[3]));
    EXPECT_EQ(d->height, std::stoi(r[4]));
    kit::WDialogLoad(id);
    ASSERT_TRUE(harness::dialog_loaded(id));
    const kit::dialog_model& m = kit::state().dialogs.at(id);
    // Both sizes must agree before the loop, which uses one index for the listed rows and the
    // loaded fields.
    ASSERT_EQ(m.fields.size(), static_cast<std::size_t>(std::stoi(r[5])));
    const auto& list = fields[id];
    ASSERT_EQ(list.size(), m.fields.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto& g = list[i];
      const kit::field_model& f = m.fields[i];
      SCOPED_TRACE("field " + g[2]);
      EXPECT_EQ(f.id, std::stoi(g[2]));
      // The generated layout keeps every field inside its dialog.
      EXPECT_LE(f.res->x + f.res->width, d->width);
      EXPECT_LE(f.res->y + f.res->height, d->height);
      EXPECT_EQ(f.type, std::stoi(g[3]));
      if (g[4] == "*") {
        EXPECT_FALSE(f.text.empty());
      } else if (g[4] == "<none>") {
        // Numeric fields without a given content start at zero.
        std::string zero = f.type == kit::field_integer ? "0" : f.type == kit::field_real ? "0.0000" : "";
        EXPECT_EQ(f.text, zero);
      } else {
        EXPECT_EQ(f.text, g[4]);
      }
      // A minus as lower limit means no range at all, a plus as upper limit means open upwards.
      // The open end is held as a huge number, hence the test against 1.0e30 instead of an exact
      // value.
      if (g[5] == "-") {
        EXPECT_FALSE(f.has_range);
      } else {
        EXPECT_TRUE(f.has_range);
        EXPECT_DOUBLE_EQ(f.lower, std::stod(g[5]));
        if (g[6] == "+") {
          EXPECT_GT(f.upper, 1.0e30);
        } else {
          EXPECT_DOUBLE_EQ(f.upper, std::stod(g[6]));
        }
      }
      if (f.type == kit::field_real) {
        // A real field listed without a format falls back to the general one, 15 characters wide
        // with 5 significant digits.
        EXPECT_EQ(f.format, g[7] == "-" ? "(G15.5E2)" : g[7]);
      }
    }
    // Unloaded before the next row, so one dialog at a time is loaded here.
    kit::WDialogUnload(id);
  }
  // Without this count a dialog missing from the list would go unnoticed, since the loop only
  // visits what the list names.
  EXPECT_EQ(dialogs, 53);
}

TEST_F(resources, every_command_is_reachable_exactly_once) {
  std::map<int, int> in_main, in_3d, on_bar;
  struct walk {
    // Counts how often each identifier occurs in a menu's flat row list. Rows with identifier 0
    // carry no command and are left out.
    static void count(std::span<const kit::res_menu_item> items, std::map<int, int>& n) {
      for (const auto& it : items)
        if (it.id != 0) ++n[it.id];
    }
  };
  walk::count(kit::find_menu(30001)->items, in_main);
  walk::count(kit::find_menu(30002)->items, in_3d);
  // A 0 in the tool bar's command list is a separator.
  for (int c : kit::find_toolbar(30102)->commands)
    if (c) ++on_bar[c];
  int alone = 0;
  for (int c = 40001; c <= 40167; ++c) {
    // Reading with [] adds a zero entry for a command that is absent. This doesn't disturb the
    // sums below, as the added entries count nothing.
    int menus = in_main[c] + in_3d[c];
    if (menus == 0 && on_bar[c] == 1) ++alone;
    // The tool bar counts only for a command that is in neither menu, so a button may repeat a
    // menu item. One menu entry plus a button gives 1, a button alone gives 1, no place at all
    // gives 0 and fails, and an entry in both menus gives 2 and fails.
    EXPECT_EQ(menus + (menus == 0 ? on_bar[c] : 0), 1) << c;
  }
  int main_count = 0, count_3d = 0;
  for (auto& [c, n] : in_main) main_count += n;
  for (auto& [c, n] : in_3d) count_3d += n;
  // 128 in the main menu, 30 in the 3D menu and 9 on the tool bar alone add up to the 167 commands
  // from 40001 to 40167. A new command changes one of these counts as well as the range.
  EXPECT_EQ(main_count, 128);
  EXPECT_EQ(count_3d, 30);
  EXPECT_EQ(alone, 9);
  for (auto& [c, n] : on_bar) EXPECT_TRUE(c >= 40001 && c <= 40167) << c;
  EXPECT_EQ(kit::find_menu(30003), nullptr);
}

TEST_F(resources, the_accelerators_send_their_commands) {
  struct row {
    int32_t keysym;
    int32_t mods;
    int32_t command;
  };
  // A letter has one row for each case, because upper and lower case are different keysyms. Six
  // letters give 12 rows, and the five function key rows bring the table to 17. The modifier value
  // 4 is Control.
  const row rows[] = {
      {'Q', 4, 40002}, {'q', 4, 40002}, {'C', 4, 40012}, {'c', 4, 40012}, {0xFFC1, 0, 40008}, {0xFF94, 0, 40008},
      {'F', 4, 40108}, {'f', 4, 40108}, {'B', 4, 40109}, {'b', 4, 40109}, {'G', 4, 40110}, {'g', 4, 40110},
      {'D', 4, 40011}, {'d', 4, 40011}, {0xFFC0, 0, 40146}, {0xFF93, 0, 40146}, {0xFFC2, 0, 40148},
  };
  EXPECT_EQ(kit::find_accelerators(30001)->rows.size(), 17u);
  EXPECT_EQ(kit::find_accelerators(30002), nullptr);
  for (const row& r : rows) {
    // The key is queued first and then fetched by WMessage, where it must arrive as the menu
    // command and not as a key press.
    h.keysym(0, r.keysym, r.mods);
    int32_t kind = 0;
    kit::win_message m;
    kit::WMessage(kind, m);
    EXPECT_EQ(kind, kit::msg_command) << r.keysym;
    EXPECT_EQ(m.value1, r.command) << r.keysym;
  }
  // Without Control a letter is a key, not a command.
  h.keysym(0, 'q', 0);
  int32_t kind = 0;
  kit::win_message m;
  kit::WMessage(kind, m);
  EXPECT_EQ(kind, kit::msg_key_down);
  EXPECT_EQ(m.value1, 'q');
}

TEST_F(resources, menu_texts_mnemonics_and_the_recent_file_items) {
  const kit::menu_node* file = harness::menu_item(40111);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->mnemonic, 0);
  EXPECT_EQ(harness::menu_item(40002)->mnemonic, 0);
  EXPECT_EQ(harness::menu_item(40002)->accel_text, "Ctrl+Q");
  // The mnemonic is the position of the underlined letter counted from 0, so 1 is the second
  // letter, the x of Exit. Items without one hold a negative value.
  EXPECT_EQ(harness::menu_item(40003)->mnemonic, 1);
  EXPECT_EQ(harness::menu_item(40008)->text, "Adjust Contrast and  Colour Table");
  EXPECT_EQ(harness::menu_item(40008)->accel_text, "F4");
  int mnemonics = 0;
  for (const auto& it : kit::find_menu(30001)->items) mnemonics += it.mnemonic >= 0;
  // These are the three items checked above; no other item of the main menu has a mnemonic.
  EXPECT_EQ(mnemonics, 3);
  // ... Preferences, separator, the four recent files, Exit.
  const auto& items = file->children;
  // The positions below are counted back from the end, as far as n - 7. With fewer items the
  // unsigned subtraction would wrap round.
  ASSERT_GE(items.size(), 7u);
  std::size_t n = items.size();
  EXPECT_EQ(items[n - 1].id, 40003);
  for (int k = 0; k < 4; ++k) {
    // For k from 0 to 3 this visits n - 5 to n - 2, the places between the separator and Exit,
    // with consecutive identifiers from 40123.
    EXPECT_EQ(items[n - 5 + k].id, 40123 + k);
    EXPECT_EQ(items[n - 5 + k].text, "Empty");
  }
  EXPECT_EQ(items[n - 6].kind, kit::menu_kind_separator);
  EXPECT_EQ(items[n - 7].id, 40038);
  const kit::menu_node* play = harness::menu_item(40058, 0);
  EXPECT_EQ(play, nullptr);  // the 3D window's items are not in the main menu
}

TEST_F(resources, tool_bar_tool_tips_strings_and_fonts) {
  const kit::res_toolbar* tb = kit::find_toolbar(30102);
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(tb->commands.size(), 18u);
  EXPECT_EQ(tb->button_width, 16);
  EXPECT_EQ(kit::find_toolbar(30001), nullptr);
  // An empty text is expected where the string table has no entry for the command, as for 40135,
  // which is looked up again below.
  const std::map<int32_t, std::string> tips{
      {40017, "Open KXL"},        {40066, "Create/Save KXL"},
      {40107, "First Image"},     {40065, "Previous Image"},
      {40044, "Next Image"},      {40106, "Last Image"},
      {40130, "Move canvas"},     {40131, "Zoom by drag"},
      {40127, "Mouse clicking (on/off)"}, {40135, ""},
      {40132, ""},                {40161, "Select Satellites"},
      {40128, "show calculated spots"},   {40149, "Information about current image"}};
  // These buttons were built from the table when the fixture opened the window, so the tool tips
  // have already passed through the string lookup.
  const auto& buttons = kit::state().windows.at(0).toolbar;
  ASSERT_EQ(buttons.size(), 18u);
  int separators = 0;
  for (const auto& b : buttons) {
    if (b.command == 0) {
      ++separators;
      continue;
    }
    ASSERT_TRUE(tips.count(b.command)) << b.command;
    EXPECT_EQ(b.tooltip, tips.at(b.command)) << b.command;
  }
  // 14 buttons with a command and 4 separators make the 18 entries of the table.
  EXPECT_EQ(separators, 4);
  EXPECT_EQ(kit::find_string(40135), nullptr);
  EXPECT_STREQ(kit::find_string(40106), "Last Image");
  struct font_row {
    int32_t n, face, points;
  };
  for (const font_row& f : {font_row{1, 1, 8}, {2, 1, 10}, {3, 0, 10}, {4, 1, 18}, {5, 1, 12}, {6, 11, 14},
                            {7, 13, 8}, {8, 14, 10}}) {
    const kit::res_font* r = kit::find_font(f.n);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->face, f.face) << f.n;
    EXPECT_EQ(r->points, f.points) << f.n;
  }
  EXPECT_EQ(kit::find_font(9), nullptr);
}

TEST_F(resources, images_are_found_by_identifier_and_kind) {
  struct row {
    int32_t id, kind, w, h, hx, hy;
  };
  // Images without a hot spot hold -1 in both coordinates. The bitmap's width of 224 is room for
  // 14 pictures of the 16-pixel button width, one for each button that isn't a separator.
  for (const row& r : {row{30102, kit::image_kind_bitmap, 224, 16, -1, -1}, {-1, kit::image_kind_icon, 16, 16, -1, -1},
                       {2001, kit::image_kind_cursor, 32, 32, 16, 16}, {2002, kit::image_kind_cursor, 32, 32, 16, 17},
                       {2003, kit::image_kind_cursor, 32, 32, 20, 20}, {2004, kit::image_kind_cursor, 32, 32, 16, 16}}) {
    const kit::res_image* i = kit::find_image(r.id, r.kind);
    ASSERT_NE(i, nullptr) << r.id;
    EXPECT_EQ(i->width, r.w);
    EXPECT_EQ(i->height, r.h);
    EXPECT_EQ(i->hot_x, r.hx);
    EXPECT_EQ(i->hot_y, r.hy);
    std::vector<uint8_t> px;
    ASSERT_TRUE(kit::decode_image(*i, px)) << r.id;
    int transparent = 0;
    // Four bytes per pixel, with the fourth one marking transparency: 255 is transparent here, the
    // reverse of a usual alpha channel. The bitmap must have no such pixel, while the icon and the
    // cursors need some.
    for (int p = 0; p < r.w * r.h; ++p) transparent += px[4 * p + 3] == 255;
    if (r.kind == kit::image_kind_bitmap) {
      EXPECT_EQ(transparent, 0);
    } else {
      EXPECT_GT(transparent, 0);
    }
  }
  // The kind is part of the key: 2003 exists as a cursor, and asking for it as a bitmap finds
  // nothing.
  EXPECT_EQ(kit::find_image(2003, kit::image_kind_bitmap), nullptr);
  // The tool-bar background is light grey (blue, green, red order).
  std::vector<uint8_t> bar;
  ASSERT_TRUE(kit::decode_image(*kit::find_image(30102, kit::image_kind_bitmap), bar));
  EXPECT_EQ(bar[0], 192);
  EXPECT_EQ(bar[1], 192);
  EXPECT_EQ(bar[2], 192);
}

TEST_F(resources, frames_stretch_fields_and_side_tables) {
  struct frame_row {
    int32_t dialog;
    uint32_t style;
    int32_t resize, stretch;
  };
  // The styles are unsigned because most of them have the top bit set. The stretch entry is the
  // identifier of a field in the same dialog, or 0 where the dialog names none.
  for (const frame_row& f : {frame_row{101, 0x80C80084u, 0, 0}, {102, 0x80CC0004u, 0, 1361}, {103, 0x82CF0004u, 2, 1052},
                             {117, 0x80CC0004u, 0, 1036}, {126, 0x00000004u, 0, 0}, {141, 0x80C00084u, 0, 0},
                             {152, 0x80CC0004u, 0, 1428}, {154, 0x80CC0004u, 3, 1351}}) {
    const kit::res_dialog* d = kit::find_dialog(f.dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->style, f.style) << f.dialog;
    EXPECT_EQ(d->resize_options, f.resize) << f.dialog;
    EXPECT_EQ(d->stretch_field, f.stretch) << f.dialog;
  }
  EXPECT_EQ(kit::find_dialog(150), nullptr);

  kit::WDialogLoad(123);
  // The track values are read from the loaded field model, whereas styles, fonts and colours
  // further down are read through res, the table row behind the field.
  const kit::field_model* dist = harness::field(fields::m3d_observer::dialog, fields::m3d_observer::distance);
  EXPECT_EQ(dist->track_min, 2);
  EXPECT_EQ(dist->track_max, 30);
  EXPECT_EQ(dist->track_tick, 2);
  EXPECT_EQ(dist->track_page, 4);
  EXPECT_EQ(dist->track_pos, 15);
  // The dialogs loaded before stay loaded, so each lookup names its dialog as well as the field.
  kit::WDialogLoad(102);
  EXPECT_EQ(harness::field(fields::real_time_zoom::dialog, 1010)->track_max, 50);
  EXPECT_TRUE(harness::field(fields::real_time_zoom::dialog, 1010)->res->style & kit::style_vertical);
  EXPECT_TRUE(harness::field(fields::real_time_zoom::dialog, fields::real_time_zoom::zoom_in)->res->style &
              kit::style_default_button);
  EXPECT_EQ(harness::field(fields::real_time_zoom::dialog, fields::real_time_zoom::zoom_in)->res->font, 1);
  kit::WDialogLoad(141);
  EXPECT_EQ(harness::field(fields::progress::dialog, 1365)->progress_max, 100);
  kit::WDialogLoad(144);
  EXPECT_EQ(harness::field(fields::about::dialog, 1012)->res->colours[2], 255);
  EXPECT_EQ(harness::field(fields::about::dialog, 1356)->res->ex_style, 0x20000u);
  kit::WDialogLoad(138);
  EXPECT_EQ(harness::field(fields::refinement::dialog, fields::refinement::nullify_chebyshev)->res->shortcut, ' ');
  EXPECT_EQ(harness::field(fields::refinement::dialog, fields::refinement::max_evaluations)->res->kit_style,
            kit::kit_style_spinner);

  kit::WDialogLoad(139);
  const kit::field_model* shapes = harness::field(fields::preferences::dialog, fields::preferences::peak_class);
  EXPECT_EQ(shapes->options.size(), 11u);
  // The selected option counts from 1 and 0 means no selection, while the options vector counts
  // from 0. Option 1 is therefore options[0], and options[10] is the eleventh and last.
  EXPECT_EQ(shapes->option, 1);
  EXPECT_EQ(shapes->options[10], "Twin_Domain3");
  EXPECT_EQ(harness::field(fields::preferences::dialog, fields::preferences::theme)->option, 0);  // no selection
  EXPECT_EQ(harness::field(fields::preferences::dialog, fields::preferences::shape)->options[6], "Triangle Down");
  kit::WDialogLoad(146);
  // The list starts without options; its maximum text length comes from the table all the same.
  EXPECT_TRUE(harness::field(fields::manual_change::dialog, fields::manual_change::list)->options.empty());
  EXPECT_EQ(harness::field(fields::manual_change::dialog, fields::manual_change::list)->res->max_length, 20);

  kit::WDialogLoad(112);
  const kit::field_model* grid = harness::field(fields::edit_cell::dialog, fields::edit_cell::grid);
  EXPECT_EQ(grid->grid_rows, 4);
  // Headings and types run in parallel, one entry for each of the five columns.
  EXPECT_EQ(grid->column_headings, (std::vector<std::string>{"kx", "ky", "kz", "harm", "mult"}));
  EXPECT_EQ(grid->column_types, (std::vector<int32_t>{6, 6, 6, 5, 9}));
}

TEST_F(resources, radio_groups_of_the_dialogs) {
  struct row {
    int32_t dialog, first, count, selected;
  };
  // The first field of a group, its size and the button checked at first.
  const row rows[] = {{107, 1050, 10, 1}, {118, 1134, 2, 2}, {118, 1137, 2, 2}, {118, 1138, 2, 2},
                      {118, 1157, 2, 2},  {122, 1020, 6, 1}, {139, 1023, 2, 1}, {143, 1398, 4, 1},
                      {148, 1392, 2, 1}};
  for (const row& r : rows) {
    kit::WDialogLoad(r.dialog);
    const kit::dialog_model& d = kit::state().dialogs.at(r.dialog);
    const kit::field_model* first = d.field(r.first);
    ASSERT_NE(first, nullptr);
    int n = 0;
    // Membership is decided by the group number stored in the field and not by position, so the
    // whole dialog is searched.
    for (const auto& f : d.fields) n += f.type == kit::field_radio && f.radio_group == first->radio_group;
    EXPECT_EQ(n, r.count) << r.dialog << " " << r.first;
    // Starts at -1 so that a call that writes nothing fails. The position counts from 1 within the
    // group, and the call names no dialog because it works on the one just loaded.
    int32_t pos = -1;
    kit::WDialogGetRadioButton(r.first, pos);
    EXPECT_EQ(pos, r.selected) << r.dialog << " " << r.first;
  }
}

TEST_F(resources, numeric_fields_keep_their_ranges_and_formats) {
  kit::WDialogLoad(139);
  kit::WDialogShow(-1, -1, 0, kit::dialog_semi_modeless);
  // A format given in the call takes precedence over the field's own for that one call: 3.5 is
  // padded to 8 characters, and the next call without a format falls back to 3 characters.
  kit::WDialogPutReal(fields::preferences::size_mm, 3.5, "(F8.1)");
  EXPECT_EQ(harness::field_text(fields::preferences::dialog, fields::preferences::size_mm), "     3.5");
  kit::WDialogPutReal(fields::preferences::size_mm, 2.0);
  EXPECT_EQ(harness::field_text(fields::preferences::dialog, fields::preferences::size_mm),
            "2.0");  // the field's own "(F3.1)"
  h.type(fields::preferences::dialog, fields::preferences::size_mm, "-1.0");
  h.play_all();
  float v = 0.0f;
  kit::WDialogGetReal(fields::preferences::size_mm, v);
  // A typed value outside the range is refused and the earlier one stays. -1.0 leaves 2.0 in place
  // and isn't raised to the limit 0.
  EXPECT_FLOAT_EQ(v, 2.0f);  // at least 0

  kit::WDialogLoad(138);
  kit::WDialogShow(-1, -1, 0, kit::dialog_modeless);
  h.type(fields::refinement::dialog, fields::refinement::max_evaluations, "2000")
      .type(fields::refinement::dialog, fields::refinement::max_evaluations, "1500");
  // The two typings are played one at a time so that the value in between can be read.
  h.play_one();
  int32_t n = 0;
  kit::WDialogGetInteger(fields::refinement::max_evaluations, n);
  // 2000 is refused and the field keeps its 800. That 800 is no upper limit shows in the next
  // step, where 1500 is accepted.
  EXPECT_EQ(n, 800);
  h.play_one();
  kit::WDialogGetInteger(fields::refinement::max_evaluations, n);
  EXPECT_EQ(n, 1500);
  kit::WDialogPutReal(1014, 0.001);
  EXPECT_EQ(harness::field_text(fields::refinement::dialog, 1014), "     0.00100");

  kit::WDialogLoad(106);
  kit::WDialogPutReal(1013, 0.001);
  // The result is 15 characters wide with 5 significant digits, as the general format (G15.5E2)
  // gives it. That format changes to the exponent form for values below 0.1, so 0.001 becomes
  // 0.10000E-02 after four blanks.
  EXPECT_EQ(harness::field_text(fields::orienting_angles::dialog, 1013), "    0.10000E-02");
}

}  // namespace

namespace {

// The generated layout as a person sees it: no field covers another, except
// a group box around the fields it frames (wholly inside it) and the pairs
// of fields that stand in one place and are shown one at a time (146).
TEST(dialog_layout, no_field_covers_another_unless_a_group_box_frames_it) {
  struct box {
    int l, t, r, b;
  };
  // Right and bottom are the first positions outside the field.
  auto box_of = [](const kit::res_field& f) { return box{f.x, f.y, f.x + f.width, f.y + f.height}; };
  // Shared edges still count as inside, so a field may touch its frame.
  auto inside = [](const box& o, const box& i) { return o.l <= i.l && o.t <= i.t && o.r >= i.r && o.b >= i.b; };
  // Reads the tables directly, without opening a window or loading a dialog, so the fixture isn't
  // needed.
  for (const kit::res_dialog& d : tessaryne::resource_tables().dialogs) {
    if (d.id == 126) continue;  // the column templates of a grid, never shown
    SCOPED_TRACE("dialog " + std::to_string(d.id));
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
      const kit::res_field& a = d.fields[i];
      const box ab = box_of(a);
      EXPECT_GT(a.width, 0) << a.id;
      EXPECT_GT(a.height, 0) << a.id;
      // Starting at i + 1 looks at each pair once and leaves out a field paired with itself. The
      // order within a pair is therefore arbitrary, and either field may be the group box.
      for (std::size_t j = i + 1; j < d.fields.size(); ++j) {
        const kit::res_field& b = d.fields[j];
        const box bb = box_of(b);
        // The strict comparisons let fields touch: one at x 10 with width 20 ends at 30, and a
        // neighbour starting at 30 doesn't overlap it.
        const bool overlap = ab.l < bb.r && bb.l < ab.r && ab.t < bb.b && bb.t < ab.b;
        if (!overlap) continue;
        const bool framed = (a.type == kit::field_group && inside(ab, bb)) || (b.type == kit::field_group && inside(bb, ab));
        // Two fields may share a place only if their rectangles are identical; a shift by one unit
        // already counts as an overlap.
        const bool one_place = ab.l == bb.l && ab.t == bb.t && ab.r == bb.r && ab.b == bb.b;
        EXPECT_TRUE(framed || one_place) << "fields " << a.id << " and " << b.id << " overlap";
      }
    }
  }
}

// Group boxes frame fields: none of them is an empty frame.
TEST(dialog_layout, every_group_box_frames_fields) {
  for (const kit::res_dialog& d : tessaryne::resource_tables().dialogs)
    for (const kit::res_field& g : d.fields) {
      if (g.type != kit::field_group) continue;
      int framed = 0;
      // Counts the other fields lying wholly within the box, shared edges included. A field that
      // sticks out on one side doesn't count, while a group box nested inside does.
      for (const kit::res_field& f : d.fields)
        if (&f != &g && f.x >= g.x && f.y >= g.y && f.x + f.width <= g.x + g.width && f.y + f.height <= g.y + g.height)
          ++framed;
      EXPECT_GT(framed, 0) << "dialog " << d.id << " group " << g.id;
    }
}

}  // namespace
