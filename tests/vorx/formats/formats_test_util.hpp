// Fixtures of the structure-file tests: line blocks written inline, scratch
// files in the build tree.
#ifndef TESTS_VORX_FORMATS_FORMATS_TEST_UTIL_HPP
#define TESTS_VORX_FORMATS_FORMATS_TEST_UTIL_HPP

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch_dir.hpp"


namespace vorx::test {

// The lines of a text block, one per "\n".
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

inline std::string scratch_path(const std::string& name) { return tess_test::scratch_dir() + "/" + name; }

inline std::string write_scratch(const std::string& name, const std::string& text) {
  const std::string p = scratch_path(name);
  std::ofstream(p) << text;
  return p;
}

inline std::string read_whole(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vorx::test

#endif
