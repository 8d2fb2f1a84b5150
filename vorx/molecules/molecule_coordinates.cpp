// vorx/molecules/molecule_coordinates.cpp: a molecule's atoms between the
// Cartesian, fractional, spherical and Z-matrix descriptions.
#include <cmath>

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/molecules/molecule_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

using molecule_detail::deliver;
using molecule_detail::empty;
using molecule_detail::fail;

// The match is exact, so a molecule whose type is still blank is refused by every conversion here.
bool is(const molecule_type& m, const char* kind) { return m.coordinates_type == kind; }

// The orientation matrix, stored in the molecule when it had none, so the
// result of a conversion carries it.
mat3f take_orientation(molecule_type& w) {
  // Once the flag is set the stored matrix wins and the orientation angles are not looked at; new
  // angles take effect only if the flag is cleared or the matrix is set as well.
  if (!w.has_euler_matrix) {
    set_euler_matrix(w.orient_type, w.orient[0], w.orient[1], w.orient[2], w.euler_matrix);
    w.has_euler_matrix = true;
  }
  return w.euler_matrix;
}

// References a conversion follows must name atoms of the molecule.
bool references_inside(const molecule_type& m, int32_t from_atom) {
  // A reference of 0 passes here, and the callers deal with it themselves. They start at atom 4
  // because they rewrite the references of the first three atoms.
  for (int32_t i = from_atom; i <= m.natoms; ++i)
    for (int k = 0; k < 3; ++k) {
      int32_t r = m.connectivity[static_cast<std::size_t>(i - 1)][k];
      if (r < 0 || r > m.natoms) return false;
    }
  return true;
}

// Two in-place steps on a work copy, each tested by the error flag; the
// failure texts of the steps, when given, replace the step's own message.
template <class Step1, class Step2>
void chained(molecule_type& molecule, molecule_type* out, Step1 first, Step2 second, const char* fail_one,
             const char* fail_two) {
  // Both steps convert this copy in place, so whatever they change on the way, connectivity
  // included, reaches the caller only through deliver. An error flag still set from earlier work
  // makes the first step count as failed.
  molecule_type work = molecule;
  first(work);
  if (err_molec) {
    if (fail_one) fail(fail_one);
    return;
  }
  second(work);
  if (err_molec) {
    if (fail_two) fail(fail_two);
    return;
  }
  deliver(work, molecule, out);
}

}  // namespace

// ---- Cartesian, fractional, spherical

void cartesian_to_fractional(molecule_type& molecule, const cell_type& cell, molecule_type* out) {
  // A given output must be a different object from the input, because it is emptied before the
  // input is read.
  empty(out);
  if (!is(molecule, "C"))
    return fail("Error in Cartesian_to_Fractional: the input molecule is not in Cartesian coordinates");
  if (molecule.natoms < 1) return fail("Error in Cartesian_to_Fractional: No atoms are defined on molecule variable");
  if (!molecule.has_crystal_info)
    return fail("Error in Cartesian_to_Fractional: the input molecule haven't crystal information");
  molecule_type work = molecule;
  const mat3f e = take_orientation(work);
  // The order matters: the orientation acts on Cartesian vectors, the cell matrix then makes them
  // fractional, and the centre, itself fractional, is added last.
  for (vec3f& x : work.coords) x = cell.Orth_Cr_cel * (e * x) + work.centre;
  work.coordinates_type = "F";
  deliver(work, molecule, out);
}

void fractional_to_cartesian(molecule_type& molecule, const cell_type& cell, molecule_type* out) {
  empty(out);
  if (!is(molecule, "F"))
    return fail("Error in Fractional_to_Cartesian: the input molecule is not in fractional coordinates");
  if (molecule.natoms < 1) return fail("Error in Fractional_to_Cartesian: No atoms are defined");
  molecule_type work = molecule;
  if (work.has_crystal_info) {
    const mat3f et = transpose(take_orientation(work));
    // Undoes cartesian_to_fractional step by step in reverse. The transpose serves as the inverse
    // because the orientation matrix is a rotation.
    for (vec3f& x : work.coords) x = et * (cell.Cr_Orth_cel * (x - work.centre));
  } else {
    // Without a place in the crystal the coordinates only mean something
    // relative to the atoms: the molecule goes into the frame of its first
    // three atoms.
    for (vec3f& x : work.coords) x = cell.Cr_Orth_cel * x;
    fix_orient_cartesian(work);
    // The input is still untouched at this point, and the message set by fix_orient_cartesian is
    // the one the caller sees.
    if (err_molec) return;
  }
  work.coordinates_type = "C";
  deliver(work, molecule, out);
}

