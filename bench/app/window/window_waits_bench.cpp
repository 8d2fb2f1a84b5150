// bench/app/window/window_waits_bench.cpp: waits of the window, timed
// through the program's message loop on the headless kit (OpenGL drawn in
// software, as on a machine without a graphics card), with the program's
// name set as its entry sets it (so the job's log is written), on a job of
// two detector images opened with File > Open: the full 4000 x 2000
// cylinder and a 1000 x 500 copy of it, a background that varies smoothly
// across the detector with noise of a few counts, an orthorhombic crystal
// in a known orientation and its calculated spots shown.
//
// BM_open_job: File > Open of a job of ten full detector images, and of a
// job without images whose 37 A triclinic cell of 20 atoms down to 0.5 A
// generates 1.7 million reflections with their structure factors (and
// their listing in the job's log, 200 MB), in a session that opened it
// before; BM_open_first_in_process the same as the first thing a fresh
// process does. Their limits (open_limit) are the bytes the result must
// move, without any of the program's arithmetic. The listing of the large
// cell is written behind the window, after the opening answers: the
// openings of a session are timed one after another with it written in
// between (as a person opens the next job), and its own time behind the
// window is the counter behind_ms.
//
// BM_integrate_calculated_positions: "Integrate Peaks (calculated
// positions)" answered as a user answers it (the positions overwritten,
// the offered circles, the 3D view of the background closed, Continue),
// its own message box taking its default. The limit is the integration
// alone: the spot map, the disks cut, the background under them and the
// integration with its files, the least the command's result needs; what
// is over it is drawing (the circles, the 3D view, the repaints).
// BM_integrate_first_in_process: the same command, the first of a process
// that has just opened the job, against the stages alone as the first
// call of such a process: what a user meets first in a session.
// BM_exit_after_yes: File > Exit answered Yes, until the process has
// ended, in a process of its own that opened the job (the largest one a
// user ends). The limit is a process of this binary that ends at once, its
// libraries loaded: the least an end of the program can take. (A process
// holding as much memory, touched, took longer to end than the program.)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "bench/bench_limit.hpp"
#include "bench/fresh_process.hpp"
#include "dialogs/calc_spot_integration.hpp"
#include "dialogs/kept_work.hpp"
#include "dialogs/orient_window.hpp"
#include "images/series/hbinary_images.hpp"
#include "kit/codes.hpp"
#include "kit/headless/harness.hpp"
#include "kit/input.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/integration/spot_integration.hpp"
#include "laue/job/background_under_peaks.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/simulation/spot_map.hpp"
#include "peaks/peak_search.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/model3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace tessaryne;
namespace fs = std::filesystem;

constexpr int32_t dlg_cutting = 134;

void send(int32_t kind, int32_t value1) {
  itype = kind;
  message = {};
  message.value1 = value1;
  bool quit = false;
  loopmessage(quit);
}

// The jobs of the benchmarks: `images` detector images of rows x cols on
// the cylinder with the orthorhombic crystal, or (large_cell) no image and
// a 37 A triclinic cell of 20 atoms down to 0.5 A over the band 0.8-3.2 A,
// some 1.7 million reflections generated with their structure factors.
struct job_kind {
  int32_t rows = 2000, cols = 4000, images = 2;
  bool large_cell = false;
  std::string tag() const {
    return large_cell ? "large" : std::to_string(images) + "x" + std::to_string(cols);
  }
};

