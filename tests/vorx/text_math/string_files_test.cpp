// File units, the shared table of open files, and line files read through it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/scratch_dir.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

using namespace vorx;

namespace {

std::string scratch(const std::string& name) { return tess_test::scratch_dir() + "/string_files_" + name; }

// Test files are written byte for byte, independently of the unit layer.
std::string write_file(const std::string& name, const std::string& bytes) {
  const std::string path = scratch(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace

TEST(FileUnits, LogunitHandsOutSevenToFourHundredNinetyNine) {
  const std::string path = write_file("units.txt", "x\n");
  ASSERT_EQ(get_logunit(), 7);
  for (int32_t u = 8; u <= 499; ++u) ASSERT_EQ(open_unit(u, path), 0) << u;
  EXPECT_EQ(get_logunit(), 7);  // the first free one, though others lie above
  ASSERT_EQ(open_unit(7, path), 0);
  int32_t lun = 0;
  get_logunit(lun);
  EXPECT_EQ(lun, -1);
  EXPECT_TRUE(unit_is_open(300));
  close_unit(300);
  EXPECT_EQ(get_logunit(), 300);
  for (int32_t u = 7; u <= 499; ++u) close_unit(u);
  EXPECT_EQ(get_logunit(), 7);
  EXPECT_FALSE(unit_is_open(7));
}

// A table a caller owns holds its own numbers: the same unit number names
// another file there than in the default table, on this thread only while
// its scope lasts, and the files left open in it are closed (and written
// out) when it ends.
TEST(FileUnits, OwnTablesKeepTheirOwnNumbers) {
  const std::string mine = scratch("own_table.txt"), theirs = scratch("default_table.txt");
  const unit_options write{.action = unit_action::write, .status = unit_status::replace};
  const int32_t outer = get_logunit();
  ASSERT_EQ(open_unit(outer, theirs, write), 0);
  {
    file_unit_table own;
    {
      const file_unit_scope in_force(own);
      EXPECT_EQ(&file_units_in_force(), &own);
      EXPECT_FALSE(unit_is_open(outer));
      EXPECT_EQ(get_logunit(), 7);
      ASSERT_EQ(open_unit(outer, mine, write), 0);
      EXPECT_EQ(write_record(outer, "in the own table"), 0);
      {
        file_unit_table inner;
        const file_unit_scope nested(inner);
        EXPECT_FALSE(unit_is_open(outer));
      }
      EXPECT_TRUE(unit_is_open(outer));
      EXPECT_EQ(unit_file_name(outer), mine);
    }
    EXPECT_EQ(unit_file_name(outer), theirs);
    EXPECT_EQ(write_record(outer, "in the default table"), 0);
  }  // own ends with its unit still open
  EXPECT_EQ(close_unit(outer), 0);
  std::ifstream a(mine), b(theirs);
  std::string line;
  ASSERT_TRUE(std::getline(a, line));
  EXPECT_EQ(line, "in the own table");
  ASSERT_TRUE(std::getline(b, line));
  EXPECT_EQ(line, "in the default table");
}

TEST(FileUnits, GuardClosesOnEveryPath) {
  const std::string path = write_file("guard.txt", "a\nb\n");
  int32_t unit = -1;
  {
    int st = -1;
    unit_guard g(open_free_unit(path, {}, st));
    ASSERT_EQ(st, 0);
    unit = g.get();
    EXPECT_TRUE(unit_is_open(unit));
    EXPECT_EQ(unit_of_file(path), unit);
  }
  EXPECT_FALSE(unit_is_open(unit));
  EXPECT_EQ(unit_of_file(path), -1);
  int st = 0;
  EXPECT_EQ(open_free_unit(scratch("no_such_file"), {}, st), -1);
  EXPECT_NE(st, 0);
}

TEST(FileUnits, TextRecordsRoundTripAndCrLf) {
  const std::string path = scratch("records.txt");
  unit_options w;
  w.action = unit_action::write;
  w.status = unit_status::replace;
  int st = 0;
  unit_guard out(open_free_unit(path, w, st));
  ASSERT_EQ(st, 0);
  EXPECT_EQ(write_record(out.get(), "first"), 0);
  EXPECT_EQ(write_record(out.get(), ""), 0);
  EXPECT_EQ(write_record(out.get(), "  third  "), 0);
  std::string none;
  EXPECT_EQ(read_record(out.get(), none), unit_wrong_access);  // not opened for reading
  out.reset();

  unit_guard in(open_free_unit(path, {}, st));
  std::string r;
  ASSERT_EQ(read_record(in.get(), r), 0);
  EXPECT_EQ(r, "first");
  ASSERT_EQ(read_record(in.get(), r), 0);
  EXPECT_EQ(r, "");
  ASSERT_EQ(read_record(in.get(), r), 0);
  EXPECT_EQ(r, "  third  ");
  EXPECT_EQ(read_record(in.get(), r), read_end);
  EXPECT_EQ(rewind_unit(in.get()), 0);
  ASSERT_EQ(read_record(in.get(), r), 0);
  EXPECT_EQ(r, "first");
  in.reset();

  const std::string dos = write_file("dos.txt", "one\r\ntwo\r\nlast without end");
  in.reset(open_free_unit(dos, {}, st));
  std::vector<std::string> got;
  while (read_record(in.get(), r) == 0) got.push_back(r);
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "last without end"}));
}