void cartesian_to_spherical(molecule_type& molecule, molecule_type* out) {
  empty(out);
  if (!is(molecule, "C"))
    return fail("Error in Cartesian_to_Spherical: the input molecule is not in Cartesian coordinates");
  if (molecule.natoms < 1) return fail("Error in Cartesian_to_Spherical: No atoms are defined");
  molecule_type work = molecule;
  for (vec3f& x : work.coords) {
    float r = 0, theta = 0, phi = 0;
    get_spheric_coord_sp(x, r, theta, phi, "D");
    // The stored order is r, theta, phi, which spherical_to_cartesian relies on when it unpacks
    // the triple.
    x = {{r, theta, phi}};
  }
  work.coordinates_type = "S";
  deliver(work, molecule, out);
}

void spherical_to_cartesian(molecule_type& molecule, molecule_type* out) {
  empty(out);
  if (!is(molecule, "S"))
    return fail("Error in Spherical_to_Cartesian: the input molecule is not in Spherical coordinates");
  if (molecule.natoms < 1) return fail("Error in Spherical_to_Cartesian: No atoms are defined");
  molecule_type work = molecule;
  for (vec3f& x : work.coords) {
    const float r = x[0], theta = x[1], phi = x[2];
    // theta is measured from the z axis and phi from x towards y: r = 2, theta = 90, phi = 90
    // gives (0, 2, 0).
    x = {{sind_sp(theta) * cosd_sp(phi) * r, sind_sp(theta) * sind_sp(phi) * r, cosd_sp(theta) * r}};
  }
  work.coordinates_type = "C";
  deliver(work, molecule, out);
}

void fractional_to_spherical(molecule_type& molecule, const cell_type& cell, molecule_type* out) {
  empty(out);
  if (!is(molecule, "F"))
    return fail("Error in Fractional_to_Spherical: the input molecule is not in Fractional coordinates");
  if (molecule.natoms < 1) return fail("Error in Fractional_to_Spherical: No atoms are defined");
  // Without crystal information the first step moves the molecule into the frame of its first
  // three atoms, so the spherical coordinates then refer to that frame and not to the cell.
  chained(
      molecule, out, [&](molecule_type& w) { fractional_to_cartesian(w, cell); },
      [](molecule_type& w) { cartesian_to_spherical(w); },
      "Error in Fractional_to_Spherical: Intermediate procedure fail (I)!",
      "Error in Fractional_to_Spherical: Intermediate procedure fail (II)!");
}

void spherical_to_fractional(molecule_type& molecule, const cell_type& cell, molecule_type* out) {
  empty(out);
  if (!is(molecule, "S"))
    return fail("Error in Spherical_to_Fractional: the input molecule is not in Spherical coordinates");
  if (molecule.natoms < 1) return fail("Error in Spherical_to_Fractional: No atoms are defined");
  // The second step needs crystal information; a molecule without it fails there and reports the
  // (II) text.
  chained(
      molecule, out, [](molecule_type& w) { spherical_to_cartesian(w); },
      [&](molecule_type& w) { cartesian_to_fractional(w, cell); },
      "Error in Spherical_to_Fractional: Intermediate procedure fail (I)!",
      "Error in Spherical_to_Fractional: Intermediate procedure fail (II)!");
}

// ---- single atoms

