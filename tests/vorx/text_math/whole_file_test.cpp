// The whole-file writer: a file is replaced only by a whole one, what could
// not be finished is removed, and the status names the file and the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/scratch_dir.hpp"
#include "tests/write_faults.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

using namespace vorx;
namespace fs = std::filesystem;
using tess_test::file_text;
using tess_test::names_in;
using tess_test::put_file;

namespace {

fs::path fresh_folder(const std::string& name) {
  const fs::path p = fs::path(tess_test::scratch_dir()) / ("whole_file_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

file_write_status write_lines(const fs::path& p, const std::vector<std::string>& lines) {
  return write_whole_file(p.string(), std::span<const std::string>(lines));
}

}  // namespace

// Written whole, the file takes the older one's place with the older one's
// permissions, byte for byte what was written, and nothing else is left in
// the folder; a new file gets the permissions of the creation mask.
TEST(WholeFile, ReplacesTheOlderFileKeepingItsMode) {
  const fs::path dir = fresh_folder("replace");
  const fs::path job = dir / "job.kxl";
  put_file(job, "older job\n");
  ::chmod(job.c_str(), 0640);
  const file_write_status st = write_lines(job, {"TITLE  new", "", "CELL 5 5 5 90 90 90"});
  ASSERT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(st.message(), "");
  EXPECT_EQ(file_text(job), "TITLE  new\n\nCELL 5 5 5 90 90 90\n");
  struct stat s {};
  ASSERT_EQ(::stat(job.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dir), std::set<std::string>{"job.kxl"});

  const mode_t mask = ::umask(027);
  const unsigned char bytes[] = {0, 1, 2, 255};
  EXPECT_TRUE(write_whole_file((dir / "new.bin").string(), bytes).ok());
  ::umask(mask);
  ASSERT_EQ(::stat((dir / "new.bin").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0640u);
  EXPECT_EQ(file_text(dir / "new.bin"), std::string("\0\1\2\377", 4));
}

// A link keeps pointing at its file, which gets the new text; the folder of
// the link gets no temporary file.
TEST(WholeFile, ThroughALinkItsFileIsReplaced) {
  const fs::path dir = fresh_folder("link");
  fs::create_directories(dir / "real");
  put_file(dir / "real" / "inst.inf", "old\n");
  fs::create_symlink("real/inst.inf", dir / "inst.inf");
  ASSERT_TRUE(write_lines(dir / "inst.inf", {"new"}).ok());
  EXPECT_TRUE(fs::is_symlink(dir / "inst.inf"));
  EXPECT_EQ(file_text(dir / "real" / "inst.inf"), "new\n");
  EXPECT_EQ(names_in(dir / "real"), std::set<std::string>{"inst.inf"});
}

// Files that cannot be made: the status names the file, the system's reason
// and whether an older file is kept; nothing is left behind.
TEST(WholeFile, RefusalsNameTheFileAndTheReason) {
  const fs::path dir = fresh_folder("refusals");
  fs::create_directories(dir / "taken.kxl");
  put_file(dir / "plain", "a file, not a folder\n");
  const struct {
    fs::path name;
    int code;
    const char* reason;
  } rows[] = {
      {dir / "no_such_folder" / "a.kxl", ENOENT, "No such file or directory"},
      {dir / "taken.kxl", EISDIR, "Is a directory"},
      {dir / "plain" / "a.kxl", ENOTDIR, "Not a directory"},
      {"", ENOENT, "No such file or directory"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name.string());
    whole_file_writer out(r.name.string());
    EXPECT_FALSE(out.is_open());
    EXPECT_EQ(out.unit(), -1);
    const file_write_status st = out.commit();
    EXPECT_EQ(st.code, r.code);
    EXPECT_EQ(st.step, write_step::create);
    EXPECT_EQ(st.file, r.name.string());
    EXPECT_EQ(st.message(), "The file " + r.name.string() + " was not written: " + r.reason + ".");
  }
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"plain", "taken.kxl"}));
  EXPECT_EQ(file_text(dir / "plain"), "a file, not a folder\n");
}

// A read-only folder refuses the temporary file: the older file there is
// kept and the status says so. A read-only file in a writable folder is
// not replaced either. Root writes whatever the modes say: there the test
// only checks that the older file is then replaced whole.
TEST(WholeFile, AReadOnlyFolderOrFileKeepsTheOlderFile) {
  const fs::path dir = fresh_folder("read_only");
  tess_test::read_only_folder ro(dir / "ro");
  put_file(ro.path() / "job.kxl", "older\n");
  put_file(dir / "locked.kxl", "locked\n");
  ::chmod((dir / "locked.kxl").c_str(), 0444);
  ro.lock();
  if (!ro.refuses()) {
    EXPECT_TRUE(write_lines(ro.path() / "job.kxl", {"new"}).ok());
    EXPECT_EQ(file_text(ro.path() / "job.kxl"), "new\n");
    GTEST_SKIP() << "modes do not stop this process (root): the refusals are tested elsewhere";
  }
  for (const fs::path& p : {ro.path() / "job.kxl", dir / "locked.kxl"}) {
    SCOPED_TRACE(p.string());
    const file_write_status st = write_lines(p, {"new"});
    EXPECT_EQ(st.code, EACCES);
    EXPECT_TRUE(st.older_kept);
    EXPECT_EQ(st.message(),
              "The file " + p.string() + " was not written: Permission denied. The file that was there is kept as it was.");
  }
  EXPECT_EQ(file_text(ro.path() / "job.kxl"), "older\n");
  EXPECT_EQ(file_text(dir / "locked.kxl"), "locked\n");
  EXPECT_EQ(names_in(ro.path()), std::set<std::string>{"job.kxl"});
}

