// The tables of open files behind the unit numbers, and the line files read through them.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Reads go through a block buffer of our own: records are cut out of it with
// memchr, so a file of 10^5 lines costs a handful of system reads.
constexpr std::size_t block_size = 1 << 16;

// Writes go out in blocks of the same size: the stream's own buffer is a
// page, and a listing of a million lines (a job's log, 200 MB) then cost
// one system call a page, twice the time of its writing in large blocks.
void write_in_blocks(std::FILE* f, const unit_options& o) {
  if (o.action != unit_action::read) std::setvbuf(f, nullptr, _IOFBF, block_size);
}

struct records_behind;

struct open_unit_entry {
  std::FILE* f = nullptr;
  std::string name;
  dev_t dev = 0;
  ino_t ino = 0;
  bool identified = false;
  unit_options opt;
  std::unique_ptr<char[]> buf;  // read-ahead block
  std::size_t pos = 0;          // next unread byte of buf
  std::size_t len = 0;          // bytes held in buf
  bool at_eof = false;          // the file gave no more bytes
  bool writing = false;         // the last operation was a write
  int failed = 0;               // the first write or flush that failed: the file is not whole
  bool first_record = true;     // the next record is the file's first line
  // Records written behind the caller (write_records_behind): the thread
  // that writes them owns the stream until it is joined.
  std::thread behind;
  std::shared_ptr<records_behind> pending;

  ~open_unit_entry();
};

// What a unit's thread writes behind: the blocks still to come (next gives
// one to the sink and says whether more follow), the first write of theirs
// that failed, and whether the caller wants the stream back now.
struct records_behind {
  std::FILE* f = nullptr;
  std::function<bool(const record_sink&)> next;
  bool more = true;
  std::atomic<bool> hurry = false, done = false;
  std::atomic<int> failed = 0;
  const record_sink sink = [this](std::string_view block) {
    if (failed == 0 && !block.empty() && std::fwrite(block.data(), 1, block.size(), f) != block.size())
      failed = errno ? errno : EIO;
  };
  // Blocks until the last, until the caller hurries or until a write fails
  // (the file is not whole: the rest would only be formed for nothing):
  // false when some are left.
  bool write_on() {
    while (more && !hurry && failed == 0) more = next(sink);
    return !more;
  }
  // The last of them written: what they were formed from (a list's records,
  // say) is let go on the thread that wrote them, and what the stream holds
  // goes out, so that a failure of it is known before the unit is next asked.
  void finish() {
    next = nullptr;
    if (failed == 0 && std::fflush(f) != 0) failed = errno ? errno : EIO;
  }
};

// The entries with records written behind, of every table and thread, for
// settle_all_units (and the process's exit) to wait for.
std::mutex behind_mutex;
std::vector<open_unit_entry*>& entries_behind() {
  static auto* entries = new std::vector<open_unit_entry*>;
  return *entries;
}

// The records written behind on the entry, if any, all written, and their
// first failure kept as the unit's own: from here the stream is the
// caller's again. The thread, which runs only where the processor is idle,
// stops after the block it is on, and the caller writes the rest itself at
// its own priority: a busy machine never leaves it waiting on the thread.
void settle(open_unit_entry& e) {
  if (!e.behind.joinable()) return;
  const std::shared_ptr<records_behind> job = std::move(e.pending);
  job->hurry = true;
  e.behind.join();
  {
    const std::lock_guard lock(behind_mutex);
    std::erase(entries_behind(), &e);
  }
  if (!job->done) {
    job->hurry = false;
    job->write_on();
    job->finish();
  }
  if (const int st = job->failed; st != 0 && e.failed == 0) e.failed = st;
}

open_unit_entry::~open_unit_entry() {
  settle(*this);
  if (f) std::fclose(f);
}

}  // namespace

struct file_unit_table::entries {
  std::map<int32_t, std::unique_ptr<open_unit_entry>> units;
};

file_unit_table::file_unit_table() : entries_(std::make_unique<entries>()) {}
file_unit_table::~file_unit_table() = default;