void get_cartesian_from_z(const vec3f& z, vec3f& ri, const vec3f& rj, const vec3f& rk, const vec3f& rn) {
  // z holds the distance to rj, the angle ri-rj-rk and the dihedral angle with rn. p1, p2 and p3
  // are the components along rj to rk, across it in the plane of the references on rn's side, and
  // along the plane's normal.
  const float d = z[0], ca = cosd_sp(z[1]), sa = std::sqrt(std::fabs(1.0f - ca * ca)), ct = cosd_sp(z[2]);
  // The cosine cannot tell a dihedral angle from its negative, so the side of the plane comes from
  // the sign of z[2]. The angle therefore has to lie within -180 to 180.
  const float s = z[2] < 0.0f ? -1.0f : 1.0f;
  // The root equals |sin(angle) sin(dihedral)|. fabs keeps a rounding result just below zero from
  // turning into a NaN.
  const float p1 = d * ca, p2 = d * sa * ct, p3 = s * d * std::sqrt(std::fabs(1.0f - ca * ca - ct * ct * sa * sa));
  vec3f e1 = rk - rj;
  e1 = e1 / std::sqrt(dot(e1, e1));
  // rj, rk and rn must not lie on one line, or this product is zero and the normalisation divides
  // by zero. With rj = (0, 0, 0), rk = (1, 0, 0), rn = (1, 1, 0), distance 1, angle 90 and
  // dihedral 180, the atom lands at (0, -1, 0).
  vec3f e3 = cross_product_sp(rk - rj, rn - rk);
  e3 = e3 / std::sqrt(dot(e3, e3));
  const vec3f e2 = cross_product_sp(e3, e1);
  ri = rj + p1 * e1 + p2 * e2 + p3 * e3;
}

// The inverse of get_cartesian_from_z. ri and rk must both differ from rj, since the angle at rj
// divides by both lengths.
void get_z_from_cartesian(vec3f& z, const vec3f& ri, const vec3f& rj, const vec3f& rk, const vec3f& rn) {
  const vec3f v = ri - rj, w = rk - rj;
  const float d = std::sqrt(dot(v, v));
  const float a = acosd_sp(dot(v, w) / d / std::sqrt(dot(w, w)));
  float t = angle_dihedral_ijkn(ri, rj, rk, rn);
  if (std::fabs(t + 180.0f) <= 0.001f) t = 180.0f;  // a trans chain reads 180, never -180
  z = {{d, a, t}};
}

// ---- Z-matrix

void zmatrix_to_cartesian(molecule_type& molecule, molecule_type* out) {
  empty(out);
  if (!is(molecule, "Z")) return fail("Error in Zmatrix_to_Cartesian: the input molecule is not a Z-matrix");
  if (molecule.natoms <= 0) return fail("Error in Zmatrix_to_Cartesian: Not atoms are defined");
  if (!references_inside(molecule, 4))
    return fail("Error in Zmatrix_to_Cartesian: a reference names no atom of the molecule");
  molecule_type w = molecule;
  // The first three atoms fix the frame: atom 1 at the origin, atom 2 on the x axis, atom 3 in the
  // xy plane. Whatever else their entries held is overwritten.
  w.coords[0] = {};
  w.connectivity[0] = {};
  if (w.natoms >= 2) {
    w.connectivity[1] = {{1, 0, 0}};
    w.coords[1] = {{w.coords[1][0], 0.0f, 0.0f}};
  }
  if (w.natoms >= 3) {
    const float d = w.coords[2][0], a = w.coords[2][1];
    if (w.connectivity[2][0] == 1) {
      w.connectivity[2] = {{1, 2, 0}};
      w.coords[2] = {{d * cosd_sp(a), d * sind_sp(a), 0.0f}};
    } else {
      w.connectivity[2] = {{2, 1, 0}};
      // Here the angle is at atom 2, whose direction to atom 1 is -x, hence 180 - a. With atom 2
      // at x = 1.5, d = 1 and a = 120, atom 3 lands at (2, 0.866, 0).
      w.coords[2] = {{w.coords[1][0] + d * cosd_sp(180.0f - a), d * sind_sp(180.0f - a), 0.0f}};
    }
  }
  // Ascending order is essential: lower atoms are already Cartesian, while later ones still hold
  // distance, angle and dihedral. Each reference must therefore name a lower number.
  for (int32_t i = 4; i <= w.natoms; ++i) {
    const vec3i n = w.connectivity[static_cast<std::size_t>(i - 1)];
    // A 0 would index before the start of the arrays, so such an atom is passed over and keeps its
    // three numbers as stored.
    if (n[0] == 0 || n[1] == 0 || n[2] == 0) continue;
    vec3f r{};
    get_cartesian_from_z(w.coords[static_cast<std::size_t>(i - 1)], r, w.coords[static_cast<std::size_t>(n[0] - 1)],
                         w.coords[static_cast<std::size_t>(n[1] - 1)], w.coords[static_cast<std::size_t>(n[2] - 1)]);
    w.coords[static_cast<std::size_t>(i - 1)] = r;
  }
  w.coordinates_type = "C";
  deliver(w, molecule, out);
}

