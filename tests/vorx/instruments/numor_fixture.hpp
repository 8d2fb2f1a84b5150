// A numor file built block by block in the layout the instruments write.
#ifndef TESTS_VORX_INSTRUMENTS_NUMOR_FIXTURE_HPP
#define TESTS_VORX_INSTRUMENTS_NUMOR_FIXTURE_HPP

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/scratch_dir.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace numor_test {

// Each number is set right in a field of eight characters, so field k, counted from 0, starts at
// column 8k. Tests that overwrite an announced count rely on this.
inline std::string counts_line(std::initializer_list<long long> v) {
  std::string s;
  for (long long x : v) s += vorx::write_i(x, 8);
  return s;
}

// Each block is a line of ten equal letters, a line of counts and then its data. Blocks stand in
// the order of the calls, and the lines are open so that tests can spoil them.
struct numor_file {
  std::vector<std::string> lines;
  void r(int numor) {
    lines.push_back(std::string(10, 'R'));
    lines.push_back(counts_line({numor, 0, 0}));
  }
  // Announces the length in characters and cuts the text at 80: 81 characters take two lines.
  void a(const std::string& text) {
    lines.push_back(std::string(10, 'A'));
    lines.push_back(counts_line({static_cast<long long>(text.size()), 0}));
    for (std::size_t i = 0; i < text.size(); i += 80) lines.push_back(text.substr(i, 80));
  }
  void s() {
    lines.push_back(std::string(10, 'S'));
    lines.push_back(counts_line({1, 0, 0, 0, 0, 0}));
  }
  // The text lines stand between the counts and the values, and the second count announces them.
  void f(const std::vector<float>& v, const std::vector<std::string>& text = {}) {
    lines.push_back(std::string(10, 'F'));
    lines.push_back(counts_line({static_cast<long long>(v.size()), static_cast<long long>(text.size())}));
    for (const std::string& t : text) lines.push_back(t);
    std::string l;
    for (std::size_t k = 0; k < v.size(); ++k) {
      l += vorx::write_e(v[k], 16, 8);
      // Ends a line after five values or at the last one: seven values give lines of five and two.
      // An empty list writes none.
      if (k % 5 == 4 || k + 1 == v.size()) {
        lines.push_back(l);
        l.clear();
      }
    }
  }
  void ints(char kind, const std::vector<int>& v, int per_line, int width) {
    lines.push_back(std::string(10, kind));
    lines.push_back(counts_line({static_cast<long long>(v.size()), 0}));
    std::string l;
    for (std::size_t k = 0; k < v.size(); ++k) {
      l += vorx::write_i(v[k], width);
      if (static_cast<int>(k % static_cast<std::size_t>(per_line)) == per_line - 1 || k + 1 == v.size()) {
        lines.push_back(l);
        l.clear();
      }
    }
  }
  void i(const std::vector<int>& v) { ints('I', v, 10, 8); }
  void j(const std::vector<int>& v) { ints('J', v, 8, 10); }
  // Replaces a file of the same name, so a test can edit the lines and write again.
  std::string write(const std::string& name) const {
    const std::string path = tess_test::scratch_dir() + "/" + name;
    std::ofstream out(path);
    for (const std::string& l : lines) out << l << "\n";
    return path;
  }
};

// Values 1..n with the named ones set.
inline std::vector<float> values(int n, std::initializer_list<std::pair<int, float>> set) {
  std::vector<float> v(static_cast<std::size_t>(n), 0.0f);
  // Positions count from 1 and must lie within 1 to n: {18, 2.4f} sets index 17.
  for (auto [k, x] : set) v[static_cast<std::size_t>(k - 1)] = x;
  return v;
}
inline std::vector<int> ivalues_of(int n, std::initializer_list<std::pair<int, int>> set) {
  std::vector<int> v(static_cast<std::size_t>(n), 0);
  for (auto [k, x] : set) v[static_cast<std::size_t>(k - 1)] = x;
  return v;
}

}  // namespace numor_test

#endif
