// Reading a series of full-size .hbin images into the image stack: 100
// frames of 4000 x 2000 16-bit pixels (16 MB each on disk, 40 MB each in
// the stack with its mask), the load a measured scan makes. The files are
// written once into a unique temporary directory and removed at exit, so
// after the first pass they come from the page cache: the figures measure
// the reader (frames read in blocks and widened into the stack), not the
// disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

// Bytes of [p, p + n) in memory (pages the process has touched).
std::size_t resident_bytes(const void* p, std::size_t n) {
  if (p == nullptr || n == 0) return 0;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(p) / page * page;
  const std::size_t pages = (reinterpret_cast<std::uintptr_t>(p) + n - start + page - 1) / page;
  std::vector<unsigned char> in(pages);
  if (::mincore(reinterpret_cast<void*>(start), pages * page, in.data()) != 0) return 0;
  std::size_t count = 0;
  for (const unsigned char c : in) count += c & 1;
  return count * page;
}

// The resident set of this process, bytes.
std::size_t process_resident() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The memory of a stack of ten frames after they are read, array by array.
// Each copy of the pixels and what asks for it:
//   data2d        the counts of every image, 4 bytes a pixel (32 MB an
//                 image here): the stack's own array;
//   mask2d        the peak marks of every image, 1 byte a pixel (8 MB an
//                 image), reserved with the stack; its pages come in as a
//                 search or the display first writes them, so a stack only
//                 read holds none of them;
//   background2d  one image for the whole stack (32 MB), written by the
//                 background under peaks; untouched by a load;
//   display copy  data2dsmall, made by the view (not in this benchmark):
//                 each image halved until it fits "ImageMaxX" x "ImageMaxY"
//                 (2048 x 1024 by default, so 2000 x 1000 here: 8 MB an
//                 image).
// Nothing else may hold a frame: the reader widens each block of the file
// straight into the stack. other_MiB is the growth of the process beyond
// the arrays (the reader's buffers, the page tables): it stays at a few MiB.
void BM_StackOfTenFrames(benchmark::State& state) {
  constexpr int frames = 10;
  const series_files& f = files();
  header_type h;
  double total = 0, counts = 0, marks = 0, background = 0;
  const bool again = state.range(0) == 1;
  for (auto _ : state) {
    job_state js;
    const std::size_t before = process_resident();
    for (int load = 0; load <= (again ? 1 : 0); ++load) {
      js.n_img = frames;
      js.nrow = f.header.nrow;
      js.ncol = f.header.ncol;
      if (!reallocate_arrays(js)) {
        state.SkipWithError("stack not allocated");
        break;
      }
      for (int j = 1; j <= frames; ++j)
        if (!read_one(f.names[static_cast<std::size_t>(j - 1)], js.data2d.image(j), h))
          state.SkipWithError("read failed");
    }
    total = static_cast<double>(process_resident() - before);
    counts = static_cast<double>(resident_bytes(js.data2d.data(), js.data2d.size() * sizeof(int32_t)));
    marks = static_cast<double>(resident_bytes(js.mask2d.data(), js.mask2d.size()));
    background = static_cast<double>(resident_bytes(js.background2d.data(), js.background2d.size() * sizeof(int32_t)));
  }
  constexpr double mib = 1024.0 * 1024.0;
  state.counters["resident_MiB"] = total / mib;
  state.counters["data2d_MiB"] = counts / mib;
  state.counters["mask2d_MiB"] = marks / mib;
  state.counters["background2d_MiB"] = background / mib;
  state.counters["other_MiB"] = (total - counts - marks - background) / mib;
  state.counters["counts_MB"] = 4.0 * frames * f.header.nrow * f.header.ncol / 1e6;
}
// Arguments: 0 a first load, 1 a second series of the same size loaded
// into the stack the first one left.
BENCHMARK(BM_StackOfTenFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
