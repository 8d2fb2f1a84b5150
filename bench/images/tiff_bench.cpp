// Reading and writing full-size detector images of the other formats:
// 4000 x 2000 16-bit TIFF files (rows in the file, transposed into the
// column-major plane while they are widened), the same pixels read in file
// order, headerless files through the direct-access reader (.reo/.img,
// big-endian .raw, row-order .kcd) and the TIFF writer. The files live in a
// unique temporary directory removed at exit; after the first pass they
// come from the page cache, so the figures measure the readers, not the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_limit.hpp"
#include "images/binary_files.hpp"
#include "images/pixel_blocks.hpp"
#include "images/read_laue_image.hpp"
#include "images/tiff_image.hpp"

namespace {

using namespace tessaryne;

constexpr int32_t rows = 2000, cols = 4000;

struct bench_files {
  std::filesystem::path dir;
  std::string tiff, reo, raw, kcd;
  std::vector<int32_t> image;

  bench_files() : image(static_cast<std::size_t>(rows) * cols) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tess_bench_tiff_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    dir = tmpl;
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<int32_t>((i * 2654435761u) % 65536);
    bool ok = false;
    std::string mess;
    tiff = (dir / "full.tif").string();
    write_tiff_file_2d_16bits(tiff, 100, 100, rows, cols, image, ok, mess);
    reo = (dir / "full.reo").string();
    write_binary_file_2d_16bits_noheader(reo, rows, cols, image, ok, mess, {.column_order = true});
    raw = (dir / "full.raw").string();
    write_raw_binary_image(raw, rows, cols, image);
    // A .kcd is 4100 header bytes then the rows: the 8-byte header form
    // padded out by writing the rows behind a longer prefix.
    kcd = (dir / "full.kcd").string();
    std::vector<unsigned char> bytes(4100 + 2 * image.size(), 0);
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t j = 0; j < cols; ++j) {
        const int32_t v = image[static_cast<std::size_t>(i) + static_cast<std::size_t>(rows) * j];
        const std::size_t at = 4100 + 2 * (static_cast<std::size_t>(i) * cols + j);
        bytes[at] = static_cast<unsigned char>(v & 0xff);
        bytes[at + 1] = static_cast<unsigned char>(v >> 8);
      }
    write_bin_file(kcd, bytes, static_cast<int64_t>(bytes.size()));
  }
  ~bench_files() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

const bench_files& files() {
  static const bench_files f;
  return f;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(rows) * cols);
}

// The limit: the least any reader of the file's pixels does once the file
// is in memory (the page cache): one read of its 16 MB of 16-bit counts and
// one write of them widened into the 32 MB plane (bench_limit::widen_pass,
// built for this machine), between buffers touched before, on the wall
// clock (real_time) or this thread's processor time. The system's copy and
// the plane's write alone (BM_TiffSystemCopyOnly, BM_PlaneWriteOnly) are
// parts of that work, each below it, and are held against limits of their
// own (copy_seconds, write_seconds).
// The limits' buffers, made once: whole pages had at the first use are kept
// for every later limit, which would otherwise be timed on whole or small
// pages as the system has them free at the moment.
const bench_limit::whole_pages& source_pages() {
  static const bench_limit::whole_pages p(2 * files().image.size());
  return p;
}
const bench_limit::whole_pages& plane_pages() {
  static const bench_limit::whole_pages p(4 * files().image.size());
  return p;
}

double widen_seconds(bool real_time = true) {
  const std::size_t n = files().image.size();
  const bench_limit::whole_pages &from = source_pages(), &to = plane_pages();
  return bench_limit::best_seconds(
      [&] {
        bench_limit::widen_pass(from.as<uint16_t>(), to.as<int32_t>(), n);
        benchmark::DoNotOptimize(to.as<int32_t>());
      },
      real_time);
}

