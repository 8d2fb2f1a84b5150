// bench/peaks/peaks_bench.cpp: the peak searches and the integration of one
// full-size image (2000 rows x 4000 columns of int32) on two workloads:
//   dense  800 Gaussian spots of 3000 to 30000 counts at the centre with a
//          sigma of 10 px in a regular grid (the size of neutron Laue spots
//          on an image plate), flat Poisson background of 50 counts;
//   laue   the spots of a small orthorhombic crystal where the instrument's
//          own geometry puts them (389 spots of sigma 2 px, counts over
//          three decades, tests/peaks/laue_image.hpp), Poisson background
//          of 50: what a real exposure looks like.
//
// Every kernel is timed in processor time of its thread with its work
// record kept from call to call, and set against the least a pass over the
// same image can cost (bench_limit::read_pass, a vectorised read of every
// count) in the same run: counters kernel_ms, pass_ms, ratio. Each also
// reports the page faults of a steady call, and of a call with a fresh
// work record (fresh_ms, fresh_faults); the FirstCall benchmarks time one
// call in a new process of this binary that has only read its image, the
// median of five. Figures at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "bench/bench_limit.hpp"
#include "bench/fresh_process.hpp"
#include "peaks/image_treatment.hpp"
#include "peaks/peak_search.hpp"
#include "peaks/threshold_search_kernels.hpp"
#include "tests/peaks/laue_image.hpp"
#include "tests/peaks/synthetic_image.hpp"

namespace {

using namespace tessaryne;

constexpr int32_t rows = 2000, cols = 4000;
constexpr std::array<int32_t, 6> start_up{30, 8, 30, 3, 8, 50};

double cpu_seconds() { return bench_limit::now(false); }

long thread_faults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt;
}

// ---------------------------------------------------------------------------
// Workloads
// ---------------------------------------------------------------------------

enum class workload { dense, laue };

const peaks_test::owned_image& image_of(workload w) {
  static const peaks_test::owned_image dense =
      peaks_test::poisson_image(rows, cols, 50.0, peaks_test::spot_grid(rows, cols, 100, 3000.0, 30000.0, 10.0));
  static const peaks_test::owned_image laue = [] {
    const peaks_test::laue_image_spec spec;
    return peaks_test::laue_image(spec, peaks_test::laue_spots(spec));
  }();
  return w == workload::dense ? dense : laue;
}

const char* name_of(workload w) { return w == workload::dense ? "dense" : "laue"; }

// The slope search's parameters on each image as the dialog's driver takes
// them from the start-up values: the radius held to the spots, the slope
// raised to the noise (sigma 10 px: radius 20; sigma 2 px: radius 4).
std::array<int32_t, 6> slope_fnd(const peaks_test::owned_image& img) {
  return slope_search_parameters(start_up, estimate_spots(img.cview(), window_pixels(1, 1, cols, rows, rows, cols))).fnd;
}

// The integration radius of those parameters, fnd(3) x fnd(4).
int32_t integration_radius(const std::array<int32_t, 6>& fnd) { return fnd[2] * fnd[3]; }

// The radius "Integrate Peaks" is timed at. On the dense image the
// start-up values' 90 px are wider than half the spots' spacing of 100 px:
// the disks and their margins flag every row and column of the image, no
// spot has a background, and every peak is refused (at 60 px those near a
// spot the search missed are spared). 45 px (4.5 sigma) is about the
// widest that leaves background between all the spots, so the time is
// that of a sound result.
constexpr int32_t dense_radius = 45;
int32_t timed_radius(workload w, const std::array<int32_t, 6>& fnd) {
  return w == workload::dense ? dense_radius : integration_radius(fnd);
}

// ---------------------------------------------------------------------------
// The kernels, one call each, with their work records
// ---------------------------------------------------------------------------

struct threshold_call {
  std::vector<int8_t> mask = std::vector<int8_t>(static_cast<std::size_t>(rows) * cols);
  peak_list_type list;
  threshold_work work;
  int32_t operator()(const peaks_test::owned_image& img) {
    peak_find_threshold(start_up, img.cview(), mask_i8(mask.data(), rows, cols), cexcl_u8(), list, work);
    return list.n;
  }
};

struct slope_call {
  std::vector<int8_t> mask = std::vector<int8_t>(static_cast<std::size_t>(rows) * cols);
  peak_list_type list;
  slope_work work;
  std::array<int32_t, 6> fnd{};
  int32_t operator()(const peaks_test::owned_image& img) {
    peak_find(1, 1, cols, rows, img.cview(), mask_i8(mask.data(), rows, cols), cexcl_u8(), fnd, list, work);
    return list.n;
  }
};