namespace {

// The process's default table, the application's. It is never destroyed,
// so that a guard in another static object can still close its unit at
// exit; the C library flushes whatever is left open.
file_unit_table& default_file_units() {
  static file_unit_table* table = new file_unit_table;
  return *table;
}

thread_local file_unit_table* units_in_force = nullptr;

using unit_table = std::map<int32_t, std::unique_ptr<open_unit_entry>>;
unit_table& open_units_table() { return file_units_in_force().open_units().units; }

// The unit's entry, its stream the caller's (records written behind it
// are waited for first).
open_unit_entry* find_unit(int32_t unit) {
  auto it = open_units_table().find(unit);
  if (it == open_units_table().end()) return nullptr;
  settle(*it->second);
  return it->second.get();
}
// The entry for its name and identity alone, which the writing behind
// never changes: nothing waited for.
const open_unit_entry* find_unit_name(int32_t unit) {
  auto it = open_units_table().find(unit);
  return it == open_units_table().end() ? nullptr : it->second.get();
}

std::string file_name_of(std::string_view name) { return std::string(trim_right(name)); }

bool can_read(const open_unit_entry& e) { return e.opt.action != unit_action::write; }
bool can_write(const open_unit_entry& e) { return e.opt.action != unit_action::read; }

// Keeps the first failure of a write: a caller that writes many records
// and checks only the close still learns why the file is not whole.
int write_failed(open_unit_entry& e, int st) {
  if (st != 0 && e.failed == 0) e.failed = st;
  return st;
}

// Gives back the bytes read ahead, so that the file position is the logical
// one before a write or a seek.
int drop_read_ahead(open_unit_entry& e) {
  if (e.len > e.pos) {
    if (std::fseek(e.f, -static_cast<long>(e.len - e.pos), SEEK_CUR) != 0) return errno ? errno : EIO;
  }
  e.pos = e.len = 0;
  e.at_eof = false;
  return 0;
}

// Prepares the stream for reading after a write (C requires a flush between them).
int begin_read(open_unit_entry& e) {
  if (e.writing) {
    if (std::fflush(e.f) != 0) return errno ? errno : EIO;
    e.writing = false;
  }
  return 0;
}

int begin_write(open_unit_entry& e) {
  if (!e.writing) {
    if (int st = drop_read_ahead(e)) return st;
    // A seek to the current place makes the switch from reading legal.
    if (std::fseek(e.f, 0, SEEK_CUR) != 0) return errno ? errno : EIO;
    e.writing = true;
  }
  return 0;
}

// Refills the block; false at the end of the file or on an error (st > 0).
bool refill(open_unit_entry& e, int& st) {
  st = 0;
  if (e.at_eof) return false;
  if (!e.buf) e.buf = std::make_unique<char[]>(block_size);
  e.pos = 0;
  e.len = std::fread(e.buf.get(), 1, block_size, e.f);
  if (e.len == 0) {
    if (std::ferror(e.f)) {
      st = errno ? errno : EIO;
      std::clearerr(e.f);
    }
    e.at_eof = true;
    return false;
  }
  return true;
}

// Exactly n bytes through the block: 0, -1 when the file ends first, > 0 error.
int read_exact(open_unit_entry& e, unsigned char* dst, std::size_t n) {
  if (int st = begin_read(e)) return st;
  while (n > 0) {
    if (e.pos == e.len) {
      // Large requests go straight into the caller's memory.
      if (n >= block_size && !e.at_eof) {
        const std::size_t got = std::fread(dst, 1, n, e.f);
        if (got == n) return 0;
        if (std::ferror(e.f)) {
          std::clearerr(e.f);
          return errno ? errno : EIO;
        }
        e.at_eof = true;
        return read_end;
      }
      int st = 0;
      if (!refill(e, st)) return st ? st : read_end;
    }
    const std::size_t take = std::min(n, e.len - e.pos);
    std::memcpy(dst, e.buf.get() + e.pos, take);
    e.pos += take;
    dst += take;
    n -= take;
  }
  return 0;
}

const char* fopen_mode(const unit_options& o, bool exists) {
  const bool rd = o.action != unit_action::write;
  const bool wr = o.action != unit_action::read;
  if (!wr) return "rb";
  if (o.append) return rd ? "a+b" : "ab";
  const bool truncate = o.status == unit_status::replace || o.status == unit_status::new_file || !exists;
  if (truncate) return rd ? "w+b" : "wb";
  // Keep what is there: open for update without emptying the file.
  return "r+b";
}

}  // namespace

