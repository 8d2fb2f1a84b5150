// The whole-file writer: a temporary file beside the target, renamed over it
// only once it is whole.
#include "vorx/text_math/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "vorx/text_math/fixed_text.hpp"

namespace vorx {

namespace {

// The process's file-creation mask, read without changing it: umask() can
// only be asked by setting it, which races with any file made meanwhile.
mode_t creation_mask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  const mode_t m = ::umask(022);
  ::umask(m);
  return m;
}

// What stands at a name to be written: the path written in the end (a
// link's file: the link stays a link) and what is there now.
struct target_at {
  std::string path;
  bool exists = false;
  struct stat st {};
};

target_at resolve(const std::string& name) {
  target_at t{name};
  if (::lstat(name.c_str(), &t.st) == 0 && S_ISLNK(t.st.st_mode)) {
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      t.path = real;
      std::free(real);
    }
  }
  t.exists = ::stat(t.path.c_str(), &t.st) == 0;
  return t;
}

// The folder of a path ("." for a bare name) and its last part.
std::pair<std::string, std::string> split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

std::string file_write_status::reason() const {
  switch (code) {
    case 0: return {};
    case unit_not_open: return "no file unit is free";
    case unit_not_regular: return "it is a pipe, a socket or a block device, not a file";
    case unit_wrong_access: return "the file was not opened for writing";
    default: return code > 0 && code < unit_not_open ? std::strerror(code) : "error " + std::to_string(code);
  }
}

std::string file_write_status::message() const {
  if (ok()) return {};
  std::string m = "The file " + file + " was not written: " + reason() + ".";
  if (older_kept) m += " The file that was there is kept as it was.";
  return m;
}

whole_file_writer::whole_file_writer(std::string_view name, unit_form form, int32_t recl, int32_t unit) {
  open(name, form, recl, unit);
}

void whole_file_writer::open(std::string_view name, unit_form form, int32_t recl, int32_t unit) {
  status_.file = std::string(trim_right(name));
  target_ = status_.file;
  if (target_.empty()) return fail(write_step::create, ENOENT);
  const unit_options options{unit_action::write, unit_status::replace, form, recl, false};
  const target_at at = resolve(target_);
  target_ = at.path;
  const bool exists = at.exists;
  const struct stat& st = at.st;
  if (exists && S_ISDIR(st.st_mode)) return fail(write_step::create, EISDIR);
  if (exists && S_ISCHR(st.st_mode)) {
    // A device takes the bytes where it stands; there is nothing to keep.
    int io = 0;
    if (unit > 0) {
      io = unit_is_open(unit) ? unit_not_open : open_unit(unit, target_, options);
      unit_ = io == 0 ? unit : -1;
    } else {
      unit_ = open_free_unit(target_, options, io);
    }
    if (unit_ < 0) fail(write_step::create, io ? io : EIO);
    return;
  }
  if (exists && !S_ISREG(st.st_mode)) return fail(write_step::create, unit_not_regular);
  // A file its owner made read-only stays as it is, as it would if it were
  // written in place.
  if (exists && ::access(target_.c_str(), W_OK) != 0) {
    status_.older_kept = true;
    return fail(write_step::create, errno ? errno : EACCES);
  }
  older_ = exists;
  status_.older_kept = exists;

  auto [folder, base] = split_path(target_);
  // Hidden and ending in random letters, so that no listing of the images
  // (*.tif, *.hbin) takes a file half written; the name is cut so that the
  // additions keep it within the system's limit.
  std::string templ = (folder == "/" ? "" : folder) + "/." + base.substr(0, 200) + ".XXXXXX";
  const int fd = ::mkstemp(templ.data());
  if (fd < 0) return fail(write_step::create, errno ? errno : EIO);
  temp_ = templ;
  // The file keeps the older one's permissions and group (a folder shared by
  // a beamline team), else those any new file would get. A file system
  // without modes refuses both, and only root may give a file away: the
  // file is written all the same.
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~creation_mask());
  [[maybe_unused]] const int moded = ::fchmod(fd, mode);
  [[maybe_unused]] const int owned = exists ? ::fchown(fd, st.st_uid, st.st_gid) : 0;
  const int32_t u = unit > 0 ? (unit_is_open(unit) ? -1 : unit) : get_logunit();
  const int opened = u < 0 ? unit_not_open : open_unit_on_descriptor(u, fd, temp_, options);
  if (opened != 0) {
    ::close(fd);
    ::unlink(temp_.c_str());
    temp_.clear();
    return fail(write_step::create, opened);
  }
  unit_ = u;
}