void cartesian_to_zmatrix(molecule_type& molecule, molecule_type* out, const cell_type* cell, std::optional<float> dmin,
                          std::optional<float> dmax) {
  empty(out);
  if (!is(molecule, "C"))
    return fail("Error in Cartesian_to_Zmatrix: the input molecule is not in Cartesian coordinates");
  if (molecule.natoms < 1) return fail("Error in Cartesian_to_Zmatrix: Not atoms are defined");
  if (molecule.natoms < 3) return fail("Error in Cartesian_to_Zmatrix: You need at least three atoms");
  if (!molecule.has_zmatrix_connectivity) {
    // The connectivity is built in the input itself, before w is copied from it, so both carry it.
    // dmin and dmax play no part when the molecule already has a connectivity.
    create_connectivity_cartesian(molecule, dmin, dmax);
    if (err_molec) return fail("Error in Cartesian_to_Zmatrix: the connectivity is wrong");
    molecule.has_zmatrix_connectivity = true;
  }
  if (!references_inside(molecule, 4))
    return fail("Error in Cartesian_to_Zmatrix: a reference names no atom of the molecule");
  // Distances and angles are all measured on these original positions, because w.coords is being
  // overwritten with internal values. The input's coordinates stay intact until deliver.
  const std::vector<vec3f>& r = molecule.coords;
  molecule_type w = molecule;
  auto length = [](const vec3f& v) { return std::sqrt(dot(v, v)); };
  auto angle = [&](const vec3f& u, const vec3f& v) { return acosd_sp(dot(u, v) / length(u) / length(v)); };
  w.coords[0] = {};
  w.connectivity[0] = {};
  w.connectivity[1] = {{1, 0, 0}};
  w.coords[1] = {{length(r[1] - r[0]), 0.0f, 0.0f}};
  // The same choice as in zmatrix_to_cartesian: the angle of atom 3 is taken at atom 1 if that is
  // its first reference, otherwise at atom 2.
  if (molecule.connectivity[2][0] == 1) {
    w.connectivity[2] = {{1, 2, 0}};
    w.coords[2] = {{length(r[2] - r[0]), angle(r[2] - r[0], r[1] - r[0]), 0.0f}};
  } else {
    w.connectivity[2] = {{2, 1, 0}};
    w.coords[2] = {{length(r[2] - r[1]), angle(r[2] - r[1], r[0] - r[1]), 0.0f}};
  }
  if (molecule.has_crystal_info) {
    // The molecule's frame moves onto its first three atoms; orientation and
    // centre follow so the atoms keep their places in the crystal.
    const mat3f eu = molecule_detail::orientation_of(molecule);
    vec3f u1 = r[1] - r[0];
    u1 = u1 / length(u1);
    // The first three atoms must not lie on one line, or this normal has no length to divide by.
    // u2 then points to atom 3's side, matching the positive y that zmatrix_to_cartesian gives
    // that atom.
    vec3f u3 = cross_product_sp(u1, r[2] - r[0]);
    u3 = u3 / length(u3);
    const vec3f u2 = cross_product_sp(u3, u1);
    mat3f m{};
    for (int i = 0; i < 3; ++i) {
      m(i, 0) = u1[i];
      m(i, 1) = u2[i];
      m(i, 2) = u3[i];
    }
    w.has_euler_matrix = true;
    // m has the new axes as columns, so it takes new-frame vectors to the old frame, and eu takes
    // those on to the crystal. The reverse product would be a different rotation.
    w.euler_matrix = eu * m;
    float phi = w.orient[0], theta = w.orient[1], chi = w.orient[2];
    // The angles held so far describe the old frame, so they are recomputed from the product.
    get_phithechi(w.euler_matrix, phi, theta, chi, "D");
    w.orient = {{phi, theta, chi}};
    if (cell) {
      // Atom 1 becomes the origin of the new frame, so the centre moves to where that atom sits in
      // the crystal. Without a cell this shift cannot be made fractional, and only an atom 1
      // within about 0.003 of the origin is accepted.
      w.centre = w.centre + cell->Orth_Cr_cel * (eu * r[0]);
    } else if (dot(r[0], r[0]) > 1.0e-5f) {
      return fail("Error in Cartesian_to_Zmatrix: First atom not at the origin => a cell has to be provided ");
    }
  }
  for (int32_t i = 4; i <= molecule.natoms; ++i) {
    const auto a = static_cast<std::size_t>(i - 1);
    const vec3i n = molecule.connectivity[a];
    // Unlike zmatrix_to_cartesian, this direction stops at an incomplete set of references, since
    // no internal coordinates can be worked out without all three.
    if (n[0] == 0 || n[1] == 0 || n[2] == 0)
      return fail("Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: " +
                  fixed(molecule.atom_label[a], molecule_label_length));
    get_z_from_cartesian(w.coords[a], r[a], r[static_cast<std::size_t>(n[0] - 1)],
                         r[static_cast<std::size_t>(n[1] - 1)], r[static_cast<std::size_t>(n[2] - 1)]);
  }
  w.coordinates_type = "Z";
  deliver(w, molecule, out);
}

