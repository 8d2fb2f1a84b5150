// Atoms expanded by the space-group operators: the atoms of the cell, site
// multiplicities with the atoms-in-cell record, equivalent-atom lists and
// the merging of atoms with peaks. Sites are compared across cell faces.
#include <gtest/gtest.h>

#include "cell_test_util.hpp"
#include "vorx/cell/atoms_in_cell.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"

namespace {

using namespace vorx;

// Builds small atom lists by hand, expands them with the operators of P 1, P -1, C 1 2/m 1 and F m
// -3 m, and checks the counts, coordinates, labels and occupancies that come back. A test gets its
// group by symbol and passes it with the atoms to the expansion, equivalent-list or merge calls;
// printed reports are caught as lines of text and compared with literal ones. The symmetry
// information is set up once for the suite, before a group is looked up. Errors are read from
// flags that outlive a call, so a test that raises one has to leave it cleared for the next.
class AtomsInCell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_spgr_info(); }
  static space_group_type group(const std::string& symbol) {
    space_group_type g;
    set_spacegroup(symbol, g);
    EXPECT_FALSE(err_symm) << symbol;
    return g;
  }
  // The multiplicity starts at 7, a value that no site here can have, so a test can tell a field
  // passed through from one that was computed. The symbol is the first two characters of the
  // label: "Cu12" gives "Cu", while "O1" stays "O1".
  static atom_type atom(std::string label, vec3f x, float occ = 1.0f) {
    atom_type a;
    a.label = std::move(label);
    a.chem_symbol = a.label.substr(0, 2);
    a.x = x;
    a.occ = occ;
    a.mult = 7;
    return a;
  }
  static atom_list_type list_of(std::vector<atom_type> atoms) {
    atom_list_type l;
    // The count is read before the vector is moved from; in the other order it would come from a
    // moved-from vector.
    l.natoms = static_cast<int32_t>(atoms.size());
    l.atoms = std::move(atoms);
    return l;
  }
  static cell_type cubic_cell(float a) {
    cell_type c;
    set_crystal_cell({{a, a, a}}, {{90, 90, 90}}, c);
    return c;
  }
};

// The tolerance of 1e-5 absorbs single-precision rounding, as in 1 - 0.1f against 0.9f. The
// comparison is plain, so 0 and 1 do not count as equal here even though they are the same site.
void expect_near(const vec3f& a, const vec3f& b, const std::string& where = {}) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-5) << where << " component " << i;
}

// ---------------------------------------------------------------------------

TEST_F(AtomsInCell, ExtendedListBasics) {
  const space_group_type p1 = group("P 1"), pm1 = group("P -1");
  atom_list_type out;
  atlist1_extencell_atlist2(pm1, list_of({}), out, true);
  EXPECT_EQ(out.natoms, 0);
  atom_type inactive = atom("O1", {{0.1f, 0.2f, 0.3f}});
  inactive.active = false;
  // Inactive atoms are left out of the extended list, whereas set_atom_equiv_list counts them.
  atlist1_extencell_atlist2(pm1, list_of({inactive}), out, true);
  EXPECT_EQ(out.natoms, 0);

  // Even the first copy is brought into the cell: -0.25 becomes 0.75 and 1.0 becomes 0. Its label
  // and its multiplicity of 7 stay as given.
  atlist1_extencell_atlist2(p1, list_of({atom("O1", {{-0.25f, 1.0f, 0.5f}})}), out, true);
  ASSERT_EQ(out.natoms, 1);
  EXPECT_EQ(out.atoms[0].label, "O1");
  EXPECT_EQ(out.atoms[0].mult, 7);
  expect_near(out.atoms[0].x, {{0.75f, 0.0f, 0.5f}});

  atom_type general = atom("Fe1", {{0.1f, 0.2f, 0.3f}}, 0.5f);
  general.u = {1, 2, 3, 4, 5, 6};
  // The general atom gives two copies and the one at the origin a single copy, three in all. At
  // the origin both operators land on the same site, so its occupancy is added twice: 0.25 + 0.25
  // = 0.5.
  atlist1_extencell_atlist2(pm1, list_of({general, atom("O2", {{0, 0, 0}}, 0.25f)}), out, true);
  ASSERT_EQ(out.natoms, 3);
  EXPECT_EQ(out.atoms[1].label, "Fe1_2");
  expect_near(out.atoms[1].x, {{0.9f, 0.8f, 0.7f}});
  // A generated copy has multiplicity 1 instead of the 7 its parent carries.
  EXPECT_EQ(out.atoms[1].mult, 1);
  EXPECT_EQ(out.atoms[1].u, general.u);  // every other field travels unchanged
  EXPECT_FLOAT_EQ(out.atoms[1].occ, 0.5f);
  EXPECT_EQ(out.atoms[2].label, "O2");
  EXPECT_FLOAT_EQ(out.atoms[2].occ, 0.5f);  // the centre maps the atom onto itself
}

