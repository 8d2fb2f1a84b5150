// vorx/geometry/point_lists.cpp: named point lists, their orbits, the new
// asymmetric unit after a change of setting and the points of a new cell.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/geometry/point_lists.hpp"
#include "vorx/symmetry/orbits.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace vorx {

namespace {

constexpr std::size_t name_length = 20;

std::string_view lattice_letter(const space_group_type& spg) { return {&spg.lattice_letter, 1}; }

mat3f transpose(const mat3f& m) {
  mat3f t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t(i, j) = m(j, i);
  return t;
}

// The debugging file of set_new_asymunit, on a free unit so that no file of
// the caller's is closed under it.
class debug_file {
 public:
  explicit debug_file(bool on) {
    if (on) file_ = whole_file_writer("similar_debug.lis");
  }
  // The listing goes in place of an older one when whole.
  ~debug_file() {
    // Standing in the destructor, the commit also happens on the early returns of
    // set_new_asymunit.
    if (on()) file_.commit();
  }
  debug_file(const debug_file&) = delete;
  debug_file& operator=(const debug_file&) = delete;
  bool on() const { return file_.is_open(); }
  void line(std::string_view text) {
    if (on()) write_record(file_.unit(), text);
  }
  void point(int32_t number, const std::string& root, const vec3f& old_x, const vec3f& new_x) {
    if (!on()) return;
    line(fmt("(i4,a,a,a,3f8.4,a,3f8.4,a)", {number, "  Atom: ", fixed(root, name_length), " at (", old_x[0], old_x[1],
                                             old_x[2], ") trasform to (", new_x[0], new_x[1], new_x[2], ")"}));
  }

 private:
  whole_file_writer file_;
};

struct work_atom {
  std::string label;
  vec3f x{};
};

}  // namespace

// A vector that already has entries keeps its size and is only cleared; n sizes just the empty
// ones. Call deallocate_point_list first to get another size. With n below 1 the list stays as it
// was and ier is 1.
void allocate_point_list(int32_t n, point_list_type& list, int32_t& ier) {
  if (n < 1) {
    ier = 1;
    return;
  }
  ier = 0;
  const std::size_t size = static_cast<std::size_t>(n);
  if (list.names.empty()) list.names.resize(size);
  if (list.orbit_number.empty()) list.orbit_number.resize(size);
  if (list.coords.empty()) list.coords.resize(size);
  std::fill(list.names.begin(), list.names.end(), std::string());
  std::fill(list.orbit_number.begin(), list.orbit_number.end(), 0);
  std::fill(list.coords.begin(), list.coords.end(), vec3f{});
  list.num_points = 0;
}

void deallocate_point_list(point_list_type& list) {
  list.names = {};
  list.orbit_number = {};
  list.coords = {};
}

// Numbers the orbits 1, 2, ... in the order of their first points, an order set_new_asymunit
// relies on. With identity and inversion in a P lattice, the points (0.1, 0.2, 0.3), (0.4, 0, 0),
// (0.9, 0.8, 0.7) get 1, 2, 1.
void set_orbits_inlist(const space_group_type& spg, point_list_type& list) {
  std::fill(list.orbit_number.begin(), list.orbit_number.end(), 0);
  const std::size_t n = std::min({static_cast<std::size_t>(std::max(list.num_points, 0)), list.coords.size(),
                                  list.orbit_number.size()});
  const std::size_t nops = std::min(static_cast<std::size_t>(std::max(spg.multiplicity, 0)), spg.operators.size());
  const std::string_view letter = lattice_letter(spg);
  int32_t count = 0;
  for (std::size_t a = 0; a < n; ++a) {
    if (list.orbit_number[a] != 0) continue;
    list.orbit_number[a] = ++count;
    const vec3f x = list.coords[a];
    for (std::size_t s = 0; s < nops; ++s) {
      const vec3f y = modulo_lat(applyso(spg.operators[s], x));
      // Comparing up to a lattice translation also catches points a centring vector apart. Points
      // before a already have numbers and are passed over.
      for (std::size_t b = 0; b < n; ++b)
        if (list.orbit_number[b] == 0 && lattice_trans(list.coords[b] - y, letter, spg.centring_vectors)) list.orbit_number[b] = count;
    }
  }
}

