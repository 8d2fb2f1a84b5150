// The orientation searches on patterns of known crystals: the angle search
// with 30 spots (5 orienting, maxind 3) on a cubic and a monoclinic cell,
// with 100 spots and maxind 5, the building of the row tables, and the
// mask-overlap search over 0..360 on all three axes at resolution 30 on a
// full 4000 x 2000 mask. The mask search reports its time against a plain
// pass over the mask bytes (the least any search over the mask costs).
//
// Goals: 30 spots under 50 ms, 100 spots with maxind 5 under 0.5 s, the
// full mask search under 5 s, on one core.
//
// Last figures (shared 8-core machine under load, CPU time): cubic 30 spots
// 1.3 ms, monoclinic 30 spots 4.4 ms, monoclinic 100 spots maxind 5 102 ms,
// tables for maxind 5 64 ms, mask search over 0..360^3 247 ms (67 times a
// plain pass over the mask bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/reflections_utilities.hpp"

namespace {

using namespace tessaryne;

struct crystal {
  vorx::cell_type cell;
  vorx::space_group_type spg;
  laue_diffractometer_type inst;
};

crystal make_crystal(const char* group, float a, float b, float c, float beta) {
  crystal x;
  vorx::set_crystal_cell(vorx::vec3f{{a, b, c}}, vorx::vec3f{{90.0f, beta, 90.0f}}, x.cell);
  vorx::set_spacegroup(group, x.spg);
  init_laue_instrm(x.inst);
  x.inst.lambda_min = 0.8f;
  x.inst.lambda_max = 3.5f;
  x.inst.d_min = 0.9f;
  return x;
}

// The n spots of the lowest-index rows, jittered by +-0.1 mm.
laue_ref_list_type pattern(const crystal& x, const vorx::mat3f& ub, int32_t n) {
  const laue_spot_setup setup(x.inst);
  std::map<std::pair<long, long>, std::pair<int, laue_ref_type>> spots;
  for (int h = -8; h <= 8; ++h)
    for (int k = -8; k <= 8; ++k)
      for (int l = -8; l <= 8; ++l) {
        laue_ref_type r;
        init_laue_ref(r);
        r.indices = vorx::vec3f{{float(h), float(k), float(l)}};
        if (h == 0 && k == 0 && l == 0) continue;
        calc_laue_spot_xz_angles(setup, r, ub);
        if (r.status != 0 || vorx::hkl_absenti(vorx::vec3i{{h, k, l}}, x.spg)) continue;
        const int rank = std::abs(h) + std::abs(k) + std::abs(l);
        auto& e = spots[{std::lround(r.x * 100.0f), std::lround(r.z * 100.0f)}];
        if (e.first == 0 || rank < e.first) e = {rank, r};
      }
  std::vector<std::pair<int, laue_ref_type>> v;
  for (auto& [key, e] : spots) v.push_back(e);
  std::stable_sort(v.begin(), v.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  laue_ref_list_type list;
  allocate_laue_ref_list(list, std::min<int32_t>(n, static_cast<int32_t>(v.size())));
  uint32_t seed = 12345u;
  const auto jitter = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.2f;
  };
  for (int32_t i = 0; i < list.count; ++i) {
    laue_ref_type& s = list.reflections[static_cast<std::size_t>(i)];
    s.x = v[static_cast<std::size_t>(i)].second.x + jitter();
    s.z = v[static_cast<std::size_t>(i)].second.z + jitter();
    calc_spherical_angles_from_xz(x.inst, s, true);
  }
  return list;
}

vorx::mat3f orientation(const crystal& x) {
  vorx::mat3f u{};
  vorx::set_rotation_matrix(vorx::vec3f{{17.0f, 33.0f, 61.0f}}, u);
  return u * x.cell.BL_M;
}

void search(benchmark::State& state, const char* group, float a, float b, float c, float beta, int32_t nspots,
            int32_t maxind) {
  const crystal x = make_crystal(group, a, b, c, beta);
  const laue_ref_list_type spots = pattern(x, orientation(x), nspots);
  indexing_conditions_type cond;
  cond.norient = 5;
  cond.maxind = maxind;
  orient_tables t;
  build_orient_tables(x.cell, x.spg, x.inst, cond, t);
  orient_solution_list sol;
  std::string mess;
  for (auto _ : state) {
    get_orient_from_xz_spots(t, x.inst, spots, cond, sol, mess);
    benchmark::DoNotOptimize(sol.nsol);
  }
  state.counters["spots"] = spots.count;
  state.counters["indexed"] = sol.nsol > 0 ? sol.solution(sol.order[0]).nindexed : 0;
  state.counters["pairs"] = static_cast<double>(t.pairs.size());
}

void BM_search_cubic_30(benchmark::State& s) { search(s, "F m -3 m", 5.64f, 5.64f, 5.64f, 90.0f, 30, 3); }
void BM_search_monoclinic_30(benchmark::State& s) { search(s, "P 1 21/c 1", 5.1f, 8.2f, 9.3f, 104.0f, 30, 3); }
void BM_search_monoclinic_100_maxind5(benchmark::State& s) {
  search(s, "P 1 21/c 1", 5.1f, 8.2f, 9.3f, 104.0f, 100, 5);
}

void BM_tables_monoclinic_maxind5(benchmark::State& state) {
  const crystal x = make_crystal("P 1 21/c 1", 5.1f, 8.2f, 9.3f, 104.0f);
  indexing_conditions_type cond;
  cond.maxind = 5;
  orient_tables t;
  for (auto _ : state) {
    build_orient_tables(x.cell, x.spg, x.inst, cond, t);
    benchmark::DoNotOptimize(t.pairs.size());
  }
}

void BM_f_a_orient_full_range(benchmark::State& state) {
  crystal x = make_crystal("F m -3 m", 5.64f, 5.64f, 5.64f, 90.0f);
  const int32_t rows = x.inst.np_v, cols = x.inst.np_h;
  std::vector<int8_t> pixels(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
  const mask_i8 m(pixels.data(), rows, cols);
  const laue_ref_list_type spots = pattern(x, orientation(x), 200);
  for (const laue_ref_type& r : spots.reflections) {
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(x.inst, r.x, r.z, px, pz);
    const int32_t cx = static_cast<int32_t>(std::lround(px)), cz = static_cast<int32_t>(std::lround(pz));
    for (int32_t i = cz - 2; i <= cz + 2; ++i)
      for (int32_t j = cx - 2; j <= cx + 2; ++j)
        if (m.inside(i, j)) m.at(i, j) = mask_peak;
  }
  orient_mask_input in;
  in.cell = &x.cell;
  in.spg = &x.spg;
  in.ldiff = &x.inst;
  in.mask = m;
  const indexing_conditions_type cond;
  double plain = 0.0, full = 0.0;
  for (auto _ : state) {
    std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
    float ax = 0.0f, ay = 0.0f, az = 0.0f;
    bool ok = false;
    const auto t0 = std::chrono::steady_clock::now();
    f_a_orient(cond, orn, in, ax, ay, az, ok);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ax);
    // The limit: one plain pass over the same mask bytes.
    const auto marks = std::count_if(pixels.begin(), pixels.end(), [](int8_t v) { return v != 0; });
    benchmark::DoNotOptimize(marks);
    const auto t2 = std::chrono::steady_clock::now();
    full += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio_to_plain_pass"] = plain > 0.0 ? full / plain : 0.0;
}

BENCHMARK(BM_search_cubic_30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_search_monoclinic_30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_search_monoclinic_100_maxind5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tables_monoclinic_maxind5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_f_a_orient_full_range)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
