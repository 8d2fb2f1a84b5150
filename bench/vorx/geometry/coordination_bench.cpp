// Coordination tables on large cells: the silent filler over 2000 atoms of a
// 40 angstrom triclinic cell, and the listing search and the sigma
// calculation over a cubic group of 96 operators.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/coordination.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace {

using namespace vorx;

coordination_type coord_info;

// Reproducible positions: a 32-bit linear congruential sequence.
atom_list_type random_atoms(int32_t n, uint32_t seed) {
  atom_list_type list;
  allocate_atom_list(n, list);
  uint32_t s = seed;
  const auto next = [&] {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  };
  for (int32_t i = 0; i < n; ++i) {
    list.atoms[static_cast<std::size_t>(i)].label = "A" + std::to_string(i + 1);
    list.atoms[static_cast<std::size_t>(i)].x = {{next(), next(), next()}};
    list.atoms[static_cast<std::size_t>(i)].x_sigma = {{0.001f, 0.001f, 0.001f}};
  }
  return list;
}

void BM_set_tdist_coordination_p1(benchmark::State& state) {
  cell_type cell;
  set_crystal_cell({{40, 41, 42}}, {{88, 93, 95}}, cell);
  space_group_type p1;
  set_spacegroup("P 1", p1);
  const atom_list_type atoms = random_atoms(static_cast<int32_t>(state.range(0)), 12345u);
  int32_t cap = 0;
  allocate_coordination_type(coord_info, atoms.natoms, 1, 3.0f, cap);
  for (auto _ : state) {
    set_tdist_coordination(coord_info, cap, 3.0f, cell, p1, atoms);
    benchmark::DoNotOptimize(coord_info.neighbour_count.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(atoms.natoms) * atoms.natoms * 27);
}
BENCHMARK(BM_set_tdist_coordination_p1)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_calc_dist_angle_cubic(benchmark::State& state) {
  cell_type cell;
  set_crystal_cell({{12, 12, 12}}, {{90, 90, 90}}, cell);
  space_group_type g;
  set_spacegroup("I a -3 d", g);
  const atom_list_type atoms = random_atoms(20, 777u);
  for (auto _ : state) {
    calc_dist_angle(coord_info, 3.5f, 2.5f, cell, g, atoms);
    benchmark::DoNotOptimize(coord_info.neighbour_count.data());
  }
}
BENCHMARK(BM_calc_dist_angle_cubic)->Unit(benchmark::kMillisecond);

void BM_calc_dist_angle_sigma_cubic(benchmark::State& state) {
  cell_type cell;
  set_crystal_cell({{12, 12, 12}}, {{90, 90, 90}}, cell, std::nullopt, vec3f{{0.001f, 0.001f, 0.001f}},
                   vec3f{});
  space_group_type g;
  set_spacegroup("I a -3 d", g);
  const atom_list_type atoms = random_atoms(20, 777u);
  for (auto _ : state) {
    calc_dist_angle_sigma(coord_info, 3.5f, 2.5f, cell, g, atoms);
    benchmark::DoNotOptimize(coord_info.neighbour_count.data());
  }
}
BENCHMARK(BM_calc_dist_angle_sigma_cubic)->Unit(benchmark::kMillisecond);

}  // namespace

// Figures (RelWithDebInfo, one core of an 8-core AMD EPYC, 2026-12-16):
//   BM_set_tdist_coordination_p1/2000   90 ms  (186 ms before whole rows of
//                                               translations were skipped by
//                                               their plane test)
//   BM_calc_dist_angle_cubic            6.1 ms (38 ms before)
//   BM_calc_dist_angle_sigma_cubic      9.0 ms (25 ms before)