whole_file_writer::~whole_file_writer() { abandon(); }

whole_file_writer::whole_file_writer(whole_file_writer&& o) noexcept
    : target_(std::move(o.target_)),
      temp_(std::exchange(o.temp_, {})),
      unit_(std::exchange(o.unit_, -1)),
      older_(o.older_),
      status_(std::move(o.status_)) {}

whole_file_writer& whole_file_writer::operator=(whole_file_writer&& o) noexcept {
  if (this != &o) {
    abandon();
    target_ = std::move(o.target_);
    temp_ = std::exchange(o.temp_, {});
    unit_ = std::exchange(o.unit_, -1);
    older_ = o.older_;
    status_ = std::move(o.status_);
  }
  return *this;
}

void whole_file_writer::fail(write_step step, int code) {
  status_.step = step;
  status_.code = code;
}

void whole_file_writer::abandon() {
  if (unit_ > 0) close_unit(unit_);
  unit_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

file_write_status whole_file_writer::commit() {
  if (unit_ <= 0) {
    if (status_.ok()) fail(write_step::write, unit_not_open);  // committed twice
    return status_;
  }
  // The data must be on the disk before the name points at them: a crash
  // just after the rename would otherwise leave neither file.
  int st = older_ && !temp_.empty() ? sync_unit(unit_) : flush_unit(unit_);
  const int closed = close_unit(unit_);
  unit_ = -1;
  if (st == 0) st = closed;
  if (st != 0) {
    abandon();
    fail(write_step::write, st);
    return status_;
  }
  if (!temp_.empty()) {
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
      const int why = errno ? errno : EIO;
      abandon();
      fail(write_step::replace, why);
      return status_;
    }
    temp_.clear();
    // The new name reaches the disk with its folder; without it a crash
    // could bring the older file back after the user was told it was
    // replaced. Best effort: some file systems cannot sync a folder.
    if (older_) {
      const int dir = ::open(split_path(target_).first.c_str(), O_RDONLY | O_DIRECTORY);
      if (dir >= 0) {
        [[maybe_unused]] const int synced = ::fsync(dir);
        ::close(dir);
      }
    }
  }
  status_.older_kept = false;
  return status_;
}

file_write_status whole_file_writer::commit_as(std::string_view name) {
  // Not open, or a device written in place: there is nothing to move.
  if (unit_ <= 0 || temp_.empty()) return commit();
  status_ = file_write_status{};
  status_.file = std::string(trim_right(name));
  const auto refuse = [this](int code) {
    abandon();
    fail(write_step::create, code);
    return status_;
  };
  if (status_.file.empty()) return refuse(ENOENT);
  const target_at at = resolve(status_.file);
  if (at.exists && S_ISDIR(at.st.st_mode)) return refuse(EISDIR);
  if (at.exists && !S_ISREG(at.st.st_mode)) return refuse(unit_not_regular);
  if (at.exists && ::access(at.path.c_str(), W_OK) != 0) {
    status_.older_kept = true;
    return refuse(errno ? errno : EACCES);
  }
  target_ = at.path;
  older_ = at.exists;
  status_.older_kept = at.exists;
  // The file takes the mode and group of the one it replaces, else those of
  // a new file, as it would have had it been opened under this name.
  const mode_t mode = at.exists ? (at.st.st_mode & 07777) : (0666 & ~creation_mask());
  [[maybe_unused]] const int moded = ::chmod(temp_.c_str(), mode);
  [[maybe_unused]] const int owned = at.exists ? ::chown(temp_.c_str(), at.st.st_uid, at.st.st_gid) : 0;
  return commit();
}

file_write_status write_whole_file(std::string_view name, std::span<const unsigned char> bytes) {
  whole_file_writer out(name, unit_form::stream);
  if (!out.is_open()) return out.status();
  write_bytes(out.unit(), bytes.data(), bytes.size());
  return out.commit();
}

file_write_status write_whole_file(std::string_view name, std::span<const std::string> lines) {
  whole_file_writer out(name);
  if (!out.is_open()) return out.status();
  for (const std::string& line : lines) write_record(out.unit(), line);
  return out.commit();
}

}  // namespace vorx
