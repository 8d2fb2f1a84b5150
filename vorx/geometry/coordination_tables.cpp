// vorx/geometry/coordination_tables.cpp: the coordination record, its sizing,
// the listing of distances and angles without standard deviations, and the
// silent fillers that keep the record current while atoms move.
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
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Builds and refreshes the neighbour tables of the coordination record and prints distances and
// angles from them. The searching is left to detail::search_images, which measures candidate
// images through one callback and hands the accepted ones to a second that stores them and returns
// false to stop. calc_dist_angle sizes the record itself; the silent fillers work in a record that
// must already be allocated, and the partial refill also needs it filled. A column's count is
// written only when its search has ended, and readers must go by that count, because slots beyond
// it are not cleared between fillings.
std::size_t extent(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// Stores neighbour `count` (1-based) of atom i (0-based) in coord_info.
void store_neighbour(coordination_type& coord_info, int32_t i, int32_t count, int32_t k, int32_t op, float d,
                     const vec3f& t) {
  // The count is the 1-based number of the neighbour just found, while slot takes a 0-based
  // position, hence the minus one. With max_neighbours = 421, the third neighbour of atom index 2
  // goes to 2 + 421 * 2 = 844. No bound is tested here, so callers must compare the count with the
  // capacity first.
  const std::size_t at = coord_info.slot(count - 1, i);
  coord_info.neighbour_dist[at] = d;
  coord_info.neighbour_atom[at] = k;
  coord_info.neighbour_symop[at] = op;
  coord_info.neighbour_trans[at] = t;
}

// The search of the silent fillers for atom i (0-based): whole operator
// list, no centring vectors, stored up to the record's capacity.
void fill_column(coordination_type& coord_info, int32_t i, const detail::search_frame& f, const cell_type& cell,
                 const space_group_type& spg, const atom_list_type& atoms, std::vector<vec3f>& seen) {
  const vec3f x0 = atoms.atoms[static_cast<std::size_t>(i)].x;
  const int32_t cap = coord_info.max_neighbours;
  const std::span<const sym_oper_type> ops(spg.operators);
  int32_t count = 0;
  const auto measure = [&](const vec3f& x1) { return detail::cartesian_distance(cell.Cr_Orth_cel, x0, x1); };
  const int32_t natoms = std::min(atoms.natoms, static_cast<int32_t>(atoms.atoms.size()));
  // The test on count ends the walk over atoms once the column is full, as the sink's return value
  // ends the search within one atom. A capacity of 0 skips the loop altogether, so no slot is
  // touched and the count becomes 0.
  for (int32_t k = 0; k < natoms && count < cap; ++k) {
    detail::search_images(f, x0, atoms.atoms[static_cast<std::size_t>(k)].x, &ops, {}, seen, measure,
                          [&](int32_t op, const vec3f& t, const vec3f&, float d) {
                            ++count;
                            store_neighbour(coord_info, i, count, k + 1, op, d, t);
                            return count < cap;
                          });
  }
  // Slots from count onwards still hold the previous filling, so this assignment is what makes a
  // shorter new column valid.
  coord_info.neighbour_count[static_cast<std::size_t>(i)] = count;
}

// Atoms the silent fillers may touch: those of the list that the record has a column for.
int32_t covered_atoms(const coordination_type& coord_info, const atom_list_type& atoms) {
  // The declared atom number, the real length of the list and the number of columns can differ;
  // the smallest keeps every later index inside both the list and the tables.
  return std::min({atoms.natoms, static_cast<int32_t>(atoms.atoms.size()), coord_info.atom_count});
}

}  // namespace

// ---------------------------------------------------------------------------
// The record
// ---------------------------------------------------------------------------

