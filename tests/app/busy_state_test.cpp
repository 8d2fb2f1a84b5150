// tests/app/busy_state_test.cpp: the busy state, the working directory of a
// program started from a macOS bundle, and to_upper.
#include <cstdio>
#include <filesystem>

#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "shell_fixture.hpp"

namespace {

using kit::headless::harness;
using shell_test::scratch_dir;
using shell_test::shell;

// Two starts followed by a single stop must bring back the arrow and a status of one space, so
// nested starts need no matching stops.
TEST_F(shell, BusyStateIsNotCounted) {
  open_window();
  tessaryne::program_name = "Tessaryne";
  // Looks the window up afresh on every call, so each check sees the cursor of that moment; at(0)
  // throws unless a window is open.
  const auto cursor = [] { return kit::state().windows.at(0).cursor; };
  tessaryne::startworking();
  EXPECT_EQ(harness::status(0, 1), "Tessaryne is working...");
  EXPECT_EQ(cursor(), kit::cursor_busy);
  tessaryne::startworking("Painting image 3");
  EXPECT_EQ(harness::status(0, 1), "Painting image 3");
  EXPECT_EQ(cursor(), kit::cursor_busy);
  tessaryne::stopworking();
  EXPECT_EQ(harness::status(0, 1), " ");
  EXPECT_EQ(cursor(), kit::cursor_arrow);
}

// The move happens once per run, and only on macOS.
class working_directory : public shell {
 protected:
  void SetUp() override {
    shell::SetUp();
    start = std::filesystem::current_path();
    // The flag outlives a test, and left true it would turn the next check into a no-op.
    tessaryne::wd_done = false;
    tessaryne::wd_directory.clear();
  }
  void TearDown() override {
    // The working directory belongs to the whole process; start is absolute, so the return works
    // from wherever the test ended.
    std::filesystem::current_path(start);
    tessaryne::wd_done = false;
    tessaryne::op_system.clear();
    shell::TearDown();
  }
  std::filesystem::path start;
};

TEST_F(working_directory, OutOfABundleToTheFolderThatHoldsIt) {
  scratch_dir dir("InTools");  // capitals in the path, as in /Users/ann/Tools
  const std::filesystem::path inside = std::filesystem::path(dir.str()) / "Viewer.app" / "Contents" / "MacOS";
  std::filesystem::create_directories(inside);
  std::filesystem::current_path(inside);

  // Linux goes first because it leaves wd_done false; after the macOS call the flag alone would
  // keep the folder unchanged.
  tessaryne::op_system = "LINU";
  tessaryne::checkworkingdirectory();
  EXPECT_EQ(std::filesystem::current_path(), inside) << "not on Linux";
  EXPECT_FALSE(tessaryne::wd_done);

  tessaryne::op_system = "MACO";
  tessaryne::checkworkingdirectory();
  // Three levels up: MacOS, Contents and Viewer.app are dropped.
  EXPECT_EQ(std::filesystem::current_path().string(), dir.str());
  EXPECT_EQ(tessaryne::wd_directory, dir.str());
  EXPECT_TRUE(tessaryne::wd_done);

  // Back inside the bundle with op_system still MACO, only wd_done can prevent a second move.
  std::filesystem::current_path(inside);
  tessaryne::checkworkingdirectory();
  EXPECT_EQ(std::filesystem::current_path(), inside) << "only the first call of a run acts";
}

TEST_F(working_directory, AFolderOutsideABundleStays) {
  scratch_dir dir("PlainData");
  std::filesystem::current_path(dir.str());
  tessaryne::op_system = "MACO";
  tessaryne::checkworkingdirectory();
  EXPECT_EQ(std::filesystem::current_path().string(), dir.str());
  EXPECT_EQ(tessaryne::wd_directory, dir.str()) << "the folder's own name, whatever its case";
  // Finding no bundle also uses up the run's one check.
  EXPECT_TRUE(tessaryne::wd_done);
}

TEST(ToUpper, OnlyTheLettersAToZ) {
  EXPECT_EQ(tessaryne::to_upper("a10:updated"), "A10:UPDATED");
  // The bytes C3 A9 (é in UTF-8) pass through unchanged, and { directly follows z in ASCII, which
  // tests the upper end of the range.
  EXPECT_EQ(tessaryne::to_upper("\xC3\xA9t\xC3\xA9-Zz_{}"), "\xC3\xA9T\xC3\xA9-ZZ_{}");
}

}  // namespace