TEST_F(AtomsInCell, ExtendedListCentringAndOccupancies) {
  const space_group_type c2m = group("C 1 2/m 1");
  atom_list_type out;
  // The last argument decides whether the centring translations are applied. This general position
  // has 4 images under the point operations, and the C centring doubles them to 8.
  atlist1_extencell_atlist2(c2m, list_of({atom("X", {{0.1f, 0.2f, 0.3f}})}), out, true);
  EXPECT_EQ(out.natoms, 8);
  atlist1_extencell_atlist2(c2m, list_of({atom("X", {{0.1f, 0.2f, 0.3f}})}), out, false);
  EXPECT_EQ(out.natoms, 4);
  // The origin of F m -3 m: four copies, each reached by the 48 operations
  // of its stabiliser, so the occupancies add up to the general multiplicity.
  const space_group_type fm3m = group("F m -3 m");
  atlist1_extencell_atlist2(fm3m, list_of({atom("Na", {{0, 0, 0}}, 1.0f)}), out, true);
  ASSERT_EQ(out.natoms, 4);
  for (const auto& a : out.atoms) EXPECT_FLOAT_EQ(a.occ, 48.0f) << a.label;
}

TEST_F(AtomsInCell, ExtendedListComparesAcrossCellFaces) {
  // -x of a point 2.5e-6 above a face lands just below the next one: one site.
  const space_group_type pm1 = group("P -1");
  atom_list_type out;
  // The inverse of 0.0000025 is 0.9999975 after reduction into the cell. The plain difference is
  // almost 1, but across the face it is only 5e-6, so the two images merge and their occupancies
  // add up to 2.
  atlist1_extencell_atlist2(pm1, list_of({atom("Cu", {{0.0000025f, 0.5f, 0.5f}})}), out, true);
  ASSERT_EQ(out.natoms, 1);
  EXPECT_FLOAT_EQ(out.atoms[0].occ, 2.0f);
}

