// tests/peaks/spread_reference.hpp: the spread of an integrated intensity
// over the background under peaks, computed the plain way, one peak at a
// time: the disk's weights carried backwards through every smoothing update
// of its tile, then through the interpolation and the local means, each
// centre's square walked pixel by pixel. The integration's own spread must
// give the same numbers.
#ifndef TESSARYNE_TESTS_PEAKS_SPREAD_REFERENCE_HPP
#define TESSARYNE_TESTS_PEAKS_SPREAD_REFERENCE_HPP

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "peaks/image_view.hpp"

namespace peaks_test {

// The window of the background, rows and columns from 1, clipped to the image.
struct plain_window {
  int32_t x1 = 1, x2 = 0, z1 = 1, z2 = 0;
  plain_window(float xlo, float zlo, float xhi, float zhi, int32_t nrow, int32_t ncol) {
    const auto rn = [](float v) {
      return static_cast<int32_t>(std::clamp(std::round(static_cast<double>(v)), -2.0e9, 2.0e9));
    };
    x1 = std::max(rn(xlo), 1);
    x2 = std::min(rn(xhi), ncol);
    z1 = std::max(rn(zlo), 1);
    z2 = std::min(rn(zhi), nrow);
  }
  bool contains(int32_t z, int32_t x) const { return x >= x1 && x <= x2 && z >= z1 && z <= z2; }
};

// The spread of the background made from `source` over the window with the
// flags `grown` (the marks with their margins, non-zero where flagged, by
// columns) and local means of half-width h. Along a chain of flagged pixels
// a sweep passes on at most half of a weight per pixel: the weights are
// followed within `reach` pixels of the disk.
class plain_spread {
 public:
  static constexpr int32_t reach = 24;

  plain_spread(tessaryne::cimage_i32 source, const std::vector<int8_t>& grown, float xlo, float zlo, float xhi,
               float zhi, int32_t h)
      : src_(source), nrow_(source.nrow), ncol_(source.ncol), h_(h), win_(xlo, zlo, xhi, zhi, source.nrow, source.ncol) {
    usable_ = !src_.empty() && grown.size() == src_.size();
    if (!usable_) return;
    flag_.resize(src_.size());
    for (std::size_t k = 0; k < flag_.size(); ++k) flag_[k] = static_cast<int8_t>(grown[k] != 0);
    sx1_ = std::max(win_.x1, 2);
    sx2_ = std::min(win_.x2, ncol_ - 1);
    sz1_ = std::max(win_.z1, 2);
    sz2_ = std::min(win_.z2, nrow_ - 1);
  }

  bool usable() const { return usable_; }

