// Line files of 10^5 lines taken into memory, and the number reader over them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "vorx/text_math/string_utilities.hpp"

namespace {

// A structure-file-like text: 10^5 lines of an atom label and five numbers,
// in a unique temporary file removed when the program ends.
struct temp_lines_file {
  std::string path;
  temp_lines_file() {
    char name[] = "/tmp/tess_bench_lines_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    path = name;
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 100000; ++i)
      out << "atom  C" << i << "  C  0." << (i % 997) << "  0.25  -0.125  1.05(3)  0.5\n";
  }
  ~temp_lines_file() { std::remove(path.c_str()); }
};

const std::string& big_file() {
  static const temp_lines_file file;
  return file.path;
}

void BM_NumberLines(benchmark::State& state) {
  const std::string& path = big_file();
  for (auto _ : state) {
    int32_t n = 0;
    vorx::number_lines(path, n);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_NumberLines)->Unit(benchmark::kMillisecond);

void BM_ReadingLines(benchmark::State& state) {
  const std::string& path = big_file();
  std::vector<std::string> lines;
  for (auto _ : state) {
    int32_t n = 0;
    vorx::number_lines(path, n);
    vorx::reading_lines(path, n, lines);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_ReadingLines)->Unit(benchmark::kMillisecond);

void BM_GetnumOverLines(benchmark::State& state) {
  const std::string& path = big_file();
  int32_t n = 0;
  vorx::number_lines(path, n);
  std::vector<std::string> lines;
  vorx::reading_lines(path, n, lines);
  float v[8];
  int32_t iv[8];
  for (auto _ : state) {
    for (const std::string& l : lines) {
      int32_t k = 0;
      vorx::getnum(std::string_view(l).substr(l.find("C  ") + 3, 22), v, iv, k);
      benchmark::DoNotOptimize(k);
    }
  }
}
BENCHMARK(BM_GetnumOverLines)->Unit(benchmark::kMillisecond);

}  // namespace

// Last figures (8-core x86-64 build machine, RelWithDebInfo, 10^5 lines of 60 characters):
//   BM_NumberLines        1.7 ms
//   BM_ReadingLines       3.9 ms   (counting and reading)
//   BM_GetnumOverLines   16.1 ms   (four numbers per line)
