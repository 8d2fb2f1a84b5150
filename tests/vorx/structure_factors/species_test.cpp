// Scattering species of an atom list: grouping by element, the X-ray keys,
// dispersion terms, user values over tabulated ones, magnetic species, the
// failures and the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sf_test_util.hpp"
#include "vorx/tables/scattering_chemical_tables.hpp"

using namespace vorx;
using namespace sfac_test;

namespace {

// The starting values are ones a successful call must either change or leave alone. ok begins
// false, so a true result has to come from set_form_factors, and the marker text in message shows
// whether the call wrote a message.
struct species_run {
  scattering_species_type sp;
  bool ok = false;
  std::string message = "untouched";
};

// The atom list is taken by non-const reference because set_form_factors rewrites its symbols,
// atomic numbers and species indices, which the tests read back from their own list afterwards.
species_run run(atom_list_type& at, const set_form_factors_options& o = {}) {
  species_run r;
  set_form_factors(at, r.sp, r.ok, r.message, o);
  return r;
}

}  // namespace

TEST(ScatteringSpecies, SpeciesByElementAndXrayKeys) {
  atom_list_type at = atoms({atom("fe", "Fe+3", {}), atom("O", "O", {}), atom("FE", "Fe", {}), atom("O2", "O", {}),
                             atom("Si", "Siv", {}), atom("C", "Cv", {}), atom("Mn", "Mn1", {})});
  set_form_factors_options o;
  o.lambda = 1.54059f;
  species_run r = run(at, o);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "untouched");
  // Seven atoms fold to five species: fe and FE join whatever their case, the two O atoms join,
  // and Si, C and Mn stand alone.
  ASSERT_EQ(r.sp.species_count, 5);
  // The first atom's scattering symbol finds the row; symbol shows the last atom's.
  EXPECT_EQ(r.sp.xray_coeff[0].symbol, "fe+3");
  EXPECT_EQ(r.sp.symbol[0], "Fe    ");
  EXPECT_EQ(r.sp.xray_coeff[2].symbol, "si  ");  // three characters without a sign: the element
  // Two characters are kept whole as the key, so Cv is looked up as cv and not as the element c,
  // whereas the three of Mn1 fall back to mn.
  EXPECT_EQ(r.sp.xray_coeff[3].symbol, "cv  ");
  EXPECT_EQ(r.sp.xray_coeff[4].symbol, "mn  ");
  EXPECT_EQ(r.sp.xray_coeff[0].z, 26);
  EXPECT_EQ(r.sp.b_real[0], 0.945f);
  EXPECT_EQ(r.sp.b_imag[0], 0.0f);
  EXPECT_EQ(r.sp.d_fp[0], -1.179f);  // Cu column
  EXPECT_EQ(r.sp.d_fpp[0], 3.204f);
  // Atoms rewritten and linked.
  EXPECT_EQ(at.atoms[0].chem_symbol, "Fe");
  EXPECT_EQ(at.atoms[0].z, 26);
  // Indices count from 1 in order of first appearance: the third atom, FE, goes back to species 1
  // and the fifth, Si, opens species 3.
  const int want_index[] = {1, 2, 1, 2, 3, 4, 5};
  for (int j = 0; j < 7; ++j) EXPECT_EQ(at.atoms[static_cast<std::size_t>(j)].species_index[0], want_index[j]) << j;
  EXPECT_TRUE(chem_info.empty());
  EXPECT_TRUE(xray_form.empty());

  atom_list_type none;
  // run starts from a fresh result, so ok being true here comes from the empty list and is not
  // left over from the call above.
  r = run(none);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.sp.species_count, 0);
  EXPECT_TRUE(r.sp.symbol.empty());
}

TEST(ScatteringSpecies, Failures) {
  atom_list_type bad_ion = atoms({atom("O", "O", {}), atom("Fe", "Fe3+", {})});
  species_run r = run(bad_ion);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Error: X-ray scattering form factor coefficients not found for fe3+");
  EXPECT_EQ(r.sp.species_count, 2);  // sized, b_real filled
  // Index 0 means not linked: the species arrays are already sized when the X-ray lookup fails,
  // but the atom has not been given its species.
  EXPECT_EQ(bad_ion.atoms[1].species_index[0], 0);
  EXPECT_FALSE(xray_form.empty());  // left filled on this path
  // The X-ray table lives outside the result, so it is emptied by hand to keep this failure from
  // reaching the next case.
  remove_xray_form();

  atom_list_type bad_element = atoms({atom("O", "O", {}), atom("Qq", "Qq", {})});
  r = run(bad_element);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "The Fermi Length of Species QQ   was not found");
  // Unlike the unknown ion, an unknown element leaves no species at all, not even the valid O that
  // precedes it.
  EXPECT_EQ(r.sp.species_count, 0);
  EXPECT_TRUE(r.sp.b_real.empty());
  remove_chem_info();
}