  // The variance of the intensity of the disk of the radius around pos,
  // with the disk's pixels chosen as the integration chooses them.
  double variance(const std::array<float, 2>& pos, int32_t radius) {
    const float z0 = pos[0], x0 = pos[1];
    if (!std::isfinite(z0) || !std::isfinite(x0)) return 0.0;
    const float r = static_cast<float>(radius);
    const auto tr = [](float v) { return static_cast<int64_t>(std::clamp(v, -4.0e9f, 4.0e9f)); };
    const int32_t xa = static_cast<int32_t>(std::max<int64_t>(tr(x0 - r), 1));
    const int32_t xb = static_cast<int32_t>(std::min<int64_t>(tr(x0 + r), ncol_));
    const int32_t za = static_cast<int32_t>(std::max<int64_t>(tr(z0 - r), 1));
    const int32_t zb = static_cast<int32_t>(std::min<int64_t>(tr(z0 + r), nrow_));
    if (xa > xb || za > zb) return 0.0;
    const int64_t r2 = static_cast<int64_t>(radius) * radius;
    const auto in_disk = [&](int32_t z, int32_t x) {
      if (x < xa || x > xb || z < za || z > zb) return false;
      const int64_t dx = tr(static_cast<float>(x) - x0), dz = tr(static_cast<float>(z) - z0);
      return dx * dx + dz * dz < r2;
    };
    // The tile the weights are followed in.
    t_ = {std::max(xa - reach, 1), std::min(xb + reach, ncol_), std::max(za - reach, 1), std::min(zb + reach, nrow_)};
    y_.assign(t_.size(), 0.0);
    bool any = false;
    for (int32_t x = xa; x <= xb; ++x)
      for (int32_t z = za; z <= zb; ++z)
        if (in_disk(z, x)) {
          y_[t_.at(z, x)] = 1.0;
          any = true;
        }
    if (!any) return 0.0;
    transpose_smoothing();
    nearest_unflagged();

    // The weights on the values the interpolation gave, handed back to the
    // local means or to the counts themselves.
    centres_.clear();
    direct_.clear();
    for (int32_t x = t_.x1; x <= t_.x2; ++x)
      for (int32_t z = t_.z1; z <= t_.z2; ++z) {
        const std::size_t k = t_.at(z, x);
        const double w = y_[k];
        if (w == 0.0) continue;
        if (!flagged(z, x) || !win_.contains(z, x)) {
          direct_.push_back({key(z, x), w});
          continue;
        }
        int64_t c[4];
        int32_t n = 0;
        const auto take = [&](int32_t zc, int32_t xc) {
          if (zc >= 1 && zc <= nrow_ && xc >= 1 && xc <= ncol_ && count_of(zc, xc) > 0) c[n++] = key(zc, xc);
        };
        take(up_[k], x);
        take(down_[k], x);
        take(z, left_[k]);
        take(z, right_[k]);
        if (n == 0) {
          direct_.push_back({key(z, x), w});
          continue;
        }
        for (int32_t d = 0; d < n; ++d) centres_.push_back({c[d], w / n});
      }
    std::sort(centres_.begin(), centres_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // The region the weights on counts reach: the tile and the squares of
    // the local means.
    grid reg = t_;
    for (const auto& [kc, u] : centres_) {
      const int32_t xc = column_of(kc), zc = row_of(kc);
      reg.x1 = std::min(reg.x1, std::max(xc - h_, 2));
      reg.x2 = std::max(reg.x2, std::min(xc + h_, ncol_ - 1));
      reg.z1 = std::min(reg.z1, std::max(zc - h_, 2));
      reg.z2 = std::max(reg.z2, std::min(zc + h_, nrow_ - 1));
    }
    w_.assign(reg.size(), 0.0);
    for (const auto& [kq, w] : direct_) w_[reg.at(row_of(kq), column_of(kq))] += w;
    for (std::size_t i = 0; i < centres_.size();) {
      const int64_t kc = centres_[i].first;
      double u = 0.0;
      for (; i < centres_.size() && centres_[i].first == kc; ++i) u += centres_[i].second;
      const int32_t xc = column_of(kc), zc = row_of(kc);
      const double each = u / count_of(zc, xc);
      const int32_t r0 = std::max(zc - h_, 2), r1 = std::min(zc + h_, nrow_ - 1);
      const int32_t c0 = std::max(xc - h_, 2), c1 = std::min(xc + h_, ncol_ - 1);
      for (int32_t cc = c0; cc <= c1; ++cc)
        for (int32_t rr = r0; rr <= r1; ++rr)
          if (!flagged(rr, cc)) w_[reg.at(rr, cc)] += each;
    }
    double var = 0.0;
    for (int32_t x = reg.x1; x <= reg.x2; ++x) {
      const int32_t* col = src_.col(x);
      for (int32_t z = reg.z1; z <= reg.z2; ++z) {
        const double c = (in_disk(z, x) ? 1.0 : 0.0) - w_[reg.at(z, x)];
        if (c != 0.0) var += c * c * std::max(col[z - 1], 0);
      }
    }
    return var;
  }

 private:
  struct grid {
    int32_t x1 = 1, x2 = 0, z1 = 1, z2 = 0;
    std::size_t size() const { return static_cast<std::size_t>(x2 - x1 + 1) * static_cast<std::size_t>(z2 - z1 + 1); }
    std::size_t at(int32_t z, int32_t x) const {
      return static_cast<std::size_t>(x - x1) * static_cast<std::size_t>(z2 - z1 + 1) + static_cast<std::size_t>(z - z1);
    }
  };

  bool flagged(int32_t z, int32_t x) const {
    return flag_[static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(nrow_) + static_cast<std::size_t>(z - 1)] != 0;
  }
  int64_t key(int32_t z, int32_t x) const { return static_cast<int64_t>(x - 1) * nrow_ + (z - 1); }
  int32_t row_of(int64_t k) const { return static_cast<int32_t>(k % nrow_) + 1; }
  int32_t column_of(int64_t k) const { return static_cast<int32_t>(k / nrow_) + 1; }

  // Unflagged pixels strictly inside the border in the square of a local
  // mean: its divisor. Each square is counted once per recipe.
  int32_t count_of(int32_t zc, int32_t xc) {
    const int64_t k = key(zc, xc);
    const auto it = counts_.find(k);
    if (it != counts_.end()) return it->second;
    int32_t n = 0;
    const int32_t r0 = std::max(zc - h_, 2), r1 = std::min(zc + h_, nrow_ - 1);
    const int32_t c0 = std::max(xc - h_, 2), c1 = std::min(xc + h_, ncol_ - 1);
    for (int32_t cc = c0; cc <= c1; ++cc)
      for (int32_t rr = r0; rr <= r1; ++rr) n += !flagged(rr, cc);
    counts_.emplace(k, n);
    return n;
  }

  // The eight sweeps backwards: the last one first, each in the reverse of
  // its order. A smoothed pixel's weight goes a quarter to each neighbour.
  void transpose_smoothing() {
    const int32_t cx1 = std::max(t_.x1, sx1_), cx2 = std::min(t_.x2, sx2_);
    const int32_t cz1 = std::max(t_.z1, sz1_), cz2 = std::min(t_.z2, sz2_);
    if (cx1 > cx2 || cz1 > cz2) return;
    const std::ptrdiff_t stride = t_.z2 - t_.z1 + 1;
    const auto update = [&](int32_t z, int32_t x) {
      if (!flagged(z, x)) return;
      const std::size_t k = t_.at(z, x);
      const double q = 0.25 * y_[k];
      if (q == 0.0) return;
      y_[k] = 0.0;
      if (z > t_.z1) y_[k - 1] += q;
      if (z < t_.z2) y_[k + 1] += q;
      if (x > t_.x1) y_[k - stride] += q;
      if (x < t_.x2) y_[k + stride] += q;
    };
    for (int32_t sweep = 0; sweep < 8; ++sweep) {
      if (sweep % 2 == 0) {
        for (int32_t x = cx1; x <= cx2; ++x)
          for (int32_t z = cz1; z <= cz2; ++z) update(z, x);
      } else {
        for (int32_t x = cx2; x >= cx1; --x)
          for (int32_t z = cz2; z >= cz1; --z) update(z, x);
      }
    }
  }

  // For every pixel of the tile the nearest unflagged pixel up, down, left
  // and right (0 or past the image for none), walking out of the tile where
  // needed.
  void nearest_unflagged() {
    up_.assign(t_.size(), 0);
    down_.assign(t_.size(), 0);
    left_.assign(t_.size(), 0);
    right_.assign(t_.size(), 0);
    for (int32_t x = t_.x1; x <= t_.x2; ++x) {
      int32_t a = t_.z1 - 1;
      while (a >= 1 && flagged(a, x)) --a;
      for (int32_t z = t_.z1; z <= t_.z2; ++z) {
        up_[t_.at(z, x)] = a;
        if (!flagged(z, x)) a = z;
      }
      int32_t b = t_.z2 + 1;
      while (b <= nrow_ && flagged(b, x)) ++b;
      for (int32_t z = t_.z2; z >= t_.z1; --z) {
        down_[t_.at(z, x)] = b;
        if (!flagged(z, x)) b = z;
      }
    }
    for (int32_t z = t_.z1; z <= t_.z2; ++z) {
      int32_t a = t_.x1 - 1;
      while (a >= 1 && flagged(z, a)) --a;
      for (int32_t x = t_.x1; x <= t_.x2; ++x) {
        left_[t_.at(z, x)] = a;
        if (!flagged(z, x)) a = x;
      }
      int32_t b = t_.x2 + 1;
      while (b <= ncol_ && flagged(z, b)) ++b;
      for (int32_t x = t_.x2; x >= t_.x1; --x) {
        right_[t_.at(z, x)] = b;
        if (!flagged(z, x)) b = x;
      }
    }
  }

  tessaryne::cimage_i32 src_;
  int32_t nrow_ = 0, ncol_ = 0, h_ = 0;
  plain_window win_;
  int32_t sx1_ = 0, sx2_ = -1, sz1_ = 0, sz2_ = -1;
  bool usable_ = false;
  std::vector<int8_t> flag_;
  grid t_;
  std::vector<double> y_, w_;
  std::vector<int32_t> up_, down_, left_, right_;
  std::vector<std::pair<int64_t, double>> centres_, direct_;
  std::unordered_map<int64_t, int32_t> counts_;
};

}  // namespace peaks_test

#endif