// A disk that fills up while the file is written: the writes past the limit
// fail, the caller that checks none of them learns why at the commit, the
// unfinished file is removed and the older one is kept whole. Small files
// still go through.
TEST(WholeFile, AFullDiskKeepsTheOlderFileWhole) {
  const fs::path dir = fresh_folder("full");
  const fs::path image = dir / "scan1.hbin";
  const std::string older(20000, 'o');
  put_file(image, older);
  const std::vector<std::string> lines(2000, std::string(40, 'n'));
  file_write_status st, small;
  {
    const tess_test::file_size_limit limit(8192);
    whole_file_writer out(image.string());
    ASSERT_TRUE(out.is_open());
    for (const std::string& l : lines) write_record(out.unit(), l);  // no write checked, as many writers do
    st = out.commit();
    small = write_lines(dir / "small.txt", {"fits"});
  }
  EXPECT_EQ(st.code, EFBIG);
  EXPECT_EQ(st.step, write_step::write);
  EXPECT_TRUE(st.older_kept);
  EXPECT_EQ(st.message(), "The file " + image.string() + " was not written: " + std::strerror(EFBIG) +
                              ". The file that was there is kept as it was.");
  EXPECT_EQ(file_text(image), older);
  EXPECT_TRUE(small.ok());
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"scan1.hbin", "small.txt"}));
}

// A device is written where it stands and never removed: /dev/full says
// why at once.
TEST(WholeFile, ADeviceIsWrittenInPlace) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no full device here";
  const file_write_status st = write_lines("/dev/full", {"x"});
  EXPECT_EQ(st.code, ENOSPC);
  EXPECT_FALSE(st.older_kept);
  EXPECT_EQ(st.message(), "The file /dev/full was not written: No space left on device.");
  EXPECT_TRUE(fs::exists("/dev/full"));
  EXPECT_TRUE(write_lines("/dev/null", {"x"}).ok());
}

// A writer given up (an exception, a return halfway) or dropped before its
// commit leaves the older file and no temporary one; a second commit is
// refused, not taken for success.
TEST(WholeFile, AbandonedWritesLeaveTheOlderFile) {
  const fs::path dir = fresh_folder("abandon");
  const fs::path f = dir / "peaks.pks";
  put_file(f, "older\n");
  {
    whole_file_writer out(f.string());
    write_record(out.unit(), "half");
  }
  {
    whole_file_writer out(f.string());
    write_record(out.unit(), "half");
    out.abandon();
    EXPECT_FALSE(out.is_open());
  }
  EXPECT_EQ(file_text(f), "older\n");
  EXPECT_EQ(names_in(dir), std::set<std::string>{"peaks.pks"});
  whole_file_writer out(f.string());
  write_record(out.unit(), "whole");
  EXPECT_TRUE(out.commit().ok());
  EXPECT_FALSE(out.commit().ok());
  EXPECT_EQ(file_text(f), "whole\n");
}

// A file put under another name than the one it was opened with: the file
// of the first name stays as it was, the other takes the text and the mode
// of the file it replaces; a name that cannot take it leaves both names as
// they were and nothing half written.
TEST(WholeFile, CommittedUnderAnotherNameLeavesTheFirstAsItWas) {
  const fs::path dir = fresh_folder("commit_as");
  const fs::path first = dir / "run_new.kxl", other = dir / "run_new_declined.kxl";
  put_file(first, "accepted\n");
  put_file(other, "declined before\n");
  ::chmod(other.c_str(), 0600);
  {
    whole_file_writer out(first.string());
    write_record(out.unit(), "declined now");
    const file_write_status st = out.commit_as(other.string());
    ASSERT_TRUE(st.ok()) << st.message();
    EXPECT_EQ(st.file, other.string());
  }
  EXPECT_EQ(file_text(first), "accepted\n");
  EXPECT_EQ(file_text(other), "declined now\n");
  struct stat s {};
  ASSERT_EQ(::stat(other.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0600u);

  fs::create_directories(dir / "taken.kxl");
  whole_file_writer out(first.string());
  write_record(out.unit(), "nowhere to go");
  const file_write_status st = out.commit_as((dir / "taken.kxl").string());
  EXPECT_EQ(st.code, EISDIR);
  EXPECT_EQ(st.step, write_step::create);
  EXPECT_EQ(file_text(first), "accepted\n");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"run_new.kxl", "run_new_declined.kxl", "taken.kxl"}));
}

// The guard of a unit gives the status of its close: the first failed write.
TEST(WholeFile, UnitGuardCloseGivesTheWriteFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no full device here";
  int io = 0;
  unit_guard g(open_free_unit("/dev/full", {unit_action::write, unit_status::replace}, io));
  ASSERT_GT(g.get(), 0);
  write_record(g.get(), std::string(100000, 'x'));
  EXPECT_EQ(g.close(), ENOSPC);
  EXPECT_EQ(g.get(), -1);
  EXPECT_EQ(g.close(), 0);
}