file_unit_table& file_units_in_force() { return units_in_force ? *units_in_force : default_file_units(); }

file_unit_scope::file_unit_scope(file_unit_table& table) : before_(units_in_force) { units_in_force = &table; }
file_unit_scope::~file_unit_scope() { units_in_force = before_; }

int32_t get_logunit() {
  for (int32_t u = 7; u <= 499; ++u)
    if (!unit_is_open(u)) return u;
  return -1;
}

bool unit_is_open(int32_t unit) { return open_units_table().count(unit) != 0; }

bool file_exists(std::string_view name) {
  struct stat st {};
  const std::string n = file_name_of(name);
  return !n.empty() && ::stat(n.c_str(), &st) == 0;
}

int readable_file(std::string_view name) {
  const std::string n = file_name_of(name);
  struct stat st {};
  if (n.empty() || ::stat(n.c_str(), &st) != 0) return ENOENT;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return S_ISREG(st.st_mode) ? 0 : unit_not_regular;
}

std::string unreadable_reason(int code) {
  switch (code) {
    case ENOENT: return "does not exist";
    case EISDIR: return "is a folder, not a file";
    case unit_not_regular: return "is a device or a pipe, not a file";
    default: return std::string("cannot be opened: ") + std::strerror(code);
  }
}

int32_t unit_of_file(std::string_view name) {
  const std::string n = file_name_of(name);
  struct stat st {};
  const bool known = !n.empty() && ::stat(n.c_str(), &st) == 0;
  for (const auto& [unit, e] : open_units_table()) {
    if (known && e->identified) {
      if (e->dev == st.st_dev && e->ino == st.st_ino) return unit;
    } else if (e->name == n) {
      return unit;
    }
  }
  return -1;
}

std::string unit_file_name(int32_t unit) {
  const open_unit_entry* e = find_unit_name(unit);
  return e ? e->name : std::string();
}

