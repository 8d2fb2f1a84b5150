// tests/scratch_dir.hpp: the test process's own scratch folder, under the
// test's build folder (TESS_BINARY_DIR). Two runs of the suite over one build
// at once run the same test in two processes: files of a fixed name in the
// build folder itself would be written by one while the other reads them.
// The folder is named with the process id and removed when the process ends.
#ifndef TESS_TESTS_SCRATCH_DIR_HPP
#define TESS_TESTS_SCRATCH_DIR_HPP

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tess_test {

class process_scratch {
 public:
  explicit process_scratch(const std::filesystem::path& base)
      : owner_(::getpid()), path_((base / ("scratch_" + std::to_string(owner_))).string()) {
    // A folder left by an earlier process of the same id (killed by a
    // timeout) is no one's any more.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_, ec);
  }
  ~process_scratch() {
    // A forked child (a death test) ends without taking the parent's folder.
    if (::getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  process_scratch(const process_scratch&) = delete;
  process_scratch& operator=(const process_scratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  pid_t owner_;
  std::string path_;
};

// One folder for the whole test binary: its sources share one build folder.
inline const std::string& scratch_dir() {
  static const process_scratch folder(TESS_BINARY_DIR);
  return folder.path();
}

}  // namespace tess_test

#endif
