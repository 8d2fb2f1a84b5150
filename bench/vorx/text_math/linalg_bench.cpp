// Inversion of the least-squares curvature matrix and its fallback, the
// singular value decomposition, at the sizes of a small and a large
// refinement (50 and 500 parameters), in both precisions; and the LU
// decomposition alone for comparison.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vorx/text_math/linear_algebra.hpp"

namespace {

using namespace vorx;

// A well-conditioned symmetric positive definite matrix, like a normal matrix
// J^T J of a fit: random entries plus a dominant diagonal.
template <class T>
dense_matrix<T> normal_matrix(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  dense_matrix<T> a(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) a(i, j) = a(j, i) = static_cast<T>(u(gen));
  for (int i = 0; i < n; ++i) a(i, i) = static_cast<T>(n);
  return a;
}

template <class T>
void BM_invert_matrix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const dense_matrix<T> a = normal_matrix<T>(n, 1);
  dense_matrix<T> b(n, n);
  bool singular = false;
  for (auto _ : state) {
    invert_matrix(a, b, singular);
    benchmark::DoNotOptimize(b.data());
  }
  if (singular) state.SkipWithError("singular");
}

template <class T>
void BM_lu_decomp(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const dense_matrix<T> a = normal_matrix<T>(n, 2);
  dense_matrix<T> f(n, n);
  std::vector<int32_t> indx(n);
  T d;
  bool singular = false;
  for (auto _ : state) {
    state.PauseTiming();
    f = a;
    state.ResumeTiming();
    lu_decomp(f, d, singular, indx);
    benchmark::DoNotOptimize(f.data());
  }
}

template <class T>
void BM_svdcmp(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const dense_matrix<T> a = normal_matrix<T>(n, 3);
  dense_matrix<T> u(n, n), v(n, n);
  std::vector<T> w(n);
  for (auto _ : state) {
    state.PauseTiming();
    u = a;
    state.ResumeTiming();
    svdcmp(u, std::span<T>(w), v);
    benchmark::DoNotOptimize(u.data());
  }
}

BENCHMARK(BM_invert_matrix<float>)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_invert_matrix<double>)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lu_decomp<double>)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_svdcmp<float>)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_svdcmp<double>)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

// Figures (RelWithDebInfo, -O2 SSE2, AMD EPYC, 8 cores shared with other
// builds, GCC 12.2):
//   invert_matrix  float  n=50: 0.036 ms   n=500:  35 ms
//   invert_matrix  double n=50: 0.046 ms   n=500:  58 ms
//   lu_decomp      double n=50: 0.020 ms   n=500:  17 ms
//   svdcmp         float  n=50: 0.36 ms    n=500: 275 ms
//   svdcmp         double n=50: 0.50 ms    n=500: 385 ms
// The inversion solves eight right-hand sides per sweep over rows of a
// transposed copy of the factors; solving one column at a time with
// lu_backsub on the column-major factors took about 1.3 times as long in all
// at n = 500 (77 ms against 58 ms, double). The decomposition spends most of
// its time in the plane rotations of the QR sweeps, which stream both
// 500 x 500 matrices through the cache on every sweep.
