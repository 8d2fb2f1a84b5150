// The orientation search over a table of simulated patterns: seven crystal
// classes on four detectors, ten random orientations each (fixed seeds), for
// each kind of list a user meets: perfect, noisy, with spurious spots in and
// out of intensity order, with spots missing, and the threshold search's own
// peaks from an image. Each result is held against the known truth and
// counted as right, refused (with its reason) or wrong; a wrong orientation
// reported as found fails the kind at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
  int32_t least_right;  // of the 280 patterns
  bool peak_search = false;
};

void PrintTo(const input_kind& k, std::ostream* os) { *os << k.name; }

const input_kind kinds[] = {
    {"perfect", {}, 275},
    {"noise", {.jitter = 0.5f}, 275},
    {"spurious20", {.jitter = 0.2f, .spurious = 0.2f}, 260},
    {"spurious50", {.jitter = 0.2f, .spurious = 0.5f}, 260},
    {"spurious20_any_order", {.jitter = 0.2f, .spurious = 0.2f, .shuffled = true}, 260},
    {"spurious50_any_order", {.jitter = 0.2f, .spurious = 0.5f, .shuffled = true}, 260},
    {"missing30", {.jitter = 0.2f, .missing = 0.3f}, 260},
    {"peak_search", {}, 250, true},
};

// The threshold search's strongest peaks on an image of the pattern, on the
// image's coarse copy of the instrument.
void peak_search_list(const std::vector<orient_test::pattern_spot>& truth, laue_diffractometer_type& inst,
                      laue_ref_list_type& spots) {
  std::vector<int32_t> image;
  orient_test::pattern_image(truth, js.lauediff, 1.0f, inst, image);
  std::vector<int8_t> mask(image.size(), 0);
  peak_list_type peaks;
  peak_find_threshold(js.fnd_param, cimage_i32(image.data(), inst.np_v, inst.np_h),
                      mask_i8(mask.data(), inst.np_v, inst.np_h), cexcl_u8(), peaks);
  std::vector<orient_test::pattern_spot> list;
  for (int32_t k = 0; k < std::min(peaks.n, 30); ++k) {
    const peak_type& pk = peaks.peak[static_cast<std::size_t>(k)];
    orient_test::pattern_spot s;
    pix_to_mil(inst, pk.pos[1], pk.pos[0], s.x, s.z);
    s.intensity = pk.intensity;
    list.push_back(s);
  }
  orient_test::to_spot_list(inst, list, spots);
}

class OrientationTable : public ::testing::TestWithParam<input_kind> {};

TEST_P(OrientationTable, RightOrRefusedNeverWrong) {
  const input_kind& kind = GetParam();
  int32_t right = 0, refused = 0;
  std::vector<float> errors;
  std::string refusals;
  for (const auto& crystal : orient_test::table_crystals)
    for (const char* detector : orient_test::table_detectors) {
      orient_test::load_crystal(js, crystal);
      orient_test::make_detector(detector, js.lauediff);
      reflection_generation(js, false);
      for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
      const indexing_conditions_type cond;
      orient_tables tables;
      build_orient_tables(js.cell, js.spg, js.lauediff, cond, tables);
      ASSERT_TRUE(tables.ok) << tables.message;
      orient_test::lcg rng(1000u + static_cast<uint64_t>(&crystal - orient_test::table_crystals) * 10u +
                           static_cast<uint64_t>(std::string_view(detector).size()));
      for (int trial = 0; trial < 10; ++trial) {
        const vorx::mat3f ub = orient_test::random_rotation(rng) * js.cell.BL_M;
        const std::vector<orient_test::pattern_spot> truth = orient_test::true_pattern(js, ub);
        laue_ref_list_type spots;
        laue_diffractometer_type inst = js.lauediff;
        if (kind.peak_search)
          peak_search_list(truth, inst, spots);
        else
          orient_test::to_spot_list(inst, orient_test::observed_list(truth, inst, kind.recipe, rng.state), spots);
        const std::string where = std::string(crystal.group) + ", " + detector + ", orientation " + std::to_string(trial);

        const orientation_found f = find_orientation(tables, inst, spots, cond);
        EXPECT_EQ(f.supported, f.message.empty()) << where << ": " << f.message;
        if (!f.supported) {
          ++refused;
          refusals += "\n  " + where + ":" + f.message;
          continue;
        }
        const float err = laue_misorientation(tables, f.solutions.ranked(1).ub.m, ub);
        ASSERT_LT(err, 0.2f) << where << ": a wrong orientation reported as found (" << f.indexed << " of "
                             << f.spots << " spots indexed, runner-up " << f.runner_up << ")";
        ++right;
        errors.push_back(err);
        // The fit reaches the closest fit the spots allow: the one refined
        // from the true orientation itself.
        vorx::mat3f closest = ub;
        refine_on_spots(tables, inst, spots, cond, closest);
        EXPECT_LT(laue_misorientation(tables, f.solutions.ranked(1).ub.m, closest), 0.005f)
            << where << ": " << err << " degree from the truth, the closest fit " << laue_misorientation(tables, closest, ub);
        if (kind.recipe.jitter == 0.0f && !kind.peak_search) {
          EXPECT_LT(err, 0.002f) << where;
        }
      }
    }
  std::sort(errors.begin(), errors.end());
  const float median = errors.empty() ? 0.0f : errors[errors.size() / 2];
  std::printf("%-22s right %3d refused %3d, median error %.4f degree\n", kind.name, right, refused, median);
  EXPECT_GE(right, kind.least_right) << "refused:" << refusals;
  if (kind.recipe.jitter >= 0.5f) {
    EXPECT_LT(median, 0.03f);
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, OrientationTable, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<input_kind>& info) { return std::string(info.param.name); });

}  // namespace
