// bench/peaks/peaks_bench.cpp: the peak searches and the integration of one
// full-size image (2000 rows x 4000 columns of int32, flat Poisson
// background of 50 counts, 800 Gaussian spots of 3000 to 30000 counts with a
// sigma of 10 pixels, the size of neutron Laue spots on an image plate).
//
// Every kernel is timed in processor time of its thread and set against a
// plain pass over the same image in the same run (counter ratio); the sort
// against std::stable_sort of the same records. Figures at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "peaks/peak_search.hpp"
#include "tests/peaks/synthetic_image.hpp"

namespace {

using namespace tessaryne;

constexpr int32_t rows = 2000, cols = 4000;
constexpr std::array<int32_t, 6> defaults{30, 8, 30, 3, 8, 50};
constexpr int32_t integration_radius = 90;  // 3 x 30, the start-up values

// Processor time of this thread, seconds: the machine is shared, and a
// kernel and its limit measured in the same run compare fairly on it.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The limit of a pass over an image: one plain read of all its counts.
int64_t plain_pass(const peaks_test::owned_image& img) {
  int64_t s = 0;
  for (const int32_t v : img.data) s += v;
  return s;
}

// Reports a kernel's processor time per call against the plain pass over the
// same image, both measured in this run.
void report_against_pass(benchmark::State& state, const peaks_test::owned_image& img, double kernel_seconds) {
  constexpr int passes = 20;
  const double t0 = cpu_seconds();
  for (int i = 0; i < passes; ++i) benchmark::DoNotOptimize(plain_pass(img));
  const double pass = (cpu_seconds() - t0) / passes;
  const double kernel = kernel_seconds / static_cast<double>(state.iterations());
  state.counters["kernel_ms"] = 1e3 * kernel;
  state.counters["pass_ms"] = 1e3 * pass;
  state.counters["ratio"] = kernel / pass;
}

const peaks_test::owned_image& full_image() {
  static const peaks_test::owned_image img =
      peaks_test::poisson_image(rows, cols, 50.0, peaks_test::spot_grid(rows, cols, 100, 3000.0, 30000.0, 10.0));
  return img;
}

// Minor page faults of this thread so far: a first call that faults in
// fresh pages for its work tables shows it here.
long thread_faults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt;
}

// One search timed in the calling thread: processor time and page faults.
struct one_call {
  double seconds = 0;
  double faults = 0;
  int32_t peaks = 0;
};

one_call timed_search(const peaks_test::owned_image& img, std::vector<int8_t>& mask, peak_list_type& list) {
  const long f0 = thread_faults();
  const double t0 = cpu_seconds();
  peak_find_threshold(defaults, img.cview(), mask_i8(mask.data(), rows, cols), cexcl_u8(), list);
  one_call c;
  c.seconds = cpu_seconds() - t0;
  c.faults = static_cast<double>(thread_faults() - f0);
  c.peaks = list.n;
  return c;
}

void report_calls(benchmark::State& state, const peaks_test::owned_image& img, double spent, double faults,
                  int32_t peaks) {
  state.counters["peaks"] = peaks;
  state.counters["faults"] = faults / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  report_against_pass(state, img, spent);
}

