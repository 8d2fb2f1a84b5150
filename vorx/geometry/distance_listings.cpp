// vorx/geometry/distance_listings.cpp: distance listings that leave the
// coordination record alone: the distances between all atoms of a unit cell
// with their neighbouring matrix, and the listing of the distances around
// each atom of an asymmetric unit.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "vorx/geometry/coordination.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/geometry/neighbour_search.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

std::size_t extent(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

std::span<const vec3f> centring_span(const space_group_type& spg) {
  return {spg.centring_vectors.data(), std::min<std::size_t>(extent(spg.centring_count), spg.centring_vectors.size())};
}

// Room for `cap` neighbours of each of n positions and for every distinct
// distance they can give. The tables are laid out again (and cleared) only
// when they are too small.
void widen_neighbour_tables(atoms_cell_type& ac, int32_t n, int32_t cap) {
  // neighbour_capacity doubles as the row length of the tables, so it changes only together with a
  // new layout; what was stored before is lost then.
  const std::size_t cells = extent(n) * extent(cap);
  if (ac.neighbour_capacity >= cap && ac.neighbour_table_1.size() >= cells && ac.neighbour_vectors.size() >= 3 * cells &&
      ac.pair_values.size() >= cells && ac.pair_labels.size() >= cells && ac.neighbour_count.size() >= extent(n))
    return;
  ac.neighbour_capacity = cap;
  ac.neighbour_count.assign(extent(n), 0);
  ac.neighbour_table_1.assign(cells, 0);
  ac.neighbour_table_2.assign(cells, 0);
  ac.neighbour_vectors.assign(3 * cells, 0.0f);
  ac.pair_values.assign(cells, 0.0f);
  ac.pair_labels.assign(cells, std::string());
}

}  // namespace

// Fills one table row for each central atom and gathers the distinct distances of all rows in one
// common list. No symmetry operators are applied: only whole-cell translations and centring
// vectors make images. Without a positive lun the tables are filled silently.
void p1_dist(float dmax, const cell_type& cell, const space_group_type& spg, atoms_cell_type& ac,
             std::optional<int32_t> lun, p1_dist_tables* tables) {
  init_err_geom();
  const bool print = lun.has_value() && *lun > 0;
  const int32_t out = print ? *lun : 0;
  const float x = dmax / 1.1f;
  // The rounding comes before the factor 3: dmax 2.2 gives x = 2, 0.74048 * 8 = 5.92, rounded to
  // 6, so limit is 18.
  const int32_t limit = 3 * static_cast<int32_t>(std::lround(((0.74048f * x) * x) * x));
  const int32_t n = std::min({ac.count, static_cast<int32_t>(ac.xyz.size()), static_cast<int32_t>(ac.labels.size())});

  // The record is sized for max(nint(0.74048 (dmax/1.1)^3), N) neighbours
  // per position, while up to three times that are accepted here.
  widen_neighbour_tables(ac, n, std::max(ac.neighbour_capacity, limit));
  // Rows are cap entries apart, and cap exceeds limit when the record was already wider. Tables
  // that were large enough are not cleared, so in row k only the first neighbour_count[k] entries
  // belong to this call.
  const int32_t cap = ac.neighbour_capacity;
  if (tables != nullptr && tables->neighbour_dist.size() < extent(n) * extent(cap))
    tables->neighbour_dist.assign(extent(n) * extent(cap), 0.0f);

  const detail::search_frame f = detail::frame_rounded(cell, dmax, 3.0f);
  const std::span<const vec3f> centrings = centring_span(spg);
  std::vector<int32_t> matrix(extent(n) * extent(n), 0);  // (k, l) at k * n + l
  std::vector<vec3f> seen;
  std::string trans;
  // Runs on over all central atoms. It cannot pass n * limit, which is at most n * cap, so
  // pair_values and pair_labels have room.
  int32_t distinct = 0;
  const std::string column_header =
      " Orig. extr.                    Distance     tx   ty   tz       x_ext   y_ext   z_ext";

  for (int32_t k = 0; k < n; ++k) {
    const vec3f x0 = ac.xyz[static_cast<std::size_t>(k)];
    const std::string& label_k = ac.labels[static_cast<std::size_t>(k)];
    const std::string lab_k = fixed(label_k, 6);
    if (print) detail::write_distance_header(out, dmax, lab_k, x0, column_header);
    int32_t count = 0;
    const auto measure = [&](const vec3f& x1) { return detail::cartesian_distance(cell.Cr_Orth_cel, x0, x1); };
    for (int32_t l = 0; l < n; ++l) {
      const std::string& label_l = ac.labels[static_cast<std::size_t>(l)];
      const std::string lab_l = fixed(label_l, 6);
      // l takes the value k as well: search_images puts x0 in seen first, so the atom is not its
      // own neighbour, but its translated copies are.
      const bool done = detail::search_images(
          f, x0, ac.xyz[static_cast<std::size_t>(l)], nullptr, centrings, seen, measure,
          [&](int32_t, const vec3f& t, const vec3f& x1, float d) {
            if (print) {
              frac_trans_1dig(t, trans);
              put_line(out, fmt("(a,2i4,a,a,a,a,a,f10.4,a,a,t62,3f8.4)",
                                {" ", k + 1, l + 1, "   (", lab_k, ")-(", lab_l, "):", d, "  ", fixed(trans, 40),
                                 x1[0], x1[1], x1[2]}));
            }
            ++matrix[static_cast<std::size_t>(k) * extent(n) + static_cast<std::size_t>(l)];
            ++count;
            // This test stands before the stores, so a row never takes more than limit entries;
            // the neighbour that goes over has already been printed.
            if (count > limit) return false;
            // With cap 60 the third neighbour of the second atom (count 3, k 1) goes to at = 2 +
            // 60 = 62, and its vector to 186..188.
            const std::size_t at = static_cast<std::size_t>(count - 1) + extent(cap) * static_cast<std::size_t>(k);
            ac.neighbour_table_1[at] = l + 1;
            // The stored vector is the shift t with its centring part, not the end point; adding
            // it to xyz of atom l gives x1 back.
            for (int c = 0; c < 3; ++c) ac.neighbour_vectors[3 * at + static_cast<std::size_t>(c)] = t[c];
            if (tables != nullptr) tables->neighbour_dist[at] = d;
            // A distance is new unless a listed one lies within 0.001 and its label fits the pair
            // by equiv_atm. Returning true on a match goes on with the search.
            for (int32_t j = 0; j < distinct; ++j) {
              const std::size_t sj = static_cast<std::size_t>(j);
              if (std::abs(d - ac.pair_values[sj]) <= 0.001f && equiv_atm(label_k, label_l, ac.pair_labels[sj]))
                return true;
            }
            ac.pair_values[static_cast<std::size_t>(distinct)] = d;
            ac.pair_labels[static_cast<std::size_t>(distinct)] = wrt_lab(label_k, label_l);
            ++distinct;
            return true;
          });
      // On this way out neighbour_count is not set for atom k or those after it, and
      // distinct_count is not passed on, so callers must look at err_geom before using the tables.
      if (!done) {
        raise_error(err_geom, err_geom_mess, "Too many connected atoms! in sub. P1_dist");
        return;
      }
    }
    ac.neighbour_count[static_cast<std::size_t>(k)] = count;
  }
  if (tables != nullptr) tables->distinct_count = distinct;
  if (!print) return;

  put_line(out, "");
  put_line(out, "");
  put_line(out, " -------------------");
  put_line(out, " Neighbouring matrix");
  put_line(out, " -------------------");
  put_line(out, "");
  std::string line = "     ";
  for (int32_t l = 1; l <= n; ++l) line += write_i(l, 3);
  put_line(out, line);
  put_line(out, "");
  for (int32_t k = 0; k < n; ++k) {
    line = write_i(k + 1, 3) + "  ";
    for (int32_t l = 0; l < n; ++l) line += write_i(matrix[static_cast<std::size_t>(k) * extent(n) + extent(l)], 3);
    put_line(out, line);
  }
  put_line(out, "");
}

