// kit/os.cpp: programs started from argument vectors (never through a
// shell), environment, working directory and directory listings.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "kit/detail.hpp"
#include "kit/os.hpp"

// Passed to posix_spawnp so that a child inherits this process's environment.
extern char** environ;

namespace kit {

namespace {

// Children started without waiting: reaped as they end (looked at with each
// message and each start), so none stays a zombie.
std::vector<pid_t>& detached() {
  static std::vector<pid_t> pids;
  return pids;
}

// Returns the child's pid, or -1 with the error already recorded, so callers only test the sign. A
// first word without a slash is looked up on PATH.
pid_t spawn(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) {
    detail::fail(detail::err_bad_argument);
    return -1;
  }
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which outlive the call; the list must end in a null
  // pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // The error number comes back as the result, not through errno.
  int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) {
    detail::fail_os(rc);
    return -1;
  }
  return pid;
}

// Without a positive limit waitpid blocks until the child ends; with one it polls every 10 ms, so
// the deadline can be checked between looks.
void wait_for(pid_t pid, int32_t time_limit) {
  using clock = std::chrono::steady_clock;
  auto deadline = clock::now() + std::chrono::seconds(time_limit > 0 ? time_limit : 0);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, time_limit > 0 ? WNOHANG : 0);
    if (r == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) != 0) detail::fail_os(ECHILD);
      return;
    }
    if (r < 0) {
      if (errno == EINTR) continue;
      detail::fail_os(errno);
      return;
    }
    if (clock::now() >= deadline) {
      // SIGTERM first gives the child 100 ms to end by itself. SIGKILL follows only if it has not
      // been reaped by then, since a reaped pid may belong to another process; the last waitpid
      // collects the killed child.
      kill(pid, SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      detail::fail_os(ETIMEDOUT);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

void detail::reap_children() {
  auto& v = detached();
  if (v.empty()) return;
  // 0 means still running and keeps the pid; a reaped child or an error such as ECHILD drops it.
  v.erase(std::remove_if(v.begin(), v.end(), [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; }), v.end());
}

// in_word is kept apart from the text so that quotes can make an empty word: a '' "b c" gives
// three words, a, an empty one and b c. A quote left open runs to the end of the line.
std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::string w;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(w));
      w.clear();
      in_word = false;
    } else if (c == '\'') {
      in_word = true;
      for (++i; i < line.size() && line[i] != '\''; ++i) w.push_back(line[i]);
    } else if (c == '"') {
      in_word = true;
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // Inside double quotes a backslash escapes only a quote or another backslash; "a\n" keeps
        // both the backslash and the n.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
        w.push_back(line[i]);
      }
    } else if (c == '\\' && i + 1 < line.size()) {
      in_word = true;
      w.push_back(line[++i]);
    } else {
      in_word = true;
      w.push_back(c);
    }
  }
  if (in_word) words.push_back(std::move(w));
  return words;
}

void IOsCommandArgs(const std::vector<std::string>& argv, int32_t options, int32_t time_limit) {
  detail::reap_children();
  pid_t pid = spawn(argv);
  if (pid < 0) return;
  if (!(options & proc_blocked)) {
    // The pid is kept so that reap_children can collect the child later.
    detached().push_back(pid);
    return;
  }
  wait_for(pid, time_limit);
}

void IOsCommand(std::string_view command, int32_t options, int32_t time_limit) {
  IOsCommandArgs(split_command_line(command), options, time_limit);
}

void IOsExecute(std::string_view program) {
  std::string p(program);
  // A name that stat cannot find, such as a bare command to be looked up on PATH, is started as a
  // program.
  struct stat st {};
  // A document rather than a program goes to the desktop's opener.
  if (stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IXUSR)) IOsCommandArgs({"xdg-open", p}, proc_silent, 0);
  else IOsCommandArgs({p}, proc_silent, 0);
}

void IOsVariable(std::string_view name, std::string& value) {
  const char* v = std::getenv(std::string(name).c_str());
  value = v ? v : "";
}

void IOsDirChange(std::string_view directory) {
  if (chdir(std::string(directory).c_str()) != 0) detail::fail_os(errno);
}

void IOsDirName(std::string& directory) {
  // The 4096 bytes include the closing null; a longer path fails and leaves the caller's text as
  // it was.
  std::string buf(4096, '\0');
  if (!getcwd(buf.data(), buf.size())) {
    detail::fail_os(errno);
    return;
  }
  directory = buf.c_str();
}

void IOsDirList(std::string_view directory, std::string_view pattern, std::vector<std::string>& names) {
  names.clear();
  std::string dir = directory.empty() ? std::string(".") : std::string(directory);
  DIR* d = opendir(dir.c_str());
  if (!d) {
    detail::fail_os(errno);
    return;
  }
  std::string pat = pattern.empty() ? std::string("*") : std::string(pattern);
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st {};
    // stat follows links, so a link to a directory is left out too, while a dangling link stays in
    // the list.
    if (stat((dir + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // With flags 0 a * also matches a leading dot, so hidden files are listed.
    if (fnmatch(pat.c_str(), n.c_str(), 0) == 0) names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
}

void IOsDirCount(std::string_view directory, std::string_view pattern, int32_t& count) {
  std::vector<std::string> names;
  IOsDirList(directory, pattern, names);
  // A directory that cannot be opened counts 0, as the list is cleared first.
  count = static_cast<int32_t>(names.size());
}

}  // namespace kit
