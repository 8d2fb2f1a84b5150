// tests/app/settings_test.cpp: the persistent settings and the recent job
// files of the File menu, against the kit's settings store.
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "kit/detail.hpp"
#include "kit/menus.hpp"
#include "shell_fixture.hpp"
#include "tests/scratch_dir.hpp"

namespace {

using shell_test::shell;
using tessaryne::setting;

// The store key that every direct read and write below goes through. It is the program's own
// constant, so values planted here are what initsettings and load_preferences find, and values
// read here are what the program wrote.
constexpr std::string_view key = tessaryne::settings_key;

// Nothing is stored beforehand, so whatever initsettings puts in the table comes from its
// defaults. The rows sample the positions: 5, 6 and 10 to 12 are not checked.
TEST_F(shell, SettingsDefaultsFromAnEmptyStoreWriteNothing) {
  tessaryne::initsettings();
  // pos counts from 1, as setting() takes it. Rows of kind 4 carry their default in value and rows
  // of kind 1 in text.
  struct row {
    int32_t pos;
    const char* name;
    int32_t kind;
    const char* text;
    int32_t value;
  };
  const row rows[] = {
      {1, "ContrastMin", 4, "", 0},
      {2, "ContrastMax", 4, "", 65535},
      {3, "Openingpath", 4, "", 0},
      {4, "PeakExp1", 1, "  0   0   0 255 1", 0},
      {7, "PeakExp4", 1, "  0 255 255 255 1", 0},
      {8, "PeakCalcNuc", 1, "255 255 255 255 2", 0},
      {9, "PeakCalcMag1", 1, "255   0   0 255 3", 0},
      {13, "PeakTWIN2", 1, "255 255   0 255 2", 0},
      {14, "PeakTWIN3", 1, "255 255   0 255 2", 0},
      {15, "EditorPath", 1, "", 0},
      {16, "ImageMaxX", 4, "", 2048},
      {17, "ImageMaxY", 4, "", 1024},
      {18, "StereoExpSize", 4, "", 20},
      {19, "StereoCalcSize", 4, "", 10},
      {20, "SleepTimeImgPlay", 4, "", 500},
      {21, "PointSize", 4, "", 20},
      {22, "ColorTheme", 4, "", 1},
      {23, "ContrastFrac", 4, "", 12},
  };
  // Both value fields are compared whatever the kind, so the field a setting does not use must be
  // blank or 0 as well.
  for (const row& r : rows) {
    const tessaryne::settingsvalue& s = setting(r.pos);
    EXPECT_EQ(s.name, r.name) << r.pos;
    EXPECT_EQ(s.kind, r.kind) << r.pos;
    EXPECT_EQ(s.text_value, r.text) << r.pos;
    EXPECT_EQ(s.int_value, r.value) << r.pos;
  }
  EXPECT_FALSE(store_exists()) << "reading the settings writes nothing";
  EXPECT_EQ(key, "HKEY_CURRENT_USER\\Software\\Brindelow\\Tessaryne");
  // Each doubled backslash is one character: 17 + 1 + 8 + 1 + 9 + 1 + 9 = 46.
  EXPECT_EQ(key.size(), 46u);
}

// The bad values must be in the store before initsettings runs, since that call reads them.
// ColorTheme is stored with its right type as a control: its 3 has to come through while the
// mismatched entries beside it do not.
TEST_F(shell, SettingsOfTheWrongTypeReadAsZeroOrBlank) {
  kit::IOsRegistryPut(key, "twelve", "ContrastFrac");
  kit::IOsRegistryPut(key, 7, "PeakExp2");
  kit::IOsRegistryPut(key, 3, "ColorTheme");
  kit::IOsRegistryPut(key, std::string(300, 'x'), "EditorPath");
  tessaryne::initsettings();
  EXPECT_EQ(setting(tessaryne::set_contrast_frac).int_value, 0) << "not the default 12";
  // Position 5 is PeakExp2, which was stored as the number 7: a text setting does not turn a
  // number into "7".
  EXPECT_EQ(setting(5).text_value, "");
  EXPECT_EQ(setting(tessaryne::set_color_theme).int_value, 3);
  EXPECT_EQ(setting(tessaryne::set_editor_path).text_value, std::string(255, 'x')) << "cut to 255 characters";
}

// A round trip through the store: fill the table, save it, blank the table, read it again. Each
// filled position gets a value made from its own number, so two entries swapped on the way would
// show.
TEST_F(shell, SettingsSavedAndReadBackForEveryPosition) {
  tessaryne::initsettings();
  for (int32_t p = 1; p <= tessaryne::settings_count; ++p) {
    tessaryne::settingsvalue& s = setting(p);
    // The texts begin with a blank on purpose, which has to survive the trip. The editor path
    // keeps its empty default, to cover a blank text.
    if (s.kind == tessaryne::setting_integer)
      s.int_value = 1000 + p;
    else if (p != tessaryne::set_editor_path)
      s.text_value = " " + std::to_string(p) + " 1 2 3";
  }
  tessaryne::saveallregistry();
  // The names in the store are the settings' own, and a blank text is an
  // empty text value.
  int32_t type = 0;
  // Ten blanks and a length of -1 are starting values unlike the expected result, so the length of
  // 0 checked below must have been set by the read.
  std::string text(10, ' ');
  int32_t length = -1;
  kit::IOsRegistryGet(key, text, "EditorPath", &type, &length);
  EXPECT_EQ(type, kit::reg_text);
  EXPECT_EQ(length, 0);
  int32_t sleep = 0;
  kit::IOsRegistryGet(key, sleep, "SleepTimeImgPlay", &type);
  // SleepTimeImgPlay stands at position 20, hence 1000 + 20.
  EXPECT_EQ(sleep, 1020);

  // Names and kinds are wiped along with the values, so initsettings has to restore all of them;
  // the loop below already relies on the restored kind to choose what to compare.
  for (tessaryne::settingsvalue& s : tessaryne::settings) s = {};
  tessaryne::initsettings();
  for (int32_t p = 1; p <= tessaryne::settings_count; ++p) {
    const tessaryne::settingsvalue& s = setting(p);
    if (s.kind == tessaryne::setting_integer)
      EXPECT_EQ(s.int_value, 1000 + p) << p;
    else
      EXPECT_EQ(s.text_value, p == tessaryne::set_editor_path ? "" : " " + std::to_string(p) + " 1 2 3") << p;
  }
}

// ---- recent files -----------------------------------------------------------------

class recent : public shell {
 protected:
  // The list, the item count and the current job are globals that outlive a test, so each test
  // starts by resetting them. The window is opened because the helpers below read its menu.
  void SetUp() override {
    shell::SetUp();
    open_window();
    tessaryne::lastopened = {};
    tessaryne::menu_items = 4;
    tessaryne::kxl_file.clear();
  }
  static std::string item_text(int32_t id) {
    const kit::menu_node* n = kit::headless::harness::menu_item(id);
    return n ? n->text : "<none>";
  }
  // Also false for a missing item, so a check for a disabled item needs a check of its text beside
  // it.
  static bool item_enabled(int32_t id) {
    const kit::menu_node* n = kit::headless::harness::menu_item(id);
    return n && n->enabled;
  }
  // The recent-file items of the File menu, in menu order.
  static std::vector<int32_t> items() {
    // Only direct children of the File menu are taken, and their order is kept, so comparing the
    // result tests presence and order together.
    std::vector<int32_t> ids;
    if (const kit::menu_node* file = kit::headless::harness::menu_item(40111))
      for (const kit::menu_node& n : file->children)
        if (n.id >= 40123 && n.id <= 40126) ids.push_back(n.id);
    return ids;
  }
  // k counts from 1. The type starts at 0 and must come back as text, otherwise the entry counts
  // as absent.
  static std::string stored(int32_t k) {
    std::string v;
    int32_t type = 0;
    kit::IOsRegistryGet(key, v, "LastOpenedFile" + std::to_string(k), &type);
    return type == kit::reg_text ? v : "<absent>";
  }
  // The path travels through the global: add_last_opened_kxl takes no argument, so kxl_file has to
  // be set first.
  static void open(const std::string& file) {
    tessaryne::kxl_file = file;
    tessaryne::add_last_opened_kxl();
  }
};

TEST_F(recent, FirstRunThenTwoJobsOpened) {
  tessaryne::load_preferences();
  EXPECT_EQ(items(), (std::vector<int32_t>{40123}));
  EXPECT_EQ(item_text(40123), "no history");
  EXPECT_FALSE(item_enabled(40123));
  // The "no history" item is not counted: one item is in the menu while the count is 0.
  EXPECT_EQ(tessaryne::menu_items, 0);
  EXPECT_EQ(tessaryne::kxl_file, "");

  open("/data/run1/job_a.kxl");
  EXPECT_EQ(items(), (std::vector<int32_t>{40123}));
  EXPECT_EQ(item_text(40123), "job_a.kxl");
  EXPECT_TRUE(item_enabled(40123));
  EXPECT_EQ(tessaryne::menu_items, 1);
  EXPECT_EQ(stored(1), "/data/run1/job_a.kxl");
  EXPECT_EQ(stored(2), "<absent>");

  open("/data/run2/job_b.kxl");
  EXPECT_EQ(items(), (std::vector<int32_t>{40123, 40124}));
  EXPECT_EQ(item_text(40123), "job_b.kxl");
  EXPECT_EQ(item_text(40124), "job_a.kxl");
  EXPECT_EQ(stored(2), "/data/run1/job_a.kxl");
}

// The rows build on each other, each starting from the list the one before it left, so their order
// matters. From 4, 3, 2, 1, reopening 2 gives 2, 4, 3, 1, and the new file 5 at the end pushes out
// 3.
TEST_F(recent, ReopeningMovesTheFileToTheTopAndLosesNothing) {
  for (const char* f : {"/j/1.kxl", "/j/2.kxl", "/j/3.kxl", "/j/4.kxl"}) open(f);
  // Entries now 4, 3, 2, 1.
  struct row {
    const char* reopen;
    std::array<const char*, 4> after;
    const char* why;
  };
  const row rows[] = {
      {"/j/2.kxl", {"/j/2.kxl", "/j/4.kxl", "/j/3.kxl", "/j/1.kxl"}, "entry 3: 1 and 2 move down, 4 stays"},
      {"/j/1.kxl", {"/j/1.kxl", "/j/2.kxl", "/j/4.kxl", "/j/3.kxl"}, "entry 4: the others move down"},
      {"/j/1.kxl", {"/j/1.kxl", "/j/2.kxl", "/j/4.kxl", "/j/3.kxl"}, "entry 1: nothing moves"},
      {"/j/5.kxl", {"/j/5.kxl", "/j/1.kxl", "/j/2.kxl", "/j/4.kxl"}, "a new file: the last drops out"},
  };
  for (const row& r : rows) {
    open(r.reopen);
    // k is the number in the store and is added to 40122 for the menu item, while the array counts
    // from 0. Memory, store and menu must agree for each entry.
    for (int32_t k = 1; k <= 4; ++k) {
      EXPECT_EQ(tessaryne::lastopened[static_cast<std::size_t>(k - 1)], r.after[static_cast<std::size_t>(k - 1)])
          << r.why << ", entry " << k;
      EXPECT_EQ(stored(k), r.after[static_cast<std::size_t>(k - 1)]) << r.why << ", stored " << k;
      const std::string path = r.after[static_cast<std::size_t>(k - 1)];
      // Dropping the three characters of "/j/" leaves the file name the item shows.
      EXPECT_EQ(item_text(40122 + k), path.substr(3)) << r.why << ", item " << k;
    }
    EXPECT_EQ(items(), (std::vector<int32_t>{40123, 40124, 40125, 40126})) << r.why;
  }
}

// A job reached by another name of its file (through "..", relatively, by
// a link, by ".." after a link) stays one entry of the list, named without
// "." and "..".
TEST_F(recent, OneJobUnderAnyOfItsNamesIsOneEntry) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(tess_test::scratch_dir()) / "recent_names";
  // Leftovers of an interrupted run go first, because creating a link that already exists would
  // throw.
  fs::remove_all(dir);
  fs::create_directories(dir / "series" / "sub");
  std::ofstream(dir / "series" / "job.kxl") << "TITLE x\n";
  fs::create_directory_symlink(dir / "series", dir / "link");
  // This link leads to series/sub, so "deep/.." is the series folder on disk. Cancelling the two
  // names as text would give recent_names/job.kxl, where no file exists.
  fs::create_directory_symlink(dir / "series" / "sub", dir / "deep");
  const std::string job = (dir / "series" / "job.kxl").string();
  // The current folder belongs to the whole process; it is saved here for restoring at the end,
  // and changed so that the bare "job.kxl" row can resolve.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir / "series");
  struct row {
    std::string name, listed;
  };
  const row rows[] = {
      {job, job},
      {(dir / "series" / "sub" / ".." / "job.kxl").string(), job},
      {(dir / "series" / "." / "job.kxl").string(), job},
      {"job.kxl", job},
      {(dir / "link" / "job.kxl").string(), (dir / "link" / "job.kxl").string()},
      {(dir / "deep" / ".." / "job.kxl").string(), job},
  };
  for (const row& r : rows) {
    open(r.name);
    EXPECT_EQ(tessaryne::lastopened[0], r.listed) << r.name;
    // The blank second entry shows that each new name replaced the previous one. This holds for
    // the link row too, which is listed under the link's path but still takes the same single
    // place.
    EXPECT_EQ(tessaryne::lastopened[1], "") << r.name;
    EXPECT_EQ(items(), (std::vector<int32_t>{40123})) << r.name;
  }
  // With another job on top, reopening under a roundabout name must move the old entry up, not add
  // a third.
  open("/j/other.kxl");
  open((dir / "series" / "sub" / ".." / "job.kxl").string());
  EXPECT_EQ(tessaryne::lastopened[0], job);
  EXPECT_EQ(tessaryne::lastopened[1], "/j/other.kxl");
  EXPECT_EQ(tessaryne::lastopened[2], "");
  // Step out of the folder before deleting it, or later tests would run in a folder that is gone.
  fs::current_path(cwd);
  fs::remove_all(dir);
}