// "Integrate Peaks" on the peaks of a slope search, as the program runs it:
// the surroundings, the background under peaks with its recipe recorded,
// then the list integrated over the background, each sigma from the
// background's making. With `spread` false the sigmas take the fixed count
// of background pixels instead: the same command without the spread, the
// yardstick of what the spread adds. The program keeps the work records
// from one command to the next for the images' size, as the call does:
// the steady figure is what it runs after its first command, fresh_ms what
// that first command costs.
struct integration_call {
  std::vector<int8_t> found, mask;
  std::vector<int32_t> background = std::vector<int32_t>(static_cast<std::size_t>(rows) * cols);
  peak_list_type list;
  integration_found unmeasured;  // by the last call
  slope_work search;
  background_work under;
  integration_work integrating;
  std::array<int32_t, 6> fnd{};
  int32_t radius = 0;
  bool spread = true;
  double side = 0, cut = 0, integ = 0;  // seconds of the three steps
  double cut_min = 1e9, integ_min = 1e9;  // the quickest call of each
  double timed = 0;                     // of the last call
  // The peaks to integrate: a slope search of the image.
  void prepare(const peaks_test::owned_image& img, std::array<int32_t, 6> f, int32_t r) {
    fnd = f;
    radius = r;
    found.assign(img.data.size(), 0);
    peak_find(1, 1, cols, rows, img.cview(), mask_i8(found.data(), rows, cols), cexcl_u8(), fnd, list, search);
    mask = found;
  }
  // Each call from the slope search's marks, as the command starts (untimed).
  void start() { std::copy(found.begin(), found.end(), mask.begin()); }
  void surroundings(const peaks_test::owned_image& img) {
    mask_trt_side_peak(1, 1, cols, rows, img.cview(), mask_i8(mask.data(), rows, cols), fnd, radius, search);
  }
  background_recipe recipe(const peaks_test::owned_image& img) const {
    return {img.cview(), cmask_i8(mask.data(), rows, cols), 1, 1, static_cast<float>(cols), static_cast<float>(rows), 5,
            background_margin_default};
  }
  void make_background(const background_recipe& how) { cut_peak(how, image_i32(background.data(), rows, cols), under); }
  void integrate(const peaks_test::owned_image& img, const background_recipe& how) {
    unmeasured = arrange_peaklist(img.cview(), how.mask, list, radius, cimage_i32(background.data(), rows, cols),
                                  integrating, {.recipe = spread ? &how : nullptr, .full_scale = std::nullopt});
  }
  // The background under peaks and the disks integrated over it.
  int32_t background_and_disks(const peaks_test::owned_image& img) {
    const background_recipe how = recipe(img);
    make_background(how);
    integrate(img, how);
    return list.n;
  }
  int32_t operator()(const peaks_test::owned_image& img) {
    start();
    const background_recipe how = recipe(img);
    const double t0 = cpu_seconds();
    surroundings(img);
    const double t1 = cpu_seconds();
    make_background(how);
    const double t2 = cpu_seconds();
    integrate(img, how);
    const double t3 = cpu_seconds();
    side += t1 - t0;
    cut_min = std::min(cut_min, t2 - t1);
    integ_min = std::min(integ_min, t3 - t2);
    cut += t2 - t1;
    integ += t3 - t2;
    timed = t3 - t0;
    return list.n;
  }
};

// ---------------------------------------------------------------------------
// Reporting
// ---------------------------------------------------------------------------

// Sets kernel_ms, pass_ms and ratio: the kernel's processor time per call
// against the least pass over the same image, timed after the loop: one
// read of every count for the searches, one read and one write of a value
// per pixel for the integration, which writes its background.
void report_against_pass(benchmark::State& state, const peaks_test::owned_image& img, double kernel_seconds,
                         double calls, bool writes) {
  std::vector<int32_t> out(writes ? img.data.size() : 0, 1);
  const double pass = bench_limit::best_seconds(
      [&] {
        if (writes)
          bench_limit::read_write_pass(img.data.data(), out.data(), img.data.size());
        else
          benchmark::DoNotOptimize(bench_limit::read_pass(img.data.data(), img.data.size()));
        benchmark::ClobberMemory();
      },
      false, 20);
  const double kernel = kernel_seconds / std::max(calls, 1.0);
  state.counters["kernel_ms"] = 1e3 * kernel;
  state.counters["pass_ms"] = 1e3 * pass;
  state.counters["ratio"] = kernel / pass;
}

// A first call with a fresh work record, in this process: its time and
// faults (the pages of the record's tables; the allocator's own pages of
// this process are warm, so this is a lower bound of a fresh process).
template <class Call, class Prepare>
void report_fresh_record(benchmark::State& state, const peaks_test::owned_image& img, Prepare&& prepare) {
  Call fresh;
  prepare(fresh);
  const long f0 = thread_faults();
  const double t0 = cpu_seconds();
  benchmark::DoNotOptimize(fresh(img));
  state.counters["fresh_ms"] = 1e3 * kernel_seconds(fresh, cpu_seconds() - t0);
  state.counters["fresh_faults"] = static_cast<double>(thread_faults() - f0);
}

// A call's time: the whole call, or for the integration its three steps
// (not the copy of the marks it starts from).
template <class Call>
double kernel_seconds(const Call& call, double whole) {
  if constexpr (std::is_same_v<Call, integration_call>) return call.timed;
  return whole;
}

