// Atom, atom-list, magnetic-atom and atoms-in-cell records and their small
// operations.
#include <gtest/gtest.h>

#include <string>

#include "vorx/cell/atom_typedef.hpp"

using namespace vorx;

// Allocation sets natoms and fills the array with default atoms. The two can disagree afterwards,
// as the negative size and the deallocation below show, so neither stands in for the other.
TEST(AtomRecords, DefaultsAndAllocation) {
  atom_list_type l;
  allocate_atom_list(0, l);
  EXPECT_EQ(l.natoms, 0);
  EXPECT_TRUE(l.atoms.empty());

  bool fail = true;
  allocate_atom_list(3, l, fail);
  EXPECT_FALSE(fail);
  ASSERT_EQ(l.natoms, 3);
  ASSERT_EQ(l.atoms.size(), 3u);
  for (const atom_type& a : l.atoms) {
    EXPECT_EQ(a.wyckoff, ".");
    EXPECT_TRUE(a.active);
    EXPECT_EQ(a.u_type, "none");
    EXPECT_EQ(a.thermal_type, "isotr");
    EXPECT_EQ(a.info, "None");
    EXPECT_EQ(a.occ, 0.0f);
    EXPECT_EQ(a.mult, 0);
    EXPECT_EQ(a.label, "");
  }
  // Reallocation starts again from defaults.
  l.atoms[0].label = "Fe1";
  allocate_atom_list(2, l);
  EXPECT_EQ(l.atoms[0].label, "");

  // Changing a text, a tensor element and the last extra integer checks that the reset reaches
  // inside the arrays too.
  atom_type a;
  a.label = "X";
  a.u[3] = 4;
  a.extra_int[24] = 9;
  init_atom_type(a);
  EXPECT_EQ(a, atom_type{});

  // A negative size is no failure: natoms keeps the -4 as given while the array is empty.
  allocate_atom_list(-4, l, fail);
  EXPECT_EQ(l.natoms, -4);
  EXPECT_TRUE(l.atoms.empty());
  EXPECT_FALSE(fail);

  allocate_atom_list(5, l);
  deallocate_atom_list(l);
  // Deallocation releases only the atoms; natoms still says 5.
  EXPECT_EQ(l.natoms, 5);
  EXPECT_TRUE(l.atoms.empty());
}

TEST(AtomRecords, CopyIsIndependent) {
  atom_list_type src, dst;
  allocate_atom_list(2, src);
  src.atoms[1].label = "O2";
  src.atoms[1].u = {1, 2, 3, 4, 5, 6};
  // The target starts larger than the source, so the copy has to shrink it from 7 atoms to 2.
  allocate_atom_list(7, dst);
  copy_atom_list(src, dst);
  EXPECT_EQ(dst.natoms, 2);
  ASSERT_EQ(dst.atoms.size(), 2u);
  EXPECT_EQ(dst.atoms[1], src.atoms[1]);
  // Changing the copy must not reach the source, which proves that the atoms are not shared.
  dst.atoms[1].label = "changed";
  EXPECT_EQ(src.atoms[1].label, "O2");

  atom_list_type empty;
  // Copying an empty list empties the target, where reading an empty list from a file leaves the
  // array alone.
  copy_atom_list(empty, dst);
  EXPECT_EQ(dst.natoms, 0);
  EXPECT_TRUE(dst.atoms.empty());
}

TEST(AtomRecords, MagneticAtoms) {
  matom_type m;
  m.extra_real_2[3] = 2.5f;
  m.extra_int[0] = 7;
  m.label = "Mn";
  m.magnetic_block.reals_3[431] = 1;
  // The magnetic defaults differ from those of atom_type: mult is 1 rather than 0 and info is
  // blank rather than "None". The reset is also partial, so extra_real_2 and extra_int keep what
  // the caller had put there.
  init_matom_type(m);
  EXPECT_EQ(m.mult, 1);
  EXPECT_EQ(m.info, "");
  EXPECT_EQ(m.label, "");
  EXPECT_EQ(m.wyckoff, ".");
  EXPECT_EQ(m.magnetic_block.reals_3[431], 0.0f);
  EXPECT_EQ(m.magnetic_block.text, "none");
  EXPECT_EQ(m.extra_real_2[3], 2.5f);  // not the initialiser's
  EXPECT_EQ(m.extra_int[0], 7);

  matom_list_type l;
  allocate_matom_list(2, l);
  EXPECT_EQ(l.natoms, 2);
  EXPECT_FALSE(l.value_given);
  EXPECT_EQ(l.direction, (vec3f{{0, 0, 1}}));
  ASSERT_EQ(l.atoms.size(), 2u);
  EXPECT_EQ(l.atoms[1].mult, 1);
  // Passing a value sets value_given; without one, as above, the flag is false and the direction
  // is 0 0 1.
  allocate_matom_list(1, l, 3.5f, vec3f{{1, 0, 0}});
  EXPECT_TRUE(l.value_given);
  EXPECT_EQ(l.value, 3.5f);
  EXPECT_EQ(l.direction, (vec3f{{1, 0, 0}}));
  deallocate_matom_list(l);
  EXPECT_TRUE(l.atoms.empty());
}

