// The scattering-factor builders: neutron lengths, X-ray form factors with
// dispersion terms, Mott-Bethe electron factors, the species arrays, and the
// reports written to a unit (lines laid out by hand from the report rules).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "sf_test_util.hpp"
#include "vorx/tables/scattering_chemical_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"

using namespace vorx;
using namespace sfac_test;

namespace {

// Tables sized as init_structure_factors sizes them, for the builders
// called by hand below.
void size_tables(structure_factor_tables& tables, const reflection_list_type& list, const atom_list_type& at) {
  // af0 has one entry for each pair of atom and reflection, with the atom index running fastest:
  // atom i of reflection j is at i + n * j, counting from zero.
  const std::size_t n = static_cast<std::size_t>(at.natoms), r = static_cast<std::size_t>(list.nref);
  ASSERT_TRUE(tables.af0.reset(n * r));
  // The dispersion terms are kept per atom and start at zero, so nothing from an earlier case
  // carries over.
  tables.afp.assign(n, 0.0f);
  tables.afpp.assign(n, 0.0f);
}

// Returns a copy of one row of the shared form-factor table. The table is filled for the lookup
// and emptied again, so the copy must be taken before the release, and this helper must not be
// called while a test still needs the table filled.
xray_form_type row(std::string_view key) {
  set_xray_form();
  // The index counts from 1, and a value that is not positive means the key was not found; hence
  // the r - 1 below.
  const int r = xray_form_index(key);
  EXPECT_GT(r, 0) << key;
  xray_form_type out = r > 0 ? xray_form[static_cast<std::size_t>(r - 1)] : xray_form_type{};
  remove_xray_form();
  return out;
}

// The four-Gaussian form factor: the sum of a * exp(-b * s^2) plus c, with s = sin(theta)/lambda.
// At s = 0 the exponentials are 1 and the result is the plain sum of a and c.
float f0(const xray_form_type& r, float s) {
  const float s2 = s * s;
  return r.a[0] * std::exp(-r.b[0] * s2) + r.a[1] * std::exp(-r.b[1] * s2) + r.a[2] * std::exp(-r.b[2] * s2) +
         r.a[3] * std::exp(-r.b[3] * s2) + r.c;
}

}  // namespace

// ---------------------------------------------------------------- neutrons

TEST(NeutronLengths, SpeciesAndReport) {
  structure_factor_tables tables;
  // Names are grouped without regard to case, so Fe and FE make one species. O2 and O stay two
  // species although both have O as second name and the same length. Five atoms thus give four
  // report rows.
  const atom_list_type at = atoms({atom("Fe", "Fe", {}), atom("FE", "Fe", {}), atom("H", "H", {}),
                                   atom("O2", "O", {}), atom("O", "O", {})});
  // afp has an entry for each atom, not for each species, so it is sized to five here.
  tables.afp.assign(5, 0.0f);
  scratch_unit out("neutron_report");
  create_table_afp_neutnuc(tables, at, out.unit());
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  const float want[] = {0.945f, 0.945f, -0.3739f, 0.5803f, 0.5803f};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(tables.afp[static_cast<std::size_t>(j)], want[j]) << j;
  EXPECT_TRUE(chem_info.empty());  // released

  const std::vector<std::string> lines = {
      "",
      "  INFORMATION FROM TABULATED NEUTRON SCATTERING FACTORS",
      "  ===================================================",
      "",
      "  FERMI LENGTHS ",
      "   Number of chemically different species:   4",
      "",
      "   Atom     Fermi Length [10^(-12) cm]",
      "     FE         0.945000",
      "     H         -0.373900",
      "     O2         0.580300",
      "     O          0.580300",
      "",
      "",
      "",
  };
  EXPECT_EQ(out.lines(), lines);
}

