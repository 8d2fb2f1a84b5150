// tests/vorx/symmetry/listing_fixture.hpp: what a listing routine writes on a
// unit of its own, read back as one text, and the golden files it is held
// against.
#ifndef TESTS_VORX_SYMMETRY_LISTING_FIXTURE_HPP
#define TESTS_VORX_SYMMETRY_LISTING_FIXTURE_HPP

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/scratch_dir.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace listing_test {

inline std::string read_file(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::string golden(const std::string& file) { return read_file(std::string(TESS_TEST_DIR) + "/golden/" + file); }

// write(unit) on a fresh file named `stem`.txt in the build tree; the text it
// wrote.
template <class F>
std::string captured(const std::string& stem, F&& write) {
  const std::string name = tess_test::scratch_dir() + "/" + stem + ".txt";
  vorx::unit_options o;
  o.action = vorx::unit_action::write;
  o.status = vorx::unit_status::replace;
  int iostat = 0;
  const int unit = vorx::open_free_unit(name, o, iostat);
  EXPECT_GT(unit, 0) << name << ": " << iostat;
  write(unit);
  vorx::close_unit(unit);
  return read_file(name);
}

}  // namespace listing_test

#endif