// Carries every old equivalent position into the new cell, adds those a larger cell brings, splits
// each set into orbits of spg, the new group, and keeps one point of each orbit as an atom.
// new_atoms is emptied first, so a failed inversion leaves no atoms in it.
void set_new_asymunit(const space_group_type& spg, const atom_equiv_list_type& old_atoms, const mat3f& matrix,
                      const vec3f& origin, atom_list_type& new_atoms, std::optional<std::string_view> matrix_kind,
                      bool debug) {
  new_atoms = atom_list_type{};
  const bool it_form = matrix_kind && matrix_kind->size() >= 2 &&
                       (matrix_kind->substr(0, 2) == "it" || matrix_kind->substr(0, 2) == "IT");
  // From here on the columns of s are the new axes: x_old = s * x_new + origin, which sinv undoes.
  // A missing kind, or one in mixed case such as It, counts as the transposed form.
  const mat3f s = it_form ? matrix : transpose(matrix);
  mat3f sinv;
  int ifail = 0;
  matrix_inverse(s, sinv, ifail);
  if (ifail != 0) {
    raise_error(err_geom, err_geom_mess, "Inversion Matrix Failed on: Change_Setting_SG");
    return;
  }
  debug_file dbg(debug);
  dbg.line("  Debugging SIMILAR calculations  ");
  dbg.line("  ============================== ");
  dbg.line("");

  const float d = std::abs(determ_a_r(s));
  // A larger cell holds more copies of each position: the old lattice
  // vectors that reach into it.
  std::vector<vec3f> extra;
  if (d > 1.0001f) {
    int32_t t[3];
    for (int c = 0; c < 3; ++c) {
      float big = 0.0f;
      for (int r = 0; r < 3; ++r) big = std::max(big, std::abs(s(r, c)));
      // An s of diag(3, 1, 1) gives t = 2, 1, 1 and so 3 * 2 * 2 - 1 = 11 vectors; the zero vector
      // is left out because the first pass over each atom covers it.
      t[c] = std::max(static_cast<int32_t>(std::lround(big)) - 1, 1);
    }
    for (int32_t i = 0; i <= t[0]; ++i)
      for (int32_t j = 0; j <= t[1]; ++j)
        for (int32_t k = 0; k <= t[2]; ++k)
          if (i != 0 || j != 0 || k != 0)
            extra.push_back({{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)}});
  }

  const int32_t nold = std::min(old_atoms.natoms, static_cast<int32_t>(old_atoms.atoms.size()));
  int32_t maxmult = 0;
  for (int32_t i = 0; i < nold; ++i) maxmult = std::max(maxmult, old_atoms.atoms[static_cast<std::size_t>(i)].mult);
  // Twice the multiplicity times the volume ratio leaves room for what the
  // extra translations bring; a cell shrunk below half still needs room for
  // every old position before they merge.
  const int32_t cap = std::max(static_cast<int32_t>(2.0f * static_cast<float>(maxmult) * d), maxmult);
  // Without old atoms, or with multiplicities of 0, total is 0; allocate_point_list refuses that
  // and the call ends with err_geom set.
  const int32_t total = nold * cap;
  point_list_type pl;
  int32_t ier = 0;
  allocate_point_list(total, pl, ier);
  if (ier != 0) {
    raise_error(err_geom, err_geom_mess, " Error allocating PL for " + write_i(total, 8) + " values");
    return;
  }

  std::vector<work_atom> work;
  work.reserve(static_cast<std::size_t>(total));
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz";
  for (int32_t i = 0; i < nold; ++i) {
    const atom_equiv_type& atom = old_atoms.atoms[static_cast<std::size_t>(i)];
    const std::string first = atom.labels.empty() ? std::string() : atom.labels.front();
    // Only the text before the first underscore is kept, so Fe1_3 gives Fe1; a label without one
    // is kept whole.
    const std::string root(trim_right(first.substr(0, first.find('_'))));
    pl.names[static_cast<std::size_t>(i)] = root;
    // coords and orbit_number serve one old atom at a time, while names has one entry for each
    // atom.
    std::fill(pl.coords.begin(), pl.coords.end(), vec3f{});
    std::fill(pl.orbit_number.begin(), pl.orbit_number.end(), 0);

    const int32_t mult = std::min<int32_t>(atom.mult, static_cast<int32_t>(atom.x.size()));
    int32_t n = 0;
    // This pass stores every image without looking for repeats; points that fall together in a
    // smaller cell share an orbit number later and so give one atom.
    for (int32_t j = 0; j < mult; ++j) {
      const vec3f xj = atom.x[static_cast<std::size_t>(j)];
      const vec3f v = sinv * (xj - origin);
      dbg.point(j + 1, root, xj, v);
      pl.coords[static_cast<std::size_t>(n++)] = modulo_lat(v);
    }
    if (d > 1.0f) {
      // n never passes cap: mult is at most maxmult, and the loops stop once cap is reached, which
      // keeps the writes inside coords.
      bool full = n >= cap;
      for (int32_t j = 0; j < mult && !full; ++j) {
        const vec3f xj = atom.x[static_cast<std::size_t>(j)];
        for (const vec3f& l : extra) {
          const vec3f v = modulo_lat(sinv * (xj + l - origin));
          bool dropped = false;
          for (int32_t m = 0; m < n && !dropped; ++m) {
            const vec3f& p = pl.coords[static_cast<std::size_t>(m)];
            dropped = std::abs(v[0] - p[0]) + std::abs(v[1] - p[1]) + std::abs(v[2] - p[2]) < 0.002f;
          }
          if (dropped) continue;
          pl.coords[static_cast<std::size_t>(n++)] = v;
          dbg.point(n, root, xj, v);
          if (n >= cap) {
            full = true;
            break;
          }
        }
      }
    }
    pl.num_points = n;
    if (n == 0) continue;
    work.push_back({root, pl.coords[0]});
    set_orbits_inlist(spg, pl);
    int32_t last = 1, letter = 0;
    for (int32_t p = 1; p < n; ++p) {
      // Orbit numbers rise in order of first appearance, so last + 1 marks the first point of the
      // next orbit. For 1, 1, 2, 1, 3, 2 the points at index 2 and 4 are taken, as Fe1a and Fe1b
      // for the root Fe1. After z the letters start again at a.
      if (pl.orbit_number[static_cast<std::size_t>(p)] != last + 1) continue;
      ++last;
      work.push_back({cut(root + letters[letter], name_length), pl.coords[static_cast<std::size_t>(p)]});
      letter = (letter + 1) % 26;
    }
  }

  bool fail = false;
  allocate_atom_list(static_cast<int32_t>(work.size()), new_atoms, &fail);
  if (fail) {
    dbg.line("  Error on Allocate_Atom_List for " + write_i(static_cast<long long>(work.size()), 4) + " atoms");
    return;
  }
  std::vector<vec3f> orbit;
  for (std::size_t k = 0; k < work.size(); ++k) {
    atom_type& a = new_atoms.atoms[k];
    a.label = work[k].label;
    a.x = work[k].x;
    int mult = 0;
    get_orbit(a.x, spg, mult, orbit);
    a.mult = mult;
    // occ is the site's share of the general multiplicity: 4 positions in a group of 8 give 0.5.
    a.occ = spg.multiplicity > 0 ? static_cast<float>(mult) / static_cast<float>(spg.multiplicity) : 0.0f;
  }
}