// A byte-order mark belongs to the file, not to its first line: it goes
// from the first record only, and again after a rewind.
TEST(FileUnits, ByteOrderMarkLeavesTheFirstRecord) {
  const std::string path = write_file("bom.txt", "\xEF\xBB\xBFINFO one\n\xEF\xBB\xBFsecond\n");
  int st = 0;
  unit_guard in(open_free_unit(path, {}, st));
  std::string r;
  ASSERT_EQ(read_record(in.get(), r), 0);
  EXPECT_EQ(r, "INFO one");
  ASSERT_EQ(read_record(in.get(), r), 0);
  EXPECT_EQ(r, "\xEF\xBB\xBFsecond") << "inside the file the bytes are text";
  ASSERT_EQ(rewind_unit(in.get()), 0);
  ASSERT_EQ(read_record(in.get(), r), 0);
  EXPECT_EQ(r, "INFO one");
  std::vector<std::string> lines(1);
  reading_lines(path, 1, lines, 256);
  EXPECT_EQ(lines[0], "INFO one");
}

// A reader takes regular files only: a device gives bytes without end and
// a folder none. Writing to a device stays possible.
TEST(FileUnits, ReadersOpenRegularFilesOnly) {
  struct row {
    std::string name;
    int code;
    const char* why;
  };
  const row rows[] = {
      {write_file("plain.txt", "x\n"), 0, ""},
      {"/dev/zero", unit_not_regular, "is a device or a pipe, not a file"},
      {"/dev/urandom", unit_not_regular, "is a device or a pipe, not a file"},
      {tess_test::scratch_dir(), EISDIR, "is a folder, not a file"},
      {scratch("never_written"), ENOENT, "does not exist"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(readable_file(r.name), r.code);
    int st = 0;
    unit_guard in(open_free_unit(r.name, {}, st));
    EXPECT_EQ(st, r.code);
    EXPECT_EQ(in.get() > 0, r.code == 0);
    EXPECT_EQ(r.code != 0 ? unreadable_reason(r.code) : std::string(), r.why);
  }
  int st = 0;
  unit_guard out(open_free_unit("/dev/null", {unit_action::write, unit_status::unknown}, st));
  EXPECT_EQ(st, 0);
  EXPECT_EQ(write_record(out.get(), "nothing"), 0);
}

TEST(FileUnits, UnformattedStreamAndDirectRecords) {
  const std::string path = scratch("binary.dat");
  unit_options w;
  w.action = unit_action::write;
  w.status = unit_status::replace;
  w.form = unit_form::unformatted;
  int st = 0;
  unit_guard out(open_free_unit(path, w, st));
  ASSERT_EQ(st, 0);
  const std::vector<unsigned char> p1{1, 2, 3}, p2(70000, 0xAB);
  EXPECT_EQ(write_unformatted(out.get(), p1), 0);
  EXPECT_EQ(write_unformatted(out.get(), p2), 0);
  out.reset();

  // The framing: a 4-byte little-endian count before and after each payload.
  unit_options s;
  s.form = unit_form::stream;
  unit_guard raw(open_free_unit(path, s, st));
  unsigned char head[8];
  ASSERT_EQ(read_bytes(raw.get(), head, 8), 0);
  EXPECT_EQ(head[0], 3);
  EXPECT_EQ(head[1] | head[2] | head[3], 0);
  EXPECT_EQ(head[4], 1);
  EXPECT_EQ(head[6], 3);
  ASSERT_EQ(set_byte_position(raw.get(), 7), 0);
  unsigned char count[4];
  ASSERT_EQ(read_bytes(raw.get(), count, 4), 0);
  EXPECT_EQ(count[0] | count[1] << 8 | count[2] << 16, 3);  // the trailing count of record 1
  raw.reset();

  unit_options r = w;
  r.action = unit_action::read;
  r.status = unit_status::old;
  unit_guard in(open_free_unit(path, r, st));
  std::vector<unsigned char> got;
  ASSERT_EQ(read_unformatted(in.get(), got), 0);
  EXPECT_EQ(got, p1);
  ASSERT_EQ(read_unformatted(in.get(), got), 0);
  EXPECT_EQ(got, p2);
  EXPECT_EQ(read_unformatted(in.get(), got), read_end);
  in.reset();

  // A broken count is reported, not trusted.
  const std::string broken = write_file("broken.dat", std::string("\xff\xff\xff\x7f\x01\x02", 6));
  in.reset(open_free_unit(broken, r, st));
  EXPECT_EQ(read_unformatted(in.get(), got), unit_bad_record);
  in.reset();

  const std::string dpath = write_file("direct.dat", "AAAABBBBCC");
  unit_options d;
  d.form = unit_form::direct;
  d.recl = 4;
  unit_guard da(open_free_unit(dpath, d, st));
  ASSERT_EQ(st, 0);
  unsigned char rec[4] = {};
  std::size_t n = 0;
  ASSERT_EQ(read_direct(da.get(), 2, rec, &n), 0);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(rec[0], 'B');
  ASSERT_EQ(read_direct(da.get(), 3, rec, &n), 0);  // a short last record gives what is there
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(rec[1], 'C');
  EXPECT_EQ(read_direct(da.get(), 4, rec, &n), read_end);
  ASSERT_EQ(read_direct(da.get(), 1, rec, &n), 0);
  EXPECT_EQ(rec[3], 'A');
}

TEST(LineFiles, NumberLines) {
  struct row {
    const char* name;
    const char* bytes;
    const char* start;  // nullptr: every line
    int32_t want;
  };
  const row rows[] = {
      {"empty.txt", "", nullptr, 0},
      {"empty.txt", "", "end", 0},
      {"three.txt", "a\n  END of data\nb\n", "end", 1},  // left-adjusted, letters without case
      {"three.txt", "a\n  END of data\nb\n", nullptr, 3},
      {"three.txt", "a\n  END of data\nb\n", "   ", 0},    // a blank start text stops at once
      {"three.txt", "a\n  END of data\nb\n", " end", 3},   // a leading blank never matches
      {"three.txt", "a\n  END of data\nb\n", "ENDx", 3},
      {"nolf.txt", "a\nb", nullptr, 2},
      {"blanklines.txt", "\n\n\n", nullptr, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " / " + (r.start ? r.start : "(all)"));
    const std::string path = write_file(r.name, r.bytes);
    int32_t n = -1;
    if (r.start)
      number_lines(path, n, r.start);
    else
      number_lines(path, n);
    EXPECT_EQ(n, r.want);
    EXPECT_EQ(unit_of_file(path), -1);  // the unit it took is closed again
  }
  int32_t n = -1;
  err_string = false;
  number_lines(scratch("missing.txt"), n);
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(err_string);
}

TEST(LineFiles, ReadingLinesCutsLongRecords) {
  const std::string longline(300, 'x');
  const std::string path = write_file("long.txt", "short\n" + longline + "\nafter\n");
  int32_t n = 0;
  number_lines(path, n);
  ASSERT_EQ(n, 3);
  std::vector<std::string> lines;
  reading_lines(path, n, lines);
  EXPECT_FALSE(err_string);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "short");
  EXPECT_EQ(lines[1], std::string(256, 'x'));
  EXPECT_EQ(lines[2], "after");  // the rest of the long line is no further record
  reading_lines(path, n, lines, 400);  // a wider element still gets a 256-character record
  EXPECT_EQ(lines[1], std::string(256, 'x'));
}

