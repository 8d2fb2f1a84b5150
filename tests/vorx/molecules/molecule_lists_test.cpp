// Empirical formulas, atom lists and the reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>

#include "tests/scratch_dir.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/molecules/molecular_crystals.hpp"
#include "vorx/tables/scattering_chemical_tables.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace vorx;

// Only the chemical symbol is set, since the formula tests need nothing else.
atom_list_type atoms_of(std::initializer_list<const char*> symbols) {
  atom_list_type l;
  allocate_atom_list(static_cast<int32_t>(symbols.size()), l);
  std::size_t k = 0;
  for (const char* s : symbols) l.atoms[k++].chem_symbol = s;
  return l;
}

TEST(empirical_formula, counts_in_table_order_with_weight) {
  std::vector<const char*> glucose;
  // The elements are interleaved on purpose: the formula must collect them and follow the element
  // table (H, C, O), not the order of the atoms.
  for (int i = 0; i < 6; ++i) glucose.insert(glucose.end(), {"C", "O", "H", "H"});
  atom_list_type l;
  allocate_atom_list(24, l);
  for (std::size_t k = 0; k < 24; ++k) l.atoms[k].chem_symbol = glucose[k];
  std::string formula;
  float weight = 0;
  empiric_formula_fatom(l, formula, &weight);
  EXPECT_EQ(formula, "H12C6O6");
  // 12 H + 6 C + 6 O by standard atomic weights.
  EXPECT_NEAR(weight, 12 * 1.008 + 6 * 12.011 + 6 * 15.999, 0.05);
  EXPECT_TRUE(chem_info.empty());  // released again
  // Case does not matter for a symbol in the list, and a count of one is written out.
  empiric_formula_fatom(atoms_of({"fe"}), formula);
  EXPECT_EQ(formula, "Fe1");
  // Deuterium is counted apart from hydrogen and comes after oxygen, so its place in the table is
  // not next to H.
  empiric_formula_fatom(atoms_of({"D", "O", "D"}), formula);
  EXPECT_EQ(formula, "O1D2");
  // Symbols that are no element are passed over. The weight still holds the value for glucose, so
  // zero shows that it is reset and not merely left alone.
  empiric_formula_fatom(atoms_of({"Xx", "1"}), formula, &weight);
  EXPECT_EQ(formula, "");
  EXPECT_EQ(weight, 0.0f);
  // The last argument is the length of the text: "C1O1" is cut to three characters.
  empiric_formula_fatom(atoms_of({"C", "O"}), formula, nullptr, 3);
  EXPECT_EQ(formula, "C1O");  // cut to the caller's text

  molecule_type m;
  init_molecule(m, 2);
  // Charges are stripped for a molecule: "O2-" counts as O and "Fe3+" as Fe.
  m.atom_symbol = {"O2-", "Fe3+"};
  empiric_formula_molec(m, formula);
  EXPECT_EQ(formula, "O1Fe1");
  molecular_crystal_type mc;
  init_mol_crys(mc, std::nullopt, 1);
  mc.molecules[0] = m;
  empiric_formula_molcrys(mc, formula);
  EXPECT_EQ(formula, "Fe1");  // the crystal takes symbols as they stand: "O2" is no element
}

TEST(atom_lists, targets_cells_and_crystals) {
  cell_type cell;
  set_crystal_cell({{10, 10, 10}}, {{90, 90, 90}}, cell);
  molecule_type f;
  init_molecule(f, 2);
  f.coordinates_type = "F";
  f.atom_symbol = {"Fe3+", "O"};
  f.coords = {{{0.1f, 0.2f, 0.3f}}, {{0.2f, 0.2f, 0.3f}}};
  f.occ = {1.0f, 0.5f};
  atom_list_type l;
  init_err_molec();
  // Fractional coordinates are what an atom list holds by default, so no cell is needed and
  // positions are copied. The scattering symbol keeps the charge, while the chemical symbol drops
  // it.
  molec_to_atomlist(f, l);
  ASSERT_FALSE(err_molec);
  ASSERT_EQ(l.natoms, 2);
  EXPECT_EQ(l.atoms[0].x, f.coords[0]);
  EXPECT_EQ(l.atoms[0].scatt_symbol, "Fe3+");
  EXPECT_EQ(l.atoms[0].chem_symbol, "Fe");
  EXPECT_EQ(l.atoms[1].mult, 1);
  EXPECT_FLOAT_EQ(l.atoms[1].occ, 0.5f);

  molecule_type c = f;
  c.coordinates_type = "C";
  // Going from Cartesian to the default fractional target needs a cell. The list still held two
  // atoms from the call above, so zero shows that a failure empties it.
  molec_to_atomlist(c, l);
  EXPECT_EQ(err_molec_mess, "You need the Cell_Type on this routine");
  EXPECT_EQ(l.natoms, 0);
  init_err_molec();
  molec_to_atomlist(c, l, "f");  // lower case: no conversion
  ASSERT_FALSE(err_molec);
  EXPECT_EQ(l.atoms[1].x, c.coords[1]);
  // Leading blanks in the target are ignored. Spherical coordinates need no cell; the first one is
  // the distance from the origin, sqrt(0.14), about 0.374.
  molec_to_atomlist(c, l, "  S");
  ASSERT_FALSE(err_molec) << err_molec_mess;
  EXPECT_NEAR(l.atoms[0].x[0], std::sqrt(0.01f + 0.04f + 0.09f), 1e-6f);

  molecular_crystal_type mc;
  // Two free atoms and two molecules. Only the first molecule gets crystal information, so the
  // four atoms of the second cannot be placed and are left out, and the list has 2 + 3 = 5
  // entries.
  init_mol_crys(mc, 2, 2);
  mc.cell = cell;
  init_molecule(mc.molecules[0], 3);
  mc.molecules[0].coordinates_type = "C";
  mc.molecules[0].has_crystal_info = true;
  mc.molecules[0].centre = {{0.5f, 0.5f, 0.5f}};
  mc.molecules[0].coords = {{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}};
  init_molecule(mc.molecules[1], 4);
  mc.molecules[1].coordinates_type = "C";
  mc.atoms[0].label = "Fr1";
  molcrys_to_atomlist(mc, l);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  ASSERT_EQ(l.natoms, 5);
  // Free atoms come first, so the molecule starts at index 2. Its first atom lies at 0.5 + 1 / 10
  // = 0.6 along x.
  EXPECT_EQ(l.atoms[0].label, "Fr1");
  EXPECT_NEAR(l.atoms[2].x[0], 0.6f, 1e-6f);  // first molecule atom, placed in the cell
  EXPECT_NEAR(l.atoms[4].x[2], 0.6f, 1e-6f);
}

