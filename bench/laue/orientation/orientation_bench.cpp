// The orientation searches on the lists of the orientation table test (seven
// crystal classes on four detectors, ten orientations each): perfect, noisy,
// with 20 % and 50 % spurious spots in and out of intensity order, with
// spots missing; a 523-spot list, a third of it spurious; the building of
// the wider search's tables; and the mask search over 0..360 on all three
// axes by 1 degree at resolution 30 on the image of a pattern. Each table
// benchmark reports the mean and the worst search, the tables (wider ones
// included) built beforehand, as a caller that keeps them between searches
// has them.
//
// Goals: every list under 100 ms and the 523-spot list under 0.1 s on one
// core; the mask search under 10 s.
//
// Last figures (shared 8-core machine, load average 13, one core): mean /
// worst search perfect 1.2 / 26 ms, noise 1.7 / 44 ms, 20 % spurious
// 1.5 / 30 ms, 50 % spurious 5.1 / 40 ms, 20 % any order 6.6 / 72 ms, 50 %
// any order 7.6 / 47 ms, 30 % missing 1.7 / 39 ms; 523 spots 31 ms (352
// indexed); a first search with new tables that needs the wider ones 118 ms;
// the mask search 2.3 s (109 peaks, all indexed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "laue/orientation/orientation_search.hpp"
#include "peaks/peak_search.hpp"
#include "tests/laue/orientation/orientation_fixtures.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace tessaryne;

void prepare(const orient_test::crystal_case& c, const char* detector) {
  orient_test::load_crystal(js, c);
  orient_test::make_detector(detector, js.lauediff);
  reflection_generation(js, false);
  for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
}

// The searches of one kind of list over the table; mean and worst.
void table_lists(benchmark::State& state, orient_test::list_recipe recipe) {
  struct one_case {
    std::shared_ptr<orient_tables> tables;
    laue_diffractometer_type inst;
    laue_ref_list_type spots;
  };
  std::vector<one_case> cases;
  const indexing_conditions_type cond;
  for (const auto& crystal : orient_test::table_crystals)
    for (const char* detector : orient_test::table_detectors) {
      prepare(crystal, detector);
      auto tables = std::make_shared<orient_tables>();
      build_orient_tables(js.cell, js.spg, js.lauediff, cond, *tables);
      orient_test::lcg rng(1000u + static_cast<uint64_t>(&crystal - orient_test::table_crystals) * 10u +
                           static_cast<uint64_t>(std::string_view(detector).size()));
      for (int trial = 0; trial < 10; ++trial) {
        const vorx::mat3f ub = orient_test::random_rotation(rng) * js.cell.BL_M;
        one_case c{tables, js.lauediff, {}};
        orient_test::to_spot_list(c.inst, orient_test::observed_list(orient_test::true_pattern(js, ub), c.inst, recipe, rng.state),
                                  c.spots);
        cases.push_back(std::move(c));
      }
      // The wider tables, built by the first search that needs them.
      for (std::size_t k = cases.size() - 10; k < cases.size(); ++k)
        (void)find_orientation(*cases[k].tables, cases[k].inst, cases[k].spots, cond);
    }
  double sum = 0.0, worst = 0.0;
  int32_t found = 0;
  for (auto _ : state) {
    for (const one_case& c : cases) {
      const auto t0 = std::chrono::steady_clock::now();
      const orientation_found f = find_orientation(*c.tables, c.inst, c.spots, cond);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      sum += ms;
      worst = std::max(worst, ms);
      found += f.supported ? 1 : 0;
      benchmark::DoNotOptimize(f.indexed);
    }
  }
  const auto searches = static_cast<double>(cases.size() * static_cast<std::size_t>(state.iterations()));
  state.counters["mean_ms"] = sum / searches;
  state.counters["worst_ms"] = worst;
  state.counters["found"] = found / static_cast<double>(state.iterations());
}

void BM_perfect(benchmark::State& s) { table_lists(s, {}); }
void BM_noise(benchmark::State& s) { table_lists(s, {.jitter = 0.5f}); }
void BM_spurious20(benchmark::State& s) { table_lists(s, {.jitter = 0.2f, .spurious = 0.2f}); }
void BM_spurious50(benchmark::State& s) { table_lists(s, {.jitter = 0.2f, .spurious = 0.5f}); }
void BM_spurious20_any_order(benchmark::State& s) { table_lists(s, {.jitter = 0.2f, .spurious = 0.2f, .shuffled = true}); }
void BM_spurious50_any_order(benchmark::State& s) { table_lists(s, {.jitter = 0.2f, .spurious = 0.5f, .shuffled = true}); }
void BM_missing30(benchmark::State& s) { table_lists(s, {.jitter = 0.2f, .missing = 0.3f}); }