TEST(AtomsCell, AllocationShapes) {
  atoms_cell_type ac;
  // The count is the product of the first two arguments, 2 * 4 = 8, and the third sets the
  // neighbour capacity. The neighbour tables hold capacity times count entries, the vectors three
  // numbers for each entry.
  allocate_atoms_cell(2, 4, 3.0f, ac);
  EXPECT_EQ(ac.count, 8);
  EXPECT_EQ(ac.neighbour_capacity, 15);  // nint(0.74048 (3/1.1)^3)
  EXPECT_EQ(ac.labels.size(), 8u);
  EXPECT_EQ(ac.xyz.size(), 8u);
  EXPECT_EQ(ac.extra.size(), 8u);
  EXPECT_EQ(ac.neighbour_table_1.size(), 15u * 8);
  EXPECT_EQ(ac.neighbour_vectors.size(), 3u * 15 * 8);
  EXPECT_EQ(ac.pair_labels.size(), 8u * 15);

  // The formula gives nint(0.74048 (1/1.1)^3) = nint(0.56) = 1 here, so the lower bound of 8
  // positions takes over.
  allocate_atoms_cell(2, 4, 1.0f, ac);
  EXPECT_EQ(ac.neighbour_capacity, 8);  // never fewer than the positions

  // These marks must be gone after the next allocation, which clears old content as well as
  // resizing.
  ac.xyz[3] = {{1, 2, 3}};
  ac.labels[0] = "Fe";
  allocate_atoms_cell(3, 8, 4.0f, ac);
  EXPECT_EQ(ac.count, 24);
  EXPECT_EQ(ac.xyz.size(), 24u);
  EXPECT_EQ(ac.xyz[3], vec3f{});
  EXPECT_EQ(ac.labels[0], "");
  const int32_t h = ac.neighbour_capacity;
  EXPECT_EQ(h, 36);  // nint(0.74048 (4/1.1)^3) = nint(35.6)
  EXPECT_EQ(ac.pair_values.size(), 24u * h);

  allocate_atoms_cell(-1, 4, 2.0f, ac);  // a negative extent counts as none
  EXPECT_TRUE(ac.labels.empty());
  deallocate_atoms_cell(ac);
  // The count keeps the plain product -1 * 4 = -4 although the arrays are empty, and deallocation
  // does not reset it.
  EXPECT_EQ(ac.count, -4);
  EXPECT_TRUE(ac.neighbour_table_2.empty());
}

TEST(AtomsCell, MovesBetweenListAndCell) {
  atoms_cell_type ac;
  allocate_atoms_cell(1, 2, 1.0f, ac);
  ac.labels = {"Fe12", "O3_2"};
  ac.xyz = {vec3f{{0.1f, 0.2f, 0.3f}}, vec3f{{0.5f, 0.5f, 0.0f}}};
  ac.charge = {3, -2};
  ac.moment = {4.5f, 0};
  ac.extra[1][9] = 7;

  atom_list_type l;
  // The list has room for three atoms and receives two, so natoms must drop to 2. The biso and
  // info set here show which old values the move resets and which it keeps.
  allocate_atom_list(3, l);
  l.atoms[0].biso = 2;
  l.atoms[0].info = "kept";
  atoms_cell_to_list(ac, l);
  EXPECT_FALSE(err_atmd);
  EXPECT_EQ(l.natoms, 2);
  EXPECT_EQ(l.atoms[0].label, "Fe12");
  EXPECT_EQ(l.atoms[0].chem_symbol, "Fe");
  // The symbol is the first two characters of the label, digits included: "Fe12" gives "Fe" and
  // "O3_2" gives "O3".
  EXPECT_EQ(l.atoms[1].chem_symbol, "O3");
  EXPECT_EQ(l.atoms[0].occ, 1.0f);
  EXPECT_EQ(l.atoms[0].mult, 1);
  EXPECT_EQ(l.atoms[0].biso, 0.0f);
  EXPECT_EQ(l.atoms[0].info, "kept");
  EXPECT_EQ(l.atoms[0].charge, 3.0f);
  EXPECT_EQ(l.atoms[0].moment, 4.5f);
  EXPECT_EQ(l.atoms[1].x, ac.xyz[1]);
  EXPECT_EQ(l.atoms[1].extra_real_1[9], 7.0f);

  atoms_cell_type back;
  allocate_atoms_cell(1, 3, 1.0f, back);
  // This marker differs from the 3 held by the list's first atom, so it shows that charges are not
  // carried back.
  back.charge[0] = 11;
  l.atoms[1].extra_real_1[0] = 5;
  atom_list_to_cell(l, back);
  EXPECT_FALSE(err_atmd);
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(back.labels[1], "O3_2");
  EXPECT_EQ(back.xyz[0], ac.xyz[0]);
  EXPECT_EQ(back.extra[1][0], 5.0f);
  EXPECT_EQ(back.charge[0], 11.0f);  // charge and moment stay
}

