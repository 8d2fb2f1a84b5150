// Structure factors of a full-size list: 100 atoms in general positions of
// P 21/c over 40,000 reflections, as every job evaluates its generated list.
// The tables are built once (init_structure_factors, as the job does), then
// each evaluation recomputes the temperature-factor and phase-sum tables and
// sums; the anisotropic case adds one exponential per operator.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/structure_factors/structure_factors.hpp"

namespace {

using namespace vorx;

constexpr int num_atoms = 100;
constexpr int num_reflections = 40000;

struct structure {
  space_group_type g;
  atom_list_type atoms;
  reflection_list_type list;
};

structure make(bool aniso) {
  structure st;
  set_spacegroup("P 1 21/c 1", st.g);
  cell_type cl;
  set_crystal_cell({{10.2f, 12.7f, 15.1f}}, {{90.0f, 104.3f, 90.0f}}, cl);
  const char* const elements[] = {"C", "O", "N", "Fe", "H"};
  st.atoms.natoms = num_atoms;
  st.atoms.atoms.resize(num_atoms);
  for (int j = 0; j < num_atoms; ++j) {
    atom_type& a = st.atoms.atoms[static_cast<std::size_t>(j)];
    a.chem_symbol = a.scatt_symbol = elements[j % 5];
    // Positions spread by an irrational step so no two atoms coincide.
    for (int c = 0; c < 3; ++c) a.x[c] = static_cast<float>(std::fmod(0.1 + (j + 1) * (0.618034 + 0.1 * c), 1.0));
    a.occ = 1.0f;
    a.biso = 0.5f + 0.01f * static_cast<float>(j);
    if (aniso && j % 2 == 0) {
      a.thermal_type = "aniso";
      a.u = {0.004f, 0.003f, 0.002f, 0.0002f, -0.0001f, 0.0003f};
    }
  }
  const int n = 17;  // (2n+1)^3 - 1 = 42874 candidates; the first 40,000 kept
  st.list.ref.reserve(num_reflections);
  for (int h = -n; h <= n && static_cast<int>(st.list.ref.size()) < num_reflections; ++h)
    for (int k = -n; k <= n && static_cast<int>(st.list.ref.size()) < num_reflections; ++k)
      for (int l = -n; l <= n && static_cast<int>(st.list.ref.size()) < num_reflections; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        reflection_type r;
        r.h = {{h, k, l}};
        r.s = hs_i(r.h, cl);
        st.list.ref.push_back(r);
      }
  st.list.nref = static_cast<int32_t>(st.list.ref.size());
  return st;
}

void BM_InitTables(benchmark::State& state, const char* mode) {
  structure st = make(false);
  for (auto _ : state) {
    init_structure_factors(st.list, st.atoms, st.g, mode);
    benchmark::DoNotOptimize(afp.data());
  }
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

void BM_StructureFactors(benchmark::State& state, const char* mode, bool aniso) {
  structure st = make(aniso);
  init_structure_factors(st.list, st.atoms, st.g, mode);
  for (auto _ : state) {
    structure_factors(st.atoms, st.g, st.list, mode);
    benchmark::DoNotOptimize(st.list.ref.data());
  }
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

// The two tables an evaluation recomputes, apart.
void BM_TemperatureTable(benchmark::State& state) {
  structure st = make(false);
  init_structure_factors(st.list, st.atoms, st.g, "NUC");
  for (auto _ : state) {
    calc_table_th(st.list, st.atoms);
    benchmark::DoNotOptimize(th.data());
  }
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

void BM_PhaseTable(benchmark::State& state) {
  structure st = make(false);
  init_structure_factors(st.list, st.atoms, st.g, "NUC");
  for (auto _ : state) {
    calc_table_ab(st.list, st.atoms, st.g);
    benchmark::DoNotOptimize(ajh.data());
  }
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

}  // namespace

BENCHMARK(BM_TemperatureTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaseTable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InitTables, nuc, "NUC")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InitTables, xra, "XRA")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StructureFactors, nuc, "NUC", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StructureFactors, xra, "XRA", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StructureFactors, nuc_aniso, "NUC", true)->Unit(benchmark::kMillisecond);

// Last figures (RelWithDebInfo, AMD EPYC VM of 8 cores under a load of about
// 7, one thread):
//   BM_TemperatureTable          15.5 ms   4.0M exponentials
//   BM_PhaseTable                 118 ms   8.0M cosines (centre at the origin: no sines)
//   BM_InitTables/nuc            2.08 ms
//   BM_InitTables/xra            8.90 ms
//   BM_StructureFactors/nuc       123 ms
//   BM_StructureFactors/xra       119 ms
//   BM_StructureFactors/nuc_aniso 132 ms   half the atoms anisotropic
// About 60 % of the phase table is the single-precision cosine of the C
// library, 25 % the table loop around it.