int open_unit(int32_t unit, std::string_view name, const unit_options& options) {
  if (unit <= 0) return unit_bad_number;
  if (options.form == unit_form::direct && options.recl <= 0) return EINVAL;
  if (unit_is_open(unit)) close_unit(unit);
  const std::string n = file_name_of(name);
  if (n.empty()) return ENOENT;
  struct stat st {};
  const bool exists = ::stat(n.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (options.status == unit_status::old && !exists) return ENOENT;
  if (options.status == unit_status::new_file && exists) return EEXIST;
  if (exists && options.action != unit_action::write && !S_ISREG(st.st_mode)) return unit_not_regular;
  errno = 0;
  std::FILE* f = std::fopen(n.c_str(), fopen_mode(options, exists));
  if (!f) return errno ? errno : EIO;
  write_in_blocks(f, options);
  auto e = std::make_unique<open_unit_entry>();
  e->f = f;
  e->name = n;
  e->opt = options;
  e->first_record = !options.append;
  struct stat fs {};
  if (::fstat(::fileno(f), &fs) == 0) {
    e->dev = fs.st_dev;
    e->ino = fs.st_ino;
    e->identified = true;
  }
  open_units_table()[unit] = std::move(e);
  return 0;
}

int open_unit_on_descriptor(int32_t unit, int fd, std::string_view name, const unit_options& options) {
  if (unit <= 0 || fd < 0) return unit_bad_number;
  if (options.form == unit_form::direct && options.recl <= 0) return EINVAL;
  if (unit_is_open(unit)) close_unit(unit);
  const bool rd = options.action != unit_action::write;
  const bool wr = options.action != unit_action::read;
  errno = 0;
  std::FILE* f = ::fdopen(fd, wr ? (rd ? "r+b" : "wb") : "rb");
  if (!f) return errno ? errno : EIO;
  write_in_blocks(f, options);
  auto e = std::make_unique<open_unit_entry>();
  e->f = f;
  e->name = file_name_of(name);
  e->opt = options;
  struct stat fs {};
  if (::fstat(fd, &fs) == 0) {
    e->dev = fs.st_dev;
    e->ino = fs.st_ino;
    e->identified = true;
  }
  open_units_table()[unit] = std::move(e);
  return 0;
}

int32_t open_free_unit(std::string_view name, const unit_options& options, int& iostat) {
  const int32_t unit = get_logunit();
  if (unit < 0) {
    iostat = unit_not_open;
    return -1;
  }
  iostat = open_unit(unit, name, options);
  return iostat == 0 ? unit : -1;
}

int close_unit(int32_t unit) {
  auto it = open_units_table().find(unit);
  if (it == open_units_table().end()) return 0;  // closing a closed unit is no error
  settle(*it->second);
  int st = 0;
  std::FILE* f = it->second->f;
  it->second->f = nullptr;
  // A write that failed earlier (a full disk, say) leaves the stream's
  // error flag set: the close reports it, so that a caller that checks the
  // close learns that the file is not whole.
  if (f) {
    const bool failed_before = std::ferror(f) != 0;
    if (std::fclose(f) != 0) st = errno ? errno : EIO;
    else if (failed_before) st = EIO;
  }
  // The first failure says best why: a full disk, not the EIO of the flag.
  if (it->second->failed != 0) st = it->second->failed;
  open_units_table().erase(it);
  return st;
}

int close_unit_delete(int32_t unit) {
  const std::string n = unit_file_name(unit);
  const int st = close_unit(unit);
  if (!n.empty() && std::remove(n.c_str()) != 0 && st == 0) return errno ? errno : EIO;
  return st;
}

int rewind_unit(int32_t unit) {
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (e->writing && std::fflush(e->f) != 0) return write_failed(*e, errno ? errno : EIO);
  e->writing = false;
  e->pos = e->len = 0;
  e->at_eof = false;
  e->first_record = true;
  std::rewind(e->f);
  return 0;
}

int flush_unit(int32_t unit) {
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (e->writing && std::fflush(e->f) != 0) return write_failed(*e, errno ? errno : EIO);
  return e->failed;
}

int unit_fault(int32_t unit) {
  const auto it = open_units_table().find(unit);
  if (it == open_units_table().end()) return unit_not_open;
  open_unit_entry& e = *it->second;
  if (e.behind.joinable() && !e.pending->done) return e.pending->failed;
  return flush_unit(unit);
}

int sync_unit(int32_t unit) {
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (e->writing && std::fflush(e->f) != 0) return write_failed(*e, errno ? errno : EIO);
  if (e->failed != 0) return e->failed;
  // A device such as /dev/null cannot be synchronised, and needs not be.
  if (::fsync(::fileno(e->f)) != 0 && errno != EINVAL && errno != EROFS) return write_failed(*e, errno);
  return 0;
}

int read_record(int32_t unit, std::string& record) {
  record.clear();
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (!can_read(*e) || e->opt.form != unit_form::formatted) return unit_wrong_access;
  if (int st = begin_read(*e)) return st;
  bool any = false;
  for (;;) {
    if (e->pos == e->len) {
      int st = 0;
      if (!refill(*e, st)) {
        if (st) return st;
        // A last line without its line feed is still a record.
        if (!any) return read_end;
        break;
      }
    }
    any = true;
    const char* b = e->buf.get() + e->pos;
    const std::size_t avail = e->len - e->pos;
    const void* nl = std::memchr(b, '\n', avail);
    if (nl) {
      const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(nl) - b);
      record.append(b, k);
      e->pos += k + 1;
      break;
    }
    record.append(b, avail);
    e->pos = e->len;
  }
  // Lines written on systems that end them with CR LF.
  if (!record.empty() && record.back() == '\r') record.pop_back();
  if (e->first_record && record.starts_with("\xEF\xBB\xBF")) record.erase(0, 3);
  e->first_record = false;
  return 0;
}