// The reports write to a unit number, so they are captured through a scratch file and handed back
// line by line. The path is the same for each call; replacing the old file keeps earlier text out.
std::vector<std::string> report_lines(const std::function<void(int32_t)>& write) {
  const std::string path = tess_test::scratch_dir() + "/molecule_report.txt";
  unit_options o;
  o.action = unit_action::write;
  o.status = unit_status::replace;
  int ios = 0;
  int32_t u = open_free_unit(path, o, ios);
  write(u);
  // The unit has to be closed before the file is read, or text still buffered could be missing.
  close_unit(u);
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  std::remove(path.c_str());
  return lines;
}

TEST(molecule_reports, free_atoms_and_molecule_layout) {
  std::vector<atom_type> atoms(1);
  atoms[0].label = "O1";
  atoms[0].chem_symbol = "O";
  atoms[0].x = {{0.125f, 0.25f, 0.5f}};
  atoms[0].occ = 1.0f;
  atoms[0].biso = 0.75f;
  auto lines = report_lines([&](int32_t u) { write_free_atoms(atoms, 1, u); });
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], " => Number of Free Atoms:    1");
  EXPECT_EQ(lines[4], "    " + std::string(68, '='));
  // The column layout is part of what is checked. After the position come the occupancy and then
  // the B factor.
  EXPECT_EQ(lines[5], "    O1         O         0.1250     0.2500     0.5000     1.0000     0.7500");

  molecule_type m;
  init_molecule(m, 2);
  m.name = "pair";
  // The description type is accepted in lower case. The tensor flags have an effect only in the
  // second half of the test, once crystal information is present.
  m.coordinates_type = "z";
  m.tls_flags = "T S";
  m.atom_label = {"A", "B"};
  lines = report_lines([&](int32_t u) { write_molecule(m, u); });
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[2], " =>  MOLECULE of name :  pair");
  EXPECT_EQ(lines[3], "            Type of Molecular description: Z-MATRIX");
  EXPECT_EQ(lines[4], "                          Number of atoms:   2");
  EXPECT_NE(lines[5].find("Bond-Angle Torsion-Ang"), std::string::npos);
  EXPECT_EQ(lines[5].find("Biso"), std::string::npos);  // no crystal information
  // A Z-matrix prints no centre; the matrix block always ends the report.
  for (const std::string& l : lines) EXPECT_EQ(l.find("Geometrical centre"), std::string::npos);
  EXPECT_EQ(lines[lines.size() - 4], "  => Euler Matrix of molecule ( pair ):");

  m.coordinates_type = "C";
  m.has_crystal_info = true;
  // Only a capital E means Euler angles, so the lower case letter is reported as polar.
  m.orient_type = "e";
  m.occ_code[1] = 1.0f;
  m.coords = {{{1, 2, 3}}, {{3, 2, 1}}};
  lines = report_lines([&](int32_t u) { write_molecule(m, u); });
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  EXPECT_NE(all.find("   Orientation POLAR angles (PHI,THE,CHI): "), std::string::npos);
  EXPECT_NE(all.find("T-tensor"), std::string::npos);
  EXPECT_EQ(all.find("L-tensor"), std::string::npos);
  EXPECT_NE(all.find("S-tensor"), std::string::npos);
  // The plain mean of the two atoms: (1, 2, 3) and (3, 2, 1) give (2, 2, 2).
  EXPECT_NE(all.find("  => Geometrical centre of molecule ( pair ):   2.00000   2.00000   2.00000"), std::string::npos);
  // Only the second atom has a code, so exactly one code line, under the
  // coordinates of the atom rows.
  std::size_t row = 0;
  // The blanks in front of the search text are part of the column layout. Index 0 stands for not
  // found, which the assertion after the loop catches.
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k].find("    3.00000     2.00000     1.00000") != std::string::npos) row = k;
  ASSERT_GT(row, 0u);
  EXPECT_EQ(lines[row + 1].substr(0, 54), std::string(54, ' '));
  EXPECT_EQ(lines[row + 1].substr(54, 12), "     0.00000");
  EXPECT_NE(lines[row + 1].find("     1.00000"), std::string::npos);
  // The row just above is the first atom itself, which proves that no code line was printed for
  // it. The match starts at 55, one past the field start at 54, because the search text has one
  // blank fewer than the field.
  EXPECT_EQ(lines[row - 1].find("    1.00000     2.00000     3.00000"), 55u);
}

}  // namespace
