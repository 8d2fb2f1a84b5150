// bench/fresh_process.hpp: one call of a kernel timed in a process of its
// own, as the first call of a program that has just loaded its inputs.
//
// A benchmark loop shows a kernel whose work tables are already in memory:
// the allocator of the benchmark process keeps what earlier iterations
// freed, and a forked child shares its parent's warm heap. Here the binary
// runs itself again with TESS_BENCH_FRESH naming the measurement; the child
// reads its inputs from files the parent wrote, times one call (processor
// time of its thread, wall time, page faults) and prints the figures on one
// line, which the parent reads back.
#ifndef TESSARYNE_BENCH_FRESH_PROCESS_HPP
#define TESSARYNE_BENCH_FRESH_PROCESS_HPP

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

namespace fresh_process {

inline constexpr const char* variable = "TESS_BENCH_FRESH";

// The figures a child prints: "FRESH" and numbers, one line.
inline void print_figures(std::initializer_list<double> values) {
  std::string line = "FRESH";
  char buf[64];
  for (const double v : values) {
    std::snprintf(buf, sizeof buf, " %.6f", v);
    line += buf;
  }
  std::puts(line.c_str());
}

// What time_one_call prints: processor time of the thread and wall time
// in ms, page faults of the process, and the call's own figure.
struct figures {
  double cpu_ms = 0, wall_ms = 0, faults = 0, result = 0;
};

inline double seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline long faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

// In the child: times f() (which returns a figure of its own, a peak count)
// and prints the figures.
template <class F>
int time_one_call(F&& f) {
  const long f0 = faults();
  const double c0 = seconds(CLOCK_THREAD_CPUTIME_ID), w0 = seconds(CLOCK_MONOTONIC);
  const double result = f();
  const double c1 = seconds(CLOCK_THREAD_CPUTIME_ID), w1 = seconds(CLOCK_MONOTONIC);
  const long f1 = faults();
  print_figures({1e3 * (c1 - c0), 1e3 * (w1 - w0), static_cast<double>(f1 - f0), result});
  return 0;
}

// In the parent: runs the measurement `name` in a new process of this
// binary and reads back the numbers it printed; false when it gave none.
// `ended`, when given, is the moment (CLOCK_MONOTONIC, seconds) the child
// had ended and was reaped, for what a process does on its way out.
inline bool run(const std::string& name, std::vector<double>& out, double* ended = nullptr) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fd[0]);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, variable, std::strlen(variable)) != 0) env_text.emplace_back(*e);
  env_text.push_back(std::string(variable) + "=" + name);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fd[1]);
  std::string text;
  char buf[4096];
  for (ssize_t got; spawned == 0 && (got = read(fd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(got));
  close(fd[0]);
  int status = 0;
  if (spawned == 0) waitpid(child, &status, 0);
  if (ended) *ended = seconds(CLOCK_MONOTONIC);
  const std::size_t at = text.rfind("FRESH ");
  if (spawned != 0 || status != 0 || at == std::string::npos) return false;
  out.clear();
  const char* p = text.c_str() + at + 5;
  for (char* end = nullptr;; p = end) {
    const double v = std::strtod(p, &end);
    if (end == p) break;
    out.push_back(v);
  }
  return !out.empty();
}

// The median of each number over `repeats` fresh processes.
inline bool median_of(const std::string& name, int repeats, std::vector<double>& out) {
  std::vector<std::vector<double>> runs;
  for (int k = 0; k < repeats; ++k) {
    std::vector<double> f;
    if (!run(name, f) || (!runs.empty() && f.size() != runs.front().size())) return false;
    runs.push_back(std::move(f));
  }
  out.assign(runs.front().size(), 0.0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::vector<double> v;
    for (const auto& f : runs) v.push_back(f[i]);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    out[i] = v[v.size() / 2];
  }
  return true;
}

inline bool median_of(const std::string& name, int repeats, figures& out) {
  std::vector<double> v;
  if (!median_of(name, repeats, v) || v.size() != 4) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

// Raw int32 arrays handed from the parent to its children through a file.
inline void save(const std::string& path, const std::vector<int32_t>& v) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(int32_t)));
}
inline bool load(const std::string& path, std::vector<int32_t>& v) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return false;
  const auto bytes = static_cast<std::size_t>(f.tellg());
  v.resize(bytes / sizeof(int32_t));
  f.seekg(0);
  return static_cast<bool>(f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(int32_t))));
}

}  // namespace fresh_process

#endif
