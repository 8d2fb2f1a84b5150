// The orientation searches: on the lists of the orientation table test
// (seven crystal classes on four detectors, ten orientations each):
// perfect, noisy, with 20 % and 50 % spurious spots in and out of intensity
// order, with spots missing; a 523-spot list, a third of it spurious; the
// building of the wider search's tables; the search by angles on the lists
// where a wrong answer looks most like the crystal (pseudo-symmetric cells,
// the spots of one zone); and the full scan ("All Possible Rotations",
// every angle by 1 degree at resolution 30) and the turn about a nodal spot
// on images of realistic patterns: seven crystals among them pseudo-
// symmetric and long cells, on the three detectors at spindle 30, chi 20,
// phi 40, hundreds of peaks with a fifth of them spurious, as the threshold
// search finds them; the full scan on lists of two grains.
//
// Each table benchmark reports the mean and the worst search, the tables
// (wider ones included) built beforehand, as a caller that keeps them
// between searches has them. The image benchmarks report the median and the
// worst search, how many it found and how many of those are wrong, the
// median against the other Laue program's indexing on real peak lists
// (x_peer: its median of 1.8 s, what a user of both waits), and against the
// least work that stands behind an answer once it is known: the judge of
// the true orientation alone on the same peaks (its fit, chance and twin
// laws), timed after each search (x_limit).
//
// Goals: every search within 2 s; the full scan within the other program's
// median (x_peer below 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_limit.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/orientation/turn_vote_kernels.hpp"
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

// The median the other Laue program's indexing takes on real peak lists.
constexpr double peer_median_s = 1.8;

double median_of(std::vector<double> v) { return bench_limit::paired::median(std::move(v)); }

