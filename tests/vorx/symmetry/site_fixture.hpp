// tests/vorx/symmetry/site_fixture.hpp: sites of known symmetry for the orbit,
// stabiliser and tensor-constraint tests. The published Wyckoff loci and
// multiplicities of the 273 tabulated settings come from the fixture of the
// Wyckoff-table tests; a locus is turned into a point by generic values of
// its free parameters. The stabiliser is counted here, from the operators
// and exact arithmetic, so the library is checked against crystallography.
#ifndef TESTS_VORX_SYMMETRY_SITE_FIXTURE_HPP
#define TESTS_VORX_SYMMETRY_SITE_FIXTURE_HPP

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "symm_fixture.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace site_test {

// Values of the free parameters x, y, z of a locus, far from the fractions
// of special positions.
inline constexpr double generic[3] = {0.1371, 0.2913, 0.4189};

struct published_site {
  std::string key;     // the setting's symbol, as set_spacegroup takes it
  int row = 0;         // row of the fixture
  char letter = 'a';   // Wyckoff letter
  int multiplicity = 0;
  std::string locus;   // published first triplet
  vorx::vec3f x{};     // the locus at the generic parameters
};

inline std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    const std::size_t e = s.find(sep, b);
    out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) return out;
    b = e + 1;
  }
}

inline vorx::vec3f locus_point(const symm_test::xop& o) {
  vorx::vec3f x;
  for (int i = 0; i < 3; ++i) {
    double v = o.t[i] / static_cast<double>(symm_test::den);
    for (int j = 0; j < 3; ++j) v += o.r[3 * i + j] * generic[j];
    x[i] = static_cast<float>(v);
  }
  return x;
}

// Every special position of every tabulated setting.
inline const std::vector<published_site>& published_sites() {
  static const std::vector<published_site> all = [] {
    std::vector<published_site> out;
    std::ifstream in(std::string(TESS_SOURCE_DIR) + "/tests/vorx/symmetry/tables/wyckoff_orbits.txt");
    std::string line, key;
    int row = 0;
    char letter = 'a';
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const auto f = split(line, '|');
      if (f[0] == "R") {
        row = std::stoi(f[1]);
        key = f[2];
        letter = 'a';
      } else if (f[0] == "W") {
        published_site s;
        s.key = key;
        s.row = row;
        s.letter = letter++;
        s.multiplicity = std::stoi(f[1]);
        s.locus = f[2];
        symm_test::xop o;
        if (symm_test::parse_triplet(s.locus, o)) s.x = locus_point(o);
        out.push_back(s);
      }
    }
    return out;
  }();
  return all;
}

// Operator numbers (1-based) of the group that fix x up to a whole
// translation, counted in double precision.
inline std::vector<int> fixing_operators(const vorx::space_group_type& g, const vorx::vec3f& x) {
  std::vector<int> ops;
  for (std::size_t k = 0; k < g.operators.size(); ++k) {
    const auto& op = g.operators[k];
    bool fixed = true;
    for (int i = 0; i < 3 && fixed; ++i) {
      double v = op.translation[i] - static_cast<double>(x[i]);
      for (int j = 0; j < 3; ++j) v += op.rotation(i, j) * static_cast<double>(x[j]);
      fixed = std::fabs(v - std::round(v)) < 1e-4;
    }
    if (fixed) ops.push_back(static_cast<int>(k) + 1);
  }
  return ops;
}

}  // namespace site_test

#endif
