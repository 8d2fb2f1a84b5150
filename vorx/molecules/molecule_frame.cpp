// vorx/molecules/molecule_frame.cpp: the reference frame of three atoms and
// the bonds and Z-matrix partners of a Cartesian molecule.
#include <cmath>

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/molecules/molecule_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace vorx {

using molecule_detail::fail;

namespace {

// Atom m to place k (m > k), with the Z-matrix references following the
// atoms they name when the molecule has such references.
void move_to(molecule_type& w, int32_t m, int32_t k) {
  // move_atom shifts the rows of connectivity along with every other array, but not the atom
  // numbers written inside them. The loop below renumbers those.
  molecule_detail::move_atom(w, m, k);
  if (!w.has_zmatrix_connectivity) return;
  for (vec3i& n : w.connectivity)
    for (int j = 0; j < 3; ++j) {
      // With m = 5 and k = 2, a reference to 5 becomes 2, references to 2, 3 and 4 become 3, 4 and
      // 5, and 1 or 6 stay. A zero, meaning no reference, also stays, since k is at least 1.
      if (n[j] == m)
        n[j] = k;
      else if (n[j] >= k && n[j] < m)
        ++n[j];
    }
}

}  // namespace

// Brings the three chosen atoms to places 1, 2 and 3, one after the other. The moves are done on a
// copy, so a failure leaves the input molecule as it was, while a given output has already been
// emptied.
void fix_reference(molecule_type& molecule, molecule_type* out, std::optional<int32_t> origin,
                   std::optional<int32_t> x_axis, std::optional<int32_t> xy_plane) {
  molecule_detail::empty(out);
  int32_t a1 = origin.value_or(1), a2 = x_axis.value_or(2), a3 = xy_plane.value_or(3);
  init_err_molec();
  if (a1 == a2) return fail("The atom defining origin and X axis is the same");
  if (a3 == a1 || a3 == a2) return fail("The atom defining the Plane XY is equal to the origin or that define the X axis");
  molecule_type w = molecule;
  // A move must bring a later atom of the molecule forward.
  auto movable = [&](int32_t m, int32_t k) { return m > k && m <= w.natoms; };
  const char* range = "Error in Fix_Reference: the reference atoms must be atoms of the molecule";
  // Moving the origin atom to the front pushes the atoms that stood before it up by one, so the
  // other two numbers must follow. With origin 3, X axis 1 and plane 2, a2 becomes 2 and a3
  // becomes 3, and no further move is needed.
  if (a1 != 1) {
    if (!movable(a1, 1)) return fail(range);
    move_to(w, a1, 1);
    if (a2 < a1) ++a2;
    if (a3 < a1) ++a3;
  }
  // Place 1 is taken by now and a2 differs from it, so a number below 2 can only come from an
  // invalid argument; movable turns it down, along with numbers beyond natoms.
  if (a2 != 2) {
    if (!movable(a2, 2)) return fail(range);
    move_to(w, a2, 2);
    if (a3 < a2) ++a3;
  }
  if (a3 != 3) {
    if (!movable(a3, 3)) return fail(range);
    move_to(w, a3, 3);
  }
  if (out) {
    if (w.natoms < 1) return fail("Error in Fix_Reference: The optional variable was not dimensioned!");
    *out = std::move(w);
  } else {
    molecule = std::move(w);
  }
}

// Expects Cartesian coordinates. Afterwards atom 1 is at the origin, atom 2 on the positive X axis
// and atom 3 in the XY plane with positive y. Atoms at (1,1,1), (1,3,1) and (0,1,1) end at
// (0,0,0), (2,0,0) and (0,1,0).
void fix_orient_cartesian(molecule_type& molecule, molecule_type* out, std::optional<int32_t> origin,
                          std::optional<int32_t> x_axis, std::optional<int32_t> xy_plane, mat3f* m) {
  molecule_detail::empty(out);
  molecule_type l;
  fix_reference(molecule, &l, origin, x_axis, xy_plane);
  if (err_molec) return;
  // fix_reference does not test the default numbers 1, 2 and 3 against natoms, so a molecule with
  // fewer than three atoms can get this far. The code below reads x[1] and x[2].
  if (l.natoms < 3) return fail("Error in Fix_Orient_Cartesian: three atoms are needed to define the frame");
  std::vector<vec3f>& x = l.coords;
  // The first atom is subtracted from the others before it is zeroed; the other order would lose
  // the shift.
  for (std::size_t j = 1; j < x.size(); ++j) x[j] = x[j] - x[0];
  x[0] = {};
  const float d2 = std::sqrt(dot(x[1], x[1]));
  vec3f u3 = cross_product_sp(x[1] / d2, x[2]);
  const float d3 = std::sqrt(dot(u3, u3));
  // Written as negated comparisons so that a NaN fails too: if atoms 1 and 2 coincide, d2 is 0 and
  // the division above has already spoilt u3. d3 is the distance of atom 3 from the X axis, zero
  // when the three are collinear.
  if (!(d2 > 0.0f) || !(d3 > 0.0f) || !std::isfinite(d2) || !std::isfinite(d3))
    return fail("Error in Fix_Orient_Cartesian: the three reference atoms lie on one line");
  const vec3f u1 = x[1] / d2;
  u3 = u3 / d3;
  const vec3f u2 = cross_product_sp(u3, u1);
  for (std::size_t j = 1; j < x.size(); ++j) x[j] = {{dot(u1, x[j]), dot(u2, x[j]), dot(u3, x[j])}};
  // The columns of m are the new axes expressed in the old ones, so m times a new position, plus
  // the old origin, gives back the old position.
  if (m)
    for (int i = 0; i < 3; ++i) {
      (*m)(i, 0) = u1[i];
      (*m)(i, 1) = u2[i];
      (*m)(i, 2) = u3[i];
    }
  molecule_detail::deliver(l, molecule, out);
}

// Builds the bonds from distances, renumbers the atoms if some atom has no bond to an earlier one,
// then picks up to three earlier partners for each atom. It works on the molecule itself: a new
// atom order stays in place even when the partner search then fails.
void create_connectivity_cartesian(molecule_type& molecule, std::optional<float> dmin_in,
                                   std::optional<float> dmax_in) {
  if (molecule.coordinates_type != "C")
    return fail("Error in Connectivity: the input molecule is not in Cartesian coordinates");
  const int32_t n = molecule.natoms;
  if (n <= 0) return;
  const float dmin = dmin_in.value_or(0.6f), dmax = dmax_in.value_or(3.0f);
  const auto nn = static_cast<std::size_t>(n);
  std::vector<float> dist(nn * nn);
  // Zero means no bond in both tables. A bonded pair stores the lower of its two atom numbers in
  // both of its cells, so the value is more than a yes or no.
  std::vector<int32_t> bond(nn * nn);
  // Tables addressed by atom numbers from 1.
  auto at = [nn](int32_t r, int32_t k) { return static_cast<std::size_t>(r - 1) * nn + static_cast<std::size_t>(k - 1); };
  auto hydrogen = [&](int32_t a) { return trim_both(molecule.atom_symbol[static_cast<std::size_t>(a - 1)]) == "H"; };
  auto bond_pass = [&]() {
    std::fill(dist.begin(), dist.end(), 0.0f);
    std::fill(bond.begin(), bond.end(), 0);
    for (int32_t a = 1; a <= n; ++a)
      for (int32_t b = a + 1; b <= n; ++b) {
        const float d = distance_sc(molecule.coords[static_cast<std::size_t>(a - 1)],
                                    molecule.coords[static_cast<std::size_t>(b - 1)]);
        // Two hydrogens are never bonded, however close they are. Both distance limits are
        // themselves accepted.
        if (d < dmin || d > dmax || (hydrogen(a) && hydrogen(b))) continue;
        dist[at(a, b)] = dist[at(b, a)] = d;
        bond[at(a, b)] = bond[at(b, a)] = a;
      }
  };
  bond_pass();

  std::vector<vec3i> index(nn);
  if (n > 1) {
    bool ordered = true;
    // A Z-matrix atom can only refer to atoms before it, so each atom from the second on needs a
    // bond to a lower number.
    for (int32_t i = 2; i <= n && ordered; ++i) {
      int32_t c = 0;
      for (int32_t k = 1; k < i; ++k) c += bond[at(i, k)] > 0;
      ordered = c > 0;
    }
    if (!ordered) {
      std::vector<int32_t> order{1};
      std::vector<bool> listed(nn + 1, false);
      listed[1] = true;
      // Rows are taken in the old numbering, and each adds its partners not yet listed. With bonds
      // 1-4, 2-3 and 3-4 the order becomes 1, 4, 3, 2, which gives every later atom an earlier
      // partner.
      for (int32_t r = 1; r <= n; ++r)
        for (int32_t k = 1; k <= n; ++k)
          if (bond[at(r, k)] > 0 && !listed[static_cast<std::size_t>(k)]) {
            order.push_back(k);
            listed[static_cast<std::size_t>(k)] = true;
          }
      // Atoms bonded to nothing never enter the walk: they keep their old
      // order at the end, and the partner search below reports them.
      for (int32_t k = 1; k <= n; ++k)
        if (!listed[static_cast<std::size_t>(k)]) order.push_back(k);
      molecule_detail::reorder_atoms(molecule, order);
      // Both tables are addressed by atom number, so they must be filled again once the atoms have
      // new numbers.
      bond_pass();
    }

    // The closest bonded atom of row with a number under below, or 0 if there is none. At equal
    // distances the lower number wins, because only a strictly shorter one replaces it.
    auto nearest = [&](int32_t row, int32_t below, int32_t ex1, int32_t ex2) {
      int32_t best = 0;
      float best_d = 0.0f;
      for (int32_t k = 1; k < below; ++k) {
        if (k == ex1 || k == ex2) continue;
        const float d = dist[at(row, k)];
        if (d > 0.0f && (best == 0 || d < best_d)) best = k, best_d = d;
      }
      return best;
    };
    auto count = [&](int32_t row, int32_t below, int32_t ex1, int32_t ex2) {
      int32_t c = 0;
      for (int32_t k = 1; k < below; ++k) {
        const int32_t v = bond[at(row, k)];
        c += v > 0 && v != ex1 && v != ex2;
      }
      return c;
    };
    auto lowest_other = [](int32_t below, int32_t ex1, int32_t ex2) {
      for (int32_t k = 1; k < below; ++k)
        if (k != ex1 && k != ex2) return k;
      return 0;
    };
    for (int32_t i = 2; i <= n; ++i) {
      vec3i& p = index[static_cast<std::size_t>(i - 1)];
      const int32_t n1 = nearest(i, i, 0, 0);
      p[0] = n1;
      // Nothing has been written to connectivity yet, since the partners gather in index until all
      // atoms are done.
      if (n1 == 0) return fail("Error in Connectivity: Some Index are zeros");
      if (i >= 3) {
        // The second partner is sought around n1 first, then around atom i itself. n1 need not be
        // excluded from its own row, because its distance to itself stays 0.
        int32_t n2 = 0;
        if (count(n1, i, n1, n1) > 0)
          n2 = nearest(n1, i, 0, 0);
        else if (count(i, i, n1, n1) > 0)
          n2 = nearest(i, i, n1, 0);
        // With no suitable bond any other earlier atom will do. From i = 3 on there is at least
        // one besides n1, and from i = 4 on one besides n1 and n2, so these two partners do not
        // end as zero.
        if (n2 == 0) n2 = lowest_other(i, n1, n1);
        p[1] = n2;
        if (i >= 4) {
          int32_t n3 = 0;
          if (count(n2, i, n1, n2) > 0)
            n3 = nearest(n2, i, n1, n2);
          else if (count(n1, i, n1, n2) > 0)
            n3 = nearest(n1, i, n1, n2);
          else if (count(i, i, n1, n2) > 0)
            n3 = nearest(i, i, n1, n2);
          if (n3 == 0) n3 = lowest_other(i, n1, n2);
          p[2] = n3;
        }
      }
    }
  }
  bool zero = false;
  for (int32_t i = 1; i <= n; ++i) {
    const vec3i& p = index[static_cast<std::size_t>(i - 1)];
    molecule.connectivity[static_cast<std::size_t>(i - 1)] = p;
    if ((i == 2 && p[0] == 0) || (i == 3 && (p[0] == 0 || p[1] == 0)) ||
        (i >= 4 && (p[0] == 0 || p[1] == 0 || p[2] == 0)))
      zero = true;
  }
  if (zero) fail("Error in Connectivity: Some Index are zeros");
}

}  // namespace vorx
