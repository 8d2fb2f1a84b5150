// The orientation search over a table of simulated patterns: seven crystal
// classes on four detectors, ten random orientations each, and the lists a
// user meets (perfect, noisy, with spurious spots in and out of intensity
// order, with spots missing, and the threshold search's own peaks). Each
// result is held against the known truth and counted as right, refused
// (with its reason) or wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "orientation_fixtures.hpp"
#include "peaks/peak_search.hpp"
#include "tests/laue/test_job.hpp"

namespace {

using namespace tessaryne;
using orient_test::list_recipe;

struct input_kind {
  const char* name;
  list_recipe recipe;
  bool peak_search = false;
};

const input_kind kinds[] = {
    {"perfect", {}},
    {"noise 0.5 mm", {.jitter = 0.5f}},
    {"20 % spurious", {.jitter = 0.2f, .spurious = 0.2f}},
    {"50 % spurious", {.jitter = 0.2f, .spurious = 0.5f}},
    {"20 % spurious, any order", {.jitter = 0.2f, .spurious = 0.2f, .shuffled = true}},
    {"50 % spurious, any order", {.jitter = 0.2f, .spurious = 0.5f, .shuffled = true}},
    {"30 % missing", {.jitter = 0.2f, .missing = 0.3f}},
    {"peak search", {}, true},
};

struct tally {
  int right = 0, refused = 0, wrong = 0;
  double worst_ms = 0.0, sum_ms = 0.0, worst_err = 0.0;
};

TEST(OrientationTable, Baseline) {
  const bool verbose = std::getenv("ORIENT_TABLE_VERBOSE") != nullptr;
  std::vector<tally> totals(std::size(kinds));
  for (const auto& crystal : orient_test::table_crystals)
    for (const char* detector : orient_test::table_detectors) {
      orient_test::load_crystal(js, crystal);
      orient_test::make_detector(detector, js.lauediff);
      reflection_generation(js, false);
      for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
      indexing_conditions_type cond;
      orient_tables tables;
      build_orient_tables(js.cell, js.spg, js.lauediff, cond, tables);
      ASSERT_TRUE(tables.ok) << tables.message;
      orient_test::lcg rng(1000u + static_cast<uint64_t>(&crystal - orient_test::table_crystals) * 10u +
                           static_cast<uint64_t>(std::string_view(detector).size()));
      for (int trial = 0; trial < 10; ++trial) {
        const vorx::mat3f u = orient_test::random_rotation(rng);
        const vorx::mat3f ub = u * js.cell.BL_M;
        const std::vector<orient_test::pattern_spot> truth = orient_test::true_pattern(js, ub);
        for (std::size_t kk = 0; kk < std::size(kinds); ++kk) {
          const input_kind& kind = kinds[kk];
          laue_ref_list_type spots;
          laue_diffractometer_type inst = js.lauediff;
          if (kind.peak_search) {
            std::vector<int32_t> image;
            orient_test::pattern_image(truth, js.lauediff, 1.0f, inst, image);
            std::vector<int8_t> mask(image.size(), 0);
            peak_list_type peaks;
            peak_find_threshold(js.fnd_param, cimage_i32(image.data(), inst.np_v, inst.np_h),
                                mask_i8(mask.data(), inst.np_v, inst.np_h), cexcl_u8(), peaks);
            std::vector<orient_test::pattern_spot> list;
            for (int32_t k = 0; k < std::min(peaks.n, 30); ++k) {
              orient_test::pattern_spot s;
              pix_to_mil(inst, peaks.peak[static_cast<std::size_t>(k)].pos[1], peaks.peak[static_cast<std::size_t>(k)].pos[0], s.x, s.z);
              s.intensity = peaks.peak[static_cast<std::size_t>(k)].intensity;
              list.push_back(s);
            }
            orient_test::to_spot_list(inst, list, spots);
          } else {
            orient_test::to_spot_list(js.lauediff, orient_test::observed_list(truth, js.lauediff, kind.recipe, rng.state), spots);
          }
          const auto t0 = std::chrono::steady_clock::now();
          const orientation_found f = find_orientation(tables, inst, spots, cond);
          const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
          const orient_solution_list& sol = f.solutions;
          tally& t = totals[kk];
          t.sum_ms += ms;
          t.worst_ms = std::max(t.worst_ms, ms);
          const float err = sol.nsol > 0 ? laue_misorientation(tables, sol.solution(sol.order[0]).ub, ub) : 999.0f;
          const float err2 = sol.nsol > 1 ? laue_misorientation(tables, sol.solution(sol.order[1]).ub, ub) : 999.0f;
          const bool found = f.supported;
          if (!found) ++t.refused;
          else if (err < 0.1f) { ++t.right; t.worst_err = std::max(t.worst_err, double(err)); }
          else ++t.wrong;
          if (verbose && !f.supported && kk == 0) {
            const char* names[] = {"ang_min 10", "norient 8", "maxind 5", "norient 8 ang_min 10"};
            for (int w = 0; w < 4; ++w) {
              indexing_conditions_type c2 = cond;
              if (w == 0 || w == 3) c2.ang_min = 10.0f;
              if (w == 1 || w == 3) c2.norient = 8;
              if (w == 2) c2.maxind = 5;
              orient_tables t2;
              const auto a0 = std::chrono::steady_clock::now();
              build_orient_tables(js.cell, js.spg, js.lauediff, c2, t2);
              const orientation_found f2 = find_orientation(t2, inst, spots, c2);
              const double ms2 = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a0).count();
              const float e2 = f2.solutions.nsol > 0 ? laue_misorientation(tables, f2.solutions.solution(1).ub, ub) : 999.0f;
              std::printf("     widen %-22s k1=%3d %s err=%8.3f %6.1f ms %s\n", names[w], f2.indexed, f2.supported ? "OK" : "--", e2, ms2, f2.message.c_str());
            }
          }
          if (verbose && found && err >= 0.1f && err < 1.0f) {
            vorx::mat3f ub_t = ub;
            const orientation_check chk = refine_on_spots(tables, inst, spots, cond, ub_t);
            std::printf("     from the truth: idx %d rms %.3f err %.4f\n", chk.indexed, chk.rms, laue_misorientation(tables, ub_t, ub));
          }
          if (verbose)
            std::printf("%-12s %-13s %d %-26s n=%3d k1=%3d k2=%3d ch=%5.1f rms=%.3f err=%8.4f err2=%8.3f C=%6lld %6.1fms %s %s\n", crystal.group, detector, trial,
                        kind.name, spots.count, f.indexed, f.runner_up, f.chance, f.rms, err, err2, (long long)f.candidates, ms, f.supported ? "OK" : "--", f.message.c_str());
        }
      }
    }
  for (std::size_t kk = 0; kk < std::size(kinds); ++kk)
    std::printf("%-26s right %3d refused %3d wrong %3d  mean %.2f ms worst %.1f ms worst right err %.4f\n", kinds[kk].name,
                totals[kk].right, totals[kk].refused, totals[kk].wrong, totals[kk].sum_ms / 280.0, totals[kk].worst_ms, totals[kk].worst_err);
}

}  // namespace
