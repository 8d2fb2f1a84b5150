// Records, orientation matrices and the two block readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tests/scratch_dir.hpp"
#include "vorx/molecules/molecular_crystals.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace vorx;

TEST(molecule_records, init_gives_sized_or_empty_arrays) {
  molecule_type m;
  init_molecule(m, 3);
  // The name is set so that the calls below can show that initialising again clears what was
  // there.
  m.name = "x";
  EXPECT_EQ(m.natoms, 3);
  EXPECT_EQ(m.coords.size(), 3u);
  EXPECT_EQ(m.aux_list1.size(), 3u);
  EXPECT_EQ(m.connectivity[2], (vec3i{{0, 0, 0}}));
  // Zero and negative sizes are treated alike: an empty molecule with all flags off, not an error.
  for (int32_t n : {0, -3}) {
    init_molecule(m, n);
    EXPECT_EQ(m.natoms, 0);
    EXPECT_TRUE(m.coords.empty() && m.atom_label.empty() && m.name.empty());
    EXPECT_FALSE(m.has_crystal_info || m.has_euler_matrix || m.has_zmatrix_connectivity);
  }
  molecular_crystal_type c;
  init_mol_crys(c, 5, std::nullopt);
  EXPECT_EQ(c.atoms.size(), 5u);
  EXPECT_TRUE(c.molecules.empty());
  EXPECT_EQ(c.atoms[4].occ, 0.0f);
  // Leaving out a size means none of that kind. The five atoms from the first call must be gone,
  // not kept.
  init_mol_crys(c, std::nullopt, 2);
  EXPECT_TRUE(c.atoms.empty());
  EXPECT_EQ(c.n_molecules, 2);
  EXPECT_EQ(c.molecules[1].natoms, 0);
}