TEST(LineFiles, ReadingLinesErrors) {
  const std::string missing = scratch("abc.txt");  // never written
  std::vector<std::string> lines{"keep"};
  reading_lines(missing + "   ", 1, lines);
  EXPECT_TRUE(err_string);
  // The message is whole, whatever the path's length.
  EXPECT_EQ(err_string_mess, "The file " + missing + " does not exist ");
  EXPECT_EQ(lines[0], "keep");

  const std::string path = write_file("two.txt", "l1\nl2\n");
  reading_lines(path, 0, lines);
  EXPECT_FALSE(err_string);
  EXPECT_EQ(lines[0], "keep");

  // Asked for more lines than the file holds: it stops at the end and says so.
  std::vector<std::string> five(5, "stale");
  reading_lines(path, 5, five);
  EXPECT_TRUE(err_string);
  EXPECT_EQ(err_string_mess, "The file " + path + " ends after 2 lines, 5 were asked for ");
  EXPECT_EQ(five[0], "l1");
  EXPECT_EQ(five[1], "l2");
  for (int i = 2; i < 5; ++i) EXPECT_EQ(five[i], "");
  EXPECT_EQ(unit_of_file(path), -1);
}

TEST(LineFiles, AlreadyOpenFileKeepsItsUnit) {
  const std::string path = write_file("open.txt", "l1\nl2\nl3\nl4\n");
  int st = 0;
  unit_guard g(open_free_unit(path, {}, st));
  const int32_t u = g.get();
  std::string r;
  ASSERT_EQ(read_record(u, r), 0);
  ASSERT_EQ(read_record(u, r), 0);
  // Reached through another path to the same file.
  const std::string other = tess_test::scratch_dir() + "/./string_files_open.txt";
  int32_t n = 0;
  number_lines(other, n);
  EXPECT_EQ(n, 4);
  ASSERT_TRUE(unit_is_open(u));
  ASSERT_EQ(read_record(u, r), 0);
  EXPECT_EQ(r, "l1");  // left at its start

  std::vector<std::string> lines;
  reading_lines(path, 2, lines);
  EXPECT_FALSE(err_string);
  EXPECT_EQ(lines, (std::vector<std::string>{"l1", "l2"}));
  ASSERT_TRUE(unit_is_open(u));
  ASSERT_EQ(read_record(u, r), 0);
  EXPECT_EQ(r, "l3");  // left after the lines it read
}

