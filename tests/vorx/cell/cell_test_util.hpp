// Helpers of the vorx_cell tests: scratch files on units of the shared table,
// the lines a report wrote, and tolerant comparisons of vectors and matrices.
#ifndef TESTS_VORX_CELL_CELL_TEST_UTIL_HPP
#define TESTS_VORX_CELL_CELL_TEST_UTIL_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch_dir.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace cell_test {

inline std::string scratch(const std::string& name) { return tess_test::scratch_dir() + "/" + name; }

// A trailing newline adds no empty last line, while blank lines inside the text are kept:
// "a\n\nb\n" gives "a", "", "b".
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Binary mode keeps the bytes as they are on disk, which the record tests need when they compare
// sizes and offsets. A file that cannot be opened reads as an empty string.
inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> file_lines(const std::string& path) { return split_lines(file_bytes(path)); }

// Runs the writer on a fresh formatted unit and gives back the lines it wrote.
inline std::vector<std::string> report_lines(const std::string& name, const std::function<void(int32_t)>& write) {
  const std::string path = scratch(name);
  vorx::unit_options o;
  o.action = vorx::unit_action::write;
  o.status = vorx::unit_status::replace;
  const int32_t unit = vorx::get_logunit();
  // A fatal ASSERT cannot be used in a function that returns a value, so a failed open is recorded
  // and the run goes on.
  EXPECT_EQ(vorx::open_unit(unit, path, o), 0);
  write(unit);
  // The unit is closed before the file is read back, so the lines returned are those of the
  // finished report.
  vorx::close_unit(unit);
  return file_lines(path);
}

// The caller owns the returned unit and has to close it, also between writing a file and reopening
// it for reading.
inline int32_t open_binary(const std::string& path, bool for_writing) {
  vorx::unit_options o;
  o.form = vorx::unit_form::unformatted;
  o.action = for_writing ? vorx::unit_action::write : vorx::unit_action::read;
  o.status = for_writing ? vorx::unit_status::replace : vorx::unit_status::old;
  const int32_t unit = vorx::get_logunit();
  EXPECT_EQ(vorx::open_unit(unit, path, o), 0) << path;
  return unit;
}

inline void expect_near_rel(const vorx::mat3f& got, const vorx::mat3d& want, double rel, const std::string& what) {
  // One tolerance serves all nine elements, taken from the largest element of want, so that
  // elements expected to be zero still get room for rounding. With a largest element of 49 and rel
  // 2e-6, each may be off by 9.8e-5.
  double scale = 0;
  for (double v : want.a) scale = std::max(scale, std::fabs(v));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(got(i, j), want(i, j), rel * scale) << what << " (" << i + 1 << "," << j + 1 << ")";
}

}  // namespace cell_test

#endif
