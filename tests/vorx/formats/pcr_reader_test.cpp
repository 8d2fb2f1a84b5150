// PCR structures: phases, the cell, space-group and atom-count lines, atom
// lines with their anisotropic betas, and the failures.
#include <gtest/gtest.h>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"

namespace vorx {
namespace {

using test::lines_of;

struct structure {
  cell_type cell;
  space_group_type spg;
  atom_list_type atoms;
};

const std::string fixture = std::string(TESS_TEST_DIR) + "/data/two_phases.pcr";

structure read_pcr(const std::vector<std::string>& lines, std::optional<int32_t> phase = std::nullopt) {
  structure s;
  init_err_form();
  readn_set_xtal_pcr(lines, static_cast<int32_t>(lines.size()), s.cell, s.spg, s.atoms, std::nullopt, phase);
  return s;
}

TEST(PcrReader, FirstPhase) {
  structure s;
  readn_set_xtal_structure_split(fixture, s.cell, s.spg, s.atoms, "PCR");
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_FALSE(warn_form) << warn_form_mess;
  EXPECT_FLOAT_EQ(s.cell.lengths[0], 5.64f);
  EXPECT_NEAR(s.cell.volume, 5.64 * 5.64 * 5.64, 1e-2);
  EXPECT_EQ(s.spg.number, 225);
  ASSERT_EQ(s.atoms.natoms, 2);
  const atom_type &na = s.atoms.atoms[0], &cl = s.atoms.atoms[1];
  EXPECT_EQ(na.label, "Na");
  EXPECT_EQ(na.chem_symbol, "Na");
  EXPECT_EQ(na.mult, 4);  // 4a of F m -3 m
  EXPECT_FLOAT_EQ(na.biso, 0.35f);
  EXPECT_FLOAT_EQ(na.occ, 0.02083f);  // as written
  EXPECT_EQ(na.thermal_type, "isotr");
  EXPECT_EQ(cl.chem_symbol, "Cl");
  EXPECT_EQ(cl.mult, 8);  // 8c
  EXPECT_EQ(cl.thermal_type, "aniso");
  EXPECT_EQ(cl.u_type, "beta");
  EXPECT_FLOAT_EQ(cl.u[1], 0.002f);
}

TEST(PcrReader, SecondPhaseAndShortAtomList) {
  const auto lines = lines_of(test::read_whole(fixture));
  const structure s = read_pcr(lines, 2);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_FLOAT_EQ(s.cell.angles[2], 120.0f);
  EXPECT_EQ(s.spg.number, 194);
  ASSERT_EQ(s.atoms.natoms, 3);  // three announced, two listed
  EXPECT_EQ(s.atoms.atoms[0].mult, 2);  // 2b of P 63/m m c
  EXPECT_EQ(s.atoms.atoms[1].mult, 2);  // 2c
  EXPECT_EQ(s.atoms.atoms[2].label, "");
  EXPECT_TRUE(warn_form);
  EXPECT_EQ(warn_form_mess, " => The PCR phase announces 3 atoms (Nat) and lists 2: the others are left blank");

  // Beyond the phases: the last line alone, no cell there, refused.
  structure t = read_pcr(lines, 3);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, " => Problems reading Cell Parameters on PCR file ");
  EXPECT_EQ(t.atoms.natoms, 0);
  EXPECT_EQ(t.spg.multiplicity, 0);
}

TEST(PcrReader, PhaseCountForms) {
  // A comment holding "NPATT " leaves the single-pattern form. The phases
  // are found; having no cell, they are then refused.
  constexpr const char* no_cell = " => Problems reading Cell Parameters on PCR file ";
  auto lines = lines_of(
      "COMM x\n! NPATT 1\n   1   5   1   0\nData for PHASE 1\nP\n12345   ! number of atoms\n");
  structure s = read_pcr(lines);
  EXPECT_EQ(err_form_mess, no_cell);
  EXPECT_EQ(s.atoms.natoms, 0);
  lines = lines_of("NPATT  2 1 1\n!Nph Dum\n1 0 0 0 0 0 1\n!  Data for PHASE 1\nP\n");
  s = read_pcr(lines);
  EXPECT_EQ(err_form_mess, no_cell);
  read_pcr(lines_of("COMM x\n! nothing\n1 2 3\n"));
  EXPECT_EQ(err_form_mess, " No Phase information was found in this PCR file. Please, check it! ");
  read_pcr(lines_of("COMM x\n1 5 2 0\nData for PHASE 1\nP\n"));
  EXPECT_EQ(err_form_mess, " Locating Phases failed in this PCR. Please, check it!");
  // A count beyond any integer, or negative, announces no phase.
  for (const char* text : {"COMM x\n1 5 1E39 0\nData for PHASE 1\nP\n", "COMM x\n1 5 -2 0\n",
                           "NPATT 1\n!Nph\n-1E39 0 0\nData for PHASE 1\nP\n"}) {
    read_pcr(lines_of(text));
    EXPECT_EQ(err_form_mess, " No Phase information was found in this PCR file. Please, check it! ") << text;
  }
}

TEST(PcrReader, BadCellSpaceGroupAndAtomCount) {
  const std::string head = "COMM x\n1 5 1 0\n! Data for PHASE 1\nname\n";
  read_pcr(lines_of(head + "! a b c alpha beta gamma\n 5.431 5.431 5.431 90 90 # five\n"));
  EXPECT_EQ(err_form_mess, " => Problems reading Cell Parameters on PCR file ");
  structure s = read_pcr(lines_of(head + "!  alpha gamma\n 5.431 5.431 5.431 90 90 90  # comment\n"
                                  "   <--Space group symbol\n"));
  EXPECT_FLOAT_EQ(s.cell.lengths[2], 5.431f);
  EXPECT_EQ(err_form_mess, " => Problems reading Space group on PCR file ");
  // Neither a cell nor a space group: no structure (a fuzzed file gave
  // 77,777 blank atoms this way).
  s = read_pcr(lines_of(head + "!Nat\n77777 0 0\n"));
  EXPECT_EQ(err_form_mess, " => Problems reading Cell Parameters on PCR file ");
  EXPECT_EQ(s.atoms.natoms, 0);
  s = read_pcr(lines_of(head + "! alpha gamma\n 0 0 0 90 90 90\n!Nat\n7 0 0\n"));
  EXPECT_EQ(err_form_mess,
            " => Problems reading Cell Parameters on PCR file: the cell length 0 is no length from 0.01 to 100000 A");
  s = read_pcr(lines_of(head + "! alpha gamma\n 5 5 5 90 90 90\n!Nat\n7 0 0\n"));
  EXPECT_EQ(err_form_mess, " => Problems reading Space group on PCR file ");
  EXPECT_EQ(s.atoms.natoms, 0);
  // Only the first five characters of the count line count.
  s = read_pcr(lines_of(head + "! alpha gamma\n 5 5 5 90 90 90\n!Nat\n123456 0 0\nP 1   <--Space\n"));
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(s.atoms.natoms, 12345);
  EXPECT_EQ(warn_form_mess, " => The PCR phase announces 12345 atoms (Nat) and lists 0: the others are left blank");
  // A negative count is read as none, and said so.
  s = read_pcr(lines_of(head + "! alpha gamma\n 5 5 5 90 90 90\n!Nat\n-3 0 0\nP 1   <--Space\n!Atom Typ\nC1 C 0 0 0\n"));
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(s.spg.number, 1);
  EXPECT_EQ(s.atoms.natoms, 0);
  EXPECT_TRUE(warn_form);
  EXPECT_EQ(warn_form_mess, " => The PCR phase announces -3 atoms (Nat): it is read without atoms");
  // A symbol the builder refuses is the reader's error, not some group.
  s = read_pcr(lines_of(head + "! alpha gamma\n 5 5 5 90 90 90\n!Nat\n1\nP 21/q   <--Space\n"));
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess.rfind(" => Space group 'P 21/q' not accepted: ", 0), 0u) << err_form_mess;
  EXPECT_EQ(s.atoms.natoms, 0);
}

}  // namespace
}  // namespace vorx