// The steady loop of a kernel: its work record kept, one call per
// iteration, faults counted. The integration runs beside it, call for
// call, the same command without the spread (counters without_ms and
// x_without, the command's time over that one). The searches take a read
// pass after each call instead (bench_limit::paired: x_limit, the median of
// the pairs' ratios, limit_ms, the pass's median, x_limit_best), beside
// ratio, the mean call over the least pass of twenty.
template <class Call, class Prepare>
void steady(benchmark::State& state, workload w, Prepare&& prepare) {
  const auto& img = image_of(w);
  Call call;
  prepare(call);
  call(img);  // the tables of this image size, once
  constexpr bool integration = std::is_same_v<Call, integration_call>;
  std::optional<Call> plain;
  if constexpr (integration) {
    plain.emplace();
    prepare(*plain);
    plain->spread = false;
    (*plain)(img);
  }
  double spent = 0, faults = 0, calls = 0, without = 0;
  int32_t peaks = 0;
  bench_limit::paired pairs;  // the searches' calls and passes in turn
  for (auto _ : state) {
    const long f0 = thread_faults();
    const double t0 = cpu_seconds();
    peaks = call(img);
    const double one = kernel_seconds(call, cpu_seconds() - t0);
    spent += one;
    faults += static_cast<double>(thread_faults() - f0);
    ++calls;
    if constexpr (integration) {
      (*plain)(img);
      without += plain->timed;
    } else {
      // The search's read pass right after the call, in the same state of
      // the machine: this machine's speed drifts by half from one second
      // to the next, and a ratio of two moments apart drifts with it.
      pairs.kernels.push_back(one);
      pairs.limit([&] {
        benchmark::DoNotOptimize(bench_limit::read_pass(img.data.data(), img.data.size()));
        benchmark::ClobberMemory();
      });
    }
  }
  state.counters["peaks"] = peaks;
  state.counters["faults"] = faults / std::max(calls, 1.0);
  report_against_pass(state, img, spent, calls, integration);
  pairs.report(state);
  if constexpr (integration) {
    state.counters["surroundings_ms"] = 1e3 * call.side / (calls + 1);
    state.counters["cut_peak_ms"] = 1e3 * call.cut / (calls + 1);
    state.counters["integration_ms"] = 1e3 * call.integ / (calls + 1);
    state.counters["cut_peak_min_ms"] = 1e3 * call.cut_min;
    state.counters["integration_min_ms"] = 1e3 * call.integ_min;
    state.counters["without_ms"] = 1e3 * without / std::max(calls, 1.0);
    state.counters["x_without"] = spent / std::max(without, 1e-9);
    // Peaks refused for want of a background: 0 where the result is sound.
    state.counters["no_background"] = call.unmeasured.no_background;
  }
  report_fresh_record<Call>(state, img, prepare);
}

const auto no_preparation = [](auto&) {};

// The label names the kernels that ran: the machine's.
void BM_ThresholdSearch(benchmark::State& state) {
  steady<threshold_call>(state, static_cast<workload>(state.range(0)), no_preparation);
  state.SetLabel(threshold_kernels_for_machine().name);
}

// The same with each table of kernels (arguments: the workload, the table's
// place in threshold_kernel_tables()), what each width and instruction set
// costs on this processor; those it cannot run are skipped.
void BM_ThresholdSearchKernels(benchmark::State& state) {
  const threshold_kernels& k = threshold_kernel_tables()[static_cast<std::size_t>(state.range(1))];
  state.SetLabel(k.name);
  if (!threshold_kernels_run_here(k)) {
    state.SkipWithError("not on this processor");
    return;
  }
  steady<threshold_call>(state, static_cast<workload>(state.range(0)), [&](threshold_call& c) { threshold_work_use(c.work, k); });
}

// With the start-up values on the dense image (the rings stay within its
// spots of sigma 10 px), with the driver's on the Laue image, where the
// start-up values find nothing at all.
void BM_SlopeSearch(benchmark::State& state) {
  const auto w = static_cast<workload>(state.range(0));
  steady<slope_call>(state, w, [&](slope_call& c) { c.fnd = w == workload::dense ? start_up : slope_fnd(image_of(w)); });
}

// The dense image at 45 px (dense_radius: the widest disks that leave it a
// background) and at 30 px (three sigma of its spots), and the driver's
// 12 px on the Laue image (radius 0: the driver's). The peaks are those the
// slope search finds with the start-up values (dense) or the driver's.
void BM_IntegratePeaks(benchmark::State& state) {
  const auto w = static_cast<workload>(state.range(0));
  const int32_t radius_arg = static_cast<int32_t>(state.range(1));
  steady<integration_call>(state, w, [&](integration_call& c) {
    const auto fnd = w == workload::dense ? start_up : slope_fnd(image_of(w));
    c.prepare(image_of(w), fnd, radius_arg > 0 ? radius_arg : integration_radius(fnd));
  });
}

// What the driver adds per image: the background and spot size read.
void BM_EstimateSpots(benchmark::State& state) {
  const auto& img = image_of(static_cast<workload>(state.range(0)));
  double spent = 0, calls = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    benchmark::DoNotOptimize(estimate_spots(img.cview(), window_pixels(1, 1, cols, rows, rows, cols)));
    spent += cpu_seconds() - t0;
    ++calls;
  }
  report_against_pass(state, img, spent, calls, false);
}

