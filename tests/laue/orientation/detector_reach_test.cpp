// The cone of the scattering vectors that reach a detector, by which the
// full scan leaves rows out, holds every vector whose spot lands on the
// detector; the share of the directions that land is the share of an even
// random spread that does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/detector_reach.hpp"
#include "orientation_fixtures.hpp"

namespace {

using namespace tessaryne;

TEST(DetectorReach, EverySpotOnTheDetectorComesFromWithinItsCone) {
  const struct {
    const char* kind;
    double share_from, share_to;  // what the detector takes in, roughly
  } detectors[] = {
      {"cylinder", 0.3, 0.9},   {"tilted cylinder", 0.3, 0.9}, {"flat forward", 0.02, 0.3},
      {"flat back", 0.02, 0.3}, {"tilted plate", 0.02, 0.3},
  };
  for (const auto& d : detectors) {
    SCOPED_TRACE(d.kind);
    laue_diffractometer_type ld;
    orient_test::make_detector(d.kind, ld);
    const detector_cone cone = cone_of(ld);
    const laue_spot_setup setup(ld);
    orient_test::lcg rng(71u);
    constexpr int32_t draws = 300000;
    int32_t landed = 0, outside = 0;
    float nearest = 2.0f;  // the least cosine to the axis of a landing vector
    for (int32_t k = 0; k < draws; ++k) {
      const float z = rng.uniform(-1.0f, 1.0f), t = rng.uniform(0.0f, 6.2831853f), r = std::sqrt(1.0f - z * z);
      const vorx::vec3f q{{r * std::cos(t), r * std::sin(t), z}};
      if (!(q[1] < 0.0f)) continue;
      float x = 0.0f, zd = 0.0f;
      if (!calc_laue_xz_position_kf(setup, vorx::vec3f{{0.0f, 1.0f, 0.0f}} - (2.0f * q[1]) * q, x, zd)) continue;
      ++landed;
      const float c = vorx::dot(q, cone.axis);
      nearest = std::min(nearest, c);
      if (c < cone.cos_half) ++outside;
    }
    ASSERT_GT(landed, 1000);
    EXPECT_EQ(outside, 0) << "least cosine " << nearest << ", the cone's " << cone.cos_half;
    // The back-reflection plate, where the scan has most rows to leave out,
    // leaves out most directions.
    if (std::string(d.kind) == "flat back") {
      EXPECT_GT(cone.cos_half, 0.5f);
    }
    const double share = detector_share(ld), drawn = static_cast<double>(landed) / draws;
    EXPECT_NEAR(share, drawn, 0.01);
    EXPECT_GT(share, d.share_from);
    EXPECT_LT(share, d.share_to);
  }
}

}  // namespace