void allocate_coordination_type(coordination_type& coord_info, int32_t atom_count, int32_t multiplicity, float dmax,
                                int32_t& capacity) {
  // For dmax = 3.0 the ratio is 7.5 and its cube 421.875, so the capacity starts at 421. With 60
  // atoms and multiplicity 8 the product 480 is larger and replaces it; with 20 atoms the product
  // is 160 and 421 stays.
  const float r = dmax / 0.4f;
  capacity = static_cast<int32_t>(r * r * r);
  // The product is formed in 64 bits so that the comparison with the capacity is not made on a
  // wrapped 32-bit value.
  const long long product = static_cast<long long>(atom_count) * multiplicity;
  if (product > capacity) capacity = static_cast<int32_t>(product);
  // Starting from an empty record drops the tables of any earlier use. Flat indices depend on
  // max_neighbours, so the capacity and the tables have to change together or old entries would be
  // read at wrong slots.
  coord_info = coordination_type{};
  coord_info.atom_count = atom_count;
  coord_info.max_neighbours = capacity;
  // extent turns a negative size into 0, so an empty list or a negative capacity gives empty
  // tables instead of a huge unsigned length.
  const std::size_t n = extent(atom_count), cells = extent(capacity) * n;
  coord_info.neighbour_count.assign(n, 0);
  coord_info.neighbour_atom.assign(cells, 0);
  coord_info.neighbour_symop.assign(cells, 0);
  coord_info.neighbour_dist.assign(cells, 0.0f);
  coord_info.neighbour_sigma.assign(cells, 0.0f);
  coord_info.neighbour_trans.assign(cells, vec3f{});
}

void deallocate_coordination_type(coordination_type& coord_info) { coord_info = coordination_type{}; }

// ---------------------------------------------------------------------------
// Listing pieces
// ---------------------------------------------------------------------------

namespace detail {

// Returns a view of the first operators of the group's own list, so spg must outlive the result.
// The position in the view plus one is still the operator's number in the full list, which lets
// callers look up operator_texts with it. A group with 4 reduced operators yields 4 entries when
// centre_flag is 1 and 8 otherwise.
std::span<const sym_oper_type> listing_operators(const space_group_type& spg) {
  // A centre off the origin still doubles the reduced set: leaving out the
  // inverted operators would lose half of the neighbours.
  int32_t n = spg.centre_flag == 1 ? spg.reduced_op_count : 2 * spg.reduced_op_count;
  // The clamp keeps the view inside the stored list when the counts of the group promise more
  // operators than it holds.
  n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(spg.operators.size()));
  return std::span<const sym_oper_type>(spg.operators.data(), static_cast<std::size_t>(n));
}

void write_operator_block(int32_t lun, const space_group_type& spg, bool blank_before) {
  // With this flag value the listings use no inverted operators, so there is nothing to show.
  if (spg.centre_flag == 1) return;
  const int32_t r = spg.reduced_op_count;
  const int32_t last = std::min<int32_t>(2 * r, static_cast<int32_t>(spg.operator_texts.size()));
  constexpr int max_lines = 12;
  std::vector<std::string> lines(max_lines, std::string(80, ' '));
  int line = 0;
  // Operators r + 1 to 2r are laid out two to a row, and only an even j moves on to the next row.
  // With r = 4, numbers 5 and 6 share row 0 and numbers 7 and 8 share row 1. The 12 rows take up
  // to 24 entries, which is enough for r = 24.
  for (int32_t j = r + 1; j <= last && line < max_lines; ++j) {
    const std::string entry =
        " => SYMM(" + write_i(j, 2) + "): " + std::string(trim_right(spg.operator_texts[static_cast<std::size_t>(j - 1)]));
    // Odd operators fill columns 1-34, even ones 36-70; a longer symbol is cut at its field.
    if (j % 2 == 1) {
      lines[static_cast<std::size_t>(line)].replace(0, 34, fixed(entry, 34));
    } else {
      // The replacement text has exactly the width of the field it replaces, so the row keeps its
      // 80 characters and the columns stay aligned.
      lines[static_cast<std::size_t>(line)].replace(35, 35, fixed(entry, 35));
      ++line;
    }
  }
  if (blank_before) put_line(lun, "");
  put_line(lun, " => Symmetry operators combined with inversion centre:");
  // After an even last operator, line already points one past the last filled row, so the block
  // closes with an empty row: r = 4 writes three rows. The minimum matters when all 12 rows are
  // full and line + 1 would be 13.
  const int written = std::min(line + 1, max_lines);
  for (int l = 0; l < written; ++l) put_line(lun, trim_right(lines[static_cast<std::size_t>(l)]));
}

