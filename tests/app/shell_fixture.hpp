// tests/app/shell_fixture.hpp: what the shell's tests share: a settings
// store of their own (so no test reads or writes the user's), scratch
// directories, environment variables set for one test, the headless kit with
// the main window, and the message boxes it recorded.
#ifndef TESSARYNE_TESTS_APP_SHELL_FIXTURE_HPP
#define TESSARYNE_TESTS_APP_SHELL_FIXTURE_HPP

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "app/window_placement.hpp"
#include "kit/headless/harness.hpp"
#include "kit/model.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "tests/scratch_dir.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace shell_test {

// Sets or removes an environment variable for one scope.
class scoped_env {
 public:
  scoped_env(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~scoped_env() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A message of the user, served as the program's loop serves it.
inline void send(int32_t kind, int32_t win, int32_t value1 = 0, int32_t value2 = 0) {
  tessaryne::itype = kind;
  tessaryne::message = {};
  tessaryne::message.win = win;
  tessaryne::message.value1 = value1;
  tessaryne::message.value2 = value2;
  bool quit = false;
  tessaryne::loopmessage(quit);
}

// A fresh directory under the build tree, removed at the end. Its name is
// lower case, so a lower-cased copy of the path names it too.
class scratch_dir {
 public:
  // Under the tests' scratch folder, or under root.
  explicit scratch_dir(const std::string& tag, const std::filesystem::path& root = tess_test::scratch_dir()) {
    static int serial = 0;
    path_ = root / ("scratch_" + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~scratch_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }

 private:
  std::filesystem::path path_;
};

// The headless kit with a private settings store; with_window also opens the
// main window with the program's menu and tool bar.
class shell : public ::testing::Test {
 protected:
  void SetUp() override {
    store_dir = std::make_unique<scratch_dir>("store");
    store_env = std::make_unique<scoped_env>("TESSARYNE_SETTINGS", store_dir->file("settings"));
    h = std::make_unique<kit::headless::harness>();
    tessaryne::register_resources();
    kit::WInitialise();
    // The recent-file list lives in memory for the whole run: an earlier
    // test's jobs must not be this test's history.
    tessaryne::lastopened = {};
    tessaryne::menu_items = tessaryne::recent_count;
    tessaryne::kxl_file.clear();
    // A placement test may have left another set of monitors in the table,
    // which is refreshed only when a window reports a monitor beyond it.
    tessaryne::moni_info.clear();
    tessaryne::nmoni = 0;
    tessaryne::nmonisave = 0;
  }
  void TearDown() override {
    // A job opened with its log leaves the log open, on a folder the test
    // removes: the next test's writes under a size limit would meet it.
    if (tessaryne::i_sf != vorx::stdout_unit && vorx::unit_is_open(tessaryne::i_sf)) vorx::close_unit(tessaryne::i_sf);
    h.reset();
    store_env.reset();
    store_dir.reset();
  }
  void open_window() {
    kit::WindowOpen({.flags = 39, .width = 1000, .height = 500, .menu = 30001, .toolbar = 30102,
                     .title = "Tessaryne"});
  }
  bool store_exists() const { return std::filesystem::exists(store_dir->file("settings")); }

  static const std::vector<kit::common_dialog_record>& boxes() {
    return kit::headless::harness::common_dialogs();
  }
  // The texts of the message boxes shown so far.
  static std::vector<std::string> box_texts() {
    std::vector<std::string> t;
    for (const kit::common_dialog_record& r : boxes())
      if (r.what == "message box") t.push_back(r.text);
    return t;
  }

  std::unique_ptr<scratch_dir> store_dir;
  std::unique_ptr<scoped_env> store_env;
  std::unique_ptr<kit::headless::harness> h;
};

}  // namespace shell_test

#endif