// Where each recent-file item stands in the whole menu bar: the title of
// the menu that holds it, once per item found.
std::vector<std::pair<std::string, int32_t>> recent_items_anywhere() {
  std::vector<std::pair<std::string, int32_t>> found;
  const kit::window_model* w = kit::detail::window(0);
  if (!w) return found;
  // A std::function, since the lambda has to call itself. The title is handed down unchanged, so
  // an item in a submenu is reported under its top-level menu.
  std::function<void(const kit::menu_node&, const std::string&)> walk = [&](const kit::menu_node& n,
                                                                            const std::string& title) {
    for (const kit::menu_node& c : n.children) {
      if (c.id >= 40123 && c.id <= 40126) found.emplace_back(title, c.id);
      walk(c, title);
    }
  };
  for (const kit::menu_node& top : w->menu) walk(top, top.text);
  return found;
}

// The program's own start: the start state shows the (still blank) list,
// then the stored list is read. Two stored jobs give two items of the File
// menu and nothing in any other menu; the item that stood for "no
// history" is written to only while it is there.
TEST_F(recent, TwoStoredJobsAtTheProgramsStart) {
  kit::IOsRegistryPut(key, "/x/first.kxl", "LastOpenedFile1");
  kit::IOsRegistryPut(key, "/x/second.kxl", "LastOpenedFile2");
  kit::IOsRegistryPut(key, "/x/third.kxl", "LastOpenedFile3");
  // The store already holds three jobs, but the list in memory is still blank, so only the
  // placeholder may show until load_preferences reads them.
  tessaryne::show_recent_files();
  EXPECT_EQ(items(), (std::vector<int32_t>{40123}));
  EXPECT_EQ(item_text(40123), "no history");
  tessaryne::load_preferences();
  EXPECT_EQ(items(), (std::vector<int32_t>{40123, 40124, 40125}));
  EXPECT_EQ(item_text(40123), "first.kxl");
  EXPECT_EQ(item_text(40124), "second.kxl");
  EXPECT_EQ(item_text(40125), "third.kxl");
  for (const int32_t id : {40123, 40124, 40125}) EXPECT_TRUE(item_enabled(id)) << id;
  const auto anywhere = recent_items_anywhere();
  // Three finds in the whole menu bar for three jobs: an item repeated or left in another menu
  // would raise the count.
  ASSERT_EQ(anywhere.size(), 3u);
  for (const auto& [title, id] : anywhere) EXPECT_EQ(title, "File") << id;
  // Opening one of them after that keeps the items in step.
  open("/x/third.kxl");
  EXPECT_EQ(items(), (std::vector<int32_t>{40123, 40124, 40125}));
  EXPECT_EQ(item_text(40123), "third.kxl");
  EXPECT_EQ(recent_items_anywhere().size(), 3u);
}

