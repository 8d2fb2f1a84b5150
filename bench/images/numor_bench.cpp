// Converting a banana-detector run file (20 frames of 256 x 640 counts as
// text, 27 MB) into one .hbin file, against the least work of the same
// result: the file read whole in one call, every field of it taken as an
// integer by std::from_chars (the counts are integers; the few reals of the
// headers give their integral part), and two bytes for each count written
// to a file in one call, the least a frame of counts takes. The limit is
// the best of its runs, the file then in the system's cache as it is for
// the conversion's runs; x_limit is the conversion's mean time over it, in
// the same run. The run file is written once into a unique temporary
// directory and removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// The limit's one pass: the bytes read whole, every blank-separated field
// converted, the counts written; the sum of the fields, or -1 where the file
// cannot be read or written.
long long least_pass(const fs::path& from, const fs::path& to, std::vector<char>& bytes,
                     std::vector<int16_t>& counts) {
  const int in = ::open(from.c_str(), O_RDONLY);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0) {
    if (in >= 0) ::close(in);
    return -1;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  const ssize_t got = ::read(in, bytes.data(), bytes.size());
  ::close(in);
  if (got != static_cast<ssize_t>(bytes.size())) return -1;
  counts.clear();
  long long sum = 0;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\n')) ++p;
    const char* field = p;
    while (p < end && *p != ' ' && *p != '\n') ++p;
    int32_t v = 0;
    if (std::from_chars(field, p, v).ec == std::errc()) {
      sum += v;
      counts.push_back(static_cast<int16_t>(v));
    }
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0) return -1;
  const auto size = static_cast<ssize_t>(counts.size() * sizeof(int16_t));
  const bool written = ::write(out, counts.data(), static_cast<std::size_t>(size)) == size;
  return ::close(out) == 0 && written ? sum : -1;
}

void BM_ConvertN62(benchmark::State& state) {
  const run_file& f = file();
  const fs::path home = fs::current_path();
  fs::current_path(f.dir);
  std::vector<char> bytes;
  std::vector<int16_t> counts;
  double limit = 1e30;
  for (int k = 0; k < 5; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    if (least_pass(f.dir / "004711", f.dir / "least.bin", bytes, counts) < 0) {
      state.SkipWithError("the limit could not read or write its files");
      return;
    }
    limit = std::min(limit, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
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
  state.counters["limit_ms"] = 1e3 * limit;
  state.counters["x_limit"] = spent / static_cast<double>(state.iterations()) / limit;
}
BENCHMARK(BM_ConvertN62)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