TEST(LineFiles, HundredThousandLines) {
  std::string bytes;
  const int count = 100000;
  bytes.reserve(count * 40);
  for (int i = 1; i <= count; ++i) bytes += "line " + std::to_string(i) + std::string(i % 7, ' ') + " end\n";
  const std::string path = write_file("big.txt", bytes);
  int32_t n = 0;
  number_lines(path, n);
  ASSERT_EQ(n, count);
  int32_t before = 0;
  number_lines(path, before, "LINE 50000 ");
  EXPECT_EQ(before, 49999);
  std::vector<std::string> lines;
  reading_lines(path, n, lines);
  ASSERT_FALSE(err_string);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(count));
  for (int i = 1; i <= count; i += 9973)
    EXPECT_EQ(lines[i - 1], "line " + std::to_string(i) + std::string(i % 7, ' ') + " end") << "line " << i;
  EXPECT_EQ(lines.back(), "line 100000" + std::string(100000 % 7, ' ') + " end");
}

// Records written behind the caller go to the file in their place among
// the unit's records: a line written after them has them written first, so
// the file holds the lines in the order they were given, whichever thread
// wrote them. The caller that wants the unit back does not wait on the
// thread (which runs only where the processor is idle) beyond the block it
// is on: it writes the rest itself. unit_fault does not wait; flush and
// close give a failure of theirs (a full disk) as the unit's own.
TEST(FileUnits, RecordsWrittenBehindKeepTheirPlace) {
  const std::string path = scratch("behind.txt");
  const unit_options write{.action = unit_action::write, .status = unit_status::replace};
  const int32_t unit = get_logunit();
  ASSERT_EQ(open_unit(unit, path, write), 0);
  ASSERT_EQ(write_record(unit, "first"), 0);
  std::string expected = "first\n";
  constexpr int blocks = 2000;
  for (int i = 0; i < blocks; ++i) expected += "block " + std::to_string(i) + "\n";
  expected += "last\n";
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> go = false;
  std::atomic<int> by_caller = 0;
  auto block = std::make_shared<int>(0);
  ASSERT_EQ(write_records_behind(unit,
                                 [&, block](const record_sink& sink) {
                                   if (std::this_thread::get_id() == caller) {
                                     ++by_caller;
                                   } else {
                                     while (!go) std::this_thread::yield();
                                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   }
                                   sink("block " + std::to_string((*block)++) + "\n");
                                   return *block < blocks;
                                 }),
            0);
  // Asked while the records are still held back: no fault so far, no wait.
  EXPECT_EQ(unit_fault(unit), 0);
  EXPECT_EQ(unit_file_name(unit), path);
  go = true;
  ASSERT_EQ(write_record(unit, "last"), 0);
  EXPECT_GT(by_caller, blocks / 2);
  ASSERT_EQ(close_unit(unit), 0);
  std::ifstream in(path, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, expected);

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device here";
  ASSERT_EQ(open_unit(unit, "/dev/full", write), 0);
  auto written = std::make_shared<int>(0);
  ASSERT_EQ(write_records_behind(unit,
                                 [written](const record_sink& sink) {
                                   sink(std::string(1000, 'x') + "\n");
                                   return ++*written < 1000;
                                 }),
            0);
  settle_all_units();
  EXPECT_EQ(unit_fault(unit), ENOSPC);
  EXPECT_EQ(close_unit(unit), ENOSPC);
  // Past the failure nothing more is formed: the file is not whole anyway.
  EXPECT_LT(*written, 1000);
  // A unit not open takes none.
  EXPECT_EQ(write_records_behind(unit, [](const record_sink& sink) { sink("x\n"); return false; }), unit_not_open);
}

