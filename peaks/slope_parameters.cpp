// peaks/slope_parameters.cpp: what a slope search of an image uses, from
// what the user asked and what the image shows: its background level and
// the size of its spots.
//
// The slope test asks every ring, out to the peak 2D radius, to fall below
// the one before by the minimum slope, in counts. Two things follow that the
// numbers alone do not say. Rings beyond a spot's flank see the background,
// which does not fall, and rings that reach the next spot rise: a radius of
// 30 finds no spot of sigma 2 px, nor any spot of a grid 50 px apart. And the
// background's own rings fall by chance by some fraction of its counting
// sigma: a slope of 4 counts passes thousands of background pixels at 500
// counts, where it was strict at 50. So the radius used is held to twice
// the spot sigma the image shows, and the minimum slope used is raised to
// the least at which the rings of a flat Poisson background of the image's
// level let through about one pixel in a million.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "peaks/peak_search.hpp"

namespace tessaryne {

namespace {

// The least minimum slope, in counting sigmas of the background, at which
// the slope test of n rings (index n - 1) passes no more than about one
// pixel per million of a flat Poisson background of 100 or 1000 counts and
// the phase of local maxima keeps fewer still (measured on 4-million-pixel
// images, rounded up). Longer tests need no floor: the chance that eight or
// more ring means fall one after another is below that already.
constexpr std::array<double, 7> noise_slope = {5.5, 1.6, 0.7, 0.35, 0.15, 0.1, 0.05};

// Spots measured for the estimate, and the least number that makes one.
constexpr int32_t spots_measured = 30, spots_needed = 3;

struct candidate {
  int32_t value, z, x;
};

// The Gaussian sigma of the spot around (z, x): the second moment of the
// counts above the background over a square that follows the spot (three
// sigmas on each side), about its centroid; 0 when the spot has no spread
// (a single hot pixel) or no counts above the background.
double spot_sigma(cimage_i32 img, int32_t z, int32_t x, double background, const pixel_window& w) {
  int32_t h = 4;
  double sigma = 0.0;
  for (int round = 0; round < 6; ++round) {
    const int32_t z0 = std::max(z - h, w.z1), z1 = std::min(z + h, w.z2);
    const int32_t x0 = std::max(x - h, w.x1), x1 = std::min(x + h, w.x2);
    double s = 0, sz = 0, sx = 0;
    for (int32_t c = x0; c <= x1; ++c) {
      const int32_t* col = img.col(c);
      for (int32_t r = z0; r <= z1; ++r) {
        const double v = col[r - 1] - background;
        s += v;
        sz += v * r;
        sx += v * c;
      }
    }
    if (!(s > 0.0)) return 0.0;
    const double cz = sz / s, cx = sx / s;
    double m2 = 0;
    for (int32_t c = x0; c <= x1; ++c) {
      const int32_t* col = img.col(c);
      for (int32_t r = z0; r <= z1; ++r) {
        const double v = col[r - 1] - background;
        m2 += v * ((r - cz) * (r - cz) + (c - cx) * (c - cx));
      }
    }
    // Two dimensions: the moment about the centre is 2 sigma^2.
    sigma = m2 > 0.0 ? std::sqrt(m2 / (2.0 * s)) : 0.0;
    const int32_t next = std::clamp(static_cast<int32_t>(std::ceil(3.0 * sigma)), 3, 40);
    if (next == h) break;
    h = next;
  }
  return sigma;
}

}  // namespace

pixel_window window_pixels(float xmin, float ymin, float xmax, float ymax, int32_t nrow, int32_t ncol) {
  const auto rn = [](float v, int32_t n) {
    const double r = std::round(static_cast<double>(v));
    return static_cast<int32_t>(std::clamp(r, -1.0, static_cast<double>(n) + 2.0));
  };
  return {std::max(rn(xmin, ncol), 1), std::min(rn(xmax, ncol), ncol), std::max(rn(ymin, nrow), 1),
          std::min(rn(ymax, nrow), nrow)};
}

spot_estimate estimate_spots(cimage_i32 image, const pixel_window& w) {
  spot_estimate out;
  if (image.empty() || w.x1 > w.x2 || w.z1 > w.z2) return out;
  // The background: the median of a sample of the window, some 200,000
  // pixels in a lattice; spots are too few to move it.
  const int64_t area = static_cast<int64_t>(w.x2 - w.x1 + 1) * (w.z2 - w.z1 + 1);
  const auto step = static_cast<int32_t>(std::max<double>(1.0, std::floor(std::sqrt(static_cast<double>(area) / 2.0e5))));
  std::vector<int32_t> sample;
  sample.reserve(static_cast<std::size_t>(area / (int64_t{step} * step) + w.x2 - w.x1 + w.z2 - w.z1 + 2));
  for (int32_t x = w.x1; x <= w.x2; x += step) {
    const int32_t* col = image.col(x);
    for (int32_t z = w.z1; z <= w.z2; z += step) sample.push_back(col[z - 1]);
  }
  const auto mid = sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2);
  std::nth_element(sample.begin(), mid, sample.end());
  out.background = static_cast<float>(*mid);
  const double b = std::max(static_cast<double>(out.background), 1.0);