// The limits of the parts, each the least its own work needs: the
// system's copy cannot take less than a copy of the file's 16 MB, from a
// buffer of that size out of the cache in whole pages like the file's, in
// the same 4 MB bands into one buffer, with the string copy the system
// itself uses (bench_limit::copy_pass); nor the plane's write less than
// 32 MB stored past the cache (bench_limit::fill_pass). The widening limit
// above holds both and is no bound of either part alone. (Against a source
// on small pages the system's copy came out at 0.5-0.7 of the limit, the
// limit paying for address translations the copy does not.)
double copy_seconds(bool real_time = true) {
  const std::size_t n = 2 * files().image.size(), band = std::size_t{4} << 20;
  const bench_limit::whole_pages& from = source_pages();
  std::vector<unsigned char> to(band);
  return bench_limit::best_seconds(
      [&] {
        for (std::size_t at = 0; at < n; at += band)
          bench_limit::copy_pass(from.as<unsigned char>() + at, to.data(), std::min(band, n - at));
        benchmark::DoNotOptimize(to.data());
      },
      real_time);
}

double write_seconds(bool real_time = true) {
  const std::size_t n = files().image.size();
  const bench_limit::whole_pages& to = plane_pages();
  return bench_limit::best_seconds(
      [&] {
        bench_limit::fill_pass(to.as<float>(), n, 1.0f);
        benchmark::DoNotOptimize(to.as<float>());
      },
      real_time);
}

// x_limit (wall clock, as every benchmark reports it) and x_limit_cpu, the
// same ratio on this thread's processor time, system time of the reads
// included: on a machine shared with other work the wall clock counts the
// time the thread waited for a processor.
struct limit_timers {
  double (*limit_of)(bool real_time) = widen_seconds;
  bench_limit::loop_timer wall{true}, cpu{false};
  limit_timers() = default;
  explicit limit_timers(double (*limit)(bool)) : limit_of(limit) {}
  // The loop's times are taken before the limit is timed.
  void report(benchmark::State& state) const {
    const double wall_s = wall.elapsed(), cpu_s = cpu.elapsed();
    const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double limit = limit_of(true), limit_cpu = limit_of(false);
    state.counters["limit_ms"] = limit * 1e3;
    state.counters["x_limit"] = wall_s / iterations / limit;
    state.counters["x_limit_cpu"] = cpu_s / iterations / limit_cpu;
  }
};

// A plane placed as the image stack places its images of this size: on a
// 2 MB boundary, its pages touched by an earlier image.
struct stack_plane {
  std::size_t n;
  int32_t* p;
  explicit stack_plane(std::size_t count)
      : n(count), p(static_cast<int32_t*>(std::aligned_alloc(std::size_t{2} << 20, (4 * count + (2 << 20) - 1) /
                                                                                       (2 << 20) * (2 << 20)))) {
    std::memset(p, 0, 4 * n);
  }
  ~stack_plane() { std::free(p); }
  std::span<int32_t> span() const { return {p, n}; }
};

void read_tiff(benchmark::State& state, bool column_order) {
  const bench_files& f = files();
  const stack_plane plane(f.image.size());
  image_conditions_type cond;
  const limit_timers timers;
  for (auto _ : state) {
    int32_t nr = rows, nc = cols;
    bool ok = false;
    read_tiff_image(f.tiff, plane.span(), nr, nc, ok, cond, column_order);
    if (!ok) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(plane.p);
  }
  timers.report(state);
  if (!column_order && !std::equal(f.image.begin(), f.image.end(), plane.p)) state.SkipWithError("pixels differ");
  set_bytes(state);
}