int write_record(int32_t unit, std::string_view record) {
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (!can_write(*e) || e->opt.form != unit_form::formatted) return unit_wrong_access;
  if (int st = begin_write(*e)) return write_failed(*e, st);
  e->first_record = false;
  if ((!record.empty() && std::fwrite(record.data(), 1, record.size(), e->f) != record.size()) ||
      std::fputc('\n', e->f) == EOF)
    return write_failed(*e, errno ? errno : EIO);
  return 0;
}

int write_records(int32_t unit, std::string_view records) {
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (!can_write(*e) || e->opt.form != unit_form::formatted) return unit_wrong_access;
  if (records.empty()) return 0;
  if (int st = begin_write(*e)) return write_failed(*e, st);
  e->first_record = false;
  if (std::fwrite(records.data(), 1, records.size(), e->f) != records.size())
    return write_failed(*e, errno ? errno : EIO);
  return 0;
}

int write_records_behind(int32_t unit, std::function<bool(const record_sink&)> next) {
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (!can_write(*e) || e->opt.form != unit_form::formatted) return unit_wrong_access;
  if (int st = begin_write(*e)) return write_failed(*e, st);
  e->first_record = false;
  auto job = std::make_shared<records_behind>();
  job->f = e->f;
  job->next = std::move(next);
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(settle_all_units); });
  try {
    const std::lock_guard lock(behind_mutex);
    entries_behind().push_back(e);
    e->behind = std::thread([job] {
      // The window's thread comes first: this one takes the processor only
      // where that one leaves it idle.
      sched_param idle{};
      [[maybe_unused]] const int policy = ::sched_setscheduler(0, SCHED_IDLE, &idle);
      if (job->write_on()) {
        job->finish();
        job->done = true;
      }
    });
    e->pending = job;
  } catch (const std::system_error&) {
    // No thread to be had: the records are written here and now.
    const std::lock_guard lock(behind_mutex);
    std::erase(entries_behind(), e);
  }
  if (!e->behind.joinable()) {
    job->write_on();
    job->finish();
    return write_failed(*e, job->failed);
  }
  return 0;
}