// The job's files in a folder of the system's temporary directory, removed
// when the benchmarks end.
struct job_on_disk {
  fs::path dir;
  explicit job_on_disk(const job_kind& kind) {
    const int32_t rows = kind.rows, cols = kind.cols;
    dir = fs::temp_directory_path() / ("tess_window_bench_" + std::to_string(getpid()) + "_" + kind.tag());
    fs::create_directories(dir);
    laue_diffractometer_type d;
    init_laue_instrm(d);  // the 4000 x 2000 cylinder
    d.np_h = cols;
    d.np_v = rows;
    d.xo = static_cast<float>(cols) / 2.0f;
    d.zo = static_cast<float>(rows) / 2.0f;
    d.lambda_min = 0.8f;
    d.lambda_max = kind.large_cell ? 3.2f : 3.5f;
    d.d_min = kind.large_cell ? 0.5f : 0.9f;
    int st = 0;
    {
      vorx::unit_guard unit(vorx::open_free_unit(
          (dir / "detector.inf").string(),
          {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false}, st));
      write_laue_instrm(d, unit.get());
    }
    if (kind.large_cell) {
      std::ofstream job(dir / "job.kxl");
      job << "Title large cell\nCell 37.0 37.5 36.5 89 91 92\nSpgr P 1\n";
      const char* const elements[] = {"C", "O", "N", "Fe", "H"};
      for (int j = 0; j < 20; ++j) {
        job << "Atom " << elements[j % 5] << j + 1 << ' ' << elements[j % 5];
        for (int c = 0; c < 3; ++c) job << ' ' << std::fmod(0.1 + (j + 1) * (0.618034 + 0.1 * c), 1.0);
        job << " 0.5\n";
      }
      job << "INSTRM detector.inf\nORIENT 70 300 150\n";
      return;
    }
    uint32_t s = 12345;
    std::vector<int32_t> img(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    for (int k = 0; k < kind.images; ++k) {
      // The images of a longer series differ from one another, so that
      // each has limits of its own.
      const double phase = kind.images > 2 ? 0.3 * k : 0.0;
      // Column after column, as the image files hold it.
      for (int32_t c = 0; c < cols; ++c)
        for (int32_t r = 0; r < rows; ++r) {
          s = s * 1664525u + 1013904223u;
          const double x = static_cast<double>(c) / cols, z = static_cast<double>(r) / rows;
          img[static_cast<std::size_t>(c) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r)] =
              static_cast<int32_t>(200.0 + 150.0 * std::sin(3.0 * x + phase) * std::cos(2.0 * z)) +
              static_cast<int32_t>(s >> 29);
        }
      header_type hdr;
      bool ok = false;
      make_laue_header(d, {30.0f * static_cast<float>(k), 0.0f, 0.0f, 0.0f}, {}, hdr, ok);
      write_laue_hbin_file((dir / ("image_" + std::to_string(k) + ".hbin")).string(), hdr, img, ok);
    }
    std::ofstream job(dir / "job.kxl");
    job << "Title " << kind.images << " images\nCell 5.5 7.7 5.4 90 90 90\nSpgr P n m a\n"
        << "INSTRM detector.inf\nORIENT 70 300 150\nIMAGE_DIRECTORY " << dir.string() << "\nIMAGE_FILES "
        << kind.images << "\n";
    for (int k = 0; k < kind.images; ++k) job << "image_" << k << ".hbin\n";
  }
  ~job_on_disk() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string job() const { return (dir / "job.kxl").string(); }
};

const job_on_disk& files_of(const job_kind& kind) {
  static std::map<std::string, std::unique_ptr<job_on_disk>> made;
  std::unique_ptr<job_on_disk>& j = made[kind.tag()];
  if (!j) j = std::make_unique<job_on_disk>(kind);
  return *j;
}

int32_t pattern_record_count() { return job().hkl.nref; }

// The job opened as it should: its images, or its reflections.
bool opened(const job_kind& kind) {
  return cell_loaded && (kind.large_cell ? pattern_record_count() > 0 : img_opn && n_img == kind.images);
}

const job_on_disk& files_of(int32_t rows, int32_t cols) { return files_of(job_kind{rows, cols, 2, false}); }

// The program's console lines go nowhere while a benchmark runs.
struct quiet_console {
  int saved = -1;
  quiet_console() {
    std::fflush(stdout);
    saved = dup(1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) saved = -1;
  }
  ~quiet_console() {
    std::fflush(stdout);
    if (saved >= 0) {
      dup2(saved, 1);
      close(saved);
    }
  }
};

