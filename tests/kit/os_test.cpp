// Operating-system services: command lines split into words and run
// without a shell, time limits, environment and directory listings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/messages.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "tests/scratch_dir.hpp"

namespace {

TEST(command_lines, split_into_words_with_quotes) {
  struct row {
    const char* line;
    std::vector<std::string> words;
  };
  const row rows[] = {
      {"Pemberlith", {"Pemberlith"}},
      {"  a   b  ", {"a", "b"}},
      {"open -a Terminal.app '/opt/my dir/Pemberlith'", {"open", "-a", "Terminal.app", "/opt/my dir/Pemberlith"}},
      {"\"C:/Program Files/ed\"  \"file name.kxl\"", {"C:/Program Files/ed", "file name.kxl"}},
      {"x\\ y \"q\\\"uote\" ''", {"x y", "q\"uote", ""}},
      {"a;rm -rf b", {"a;rm", "-rf", "b"}},
      {"", {}},
  };
  for (const row& r : rows) EXPECT_EQ(kit::split_command_line(r.line), r.words) << r.line;
}

TEST(command_lines, run_without_a_shell) {
  std::string dir = tess_test::scratch_dir() + "/cmd";
  mkdir(dir.c_str(), 0755);
  std::string odd = dir + "/a b;touch injected";
  std::remove(odd.c_str());
  kit::IOsCommand("touch '" + odd + "'", kit::proc_blocked);
  struct stat st {};
  EXPECT_EQ(stat(odd.c_str(), &st), 0);
  EXPECT_NE(stat("injected", &st), 0);
  EXPECT_EQ(kit::WInfoError(kit::error_os), 0);
  kit::IOsCommand("no-such-program-anywhere --help", kit::proc_blocked);
  EXPECT_NE(kit::WInfoError(kit::error_os), 0);
  kit::IOsCommand("false", kit::proc_blocked);
  EXPECT_NE(kit::WInfoError(kit::error_os), 0);
}

TEST(command_lines, a_time_limit_stops_the_program) {
  auto t0 = std::chrono::steady_clock::now();
  kit::IOsCommand("sleep 20", kit::proc_silent | kit::proc_blocked, 1);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(s, 5.0);
  EXPECT_NE(kit::WInfoError(kit::error_os), 0);
}

TEST(command_lines, without_waiting_the_call_returns_at_once) {
  auto t0 = std::chrono::steady_clock::now();
  kit::IOsCommand("sleep 1");
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(s, 1.0);
  EXPECT_EQ(kit::WInfoError(kit::error_os), 0);
}

// A viewer or editor started without waiting must not stay a zombie until
// the next program starts: the message loop collects it. Run in a child
// process of its own, so that no other test's programs are its children.
TEST(command_lines, a_program_that_ended_is_collected_by_the_message_loop) {
  EXPECT_EXIT(
      {
        kit::IOsCommand("true");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int32_t kind = 0;
        kit::win_message m;
        kit::WMessagePeek(kind, m);
        // _exit: the forked child must not run the exit handlers of libraries
        // whose threads stayed behind in the parent.
        _exit(waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(os_services, environment_and_directories) {
  setenv("TESS_KIT_TEST_VAR", "value 1", 1);
  std::string v = "old";
  kit::IOsVariable("TESS_KIT_TEST_VAR", v);
  EXPECT_EQ(v, "value 1");
  kit::IOsVariable("TESS_KIT_TEST_UNSET_VAR", v);
  EXPECT_EQ(v, "");

  std::string dir = tess_test::scratch_dir() + "/listing";
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/sub.tif").c_str(), 0755);
  for (const char* n : {"b.tif", "a.tif", "c.hbin"}) std::fclose(std::fopen((dir + "/" + n).c_str(), "w"));
  int32_t count = -1;
  kit::IOsDirCount(dir, "*.tif", count);
  EXPECT_EQ(count, 2);
  std::vector<std::string> names;
  kit::IOsDirList(dir, "*.tif", names);
  EXPECT_EQ(names, (std::vector<std::string>{"a.tif", "b.tif"}));

  std::string here, back;
  kit::IOsDirName(here);
  kit::IOsDirChange(dir);
  kit::IOsDirName(back);
  EXPECT_EQ(back.substr(back.size() - 8), "/listing");
  kit::IOsDirChange("");
  EXPECT_NE(kit::WInfoError(kit::error_os), 0);
  kit::IOsDirChange(here);
}

}  // namespace
