// tests/write_faults.hpp: the faults a writer meets on a user's disk, made
// without root and without mounting anything: a disk that fills up (a file
// size limit), a folder the process may not write to, and a look at a folder
// for files a failed write left behind.
#ifndef TESS_TESTS_WRITE_FAULTS_HPP
#define TESS_TESTS_WRITE_FAULTS_HPP

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace tess_test {

// While it lives, no file of the process grows past `bytes`: a write past
// that fails with EFBIG (SIGXFSZ, which would end the process, is ignored),
// as a write fails on a disk that is full. The limit applies to root too.
// Files smaller than the limit are written as usual.
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit now = before_;
    now.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &now);
  }
  ~file_size_limit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, old_handler_);
  }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;

 private:
  rlimit before_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// A folder made read-only (mode 0555) that it gives back writable when it
// ends, so that the scratch folder can be removed. refuses() tells whether
// the mode stops this process: it does not stop root, for whom a test takes
// another road (a file where a folder is expected).
class read_only_folder {
 public:
  explicit read_only_folder(const std::filesystem::path& path) : path_(path) {
    std::filesystem::create_directories(path_);
  }
  // Makes it read-only; the files put in it before stay.
  void lock() {
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                            std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                            std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  }
  bool refuses() const {
    const std::filesystem::path probe = path_ / ".probe";
    std::ofstream f(probe);
    if (!f) return true;
    f.close();
    std::error_code ec;
    std::filesystem::remove(probe, ec);
    return false;
  }
  ~read_only_folder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The names in a folder (not its subfolders' contents), hidden ones included:
// a writer's temporary file left behind shows here.
inline std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

inline std::string file_text(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void put_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

// A name a writer must refuse, made under `dir`: in a read-only folder that
// holds an older file of that name (the writer must keep it), or, where the
// mode does not stop this process (root), under a plain file where a folder
// is expected: no file can be made there by anyone, though there is then no
// older file to keep.
class refused_target {
 public:
  // Each target has a folder of its own (`folder` under dir).
  refused_target(const std::filesystem::path& dir, const std::string& name, const std::string& older,
                 const std::string& folder = "read_only")
      : folder_(dir / folder) {
    put_file(folder_.path() / name, older);
    folder_.lock();
    if (folder_.refuses()) {
      file_ = folder_.path() / name;
      reason_ = "Permission denied";
      older_ = older;
    } else {
      put_file(dir / "plain_file", "a file, not a folder\n");
      file_ = dir / "plain_file" / name;
      reason_ = "Not a directory";
    }
  }
  const std::filesystem::path& file() const { return file_; }
  // The system's words the writer must give.
  const std::string& reason() const { return reason_; }
  // The older file's text, when there is one to keep.
  const std::optional<std::string>& older() const { return older_; }
  // What the writer's status says of the file: the reason, and that the
  // older file is kept when there is one.
  std::string message() const {
    return "The file " + file_.string() + " was not written: " + reason_ + "." +
           (older_ ? " The file that was there is kept as it was." : "");
  }
  // The folder is as it was: the older file whole, nothing beside it.
  bool untouched() const {
    if (!older_) return !std::filesystem::exists(file_);
    return file_text(file_) == *older_ && names_in(file_.parent_path()).size() == 1;
  }

 private:
  read_only_folder folder_;
  std::filesystem::path file_;
  std::string reason_;
  std::optional<std::string> older_;
};

}  // namespace tess_test

#endif
