// tests/dialogs/dialogs_fixture.hpp: the headless kit with the main window,
// its menu and tool bar, a private settings store, and the global flags put
// back to the start state after each test.
#ifndef TESSARYNE_TESTS_DIALOGS_FIXTURE_HPP
#define TESSARYNE_TESTS_DIALOGS_FIXTURE_HPP

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "kit/headless/harness.hpp"
#include "kit/menus.hpp"
#include "kit/windows.hpp"
#include "view/main_window.hpp"

namespace simdialogs_test {

using namespace tessaryne;

// Gives each test a fresh harness, on which input is queued before the dialog function that
// consumes it is called. SetUp points the settings variable at the test's own directory before
// initsettings() runs, then clears image counts, load flags and instrument, since these are
// globals that outlive a test. A derived fixture calls this SetUp first and fills in its own
// values afterwards. Globals that neither method assigns have to be put back by the test that
// changes them.
class simdialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes running at the same time out of each
    // other's directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("simdialogs_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    setenv("TESSARYNE_SETTINGS", (dir_ / "settings").c_str(), 1);
    register_resources();
    kit::WInitialise();
    kit::WindowOpen({.flags = 39, .width = 1000, .height = 500, .menu = 30001, .toolbar = 30102,
                     .title = "Tessaryne"});
    initsettings();
    ini_subs();
    inigraf();
    n_img = img_n = 0;
    instrm_loaded = cell_loaded = atoms_given = false;
    ipeak_file = upeak_file = orient_known = false;
    peaks_found = peaks_threshold = slid_diag = false;
    lauediff = laue_diffractometer_type{};
  }
  void TearDown() override {
    n_img = img_n = 0;
    unsetenv("TESSARYNE_SETTINGS");
    // The error_code overload reports a failed removal here instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static bool enabled(int32_t command) { return kit::WMenuGetState(command, kit::menu_enabled) == 1; }
  static void set_enabled(int32_t command, bool on) { kit::WMenuSetState(command, kit::menu_enabled, on ? 1 : 0); }
  static std::vector<std::string> box_texts() {
    std::vector<std::string> t;
    for (const kit::common_dialog_record& r : kit::headless::harness::common_dialogs())
      if (r.what == "message box") t.push_back(r.text);
    return t;
  }

  kit::headless::harness h;
  std::filesystem::path dir_;
};

}  // namespace simdialogs_test

#endif