TEST_F(AtomsInCell, GeneratedLabelsStayUnique) {
  const space_group_type fm3m = group("F m -3 m");
  // One parent is just below the limit of 20 characters and one is right at it, so both must be
  // shortened before a number can be appended.
  for (const std::string parent : {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRST"}) {
    atom_list_type out;
    // A general position, on which none of the 48 x 4 = 192 operations coincide, so the numbers
    // run up to three digits.
    atlist1_extencell_atlist2(fm3m, list_of({atom(parent, {{0.1371f, 0.2913f, 0.4189f}})}), out, true);
    ASSERT_EQ(out.natoms, 192);
    std::set<std::string> labels;
    for (const auto& a : out.atoms) {
      EXPECT_LE(a.label.size(), 20u) << a.label;
      labels.insert(a.label);
    }
    EXPECT_EQ(labels.size(), 192u) << parent;
    // The parent is cut just enough for the suffix to fit in 20 characters: 18 letters plus "_2",
    // or 16 letters plus "_192". The number itself is never cut, which is what keeps the shortened
    // labels distinct.
    EXPECT_EQ(out.atoms[1].label, "ABCDEFGHIJKLMNOPQR_2");
    EXPECT_EQ(out.atoms[191].label, "ABCDEFGHIJKLMNOP_192");
  }
}

// ---------------------------------------------------------------------------

TEST_F(AtomsInCell, MultiCountsPositions) {
  const space_group_type pm1 = group("P -1");
  atom_list_type l = list_of({atom("Cu12", {{0.1f, 0.2f, 0.3f}}), atom("O1", {{0, 0, 0}}), atom("O2", {{-0.25f, 0.5f, 0.5f}})});
  l.atoms[0].charge = 2.0f;
  l.atoms[0].moment = 0.5f;
  atoms_cell_type ac;
  // The room is the product of the first two arguments, here 3 x 2 = 6 positions, which covers the
  // 5 that the atoms produce.
  allocate_atoms_cell(3, pm1.multiplicity, 0.0f, ac);
  // Writes the multiplicities back into the atom list, replacing the 7s, and puts the positions
  // into the record one atom after another. The origin maps onto itself and counts once, hence 2 +
  // 1 + 2 = 5.
  multi(6, false, true, pm1, l, ac);
  EXPECT_FALSE(err_atmd);
  EXPECT_EQ(l.atoms[0].mult, 2);
  EXPECT_EQ(l.atoms[1].mult, 1);
  EXPECT_EQ(l.atoms[2].mult, 2);
  ASSERT_EQ(ac.count, 5);
  // Unlike in the extended list, the first position is numbered too, and a site with a single
  // position still gets "_1".
  const char* labels[] = {"Cu12_1", "Cu12_2", "O1_1", "O2_1", "O2_2"};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(ac.labels[static_cast<std::size_t>(j)], labels[j]);
  expect_near(ac.xyz[1], {{0.9f, 0.8f, 0.7f}});
  EXPECT_FLOAT_EQ(ac.charge[1], 2.0f);
  EXPECT_FLOAT_EQ(ac.moment[1], 0.5f);
  EXPECT_FLOAT_EQ(ac.xyz[3][0], -0.25f);  // the first position as stored
  // Generated positions are reduced into the cell, here 0.25 from the stored -0.25.
  expect_near(ac.xyz[4], {{0.25f, 0.5f, 0.5f}});

  // P 1: one position each.
  const space_group_type p1 = group("P 1");
  // The record is used again without a new allocation: the count is set afresh and drops from 5 to
  // 3.
  multi(6, false, true, p1, l, ac);
  EXPECT_EQ(ac.count, 3);
  EXPECT_EQ(l.atoms[0].mult, 1);
  EXPECT_EQ(ac.labels[0], "Cu12_1");

  // An empty list: count 0.
  atom_list_type empty;
  multi(6, false, true, pm1, empty, ac);
  EXPECT_EQ(ac.count, 0);
}

TEST_F(AtomsInCell, MultiConventionalAndPrimitiveCells) {
  const space_group_type c2m = group("C 1 2/m 1");
  // X is in a general position. Y lies on the twofold axis along b, where half of the operations
  // leave it in place, so it has half as many positions as X with and without the centring: 8 and
  // 4, then 4 and 2.
  atom_list_type l = list_of({atom("X", {{0.1f, 0.2f, 0.3f}}), atom("Y", {{0, 0.3f, 0}})});
  atoms_cell_type ac;
  allocate_atoms_cell(2, c2m.multiplicity, 0.0f, ac);
  multi(6, false, true, c2m, l, ac);
  EXPECT_EQ(l.atoms[0].mult, 8);
  EXPECT_EQ(l.atoms[1].mult, 4);
  EXPECT_EQ(ac.count, 12);
  multi(6, false, false, c2m, l, ac);
  EXPECT_EQ(l.atoms[0].mult, 4);
  EXPECT_EQ(l.atoms[1].mult, 2);
  EXPECT_EQ(ac.count, 6);
}

TEST_F(AtomsInCell, MultiChecksTheRoomOfTheRecord) {
  const space_group_type pm1 = group("P -1");
  atom_list_type l = list_of({atom("Cu", {{0.1f, 0.2f, 0.3f}}), atom("O", {{0.3f, 0.2f, 0.1f}})});
  atoms_cell_type ac;
  allocate_atoms_cell(3, 1, 0.0f, ac);  // room for 3 positions, the atoms have 4
  ac.labels[0] = "untouched";
  // The multiplicities are still worked out when the record is too small, but nothing is written
  // to it: the label survives and the count keeps its allocated value of 3.
  multi(6, false, true, pm1, l, ac);
  EXPECT_TRUE(err_atmd);
  EXPECT_EQ(ac.labels[0], "untouched");
  EXPECT_EQ(ac.count, 3);
  EXPECT_EQ(l.atoms[1].mult, 2);
  atoms_cell_type none;
  // A record that was never allocated has no room at all and is refused as well.
  multi(6, false, true, pm1, l, none);
  EXPECT_TRUE(err_atmd);
  // Room for exactly the 2 x 2 = 4 positions is enough, and after this call the flag of the
  // refused ones is down again.
  allocate_atoms_cell(2, 2, 0.0f, ac);
  multi(6, false, true, pm1, l, ac);
  EXPECT_FALSE(err_atmd);
  EXPECT_EQ(ac.count, 4);
}

TEST_F(AtomsInCell, MultiReport) {
  const space_group_type pm1 = group("P -1");
  atom_list_type l = list_of({atom("Cu12", {{0.1f, 0.2f, 0.3f}})});
  l.atoms[0].charge = 2.0f;
  l.atoms[0].moment = -0.5f;
  atoms_cell_type ac;
  allocate_atoms_cell(1, 2, 0.0f, ac);
  const auto lines = cell_test::report_lines("multi.txt", [&](int32_t unit) { multi(unit, true, true, pm1, l, ac); });
  // The position lines show the label only up to its underscore, and the moment comes before the
  // charge. Trailing blanks are part of the expected text.
  const std::vector<std::string> want = {
      "",
      "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ",
      "     =============================================== ",
      "",
      "",
      " => Equivalent positions of atom: Cu12 ",
      "       Cu12_     0.10000   0.20000   0.30000   M = -0.500 Q =  2.000",
      "       Cu12_     0.90000   0.80000   0.70000   M = -0.500 Q =  2.000",
      "",
      "",
  };
  EXPECT_EQ(lines, want);
  const auto prim = cell_test::report_lines("multi_p.txt", [&](int32_t unit) { multi(unit, true, false, pm1, l, ac); });
  // Guards the indexing below, since only the title and its underline are compared for the
  // primitive cell.
  ASSERT_GE(prim.size(), 3u);
  EXPECT_EQ(prim[1], "     LIST OF ATOMS CONTAINED IN A PRIMITIVE CELL ");
  EXPECT_EQ(prim[2], "     =========================================== ");
}

// ---------------------------------------------------------------------------

TEST_F(AtomsInCell, EquivalentAtomLists) {
  const space_group_type c2m = group("C 1 2/m 1"), pm1 = group("P -1");
  const cell_type cell = cubic_cell(5.0f);
  atom_equiv_list_type eq;
  // The centring translations are included without being asked for, so the general position has
  // all 8 images.
  set_atom_equiv_list(c2m, cell, list_of({atom("X", {{0.1f, 0.2f, 0.3f}})}), eq);
  ASSERT_EQ(eq.natoms, 1);
  EXPECT_EQ(eq.atoms[0].mult, 8);

  atom_type inactive = atom("O", {{0, 0, 0}});
  inactive.active = false;
  set_atom_equiv_list(pm1, cell, list_of({atom("Fe", {{0.1f, 0.2f, 0.3f}}), inactive, atom("S", {{1.0f, -0.25f, 0.5f}})}), eq);
  ASSERT_EQ(eq.natoms, 3);
  EXPECT_EQ(eq.atoms[0].mult, 2);
  EXPECT_EQ(eq.atoms[0].chem_symbol, "Fe");
  EXPECT_EQ(eq.atoms[0].labels, (std::vector<std::string>{"Fe_1", "Fe_2"}));
  expect_near(eq.atoms[0].x[1], {{0.9f, 0.8f, 0.7f}});
  EXPECT_EQ(eq.atoms[1].mult, 1);  // inactive atoms count alike
  // Here the first position is reduced as well, (1, -0.25, 0.5) to (0, 0.75, 0.5), while multi
  // keeps it as stored.
  expect_near(eq.atoms[2].x[0], {{0.0f, 0.75f, 0.5f}});

  // Differences of 0.0012 in two components are two positions, of 0.0006
  // one; the difference is taken across the cell face.
  struct near_case {
    float u;
    int mult;
  };
  // The images of u under the inversion are u and -u, which lie 2u apart: 0.0006 gives 0.0012, and
  // 0.00025 gives 0.0005. The third component, 0.5, maps onto itself and adds nothing.
  for (const near_case c : {near_case{0.0006f, 2}, near_case{0.0003f, 1}, near_case{0.00025f, 1}}) {
    set_atom_equiv_list(pm1, cell, list_of({atom("A", {{c.u, c.u, 0.5f}})}), eq);
    EXPECT_EQ(eq.atoms[0].mult, c.mult) << c.u;
  }
  // A result that already holds atoms is emptied, not appended to.
  set_atom_equiv_list(pm1, cell, list_of({}), eq);
  EXPECT_EQ(eq.natoms, 0);
  EXPECT_TRUE(eq.atoms.empty());
}

TEST_F(AtomsInCell, EquivalentAtomReport) {
  const space_group_type pm1 = group("P -1");
  cell_type cell;
  // Three different edges at right angles make the Cartesian columns easy to follow and show up
  // swapped axes: 0.25 x 4 = 1, 0.2 x 5 = 1 and 0.5 x 10 = 5 for the first position.
  set_crystal_cell({{4.0f, 5.0f, 10.0f}}, {{90, 90, 90}}, cell);
  atom_equiv_list_type eq;
  const auto lines = cell_test::report_lines("equiv.txt", [&](int32_t unit) {
    set_atom_equiv_list(pm1, cell, list_of({atom("Fe", {{0.25f, 0.2f, 0.5f}})}), eq, unit);
  });
  const std::vector<std::string> want = {
      "",
      "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ",
      "     =============================================== ",
      "",
      "",
      " => Equivalent positions of atom: Fe                  ",
      "                                    x         y         z          Xc        Yc        Zc",
      "       Fe_1                     0.25000   0.20000   0.50000     1.00000   1.00000   5.00000",
      "       Fe_2                     0.75000   0.80000   0.50000     3.00000   4.00000   5.00000",
      "",
      "",
  };
  EXPECT_EQ(lines, want);
  const auto none = cell_test::report_lines("equiv0.txt", [&](int32_t unit) {
    set_atom_equiv_list(pm1, cell, list_of({}), eq, unit);
  });
  // With no atoms 6 lines are still written, against 11 for one atom with two positions.
  EXPECT_EQ(none.size(), 6u);
}

// ---------------------------------------------------------------------------

TEST_F(AtomsInCell, MergeAtomsWithPeaks) {
  const space_group_type p1 = group("P 1"), pm1 = group("P -1");
  const cell_type cell = cubic_cell(4.0f);
  atom_list_type out;
  const atom_list_type three = list_of({atom("A1", {{0.1f, 0.1f, 0.1f}}), atom("B1", {{0.5f, 0.5f, 0.5f}}),
                                        atom("C1", {{0.3f, 0.7f, 0.2f}})});
  // No peaks: the atoms as they were.
  merge_atoms_peaks(cell, three, 0, {}, p1, out);
  ASSERT_EQ(out.natoms, 3);
  // The comparison covers the whole atoms, so the multiplicity of 7 and the symbols must come
  // through untouched when there is no peak to assign.
  EXPECT_EQ(out.atoms, three.atoms);

  // No atoms: one new atom per peak.
  const peak_type peaks3[] = {{0.1f, 0.2f, 0.3f, 5.0f}, {0.0f, 0.0f, 0.0f, 3.0f}, {0.5f, 0.5f, 0.0f, 1.0f}};
  // A peak turned into an atom takes its fourth value as occupancy and gets its multiplicity from
  // the group: 2 in a general position, 1 at the origin. The symbol "**" marks it as having no
  // atom of its own.
  merge_atoms_peaks(cell, list_of({}), 3, peaks3, pm1, out);
  ASSERT_EQ(out.natoms, 3);
  EXPECT_EQ(out.atoms[0].label, "Pk_1");
  EXPECT_EQ(out.atoms[2].label, "Pk_3");
  EXPECT_EQ(out.atoms[1].chem_symbol, "**");
  EXPECT_TRUE(out.atoms[1].active);
  EXPECT_FLOAT_EQ(out.atoms[0].occ, 5.0f);
  EXPECT_EQ(out.atoms[0].mult, 2);
  EXPECT_EQ(out.atoms[1].mult, 1);
  expect_near(out.atoms[2].x, {{0.5f, 0.5f, 0.0f}});

  // Through the inversion.
  const peak_type inv[] = {{0.9f, 0.8f, 0.7f, 1.0f}};
  // The inverse of (0.9, 0.8, 0.7) is (0.1, 0.2, 0.3), so the peak falls on the atom only after
  // the operators are applied. The atom's symbol is then replaced by the peak number,
  // right-aligned in two characters.
  merge_atoms_peaks(cell, list_of({atom("A1", {{0.1f, 0.2f, 0.3f}})}), 1, inv, pm1, out);
  ASSERT_EQ(out.natoms, 1);
  EXPECT_EQ(out.atoms[0].chem_symbol, " 1");

  // Only peak 2 lies on an atom (B1, at exactly 0.25).
  const peak_type four[] = {{0.9f, 0.9f, 0.4f, 1.0f}, {0.5625f, 0.5f, 0.5f, 2.0f}, {0.2f, 0.9f, 0.9f, 3.0f},
                            {0.7f, 0.3f, 0.9f, 4.0f}};
  // Peak 2 is 0.0625 x 4 = 0.25 away from B1, and that distance still counts as a match. Of the 3
  // atoms and 4 peaks one pair is joined, which leaves 6 entries.
  merge_atoms_peaks(cell, three, 4, four, p1, out);
  ASSERT_EQ(out.natoms, 6);
  // Matched atoms come first, then the unmatched ones, then the new atoms. These are numbered by
  // their place in the output and not by peak: Pk_4 is peak 1, Pk_5 is peak 3.
  const char* labels[] = {"B1", "A1", "C1", "Pk_4", "Pk_5", "Pk_6"};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(out.atoms[static_cast<std::size_t>(k)].label, labels[k]);
  EXPECT_EQ(out.atoms[0].chem_symbol, " 2");
  EXPECT_FLOAT_EQ(out.atoms[3].occ, 1.0f);
  EXPECT_FLOAT_EQ(out.atoms[4].occ, 3.0f);
  EXPECT_FLOAT_EQ(out.atoms[5].occ, 4.0f);
}

TEST_F(AtomsInCell, MergeKeepsTheLastPeakAndMarksEveryAtom) {
  const space_group_type p1 = group("P 1");
  const cell_type cell = cubic_cell(4.0f);
  atom_list_type out;
  // One atom near peaks 2 and 5: peak 5 is its own, peak 2 becomes an atom.
  const peak_type peaks[] = {{0.9f, 0.9f, 0.9f, 1.0f}, {0.51f, 0.5f, 0.5f, 2.0f}, {0.2f, 0.2f, 0.9f, 3.0f},
                             {0.7f, 0.2f, 0.2f, 4.0f}, {0.5f, 0.52f, 0.5f, 5.0f}};
  // Peak 2 is 0.04 from the atom and peak 5 is 0.08, so the later peak wins although it is farther
  // away. The output is the atom followed by peaks 1 to 4.
  merge_atoms_peaks(cell, list_of({atom("B1", {{0.5f, 0.5f, 0.5f}})}), 5, peaks, p1, out);
  ASSERT_EQ(out.natoms, 5);
  EXPECT_EQ(out.atoms[0].chem_symbol, " 5");
  EXPECT_FLOAT_EQ(out.atoms[2].occ, 2.0f);
  // One peak between two atoms: both marked, no new atom.
  const peak_type one[] = {{0.5f, 0.5f, 0.5f, 1.0f}};
  // Both atoms are 0.01 x 4 = 0.04 from the peak; one peak may mark more than one atom.
  merge_atoms_peaks(cell, list_of({atom("A", {{0.49f, 0.5f, 0.5f}}), atom("B", {{0.51f, 0.5f, 0.5f}})}), 1, one, p1, out);
  ASSERT_EQ(out.natoms, 2);
  EXPECT_EQ(out.atoms[0].chem_symbol, " 1");
  EXPECT_EQ(out.atoms[1].chem_symbol, " 1");
}

TEST_F(AtomsInCell, MergeComparesNearestImages) {
  // a = 5: x = 0.01 and x = 0.99 are 0.1 apart across the face.
  const space_group_type p1 = group("P 1");
  const cell_type cell = cubic_cell(5.0f);
  const peak_type peak[] = {{0.99f, 0.5f, 0.5f, 1.0f}};
  atom_list_type out;
  merge_atoms_peaks(cell, list_of({atom("A", {{0.01f, 0.5f, 0.5f}})}), 1, peak, p1, out);
  ASSERT_EQ(out.natoms, 1);
  EXPECT_EQ(out.atoms[0].chem_symbol, " 1");
  // An oblique cell: the distance is the Cartesian one.
  cell_type mono;
  set_crystal_cell({{5.0f, 5.0f, 5.0f}}, {{90.0f, 120.0f, 90.0f}}, mono);
  const peak_type diag[] = {{0.52f, 0.5f, 0.53f, 1.0f}};
  // The offsets 0.02 and 0.03 along a and c enclose 120 degrees, so the distance is 5 x
  // sqrt(0.0004 + 0.0009 - 0.0006), about 0.13.
  merge_atoms_peaks(mono, list_of({atom("A", {{0.5f, 0.5f, 0.5f}})}), 1, diag, p1, out);
  EXPECT_EQ(out.natoms, 1);
  // More peaks asked for than given: the count is cut and reported.
  merge_atoms_peaks(cell, list_of({}), 3, peak, p1, out);
  EXPECT_TRUE(err_atmd);
  EXPECT_EQ(out.natoms, 1);
  // The error flag would otherwise stay up for the tests that run after this one.
  init_err_atmd();
}

}  // namespace
