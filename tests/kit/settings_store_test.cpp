// The settings store: typed values survive a round trip, an absent name
// leaves the buffer alone, and a crash while writing keeps the old file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "kit/os.hpp"
#include "tests/scratch_dir.hpp"

namespace {

// Most tests put and get under this key; the test of an absent name also reads under a second one,
// to show that the two do not mix.
constexpr const char* key = "HKEY_CURRENT_USER\\Software\\Brindelow\\Tessaryne";

// Gives each test a settings file of its own, named after the test, and points the store at it
// through the environment, so that no test reads what another one put.
class settings_store : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = tess_test::scratch_dir() + "/settings_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A file left by an earlier run would supply values that this test never put.
    std::remove(path_.c_str());
    setenv("TESSARYNE_SETTINGS", path_.c_str(), 1);
  }
  void TearDown() override {
    kit::set_settings_crash_hook(nullptr);
    unsetenv("TESSARYNE_SETTINGS");
  }
  // Reads the raw bytes, so that the crash test can compare whole files and not just one value; a
  // file that cannot be opened gives an empty string.
  std::string file_text() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path_;
};

TEST_F(settings_store, values_keep_their_type_and_value) {
  kit::IOsRegistryPut(key, "  0   0   0 255 1", "PeakExp1", kit::reg_text);
  kit::IOsRegistryPut(key, 65535, "ContrastMax", kit::reg_integer);
  kit::IOsRegistryPut(key, -7, "Openingpath", kit::reg_integer);
  kit::IOsRegistryPut(key, "", "EditorPath", kit::reg_text);

  std::string buf(255, 'x');
  int32_t type = -1, len = -1;
  kit::IOsRegistryGet(key, buf, "PeakExp1", &type, &len);
  EXPECT_EQ(type, kit::reg_text);
  // The length is that of the text put, its two leading blanks included, not that of the
  // 255-character buffer.
  EXPECT_EQ(len, 17);
  EXPECT_EQ(buf.size(), 255u);  // blank-padded to the buffer
  EXPECT_EQ(buf.substr(0, 18), "  0   0   0 255 1 ");

  kit::IOsRegistryGet(key, buf, "ContrastMax", &type);
  EXPECT_EQ(type, kit::reg_integer);
  int32_t v = 0;
  // An integer read into a text buffer arrives as its four raw bytes, not as digits, so it has to
  // be copied out.
  std::memcpy(&v, buf.data(), 4);
  EXPECT_EQ(v, 65535);
  int32_t w = 0;
  kit::IOsRegistryGet(key, w, "Openingpath", &type);
  EXPECT_EQ(w, -7);

  std::string blank(255, ' ');
  kit::IOsRegistryGet(key, blank, "EditorPath", &type, &len);
  EXPECT_EQ(type, kit::reg_text);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(blank, std::string(255, ' '));
  // The blank buffer above would look the same padded or untouched; this one tells the two apart.
  std::string kept = "kept";
  kit::IOsRegistryGet(key, kept, "EditorPath", &type, &len);
  EXPECT_EQ(kept, "kept");  // an empty text leaves the buffer as it was
}

TEST_F(settings_store, an_absent_name_leaves_the_buffer_untouched) {
  kit::IOsRegistryPut(key, 3, "SleepTimeImgPlay");
  std::string buf = "keep me";
  // Start values that no lookup would give, so the checks show that both are written even when
  // nothing is found.
  int32_t type = 99, len = 99;
  kit::IOsRegistryGet(key, buf, "LastOpenedFile1", &type, &len);
  EXPECT_LE(type, 0);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(buf, "keep me");
  // Another key is another store.
  kit::IOsRegistryGet("HKEY_CURRENT_USER\\Software\\Other", buf, "SleepTimeImgPlay", &type);
  EXPECT_LE(type, 0);
  EXPECT_EQ(buf, "keep me");
  // Without a file at all.
  std::remove(path_.c_str());
  // This name was stored above, so only the missing file can explain the untouched buffer.
  kit::IOsRegistryGet(key, buf, "SleepTimeImgPlay", &type);
  EXPECT_EQ(buf, "keep me");
}

TEST_F(settings_store, a_value_is_replaced_and_a_long_text_cut_to_the_buffer) {
  kit::IOsRegistryPut(key, "first", "LastOpenedFile1");
  // The integer replaces the text and its type too; one name never holds both.
  kit::IOsRegistryPut(key, 4, "LastOpenedFile1");
  int32_t type = 0;
  std::string buf(8, ' ');
  kit::IOsRegistryGet(key, buf, "LastOpenedFile1", &type);
  EXPECT_EQ(type, kit::reg_integer);
  std::string long_text(600, 'a');
  // A tab, a newline and a backslash could upset a file of text lines; they must come back as they
  // were put.
  long_text += "\ttab\nnewline\\";
  kit::IOsRegistryPut(key, long_text, "LastOpenedFile2");
  std::string big(1000, ' ');
  int32_t len = 0;
  kit::IOsRegistryGet(key, big, "LastOpenedFile2", &type, &len);
  EXPECT_EQ(big.substr(0, long_text.size()), long_text);
  std::string small(255, ' ');
  kit::IOsRegistryGet(key, small, "LastOpenedFile2", &type, &len);
  // The length is what the buffer received, not the 613 characters stored.
  EXPECT_EQ(len, 255);
  EXPECT_EQ(small, std::string(255, 'a'));
}

void crash_now() { _exit(3); }

TEST_F(settings_store, a_crash_while_writing_leaves_the_previous_file) {
  kit::IOsRegistryPut(key, "before", "EditorPath");
  const std::string before = file_text();
  // The write is broken off in a child process, so the test itself lives on to inspect the file.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    kit::set_settings_crash_hook(&crash_now);
    kit::IOsRegistryPut(key, "after", "EditorPath");
    // Reached only if the hook never ran; status 0 then fails the check for 3 below.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 3);  // the child did die inside the write
  EXPECT_EQ(file_text(), before);
  std::string buf(20, ' ');
  int32_t type = 0;
  kit::IOsRegistryGet(key, buf, "EditorPath", &type);
  EXPECT_EQ(buf.substr(0, 7), "before ");
  // The next write still works.
  kit::IOsRegistryPut(key, "after", "EditorPath");
  kit::IOsRegistryGet(key, buf, "EditorPath", &type);
  // The buffer still held "before", so the blank in sixth place shows that the shorter text was
  // padded over the old one.
  EXPECT_EQ(buf.substr(0, 6), "after ");
}

TEST_F(settings_store, the_file_lives_under_the_configuration_directory) {
  unsetenv("TESSARYNE_SETTINGS");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied, because the pointer from getenv may not survive the setenv that follows.
  std::string saved_xdg = xdg ? xdg : "";
  setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(kit::settings_file_path(), "/tmp/xdg-test/tessaryne/settings");
  unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string saved = home ? home : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(kit::settings_file_path(), "/home/someone/.config/tessaryne/settings");
  if (home) setenv("HOME", saved.c_str(), 1);
  else unsetenv("HOME");
  // If it was unset at the start, it simply stays unset from above.
  if (xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
}

}  // namespace