// Shifts every old point by the lattice vectors that can reach the new cell, transforms and
// reduces it, and keeps it when new. Here the rows of matrix are the new axes and coordinates are
// row vectors, unlike in set_new_asymunit. The two lists must be different objects, as new_list is
// written while old_list is still read.
void get_transf_list(const mat3f& matrix, const vec3f& origin, const point_list_type& old_list,
                     point_list_type& new_list, int32_t& ifail) {
  mat3f minv;
  int fail = 0;
  matrix_inverse(matrix, minv, fail);
  ifail = fail != 0 ? 1 : 0;
  if (ifail != 0) return;

  // The seven corners of the new cell other than its origin: the sums of the
  // non-empty subsets of the rows of the matrix.
  vec3i lo, hi;
  for (int c = 0; c < 3; ++c) {
    float mn = 0.0f, mx = 1.0f;
    for (int subset = 1; subset < 8; ++subset) {
      float v = 0.0f;
      // Bit r of subset selects row r. The rows (1, 1, 0), (-1, 1, 0), (0, 0, 1) give the ranges
      // -1..1, 0..2 and 0..1.
      for (int r = 0; r < 3; ++r)
        if (subset & (1 << r)) v += matrix(r, c);
      mn = std::min(mn, v);
      mx = std::max(mx, v);
    }
    lo[c] = static_cast<int32_t>(std::lround(mn));
    hi[c] = static_cast<int32_t>(std::lround(mx));
  }

  const std::size_t nold = std::min(static_cast<std::size_t>(std::max(old_list.num_points, 0)),
                                    std::min(old_list.coords.size(), old_list.names.size()));
  std::size_t n = 0;
  for (std::size_t i = 0; i < nold; ++i) {
    const std::string old_name = pack_string(old_list.names[i]);
    for (int32_t t1 = lo[0]; t1 <= hi[0]; ++t1)
      for (int32_t t2 = lo[1]; t2 <= hi[1]; ++t2)
        for (int32_t t3 = lo[2]; t3 <= hi[2]; ++t3) {
          const vec3f t{{static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3)}};
          const vec3f y = modulo_lat((old_list.coords[i] + t - origin) * minv);
          bool seen = false;
          // y is compared with the points of earlier names too, so two old points on one site
          // yield one entry under the first name. The letter P lets only whole-cell shifts count
          // as equal.
          for (std::size_t m = n; m-- > 0 && !seen;) seen = lattice_trans(new_list.coords[m] - y, "P");
          if (seen) continue;
          if (n >= new_list.coords.size() || n >= new_list.names.size()) {
            // More points than the list was given room for: it grows.
            const std::size_t size = std::max<std::size_t>(2 * n, 16);
            new_list.coords.resize(size);
            new_list.names.resize(size);
            new_list.orbit_number.resize(size);
          }
          new_list.coords[n] = y;
          ++n;
          const std::string number = pack_string(write_i(static_cast<long long>(n), 5));
          // The number must survive: the old name gives way when both do not fit.
          const std::size_t room = name_length - 1 - number.size();
          // For point 12 there is room for 20 - 1 - 2 = 17 characters of the old name: Fe1 becomes
          // Fe1_12.
          new_list.names[n - 1] = old_name.substr(0, room) + "_" + number;
        }
  }
  // Entries from n on are spare room or left from before, so readers must stop at num_points.
  new_list.num_points = static_cast<int32_t>(n);
}

}  // namespace vorx
