// Full-sphere generation as the Laue simulation asks for it: every allowed
// reflection to sin(theta)/lambda = 1.0 for a 20 A cubic cell (F m -3 m,
// 192 operators, and P m -3 m) and a P 21/c cell, with the absence test
// and the multiplicity of each; and the two tests alone over the same
// index box, per candidate.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace {

using namespace vorx;

struct crystal {
  cell_type cell;
  space_group_type group;
};

crystal make(const char* symbol, vec3f lengths, vec3f angles) {
  crystal c;
  set_crystal_cell(lengths, angles, c.cell);
  set_spacegroup(symbol, c.group);
  return c;
}

crystal cubic(const char* symbol) { return make(symbol, {{20.0f, 20.0f, 20.0f}}, {{90.0f, 90.0f, 90.0f}}); }
crystal monoclinic() { return make("P 21/c", {{10.2f, 15.3f, 20.1f}}, {{90.0f, 103.4f, 90.0f}}); }

void generate(benchmark::State& state, const crystal& c) {
  reflection_list_type list;
  int32_t n = 0;
  for (auto _ : state) {
    hkl_gen_sxtal_list(c.cell, c.group, 0.0f, 1.0f, n, list);
    benchmark::DoNotOptimize(list.ref.data());
  }
  state.counters["reflections"] = n;
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_GenerateFm3m20A(benchmark::State& state) { generate(state, cubic("F m -3 m")); }
void BM_GeneratePm3m20A(benchmark::State& state) { generate(state, cubic("P m -3 m")); }
void BM_GenerateP21c(benchmark::State& state) { generate(state, monoclinic()); }

// The absence test and the multiplicity alone, over the indices of the
// sphere of a P m -3 m list (every candidate of the shell, absent or not).
void tests_alone(benchmark::State& state, const crystal& c) {
  crystal p1 = c;
  set_spacegroup("P 1", p1.group);
  reflection_list_type sphere;
  int32_t n = 0;
  hkl_gen_sxtal_list(p1.cell, p1.group, 0.0f, 1.0f, n, sphere);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& r : sphere.ref) {
      if (!hkl_absenti(r.h, c.group)) sum += hkl_multi(r.h, c.group, false);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_AbsenceAndMultiplicityFm3m(benchmark::State& state) { tests_alone(state, cubic("F m -3 m")); }
void BM_AbsenceAndMultiplicityP21c(benchmark::State& state) { tests_alone(state, monoclinic()); }

BENCHMARK(BM_GenerateFm3m20A)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratePm3m20A)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateP21c)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbsenceAndMultiplicityFm3m)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbsenceAndMultiplicityP21c)->Unit(benchmark::kMillisecond);

}  // namespace

// Last figures (RelWithDebInfo, 8-core AMD EPYC build host shared with other
// builds, load about 9, so the spread is wide): F m -3 m, 20 A, s <= 1.0
// (268k candidates in the shell, 67k kept) 11-18 ms; P m -3 m, 20 A (268k
// kept) 31-46 ms, about 0.12-0.17 us a reflection; P 21/c 10.2 x 15.3 x
// 20.1 A (101k kept) 3.3-5.0 ms. The per-call tests alone over the 268k
// candidates of F m -3 m, every operator tested one by one: 31-44 ms; over
// the P 21/c sphere 1.7-2.4 ms. Before the orbit-stabiliser count and the
// centring blocks, P m -3 m took 170 ms and F m -3 m 82 ms.