void BM_ReadTiffRows(benchmark::State& state) { read_tiff(state, false); }
BENCHMARK(BM_ReadTiffRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTiffFileOrder(benchmark::State& state) { read_tiff(state, true); }
BENCHMARK(BM_ReadTiffFileOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the time of a row-order read goes, against the same limit: the
// system's copy of the pixel block alone (read() in the reader's 4 MB
// bands into one buffer), the plane's 32 MB written alone (a cached chunk
// widened over the whole plane, as the kernels write it), and a read into a
// plane allocated afresh each time (plain malloc, off the cache lines by
// 16 bytes), whose pages the read touches first.
void BM_TiffSystemCopyOnly(benchmark::State& state) {
  const bench_files& f = files();
  const int fd = ::open(f.tiff.c_str(), O_RDONLY);
  const std::size_t total = 2 * f.image.size(), band = std::size_t{4} << 20;
  std::vector<unsigned char> buf(band);
  const limit_timers timers(copy_seconds);
  for (auto _ : state) {
    for (std::size_t at = 0; at < total; at += band) {
      const std::size_t n = std::min(band, total - at);
      if (::pread(fd, buf.data(), n, static_cast<off_t>(8 + at)) != static_cast<ssize_t>(n))
        state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(buf.data());
  }
  timers.report(state);
  ::close(fd);
  set_bytes(state);
}
BENCHMARK(BM_TiffSystemCopyOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlaneWriteOnly(benchmark::State& state) {
  const bench_files& f = files();
  const stack_plane plane(f.image.size());
  std::vector<uint16_t> chunk(std::size_t{1} << 16, 7);
  const limit_timers timers(write_seconds);
  for (auto _ : state) {
    for (std::size_t at = 0; at < plane.n; at += chunk.size())
      pixel_blocks::detail::widen_u16(plane.p + at, chunk.data(), std::min(chunk.size(), plane.n - at), false, true);
    benchmark::DoNotOptimize(plane.p);
  }
  timers.report(state);
  set_bytes(state);
}
BENCHMARK(BM_PlaneWriteOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTiffRowsFreshPlane(benchmark::State& state) {
  const bench_files& f = files();
  image_conditions_type cond;
  const limit_timers timers;
  for (auto _ : state) {
    const auto plane = std::make_unique_for_overwrite<int32_t[]>(f.image.size());
    int32_t nr = rows, nc = cols;
    bool ok = false;
    read_tiff_image(f.tiff, std::span<int32_t>(plane.get(), f.image.size()), nr, nc, ok, cond);
    if (!ok) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(plane.get());
  }
  timers.report(state);
  set_bytes(state);
}
BENCHMARK(BM_ReadTiffRowsFreshPlane)->Unit(benchmark::kMillisecond)->UseRealTime();

// .reo, .raw and .kcd through the reader by extension.
void read_by_extension(benchmark::State& state, const std::string& name) {
  const bench_files& f = files();
  std::vector<int32_t> plane(f.image.size());
  for (auto _ : state) {
    int32_t nr = rows, nc = cols;
    bool ok = false;
    read_laue_image(name, nr, nc, plane, ok);
    if (!ok) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(plane.data());
  }
  if (plane != f.image) state.SkipWithError("pixels differ");
  set_bytes(state);
}

void BM_ReadReo(benchmark::State& state) { read_by_extension(state, files().reo); }
BENCHMARK(BM_ReadReo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadRawBigEndian(benchmark::State& state) { read_by_extension(state, files().raw); }
BENCHMARK(BM_ReadRawBigEndian)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadKcdRows(benchmark::State& state) { read_by_extension(state, files().kcd); }
BENCHMARK(BM_ReadKcdRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteTiff(benchmark::State& state) {
  const bench_files& f = files();
  const std::string name = (f.dir / "written.tif").string();
  for (auto _ : state) {
    bool ok = false;
    std::string mess;
    write_tiff_file_2d_16bits(name, 100, 100, rows, cols, f.image, ok, mess);
    if (!ok) state.SkipWithError("write failed");
  }
  set_bytes(state);
}
BENCHMARK(BM_WriteTiff)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Figures of 2026-12-18 (15-core AMD EPYC VM with AVX2, no AVX-512, 8 MB of
// L3, RelWithDebInfo, one thread pinned with taskset -c 13, files in the
// page cache, a sanitizer build and another helper's runs beside at a load
// of 4.3 to 8; medians of 5 repetitions, two runs). The limits now stand on
// whole 2 MB pages and each part has its own; "before" is the limit of the
// widening on small pages for every row (4.5-5.3 ms):
//                              time        x_limit before   x_limit now (limit)
//   BM_ReadTiffRows            7.1-11.5 ms 1.6-2.3          3.7-3.8 (widen 1.9 ms)
//   BM_ReadTiffFileOrder       4.7-6.6 ms  1.1-1.2          2.4-3.3 (widen)
//   BM_TiffSystemCopyOnly      1.5-3.6 ms  0.37-0.57        1.1-2.0 (copy 1.3-1.8 ms)
//   BM_PlaneWriteOnly          2.8-3.6 ms  0.67-0.76        2.8     (write 1.0 ms)
//   BM_ReadTiffRowsFreshPlane  7.0-11.8 ms 1.7-2.2          3.5-4.0 (widen)
//   BM_WriteTiff               118-162 ms
// The plane's 32 MB take 1.0 ms stored past the cache on whole pages and
// 2.8-3.6 ms on the small pages the image stack's planes have: most of what
// the readers are above their limits now. Planes advised into whole pages
// (as the structure-factor tables are) would take most of it back.
//
// Earlier figures (8-core AMD EPYC VM with AVX-512, RelWithDebInfo, files in the
// page cache, the machine shared with other builds and test runs at a load
// of 26 to 31, medians of 5 repetitions; x_limit is the time over memcpy of
// the file's 16 MB timed in the same run, 0.67-0.94 ms, x_limit_cpu the same
// on processor time):
//   BM_ReadTiffRows            3.4-3.7 ms (cpu 2.9)  x_limit 3.8-5.3  x_limit_cpu 3.2-4.6
//                              (8.8 ms, cpu 7.4, x_limit 13.5 the same day before: 8 x 8 tiles
//                              over 128-row bands with ordinary stores)
//   BM_ReadTiffFileOrder       2.8-4.4 ms (cpu 2.4-3.2) x_limit 4.0-5.4  (3.5 ms before)
//   BM_TiffSystemCopyOnly      0.67-0.77 ms          x_limit 0.94-0.98  x_limit_cpu 0.75
//   BM_PlaneWriteOnly          1.31-1.37 ms          x_limit 1.6-1.8    x_limit_cpu 1.3
//   BM_ReadTiffRowsFreshPlane  2.6-3.5 ms            x_limit 3.8-4.5
//   BM_ReadReo                 5.1-7.1 ms
//   BM_ReadRawBigEndian        4.9-7.5 ms
//   BM_ReadKcdRows             2.3-3.1 ms  (26 ms before: one value at a time)
//   BM_WriteTiff               39-40 ms
// The row-order read is the system's copy of the file (x 0.75-1 alone) and
// the 32 MB of the plane written past the cache (x 1.3-1.8 alone, the most
// a single thread gets to memory here): about x 2.2 together, so the
// transpose itself now adds little. The same reading loop timed apart from
// the TIFF reader on processor time (pread into the 4 MB band, then the
// kernel, plane on a 2 MB boundary) took 1.9-2.0 ms, x 2.3-2.8, within the
// goal of x 3; on the wall clock of a machine at four times its cores the
// benchmark's own figure swings between x 3.8 and x 5; four single runs at
// a load of 19 to 20 gave 1.98-2.79 ms, x_limit 2.9-3.4, x_limit_cpu
// 2.6-3.5. Tried and left:
// reading the whole file into a 16 MB buffer on large pages and
// transposing in full-height strips (no faster than 4 MB bands), mmap of
// the file (setting up the mapping alone took 1.5-2.5 ms), bands of 64 to
// 256 rows (runs of 256 bytes to 1 kB a column: 20-40 % slower), a column
// staged in cache and copied out with rep movsb or streaming stores
// (slower than storing the tiles directly), AVX-512 stores of whole lines
// (no faster than AVX2).