bool remove_file_behind(std::string_view name, std::int64_t least_size) {
  const std::string n = file_name_of(name);
  struct stat st {};
  if (n.empty() || ::lstat(n.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size < least_size)
    return false;
  const int fd = ::open(n.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat held {};
  if (::fstat(fd, &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino || ::unlink(n.c_str()) != 0) {
    ::close(fd);
    return false;
  }
  // The name is gone; the blocks go with the last descriptor, closed where
  // the processor is idle.
  try {
    std::thread([fd] {
      sched_param idle{};
      [[maybe_unused]] const int policy = ::sched_setscheduler(0, SCHED_IDLE, &idle);
      ::close(fd);
    }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
  return true;
}

void settle_all_units() {
  for (;;) {
    open_unit_entry* e = nullptr;
    {
      const std::lock_guard lock(behind_mutex);
      if (entries_behind().empty()) return;
      e = entries_behind().back();
    }
    settle(*e);
  }
}

namespace {

uint32_t get_le32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

void put_le32(unsigned char* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

int read_unformatted(int32_t unit, std::vector<unsigned char>& payload) {
  payload.clear();
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (!can_read(*e) || e->opt.form != unit_form::unformatted) return unit_wrong_access;
  unsigned char head[4];
  if (int st = read_exact(*e, head, 4)) return st;
  const uint32_t n = get_le32(head);
  // Never trust a count to allocate beyond what the file can hold.
  struct stat fs {};
  if (::fstat(::fileno(e->f), &fs) == 0 && S_ISREG(fs.st_mode) && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(fs.st_size))
    return unit_bad_record;
  payload.resize(n);
  if (int st = read_exact(*e, payload.data(), n)) return st == read_end ? unit_bad_record : st;
  unsigned char tail[4];
  if (int st = read_exact(*e, tail, 4)) return st == read_end ? unit_bad_record : st;
  if (get_le32(tail) != n) return unit_bad_record;
  return 0;
}

int write_unformatted(int32_t unit, std::span<const unsigned char> payload) {
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (!can_write(*e) || e->opt.form != unit_form::unformatted) return unit_wrong_access;
  if (payload.size() > 0x7fffffffu) return write_failed(*e, EFBIG);
  if (int st = begin_write(*e)) return write_failed(*e, st);
  unsigned char head[4];
  put_le32(head, static_cast<uint32_t>(payload.size()));
  if (std::fwrite(head, 1, 4, e->f) != 4 ||
      (!payload.empty() && std::fwrite(payload.data(), 1, payload.size(), e->f) != payload.size()) ||
      std::fwrite(head, 1, 4, e->f) != 4)
    return write_failed(*e, errno ? errno : EIO);
  return 0;
}

int read_bytes(int32_t unit, void* dst, std::size_t n) {
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (!can_read(*e) || e->opt.form != unit_form::stream) return unit_wrong_access;
  return read_exact(*e, static_cast<unsigned char*>(dst), n);
}

int write_bytes(int32_t unit, const void* src, std::size_t n) {
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (!can_write(*e) || e->opt.form != unit_form::stream) return unit_wrong_access;
  if (int st = begin_write(*e)) return write_failed(*e, st);
  // Nothing to write may come without a buffer (an empty span's data).
  if (n > 0 && std::fwrite(src, 1, n, e->f) != n) return write_failed(*e, errno ? errno : EIO);
  return 0;
}

int set_byte_position(int32_t unit, std::int64_t offset) {
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (e->opt.form != unit_form::stream) return unit_wrong_access;
  if (offset < 0) return EINVAL;
  if (e->writing && std::fflush(e->f) != 0) return write_failed(*e, errno ? errno : EIO);
  e->writing = false;
  e->pos = e->len = 0;
  e->at_eof = false;
  if (::fseeko(e->f, static_cast<off_t>(offset), SEEK_SET) != 0) return errno ? errno : EIO;
  return 0;
}

int read_direct(int32_t unit, int32_t rec, std::span<unsigned char> dst, std::size_t* got) {
  if (got) *got = 0;
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (!can_read(*e) || e->opt.form != unit_form::direct) return unit_wrong_access;
  if (rec < 1) return EINVAL;
  if (e->writing && std::fflush(e->f) != 0) return write_failed(*e, errno ? errno : EIO);
  e->writing = false;
  e->pos = e->len = 0;
  e->at_eof = false;
  const off_t at = static_cast<off_t>(rec - 1) * e->opt.recl;
  if (::fseeko(e->f, at, SEEK_SET) != 0) return errno ? errno : EIO;
  const std::size_t want = std::min(dst.size(), static_cast<std::size_t>(e->opt.recl));
  const std::size_t n = std::fread(dst.data(), 1, want, e->f);
  if (got) *got = n;
  if (n == 0 && want > 0) {
    if (std::ferror(e->f)) {
      std::clearerr(e->f);
      return errno ? errno : EIO;
    }
    std::clearerr(e->f);
    return read_end;
  }
  std::clearerr(e->f);
  return 0;
}

int write_direct(int32_t unit, int32_t rec, std::span<const unsigned char> src) {
  open_unit_entry* e = find_unit(unit);
  if (!e) return unit_not_open;
  if (!can_write(*e) || e->opt.form != unit_form::direct) return unit_wrong_access;
  if (rec < 1) return EINVAL;
  e->pos = e->len = 0;
  e->at_eof = false;
  const off_t at = static_cast<off_t>(rec - 1) * e->opt.recl;
  if (::fseeko(e->f, at, SEEK_SET) != 0) return write_failed(*e, errno ? errno : EIO);
  e->writing = true;
  const std::size_t recl = static_cast<std::size_t>(e->opt.recl);
  const std::size_t n = std::min(src.size(), recl);
  if (n > 0 && std::fwrite(src.data(), 1, n, e->f) != n) return write_failed(*e, errno ? errno : EIO);
  // A short record is filled with zero bytes to its length.
  for (std::size_t i = n; i < recl; ++i)
    if (std::fputc(0, e->f) == EOF) return write_failed(*e, errno ? errno : EIO);
  return 0;
}

// ---------------------------------------------------------------------------
// Line files
// ---------------------------------------------------------------------------

namespace {

// The unit to read a named file through: the one it is already open under
// (rewound), or a free one on which it is opened now and that the guard closes.
int32_t unit_for_reading(std::string_view filename, bool& was_open, unit_guard& own) {
  was_open = false;
  const int32_t free_unit = get_logunit();
  const int32_t open_as = unit_of_file(filename);
  if (open_as > 0) {
    was_open = true;
    rewind_unit(open_as);
    return open_as;
  }
  if (free_unit < 0) return -1;
  if (open_unit(free_unit, filename, unit_options{}) != 0) return -1;
  own.reset(free_unit);
  return free_unit;
}

constexpr char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The first t characters of the record, left-adjusted and cut to the record
// length, equal those of the start text, letters taken without case.
bool begins_with_start(std::string_view record, std::string_view start, std::size_t t) {
  record = record.substr(0, std::min(record.size(), line_record_length));
  std::size_t b = 0;
  while (b < record.size() && record[b] == ' ') ++b;
  record.remove_prefix(b);
  for (std::size_t i = 0; i < t; ++i) {
    const char r = i < record.size() ? record[i] : ' ';
    const char s = i < start.size() ? start[i] : ' ';
    if (upper_ascii(r) != upper_ascii(s)) return false;
  }
  return true;
}

void count_lines(std::string_view filename, int32_t& n, const std::string_view* start) {
  n = 0;
  if (!file_exists(filename)) return;
  bool was_open = false;
  unit_guard own;
  const int32_t unit = unit_for_reading(filename, was_open, own);
  if (unit < 0) return;
  const std::size_t t = start ? len_trim(*start) : 0;
  std::string record;
  while (read_record(unit, record) == 0) {
    if (start && begins_with_start(record, *start, t)) break;
    ++n;
  }
  if (was_open) rewind_unit(unit);
}

}  // namespace

void number_lines(std::string_view filename, int32_t& n) { count_lines(filename, n, nullptr); }

void number_lines(std::string_view filename, int32_t& n, std::string_view input_string) {
  count_lines(filename, n, &input_string);
}

void reading_lines(std::string_view filename, int32_t n, std::vector<std::string>& lines, std::size_t elem_len) {
  init_err_string();
  const std::string name = file_name_of(filename);
  if (!file_exists(name)) {
    raise_error(err_string, err_string_mess, "The file " + name + " does not exist ");
    return;
  }
  if (n <= 0) return;
  bool was_open = false;
  unit_guard own;
  const int32_t unit = unit_for_reading(name, was_open, own);
  if (unit < 0) {
    raise_error(err_string, err_string_mess, "The file " + name + " cannot be opened ");
    return;
  }
  const std::size_t count = static_cast<std::size_t>(n);
  if (lines.size() < count) lines.resize(count);
  std::string record;
  for (std::size_t i = 0; i < count; ++i) {
    const int st = read_record(unit, record);
    if (st != 0) {
      // Past the end nothing was read: those lines are blank, and the
      // caller learns that the file is shorter than it was told.
      for (std::size_t j = i; j < count; ++j) lines[j].clear();
      if (st == read_end)
        raise_error(err_string, err_string_mess,
                    "The file " + name + " ends after " + std::to_string(i) + " lines, " + std::to_string(n) +
                        " were asked for ");
      else
        raise_error(err_string, err_string_mess,
                    "The file " + name + " could not be read after " + std::to_string(i) + " lines ");
      return;
    }
    // A record is 256 characters whatever the element holds.
    record.resize(std::min({record.size(), elem_len, line_record_length}));
    lines[i] = record;
  }
}

void put_line(std::optional<int32_t> unit, std::string_view line) {
  if (unit && unit_is_open(*unit)) {
    write_record(*unit, line);
    return;
  }
  if (unit && *unit != stdout_unit) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void put_records(std::optional<int32_t> unit, std::string_view records) {
  if (unit && unit_is_open(*unit)) {
    write_records(*unit, records);
    return;
  }
  if (unit && *unit != stdout_unit) return;
  std::fwrite(records.data(), 1, records.size(), stdout);
}

}  // namespace vorx