// The process's end waits for records still being written behind: a
// program that returns from main with its log's listing under way leaves
// the whole listing in the file.
TEST(FileUnits, TheProcessEndWaitsForRecordsWrittenBehind) {
  const std::string path = scratch("behind_exit.txt");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const unit_options write{.action = unit_action::write, .status = unit_status::replace};
    if (open_unit(40, path, write) != 0) ::_exit(2);
    auto line = std::make_shared<int>(0);
    write_records_behind(40, [line](const record_sink& sink) {
      if (*line == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::string block;
      for (int i = 0; i < 1000; ++i) block += "line " + std::to_string((*line)++) + "\n";
      sink(block);
      return *line < 100000;
    });
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(path);
  std::string line, last;
  int lines = 0;
  while (std::getline(in, line)) {
    last = line;
    ++lines;
  }
  EXPECT_EQ(lines, 100000);
  EXPECT_EQ(last, "line 99999");
}

// A large file replaced by a new one is let go behind: its name is gone at
// once, and a unit makes a new file of that name. A link, a file of two
// names or a small one is left alone.
TEST(FileUnits, ALargeFileIsLetGoBehind) {
  const std::string big = write_file("let_go.txt", std::string(1 << 20, 'x'));
  EXPECT_FALSE(remove_file_behind(big, 2 << 20));  // too small to be worth it
  EXPECT_TRUE(std::filesystem::exists(big));
  EXPECT_TRUE(remove_file_behind(big, 1 << 20));
  EXPECT_FALSE(std::filesystem::exists(big));
  const unit_options write{.action = unit_action::write, .status = unit_status::replace};
  const int32_t unit = get_logunit();
  ASSERT_EQ(open_unit(unit, big, write), 0);
  ASSERT_EQ(write_record(unit, "new"), 0);
  ASSERT_EQ(close_unit(unit), 0);
  EXPECT_EQ(std::filesystem::file_size(big), 4u);

  const std::string target = write_file("let_go_target.txt", "kept\n"), link = scratch("let_go_link.txt"),
                    second = scratch("let_go_second.txt");
  std::filesystem::remove(link);
  std::filesystem::remove(second);
  std::filesystem::create_symlink(target, link);
  std::filesystem::create_hard_link(target, second);
  EXPECT_FALSE(remove_file_behind(link));
  EXPECT_FALSE(remove_file_behind(target));
  EXPECT_FALSE(remove_file_behind(scratch("no_such_file")));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::hard_link_count(target), 2u);
}
