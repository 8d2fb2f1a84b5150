// peaks/console_progress.cpp: the console progress bar of the integration and
// background loops.
#include <cmath>
#include <cstdio>
#include <string>

#include "peaks/progress_reporter.hpp"

namespace tessaryne {

namespace {
// The bar last drawn, for all callers together: a bar is redrawn only when it
// changes, whoever draws it. INT32_MIN: nothing drawn yet.
int32_t last_bar_drawn = INT32_MIN;
}  // namespace

void prog_bar(int32_t first, int32_t current, int32_t last, std::string_view label) {
  const int32_t lo = first < last ? first : last;
  const int32_t hi = first < last ? last : first;
  int32_t f = 60;
  // A range of one value is complete from the start (and 0/0 has no bar).
  if (hi != lo) {
    const float t = 60.0f * static_cast<float>(current - lo) / static_cast<float>(hi - lo);
    f = std::isfinite(t) ? static_cast<int32_t>(std::fmax(std::fmin(t, 1.0e6f), -1.0e6f)) : 0;
  }
  if (f == last_bar_drawn) return;
  last_bar_drawn = f;
  const int32_t slashes = f < 0 ? 0 : (f > 60 ? 60 : f);
  std::string line = "\r[";
  line.append(static_cast<std::size_t>(slashes), '/');
  line.append(static_cast<std::size_t>(60 - slashes), '-');
  line += ']';
  line += label;
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace tessaryne
