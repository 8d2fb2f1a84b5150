// tests/peaks/synthetic_image.hpp: detector images made for the peak tests
// and benchmarks: a flat Poisson background with Gaussian spots at chosen
// sub-pixel centres, with a fixed seed so that every run sees the same image.
#ifndef TESSARYNE_TESTS_PEAKS_SYNTHETIC_IMAGE_HPP
#define TESSARYNE_TESTS_PEAKS_SYNTHETIC_IMAGE_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "peaks/image_view.hpp"

namespace peaks_test {

struct spot {
  double z, x;       // true centre, pixels from 1
  double amplitude;  // counts above the background at the centre
  double sigma;      // pixels
};

// An owned image, column-major with the row fastest, like the image stack.
struct owned_image {
  std::vector<int32_t> data;
  int32_t nrow = 0, ncol = 0;
  owned_image() = default;
  owned_image(int32_t rows, int32_t cols, int32_t fill = 0)
      : data(static_cast<std::size_t>(rows) * cols, fill), nrow(rows), ncol(cols) {}
  tessaryne::image_i32 view() { return {data.data(), nrow, ncol}; }
  tessaryne::cimage_i32 cview() const { return {data.data(), nrow, ncol}; }
  int32_t& at(int32_t z, int32_t x) { return data[static_cast<std::size_t>(z - 1) + static_cast<std::size_t>(nrow) * (x - 1)]; }
};

// A peak mask of an image's shape, stored like it.
struct owned_mask {
  std::vector<int8_t> data;
  int32_t nrow = 0, ncol = 0;
  owned_mask(int32_t rows, int32_t cols, int8_t fill = 0)
      : data(static_cast<std::size_t>(rows) * cols, fill), nrow(rows), ncol(cols) {}
  explicit owned_mask(const owned_image& im, int8_t fill = 0) : owned_mask(im.nrow, im.ncol, fill) {}
  tessaryne::mask_i8 view() { return {data.data(), nrow, ncol}; }
  tessaryne::cmask_i8 cview() const { return {data.data(), nrow, ncol}; }
  int8_t& at(int32_t z, int32_t x) { return data[static_cast<std::size_t>(z - 1) + static_cast<std::size_t>(nrow) * (x - 1)]; }
  int8_t at(int32_t z, int32_t x) const {
    return data[static_cast<std::size_t>(z - 1) + static_cast<std::size_t>(nrow) * (x - 1)];
  }
};

// Calls f(z, x, mean) for every pixel of the image within 6 sigma of the
// spot's centre whose mean count from the spot (the Gaussian at the pixel's
// centre) is 10^-3 or more: the pixels that poisson_image draws for it.
template <class F>
void for_each_spot_pixel(const spot& s, int32_t nrow, int32_t ncol, F&& f) {
  const int32_t reach = static_cast<int32_t>(std::ceil(6.0 * s.sigma));
  for (int32_t x = static_cast<int32_t>(s.x) - reach; x <= static_cast<int32_t>(s.x) + reach; ++x)
    for (int32_t z = static_cast<int32_t>(s.z) - reach; z <= static_cast<int32_t>(s.z) + reach; ++z) {
      if (z < 1 || x < 1 || z > nrow || x > ncol) continue;
      const double r2 = (z - s.z) * (z - s.z) + (x - s.x) * (x - s.x);
      const double mean = s.amplitude * std::exp(-r2 / (2.0 * s.sigma * s.sigma));
      if (mean >= 1e-3) f(z, x, mean);
    }
}

// The expected counts of a spot on the image: the sum of its pixel means.
inline double spot_counts(const spot& s, int32_t nrow, int32_t ncol) {
  double sum = 0.0;
  for_each_spot_pixel(s, nrow, ncol, [&](int32_t, int32_t, double mean) { sum += mean; });
  return sum;
}

// Poisson counts of mean `background` plus, for every spot, Poisson counts of
// the Gaussian's mean over each pixel within 6 sigma of its centre.
inline owned_image poisson_image(int32_t nrow, int32_t ncol, double background, const std::vector<spot>& spots,
                                 uint32_t seed = 12345) {
  owned_image img(nrow, ncol);
  std::mt19937 gen(seed);
  std::poisson_distribution<int32_t> bg(background);
  for (auto& v : img.data) v = bg(gen);
  for (const spot& s : spots)
    for_each_spot_pixel(s, nrow, ncol, [&](int32_t z, int32_t x, double mean) {
      std::poisson_distribution<int32_t> p(mean);
      img.at(z, x) += p(gen);
    });
  return img;
}

// The same image drawn faster, for tests that need many: the background's
// counts from the Poisson distribution's own table (its cumulative sums
// out to 20 standard deviations), the spots as in poisson_image.
inline owned_image poisson_image_tabled(int32_t nrow, int32_t ncol, double background, const std::vector<spot>& spots,
                                        uint32_t seed = 12345) {
  std::vector<double> cdf;
  double sum = 0.0;
  const auto last = static_cast<int32_t>(background + 20.0 * std::sqrt(background) + 20.0);
  for (int32_t k = 0; k <= last; ++k) {
    sum += std::exp(k * std::log(background) - background - std::lgamma(k + 1.0));
    cdf.push_back(sum);
  }
  owned_image img(nrow, ncol);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (auto& v : img.data) {
    const auto at = std::upper_bound(cdf.begin(), cdf.end(), u(gen) * sum);
    v = static_cast<int32_t>(std::min<std::ptrdiff_t>(at - cdf.begin(), static_cast<std::ptrdiff_t>(cdf.size()) - 1));
  }
  std::mt19937 spot_gen(seed);
  for (const spot& s : spots)
    for_each_spot_pixel(s, nrow, ncol, [&](int32_t z, int32_t x, double mean) {
      std::poisson_distribution<int32_t> d(mean);
      img.at(z, x) += d(spot_gen);
    });
  return img;
}

// A regular grid of spots with amplitudes spread over [lo, hi], a little off
// the pixel centres, for the benchmarks.
inline std::vector<spot> spot_grid(int32_t nrow, int32_t ncol, int32_t step, double lo, double hi, double sigma) {
  std::vector<spot> out;
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> frac(-0.5, 0.5), amp(lo, hi);
  for (int32_t x = step / 2; x + step / 2 <= ncol; x += step)
    for (int32_t z = step / 2; z + step / 2 <= nrow; z += step) out.push_back({z + frac(gen), x + frac(gen), amp(gen), sigma});
  return out;
}

}  // namespace peaks_test

#endif