// The first search of a process: each iteration forks a child of a process
// that has not searched yet (so it inherits no work tables), which brings
// the image and its mask into memory, times one search and hands the
// figures back. The image is shared with the parent and only read.
void BM_ThresholdSearchFirstCallInProcess(benchmark::State& state) {
  const auto& img = full_image();
  double spent = 0, faults = 0;
  int32_t peaks = 0;
  for (auto _ : state) {
    int fd[2];
    if (pipe(fd) != 0) {
      state.SkipWithError("pipe");
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(fd[0]);
      // A forked child's first read of its parent's pages is slow on this
      // machine (some 70-100 ms for the image, without a fault): read the
      // image once first, as a process that has just loaded it would have.
      benchmark::DoNotOptimize(plain_pass(img));
      std::vector<int8_t> mask(img.data.size(), 1);
      peak_list_type list;
      const one_call c = timed_search(img, mask, list);
      const ssize_t w = write(fd[1], &c, sizeof c);
      _exit(w == static_cast<ssize_t>(sizeof c) ? 0 : 1);
    }
    close(fd[1]);
    one_call c;
    const ssize_t got = child > 0 ? read(fd[0], &c, sizeof c) : -1;
    close(fd[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof c) || status != 0) {
      state.SkipWithError("the child process gave no figures");
      break;
    }
    spent += c.seconds;
    faults += c.faults;
    peaks = c.peaks;
  }
  report_calls(state, img, spent, faults, peaks);
}

void BM_ThresholdSearch(benchmark::State& state) {
  const auto& img = full_image();
  std::vector<int8_t> mask(img.data.size());
  peak_list_type list;
  timed_search(img, mask, list);  // the first call is timed apart
  double spent = 0, faults = 0;
  for (auto _ : state) {
    const one_call c = timed_search(img, mask, list);
    spent += c.seconds;
    faults += c.faults;
  }
  report_calls(state, img, spent, faults, list.n);
}

// The first search of a new thread of a process that has searched before.
void BM_ThresholdSearchFirstCallInThread(benchmark::State& state) {
  const auto& img = full_image();
  std::vector<int8_t> mask(img.data.size());
  peak_list_type list;
  double spent = 0, faults = 0;
  for (auto _ : state) {
    std::thread([&] {
      const one_call c = timed_search(img, mask, list);
      spent += c.seconds;
      faults += c.faults;
    }).join();
  }
  report_calls(state, img, spent, faults, list.n);
}

void BM_SlopeSearch(benchmark::State& state) {
  const auto& img = full_image();
  std::vector<int8_t> mask(img.data.size());
  peak_list_type list;
  double spent = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    peak_find(1, 1, cols, rows, img.cview(), mask_i8(mask.data(), rows, cols), cexcl_u8(), defaults, list);
    spent += cpu_seconds() - t0;
    benchmark::DoNotOptimize(list.n);
  }
  state.counters["peaks"] = list.n;
  report_against_pass(state, img, spent);
}

// "Integrate Peaks" on the peaks of a slope search: surroundings, background
// under peaks, then the list integrated over the background. With the
// start-up radius of 90 px the disks cover the whole image; a radius of
// 30 px (three sigma of these spots) leaves most of it unflagged.
void integrate_peaks(benchmark::State& state, int32_t radius) {
  const auto& img = full_image();
  std::vector<int8_t> found(img.data.size());
  peak_list_type list;
  peak_find(1, 1, cols, rows, img.cview(), mask_i8(found.data(), rows, cols), cexcl_u8(), defaults, list);
  std::vector<int8_t> mask;
  std::vector<int32_t> background(img.data.size());
  background_work work;  // kept from image to image, as the dialogs keep it
  double spent = 0, side = 0, cut = 0, integ = 0;
  for (auto _ : state) {
    state.PauseTiming();
    mask = found;
    state.ResumeTiming();
    const mask_i8 m(mask.data(), rows, cols);
    const double t0 = cpu_seconds();
    mask_trt_side_peak(1, 1, cols, rows, img.cview(), m, defaults, radius);
    const double t1 = cpu_seconds();
    cut_peak(1, 1, cols, rows, img.cview(), m, image_i32(background.data(), rows, cols), 5, background_margin_default,
             work);
    const double t2 = cpu_seconds();
    arrange_peaklist(img.cview(), m, list, radius, cimage_i32(background.data(), rows, cols));
    const double t3 = cpu_seconds();
    spent += t3 - t0;
    side += t1 - t0;
    cut += t2 - t1;
    integ += t3 - t2;
    benchmark::DoNotOptimize(list.n);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["peaks"] = list.n;
  state.counters["surroundings_ms"] = 1e3 * side / n;
  state.counters["cut_peak_ms"] = 1e3 * cut / n;
  state.counters["integration_ms"] = 1e3 * integ / n;
  report_against_pass(state, img, spent);
}

void BM_IntegratePeaks(benchmark::State& state) { integrate_peaks(state, integration_radius); }
void BM_IntegratePeaksRadius30(benchmark::State& state) { integrate_peaks(state, 30); }

// sort_peaklist on 10^5 peaks whose intensities are counts (many equal
// values), against std::stable_sort of the same records by decreasing
// intensity in the same run.
void BM_SortPeaks(benchmark::State& state) {
  std::vector<peak_type> peaks(100000);
  std::mt19937 gen(9);
  std::uniform_int_distribution<int32_t> counts(0, 30000);
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    peaks[i].intensity = static_cast<float>(counts(gen));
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

// The first call in a process before anything else searches in this one.
BENCHMARK(BM_ThresholdSearchFirstCallInProcess)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ThresholdSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThresholdSearchFirstCallInThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlopeSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegratePeaks)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_IntegratePeaksRadius30)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SortPeaks)->Unit(benchmark::kMillisecond);

}  // namespace