// The noise correction of "Image Transformations" (bright-spot removal)
// with the dialog's threshold of 50 % and kernels of 5 and 7 (arguments:
// the workload, K), each call on a fresh copy of the image with 400 hot
// pixels and clusters of them put in (the copy is not timed); its one line
// of standard output goes nowhere while it runs.
void BM_NoiseCorrection(benchmark::State& state) {
  const auto& clean = image_of(static_cast<workload>(state.range(0)));
  const auto k = static_cast<int32_t>(state.range(1));
  peaks_test::owned_image hot = clean;
  std::mt19937 gen(5);
  std::uniform_int_distribution<int32_t> row(10, rows - 10), col(10, cols - 10);
  for (int n = 0; n < 400; ++n) {
    const int32_t z = row(gen), x = col(gen);
    for (int32_t c = 0; c <= n % 2; ++c)
      for (int32_t r = 0; r <= (n / 2) % 2; ++r) hot.at(z + r, x + c) += 5000;
  }
  peaks_test::owned_image img = hot;
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  FILE* nowhere = std::fopen("/dev/null", "w");
  if (nowhere != nullptr) dup2(fileno(nowhere), STDOUT_FILENO);
  double spent = 0, calls = 0;
  for (auto _ : state) {
    img.data = hot.data;
    const double t0 = cpu_seconds();
    noise_out(k, 50, img.view());
    spent += cpu_seconds() - t0;
    ++calls;
  }
  std::fflush(stdout);
  if (saved >= 0) {
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
  if (nowhere != nullptr) std::fclose(nowhere);
  report_against_pass(state, img, spent, calls, true);
}

// sort_peaklist on 10^5 peaks whose intensities are counts (many equal
// values, arg 0) or integrated intensities with fractions (all distinct,
// arg 1), against std::stable_sort of the same records by decreasing
// intensity in the same run.
void BM_SortPeaks(benchmark::State& state) {
  std::vector<peak_type> peaks(100000);
  std::mt19937 gen(9);
  std::uniform_int_distribution<int32_t> counts(0, 30000);
  std::vector<int32_t> distinct(peaks.size());
  std::iota(distinct.begin(), distinct.end(), 0);
  std::shuffle(distinct.begin(), distinct.end(), gen);
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    peaks[i].intensity = state.range(0) == 0 ? static_cast<float>(counts(gen)) : 0.25f * static_cast<float>(distinct[i]);
    peaks[i].npix = static_cast<int32_t>(i);
  }
  std::vector<peak_type> work;
  double ours = 0, peer = 0;
  for (auto _ : state) {
    work = peaks;
    double t0 = cpu_seconds();
    sort_peaklist(work, static_cast<int32_t>(work.size()));
    ours += cpu_seconds() - t0;
    benchmark::DoNotOptimize(work.data());
    work = peaks;
    t0 = cpu_seconds();
    std::stable_sort(work.begin(), work.end(), [](const peak_type& a, const peak_type& b) { return a.intensity > b.intensity; });
    peer += cpu_seconds() - t0;
    benchmark::DoNotOptimize(work.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["sort_ms"] = 1e3 * ours / n;
  state.counters["stable_sort_ms"] = 1e3 * peer / n;
  state.counters["ratio"] = ours / peer;
}

// ---------------------------------------------------------------------------
// The first call of a process
// ---------------------------------------------------------------------------

// The images go to the children through files of the system's temporary
// directory, written once and removed when the benchmarks end.
struct image_files {
  std::string path[2];
  ~image_files() {
    for (const std::string& p : path)
      if (!p.empty()) unlink(p.c_str());
  }
  const std::string& of(workload w) {
    std::string& p = path[static_cast<int>(w)];
    if (p.empty()) {
      const char* dir = std::getenv("TMPDIR");
      std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tess_bench_XXXXXX";
      const int fd = mkstemp(name.data());
      if (fd < 0) return p;
      close(fd);
      fresh_process::save(name, image_of(w).data);
      p = name;
    }
    return p;
  }
};
image_files files;

// "kernel workload path": what a child is to time.
int child_main(const char* what) {
  std::istringstream in(what);
  std::string kernel, load, path;
  in >> kernel >> load >> path;
  const workload w = load == "dense" ? workload::dense : workload::laue;
  peaks_test::owned_image img(0, 0);
  if (!fresh_process::load(path, img.data)) return 1;
  img.nrow = rows;
  img.ncol = cols;
  if (img.data.size() != static_cast<std::size_t>(rows) * cols) return 1;
  // A process that has loaded its image has read it; the mask is its own.
  benchmark::DoNotOptimize(bench_limit::read_pass(img.data.data(), img.data.size()));
  if (kernel == "threshold") {
    threshold_call c;
    return fresh_process::time_one_call([&] { return c(img); });
  }
  if (kernel == "slope") {
    slope_call c;
    c.fnd = w == workload::dense ? start_up : slope_fnd(img);
    return fresh_process::time_one_call([&] { return c(img); });
  }
  if (kernel == "integration") {
    // After the slope search that found its peaks, as in the program.
    integration_call c;
    const auto fnd = w == workload::dense ? start_up : slope_fnd(img);
    c.prepare(img, fnd, timed_radius(w, fnd));
    return fresh_process::time_one_call([&] { return c(img); });
  }
  if (kernel == "background") {
    // The background and the integration of "Integrate Peaks" alone, after
    // its surroundings (untimed).
    integration_call c;
    const auto fnd = w == workload::dense ? start_up : slope_fnd(img);
    c.prepare(img, fnd, timed_radius(w, fnd));
    c.start();
    c.surroundings(img);
    return fresh_process::time_one_call([&] { return c.background_and_disks(img); });
  }
  return 1;
}

void BM_FirstCallInProcess(benchmark::State& state, const char* kernel) {
  const auto w = static_cast<workload>(state.range(0));
  const std::string what = std::string(kernel) + " " + name_of(w) + " " + files.of(w);
  fresh_process::figures f;
  for (auto _ : state) {
    if (!fresh_process::median_of(what, 5, f)) {
      state.SkipWithError("the child process gave no figures");
      return;
    }
    state.SetIterationTime(f.cpu_ms / 1e3);
  }
  state.counters["wall_ms"] = f.wall_ms;
  state.counters["faults"] = f.faults;
  state.counters["peaks"] = f.result;
  if (std::string(kernel) == "threshold") state.SetLabel(threshold_kernels_for_machine().name);
  const bool writes = std::string(kernel) == "integration" || std::string(kernel) == "background";
  report_against_pass(state, image_of(w), f.cpu_ms / 1e3, 1.0, writes);
}

// Arguments: 0 the dense image, 1 the Laue image.
BENCHMARK_CAPTURE(BM_FirstCallInProcess, threshold, "threshold")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCallInProcess, slope, "slope")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCallInProcess, integration, "integration")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCallInProcess, background, "background")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThresholdSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThresholdSearchKernels)
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int64_t w = 0; w < 2; ++w)
        for (std::size_t i = 0; i < threshold_kernel_tables().size(); ++i) b->Args({w, static_cast<int64_t>(i)});
    })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlopeSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegratePeaks)->Args({0, dense_radius})->Args({0, 30})->Args({1, 0})->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EstimateSpots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortPeaks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseCorrection)->Args({0, 5})->Args({1, 5})->Args({1, 7})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* what = std::getenv(fresh_process::variable)) return child_main(what);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Figures (RelWithDebInfo, one thread, AMD EPYC VM of 8 cores with AVX2,
// shared with other builds at a load of 13 to 21; two runs, the code before
// these records and workloads, "before", in the same hour). CPU ms; ratio
// to the vector pass over the image (2.5-4.5 ms here, 0.8 ms idle):
//                          dense                       laue
//   threshold search       69-88 ms   x20-30           17-23 ms  x6.5-7.6
//     fresh process        69-110 ms, 96 faults        22-29 ms, 50 faults
//     before               46 ms (dense only)
//   slope search           66-76 ms   x21-23           24-32 ms  x8.4-11
//     fresh process        66-99 ms, 49 faults         39-41 ms, 33 faults
//     before               63 ms, some 1,900 faults a call in a real process
//   integration (r 90/8)   203-236 ms x58-81           154-197 ms x57-83
//     surroundings, background under peaks, integration: 74-92, 102-131, 19-21 ms
//     fresh process        213-331 ms, 58-67 faults    136-203 ms, 38-47 faults
//     before               196 ms (dense only)
//   integration r 30       208-298 ms                  -
//   estimate_spots         29-38 ms                    8.3-11 ms
// The steady calls take no fresh page; a fresh work record costs 35-63
// faults (its tables in 2 MB pages), up to 1,080 when the system has no
// whole pages to give. The dense threshold search is slower than before
// because a block's background leaves its spot out: the regions then reach
// down the flanks to the true background (twice the instructions in the
// scan), and every block of this image holds a spot whose rounds of
// clipping cost some 150M instructions a call (the realistic image's
// blocks hardly any).
// Later (load 6 to 9, the code before beside this one in the same minutes,
// two runs each; CPU ms of the background under peaks, cut_peak):
//                          dense                       laue
//   cut_peak               104-124 ms                  86-109 ms
//     before               129-172 ms                  115-129 ms
//   integration            16-21 ms                    3-4 ms (unchanged)
//   first call in a process 178-295 ms (204-308)       130-145 ms (179-192)
// The final rounding with its carried errors went from a scalar chain per
// column (a fifth of cut_peak) to vectors of sixteen columns, and the row
// tables' bookkeeping skips stretches of eight flagged rows. What is left
// is mostly the smoothing's eight sweeps over the skewed copy (32 MB read
// and written by each, bound by memory) and the filling and emptying of
// that copy. sort_peaklist: 1.5-1.7x std::stable_sort on counts (ties
// rotated on the Fenwick tree), 1.0-1.16x on distinct intensities, where
// the stable order is taken as it is.
// Later still (this machine idle, load under 1, one core pinned; the code
// before the work records beside it, its own benchmark, in the same
// minutes). The speed of this machine changes by up to 1.7x from one
// process to the next, in this program and in others alike, so the
// quickest of several runs is quoted. CPU ms:
//                          dense                       laue
//   threshold search       63 ms x26, fresh 65-70      16 ms x7.0, fresh 17-24 (x7.1-8.9)
//     before               31 ms (dense only)
//   slope search           44-52 ms, fresh 50-57       23 ms, fresh 23-25
//     before               55 ms (dense only)
//   integration (r 90/8)   165-171 ms, fresh 166-204   60 ms, fresh 68-70
//     surroundings         60-63 ms                    16-17 ms (38-75 before these changes)
//     background (cut_peak) 82-86 ms                   34-37 ms (75 before these changes)
//     integration          15-16 ms                    2.3 ms
//     before               159-192 ms: 59-76, 84-97, 16-18 ms (dense only)
//   background and integration alone, fresh process (FirstCall background):
//                          115-127 ms                  45-50 ms
//     steady               97-101 ms                   37-39 ms
//     before (steady)      100-115 ms (dense only)
// The background fills the smoothing's copy only where the sweeps read,
// rounds in the copy with 32 carries side by side, and passes stretches of
// unflagged pixels eight at a time; the surroundings test a column's disk
// pixels one by one when they are few. On the dense image every pixel is
// flagged and those gains are small: its background is the eight sweeps
// (some 29 ms, bound by memory), the filling (16), the rounding (10), the
// emptying (7) and the walks (8).
// The integration figures above count no spread: its sigmas then came from
// a fixed count of background pixels.
// 2026-12-18 (the same AMD EPYC VM, now 15 cores of Zen 2 with AVX2, one
// core pinned; other builds, a sanitizer build among them, at a load of 4
// to 9; medians of five repetitions, the code before these changes, "before",
// run in turn with this one). "Integrate Peaks" as the program runs it:
// kernel_ms the surroundings, the background under peaks and the integration
// with each sigma from the background's spread; without_ms the same command
// with sigmas from the fixed count; x_without their ratio, the spread's cost;
// integration_min_ms the quickest integration step (disks and spreads). CPU ms:
//                          dense r 90      dense r 30      laue r 12
//   x_without              2.10-2.36       1.51            1.33
//     before               2.76-2.85       1.67            1.37
//   kernel_ms              638-717         435             199
//   without_ms             298-314         288             146
//   integration_min_ms     383-413         156             40
//     before               535-602         202             62
// The searches in the same hour, against a read pass of 5-8 ms (0.8 idle,
// so the ratios read low under load): threshold dense 162-228 ms x32-35,
// laue 25 ms x3.9-4.0; slope dense 95-104 ms x16-20, laue 31-50 ms x5-7.
// The spread on the dense image at r 90 (755 peaks, tiles of 229 x 229
// pixels, nearly all flagged): some 290 tiles are swept (a spot the search
// missed leaves a gap that makes its neighbours' tiles each different), at
// some 0.4 ms a tile for the eight transposed sweeps; the others come from
// the sixteen tiles kept, by use. What each peak still costs, about as much
// again, is the hand-over to the local means and the sums over its tile's
// 50,000 pixels, bound by fetching their counts and weights. The peaks go
// in bands across the image so that a tile's counts are mostly still in the
// cache; weights below the least normal float are taken as zero in the
// sweeps; a local mean's square goes in as differences down its columns.
// The threshold search again (core 13 pinned, other builds and benchmarks
// at a load of 5 to 9; medians of five, the code before, "before", run in
// turn with this one three times; CPU ms, ratio to the read pass of the
// same run, which read 3.6-6.3 ms here):
//   threshold search       dense 79-85 ms x12.6-16.0     laue 17.6-18.7 ms x4.4-4.6
//     before               dense 114-117 ms x19.7-24.3   laue 18.8-21.8 ms x3.2-5.2
// The seed candidates of a column's stretch are flagged sixteen rows at a
// time in whole vectors, its first and last rows too; the fill and the
// moments walk a row's extent block by block with one background each, in
// functions of their own whose sums stay in registers; the clipping rounds
// of counts under 65536 sum in one lane; a region's copy fetches sixteen
// columns ahead. Left as it was: a copy of a block's counts above a level
// near the last block's cut, for the later rounds to pass over alone (the
// scalar split cost more than the vector rounds it saved, some seven a
// block here), and fetching the marks ahead of the fill. What remains is
// the first pass over the image and its marks, the fill (2.75M pixels of
// 2,451 regions, 800 of them spots), the copies of the regions' counts
// (their columns a page apart each) and the clipping's seven rounds over
// each of the 3,200 blocks, every one of which holds a spot.
// Later the same day (core 3 pinned, load about 3, medians of five), after
// the threshold search's clipping rounds over a copy of a block's counts and
// its trace over a bitmap of the pixels a region may take, and the spread's
// waves aligned to cache lines with one lane shift a row:
//   threshold search       dense 119 ms, pass 4.9 ms, x24.7   laue 18 ms, x4.4
//     before (same hour)   dense 150-166 ms, x21-24 against a pass of 7 ms
//   Integrate Peaks        dense r 90 x_without 2.19 (2.06-2.15 in pairs)  laue x1.33
// The read pass itself swings from 4 to 9 ms on this machine from one run
// to the next, and the ratios with it.
// The spread of "Integrate Peaks", later the same morning (core 11 pinned,
// other builds and benchmarks at a load of 5 to 7.5; medians of five, the
// code before, "before", run in turn with this one, two pairs, four at
// dense r 90). CPU ms:
//                          dense r 90      dense r 30      laue r 12
//   x_without              1.73-1.91       1.53-1.61       1.31-1.34
//     before               2.16-2.24       1.50-1.59       1.28-1.34
//   kernel_ms              450-610         404-481         120-130
//     before               542-559         347-390         119-132
//   without_ms             261-317         265-291         92-98
//     before               245-259         220-258         94-99
//   integration_min_ms     213-274         134-158         31-35
//     before               307-330         119-140         32-36
// The sum of the sigmas the same to twelve digits, the intensities the
// same bit for bit. On the dense image at r 90 each of its 755 tiles now
// takes its hand-over to the local means and its share of the variance in
// one pass over its weights and counts (the reciprocals of the ends from a
// row's table, and no counts read where eight pixels off the disk all hand
// their weights on); rows of a wave whose pixels all move are swept without the
// choices lane by lane; a swept tile's columns come out of the waves by
// squares of eight turned over, which leaves the waves clear for the next
// tile; the ends of runs are found from tables of the nearest set bits. The
// spread is still some 60 ms of transposed sweeps (about 250 tiles swept,
// the others taken from the tiles kept), 45 ms of the pass over the tiles
// and 35 ms of runs, squares and their sums; under this load the ratio
// swings by a tenth from one run to the next, with without_ms itself.
// "Integrate Peaks" now keeps its work records (the search's, the
// background's and the integration's) from one command to the next for the
// images' size, so that only its first command on images of a size pays
// fresh_ms; before, every command did (core 11 pinned, load of other builds
// beside it; medians of five, the old and new binaries in turn). CPU ms:
//                          dense r 90      dense r 30      laue r 12
//   kernel_ms              513 (525)       337 (352)       123 (123)
//   fresh_ms               620 (626)       439 (451)       165 (236)
//   without_ms             270 (279)       260 (272)       94 (96)
//   x_without              1.90 (1.88)     1.29 (1.27)     1.31 (1.28)
// in brackets the old binary, whose steady call is the same code. What a
// command after the first costs is kernel_ms; before, fresh_ms, which is
// 2.2-2.3 times without_ms on the dense image at r 90. The records kept for
// a 4000 x 2000 image come to some 46 MB for the background and 36 MB for
// the integration, beside the slope search's strip tables.
// The squares' sum outside the tile in vectors, sixteen rows at a time, and
// their blocks summed with the sixteen columns side by side (core 11, load
// of other builds beside it; medians of five, old and new in turn, twice):
//                          dense r 90
//   kernel_ms              578-583 (559-590)
//   without_ms             312-325 (286-311)
//   x_without              1.76-1.85 (1.92-1.95)
// in brackets the old binary.
// 2026-12-19 (this machine: 15 cores of Zen 4 with AVX-512, core 13 pinned,
// other helpers' builds and benchmarks beside it; medians of five, the code
// before these changes, "before", run in turn with this one, five pairs;
// CPU ms, ratio to the read pass of the same run, 0.85-1.6 ms):
//                          dense                       laue
//   threshold search       26.2-33.2 ms x21.8-32.2     5.8-7.5 ms x3.9-6.9
//     fresh record         28.8-35.5 ms, 88 faults     7.1-9.9 ms, 54 faults
//     before               40.4-71.8 ms x36.6-46.1     10.6-18.8 ms x9.0-12.4
//     before, fresh        40.7-76.3 ms, 72 faults     12.4-19.9 ms, 48 faults
// The pass over the image now writes the mask's first values and the block
// sums four columns to a pass over the rows' sums of a block column (the
// sums of one column at a time cost as much as reading it), and turns the
// pixels above their threshold into two bitmaps by rows (open pixels and
// seeds, 64 x 64 bits at a time, a group of 64 columns into one run of
// memory); the seed scan, the trace and the fill work on those, and the
// working values and flags of the mask are gone with the pass that
// cleared them. A region's box is copied into a tile by rows (16 x 16
// counts turned in registers), which the fill and the moments read: by
// rows over the image every count lay on a page of its own, and the fill
// waited on the translation of its column's page pixel after pixel. The
// fill and the moments make each row's terms side by side and sum them in
// order; a region's marks go into the mask column by column, from its
// taken bits turned 64 x 64. A region's moments wait until the next
// region is traced: their sums then run beside the next fill's, whose
// chains they share no step with. The clipping splits a block's counts
// once at a level under the last block's final cut, and its later rounds
// pass over the short list above it (a cut under that level makes the
// rounds again in full). With AVX-512 the tile, the terms, the marks, the
// split and the columns' bits take whole vectors; the portable kernels give
// the same results (the tests run both). Tried and left: the block sums
// block by block down a block column, so that its clipping found its
// counts in the cache (the reads of 50 rows of 50 columns at a time cost
// more than the clipping saved); fetching the whole box before its copy
// (no change). What is left on the dense image: the boxes' counts and
// marks fetched from memory, a page per column (some 4 ms), the fill's and
// the moments' chains (some 5 ms), the trace (2 ms, one load after another
// per step), the pass over the image (3 ms) and the clipping (3 ms).
// Later the same day (core 13 pinned, other helpers' builds beside it;
// medians of eight, the code before these changes, "before", run in turn
// with this one, eight pairs; CPU ms, ratio to the read pass of the same
// run, which read 0.97-1.11 ms here, quicker than in the block above):
//                          dense                       laue
//   threshold search       22.1 ms x21.6 (x20.0-22.9)  4.4 ms x4.8
//     before               24.4 ms x22.9 (x18.8-25.9)  5.4 ms x5.3
// Both builds called in turn in one process (a harness of its own, not in
// the tree; median of 29 pairs, the peak lists and masks the same bit for
// bit): dense x0.83-0.88 of before, laue x0.85-0.93. The fill's four sums
// (row and column times value, value, column) run in the lanes of one
// vector and a region's three moments in those of another, one add a pixel
// each (a lane rounds as a sum of its own would), the rows' sum as an
// integer while its total is within 2^24; the moments' terms of a region
// are made from its box at once into a queue, and their sums run beside
// the fills of as many regions after it as they need (the next region
// alone was often a speck too small to hide them); a region's marks and
// terms wait until the next region is traced and its box is being fetched;
// the 64 x 64 bit turns of the pass's groups and of a region's marks take
// eight vectors (squares of 8 x 8 bits turned by an affine map over GF(2));
// the trace steps from a pixel inside to the next at once, the three
// pixels it may come to read side by side; the scan finds a row's seeds
// from a word saying which words hold one; the pass's four columns take
// whole vectors and fetch the same rows of the next four. Tried and left:
// the counts of the open pixels stored by rows, sixteen columns to a strip
// in 16 bits, by the pass while its block column was in the cache, for the
// fill and the moments to read instead of a copy of each box (the pass's
// writes cost some 4 ms, the scan gained nothing: its time is the sums'
// chains and the trace, not the boxes' misses alone); the next four
// columns fetched by the compiler's loop in stretches of 512 rows (5%
// slower); a box's seed words fetched with its counts (no change). What is
// left on the dense image: the pass over the image (a fifth), the fill's
// chain of adds (one a pixel, at its latency), the boxes' counts fetched a
// page per column (a tenth), the clipping (a tenth), and the kernels that
// make the fill's and the moments' terms.
// At the end of the day (the same VM, core 12 pinned, load about 1.5, one
// build on other cores; medians of five repetitions, CPU ms), with each
// search call now paired with a read pass run right after it (x_limit, the
// median of the pairs' ratios; ratio against the least pass of twenty):
//                          dense                                laue
//   threshold search       26.6 ms  x23.7 (pass 1.15)  x_limit 18.3    5.7 ms  x5.2  x_limit 3.8
//   slope search           36.5 ms  x35.2              x_limit 24.5    12.8 ms x11.1 x_limit 9.1
//   Integrate Peaks r 90   302 ms, without the spread 161 ms, x_without 1.85
//   Integrate Peaks r 30   225 ms, 165 ms, x_without 1.32      r 12: 75 ms, 57 ms, x_without 1.33
// The paired pass reads 1.4-1.5 ms where the least of twenty in a row
// reads 1.0-1.2: the search's own reads leave its pages and the cache
// otherwise than a pass run on itself. Against the least pass the dense
// threshold search is still above 20.
// Later (the same VM in a slower state, core 13 pinned, a helper's build
// and benchmark on other cores; three runs of five repetitions, medians;
// the limits' choice of build now timed on calls long enough to tell the
// builds apart):
//                          dense                                      laue
//   threshold search       24-45 ms  x17.9-23.4 (pass 1.1-2.4)  x_limit 14.2-15.1   5.2-8.9 ms  x4.2-4.7  x_limit 3.0-3.8
//   slope search           40-72 ms  x29.8-36.4                 x_limit 22.6-24.9   12-17 ms    x10.4-10.8 x_limit 7.5-8.8
//   Integrate Peaks r 90   x_without 1.88-1.95; r 30 1.34-1.35; laue r 12 1.32-1.33
// The machine's speed moved by nearly two between runs (the dense search
// 24 to 45 ms, the pass 1.1 to 2.4 ms); the paired ratio moved by a tenth.
// The next day's evening (the same code, core 5 pinned, nothing else
// running; four runs of five or three repetitions, medians): threshold
// search dense 21-22 ms, x_limit 16.6-20.8 (18.9 the median of the four),
// laue x_limit 4.1; slope search laue x_limit 10.1; Integrate Peaks
// x_without 1.85 (dense r 90), 1.34 (r 30), 1.32 (laue r 12).
// 2026-12-29 (15 cores of Zen 2 with AVX2, core 11 pinned, other helpers'
// builds on other cores; five pairs of whole runs, this code and the one
// before it in turn, medians of the pairs' ratios). "Integrate Peaks" now
// refuses a peak whose disk holds a pixel left at its own count by the
// background (no_background, 0 in every case timed) and is timed on the
// dense image at 45 px in place of 90 px, where every one of its 755
// peaks is refused: the old dense figures above (r 90) timed a result
// without a background. CPU ms, the code before in brackets:
//                          dense r 45      dense r 30      laue r 12
//   kernel_ms              264 (263)       209 (205)       72 (72)
//   without_ms             182 (180)       149 (152)       54 (53)
//   x_without              1.45 (1.45)     1.39 (1.35)     1.35 (1.33)
//   integration_min_ms     84 (80)         58 (57)         21 (21)
// the same intensities and sigmas bit for bit; the test of each disk for
// pixels without a background costs 3-5 % of the integration step. At
// r 90, where everything is refused: kernel_ms 162 (282), x_without 1.10
// (1.94). First call in a process, dense now at r 45 (before at r 90):
// integration 275 ms (297), background 217 ms (233); laue 79 (82), 61 (60).
// The noise correction (BM_NoiseCorrection, the dialog's 50 %; 15 cores of
// Zen 2, core 6 pinned, other helpers' builds on other cores; five runs of
// each in turn, medians; CPU ms and the ratio to a read and write pass, the
// code before, which kept a pixel with two bright neighbours, in brackets):
//   dense K 5  248 x146 (251 x145)   laue K 5  42 x24 (45 x26)   laue K 7  43 x25 (47 x26)
// On the dense image (spots of sigma 10 px) the medians of 1.4 million
// pixels above their block's threshold are the time; on the Laue image
// some 9,000, and the scan of the rest, now under one threshold per run of
// a block's rows, and each block's background for the profile rule, which
// runs on the 1,300 to 5,200 pixels the median alone would replace.