void fractional_to_zmatrix(molecule_type& molecule, const cell_type& cell, molecule_type* out) {
  empty(out);
  if (!is(molecule, "F"))
    return fail("Error in Fractional_to_Zmatrix: the input molecule is not in Fractional coordinates");
  if (molecule.natoms <= 0) return fail("Error in Fractional_to_Zmatrix: No atoms are defined");
  // The cell goes to the second step too: the first step may leave atom 1 away from the origin,
  // and the centre can then be shifted only with a cell.
  chained(
      molecule, out, [&](molecule_type& w) { fractional_to_cartesian(w, cell); },
      [&](molecule_type& w) { cartesian_to_zmatrix(w, nullptr, &cell); },
      "Error in Fractional_to_Zmatrix: Intermediate procedure fail (I)!",
      "Error in Fractional_to_Zmatrix: Intermediate procedure fail (II)!");
}

void spherical_to_zmatrix(molecule_type& molecule, molecule_type* out, const cell_type* cell) {
  empty(out);
  if (!is(molecule, "S"))
    return fail("Error in Spherical_to_ZMatrix: the input molecule is not in Spherical coordinates");
  if (molecule.natoms <= 0) return fail("Error in Spherical_to_ZMatrix: No atoms are defined");
  // A null cell is passed on and matters only for a molecule with crystal information whose atom 1
  // is off the origin. That failure is reported with the (II) text.
  chained(
      molecule, out, [](molecule_type& w) { spherical_to_cartesian(w); },
      [&](molecule_type& w) { cartesian_to_zmatrix(w, nullptr, cell); },
      "Error in Spherical_to_Zmatrix: Intermediate procedure fail (I)!",
      "Error in Spherical_to_Zmatrix: Intermediate procedure fail (II)!");
}

void zmatrix_to_spherical(molecule_type& molecule, molecule_type* out) {
  empty(out);
  if (!is(molecule, "Z"))
    return fail("Error in Zmatrix_to_Spherical: the input molecule is not in Zmatrix coordinates");
  if (molecule.natoms <= 0) return fail("Error in Zmatrix_to_Spherical: No atoms are defined");
  // The intermediate Cartesian frame has atom 1 at its origin, so that atom comes out with r = 0.
  chained(
      molecule, out, [](molecule_type& w) { zmatrix_to_cartesian(w); },
      [](molecule_type& w) { cartesian_to_spherical(w); },
      "Error in Zmatrix_to_Spherical: Intermediate procedure fail (I)!",
      "Error in Zmatrix_to_Spherical: Intermediate procedure fail (II)!");
}

void zmatrix_to_fractional(molecule_type& molecule, const cell_type& cell, molecule_type* out) {
  empty(out);
  if (!is(molecule, "Z"))
    return fail("Error in Zmatrix_to_Fractional: the input molecule is not in Zmatrix coordinates");
  if (molecule.natoms <= 0) return fail("Error in Zmatrix_to_Fractional: No atoms found");
  // With no replacement texts the failing step's own message remains, for instance the one about
  // missing crystal information.
  chained(
      molecule, out, [](molecule_type& w) { zmatrix_to_cartesian(w); },
      [&](molecule_type& w) { cartesian_to_fractional(w, cell); }, nullptr, nullptr);
}

}  // namespace vorx