// The search by angles on the lists of pseudo-symmetric cells (exact,
// noisy, spurious) and on the spots of one zone.
void BM_angle_search_adverse(benchmark::State& state) {
  const orient_test::crystal_case cells[] = {
      {"C 1 2/c 1", 9.70f, 8.90f, 5.25f, 90.0f, 90.3f, 90.0f},
      {"C 1 2/c 1", 5.30f, 9.10f, 9.70f, 90.0f, 123.0f, 90.0f},
      {"P 4 m m", 3.992f, 3.992f, 4.036f, 90.0f, 90.0f, 90.0f},
      {"P 21 21 21", 25.0f, 15.0f, 30.5f, 90.0f, 90.0f, 90.0f},
  };
  struct one_case {
    std::shared_ptr<orient_tables> tables;
    laue_diffractometer_type inst;
    laue_ref_list_type spots;
    vorx::mat3f truth{};
  };
  std::vector<one_case> cases;
  const indexing_conditions_type cond;
  const goniometer_setting at{30.0f, 20.0f, 40.0f};
  for (const auto& crystal : cells)
    for (const char* detector : {"cylinder", "flat forward", "flat back"}) {
      prepare(crystal, detector);
      auto tables = std::make_shared<orient_tables>();
      build_orient_tables(js.cell, js.spg, js.lauediff, cond, *tables);
      orient_test::lcg rng(4242u + static_cast<uint64_t>(&crystal - cells));
      for (const orient_test::list_recipe recipe :
           {orient_test::list_recipe{}, {.jitter = 0.2f}, {.jitter = 0.2f, .spurious = 0.3f}})
        for (int trial = 0; trial < 3; ++trial) {
          const vorx::mat3f lab = goniometer_rotation(at) * orient_test::random_rotation(rng) * js.cell.BL_M;
          one_case c{tables, js.lauediff, {}, lab};
          orient_test::to_spot_list(
              c.inst, orient_test::observed_list(orient_test::true_pattern(js, lab), c.inst, recipe, rng.state), c.spots);
          cases.push_back(std::move(c));
        }
      // The twenty strongest spots of zones of the crystal.
      for (const auto& zone : {std::array<int32_t, 3>{1, 0, 0}, {1, 1, 0}, {0, 1, 1}}) {
        const vorx::mat3f lab = goniometer_rotation(at) * orient_test::random_rotation(rng) * js.cell.BL_M;
        const int32_t uvw[3] = {zone[0], zone[1], zone[2]};
        const auto list = orient_test::zone_pattern(js, lab, uvw, 20);
        if (list.size() < 9) continue;
        one_case c{tables, js.lauediff, {}, lab};
        orient_test::to_spot_list(c.inst, list, c.spots);
        cases.push_back(std::move(c));
      }
      for (const one_case& c : cases)
        if (c.tables == tables) (void)find_orientation(*c.tables, c.inst, c.spots, cond);
    }
  std::vector<double> ms;
  int32_t sure = 0, wrong = 0;
  for (auto _ : state) {
    for (const one_case& c : cases) {
      const double t0 = bench_limit::now(false);
      const orientation_found f = find_orientation(*c.tables, c.inst, c.spots, cond);
      ms.push_back(1e3 * (bench_limit::now(false) - t0));
      if (!f.supported) continue;
      ++sure;
      wrong += laue_misorientation(*c.tables, f.solutions.ranked(1).ub.m, c.truth) > 0.2f ? 1 : 0;
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["lists"] = static_cast<double>(cases.size());
  state.counters["mean_ms"] = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
  state.counters["worst_ms"] = *std::max_element(ms.begin(), ms.end());
  state.counters["sure"] = sure / runs;
  state.counters["wrong"] = wrong / runs;
}

// The images of realistic patterns: each crystal's pattern on the
// detector's coarse copy with spurious spots as bright as its own on a
// fifth of them, and the threshold search's mask and peaks.
struct imaged_case {
  std::string name;
  vorx::cell_type cell;
  vorx::space_group_type spg;
  laue_diffractometer_type inst;
  std::vector<int32_t> image;
  std::vector<int8_t> pixels;
  peak_list_type peaks;
  goniometer_setting at;
  vorx::mat3f u{};
  std::shared_ptr<orient_tables> tables;
  int32_t nodal_row = 0, nodal_col = 0;  // the brightest spot of a row of indices up to 1
};

std::vector<imaged_case> imaged_cases() {
  const orient_test::crystal_case crystals[] = {
      {"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f},
      {"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f},
      {"P -1", 5.2f, 6.3f, 7.4f, 82.0f, 95.0f, 103.0f},
      {"C 1 2/c 1", 9.70f, 8.90f, 5.25f, 90.0f, 90.3f, 90.0f},
      {"P 4 m m", 3.992f, 3.992f, 4.036f, 90.0f, 90.0f, 90.0f},
      {"P 21 21 21", 25.0f, 15.0f, 30.5f, 90.0f, 90.0f, 90.0f},
      {"P 1 21 1", 40.0f, 22.0f, 31.0f, 90.0f, 97.0f, 90.0f},
  };
  std::vector<imaged_case> out;
  const indexing_conditions_type cond;
  orient_test::lcg rng(2024u);
  for (const auto& crystal : crystals)
    for (const char* detector : {"cylinder", "flat forward", "flat back"}) {
      prepare(crystal, detector);
      imaged_case c;
      c.name = std::string(crystal.group) + " on the " + detector;
      c.cell = js.cell;
      c.spg = js.spg;
      c.at = {30.0f, 20.0f, 40.0f};
      c.u = orient_test::random_rotation(rng);
      std::vector<orient_test::pattern_spot> truth =
          orient_test::true_pattern(js, goniometer_rotation(c.at) * c.u * js.cell.BL_M);
      if (truth.size() > 300) truth.resize(300);
      const float inside = 0.9f;  // of the detector's extent, off its edges
      const std::size_t spurious = truth.size() / 5;
      for (std::size_t k = 0; k < spurious; ++k) {
        orient_test::pattern_spot s;
        const laue_diffractometer_type& d = js.lauediff;
        s.x = rng.uniform(inside * d.x_min, inside * d.x_max) - d.shift_x;
        s.z = rng.uniform(inside * d.z_min, inside * d.z_max) - d.shift_z;
        s.intensity = truth[static_cast<std::size_t>(rng.uniform(0.0f, static_cast<float>(truth.size()) - 0.01f))].intensity;
        truth.push_back(s);
      }
      std::stable_sort(truth.begin(), truth.end(),
                       [](const auto& p, const auto& q) { return p.intensity > q.intensity; });
      orient_test::pattern_image(truth, js.lauediff, 0.4f, c.inst, c.image);
      c.pixels.assign(c.image.size(), 0);
      peak_find_threshold(js.fnd_param, cimage_i32(c.image.data(), c.inst.np_v, c.inst.np_h),
                          mask_i8(c.pixels.data(), c.inst.np_v, c.inst.np_h), cexcl_u8(), c.peaks);
      c.tables = std::make_shared<orient_tables>();
      build_orient_tables(c.cell, c.spg, c.inst, cond, *c.tables, false);
      // The nodal spot: js.ref_lst holds the reflections of the pattern.
      float best = -1.0f;
      for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
        const laue_ref_type& r = js.ref_lst.reflection(k);
        const float m = std::max({std::fabs(r.indices[0]), std::fabs(r.indices[1]), std::fabs(r.indices[2])});
        if (!(m > 0.0f) || r.int_calc <= best) continue;
        bool low = true;
        for (int i = 0; i < 3; ++i) low = low && std::fabs(r.indices[i] / m - std::round(r.indices[i] / m)) < 1e-4f;
        float px = 0.0f, pz = 0.0f;
        mil_to_pix(c.inst, r.x, r.z, px, pz);
        if (!low || px < 3.0f || pz < 3.0f || px > static_cast<float>(c.inst.np_h - 3) ||
            pz > static_cast<float>(c.inst.np_v - 3))
          continue;
        best = r.int_calc;
        c.nodal_col = static_cast<int32_t>(std::lround(px));
        c.nodal_row = static_cast<int32_t>(std::lround(pz));
      }
      out.push_back(std::move(c));
    }
  return out;
}

// One mask search on every image, its limit after each: the judge of the
// truth alone on the image's peaks.
template <class search_fn>
void mask_searches(benchmark::State& state, bool nodal, search_fn&& search) {
  std::vector<imaged_case> cases = imaged_cases();
  const indexing_conditions_type cond;
  bench_limit::paired pairs;
  std::vector<double> seconds;
  int32_t found = 0, wrong = 0;
  double peaks = 0.0;
  for (auto _ : state) {
    for (imaged_case& c : cases) {
      if (nodal && c.nodal_row == 0) continue;
      std::vector<int8_t> pixels = c.pixels;
      if (nodal) pixels[static_cast<std::size_t>(c.nodal_col - 1) * static_cast<std::size_t>(c.inst.np_v) +
                        static_cast<std::size_t>(c.nodal_row - 1)] = mask_selected;
      orient_mask_input in;
      in.cell = &c.cell;
      in.spg = &c.spg;
      in.ldiff = &c.inst;
      in.mask = cmask_i8(pixels.data(), c.inst.np_v, c.inst.np_h);
      in.counts = cimage_i32(c.image.data(), c.inst.np_v, c.inst.np_h);
      in.at = c.at;
      mask_orientation_result r;
      pairs.kernel([&] { r = search(cond, in); });
      seconds.push_back(pairs.kernels.back());
      peaks += r.peaks;
      const vorx::mat3f truth = goniometer_rotation(c.at) * c.u * c.cell.BL_M;
      state.PauseTiming();
      const laue_ref_list_type spots = spots_of_peaks(c.inst, c.peaks);
      const vorx::mat3f candidates[1] = {truth};
      pairs.limit([&] { benchmark::DoNotOptimize(judge_orientations(*c.tables, c.inst, spots, cond, candidates, 1).indexed); });
      state.ResumeTiming();
      if (!r.found) continue;
      ++found;
      vorx::mat3f uf{};
      vorx::set_rotation_matrix(r.u_angles, uf);
      wrong += laue_misorientation(*c.tables, uf * c.cell.BL_M, c.u * c.cell.BL_M) > 0.2f ? 1 : 0;
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  const double median = median_of(seconds);
  state.counters["images"] = static_cast<double>(seconds.size()) / runs;
  state.counters["peaks"] = peaks / static_cast<double>(seconds.size());
  state.counters["median_s"] = median;
  state.counters["worst_s"] = *std::max_element(seconds.begin(), seconds.end());
  state.counters["found"] = found / runs;
  state.counters["wrong"] = wrong / runs;
  state.counters["x_peer"] = median / peer_median_s;
  pairs.report(state);
}

void BM_full_scan_realistic(benchmark::State& state) {
  mask_searches(state, false, [](const indexing_conditions_type& cond, const orient_mask_input& in) {
    std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
    return orient_on_mask(cond, orn, in);
  });
}

void BM_nodal_realistic(benchmark::State& state) {
  mask_searches(state, true, [](const indexing_conditions_type& cond, const orient_mask_input& in) {
    return orient_about_nodal(cond, {-1, 1, -1, 1, -1, 1, 300}, in);
  });
}

// The long cells, 25 x 15 x 30.5 A and 40 x 22 x 31 A, on the cylinder and
// both plates at spindle 30, chi 20, phi 40: the lists where the rows about
// each spot lie closest and the searches have the most rows to go through.
const orient_test::crystal_case long_cells[] = {
    {"P 21 21 21", 25.0f, 15.0f, 30.5f, 90.0f, 90.0f, 90.0f},
    {"P 1 21 1", 40.0f, 22.0f, 31.0f, 90.0f, 97.0f, 90.0f},
};
const char* const long_detectors[] = {"cylinder", "flat forward", "flat back"};
constexpr goniometer_setting long_setting{30.0f, 20.0f, 40.0f};

// Each search's median and worst, how many it called sure and how many of
// those are wrong, the median against the other program's and each search
// paired with the judge of the truth alone on the same spots (x_limit).
// Lists over the goal of 2 s are named on the standard error; with
// ORIENT_BENCH_EACH set, every list is, with its answer (to hold two builds'
// answers list by list); with ORIENT_BENCH_ONLY set, only the lists whose
// names hold it are searched.
struct long_tally {
  bench_limit::paired pairs;
  int32_t sure = 0, wrong = 0;
  bool each = std::getenv("ORIENT_BENCH_EACH") != nullptr;
  void add(const std::string& name, double seconds, bool supported, float off, const std::string& detail = {}) {
    if (seconds > 2.0) std::fprintf(stderr, "over 2 s: %s, %.2f s%s\n", name.c_str(), seconds, supported ? ", sure" : "");
    if (each)
      std::fprintf(stderr, "list: %s | %.4f s | %s | off %.3f%s\n", name.c_str(), seconds, supported ? "sure" : "not sure",
                   supported ? off : 0.0f, detail.c_str());
    if (!supported) return;
    ++sure;
    wrong += off > 0.2f ? 1 : 0;
  }
  void report(benchmark::State& state) const {
    state.SetLabel(std::string("turn votes and spot rows: ") + turn_vote_kernels_for_machine().name);
    const auto runs = static_cast<double>(state.iterations());
    const double median = median_of(pairs.kernels);
    state.counters["lists"] = static_cast<double>(pairs.kernels.size()) / runs;
    state.counters["median_s"] = median;
    state.counters["worst_s"] = *std::max_element(pairs.kernels.begin(), pairs.kernels.end());
    state.counters["sure"] = sure / runs;
    state.counters["wrong"] = wrong / runs;
    state.counters["x_peer"] = median / peer_median_s;
    pairs.report(state);
  }
};

template <class cases_type>
void only_named(cases_type& cases) {
  if (const char* only = std::getenv("ORIENT_BENCH_ONLY"))
    std::erase_if(cases, [&](const auto& c) { return c.name.find(only) == std::string::npos; });
}

// The search by angles on 30 spots of each long cell, exact and with 30 %
// spurious spots, under the conditions asked for, an exhaustive search, a
// maximum index of 5 and of 8, and both.
void BM_long_cells_angle_search(benchmark::State& state) {
  struct one_case {
    std::string name;
    std::shared_ptr<orient_tables> tables;
    laue_diffractometer_type inst;
    laue_ref_list_type spots;
    indexing_conditions_type cond;
    vorx::mat3f truth{};
  };
  std::vector<one_case> cases;
  for (const auto& crystal : long_cells)
    for (const char* detector : long_detectors) {
      prepare(crystal, detector);
      orient_test::lcg rng(5150u + static_cast<uint64_t>(&crystal - long_cells));
      std::vector<std::pair<std::string, laue_ref_list_type>> lists;
      std::vector<vorx::mat3f> truths;
      for (int trial = 0; trial < 8; ++trial) {
        const vorx::mat3f lab = goniometer_rotation(long_setting) * orient_test::random_rotation(rng) * js.cell.BL_M;
        for (const auto& [what, recipe] : {std::pair<const char*, orient_test::list_recipe>{"exact", {}},
                                           {"30 % spurious", {.jitter = 0.2f, .spurious = 0.3f}}}) {
          laue_ref_list_type spots;
          orient_test::to_spot_list(js.lauediff,
                                    orient_test::observed_list(orient_test::true_pattern(js, lab), js.lauediff, recipe, rng.state),
                                    spots);
          lists.push_back({std::string(what) + " " + std::to_string(trial), std::move(spots)});
          truths.push_back(lab);
        }
      }
      for (const int32_t maxind : {3, 5, 8}) {
        indexing_conditions_type cond;
        cond.maxind = maxind;
        auto tables = std::make_shared<orient_tables>();
        build_orient_tables(js.cell, js.spg, js.lauediff, cond, *tables);
        for (const int32_t exhaust : {0, 1}) {
          cond.exhaust = exhaust;
          for (std::size_t k = 0; k < lists.size(); ++k) {
            one_case c{std::string(crystal.group) + " on the " + detector + ", maxind " + std::to_string(maxind) +
                           ", exhaust " + std::to_string(exhaust) + ", " + lists[k].first,
                       tables, js.lauediff, lists[k].second, cond, truths[k]};
            cases.push_back(std::move(c));
          }
        }
        // The wider tables, built by the first search that needs them.
        (void)find_orientation(*tables, js.lauediff, lists.front().second, cond);
      }
    }
  long_tally tally;
  only_named(cases);
  for (auto _ : state)
    for (const one_case& c : cases) {
      orientation_found f;
      tally.pairs.kernel([&] { f = find_orientation(*c.tables, c.inst, c.spots, c.cond); });
      state.PauseTiming();
      const vorx::mat3f candidates[1] = {c.truth};
      tally.pairs.limit([&] { benchmark::DoNotOptimize(judge_orientations(*c.tables, c.inst, c.spots, c.cond, candidates, 1).indexed); });
      state.ResumeTiming();
      // What the search answered beyond its verdict: the count, the fit, the
      // candidates tried, the message and the first solution's angles, so
      // that two builds' answers can be held side by side list by list.
      std::string detail = " | " + std::to_string(f.indexed) + " indexed, rms " + std::to_string(f.rms) + ", " +
                           std::to_string(f.candidates) + " candidates, " + std::to_string(f.solutions.nsol) +
                           " solutions |" + f.message;
      if (f.solutions.nsol > 0) {
        const auto& a = f.solutions.ranked(1).angles.deg;
        char first[80];
        std::snprintf(first, sizeof first, " | first %.4f %.4f %.4f", a[0], a[1], a[2]);
        detail += first;
      }
      tally.add(c.name, tally.pairs.kernels.back(), f.supported,
                f.supported ? laue_misorientation(*c.tables, f.solutions.ranked(1).ub.m, c.truth) : 0.0f, detail);
    }
  tally.report(state);
}

// "All Possible Rotations" with the dialog's defaults on masks of one
// marked pixel per spot, without counts (a peak list from elsewhere): the
// 200 strongest spots of each long cell and 60 spurious ones, with the
// maximum index of the conditions (3) and raised to 5 and 8.
void BM_long_cells_full_scan_one_pixel(benchmark::State& state) {
  struct one_case {
    std::string name;
    vorx::cell_type cell;
    vorx::space_group_type spg;
    laue_diffractometer_type inst;
    std::vector<int8_t> pixels;
    laue_ref_list_type spots;  // the mask's peaks, for the judge of the truth
    std::shared_ptr<orient_tables> tables;
    indexing_conditions_type cond;
    vorx::mat3f u{};
  };
  std::vector<one_case> cases;
  for (const auto& crystal : long_cells)
    for (const char* detector : long_detectors) {
      prepare(crystal, detector);
      orient_test::lcg rng(6160u + static_cast<uint64_t>(&crystal - long_cells));
      for (int trial = 0; trial < 2; ++trial) {
        const vorx::mat3f u = orient_test::random_rotation(rng);
        const auto list =
            orient_test::observed_list(orient_test::true_pattern(js, goniometer_rotation(long_setting) * u * js.cell.BL_M),
                                       js.lauediff, {.n_true = 200, .spurious = 0.3f}, rng.state);
        for (const int32_t maxind : {3, 5, 8}) {
          one_case c;
          c.name = std::string(crystal.group) + " on the " + detector + ", maxind " + std::to_string(maxind) + ", " +
                   std::to_string(trial);
          c.cell = js.cell;
          c.spg = js.spg;
          c.inst = js.lauediff;
          orient_test::spots_mask(js.lauediff, list, c.pixels);
          orient_test::to_spot_list(js.lauediff, list, c.spots);
          c.cond.maxind = maxind;
          c.tables = std::make_shared<orient_tables>();
          build_orient_tables(c.cell, c.spg, c.inst, c.cond, *c.tables, false);
          c.u = u;
          cases.push_back(std::move(c));
        }
      }
    }
  long_tally tally;
  only_named(cases);
  for (auto _ : state)
    for (one_case& c : cases) {
      orient_mask_input in;
      in.cell = &c.cell;
      in.spg = &c.spg;
      in.ldiff = &c.inst;
      in.mask = cmask_i8(c.pixels.data(), c.inst.np_v, c.inst.np_h);
      in.at = long_setting;
      mask_orientation_result r;
      tally.pairs.kernel([&] {
        std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
        r = orient_on_mask(c.cond, orn, in);
      });
      state.PauseTiming();
      const vorx::mat3f truth = goniometer_rotation(long_setting) * c.u * c.cell.BL_M;
      const vorx::mat3f candidates[1] = {truth};
      tally.pairs.limit([&] { benchmark::DoNotOptimize(judge_orientations(*c.tables, c.inst, c.spots, c.cond, candidates, 1).indexed); });
      state.ResumeTiming();
      vorx::mat3f uf{};
      vorx::set_rotation_matrix(r.u_angles, uf);
      tally.add(c.name, tally.pairs.kernels.back(), r.found,
                r.found ? laue_misorientation(*c.tables, uf * c.cell.BL_M, c.u * c.cell.BL_M) : 0.0f);
    }
  tally.report(state);
}

// "All Possible Rotations" with the dialog's defaults on the two-grain
// lists (155 spots of silicon, any of its pattern's, with 55 of a copper
// grain mixed in, and the silicon spots alone; eight orientations), masks
// of one marked pixel per spot: each search's median and worst, how many
// it found, how many of those are wrong, and each paired with the judge of
// the truth alone on the same spots (x_limit).
void BM_full_scan_two_grains(benchmark::State& state) {
  struct one_case {
    std::string name;
    std::vector<int8_t> pixels;
    laue_ref_list_type spots;
    vorx::mat3f u{};
  };
  std::vector<one_case> cases;
  for (uint64_t which = 0; which < 8; ++which) {
    const orient_test::two_grain_list l = orient_test::two_grains(js, which);
    for (const auto* list : {&l.both, &l.si_alone}) {
      one_case c;
      c.name = "orientation " + std::to_string(which) + ", " + std::to_string(list->size()) + " spots";
      orient_test::spots_mask(js.lauediff, *list, c.pixels);
      orient_test::to_spot_list(js.lauediff, *list, c.spots);
      c.u = l.u_si;
      cases.push_back(std::move(c));
    }
  }
  orient_tables tables;
  build_orient_tables(js.cell, js.spg, js.lauediff, {}, tables, false);
  long_tally tally;
  only_named(cases);
  const indexing_conditions_type cond;
  for (auto _ : state)
    for (one_case& c : cases) {
      orient_mask_input in;
      in.cell = &js.cell;
      in.spg = &js.spg;
      in.ldiff = &js.lauediff;
      in.mask = cmask_i8(c.pixels.data(), js.lauediff.np_v, js.lauediff.np_h);
      mask_orientation_result r;
      tally.pairs.kernel([&] {
        std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
        r = orient_on_mask(cond, orn, in);
      });
      state.PauseTiming();
      const vorx::mat3f candidates[1] = {c.u * js.cell.BL_M};
      tally.pairs.limit([&] { benchmark::DoNotOptimize(judge_orientations(tables, js.lauediff, c.spots, cond, candidates, 1).indexed); });
      state.ResumeTiming();
      vorx::mat3f uf{};
      vorx::set_rotation_matrix(r.u_angles, uf);
      tally.add(c.name, tally.pairs.kernels.back(), r.found,
                r.found ? laue_misorientation(tables, uf * js.cell.BL_M, c.u * js.cell.BL_M) : 0.0f);
    }
  tally.report(state);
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
BENCHMARK(BM_angle_search_adverse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_full_scan_realistic)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_nodal_realistic)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_long_cells_angle_search)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_long_cells_full_scan_one_pixel)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_full_scan_two_grains)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
