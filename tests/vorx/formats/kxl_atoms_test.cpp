// Atom lines of the keyword file: symbols and charges from the type, the
// numbers with their uncertainties, moments, info texts, anisotropic lines
// and the errors of each.
#include <gtest/gtest.h>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/geometry/point_lists.hpp"

namespace vorx {
namespace {

using test::lines_of;

TEST(KxlAtoms, AtomLine) {
  atom_type a;
  // A bracketed uncertainty counts in the last digit written: 0.5(1) is 0.5 with sigma 0.1, and
  // 0.1(2) below has sigma 0.2.
  read_atom("atom Fe1 FE3+ 0.25 0.25 0.25 0.5(1)", a);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(a.label, "Fe1");
  EXPECT_EQ(a.chem_symbol, "Fe");
  EXPECT_EQ(a.scatt_symbol, "FE3+");
  EXPECT_FLOAT_EQ(a.charge, 3.0f);
  EXPECT_FLOAT_EQ(a.biso, 0.5f);
  EXPECT_FLOAT_EQ(a.biso_sigma, 0.1f);
  // Zero stands for an occupancy not given. read_atom knows no space group; the site's value is
  // filled in later, when the whole crystal is read.
  EXPECT_FLOAT_EQ(a.occ, 0.0f);
  EXPECT_EQ(a.info, "None");

  // The same atom is read into again, so its info must be replaced, not kept from the first line.
  read_atom("ATOMS Oxygen12 O 0.1(2) 0.2 0.3 1.0 0.5 0 0 ! note # site one", a);
  ASSERT_FALSE(err_form) << err_form_mess;
  // Labels are cut to five characters, so longer ones that differ only after the fifth become
  // equal.
  EXPECT_EQ(a.label, "Oxyge");
  EXPECT_FLOAT_EQ(a.x_sigma[0], 0.2f);
  EXPECT_FLOAT_EQ(a.occ, 0.5f);
  // The info text starts right after the "#", blank included; the "!" note before it is not part
  // of it.
  EXPECT_EQ(a.info, " site one");
  EXPECT_EQ(a.u_type, "none");
  EXPECT_EQ(a.thermal_type, "isotr");
}

TEST(KxlAtoms, ChemicalSymbolAndChargeFromTheType) {
  struct row {
    const char* type;
    const char* symbol;
    float charge;
  };
  // The charge sign may stand before or after its digit, but without a digit the charge is 0:
  // "Na+" gives 0, not 1. The symbol's case is normalised, so "CA" becomes "Ca".
  const row rows[] = {{"O2-", "O", -2}, {"O-2", "O", -2}, {"Fe3+", "Fe", 3}, {"Fe+3", "Fe", 3}, {"Na+", "Na", 0},
                      {"CA", "Ca", 0},  {"C", "C", 0},    {"S6+", "S", 6},   {"Mn", "Mn", 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.type);
    atom_type a;
    read_atom(std::string("atom X1 ") + r.type + " 0 0 0", a);
    ASSERT_FALSE(err_form) << err_form_mess;
    EXPECT_EQ(a.chem_symbol, r.symbol);
    EXPECT_FLOAT_EQ(a.charge, r.charge);
  }
  atom_type a;
  read_atom("atom O1 O2- 0 0 0 0 0 0 1.5", a);  // a charge given wins
  EXPECT_FLOAT_EQ(a.charge, 1.5f);
}

TEST(KxlAtoms, MagneticMoment) {
  atom_type a;
  // After x, y, z come B, occupancy, moment and charge. In MMN2 the leading M marks a magnetic
  // form factor, so the element is read from the letters after it.
  read_atom("atom Mn1 MMN2 0 0 0 0.3 1 4.5 Moment: 3 0(1) 0 # magnetic", a);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(a.chem_symbol, "Mn");
  EXPECT_EQ(a.scatt_symbol, "MMN2");
  EXPECT_EQ(a.m_xyz, (vec3f{{3.0f, 0.0f, 0.0f}}));
  EXPECT_FLOAT_EQ(a.m_xyz_sigma[1], 1.0f);
  // The sixth number wins over the vector, whose length is 3.
  EXPECT_FLOAT_EQ(a.moment, 4.5f);
  EXPECT_EQ(a.info, " magnetic");
  read_atom("atom Mn1 MMN2 0 0 0 0.3 1 Moment: -3.2 1 0", a);
  // With no sixth number the moment comes from the components: 3.2 is the size of the largest, not
  // the vector's length of about 3.35.
  EXPECT_FLOAT_EQ(a.moment, 3.2f);
}

TEST(KxlAtoms, Errors) {
  const std::string pad15(15, ' ');
  struct row {
    const char* line;
    std::string mess;
  };
  // A word that is no number fails as "parameters", while numbers that read but are too few fail
  // as "Coordinates". Messages are compared whole, including the blanks that pad the label.
  const row rows[] = {
      {"atm O1 O 0 0 0", " Error reading the ATOM keyword"},
      {"atom Fe1 FE3+ 0 0 0 Moment: 1 0 0", " Error reading the magnetic form factor of ATOM: Fe1"},
      {"atom Fe1 Fe", "Error reading parameters of atom:Fe1                 "},
      {"atom Fe1 Fe x 0 0", "Error reading parameters of atom:Fe1                 "},
      {"atom Fe1 Fe 0.1 0.2", "Error reading Coordinates of atom:Fe1                 "},
      {"atom Mn1 MMN2 0 0 0 Moment: 1 0", "Error reading magnetic moment components of atom:Mn1                 "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    atom_type a;
    read_atom(r.line, a);
    EXPECT_TRUE(err_form);
    EXPECT_EQ(err_form_mess, r.mess);
  }
}

TEST(KxlAtoms, AtomList) {
  const auto lines = lines_of(
      "Cell 1 1 1 90 90 90\n"
      " atom O1 O 0 0 0\n"      // indented: still an atom line
      "ato O9 O 0 0 0\n"        // not an atom line
      "atom Cu1 Cu 0.1 0.2 0.3\n"
      "  U_ij 0.01(1) 0.02 0.03 0 0.001 0\n"
      "atom Cu2 Cu 0.1 0.2 0.3\n"
      "beta 0.01 0.02 0.03\n"   // too few terms: Cu2 is left out
      "atom Zn1 Zn 0.1 0.2\n"   // left out
      "atom Zn2 Zn 0.5 0.5 0.5\n"  // the block's last line
      "b_ij 1 1 1 0 0 0\n");    // past the block, still Zn2's
  atom_list_type atoms;
  allocate_atom_list(6, atoms);
  read_file_atomlist(lines, 1, 9, atoms);
  EXPECT_FALSE(err_form) << err_form_mess;  // the last atom read well
  // Five atom lines are found; Cu2 and Zn1 drop out and the kept atoms close up, so Zn2 lands at
  // index 2.
  ASSERT_EQ(atoms.natoms, 3);
  EXPECT_EQ(atoms.atoms[0].label, "O1");
  EXPECT_EQ(atoms.atoms[1].label, "Cu1");
  EXPECT_EQ(atoms.atoms[1].u_type, "u_ij");
  EXPECT_EQ(atoms.atoms[1].thermal_type, "aniso");
  EXPECT_FLOAT_EQ(atoms.atoms[1].u_sigma[0], 0.01f);
  EXPECT_FLOAT_EQ(atoms.atoms[1].u[4], 0.001f);
  EXPECT_EQ(atoms.atoms[2].label, "Zn2");
  EXPECT_EQ(atoms.atoms[2].u_type, "b_ij");

  atom_type a;
  read_atom("atom Cu1 Cu 0 0 0", a);
  // Exactly six terms are accepted: three were too few for Cu2 above.
  read_uvals("u_ij 1 2 3 4 5 6 7", a, "u_ij");
  EXPECT_TRUE(err_form);  // a seventh term is refused
}

TEST(KxlAtoms, PointList) {
  const auto lines = lines_of("atom O1 O 0.1 0.2 0.3\natom O2 O 0.5\nAtom Fe1 Fe 0.5 0.5 0.5\nu_ij 1 2 3\n");
  point_list_type points;
  int32_t ier = 0;
  allocate_point_list(4, points, ier);
  read_file_pointlist(lines, 1, 4, points);
  // O2 has a single coordinate and is skipped without leaving a gap, so Fe1 is the second point.
  ASSERT_EQ(points.num_points, 2);
  EXPECT_EQ(points.names[1], "Fe1");
  EXPECT_EQ(points.coords[1], (vec3f{{0.5f, 0.5f, 0.5f}}));
  EXPECT_EQ(points.orbit_number[0], 0);
}

}  // namespace
}  // namespace vorx
