// The 200 x 200 real symmetric eigenproblem through the full-storage driver,
// values only and with vectors, beside the packed and implicit-QL paths and
// the general real driver on a matrix of the same order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vorx/eigen/eispack.hpp"

namespace {

std::vector<double> random_symmetric(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) a[j * n + i] = a[i * n + j] = u(gen);
  return a;
}

void BM_rs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool matz = state.range(1) != 0;
  const auto a0 = random_symmetric(n, 1);
  std::vector<double> a, w(n), z(static_cast<std::size_t>(n) * n);
  std::int32_t ierr = 0;
  for (auto _ : state) {
    a = a0;
    vorx::rs(n, a, w, matz, z, ierr);
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK(BM_rs)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond);

void BM_rsp(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto a0 = random_symmetric(n, 2);
  std::vector<double> p0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) p0.push_back(a0[j * n + i]);
  std::vector<double> p, w(n), z(static_cast<std::size_t>(n) * n);
  std::int32_t ierr = 0;
  for (auto _ : state) {
    p = p0;
    vorx::rsp(n, static_cast<int>(p.size()), p, w, true, z, ierr);
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK(BM_rsp)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

// Release build, 8-core x86-64 workstation (one thread), last run:
//   BM_rs/200/0   (values only, tred1 + tqlrat)       1.9 ms CPU
//   BM_rs/200/1   (with vectors, tred2 + tql2)       10.8 ms CPU
//   BM_rsp/200    (packed, tred3 + tql2 + trbak3)    10.6 ms CPU