// Lists the images of all atoms around each atom, so a pair is printed from both ends. Nothing is
// stored and the number of neighbours has no limit.
void print_distances(int32_t lun, float dmax, const cell_type& cell, const space_group_type& spg,
                     const atom_list_type& atoms) {
  const int32_t natoms = std::min(atoms.natoms, static_cast<int32_t>(atoms.atoms.size()));
  const detail::search_frame f = detail::frame_rounded(cell, dmax, 1.0f);
  const std::span<const sym_oper_type> ops = detail::listing_operators(spg);
  const std::span<const vec3f> centrings = centring_span(spg);
  detail::write_operator_block(lun, spg, false);
  std::vector<vec3f> seen;
  std::string trans;
  const std::string column_header =
      " Orig. extr. p.equiv.           Distance     tx   ty   tz       x_ext   y_ext   z_ext";
  for (int32_t i = 0; i < natoms; ++i) {
    const atom_type& ai = atoms.atoms[static_cast<std::size_t>(i)];
    const vec3f x0 = ai.x;
    const std::string lab_i = fixed(ai.label, 5);
    detail::write_distance_header(lun, dmax, lab_i, x0, column_header);
    const auto measure = [&](const vec3f& x1) { return detail::cartesian_distance(cell.Cr_Orth_cel, x0, x1); };
    for (int32_t k = 0; k < natoms; ++k) {
      const atom_type& ak = atoms.atoms[static_cast<std::size_t>(k)];
      const std::string lab_k = fixed(ak.label, 5);
      // Operators that bring an atom to one position give one line, under the first that reaches
      // it, because seen holds the accepted images. It starts afresh for each k, so two atoms
      // sharing a site are both printed.
      detail::search_images(f, x0, ak.x, &ops, centrings, seen, measure,
                            [&](int32_t op, const vec3f& t, const vec3f& x1, float d) {
                              frac_trans_1dig(t, trans);
                              put_line(lun, fmt("(a,3i4,a,a,a,a,a,f10.4,a,a,t66,3f8.4)",
                                                {" ", i + 1, k + 1, op, "   (", lab_i, ")-(", lab_k, "):", d, "  ",
                                                 fixed(trans, 40), x1[0], x1[1], x1[2]}));
                              return true;
                            });
    }
  }
}

}  // namespace vorx
