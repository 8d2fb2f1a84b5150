// What a slope search uses on an image: the background and spot size read
// from it, the radius held to the spots and the slope raised to the
// background's noise, and the search with them on Laue images of a known
// crystal, whose spots are where the instrument's geometry puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "laue_image.hpp"
#include "peaks/peak_search.hpp"
#include "synthetic_image.hpp"

namespace {

using namespace tessaryne;
using peaks_test::owned_image;
using peaks_test::owned_mask;
using peaks_test::spot;

constexpr std::array<int32_t, 6> start_up{30, 8, 30, 3, 8, 50};

// A half-size copy of the default cylinder (2000 x 1000 pixels), so that a
// test runs in a fraction of a second.
peaks_test::laue_image_spec half_size(double background) {
  peaks_test::laue_image_spec s;
  s.rows = 1000;
  s.cols = 2000;
  s.background = background;
  return s;
}

pixel_window whole(const owned_image& img) { return window_pixels(1, 1, img.ncol, img.nrow, img.nrow, img.ncol); }

struct score {
  int32_t found = 0, true_peaks = 0, strong_found = 0, strong = 0;
};

// Found peaks within 3 px of a spot of the crystal are true; the strong
// spots (at least `least` counts) found once or more, of those that can be:
// a spot with a brighter one within the square of half-width d around it
// is not a peak of the search by its definition.
score match(const peak_list_type& list, const std::vector<spot>& spots, double least, int32_t d) {
  score s;
  s.found = list.n;
  for (const peak_type& p : list.peak)
    for (const spot& t : spots)
      if (std::hypot(p.pos[0] - t.z, p.pos[1] - t.x) < 3.0) {
        ++s.true_peaks;
        break;
      }
  for (const spot& t : peaks_test::strong_spots(spots, least)) {
    const bool shadowed = std::any_of(spots.begin(), spots.end(), [&](const spot& o) {
      return o.amplitude > t.amplitude && std::max(std::fabs(o.z - t.z), std::fabs(o.x - t.x)) <= d + 1.0;
    });
    if (shadowed) continue;
    ++s.strong;
    for (const peak_type& p : list.peak)
      if (std::hypot(p.pos[0] - t.z, p.pos[1] - t.x) < 3.0) {
        ++s.strong_found;
        break;
      }
  }
  return s;
}

TEST(SlopeParameters, BackgroundAndSpotSizeReadFromTheImage) {
  struct image_case {
    const char* what;
    double background, sigma;
    int32_t step;
  };
  // The median of Poisson counts of mean b lies within half a count of b;
  // the sigma of strong Gaussian spots within a tenth.
  const image_case cases[] = {{"small spots, weak background", 20.0, 1.6, 60},
                              {"image-plate spots", 50.0, 10.0, 200},
                              {"small spots, strong background", 800.0, 2.5, 60}};
  for (const image_case& c : cases) {
    SCOPED_TRACE(c.what);
    const owned_image img =
        peaks_test::poisson_image(600, 1200, c.background, peaks_test::spot_grid(600, 1200, c.step, 3000.0, 30000.0, c.sigma));
    const spot_estimate e = estimate_spots(img.cview(), whole(img));
    EXPECT_NEAR(e.background, c.background, 0.5 + 0.01 * c.background);
    EXPECT_NEAR(e.sigma, c.sigma, 0.1 * c.sigma);
    EXPECT_GE(e.spots, 3);
  }
  // A flat image shows no spot: its size is unknown and nothing is held.
  const owned_image flat = peaks_test::poisson_image(300, 400, 50.0, {});
  const spot_estimate none = estimate_spots(flat.cview(), whole(flat));
  EXPECT_EQ(none.sigma, 0.0f);
  EXPECT_FALSE(slope_search_parameters(start_up, none).radius_held);
}

TEST(SlopeParameters, RadiusHeldToTheSpotsAndSlopeRaisedToTheNoise) {
  struct rule_case {
    int32_t radius, slope;
    float background, sigma;
    int32_t radius_used, slope_used;
  };
  const rule_case cases[] = {
      {30, 8, 50.0f, 2.0f, 4, 8},     // held to twice the sigma; 8 is above the noise of 4 rings
      {30, 8, 50.0f, 10.0f, 20, 8},   // image-plate spots
      {3, 8, 50.0f, 10.0f, 3, 8},     // a radius within the spots stays
      {3, 4, 500.0f, 2.0f, 3, 16},    // ceil(0.7 sqrt(500)): three rings pass noise below
      {4, 4, 500.0f, 2.0f, 4, 8},     // ceil(0.35 sqrt(500))
      {6, 2, 500.0f, 3.0f, 6, 3},     // ceil(0.1 sqrt(500))
      {30, 2, 5000.0f, 10.0f, 20, 2}, // twenty rings need no floor
      {30, 8, 50.0f, 0.0f, 30, 8},    // no spot measured: the radius stays
      {30, 1, 1000.0f, 0.7f, 2, 51},  // the radius never below 2; ceil(1.6 sqrt(1000))
  };
  for (const rule_case& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + " slope " + std::to_string(c.slope) + " background " +
                 std::to_string(c.background) + " sigma " + std::to_string(c.sigma));
    spot_estimate seen;
    seen.background = c.background;
    seen.sigma = c.sigma;
    const std::array<int32_t, 6> asked{30, c.slope, c.radius, 3, 8, 50};
    const slope_parameters p = slope_search_parameters(asked, seen);
    EXPECT_EQ(p.fnd[2], c.radius_used);
    EXPECT_EQ(p.fnd[1], c.slope_used);
    EXPECT_EQ(p.radius_held, c.radius_used != c.radius);
    EXPECT_EQ(p.slope_raised, c.slope_used != c.slope);
    EXPECT_EQ(p.fnd[0], 30);
  }
}