  // Spots: pixels eight counting sigmas above the background that are the
  // largest of the 5 x 5 square around them, the brightest first, 15 px
  // apart at least, none on the window's outer three rows and columns.
  const double level = b + 8.0 * std::sqrt(b);
  const auto above = static_cast<int32_t>(std::min(level, 2.0e9));
  std::vector<candidate> found;
  for (int32_t x = w.x1 + 3; x <= w.x2 - 3; ++x) {
    const int32_t* col = image.col(x);
    for (int32_t z = w.z1 + 3; z <= w.z2 - 3; ++z) {
      const int32_t v = col[z - 1];
      if (v <= above) continue;
      bool top = true;
      for (int32_t c = x - 2; c <= x + 2 && top; ++c)
        for (int32_t r = z - 2; r <= z + 2 && top; ++r)
          top = !(image(r, c) > v || (image(r, c) == v && (c < x || (c == x && r < z))));
      if (top) found.push_back({v, z, x});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const candidate& a, const candidate& b) { return a.value > b.value; });
  std::vector<candidate> chosen;
  for (const candidate& c : found) {
    if (static_cast<int32_t>(chosen.size()) == spots_measured) break;
    const bool apart = std::all_of(chosen.begin(), chosen.end(), [&](const candidate& o) {
      return std::max(std::abs(o.z - c.z), std::abs(o.x - c.x)) >= 15;
    });
    if (apart) chosen.push_back(c);
  }
  std::vector<double> sigmas;
  for (const candidate& c : chosen) {
    const double s = spot_sigma(image, c.z, c.x, out.background, w);
    if (s >= 0.5) sigmas.push_back(s);
  }
  out.spots = static_cast<int32_t>(sigmas.size());
  if (out.spots < spots_needed) return out;
  const auto m = sigmas.begin() + static_cast<std::ptrdiff_t>(sigmas.size() / 2);
  std::nth_element(sigmas.begin(), m, sigmas.end());
  out.sigma = static_cast<float>(*m);
  return out;
}

slope_parameters slope_search_parameters(fnd_params requested, const spot_estimate& seen) {
  slope_parameters p;
  std::copy(requested.begin(), requested.end(), p.fnd.begin());
  p.seen = seen;
  int32_t& radius = p.fnd[2];
  int32_t& slope = p.fnd[1];
  if (seen.sigma > 0.0f) {
    const int32_t spot_radius = std::max(2, static_cast<int32_t>(std::lround(2.0 * seen.sigma)));
    if (radius > spot_radius) {
      radius = spot_radius;
      p.radius_held = true;
    }
  }
  if (radius >= 1 && radius <= static_cast<int32_t>(noise_slope.size()) && seen.background > 0.0f) {
    const double floor_slope = noise_slope[static_cast<std::size_t>(radius - 1)] * std::sqrt(seen.background);
    const auto least = static_cast<int32_t>(std::min(std::ceil(floor_slope), 1.0e9));
    if (slope < least) {
      slope = least;
      p.slope_raised = true;
    }
  }
  return p;
}

std::string describe(const slope_parameters& p) {
  char seen[96];
  if (p.seen.sigma > 0.0f)
    std::snprintf(seen, sizeof seen, "background %.0f, spots of %.1f px", static_cast<double>(p.seen.background),
                  static_cast<double>(p.seen.sigma));
  else
    std::snprintf(seen, sizeof seen, "background %.0f, no spot measured", static_cast<double>(p.seen.background));
  std::string text = "radius " + std::to_string(p.fnd[2]) + (p.radius_held ? " (held)" : "") + ", slope " +
                     std::to_string(p.fnd[1]) + (p.slope_raised ? " (raised)" : "") + " used: " + seen;
  return text;
}

}  // namespace tessaryne