// For "P" the matrix is Rz(p) Ry(t) Rz(c). For "E" the first angle is raised by 90 degrees and the
// last lowered by 90, so E 30, 40, 50 is Rz(120) Ry(40) Rz(-40): its element (0, 2) is cos 120 *
// sin 40 = -0.321. With zero angles the two shifts cancel and both give the identity.
TEST(molecule_records, euler_matrix_is_rz_ry_rz) {
  struct row {
    const char* rep;
    float p, t, c;
    float m[3][3];
  };
  const row rows[] = {
      {"E", 0, 0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"P", 0, 0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"P", 90, 0, 0, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
      {"P", 0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
      {"e", 0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},  // only a capital E shifts the angles
      {"E", 0, 90, 0, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
      {"E", 30, 40, 50, {{0.263f, -0.910f, -0.321f}, {0.830f, 0.043f, 0.557f}, {-0.492f, -0.413f, 0.766f}}},
      {"P", 30, 40, 50, {{0.043f, -0.830f, 0.557f}, {0.910f, 0.263f, 0.321f}, {-0.413f, 0.492f, 0.766f}}},
  };
  for (const row& r : rows) {
    mat3f eu{};
    set_euler_matrix(r.rep, r.p, r.t, r.c, eu);
    // The table is rounded to three decimals, hence the wide tolerance; orthogonality below is
    // held to a much tighter one.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(eu(i, j), r.m[i][j], 6e-4) << r.rep << r.p << r.t << r.c << i << j;
    // A rotation: orthogonal with determinant +1.
    mat3f p = transpose(eu) * eu;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(p(i, j), i == j ? 1.0f : 0.0f, 1e-5);
  }
}

std::vector<std::string> lines_of(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

TEST(molecule_block, molex_water_with_l_tensor_and_codes) {
  // The second line holds the centre, the angles, the angle type and the tensor flags, and the
  // third their codes. Flag L brings a line of values and a line of codes; N brings none. The
  // atoms follow, and VARY on the last one announces the line of codes after it.
  const auto lines = lines_of({"MOLEX 3 Water C", "0.25 0.10 0.33  10.0 20.0 30.0  E  NL", "0 0 0 0 0 0",
                               "0.01 0.01 0.01 0 0 0", "0 0 0 0 0 0", "O1 O 0.0 0.0 0.0", "H1 H 0.96 0.0 0.0 1",
                               "H2 H -0.24 0.93 0.0 1 2 0 1.2 1.0 VARY", "0 0 0 0 11.0"});
  molecule_type m;
  int32_t n = 1;
  read_molecule_in_var(lines, n, 9, m);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  // On success the line number stands on the last line used, here the codes, not on the one after
  // it.
  EXPECT_EQ(n, 9);
  EXPECT_EQ(m.name, "Water");
  EXPECT_EQ(m.coordinates_type, "C");
  EXPECT_TRUE(m.has_crystal_info && m.has_euler_matrix);
  EXPECT_EQ(m.orient_type, "E");
  EXPECT_EQ(m.tls_flags, "NL");
  EXPECT_FLOAT_EQ(m.centre[2], 0.33f);
  EXPECT_FLOAT_EQ(m.l_tensor[0], 0.01f);
  EXPECT_EQ(m.t_tensor[0], 0.0f);
  // After the position come three partners, then the B factor and the occupancy. Shorter atom
  // lines take defaults, as the 0.5 for the first atom shows.
  EXPECT_EQ(m.connectivity[2], (vec3i{{1, 2, 0}}));
  EXPECT_FLOAT_EQ(m.biso[2], 1.2f);
  EXPECT_FLOAT_EQ(m.biso[0], 0.5f);
  // The five codes are x, y, z, B factor and occupancy, so 11 belongs to the occupancy and the B
  // factor code stays 0.
  EXPECT_FLOAT_EQ(m.occ_code[2], 11.0f);
  EXPECT_EQ(m.biso_code[2], 0.0f);
  mat3f eu{};
  set_euler_matrix("E", 10, 20, 30, eu);
  EXPECT_EQ(m.euler_matrix, eu);
}

TEST(molecule_block, search_comments_and_running_out) {
  const auto lines = lines_of({"a", "b", "c", "d", "! comment", "", "mole 2 pair s", "a1 X 1.0 0 0", "a2 X 1.5 90 0"});
  molecule_type m;
  int32_t n = 5;
  read_molecule_in_var(lines, n, 9, m);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  EXPECT_EQ(n, 9);
  EXPECT_EQ(m.coordinates_type, "S");
  EXPECT_FALSE(m.has_crystal_info);
  EXPECT_EQ(m.orient_type, "");
  EXPECT_FLOAT_EQ(m.occ[1], 1.0f);
  n = 5;
  // The limit cuts off the second atom, so the block is found but incomplete, which is a different
  // error from not finding one.
  read_molecule_in_var(lines, n, 8, m);
  EXPECT_EQ(err_molec_mess, "Error reading Molecule information! ");
  n = 12;
  // A start beyond the limit leaves the line number alone. In the next case one line is searched
  // in vain, and the number moves one past the limit, to 5.
  read_molecule_in_var(lines, n, 9, m);
  EXPECT_EQ(err_molec_mess, "Not found Molecule");
  EXPECT_EQ(n, 12);
  n = 4;
  read_molecule_in_var(lines, n, 4, m);
  EXPECT_EQ(err_molec_mess, "Not found Molecule");
  EXPECT_EQ(n, 5);
}

TEST(molecule_block, failures_and_atom_lines) {
  struct row {
    std::vector<std::string> lines;
    const char* message;  // "" for success
  };
  // The last three rows belong together. The third atom of a Z-matrix must name two different
  // earlier atoms, so a missing angle partner (0) and a reference to itself (3) are refused, while
  // the same numbers in a Cartesian block are accepted.
  const row rows[] = {
      {{"MOLE 3 name"}, "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! "},
      {{"MOLE 3 name C extra"}, "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! "},
      {{"MOLE 0 name C"}, "Error reading the number of atoms in a molecule: MOLE 0 name C"},
      {{"MOLE x name C"}, "Error reading the number of atoms in a molecule: MOLE x name C"},
      {{"MOLE 2 name Q"}, "Coordinates Type for Molecule Unknown! "},
      {{"MOLEX 1 m C", "0 0 0 0 0 0 E"}, "Error reading the position and angles of the molecule: m"},
      {{"MOLE 1 m C", "O1 O 1 2 3 4 5 6 7 8 9"}, "Error reading the atoms in the molecule: m"},
      {{"MOLE 1 m C", "H1 H vary"}, "Error reading Molecule information (II)! "},
      {{"MOLE 1 m C", "H1 H 0 0 0 VARY", "1 0 0 0"}, "Error reading the refinement codes of atoms in the molecule: m"},
      {{"MOLE 3 m Z", "H1 H", "H2 H 0.96", "H3 H 0.96 104.5 0 1 0"}, "The Z-matrix connectivity is wrong: 0.96 104.5 0 1 0"},
      {{"MOLE 3 m Z", "H1 H", "H2 H 0.96", "H3 H 0.96 104.5 0 1 3"}, "The Z-matrix connectivity is wrong: 0.96 104.5 0 1 3"},
      {{"MOLE 3 m C", "H1 H", "H2 H 0.96", "H3 H 0.96 104.5 0 1 3"}, ""},
  };
  for (const row& r : rows) {
    molecule_type m;
    int32_t n = 1;
    read_molecule_in_var(r.lines, n, static_cast<int32_t>(r.lines.size()), m);
    // An empty message stands for success. The last row succeeds after a run of failures without
    // the error pair being cleared here, so the reader has to clear it itself.
    EXPECT_EQ(err_molec, *r.message != 0) << r.lines[0];
    if (*r.message) {
      EXPECT_EQ(err_molec_mess, r.message) << r.lines.back();
    }
  }
  // The Cartesian block above reads, but its references are no Z-matrix.
  molecule_type m;
  int32_t n = 1;
  read_molecule_in_var(lines_of({"MOLE 3 m C", "H1 H", "", "H3 H 0.96 104.5 0 1 3"}), n, 4, m);
  ASSERT_FALSE(err_molec);
  EXPECT_FALSE(m.has_zmatrix_connectivity);
  EXPECT_EQ(m.atom_label[1], "");  // a blank line is an atom
  EXPECT_FLOAT_EQ(m.biso[1], 0.5f);
  // Comment lines between atoms and before codes count for nothing; a
  // Z-matrix atom 2 without partners takes atom 1.
  read_molecule_in_var(lines_of({"MOLE 2 \"my mol\" zmat", "O1 O ! first", "! between",
                                 "H2 Fe2+ 0.96 VARY", "! codes next", "1 0 0 11 21"}),
                       n = 1, 6, m);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  // Quotes allow a blank inside the name; without them the extra word would make the header fail.
  EXPECT_EQ(m.name, "my mol");
  EXPECT_EQ(m.atom_symbol[1], "Fe2+");
  EXPECT_EQ(m.connectivity[1], (vec3i{{1, 0, 0}}));
  EXPECT_FLOAT_EQ(m.occ_code[1], 21.0f);
}

TEST(molecule_block, reads_the_same_from_a_file) {
  const std::string path = tess_test::scratch_dir() + "/molecule_block.txt";
  {
    // The inner scope closes the stream, so the text is on disk before the unit is opened.
    std::ofstream f(path);
    f << "title\n   molex 2 pair F\n0.5 0.5 0.5 0 0 0 P TLS\n0 0 0 0 0 0\n1 2 3 4 5 6\n0 0 0 0 0 0\n"
         "1 1 1 0 0 0\n0 0 0 0 0 0\n1 2 3 4 5 6 7 8 9\n0 0 0 0 0 0 0 0 1\nA1 C 0.1 0.2 0.3\nA2 C 0.2 0.2 0.3\n";
  }
  int ios = 0;
  int32_t u = open_free_unit(path, {}, ios);
  ASSERT_GT(u, 0);
  molecule_type m;
  read_molecule_in_file(u, m);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  // The flags decide how many lines are read before the atoms: values and codes for each of T, L
  // and S, with nine numbers per line for S and six for the others.
  EXPECT_EQ(m.tls_flags, "TLS");
  EXPECT_EQ(m.orient_type, "P");
  EXPECT_FLOAT_EQ(m.s_tensor(0, 1), 2.0f);  // row by row
  EXPECT_FLOAT_EQ(m.s_tensor(1, 0), 4.0f);
  EXPECT_FLOAT_EQ(m.s_codes(2, 2), 1.0f);
  EXPECT_FLOAT_EQ(m.coords[1][0], 0.2f);
  // The file is read on from where the first call stopped. Nothing but its end is left, so a
  // second call finds no further molecule.
  read_molecule_in_file(u, m);
  EXPECT_EQ(err_molec_mess, "Molecule not found in file! ");
  close_unit(u);
  std::remove(path.c_str());
}

TEST(free_atoms, block_codes_and_failures) {
  const std::string path = tess_test::scratch_dir() + "/free_atoms.txt";
  // Each call overwrites the same file and closes it before the reader opens it. The atoms and the
  // count belong to the caller and carry over between calls, so the reader has to set them afresh.
  auto read = [&](const std::string& text, std::vector<atom_type>& atoms, int32_t& count) {
    {
      std::ofstream f(path);
      f << text;
    }
    int ios = 0;
    int32_t u = open_free_unit(path, {}, ios);
    read_free_atoms(u, atoms, count);
    close_unit(u);
  };
  std::vector<atom_type> atoms;
  int32_t count = 0;
  // The keyword is found after other text, indented and in lower case. The comment between an atom
  // and its codes is skipped. Three codes cover only the position and leave the others zero, while
  // five also cover the B factor and the occupancy.
  read("junk\n  atoms 3\nFe12345678 Fe 0.1 0.2 0.3 0.8 0.9 vary\n! skipped\n1 2 3\nO1 O 0.5 0.5\nC1 c 1 2 3 4 5 Vary\n1 2 3 4 5\n",
       atoms, count);
  ASSERT_FALSE(err_molec) << err_molec_mess;
  ASSERT_EQ(count, 3);
  // Labels are cut to six characters.
  EXPECT_EQ(atoms[0].label, "Fe1234");
  // The fourth number on the line is the B factor and the fifth the occupancy, the same order as
  // in the molecule block.
  EXPECT_FLOAT_EQ(atoms[0].occ, 0.9f);
  EXPECT_FLOAT_EQ(atoms[0].biso, 0.8f);
  EXPECT_EQ(atoms[0].x_multiplier, (vec3f{{1, 2, 3}}));
  EXPECT_EQ(atoms[0].occ_multiplier, 0.0f);
  EXPECT_EQ(atoms[1].x, (vec3f{{0, 0, 0}}));  // two numbers are not a position
  EXPECT_FLOAT_EQ(atoms[1].occ, 1.0f);
  EXPECT_FLOAT_EQ(atoms[2].occ_multiplier, 5.0f);
  struct row {
    const char* text;
    const char* message;
    int32_t count;
  };
  // Trailing blanks in the messages count: a code line with four numbers gives two of them, a
  // missing code line only one. When the atoms run out, the count stays at the announced 3
  // although two were given.
  const row rows[] = {
      {"nothing\n", "Atoms Information not found in file! ", 0},
      {"ATOM 2 3\n", "Number of Free atoms not found in file! ", 0},
      {"ATOM\n", "Number of Free atoms not found in file! ", 0},
      {"ATOM 3\nA X 0 0 0\nB X 0 0 0\n", "Free atoms Information was incomplete ", 3},
      {"ATOM 1\nA X 0 0 0 VARY\n1 2 3 4\n", "Error reading the refinement codes of free atoms  ", 1},
      {"ATOM 1\nA X 0 0 0 VARY\n", "Error reading the refinement codes of free atoms ", 1},
      {"ATOM -2\n", "", -2},
  };
  for (const row& r : rows) {
    read(r.text, atoms, count);
    EXPECT_EQ(err_molec_mess, r.message) << r.text;
    EXPECT_EQ(count, r.count) << r.text;
  }
  std::remove(path.c_str());
}

}  // namespace