// The figures of a Laue image of a known crystal: spots of sigma 2 px on a
// Poisson background. With the start-up values the search found none of
// them; with a slope of 4 counts and three rings at a background of 500 it
// found noise, thousands of peaks of which one in ten was a spot.
TEST(SlopeParameters, LaueImageOfAKnownCrystal) {
  struct figure_case {
    double background;
    std::array<int32_t, 6> asked;
  };
  const figure_case cases[] = {{50.0, start_up}, {500.0, {6, 4, 3, 3, 8, 50}}};
  for (const figure_case& c : cases) {
    SCOPED_TRACE("background " + std::to_string(c.background));
    const peaks_test::laue_image_spec spec = half_size(c.background);
    const std::vector<spot> spots = peaks_test::laue_spots(spec);
    ASSERT_GT(spots.size(), 300u);
    const owned_image img = peaks_test::laue_image(spec, spots);
    const slope_parameters p = slope_search_parameters(c.asked, estimate_spots(img.cview(), whole(img)));
    owned_mask mask(img);
    peak_list_type list;
    ASSERT_TRUE(peak_find(1, 1, img.ncol, img.nrow, img.cview(), mask.view(), cexcl_u8(), p.fnd, list));
    // Strong: a peak height of ten counting sigmas of the background.
    const double least = 10.0 * std::sqrt(c.background) * 2.0 * M_PI * spec.sigma * spec.sigma;
    const score s = match(list, spots, least, p.fnd[0]);
    EXPECT_GE(s.true_peaks, s.found * 95 / 100) << s.found << " found";
    EXPECT_GE(s.strong_found, s.strong * 9 / 10) << s.strong << " strong spots";
    EXPECT_GT(s.strong, 50);
  }
}

// Image-plate spots (sigma 10 px) every 50 px: the start-up radius of 30 px
// reaches the next spots, whose flanks keep every ring from being steep, and
// the search found none of them. Held to the spots, it finds nearly all.
TEST(SlopeParameters, CrowdedImagePlateSpots) {
  const std::vector<spot> spots = peaks_test::spot_grid(600, 1200, 50, 3000.0, 30000.0, 10.0);
  const owned_image img = peaks_test::poisson_image(600, 1200, 50.0, spots);
  const auto found = [&](const std::array<int32_t, 6>& fnd) {
    owned_mask mask(img);
    peak_list_type list;
    peak_find(1, 1, img.ncol, img.nrow, img.cview(), mask.view(), cexcl_u8(), fnd, list);
    return match(list, spots, 0.0, fnd[0]);
  };
  EXPECT_EQ(found(start_up).found, 0);
  const slope_parameters p = slope_search_parameters(start_up, estimate_spots(img.cview(), whole(img)));
  EXPECT_TRUE(p.radius_held);
  const score s = found(p.fnd);
  EXPECT_GE(s.found, static_cast<int32_t>(spots.size()) * 95 / 100);
  EXPECT_EQ(s.true_peaks, s.found);
}

}  // namespace