// A store with a gap (an entry removed by hand) still gives items that
// open what they show: the entries move up to fill it.
TEST_F(recent, AGapInTheStoreIsClosed) {
  kit::IOsRegistryPut(key, "/x/one.kxl", "LastOpenedFile1");
  kit::IOsRegistryPut(key, "/x/three.kxl", "LastOpenedFile3");
  tessaryne::load_preferences();
  EXPECT_EQ(items(), (std::vector<int32_t>{40123, 40124}));
  EXPECT_EQ(item_text(40124), "three.kxl");
  // The third stored entry now sits second in memory too, in step with item 40124, which shows it.
  EXPECT_EQ(tessaryne::lastopened[1], "/x/three.kxl");
  EXPECT_EQ(tessaryne::lastopened[2], "");
}

TEST_F(recent, StoredListComesBackAtStartUp) {
  kit::IOsRegistryPut(key, "/x/old.kxl", "LastOpenedFile1");
  kit::IOsRegistryPut(key, "plain.kxl", "LastOpenedFile2");
  tessaryne::load_preferences();
  EXPECT_EQ(items(), (std::vector<int32_t>{40123, 40124}));
  EXPECT_EQ(item_text(40123), "old.kxl");
  EXPECT_EQ(item_text(40124), "plain.kxl") << "a path without a separator is shown whole";
  EXPECT_EQ(tessaryne::menu_items, 2);
  // Loading also makes the newest entry the current job; with an empty store the name stays blank,
  // as the first-run test checks.
  EXPECT_EQ(tessaryne::kxl_file, "/x/old.kxl");
}

}  // namespace
