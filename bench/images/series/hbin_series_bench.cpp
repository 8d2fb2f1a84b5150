// Reading a series of full-size .hbin images into the image stack: 100
// frames of 4000 x 2000 16-bit pixels (16 MB each on disk, 40 MB each in
// the stack with its mask), the load a measured scan makes. The files are
// written once into a unique temporary directory and removed at exit, so
// after the first pass they come from the page cache: the figures measure
// the reader (frames read in blocks and widened into the stack), not the
// disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "images/hbin_file.hpp"
#include "images/series/hbinary_images.hpp"
#include "laue/job/job_state.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace tessaryne;

constexpr int series_length = 100;

struct series_files {
  std::filesystem::path dir;
  std::vector<std::string> names;
  header_type header;

  series_files() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tess_bench_hbin_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    dir = tmpl;
    laue_diffractometer_type ldiff;
    init_laue_instrm(ldiff);
    bool ok = false;
    std::vector<int32_t> image(static_cast<std::size_t>(ldiff.np_h) * static_cast<std::size_t>(ldiff.np_v));
    for (int j = 1; j <= series_length; ++j) {
      make_laue_header(ldiff, {static_cast<float>(j), 0.0f, 0.0f, 0.0f}, {}, header, ok);
      for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<int32_t>((i * 2654435761u + j) % 70000);
      names.push_back((dir / ("scan_" + std::to_string(j) + ".hbin")).string());
      write_laue_hbin_file(names.back(), header, image, ok);
    }
  }
  ~series_files() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

const series_files& files() {
  static const series_files f;
  return f;
}

// One file: header, frame into the given plane, close.
bool read_one(const std::string& name, std::span<int32_t> plane, header_type& h) {
  bool ok = false;
  std::string mess;
  int32_t unit = -1;
  read_header_2d_image(name, 2000, h, ok, mess, unit);
  if (!ok) return false;
  const bool read = read_binary_2d_image(unit, h, plane, 1);
  vorx::close_unit(unit);
  return read;
}

// The whole series: the stack made once for the series, then every file.
// fresh: the stack memory is new for every load (a first load: the time
// includes the first touch of 4 GB of pages); otherwise a stack of the same
// size is already held and is cleared (the next series of a session).
void read_series(benchmark::State& state, job_state& js, bool fresh) {
  const series_files& f = files();
  header_type h;
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      js.data2d.release();
      js.mask2d.release();
      state.ResumeTiming();
    }
    js.n_img = series_length;
    js.nrow = f.header.nrow;
    js.ncol = f.header.ncol;
    if (!reallocate_arrays(js)) {
      state.SkipWithError("stack not allocated");
      break;
    }
    for (int j = 1; j <= series_length; ++j)
      if (!read_one(f.names[static_cast<std::size_t>(j - 1)], js.data2d.image(j), h))
        state.SkipWithError("read failed");
    benchmark::DoNotOptimize(js.data2d.data());
  }
  state.SetItemsProcessed(state.iterations() * series_length);
  state.SetBytesProcessed(state.iterations() * series_length * 2 * static_cast<int64_t>(js.data2d.plane_size()));
}

void BM_ReadHbinSeriesFresh(benchmark::State& state) {
  job_state js;
  read_series(state, js, true);
}
BENCHMARK(BM_ReadHbinSeriesFresh)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ReadHbinSeriesAgain(benchmark::State& state) {
  job_state js;
  read_series(state, js, false);
}
BENCHMARK(BM_ReadHbinSeriesAgain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One image into a plane already in memory: the reader alone, without the
// first touch of new stack pages.
void BM_ReadHbinImageWarm(benchmark::State& state) {
  const series_files& f = files();
  pixel_array<int32_t> plane;
  plane.allocate(f.header.nrow, f.header.ncol);
  header_type h;
  for (auto _ : state) {
    if (!read_one(f.names[0], plane.image(1), h)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(plane.data());
  }
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(plane.plane_size()));
}
BENCHMARK(BM_ReadHbinImageWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// One image written: header, clamp to 16 bits, file closed.
void BM_WriteHbinImage(benchmark::State& state) {
  const series_files& f = files();
  pixel_array<int32_t> plane;
  plane.allocate(f.header.nrow, f.header.ncol);
  for (std::size_t i = 0; i < plane.size(); ++i) plane.data()[i] = static_cast<int32_t>(i % 65536);
  const std::string name = (f.dir / "written.hbin").string();
  for (auto _ : state) {
    bool ok = false;
    write_laue_hbin_file(name, f.header, plane.image(1), ok);
    if (!ok) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(plane.plane_size()));
}
BENCHMARK(BM_WriteHbinImage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Last figures (8-core AMD EPYC virtual machine, RelWithDebInfo, files in
// the page cache; first-touch page faults cost some 15 us per 4 kB page on
// this machine, which is why a fresh stack costs more than the reading):
//   BM_ReadHbinSeriesFresh   2696 ms per 100 images  (27 ms per image)
//   BM_ReadHbinSeriesAgain    903 ms per 100 images  (9 ms per image)
//   BM_ReadHbinImageWarm     3.84 ms per image       (3.9 GB/s of file data;
//                            5.7 to 6.2 ms when the frame was read whole
//                            into the plane and widened there afterwards)
//   BM_WriteHbinImage        29.4 ms per image