// The job opened and its calculated spots shown, as a user does it, with
// the kit headless and the settings of a user of their own.
void open_job(kit::headless::harness& h, const std::string& job_file) {
  fs::current_path(fs::path(job_file).parent_path());
  h.answer_file(job_file);
  send(kit::msg_command, cmd_open);
  send(kit::msg_command, cmd_orienting_angles);
}

kit::headless::harness& program(const std::string& settings) {
  static kit::headless::harness* h = nullptr;
  if (!h) {
    setenv("TESSARYNE_SETTINGS", settings.c_str(), 1);
    h = new kit::headless::harness();
    register_resources();
    // The program's name, as its entry sets it: the job's log is written.
    program_name = "Tessaryne";
    initializetessaryne();
  }
  return *h;
}

// The user's answers: the positions overwritten, the circles as offered,
// the 3D view of the background closed, Continue.
void answer_the_integration(kit::headless::harness& h) {
  h.answer_box(kit::answer_first)
      .push(dlg_cutting, 1)
      .then([] { kit::user_close_window(iwin_gl); })
      .answer_box(kit::answer_first);
}

// The integration's own stages, as the command runs them on the image shown.
void integration_alone(int32_t size, int32_t border) {
  vref_list(img_n) = ref_lst;
  vref_list_set(img_n) = true;
  set_mask_hkl(job(), instrument_in_force(job(), img_n), vref_list(img_n));
  mask_trt_f_calculated_pos(job(), xmin, ymin, xmax, ymax, data2d.plane(img_n), size, mask2d.plane(img_n));
  make_background(job(), img_n, xmin, ymin, xmax, ymax, border, background_margin_default,
                  *work_for(nrow, ncol).under);
  benchmark::DoNotOptimize(integrate_circular_boundary(job(), size, border, work_for(nrow, ncol).integrating.get()));
}