// Figures, one core of a shared 8-core AMD EPYC virtual machine under a load
// of 17 to 27 (seven other builds), RelWithDebInfo, processor time per call;
// ranges over several runs. A plain pass over the image took 2.8-4.7 ms in
// the same runs.
//   before (same machine, same day):
//     BM_ThresholdSearch    61 ms, about 20 x the pass; a first call in a
//                           process 0.14-0.5 s (40 MB of fresh pages)
//     BM_SlopeSearch       353-442 ms
//     BM_IntegratePeaks    625-669 ms (surroundings 202, background under
//                          peaks 333, integration 90)
//     sort_peaklist, 10^5 peaks: quadratic (several seconds)
//   now:
//     BM_ThresholdSearch            27-36 ms, ratio 6.4-10; then 29-39 ms
//                                  (ratio 7.2-9.9) against 21.4-22.5 ms,
//                                  ratio 6.5-7.8, median 7.7 (goal 8), once
//                                  a trace's neighbourhood was fetched
//                                  before it and the preparation made one
//                                  pass, a block column at a time
//     BM_ThresholdSearchFirstCall   31-39 ms, ratio 8-13 (as later calls);
//                                  now 27-29 ms, ratio 5.4-9.7: a new
//                                  thread's 1 MB of fresh work tables still
//                                  costs some 5 ms on this machine
//     BM_SlopeSearch               121-187 ms, ratio 33-42; then 126-133 ms
//                                  against 44-55 ms (ratio 14-15) once
//                                  rings 1 and 2 went eight pixels at a
//                                  time and the few pixels steep beyond
//                                  them through a 32-bit table, eight rows
//                                  at a time (goal 60 ms)
//     BM_IntegratePeaks            272-394 ms, ratio 70-98 (surroundings
//                                  116-176, background 129-181,
//                                  integration 27-38), load 18-23
//     BM_IntegratePeaksRadius30    293-307 ms, ratio 64-109 (surroundings
//                                  106-117, background 160-185,
//                                  integration 16-18)
//   then, medians of three, the build before linked beside this one and
//   run in turn (load 4-9, pass 2.5-3.0 ms):
//     BM_IntegratePeaks            227 -> 151 ms, ratio 88 -> 61
//                                  (surroundings 96 -> 36, background
//                                  108 -> 90, integration 22-25)
//     BM_IntegratePeaksRadius30    197 -> 177 ms, ratio 79 -> 62
//                                  (surroundings 66 -> 38, background
//                                  119 -> 127, within the noise)
//   The surroundings paint each disk's rows from one table of half-heights
//   in vectors and find the steep disk pixels as the search finds its own
//   (rings 1 and 2 eight rows at a time). The background takes its local
//   means from sums over blocks of rows kept per column, and its right
//   sweep goes eight rows at a time. What is left of the background is
//   mostly the copy into and out of the skewed waves (their strided
//   gathers and scatters), the sweeps themselves, and at radius 30 the
//   filling of the blocks of row sums; the goal of 120 ms is not reached.
//   then, the build before linked beside this one and run in turn (load
//   18-31, pass 2.7-4.6 ms):
//     BM_IntegratePeaks            base 165-245 ms (median of 12 runs 190),
//                                  now 106-154 ms; median of five
//                                  repetitions 111 ms, ratio 37 (load 21,
//                                  pass 2.9 ms): surroundings 43,
//                                  background 57 (base 94-142), integration
//                                  11 (base 29-41)
//     BM_IntegratePeaksRadius30    base 217-233 ms, now 141-186 ms; median
//                                  166 ms (surroundings 54, background 104,
//                                  integration 7.5, base 16-17)
//   The skewed copy of the smoothing is filled and emptied by squares of
//   eight rows by eight columns through registers (contiguous runs of
//   eight columns at a time), reads the columns beside each band of 32 in
//   the neighbouring bands rather than copying them before every sweep,
//   keeps its flags as one bit a pixel and its counts in 16 bits when they
//   fit, so a sweep moves some 17 MB; the runs of flagged pixels take their
//   means eight at a time. The peak list is integrated in one pass over
//   the columns, the disks crossing a column taking their runs down it in
//   order of their first rows, and the single-precision sums of disks past
//   2^24 go eight disks side by side (the bench's strong spots pass it).
//   At radius 30 what is left of the background is the filling of the
//   blocks of row sums of the local means (few flagged pixels, many run
//   ends), which the sweeps here do not touch.
//     BM_SortPeaks                  19-22 ms, 1.8 x std::stable_sort
// The background under peaks alone, best of seven calls in one process,
// the build before these changes linked beside this one and run in turn
// (load about 20): the whole image flagged (radius 90) 292-304 ms before,
// 107 ms now with the working memory kept; disks of radius 8 every 40 px
// 140-149 ms before, 139-141 ms now, with the two-pixel margins flagged as
// well. Of the 107 ms the eight sweeps over the skewed copy take about 45
// (memory-bound: some 80 MB read and written per sweep), its filling and
// emptying 25, the interpolation about 40. Without kept memory a call
// faults in 50 MB; in huge pages where the system has them, else 40-80 ms
// more on this machine.
// The first call (same machine, load 26-33, medians of four runs of the
// build before and this one side by side):
//     BM_ThresholdSearch                    23.9 -> 22.0 ms
//     BM_ThresholdSearchFirstCallInProcess  38.6 -> 34.5 ms, 348 -> 110 faults
//     BM_ThresholdSearchFirstCallInThread   26.2 -> 26.5 ms, no faults either
//                                          way (the thread's arena is reused)
//   Seed candidates are flagged in the caller's mask, and the scan reads them
//   from a bitmap of 64 rows (32 kB) turned from the mask when it gets there,
//   instead of a bitmap of the image (1 MB, 256 fresh pages per new thread
//   or process). The faults left are the peak records and small tables of
//   the cleaning. Two calls in one fresh process: 24-42 ms, then 21-35 ms
//   (about 1.3 x), the rest being cold caches and branch history. A forked
//   child's first read of its parent's image costs 70-100 ms here without a
//   fault; the benchmark reads it once before timing.
//   Final figures, three runs, load 30-31: BM_ThresholdSearch 21-32 ms,
//   ratio 5.8-7.8 (median 6.6); first call in a process 35-37 ms, ratio
//   7.7-9.4; in a new thread 26-29 ms; BM_SlopeSearch 41-53 ms, ratio 12-15;
//   BM_IntegratePeaks 180-192 ms (surroundings 44-48, background 106-113,
//   integration 30-32).
