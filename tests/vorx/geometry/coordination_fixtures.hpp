// Small crystals and a listing catcher shared by the coordination tests.
#ifndef TESTS_VORX_GEOMETRY_COORDINATION_FIXTURES_HPP
#define TESTS_VORX_GEOMETRY_COORDINATION_FIXTURES_HPP

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/scratch_dir.hpp"
#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx::testing {

// Builds the cells, space groups and atom lists that the coordination tests feed to the routines
// under test, and turns what those routines write to a unit into lines a test can compare. A test
// passes capture a body that writes to the unit; the file is closed, read back through read_lines,
// and checked with rtrim or count_containing.
inline cell_type make_cell(vec3f lengths, vec3f angles = {{90, 90, 90}}) {
  cell_type c;
  set_crystal_cell(lengths, angles, c);
  return c;
}

inline space_group_type make_group(const char* symbol) {
  space_group_type g;
  set_spacegroup(symbol, g);
  // A non-fatal check: a rejected symbol is reported, yet g is still returned and the test runs
  // on.
  EXPECT_FALSE(err_symm) << symbol << ": " << err_symm_mess;
  return g;
}

struct atom_def {
  const char* label;
  vec3f x;
  vec3f sigma{};
};

inline atom_list_type make_atoms(std::initializer_list<atom_def> defs) {
  atom_list_type list;
  // Sized first, because the loop writes by index and does not grow the list.
  allocate_atom_list(static_cast<int32_t>(defs.size()), list);
  std::size_t i = 0;
  for (const atom_def& s : defs) {
    list.atoms[i].label = s.label;
    list.atoms[i].x = s.x;
    list.atoms[i].x_sigma = s.sigma;
    ++i;
  }
  return list;
}

inline std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  // A file that cannot be opened gives an empty vector, not an error.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

inline std::string scratch_path(const std::string& name) { return tess_test::scratch_dir() + "/" + name; }

// Runs body(unit) with a unit open on a scratch file and returns the lines written.
template <class Body>
std::vector<std::string> capture(const std::string& name, Body&& body) {
  const std::string path = scratch_path(name);
  unit_options o;
  o.action = unit_action::write;
  o.status = unit_status::replace;
  const int32_t unit = get_logunit();
  EXPECT_EQ(open_unit(unit, path, o), 0) << path;
  body(unit);
  // Closed before the file is read back, so the body must not keep the unit for later use.
  close_unit(unit);
  return read_lines(path);
}

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline int count_containing(const std::vector<std::string>& lines, const std::string& what) {
  int n = 0;
  // Counts lines, not occurrences: a line holding the text twice adds 1.
  for (const std::string& l : lines) n += l.find(what) != std::string::npos;
  return n;
}

}  // namespace vorx::testing

#endif
