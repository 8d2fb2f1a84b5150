// The simulation as the orientation sliders drive it, on the full 4000 x
// 2000 cylindrical detector: the visible reflection list (white beam, with
// the intensity model) from a generated list of about 1.1e5 and 5.2e5
// reflections (cubic cells of 15 and 25 A down to 0.5 A), the full list of
// excited reflections, the monochromatic list, and the calculated image of
// the visible spots.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>

#include <cmath>

#include "bench/laue/cubic_job.hpp"
#include "laue/geometry/laue_image.hpp"
#include "laue/job/job_state.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace tessaryne;

// The job the benchmarks simulate.
job_state js;

void setup(float edge) { bench_laue::cubic_job(js, edge, 0.5f); }

void BM_visible_list(benchmark::State& state) {
  setup(static_cast<float>(state.range(0)));
  float phi = 0.0f;
  for (auto _ : state) {
    recalc_reflection_list(js, 10.0f + phi, 20.0f, 30.0f);
    phi += 0.01f;
    benchmark::DoNotOptimize(js.ref_lst.count);
  }
  state.counters["generated"] = static_cast<double>(js.hkl.nref);
  state.counters["visible"] = static_cast<double>(js.ref_lst.count);
}
BENCHMARK(BM_visible_list)->Arg(15)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_full_list(benchmark::State& state) {
  setup(static_cast<float>(state.range(0)));
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  const recalc_options all{js.mrub, true, nullptr};
  for (auto _ : state) {
    recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, all);
    benchmark::DoNotOptimize(js.ref_lst.count);
  }
  state.counters["excited"] = static_cast<double>(js.ref_lst.count);
}
BENCHMARK(BM_full_list)->Arg(15)->Unit(benchmark::kMillisecond);

void BM_monochromatic_list(benchmark::State& state) {
  setup(15.0f);
  js.lauediff.lambda_min = 1.5f;
  js.lauediff.lambda_max = 1.52f;
  js.lauediff.lambda_c = 1.51f;
  for (auto _ : state) {
    recalc_reflection_list_monochromatic(js, 10.0f, 20.0f, 30.0f);
    benchmark::DoNotOptimize(js.ref_lst.count);
  }
  state.counters["visible"] = static_cast<double>(js.ref_lst.count);
}
BENCHMARK(BM_monochromatic_list)->Unit(benchmark::kMillisecond);

void BM_calculated_image(benchmark::State& state) {
  setup(15.0f);
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  laue_sample_type smp;
  laue_image_array<float> image;
  for (auto _ : state) {
    calc_laue_image(js.lauediff, js.ref_lst, goniometer_setting{}, smp, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.counters["spots"] = static_cast<double>(js.ref_lst.count);
}
BENCHMARK(BM_calculated_image)->Unit(benchmark::kMillisecond);

// A large legitimate job: a 37 A triclinic cell of 20 atoms down to 0.5 A
// over the band 0.8-3.2 A, about 1.7 million reflections generated with
// their nuclear structure factors. The first generation of a process.
void BM_large_generation(benchmark::State& state) {
  job_state large;
  vorx::set_crystal_cell(vorx::vec3f{{37.0f, 37.5f, 36.5f}}, vorx::vec3f{{89.0f, 91.0f, 92.0f}}, large.cell);
  vorx::set_spacegroup("P 1", large.spg);
  large.cell_loaded = true;
  init_laue_instrm(large.lauediff);
  large.lauediff.lambda_min = 0.8f;
  large.lauediff.lambda_max = 3.2f;
  large.lauediff.lambda_c = 2.0f;
  large.lauediff.d_min = 0.5f;
  large.instrm_loaded = true;
  const char* const elements[] = {"C", "O", "N", "Fe", "H"};
  large.a.natoms = 20;
  large.a.atoms.resize(20);
  for (int j = 0; j < 20; ++j) {
    vorx::atom_type& a = large.a.atoms[static_cast<std::size_t>(j)];
    a.label = a.chem_symbol = a.scatt_symbol = elements[j % 5];
    for (int c = 0; c < 3; ++c) a.x[c] = static_cast<float>(std::fmod(0.1 + (j + 1) * (0.618034 + 0.1 * c), 1.0));
    a.occ = 1.0f;
    a.biso = 0.5f;
  }
  // With arg 1 the job's log is open (on the null device), as in the
  // program, and takes the listing of every reflection.
  vorx::unit_guard log;
  if (state.range(0) == 1) {
    large.i_sf = vorx::get_logunit();
    if (vorx::open_unit(large.i_sf, "/dev/null", {.action = vorx::unit_action::write, .status = vorx::unit_status::unknown}) != 0) {
      state.SkipWithError("no null device");
      return;
    }
    log = vorx::unit_guard(large.i_sf);
  }
  for (auto _ : state) {
    large.struc_fact_new = true;
    reflection_generation(large, false);
    benchmark::DoNotOptimize(large.hkl.ref.data());
  }
  state.counters["generated"] = static_cast<double>(large.hkl.nref);
  // The structure factors' bits folded into 48 of them, the same in every
  // build that gives the same values.
  std::uint64_t h = 14695981039346656037ull;
  for (const vorx::reflection_type& r : large.hkl.ref)
    for (const float v : {r.f_calc, r.phase, r.f_real, r.f_imag}) {
      h ^= std::bit_cast<std::uint32_t>(v);
      h *= 1099511628211ull;
    }
  state.counters["sf_bits"] = static_cast<double>(h >> 16);
}
BENCHMARK(BM_large_generation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

// Figures (Release, 8 x 2.1 GHz, loaded machine, December 2026):
//   BM_visible_list/15        3.1 ms   113k generated, 12.0k visible
//   BM_visible_list/25       15.0 ms   523k generated, 55.8k visible
//   BM_full_list/15           4.5 ms   22.2k excited
//   BM_monochromatic_list     7.4 ms   128 visible (the spot routine sets up
//                                      the instrument for every reflection)
//   BM_calculated_image       110 ms   12.0k spots on 8e6 pixels
// The large job (RelWithDebInfo, AVX2, load about 6, the code before beside
// this in the same minutes): 1.69M reflections of 20 atoms in P 1.
//   BM_large_generation/0     1.62-1.69 s   before 1.72-1.80 s; 303 MB at
//                             most against 728 MB (tables of one block of
//                             4096 reflections, not of the list); two
//                             fifths of it the phase sums (34M sines and
//                             cosines), a fifth the temperature factors
//   BM_large_generation/1     1.8-2.4 s     before 4.3 s: the listing of
//                             every reflection in the job's log took 2.6 s,
//                             7 fixed fields a line at some 100 ns each by
//                             the general conversion and a string for each
//                             field; now 0.4-0.8 s
