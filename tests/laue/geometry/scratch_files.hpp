// Scratch files for the Laue geometry tests: write a text, read a file's
// lines back, and capture what a unit receives.
#ifndef TESTS_LAUE_GEOMETRY_SCRATCH_FILES_HPP
#define TESTS_LAUE_GEOMETRY_SCRATCH_FILES_HPP

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch_dir.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace laue_test {

inline std::string scratch(const std::string& name) { return tess_test::scratch_dir() + "/" + name; }

// Writes the text to a scratch file and returns its path.
inline std::string write_file(const std::string& name, const std::string& text) {
  const std::string path = scratch(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Runs the writer on a fresh unit opened on a scratch file; returns the lines.
template <class Writer>
std::vector<std::string> lines_written(const std::string& name, Writer&& writer) {
  const std::string path = scratch(name);
  vorx::unit_options o;
  o.action = vorx::unit_action::write;
  o.status = vorx::unit_status::replace;
  const int32_t unit = vorx::get_logunit();
  if (vorx::open_unit(unit, path, o) != 0) return {};
  writer(unit);
  vorx::close_unit(unit);
  return read_lines(path);
}

}  // namespace laue_test

#endif