// The listing with standard deviations prints this same header, so a change of layout here shows
// in both. The label is printed as given; callers bring it to a fixed width beforehand.
void write_distance_header(int32_t lun, float dmax, const std::string& label, const vec3f& x,
                           std::string_view column_header) {
  const std::string rule = "    " + std::string(67, '-');
  put_line(lun, "");
  put_line(lun, "");
  put_line(lun, rule);
  put_line(lun, fmt("(a,f8.4,a,a,3f8.4)", {"    Distances less than", dmax, "  to atom: ", label, x[0], x[1], x[2]}));
  put_line(lun, rule);
  for (int k = 0; k < 4; ++k) put_line(lun, "");
  put_line(lun, column_header);
  put_line(lun, "");
  put_line(lun, "");
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Distances and angles without standard deviations
// ---------------------------------------------------------------------------

void calc_dist_angle(coordination_type& coord_info, float dmax, float dangl, const cell_type& cell,
                     const space_group_type& spg, const atom_list_type& atoms, std::optional<int32_t> lun) {
  init_err_geom();
  const int32_t natoms = std::min(atoms.natoms, static_cast<int32_t>(atoms.atoms.size()));
  int32_t cap = 0;
  allocate_coordination_type(coord_info, natoms, spg.multiplicity, dmax, cap);
  const bool print = lun.has_value() && *lun > 0;
  const int32_t out = print ? *lun : 0;
  const bool angles = dangl > 0.001f;

  const detail::search_frame f = detail::frame_rounded(cell, dmax, 2.5f);
  const std::span<const sym_oper_type> ops = detail::listing_operators(spg);
  // The smaller of the declared count and the stored vectors bounds the view. The centring vectors
  // are passed separately because the operators chosen above leave out the centring copies.
  const std::span<const vec3f> centrings(spg.centring_vectors.data(),
                                         std::min<std::size_t>(extent(spg.centring_count), spg.centring_vectors.size()));
  if (print) detail::write_operator_block(out, spg, true);

  std::vector<vec3f> seen, nb_pos;
  seen.reserve(64);
  nb_pos.reserve(extent(cap));
  std::string trans;
  const std::string column_header =
      " Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.";

  for (int32_t i = 0; i < natoms; ++i) {
    const atom_type& ai = atoms.atoms[static_cast<std::size_t>(i)];
    const vec3f x0 = ai.x;
    const std::string lab_i = fixed(ai.label, 5);
    if (print) detail::write_distance_header(out, dmax, lab_i, x0, column_header);

    // nb_pos runs parallel to the slots of column i: entry j is the position of the neighbour in
    // slot j. It must be cleared for each atom and pushed once per stored neighbour, or the angles
    // below would pair distances with wrong positions.
    nb_pos.clear();
    int32_t count = 0;
    bool overflow = false;
    const auto measure = [&](const vec3f& x1) { return detail::cartesian_distance(cell.Cr_Orth_cel, x0, x1); };
    for (int32_t k = 0; k < natoms && !overflow; ++k) {
      const atom_type& ak = atoms.atoms[static_cast<std::size_t>(k)];
      const std::string lab_k = fixed(ak.label, 5);
      const bool done = detail::search_images(
          f, x0, ak.x, &ops, centrings, seen, measure, [&](int32_t op, const vec3f& t, const vec3f& x1, float d) {
            // The test comes before the increment, so exactly cap neighbours fit and the next one
            // found stops the search. That false return is what reaches the atom loop as overflow.
            if (count + 1 > cap) return false;
            ++count;
            store_neighbour(coord_info, i, count, k + 1, op, d, t);
            nb_pos.push_back(x1);
            if (print) {
              frac_trans_1dig(t, trans);
              const std::string& symbol = spg.operator_texts[static_cast<std::size_t>(op - 1)];
              put_line(out, fmt("(a,3i4,a,a,a,a,a,f9.4,a,3f8.4,a,a,t85,a)",
                                {" ", i + 1, k + 1, op, "  (", lab_i, ")-(", lab_k, "):", d, "   ", x1[0], x1[1],
                                 x1[2], "  ", fixed(trans, 40), trim_right(symbol)}));
            }
            return true;
          });
      overflow = !done;
    }
    // The whole calculation stops at the first atom that overflows. Columns of earlier atoms
    // remain complete, while this atom and the later ones keep the count 0 from the allocation.
    if (overflow) {
      raise_error(err_geom, err_geom_mess, " => Too many distances around atom: " + lab_i);
      return;
    }
    coord_info.neighbour_count[static_cast<std::size_t>(i)] = count;

    if (!angles) continue;
    if (print) {
      const std::string rule = "   " + std::string(55, '-');
      put_line(out, "");
      put_line(out, "");
      put_line(out, rule);
      put_line(out, fmt("(a,a,3f8.4)", {"   -  Angles around atom: ", lab_i, x0[0], x0[1], x0[2]}));
      put_line(out, rule);
      put_line(out, "");
    }
    for (int32_t j = 0; j < count; ++j) {
      const std::size_t sj = coord_info.slot(j, i);
      const float dj = coord_info.neighbour_dist[sj];
      if (dj < 0.001f || dj > dangl) continue;
      // Starting k at j + 1 takes each pair once and never pairs a neighbour with itself; four
      // usable neighbours give at most six triangles.
      for (int32_t k = j + 1; k < count; ++k) {
        const std::size_t sk = coord_info.slot(k, i);
        const float dk = coord_info.neighbour_dist[sk];
        if (dk < 0.001f || dk > dangl) continue;
        const vec3f& pj = nb_pos[static_cast<std::size_t>(j)];
        const vec3f& pk = nb_pos[static_cast<std::size_t>(k)];
        const float djk = detail::cartesian_distance(cell.Cr_Orth_cel, pj, pk);
        // Two atoms of the list on one site make no triangle.
        if (djk < 1.0e-4f) continue;
        // The cosine rule, divided through by the two sides that meet at the angle. ang_i lies at
        // the central atom opposite djk, ang_k at neighbour k opposite dj. For dj = 3, dk = 4 and
        // djk = 5 the first cosine is 0.5 * (0.75 + 1.3333 - 2.0833) = 0, or 90 degrees, and the
        // second is 0.8, or 36.87 degrees.
        const float ang_i = acosd_sp(0.5f * (dj / dk + dk / dj - djk * djk / dj / dk));
        const float ang_k = acosd_sp(0.5f * (djk / dk + dk / djk - dj * dj / djk / dk));
        // Taking the third angle as the remainder makes the three add up to 180; in the 3, 4, 5
        // case it is 53.13.
        const float ang_j = 180.0f - ang_i - ang_k;
        if (!print) continue;
        const std::string lab_j = fixed(atoms.atoms[static_cast<std::size_t>(coord_info.neighbour_atom[sj] - 1)].label, 5);
        const std::string lab_k = fixed(atoms.atoms[static_cast<std::size_t>(coord_info.neighbour_atom[sk] - 1)].label, 5);
        put_line(out, "");
        put_line(out, fmt("(a,f8.4,a,f8.4,a,f8.4)",
                          {"     Atm-1   Atm-2   Atm-3            d12 =", dj, "  d23 =", dk, "   d13 =", djk}));
        constexpr std::string_view angle_line = "(a,a,a,a,a,a,a,f8.3)";
        put_line(out, fmt(angle_line, {"    (", lab_j, ")-(", lab_i, ")-(", lab_k, "):", ang_i}));
        put_line(out, fmt(angle_line, {"    (", lab_i, ")-(", lab_k, ")-(", lab_j, "):", ang_k}));
        put_line(out, fmt(angle_line, {"    (", lab_i, ")-(", lab_j, ")-(", lab_k, "):", ang_j}));
        put_line(out, fmt("(a,a,a,3f8.4,a,a,a,3f8.4)",
                          {"         (", lab_j, ") :", pj[0], pj[1], pj[2], "  (", lab_k, ") :", pk[0], pk[1], pk[2]}));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Silent fillers
// ---------------------------------------------------------------------------

void set_tdist_coordination(coordination_type& coord_info, int32_t capacity, float dmax, const cell_type& cell,
                            const space_group_type& spg, const atom_list_type& atoms) {
  const detail::search_frame f = detail::frame_truncated(cell, dmax);
  std::vector<vec3f> seen;
  // The capacity argument only reserves scratch space here; the limit on stored neighbours is
  // max_neighbours of the record.
  seen.reserve(extent(capacity) + 1);
  const int32_t n = covered_atoms(coord_info, atoms);
  for (int32_t i = 0; i < n; ++i) fill_column(coord_info, i, f, cell, spg, atoms, seen);
}

void set_tdist_partial_coordination(coordination_type& coord_info, int32_t m, int32_t capacity, float dmax,
                                    const cell_type& cell, const space_group_type& spg, const atom_list_type& atoms) {
  const int32_t n = covered_atoms(coord_info, atoms);
  if (m < 1 || m > n) return;
  const detail::search_frame f = detail::frame_truncated(cell, dmax);
  std::vector<vec3f> seen;
  seen.reserve(extent(capacity) + 1);
  std::vector<char> old_mark(extent(n), 0), new_mark(extent(n), 0);
  const int32_t im = m - 1;

  // Reads the column of atom m as it stands at the moment of the call, so the same lambda gives
  // the old neighbours before the refill and the new ones after it. The range test keeps entries
  // without a column out of the marks.
  const auto mark_neighbours = [&](std::vector<char>& mark) {
    const int32_t count = coord_info.neighbour_count[static_cast<std::size_t>(im)];
    for (int32_t j = 0; j < count; ++j) {
      const int32_t k = coord_info.neighbour_atom[coord_info.slot(j, im)];
      if (k >= 1 && k <= n) mark[static_cast<std::size_t>(k - 1)] = 1;
    }
  };
  old_mark[static_cast<std::size_t>(im)] = 1;
  // This must come before the refill, which overwrites the only list of the atoms that had m as a
  // neighbour.
  mark_neighbours(old_mark);
  fill_column(coord_info, im, f, cell, spg, atoms, seen);
  // Column m has just been rebuilt, so its old mark is dropped. If an image of m is among its own
  // neighbours, the next marking sets it again and the search is merely repeated with the same
  // result.
  old_mark[static_cast<std::size_t>(im)] = 0;
  new_mark[static_cast<std::size_t>(im)] = 0;
  mark_neighbours(new_mark);
  // Former neighbours have to lose or update their entry for m, and present ones have to gain or
  // update it. If m = 3 had neighbours 1 and 5 and now has 5 and 7, columns 1, 5 and 7 are
  // searched again. Other columns are left as they were.
  for (int32_t i = 0; i < n; ++i)
    if (old_mark[static_cast<std::size_t>(i)] || new_mark[static_cast<std::size_t>(i)])
      fill_column(coord_info, i, f, cell, spg, atoms, seen);
}

}  // namespace vorx