TEST(ScatteringSpecies, AdditionalValues) {
  scattering_species_type add;
  allocate_scattering_species(2, add);
  // User entries are matched on the six-character padded symbol, including its case, so "o     "
  // does not match "O     ".
  add.symbol = {"Fe    ", "o     "};
  add.b_real = {0.0f, 9.0f};   // zero: the table's value stays
  add.d_fp = {0.5f, 9.0f};     // the second entry differs in case only: ignored
  add.xray_coeff[0].a = {1.0f, 2.0f, 3.0f, 4.0f};
  add.xray_coeff[0].c = 0.5f;
  atom_list_type at = atoms({atom("Fe", "Fe", {}), atom("O", "O", {})});
  set_form_factors_options o;
  o.additional = &add;
  species_run r = run(at, o);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.sp.b_real[0], 0.945f);
  EXPECT_EQ(r.sp.d_fp[0], 0.5f);
  EXPECT_EQ(r.sp.xray_coeff[0].a, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
  EXPECT_EQ(r.sp.xray_coeff[0].c, 0.5f);
  EXPECT_EQ(r.sp.xray_coeff[0].symbol, "fe  ");  // symbol and z stay
  EXPECT_EQ(r.sp.xray_coeff[0].z, 26);
  // O keeps the tabulated length instead of the 9.0 offered, and its d_fp is 0 because no
  // wavelength was set.
  EXPECT_EQ(r.sp.b_real[1], 0.5803f);
  EXPECT_EQ(r.sp.d_fp[1], 0.0f);
}

TEST(ScatteringSpecies, MagneticSpeciesAndReport) {
  atom_list_type at = atoms({atom("Fe", "MFE3", {}), atom("Fe", "MFE3", {}), atom("Fe", "mfe3", {}),
                             atom("Ni", "MXX9", {}), atom("O", "O", {})});
  scratch_unit out("species_report");
  set_form_factors_options o;
  o.unit = out.unit();
  o.magnetic = true;
  species_run r = run(at, o);
  ASSERT_TRUE(r.ok) << r.message;
  // Only the first MFE3 opens a magnetic species: the second repeats it, and MXX9 gets none
  // without making the call fail.
  EXPECT_EQ(r.sp.magnetic_species_count, 1);
  EXPECT_EQ(r.sp.magnetic_symbol[0], "MFE3  ");
  EXPECT_EQ(r.sp.magnetic_coeff[0].coeff[0], 0.3972f);
  // Slot 1 of species_index holds the magnetic species, slot 0 the chemical one checked in the
  // first test; 0 again means no link.
  const int want[] = {1, 1, 1, 0, 0};  // mfe3 opens nothing but is linked
  for (int j = 0; j < 5; ++j) EXPECT_EQ(at.atoms[static_cast<std::size_t>(j)].species_index[1], want[j]) << j;
  EXPECT_FALSE(magnetic_form.empty());  // stays loaded

  const std::vector<std::string> lines = out.lines();
  const std::vector<std::string> head = {
      "",
      "  WAVELENGTH NOT PROVIDED! ",
      "",
      "  INFORMATION FROM TABULATED NEUTRON SCATTERING FACTORS",
      "  ===================================================",
      "",
      "  FERMI LENGTHS ",
      "   Number of chemically different species:   3",
      "",
      "   Atom     Fermi Length (Br,Bi)[10^(-12) cm]      Atomic Number",
      "     mfe3    0.945000  0.000000" + std::string(26, ' ') + "26",
  };
  // This has to be an ASSERT, since the range built next would run past the end of a shorter
  // report.
  ASSERT_GT(lines.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(lines[14], "  INFORMATION FROM TABULATED MAGNETIC FORM FACTORS");
  EXPECT_EQ(lines[23], "     MFE3    0.39720 13.24420  0.62950  4.90340 -0.03140  0.34960  0.00440");
  EXPECT_EQ(lines.size(), 27u);  // no X-ray block
}