TEST(NeutronLengths, MissingElementAndEmptyList) {
  structure_factor_tables tables;
  const atom_list_type at = atoms({atom("Fe", "Fe", {}), atom("O", "O", {}), atom("Xx", "Xx", {}),
                                   atom("H", "H", {}), atom("O", "O", {})});
  tables.afp.assign(5, 0.0f);
  scratch_unit out("neutron_missing");
  create_table_afp_neutnuc(tables, at, out.unit());
  EXPECT_TRUE(err_sfac);
  // The name is told in upper case and padded to four characters, which accounts for the extra
  // blanks in the message.
  EXPECT_EQ(err_sfac_mess, "The Fermi Length of Species XX   was not found");
  // The work stops at the third atom. Fe and O before it keep their lengths, while H and the
  // second O after it are still at the initial zero.
  EXPECT_EQ(tables.afp, (std::vector<float>{0.945f, 0.5803f, 0.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(out.lines().empty());  // no report on failure
  EXPECT_FALSE(chem_info.empty());   // the element table stays filled on this path
  // chem_info is shared between tests, so the filled table is released by hand.
  remove_chem_info();

  scratch_unit none("neutron_empty");
  create_table_afp_neutnuc(tables, atom_list_type{}, none.unit());
  // The error flag was set by the call before, so this also shows that a new call clears it.
  EXPECT_FALSE(err_sfac);
  const std::vector<std::string> lines = none.lines();
  // The report above has 15 lines with four species rows; without any species 11 remain, and the
  // blank closing lines follow the column heading directly.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[5], "   Number of chemically different species:   0");
  EXPECT_EQ(lines[8], "");
}

// ---------------------------------------------------------------- X-rays

// Every row but the zero row carries its electron count at s = 0.
TEST(XrayForm, EveryRowGivesItsElectronCountAtZero) {
  set_xray_form();
  ASSERT_EQ(xray_form.size(), static_cast<std::size_t>(num_xray_form));
  for (const xray_form_type& r : xray_form) {
    // The zero row has z = 1 with all coefficients zero, so the electron count would not balance.
    if (trim_right(r.symbol) == "ze") continue;
    int charge = 0;
    const std::size_t sign = r.symbol.find_first_of("+-");
    if (sign != std::string::npos) {
      ASSERT_TRUE(sign + 1 < r.symbol.size() && std::isdigit(static_cast<unsigned char>(r.symbol[sign + 1])))
          << r.symbol;
      // The sign comes before the digit in these keys. For fe+2 the charge is 2, leaving 26 - 2 =
      // 24 electrons, and its coefficients add up to 24.0006. For an anion the charge is negative
      // and the count exceeds z.
      charge = (r.symbol[sign] == '+' ? 1 : -1) * (r.symbol[sign + 1] - '0');
    }
    const double f = double(r.a[0]) + r.a[1] + r.a[2] + r.a[3] + r.c;
    // The coefficients are fitted values, so their sum meets the whole number only closely.
    EXPECT_NEAR(f, r.z - charge, 0.06) << r.symbol;
  }
  remove_xray_form();
}

TEST(XrayTables, FormFactorsWithDispersion) {
  structure_factor_tables tables;
  const atom_list_type at = atoms({atom("Fe", "Fe", {}), atom("Cf", "Cf", {})});
  const reflection_list_type list = list_of({refl({{1, 0, 0}}, 0.1f), refl({{2, 0, 0}}, 0.35f)});
  // A wavelength together with the f' and f'' expected for iron at that wavelength.
  struct anode_case {
    float lambda;
    float fp, fpp;
  };
  const anode_case cases[] = {
      {1.54059f, -1.179f, 3.204f}, {1.0f, 0.301f, 0.845f}, {0.5f, 0.244f, 0.545f}, {3.0f, -1.339f, 0.764f}};
  // Fetched before the loop and used for every case, since the iron row does not depend on the
  // wavelength.
  const xray_form_type fe = row("fe");
  for (const anode_case& c : cases) {
    // The tables are sized afresh for each wavelength, so a value left by the previous case cannot
    // satisfy the checks.
    size_tables(tables, list, at);
    create_table_af0_xray(tables, list, at, c.lambda);
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    EXPECT_EQ(tables.afp[0], c.fp) << c.lambda;
    EXPECT_EQ(tables.afpp[0], c.fpp) << c.lambda;
    EXPECT_EQ(tables.afp[1], 0.0f);  // californium is beyond the dispersion table
    EXPECT_EQ(tables.afpp[1], 0.0f);
    // With two atoms per reflection, 2 * j is iron in reflection j. Only f' is added into af0; f''
    // stays apart in afpp.
    for (int j = 0; j < 2; ++j)
      EXPECT_FLOAT_EQ(tables.af0[static_cast<std::size_t>(2 * j)],
                      f0(fe, list.ref[static_cast<std::size_t>(j)].s) + c.fp);
  }
  EXPECT_TRUE(xray_form.empty());
  EXPECT_TRUE(anomalous_scfac.empty());

  // Two ions of one element are two species with the same f' and f''.
  const atom_list_type ions = atoms({atom("Fe", "fe+2", {}), atom("Fe", "fe+3", {})});
  size_tables(tables, list, ions);
  create_table_af0_xray(tables, list, ions, 1.54059f);
  // Dispersion belongs to the element and ignores the charge, while the Gaussian coefficients
  // differ from ion to ion.
  EXPECT_EQ(tables.afp[0], tables.afp[1]);
  EXPECT_NE(tables.af0[0], tables.af0[1]);
}

TEST(XrayTables, ReportWithoutWavelength) {
  structure_factor_tables tables;
  // The two spellings of the iron ion differ only in case and make one species, so the report
  // counts 2 for three atoms.
  const atom_list_type at = atoms({atom("Fe", "Fe+2", {}), atom("Fe", "fe+2", {}), atom("O", "O", {})});
  const reflection_list_type list = list_of({refl({{1, 0, 0}}, 0.2f)});
  size_tables(tables, list, at);
  scratch_unit out("xray_report");
  create_table_af0_xray(tables, list, at, std::nullopt, out.unit());
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  // Without a wavelength no dispersion is applied, so af0 must equal the bare form factor, and the
  // Dfp and Dfpp columns below are zero.
  EXPECT_EQ(tables.afp[0], 0.0f);
  EXPECT_FLOAT_EQ(tables.af0[0], f0(row("fe+2"), 0.2f));
  EXPECT_EQ(tables.af0[0], tables.af0[1]);
  const std::vector<std::string> lines = {
      "",
      "  INFORMATION FROM TABULATED X-RAY SCATTERING FACTORS",
      "  ===================================================",
      "",
      "  Missed lambda, anomalous dipersion corrections not applied   ",
      "  The default wavelength is that of Cu-Kalpha1 spectral line  ",
      "",
      "   ATOMIC SCATTERING FACTOR COEFFICIENTS: {A(i),B(i),I=1,4},C  Dfp  Dfpp ",
      "",
      "   Number of chemically different species:   2",
      "",
      "   Atom     a1       b1       a2       b2       a3       b3       a4       b4        c      Dfp     Dfpp",
      "     Fe 11.04240  4.65380  7.37400  0.30530  4.13460 12.05460  0.43990 31.28090  1.00970  0.00000  0.00000",
      "     O   3.04850 13.27710  2.28680  5.70110  1.54630  0.32390  0.86700 32.90890  0.25080  0.00000  0.00000",
      "",
      "",
      "",
  };
  EXPECT_EQ(out.lines(), lines);
}

TEST(XrayTables, MissingSpecies) {
  structure_factor_tables tables;
  // The table spells this ion fe+2, with the sign first, so Fe2+ finds no row. The error message
  // gives the key in lower case.
  const atom_list_type at = atoms({atom("O", "O", {}), atom("Fe", "Fe2+", {})});
  const reflection_list_type list = list_of({refl({{1, 0, 0}}, 0.2f)});
  size_tables(tables, list, at);
  scratch_unit out("xray_missing");
  create_table_af0_xray(tables, list, at, 1.54059f, out.unit());
  EXPECT_TRUE(err_sfac);
  EXPECT_EQ(err_sfac_mess, "The Species fe2+ was not found");
  // One missing species is enough to hold back every form factor: even oxygen, which was found,
  // stays at zero.
  EXPECT_EQ(tables.af0, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(tables.afp[1], -1.179f);  // the dispersion step ran
  const std::vector<std::string> lines = out.lines();
  // The full report above has 17 lines. The two about the missing wavelength and one species row
  // drop out, leaving 14.
  ASSERT_EQ(lines.size(), 14u);  // header, coefficient block with the one species found
  EXPECT_EQ(lines[7], "   Number of chemically different species:   1");
  EXPECT_EQ(lines[10].substr(0, 16), "     O   3.04850");
  EXPECT_TRUE(xray_form.empty());

  // Through init_structure_factors the failure leaves the tables unbuilt.
  init_structure_factors(tables, list, at, group("P 1"), "XRA");
  // The caller sees both signs of failure: the error flag is set, and the tables are not marked as
  // initialised.
  EXPECT_TRUE(err_sfac);
  EXPECT_FALSE(tables.sf_initialized);
}

// ---------------------------------------------------------------- electrons

TEST(ElectronTables, MottBethe) {
  structure_factor_tables tables;
  const atom_list_type at = atoms({atom("O", "O", {}), atom("Fe", "Fe", {}), atom("Ze", "Ze", {})});
  const reflection_list_type list = list_of({refl({{1, 0, 0}}, 0.5f), refl({{1, 1, 0}}, 0.25f)});
  size_tables(tables, list, at);
  create_table_af0_electrons(tables, list, at);
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  const xray_form_type o = row("o"), fe = row("fe");
  // The Mott-Bethe relation: 0.023934 * (Z - f0) / s^2. Here s = 0.5, so the divisor is 0.25.
  EXPECT_FLOAT_EQ(tables.af0[0], 0.023934f * (8.0f - f0(o, 0.5f)) / 0.25f);
  // With three atoms per reflection, index 4 is iron (atom 1) in the second reflection: 1 + 3 * 1.
  // There s = 0.25 and s^2 = 0.0625.
  EXPECT_FLOAT_EQ(tables.af0[4], 0.023934f * (26.0f - f0(fe, 0.25f)) / 0.0625f);
  EXPECT_FLOAT_EQ(tables.af0[2], 0.023934f / 0.25f);  // the zero row: z 1, f0 0
  // Copied out because the tables are sized again before the second run, which must give the same
  // values bit for bit.
  const std::vector<float> quiet = tables.af0.to_vector();

  // With a unit: the same values and the report with atomic numbers.
  size_tables(tables, list, at);
  scratch_unit out("electron_report");
  create_table_af0_electrons(tables, list, at, out.unit());
  EXPECT_EQ(tables.af0, quiet);
  const std::vector<std::string> lines = out.lines();
  // Ten heading lines, three species rows and three blank lines at the end.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[1], "  INFORMATION FROM TABULATED X-RAY SCATTERING FACTORS (For Electron Diffraction)");
  EXPECT_EQ(lines[2], "  ==============================================================================");
  EXPECT_EQ(lines[5], "   ATOMIC SCATTERING FACTOR COEFFICIENTS: {A(i),B(i),I=1,4},C  and Atomic Number ");
  EXPECT_EQ(lines[7], "   Number of chemically different species:   3");
  EXPECT_EQ(lines[9], "   Atom     a1       b1       a2       b2       a3       b3       a4       b4        c       Z");
  // The last column holds the atomic number in place of the two dispersion columns of the X-ray
  // report.
  EXPECT_EQ(lines[10],
            "     O   3.04850 13.27710  2.28680  5.70110  1.54630  0.32390  0.86700 32.90890  0.25080      8");
  EXPECT_EQ(lines[12],
            "     Ze  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000      1");

  // A cation keeps its charge at small s, an anion turns the factor negative.
  const atom_list_type ions = atoms({atom("Fe", "fe+2", {}), atom("O", "o-1", {})});
  // At s = 0.02 the form factor is still close to the number of electrons, so Z - f0 is nearly the
  // ionic charge.
  const reflection_list_type small = list_of({refl({{1, 0, 0}}, 0.02f)});
  size_tables(tables, small, ions);
  create_table_af0_electrons(tables, small, ions);
  // Undoing the factor and the division by s^2 leaves Z - f0, about 26 - 24 = 2 for fe+2.
  EXPECT_NEAR(tables.af0[0] * 0.02f * 0.02f / 0.023934f, 2.0f, 0.1f);
  // With nine electrons around a charge of 8, Z - f0 is about -1.
  EXPECT_LT(tables.af0[1], 0.0f);
}

TEST(ElectronTables, MissingSpeciesStillReports) {
  structure_factor_tables tables;
  const atom_list_type at = atoms({atom("O", "O", {}), atom("Fe", "Fe3+", {})});
  const reflection_list_type list = list_of({refl({{1, 0, 0}}, 0.5f)});
  size_tables(tables, list, at);
  scratch_unit out("electron_missing");
  create_table_af0_electrons(tables, list, at, out.unit());
  EXPECT_TRUE(err_sfac);
  EXPECT_EQ(err_sfac_mess, "The Species fe3+ was not found");
  EXPECT_EQ(tables.af0, (std::vector<float>{0.0f, 0.0f}));
  const std::vector<std::string> lines = out.lines();
  // Two species rows fewer than the 16 lines of the three-species report. Unlike the neutron
  // builder, this one writes its report on failure too, listing the species it did find.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[7], "   Number of chemically different species:   1");
}

// ---------------------------------------------------------------- species arrays

TEST(SpeciesArrays, FabcXray) {
  structure_factor_tables tables;
  const atom_list_type at = atoms({atom("Fe", "Fe+2", {}), atom("Fe", "fe+2", {}), atom("O", "O", {})});
  // The value 7 is a marker: the electron variant must not write dispersion terms, so it has to be
  // there afterwards.
  tables.afp.assign(3, 7.0f);
  tables.afpp.assign(3, 7.0f);
  scratch_unit out("fabc_electron");
  create_table_fabc_xray(tables, at, 1.54059f, true, out.unit());  // electrons: the wavelength is ignored
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  EXPECT_EQ(tables.nspecies, 2);
  // p_a maps each atom to its species, counting from 1. Both iron atoms share species 1 and oxygen
  // is 2, so atom i finds its coefficients at p_a[i] - 1 in the ff arrays.
  EXPECT_EQ(tables.p_a, (std::vector<int32_t>{1, 1, 2}));
  const xray_form_type fe2 = row("fe+2");
  EXPECT_EQ(tables.ff_a[0], fe2.a);
  EXPECT_EQ(tables.ff_b[0], fe2.b);
  EXPECT_EQ(tables.ff_c[0], fe2.c);
  // The ion keeps the atomic number of its element, 26 and not 24; the charge shows only in the
  // coefficients.
  EXPECT_EQ(tables.ff_z, (std::vector<float>{26.0f, 8.0f}));
  EXPECT_EQ(tables.afp[0], 7.0f);
  const std::vector<std::string> lines = out.lines();
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[10].substr(lines[10].size() - 7), "     26");
  EXPECT_EQ(lines[11].substr(lines[11].size() - 7), "      8");

  // The X-ray variant with a wavelength writes f', f'' and marks the list
  // tables stale; a second call replaces the arrays.
  tables.sf_initialized = true;
  const atom_list_type other = atoms({atom("C", "C", {}), atom("Fe", "Fe", {})});
  create_table_fabc_xray(tables, other, 1.54059f);
  // The flag was set by hand just before, so a false value here can only come from the builder.
  EXPECT_FALSE(tables.sf_initialized);
  EXPECT_EQ(tables.nspecies, 2);
  EXPECT_EQ(tables.ff_z, (std::vector<float>{6.0f, 26.0f}));
  EXPECT_EQ(tables.afp[1], -1.179f);
  EXPECT_EQ(tables.afpp[1], 3.204f);

  // A failure keeps the arrays of the last success.
  create_table_fabc_xray(tables, atoms({atom("Fe", "Fe2+", {})}));
  EXPECT_TRUE(err_sfac);
  EXPECT_EQ(tables.nspecies, 2);
  EXPECT_EQ(tables.ff_z, (std::vector<float>{6.0f, 26.0f}));
  // Only the species data are held over. The atom map already has the size of the new one-atom
  // list.
  EXPECT_EQ(tables.p_a.size(), 1u);
  remove_xray_form();  // left filled on the failure path
}
