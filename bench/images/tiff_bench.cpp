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
#include <unistd.h>

#include <cstdint>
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

// The limit: memcpy of the file's 16 MB of pixels, between two buffers
// touched before.
double memcpy_seconds() {
  std::vector<unsigned char> from(2 * files().image.size(), 1), to(2 * files().image.size());
  return bench_limit::best_seconds(
      [&] {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
      },
      true);
}

void read_tiff(benchmark::State& state, bool column_order) {
  const bench_files& f = files();
  std::vector<int32_t> plane(f.image.size());
  image_conditions_type cond;
  const bench_limit::loop_timer timer(true);
  for (auto _ : state) {
    int32_t nr = rows, nc = cols;
    bool ok = false;
    read_tiff_image(f.tiff, plane, nr, nc, ok, cond, column_order);
    if (!ok) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(plane.data());
  }
  if (!column_order && plane != f.image) state.SkipWithError("pixels differ");
  bench_limit::report(state, timer, memcpy_seconds());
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
// plane allocated afresh each time, whose pages the read touches first.
void BM_TiffSystemCopyOnly(benchmark::State& state) {
  const bench_files& f = files();
  const int fd = ::open(f.tiff.c_str(), O_RDONLY);
  const std::size_t total = 2 * f.image.size(), band = std::size_t{4} << 20;
  std::vector<unsigned char> buf(band);
  const bench_limit::loop_timer timer(true);
  for (auto _ : state) {
    for (std::size_t at = 0; at < total; at += band) {
      const std::size_t n = std::min(band, total - at);
      if (::pread(fd, buf.data(), n, static_cast<off_t>(8 + at)) != static_cast<ssize_t>(n))
        state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(buf.data());
  }
  ::close(fd);
  bench_limit::report(state, timer, memcpy_seconds());
  set_bytes(state);
}
BENCHMARK(BM_TiffSystemCopyOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlaneWriteOnly(benchmark::State& state) {
  const bench_files& f = files();
  std::vector<int32_t> plane(f.image.size());
  std::vector<uint16_t> chunk(std::size_t{1} << 16, 7);
  const bench_limit::loop_timer timer(true);
  for (auto _ : state) {
    for (std::size_t at = 0; at < plane.size(); at += chunk.size())
      pixel_blocks::detail::widen_u16(plane.data() + at, chunk.data(), std::min(chunk.size(), plane.size() - at), false,
                                      true);
    benchmark::DoNotOptimize(plane.data());
  }
  bench_limit::report(state, timer, memcpy_seconds());
  set_bytes(state);
}
BENCHMARK(BM_PlaneWriteOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTiffRowsFreshPlane(benchmark::State& state) {
  const bench_files& f = files();
  image_conditions_type cond;
  const bench_limit::loop_timer timer(true);
  for (auto _ : state) {
    const auto plane = std::make_unique_for_overwrite<int32_t[]>(f.image.size());
    int32_t nr = rows, nc = cols;
    bool ok = false;
    read_tiff_image(f.tiff, std::span<int32_t>(plane.get(), f.image.size()), nr, nc, ok, cond);
    if (!ok) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(plane.get());
  }
  bench_limit::report(state, timer, memcpy_seconds());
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

// Last figures (8-core AMD EPYC VM with AVX-512, RelWithDebInfo, files in
// the page cache, shared with other builds at a load of 10 to 25), per
// 4000 x 2000 image; x_limit is the time over memcpy of the file's 16 MB,
// timed in the same run (0.7 ms: both buffers stay in the large last-level
// cache):
//   BM_ReadTiffRows        5.3-7.4 ms  x_limit 8-13  (12.3 ms before, transposed one value at a time)
//   BM_ReadTiffFileOrder   3.8-4.2 ms  x_limit 7.4   read through a 128 kB buffer, widened into the plane
//   BM_ReadReo              4.3 ms   (the same way)
//   BM_ReadRawBigEndian     4.3 ms   (the same way)
//   BM_ReadKcdRows         17.4 ms
//   BM_WriteTiff           17.3 ms
// Most of what is left is the system's copy of the file into the band (the
// read itself) and the 32 MB of the plane, written in runs of 512 bytes a
// column. Reading the whole file into the plane and widening it there
// afterwards took 4.6 to 5.0 ms (file order), 6.2 to 6.9 ms (.reo) and 6.2
// to 7.4 ms (.raw) in the same runs: the plane is then written twice and
// read once more.
// Later figures (same machine, a load of 8 to 20), BM_ReadTiffRows 6.9-7.5
// ms, x_limit 12.6-14.3 against memcpy at 0.73-0.88 ms. A profile gives the
// transpose 46 % of the time and the system's copy of the file 8 %; the
// transpose is bound by its stores, a column's 512 bytes a band spread over
// 4000 columns 8000 bytes apart. Tried and left: streaming stores past the
// cache (7.1 ms, no gain) and bands of 2 MB (6.8-9.2 ms, no gain).
