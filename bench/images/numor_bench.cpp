// Converting a banana-detector run file (20 frames of 256 x 640 counts as
// text, 27 MB) into one .hbin file, against the limit of the same bytes:
// the file read whole and every number of it taken by std::from_chars. The
// counter x_limit is the conversion's time over the limit's, measured in
// the same run. The run file is written once into a unique temporary
// directory and removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "images/numor_conversion.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int n_frames = 20;
constexpr int npix = 256 * 640;

std::string field(const char* format, double v) {
  char b[32];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

struct run_file {
  fs::path dir;
  std::string text;

  run_file() {
    std::string tmpl = (fs::temp_directory_path() / "tess_bench_numor_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    dir = tmpl;
    std::string& t = text;
    const auto line = [&](const std::string& l) { t += l + '\n'; };
    const auto i8 = [](long long v) { return field("%8.0f", static_cast<double>(v)); };
    line(std::string(80, 'A'));
    line(i8(80) + i8(1));
    line("Inst User   L.C.      Date      Time");
    line("N62 bench");
    for (int k = 0; k < 10; ++k) line("");
    line(std::string(48, ' ') + i8(n_frames));
    line("   Temp-s.pt      Temp-regul     Temp-sample    Voltmeter      Mag.field");
    for (int k = 0; k < 10; ++k) line(field("%16.8E", 1.0) + field("%16.8E", 2.0) + field("%16.8E", 3.0) +
                                      field("%16.8E", 4.0) + field("%16.8E", 5.0));
    for (int f = 1; f <= n_frames; ++f) {
      for (int k = 0; k < 5; ++k) line("");
      line(field("%16.8E", 1000.0) + field("%16.8E", 5000.0) + field("%16.8E", 100.0) + field("%16.8E", 12345.0 + f));
      line("");
      line("");
      std::string l;
      for (int k = 0; k < npix; ++k) {
        l += i8((k * 2654435761u + static_cast<unsigned>(f)) % 60000);
        if (k % 10 == 9) {
          line(l);
          l.clear();
        }
      }
    }
    std::ofstream(dir / "004711") << text;
  }
  ~run_file() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

const run_file& file() {
  static const run_file f;
  return f;
}

// The limit: the bytes read whole, every blank-separated number converted.
long long plain_pass(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  long long sum = 0;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\n')) ++p;
    double v = 0;
    const auto r = std::from_chars(p, end, v);
    if (r.ec == std::errc()) sum += static_cast<long long>(v);
    p = r.ptr == p ? p + 1 : r.ptr;
  }
  return sum;
}

void BM_ConvertN62(benchmark::State& state) {
  const run_file& f = file();
  const fs::path home = fs::current_path();
  fs::current_path(f.dir);
  const auto t0 = std::chrono::steady_clock::now();
  constexpr int limit_passes = 3;
  for (int k = 0; k < limit_passes; ++k) benchmark::DoNotOptimize(plain_pass(f.dir / "004711"));
  const double limit = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / limit_passes;
  double spent = 0.0;
  for (auto _ : state) {
    const auto s = std::chrono::steady_clock::now();
    bool ok = false;
    tessaryne::convert_n62_numors(4711, ok);
    spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count();
    benchmark::DoNotOptimize(ok);
  }
  fs::current_path(home);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
  state.counters["x_limit"] = spent / static_cast<double>(state.iterations()) / limit;
}
BENCHMARK(BM_ConvertN62)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