// The target must already have room: nothing is written past an array.
TEST(AtomsCell, MovesWithoutRoomFail) {
  atoms_cell_type ac;
  allocate_atoms_cell(2, 2, 1.0f, ac);
  atom_list_type l;
  allocate_atom_list(3, l);
  l.atoms[0].label = "untouched";
  atoms_cell_to_list(ac, l);
  EXPECT_TRUE(err_atmd);
  // The message names the room in the target, 3, not the 4 atoms that were to be moved.
  EXPECT_NE(err_atmd_mess.find("room for 3 atoms"), std::string::npos) << err_atmd_mess;
  EXPECT_EQ(l.natoms, 3);
  EXPECT_EQ(l.atoms[0].label, "untouched");

  allocate_atom_list(5, l);
  atom_list_to_cell(l, ac);
  EXPECT_TRUE(err_atmd);
  EXPECT_EQ(ac.count, 4);

  // A count beyond the record's own arrays is refused too.
  ac.count = 9;
  // The list has room for all nine, so only the check against the cell's own four-atom arrays can
  // refuse this.
  allocate_atom_list(9, l);
  atoms_cell_to_list(ac, l);
  EXPECT_TRUE(err_atmd);
  // A list whose count runs past its atoms.
  l.natoms = 12;
  // The cell now has 16 places, enough for 12, so the refusal can come only from the list holding
  // 9 atoms.
  allocate_atoms_cell(4, 4, 1.0f, ac);
  atom_list_to_cell(l, ac);
  EXPECT_TRUE(err_atmd);

  // An exact fit of 16 into 16 is accepted, and the successful move clears the error flag left by
  // the failure before it.
  allocate_atom_list(16, l);
  atom_list_to_cell(l, ac);
  EXPECT_FALSE(err_atmd);
  init_err_atmd();
  EXPECT_EQ(err_atmd_mess, "");
}

TEST(AtomRecords, UequivOfEveryAtom) {
  cell_type c;
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, c);
  atom_list_type l;
  allocate_atom_list(2, l);
  // With right angles the equivalent value is the mean of the diagonal: (0.01 + 0.02 + 0.03) / 3 =
  // 0.02.
  l.atoms[0].u = {0.01f, 0.02f, 0.03f, 0, 0, 0};
  l.atoms[1].u = {0.04f, 0.04f, 0.04f, 0, 0, 0};
  l.atoms[1].u_type = "beta";  // read as U whatever it says
  atom_uequi_list(c, l);
  EXPECT_NEAR(l.atoms[0].u_equiv, 0.02f, 1e-8);
  EXPECT_NEAR(l.atoms[1].u_equiv, 0.04f, 1e-8);
}

TEST(PairLabels, WrtLabAndEquivAtm) {
  struct lab_row {
    const char *l1, *l2, *want;
  };
  // Each label is cut at its "_" and then fitted to four characters, so "Oxygen12_1" gives "Oxyg"
  // and "_5" gives four blanks.
  const lab_row labs[] = {{"Fe1_3", "O2", "Fe1 O2  "},        {"O1_2", "Cu_1", "O1  Cu  "},
                          {"Mn", "O", "Mn  O   "},            {"Oxygen12_1", "Carbon", "OxygCarb"},
                          {"_5", "Na_2", "    Na  "},          {"Fe1                 ", "O", "Fe1 O   "}};
  for (const lab_row& r : labs) EXPECT_EQ(wrt_lab(r.l1, r.l2), r.want) << r.l1 << " " << r.l2;

  // The string must outlive the table below, whose rows hold only the pointer from c_str().
  const std::string pair = wrt_lab("O1_2", "Cu_1");
  struct eq_row {
    const char *l1, *l2, *pair;
    bool want;
  };
  // The stems before "_" are compared with the two halves of the pair in either order. Both labels
  // need the "_", though wrt_lab accepts labels without one. The stem "O" matches "O1  " as its
  // beginning, while "O2" does not.
  const eq_row eqs[] = {
      {"Cu_1", "O1_2", pair.c_str(), true},  // crosswise
      {"O1_2", "Cu_1", pair.c_str(), true},
      {"Cu", "O1_2", pair.c_str(), false},  // no "_"
      {"O_1", "Cu_3", pair.c_str(), true},  // a stem that begins a half matches it
      {"_1", "Cu_3", pair.c_str(), true},   // an empty stem matches anything
      {"O2_1", "Cu_3", pair.c_str(), false},
      {"cu_1", "O1_2", pair.c_str(), false},  // case counts
      {"Cu_1", "O1_2", "O1  ", false},        // the second half reads as blanks
  };
  for (const eq_row& r : eqs) EXPECT_EQ(equiv_atm(r.l1, r.l2, r.pair), r.want) << r.l1 << " " << r.l2;
}