void BM_integrate_calculated_positions(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0)), cols = static_cast<int32_t>(state.range(1));
  const job_on_disk& files = files_of(rows, cols);
  kit::headless::harness& h = program((files.dir / "settings").string());
  const quiet_console quiet;
  if (nrow != rows || ncol != cols || !slid_diag) open_job(h, files.job());
  if (nrow != rows || ncol != cols || !slid_diag) {
    state.SkipWithError("the job did not open with its calculated spots shown");
    return;
  }
  // The first command pays for its working memory: that is the figure of
  // BM_integrate_first_in_process, not of this loop.
  answer_the_integration(h);
  send(kit::msg_command, 40091);
  bench_limit::loop_timer timer(true);
  for (auto _ : state) {
    answer_the_integration(h);
    send(kit::msg_command, 40091);
  }
  timer.stop();
  const int32_t size = cut_circl_siz_old, border = edg_circl_cut_old;
  bench_limit::report(state, timer, bench_limit::best_seconds([&] { integration_alone(size, border); }, true, 5));
  state.counters["spots"] = static_cast<double>(ref_lst.count);
}
BENCHMARK(BM_integrate_calculated_positions)
    ->Args({2000, 4000})
    ->Args({500, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// Opening a job
// ---------------------------------------------------------------------------

// File > Open of the job, the file named in the chooser.
void open_only(kit::headless::harness& h, const std::string& job_file) {
  fs::current_path(fs::path(job_file).parent_path());
  h.answer_file(job_file);
  send(kit::msg_command, cmd_open);
}

// The least an opening needs, timed as the best of a few runs over memory
// already held (the limit pays no first touch):
//   images: each image file's bytes read in one call (the system's copy
//   out of the page cache), its 16-bit counts widened into the stack, the
//   stack's extremes read once, every image's display copy made (four
//   counts read, one written) and the texels of the one image shown looked
//   up in a colour table;
//   large cell: the generated list's records written once (the job's log,
//   the listing of every reflection, is written behind the window: its
//   bytes written to a file in blocks of 64 kB are the limit of behind_ms).
// Both leave out all arithmetic of the job's reading, the generation and
// the structure factors: a lower bound, not the program's own stages.
struct open_limit {
  job_kind kind;
  std::vector<std::string> images;
  std::vector<unsigned char> bytes;
  std::vector<int32_t> stack, copies;
  std::vector<uint8_t> table = bench_limit::grey_table(), texels;
  std::size_t records = 0, log_bytes = 0;
  bool with_log = false;
  std::vector<float> list;
  std::vector<char> log_text;
  fs::path log_copy;

  open_limit(const job_kind& k, const job_on_disk& files) : kind(k) {
    if (kind.large_cell) {
      records = static_cast<std::size_t>(job().hkl.nref);
      list.assign(records * sizeof(vorx::reflection_type) / sizeof(float), 0.0f);
      std::error_code ec;
      log_bytes = static_cast<std::size_t>(fs::file_size(files.dir / "job.log", ec));
      log_text.assign(ec ? 0 : log_bytes, 'x');
      log_copy = files.dir / "limit.log";
      return;
    }
    const std::size_t pixels = static_cast<std::size_t>(kind.rows) * static_cast<std::size_t>(kind.cols);
    for (int32_t i = 0; i < kind.images; ++i) images.push_back((files.dir / ("image_" + std::to_string(i) + ".hbin")).string());
    bytes.assign(static_cast<std::size_t>(fs::file_size(images.front())), 0);
    stack.assign(pixels * static_cast<std::size_t>(kind.images), 0);
    copies.assign(pixels / 4 * static_cast<std::size_t>(kind.images), 0);
    texels.assign(pixels / 4 * 3, 0);
  }
  void operator()() {
    if (kind.large_cell) {
      bench_limit::fill_pass(list.data(), list.size(), 1.0f);
      if (!with_log) {
        benchmark::ClobberMemory();
        return;
      }
      const int fd = ::open(log_copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      for (std::size_t at = 0; fd >= 0 && at < log_text.size(); at += 1 << 16)
        if (::write(fd, log_text.data() + at, std::min<std::size_t>(1 << 16, log_text.size() - at)) < 0) break;
      if (fd >= 0) ::close(fd);
      benchmark::ClobberMemory();
      return;
    }
    const std::size_t pixels = static_cast<std::size_t>(kind.rows) * static_cast<std::size_t>(kind.cols);
    for (std::size_t i = 0; i < images.size(); ++i) {
      const int fd = ::open(images[i].c_str(), O_RDONLY);
      if (fd < 0) continue;
      const ssize_t got = ::read(fd, bytes.data(), bytes.size());
      ::close(fd);
      if (got < static_cast<ssize_t>(2 * pixels)) continue;
      bench_limit::widen_pass(reinterpret_cast<const uint16_t*>(bytes.data() + bytes.size() - 2 * pixels),
                              stack.data() + i * pixels, pixels);
    }
    benchmark::DoNotOptimize(bench_limit::read_pass(stack.data(), stack.size()));
    bench_limit::read_four_write_one(stack.data(), copies.data(), copies.size());
    bench_limit::lookup_stream(copies.data(), pixels / 4, 0, 4095, table.data(), texels.data());
    benchmark::ClobberMemory();
  }
};

void BM_open_job(benchmark::State& state, job_kind kind) {
  const job_on_disk& files = files_of(kind);
  kit::headless::harness& h = program((files.dir / "settings").string());
  const quiet_console quiet;
  // The first opening of a process pays for its memory: the loop times the
  // openings a session makes after it (BM_open_first_in_process the first).
  open_only(h, files.job());
  if (!opened(kind)) {
    state.SkipWithError("the job did not open");
    return;
  }
  vorx::settle_all_units();
  bench_limit::loop_timer timer(true);
  double behind = 0.0;
  for (auto _ : state) {
    open_only(h, files.job());
    state.PauseTiming();
    const double t0 = fresh_process::seconds(CLOCK_MONOTONIC);
    vorx::settle_all_units();
    behind += fresh_process::seconds(CLOCK_MONOTONIC) - t0;
    state.ResumeTiming();
  }
  timer.stop();
  timer.stopped -= behind;  // (the loop's own timer runs on through the pauses)
  open_limit limit(kind, files);
  bench_limit::report(state, timer, bench_limit::best_seconds(limit, true, 5));
  if (kind.large_cell) {
    state.counters["behind_ms"] = 1e3 * behind / static_cast<double>(state.iterations());
    limit.with_log = true;
    state.counters["behind_limit_ms"] = 1e3 * bench_limit::best_seconds(limit, true, 5);
  }
  state.counters["images"] = n_img;
  state.counters["reflections"] = pattern_record_count();
}
BENCHMARK_CAPTURE(BM_open_job, ten_images, job_kind{2000, 4000, 10, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_open_job, large_cell, job_kind{2000, 4000, 0, true})->Unit(benchmark::kMillisecond)->UseRealTime();

// "open <job file>": in a fresh process, the wall time of File > Open of the
// job, in ms: the opening a user meets first in a session.
int open_child(const std::string& job_file) {
  const fs::path dir = fs::path(job_file).parent_path();
  kit::headless::harness& h = program((dir / ("settings_open_" + std::to_string(getpid()))).string());
  const quiet_console quiet;
  const double t0 = fresh_process::seconds(CLOCK_MONOTONIC);
  open_only(h, job_file);
  const double ms = 1e3 * (fresh_process::seconds(CLOCK_MONOTONIC) - t0);
  if (!cell_loaded) return 1;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "FRESH %.6f\n", ms);
  return write(quiet.saved, line, static_cast<std::size_t>(n)) == n ? 0 : 1;
}

bool median_figure(const std::string& what, int repeats, double& figure);

void BM_open_first_in_process(benchmark::State& state, job_kind kind) {
  const job_on_disk& files = files_of(kind);
  double ms = 0.0;
  for (auto _ : state) {
    if (!median_figure("open " + files.job(), 3, ms)) {
      state.SkipWithError("the program's process gave no figures");
      return;
    }
    state.SetIterationTime(ms / 1e3);
  }
  // The limit over the job as opened in this process.
  kit::headless::harness& h = program((files.dir / "settings").string());
  {
    const quiet_console quiet;
    open_only(h, files.job());
  }
  if (!opened(kind)) {
    state.SkipWithError("the job did not open");
    return;
  }
  open_limit limit(kind, files);
  const double limit_s = bench_limit::best_seconds(limit, true, 5);
  state.counters["limit_ms"] = 1e3 * limit_s;
  state.counters["x_limit"] = ms / (1e3 * limit_s);
}
BENCHMARK_CAPTURE(BM_open_first_in_process, ten_images, job_kind{2000, 4000, 10, false})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_open_first_in_process, large_cell, job_kind{2000, 4000, 0, true})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The first command of a process, and the end of one
// ---------------------------------------------------------------------------

// "first <job file>" and "first_alone <job file>": in a process that has
// just opened the job and shown its calculated spots, the wall time of the
// first "Integrate Peaks (calculated positions)", or of the integration's
// stages alone, in ms.
int first_child(const std::string& job_file, bool alone) {
  const fs::path dir = fs::path(job_file).parent_path();
  kit::headless::harness& h = program((dir / ("settings_first_" + std::to_string(getpid()))).string());
  const quiet_console quiet;
  open_job(h, job_file);
  if (!slid_diag) return 1;
  const double t0 = fresh_process::seconds(CLOCK_MONOTONIC);
  if (alone) {
    integration_alone(cut_circl_siz_old, edg_circl_cut_old);
  } else {
    answer_the_integration(h);
    send(kit::msg_command, 40091);
  }
  const double ms = 1e3 * (fresh_process::seconds(CLOCK_MONOTONIC) - t0);
  char line[64];
  const int n = std::snprintf(line, sizeof line, "FRESH %.6f\n", ms);
  return write(quiet.saved, line, static_cast<std::size_t>(n)) == n ? 0 : 1;
}

// The median of `repeats` runs of a child that prints one figure.
bool median_figure(const std::string& what, int repeats, double& figure) {
  std::vector<double> all;
  for (int k = 0; k < repeats; ++k) {
    std::vector<double> f;
    if (!fresh_process::run(what, f) || f.size() != 1) return false;
    all.push_back(f[0]);
  }
  std::sort(all.begin(), all.end());
  figure = all[all.size() / 2];
  return true;
}

void BM_integrate_first_in_process(benchmark::State& state) {
  const job_on_disk& files = files_of(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  double ms = 0.0, limit_ms = 0.0;
  for (auto _ : state) {
    if (!median_figure("first " + files.job(), 3, ms)) {
      state.SkipWithError("the program's process gave no figures");
      return;
    }
    state.SetIterationTime(ms / 1e3);
  }
  if (!median_figure("first_alone " + files.job(), 3, limit_ms)) {
    state.SkipWithError("the limit's process gave no figures");
    return;
  }
  state.counters["limit_ms"] = limit_ms;
  state.counters["x_limit"] = limit_ms > 0.0 ? ms / limit_ms : 0.0;
}
BENCHMARK(BM_integrate_first_in_process)
    ->Args({2000, 4000})
    ->Args({500, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The pages the process holds, in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// "exit <job file>": the program as a user ends it, with the job open. The
// figures printed are the moment Yes is given (CLOCK_MONOTONIC) and the
// bytes held then.
int exit_child(const std::string& job_file) {
  setenv("TESSARYNE_SETTINGS", (fs::path(job_file).parent_path() / "settings_exit").c_str(), 1);
  kit::headless::harness h;
  register_resources();
  fs::current_path(fs::path(job_file).parent_path());
  const quiet_console quiet;
  h.answer_file(job_file)
      .command(cmd_open)
      .command(cmd_orienting_angles)
      .then([&quiet] {
        const double bytes = static_cast<double>(resident_bytes());
        std::fflush(stdout);
        // Straight to the pipe the parent reads: the console goes nowhere.
        char line[96];
        const int n = std::snprintf(line, sizeof line, "FRESH %.6f %.0f\n", fresh_process::seconds(CLOCK_MONOTONIC), bytes);
        if (write(quiet.saved, line, static_cast<std::size_t>(n)) != n) std::_Exit(1);
      })
      .command(cmd_exit);
  h.answer_box(kit::answer_first);
  return run_tessaryne();
}

// "end": the end at once.
int end_child() {
  std::printf("FRESH %.6f %.0f\n", fresh_process::seconds(CLOCK_MONOTONIC), static_cast<double>(resident_bytes()));
  std::fflush(stdout);
  return 0;
}

// The seconds from the child's moment to its end, the median of `repeats`.
bool ending_seconds(const std::string& what, int repeats, double& seconds, double& bytes) {
  std::vector<double> all;
  for (int k = 0; k < repeats; ++k) {
    std::vector<double> f;
    double ended = 0.0;
    if (!fresh_process::run(what, f, &ended) || f.size() != 2) return false;
    all.push_back(ended - f[0]);
    bytes = f[1];
  }
  std::sort(all.begin(), all.end());
  seconds = all[all.size() / 2];
  return true;
}

void BM_exit_after_yes(benchmark::State& state) {
  const job_on_disk& files = files_of(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  double seconds = 0.0, bytes = 0.0, limit = 0.0, limit_bytes = 0.0;
  for (auto _ : state) {
    if (!ending_seconds("exit " + files.job(), 5, seconds, bytes)) {
      state.SkipWithError("the program's process gave no figures");
      return;
    }
    state.SetIterationTime(seconds);
  }
  if (!ending_seconds("end", 5, limit, limit_bytes)) {
    state.SkipWithError("the limit's process gave no figures");
    return;
  }
  state.counters["limit_ms"] = 1e3 * limit;
  state.counters["x_limit"] = limit > 0.0 ? seconds / limit : 0.0;
  state.counters["held_MB"] = bytes / 1e6;
}
BENCHMARK(BM_exit_after_yes)->Args({2000, 4000})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* what = std::getenv(fresh_process::variable)) {
    std::istringstream in(what);
    std::string kind, arg;
    in >> kind >> arg;
    if (kind == "exit") return exit_child(arg);
    if (kind == "end") return end_child();
    if (kind == "first" || kind == "first_alone") return first_child(arg, kind == "first_alone");
    if (kind == "open") return open_child(arg);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
