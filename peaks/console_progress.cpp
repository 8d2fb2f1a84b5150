// peaks/console_progress.cpp: the console progress bar of the integration and
// background loops.
#include <cmath>
#include <cstdio>
#include <string>

#include "peaks/progress_reporter.hpp"

namespace tessaryne {

namespace {

// The filled length for the current index: its fraction of the range times
// 60, truncated. A range of one value has no fraction and no filled part.
int32_t bar_length(int32_t first, int32_t current, int32_t last) {
  const int32_t lo = first < last ? first : last;
  const int32_t hi = first < last ? last : first;
  if (hi == lo) return 0;
  const float t = static_cast<float>(current - lo) / static_cast<float>(hi - lo) * 60.0f;
  return std::isfinite(t) ? static_cast<int32_t>(std::fmax(std::fmin(t, 1.0e6f), -1.0e6f)) : 0;
}

}  // namespace

void console_progress_bar::prog_bar(int32_t first, int32_t current, int32_t last, std::string_view label) {
  const int32_t f = bar_length(first, current, last);
  if (f == pbarp_old) return;
  pbarp_old = f;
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
