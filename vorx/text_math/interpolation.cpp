// vorx/text_math/interpolation.cpp: cubic splines, derivatives from them,
// linear interpolation, smoothing and points on a segment.
#include "vorx/text_math/interpolation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace vorx {

namespace {

bool holds(std::span<const float> a, int n) { return n >= 0 && a.size() >= static_cast<std::size_t>(n); }
bool holds(std::span<float> a, int n) { return n >= 0 && a.size() >= static_cast<std::size_t>(n); }

// The tridiagonal sweep of the spline with the first row (y2(1), u(1)) and
// the last-row coefficients (qn, un) already chosen by the end conditions.
void spline_sweep(std::span<const float> x, std::span<const float> y, int n, float y2first, float ufirst, float qn,
                  float un, std::span<float> y2) {
  std::vector<float> u(n);
  y2[0] = y2first;
  u[0] = ufirst;
  for (int i = 1; i < n - 1; ++i) {
    const float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const float p = sig * y2[i - 1] + 2.0f;
    y2[i] = (sig - 1.0f) / p;
    const float dd = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6.0f * dd / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0f);
  for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

// The spline at x by bisection for the bracketing interval; outside the
// table the first or last interval's cubic is used.
float spline_at(std::span<const float> xa, std::span<const float> ya, std::span<const float> y2a, int n, float x) {
  int klo = 0, khi = n - 1;
  while (khi - klo > 1) {
    const int k = (khi + klo) / 2;
    if (xa[k] > x)
      khi = k;
    else
      klo = k;
  }
  const float h = xa[khi] - xa[klo];
  const float a = (xa[khi] - x) / h;
  const float b = (x - xa[klo]) / h;
  return a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0f;
}

// One smoothing pass from y into to (distinct arrays of n >= 6).
void smooth_pass(const float* y, int n, float* to) {
  to[0] = (10.0f * y[1] + 5.0f * y[2] + y[3]) * 0.0625f;
  to[1] = (10.0f * (y[0] + y[2]) + 5.0f * y[3] + y[4]) / 26.0f;
  to[2] = (5.0f * (y[0] + y[4]) + 10.0f * (y[1] + y[3]) + y[5]) / 31.0f;
  for (int i = 3; i <= n - 4; ++i)
    to[i] = (y[i - 3] + 5.0f * y[i - 2] + 10.0f * y[i - 1] + 10.0f * y[i + 1] + 5.0f * y[i + 2] + y[i + 3]) * 0.03125f;
  const int l = n - 1;
  to[l] = (10.0f * y[l - 1] + 5.0f * y[l - 2] + y[l - 3]) * 0.0625f;
  to[l - 1] = (10.0f * (y[l] + y[l - 2]) + 5.0f * y[l - 3] + y[l - 4]) / 26.0f;
  to[l - 2] = (5.0f * (y[l] + y[l - 4]) + 10.0f * (y[l - 1] + y[l - 3]) + y[l - 5]) / 31.0f;
}

}  // namespace

void spline(std::span<const float> x, std::span<const float> y, int n, float yp1, float ypn, std::span<float> y2) {
  if (n < 2 || !holds(x, n) || !holds(y, n) || !holds(y2, n)) return;
  // The limit is the 4-byte 1.0e30: that value itself is still a slope.
  float y2first = 0.0f, ufirst = 0.0f, qn = 0.0f, un = 0.0f;
  if (!(yp1 > 1.0e30f)) {
    const float h = x[1] - x[0];
    y2first = -0.5f;
    ufirst = (3.0f / h) * ((y[1] - y[0]) / h - yp1);
  }
  if (!(ypn > 1.0e30f)) {
    const float h = x[n - 1] - x[n - 2];
    qn = 0.5f;
    un = (3.0f / h) * (ypn - (y[n - 1] - y[n - 2]) / h);
  }
  spline_sweep(x, y, n, y2first, ufirst, qn, un, y2);
}

void second_derivative(std::span<const float> x, std::span<const float> y, int n, std::span<float> y2) {
  if (n < 2 || !holds(x, n) || !holds(y, n) || !holds(y2, n)) return;
  spline_sweep(x, y, n, -0.5f, 0.0f, 0.5f, 0.0f, y2);
}

void splint(std::span<const float> xa, std::span<const float> ya, std::span<const float> y2a, int n, float x,
            float& y) {
  if (n < 2 || !holds(xa, n) || !holds(ya, n) || !holds(y2a, n)) return;
  y = spline_at(xa, ya, y2a, n, x);
}

void first_derivative(std::span<const float> x, std::span<const float> y, int n, std::span<const float> y2,
                      std::span<float> yp) {
  if (n < 2 || !holds(x, n) || !holds(y, n) || !holds(y2, n) || !holds(yp, n)) return;
  float r = 0.0f;
  for (int i = 0; i < n; ++i) {
    if (i < n - 1) r = x[i + 1] - x[i];  // the last point keeps the last spacing
    const float half = r / 2.0f;
    yp[i] = (spline_at(x, y, y2, n, x[i] + half) - spline_at(x, y, y2, n, x[i] - half)) / r;
  }
}

void linear_interpolation(std::span<const float> x, std::span<const float> y, float x0, float& y0) {
  const int n = static_cast<int>(x.size());
  if (n < 2 || !holds(y, n)) return;
  int k;  // 0-based start of the interval
  if (x0 <= x[0]) {
    k = 0;
  } else if (x0 >= x[n - 1]) {
    k = n - 2;
  } else {
    // Bisection over 1-based positions lo = 0 .. hi = n + 1, for either order
    // of the table; lo ends as the last position with x(lo) < x0.
    const bool ascending = x[n - 1] >= x[0];
    int lo = 0, hi = n + 1;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if ((x[mid - 1] < x0) == ascending)
        lo = mid;
      else
        hi = mid;
    }
    k = std::clamp(lo - 1, 0, n - 2);
  }
  y0 = y[k] + (x0 - x[k]) * (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
}

void smoothingvec(std::span<float> y, int n, int passes) {
  if (passes <= 0 || n < 6 || !holds(y, n)) return;
  std::vector<float> work(n);
  for (int p = 0; p < passes; ++p) {
    smooth_pass(y.data(), n, work.data());
    std::copy(work.begin(), work.end(), y.begin());
  }
}

void smoothingvec(std::span<const float> y, int n, int passes, std::span<float> ys) {
  if (passes <= 0 || n < 6 || !holds(y, n) || !holds(ys, n)) return;
  std::vector<float> work(n);
  smooth_pass(y.data(), n, work.data());
  for (int p = 1; p < passes; ++p) {
    std::copy(work.begin(), work.end(), ys.begin());
    smooth_pass(ys.data(), n, work.data());
  }
  std::copy(work.begin(), work.end(), ys.begin());
}

void points_in_line2d(std::array<float, 2> p1, std::array<float, 2> pn, int n, dense_view<float> points) {
  if (points.rows < 2 || points.cols < std::max(n, 0)) return;
  for (int j = 0; j < points.cols; ++j)
    for (int i = 0; i < points.rows; ++i) points(i, j) = 0.0f;
  const float x1 = p1[0], y1 = p1[1], xn = pn[0], yn = pn[1];
  const float dx = xn - x1, dy = yn - y1;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (n < 2 || !(len > 1.0e-4f)) return;
  auto put = [&](int j, float x, float y) {
    points(0, j) = x;
    points(1, j) = y;
  };
  put(0, x1, y1);
  put(n - 1, xn, yn);
  if (n == 2) return;
  if (!(std::abs(dy) > 1.0e-4f)) {  // horizontal
    const float step = std::abs(dx) / static_cast<float>(n - 1);
    float x = x1;
    for (int j = 1; j < n - 1; ++j) {
      x = xn > x1 ? x + step : x - step;
      put(j, x, y1);
    }
    return;
  }
  if (!(std::abs(dx) > 1.0e-4f)) {  // vertical
    const float step = std::abs(dy) / static_cast<float>(n - 1);
    float y = y1;
    for (int j = 1; j < n - 1; ++j) {
      y = yn > y1 ? y + step : y - step;
      put(j, x1, y);
    }
    return;
  }
  // On the line y = m x + c at distance s L from p1: the roots of
  // (1 + m^2) x^2 + D x + (x1^2 + (c - y1)^2 - s^2 L^2) = 0.
  const float m = dy / dx;
  const float c = y1 - m * x1;
  const float qa = 1.0f + m * m;
  const float d = 2.0f * (m * (c - y1) - x1);
  for (int j = 1; j < n - 1; ++j) {
    const float s = static_cast<float>(j) / static_cast<float>(n - 1);
    const float qc = x1 * x1 + (c - y1) * (c - y1) - s * s * len * len;
    // Never negative in exact arithmetic (p1 lies on the line inside the circle).
    const float disc = std::max(d * d - 4.0f * qa * qc, 0.0f);
    const float root = std::sqrt(disc);
    float x = (root - d) / (2.0f * qa);
    if (!(x1 <= x && x <= xn)) x = -(root + d) / (2.0f * qa);
    put(j, x, m * x + c);
  }
}

}  // namespace vorx
