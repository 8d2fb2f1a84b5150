// Crystal family, its symbol and the crystal system that the six cell
// parameters show as they stand, without looking at the lattice itself.
#include <cmath>
#include <string>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/error_pair.hpp"

namespace vorx {

void get_cryst_family(const cell_type& cell, std::string& family, std::string& symbol, std::string& system) {
  family.clear();
  symbol.clear();
  system.clear();
  // One absolute tolerance serves angstroms and degrees alike.
  const auto same = [](float x, float y) { return std::fabs(x - y) <= 1.0e-4f; };
  const float a = cell.lengths[0], b = cell.lengths[1], c = cell.lengths[2];
  const float al = cell.angles[0], be = cell.angles[1], ga = cell.angles[2];
  const int n_len = 1 + (same(b, a) ? 1 : 0) + (same(c, a) ? 1 : 0);
  const int n_ang = 1 + (same(be, al) ? 1 : 0) + (same(ga, al) ? 1 : 0);

  const auto name = [&](const char* f, const char* sym, const char* sys) {
    family = f;
    symbol = sym;
    system = sys;
  };
  bool found = false;
  if (n_ang == 1) {
    name("Triclinic", "a", "Triclinic");
    found = true;
  } else if (n_ang == 2) {
    if (same(be, al)) {
      if (!same(ga, 120.0f)) {
        name("Monoclinic", "m", "Monoclinic");
        found = true;
      } else if (same(b, a)) {
        name("Hexagonal", "h", "Hexagonal");
        found = true;
      }
    } else if (same(al, 90.0f)) {  // gamma equal to alpha
      name("Monoclinic", "m", "Monoclinic");
      found = true;
    }
  } else if (same(al, 90.0f)) {
    if (n_len == 1) {
      name("Orthorhombic", "o", "Orthorhombic");
      found = true;
    } else if (n_len == 2 && same(b, a)) {
      name("Tetragonal", "t", "Tetragonal");
      found = true;
    } else if (n_len == 3) {
      name("Cubic", "c", "Cubic");
      found = true;
    }
  } else if (n_len == 3) {
    name("Hexagonal", "h", "Trigonal");
    found = true;
  }
  if (!found) raise_error(err_crys, err_crys_mess, " Error obtaining Crystal Familiy");
}

}  // namespace vorx
