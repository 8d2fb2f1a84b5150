// Replays the saved corpus of every reader family through the entry points
// the fuzz harnesses use. Seeds are small valid files and must read without
// a message unless their folder's "messages" file says otherwise; every
// regression input (one that once crashed, hung or tripped a sanitizer)
// must give the message listed for it. Inputs under "pending" wait for their
// reader to be mended and are not replayed.
//
// The scratch files lie in a folder of a long name with blanks: a message
// that names the input file must come out the same under any temporary
// folder, whole and with its reason, as the listed one (where the scratch
// folder reads "SCRATCH").
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fuzz/targets/fuzz_targets.hpp"

namespace tessaryne::fuzz {
// Test names and messages show the family by its name.
inline void PrintTo(const fuzz_target& t, std::ostream* os) { *os << t.name; }
}  // namespace tessaryne::fuzz

namespace {

namespace fs = std::filesystem;
using tessaryne::fuzz::fuzz_target;

// "name|message" lines: the message an input must give (empty: success).
std::map<std::string, std::string> expected_messages(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::ifstream in(dir / "messages");
  for (std::string line; std::getline(in, line);) {
    const std::size_t bar = line.find('|');
    if (bar != std::string::npos) out[line.substr(0, bar)] = line.substr(bar + 1);
  }
  return out;
}

std::vector<uint8_t> bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fuzz_target> all_targets() {
  std::vector<fuzz_target> all;
  for (auto table : {tessaryne::fuzz::vorx_fuzz_targets(), tessaryne::fuzz::laue_fuzz_targets(),
                     tessaryne::fuzz::images_fuzz_targets(), tessaryne::fuzz::shell_fuzz_targets()})
    all.insert(all.end(), table.begin(), table.end());
  return all;
}

// Sets TMPDIR, before any reader runs, to a new folder under the system's
// temporary folder whose path is long and holds blanks; removed at the end.
class LongTemporaryFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tess replay XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    const fs::path deep = root_ / std::string(150, 'd') / "a folder with blanks";
    fs::create_directories(deep);
    ASSERT_EQ(setenv("TMPDIR", deep.c_str(), 1), 0);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
};
const auto* const long_temporary_folder = ::testing::AddGlobalTestEnvironment(new LongTemporaryFolder);

class CorpusReplay : public ::testing::TestWithParam<fuzz_target> {};

TEST_P(CorpusReplay, EveryInputGivesItsMessage) {
  const fuzz_target& target = GetParam();
  const fs::path root = fs::path(TESS_FUZZ_CORPUS) / std::string(target.name);
  ASSERT_TRUE(fs::is_directory(root / "seed")) << "no seed corpus for " << target.name;
  int replayed = 0;
  for (const char* folder : {"seed", "regression"}) {
    const fs::path dir = root / folder;
    if (!fs::is_directory(dir)) continue;
    const bool regression = std::string(folder) == "regression";
    const auto messages = expected_messages(dir);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file() && e.path().filename() != "messages") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      const std::string name = f.filename().string();
      const auto listed = messages.find(name);
      if (regression && listed == messages.end()) {
        ADD_FAILURE() << dir / name << " has no message in " << dir / "messages";
        continue;
      }
      const std::vector<uint8_t> bytes = bytes_of(f);
      // The readers echo to the console; only their outcome counts here.
      testing::internal::CaptureStdout();
      const std::string got = target.run(bytes);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(got, listed == messages.end() ? std::string() : listed->second) << folder << "/" << name;
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, CorpusReplay, ::testing::ValuesIn(all_targets()),
                         [](const ::testing::TestParamInfo<fuzz_target>& info) { return std::string(info.param.name); });

}  // namespace