// 349 true spots and 174 spurious ones mixed in, on the cylinder.
void BM_list_of_523(benchmark::State& state) {
  prepare(orient_test::table_crystals[1], "cylinder");
  const indexing_conditions_type cond;
  orient_tables tables;
  build_orient_tables(js.cell, js.spg, js.lauediff, cond, tables);
  orient_test::lcg rng(77u);
  const vorx::mat3f ub = orient_test::random_rotation(rng) * js.cell.BL_M;
  laue_ref_list_type spots;
  orient_test::to_spot_list(js.lauediff,
                            orient_test::observed_list(orient_test::true_pattern(js, ub), js.lauediff,
                                                       {.n_true = 349, .jitter = 0.2f, .spurious = 174.0f / 349.0f}, 5u),
                            spots);
  (void)find_orientation(tables, js.lauediff, spots, cond);
  orientation_found f;
  for (auto _ : state) {
    f = find_orientation(tables, js.lauediff, spots, cond);
    benchmark::DoNotOptimize(f.indexed);
  }
  state.counters["spots"] = spots.count;
  state.counters["indexed"] = f.indexed;
  state.counters["supported"] = f.supported ? 1 : 0;
}

// A first search with tables just built, on a list that only the wider
// search's rows by length orient (the monoclinic cell in back reflection):
// what a caller that keeps no tables pays for every search.
void BM_first_search_with_new_tables(benchmark::State& state) {
  prepare(orient_test::table_crystals[1], "flat back");
  const indexing_conditions_type cond;
  orient_test::lcg rng(1000u + 10u + 9u);
  vorx::mat3f ub{};
  for (int trial = 0; trial < 10; ++trial) ub = orient_test::random_rotation(rng) * js.cell.BL_M;
  laue_ref_list_type spots;
  orient_test::to_spot_list(
      js.lauediff, orient_test::observed_list(orient_test::true_pattern(js, ub), js.lauediff, {.jitter = 0.5f}, rng.state),
      spots);
  orientation_found f;
  for (auto _ : state) {
    orient_tables tables;
    build_orient_tables(js.cell, js.spg, js.lauediff, cond, tables);
    f = find_orientation(tables, js.lauediff, spots, cond);
    benchmark::DoNotOptimize(f.indexed);
  }
  state.counters["indexed"] = f.indexed;
  state.counters["wider"] = f.widened.empty() ? 0 : 1;
}

// "All Possible Rotations" with the dialog's defaults on the image of a
// pattern at spindle 30 and its threshold search's mask.
void BM_mask_all_rotations(benchmark::State& state) {
  prepare({"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f}, "cylinder");
  vorx::mat3f u{};
  vorx::set_rotation_matrix(vorx::vec3f{{70.0f, 300.0f, 150.0f}}, u);
  laue_diffractometer_type inst;
  std::vector<int32_t> image;
  orient_test::pattern_image(orient_test::true_pattern(js, vorx::matrix_rz(-30.0f, "D") * u * js.cell.BL_M),
                             js.lauediff, 0.4f, inst, image);
  std::vector<int8_t> pixels(image.size(), 0);
  peak_list_type peaks;
  peak_find_threshold(js.fnd_param, cimage_i32(image.data(), inst.np_v, inst.np_h),
                      mask_i8(pixels.data(), inst.np_v, inst.np_h), cexcl_u8(), peaks);
  orient_mask_input in;
  in.cell = &js.cell;
  in.spg = &js.spg;
  in.ldiff = &inst;
  in.mask = cmask_i8(pixels.data(), inst.np_v, inst.np_h);
  in.at.spindle = 30.0f;
  const indexing_conditions_type cond;
  mask_orientation_result r;
  for (auto _ : state) {
    std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
    r = orient_on_mask(cond, orn, in);
    benchmark::DoNotOptimize(r.u_angles);
  }
  state.counters["peaks"] = r.peaks;
  state.counters["indexed"] = r.indexed;
  state.counters["found"] = r.found ? 1 : 0;
}

BENCHMARK(BM_perfect)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_noise)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_spurious20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_spurious50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_spurious20_any_order)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_spurious50_any_order)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_missing30)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_list_of_523)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_first_search_with_new_tables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mask_all_rotations)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
