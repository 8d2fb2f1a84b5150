// The unformatted atom-list records: sizes, byte layout, round trip and the
// failures of a reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cell_test_util.hpp"
#include "vorx/cell/atom_typedef.hpp"
#include "vorx/text_math/fixed_text.hpp"

using namespace vorx;

namespace {

// An atom with every field away from its default.
atom_type full_atom(int seed) {
  // The seed shifts label, active, mult, x, extra_int and info, so the atoms of one list differ
  // and a record read into the wrong slot shows up.
  atom_type a;
  const float s = float(seed);
  // At 14 characters the label fits the 20 columns it is stored in, as info fits its 40, so whole
  // atoms can be compared after a round trip.
  a.label = "Fe" + std::to_string(seed) + "_long_label";
  a.chem_symbol = "Fe";
  a.scatt_symbol = "FE3+";
  a.wyckoff = "c";
  // Parity gives both flag values: atom 1 is inactive and atom 2 active, which the layout test
  // relies on.
  a.active = seed % 2 == 0;
  a.z = 26;
  a.mult = 4 + seed;
  for (int i = 0; i < 3; ++i) {
    a.x[i] = 0.1f * (i + 1) + s;
    a.m_xyz[i] = 1.5f + i;
    a.x_sigma[i] = 0.001f * (i + 1);
    a.m_xyz_sigma[i] = 0.2f;
    a.x_multiplier[i] = -1.0f;
    a.m_xyz_multiplier[i] = 2.0f;
    a.x_code[i] = 10 + i;
    a.m_xyz_code[i] = 3;
  }
  a.occ = 0.5f;
  a.occ_sigma = 0.01f;
  a.occ_multiplier = 1.0f;
  a.occ_code = 4;
  a.biso = 0.7f;
  a.biso_sigma = 0.02f;
  a.biso_multiplier = 0.5f;
  a.biso_code = 5;
  a.u_type = "u_ij";
  a.thermal_type = "aniso";
  for (int k = 0; k < 6; ++k) {
    a.u[k] = 0.01f * (k + 1);
    a.u_sigma[k] = 0.001f * (k + 1);
    a.u_multiplier[k] = -0.5f * k;
    a.u_code[k] = 20 + k;
  }
  a.u_equiv = 0.02f;
  a.charge = 3;
  a.moment = 4.5f;
  a.species_index = {1, 2, 3, 4, 5};
  a.extra_count = 7;
  for (int k = 0; k < 25; ++k) {
    a.extra_real_1[k] = 1.0f + k;
    a.extra_real_2[k] = -1.0f - k;
    a.extra_int[k] = 100 + k + seed;
  }
  a.info = "from a test, " + std::to_string(seed);
  return a;
}

// What comes back: the unstored fields at their defaults.
atom_type as_stored(atom_type a) {
  // Taking the defaults from a fresh atom_type keeps this in step with the type. A field newly
  // added to the record must be dropped from the list below, or the round trip will fail.
  const atom_type d;
  a.wyckoff = d.wyckoff;
  a.m_xyz = d.m_xyz;
  a.m_xyz_sigma = d.m_xyz_sigma;
  a.m_xyz_multiplier = d.m_xyz_multiplier;
  a.m_xyz_code = d.m_xyz_code;
  return a;
}

// The unit is closed before the path is returned, because callers go on to read the file's bytes
// or reopen it. A status of 0 is expected for each list passed in, the one with a negative count
// included.
std::string write_list(const std::string& name, const atom_list_type& l) {
  const std::string path = cell_test::scratch(name);
  const int32_t u = cell_test::open_binary(path, true);
  EXPECT_EQ(write_bin_atom_list(l, u), 0);
  close_unit(u);
  return path;
}

}  // namespace

TEST(AtomBinary, RoundTripAndLayout) {
  atom_list_type l;
  allocate_atom_list(2, l);
  l.atoms[0] = full_atom(1);
  l.atoms[1] = full_atom(2);
  const std::string path = write_list("atoms2.bin", l);
  const std::string bytes = cell_test::file_bytes(path);
  // Each record stands between two 4-byte length markers: the count takes 4 + 4 + 4 = 12 bytes, an
  // atom 4 + 599 + 4 = 607.
  ASSERT_EQ(bytes.size(), 12u + 2 * 607);
  // The explicit length 12 is needed because the literal holds zero bytes, at which a plain
  // conversion would stop.
  EXPECT_EQ(bytes.substr(0, 12), std::string("\x04\0\0\0\x02\0\0\0\x04\0\0\0", 12));
  const std::string rec = bytes.substr(12, 607);
  // The marker is little-endian: 0x57 + 2 * 256 = 87 + 512 = 599.
  EXPECT_EQ(rec.substr(0, 4), std::string("\x57\x02\0\0", 4));  // 599
  EXPECT_EQ(rec.substr(603, 4), std::string("\x57\x02\0\0", 4));
  const std::string p = rec.substr(4, 599);
  EXPECT_EQ(p.substr(0, 20), "Fe1_long_label      ");
  EXPECT_EQ(p.substr(20, 2), "Fe");
  EXPECT_EQ(p.substr(22, 4), "FE3+");
  EXPECT_EQ(p.substr(26, 4), std::string(4, '\0'));  // atom 1 is inactive: false is 0
  // The offset skips the count record (12), the first atom record (607), the second one's leading
  // marker (4) and the 26 bytes of text before the flag.
  EXPECT_EQ(bytes.substr(12 + 607 + 4 + 26, 4), std::string(4, '\xff'));  // true is all bits set
  int32_t z;
  // The items are packed without padding, so z sits at offset 30; memcpy reads it without needing
  // alignment.
  std::memcpy(&z, p.data() + 30, 4);
  EXPECT_EQ(z, 26);
  float occ;
  std::memcpy(&occ, p.data() + 86, 4);
  EXPECT_EQ(occ, 0.5f);
  EXPECT_EQ(p.substr(118, 4), "u_ij");
  EXPECT_EQ(p.substr(122, 5), "aniso");
  int32_t ei;
  // Element 24 is the last of extra_int: 459 + 96 = 555, and its four bytes end at 559, where info
  // starts.
  std::memcpy(&ei, p.data() + 459 + 24 * 4, 4);
  EXPECT_EQ(ei, 100 + 24 + 1);
  EXPECT_EQ(p.substr(559, 40), vorx::fixed("from a test, 1", 40));

  atom_list_type back;
  // In these tests ok starts as the opposite of the expected result, so a reader that never sets
  // it fails.
  bool ok = false;
  const int32_t u = cell_test::open_binary(path, false);
  read_bin_atom_list(back, u, ok);
  close_unit(u);
  EXPECT_TRUE(ok);
  ASSERT_EQ(back.natoms, 2);
  ASSERT_EQ(back.atoms.size(), 2u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(back.atoms[i], as_stored(l.atoms[i])) << "atom " << i + 1;
}

// A count of zero succeeds and sets natoms, yet the three atoms already allocated stay. After a
// read, natoms and not the array's size tells how many atoms are valid.
TEST(AtomBinary, EmptyListLeavesTheArray) {
  atom_list_type empty;
  const std::string path = write_list("atoms0.bin", empty);
  EXPECT_EQ(cell_test::file_bytes(path).size(), 12u);
  atom_list_type l;
  allocate_atom_list(3, l);
  l.atoms[2].label = "kept";
  bool ok = false;
  const int32_t u = cell_test::open_binary(path, false);
  read_bin_atom_list(l, u, ok);
  close_unit(u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(l.natoms, 0);
  ASSERT_EQ(l.atoms.size(), 3u);
  EXPECT_EQ(l.atoms[2].label, "kept");
}

TEST(AtomBinary, FileEndingEarly) {
  atom_list_type l;
  allocate_atom_list(2, l);
  l.atoms[0] = full_atom(1);
  l.atoms[1] = full_atom(2);
  const std::string path = write_list("atoms_cut.bin", l);
  const std::string bytes = cell_test::file_bytes(path);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // 619 bytes keep the count record, which still promises two atoms, and the whole first atom.
  std::fwrite(bytes.data(), 1, 12 + 607, f);  // the second atom record is missing
  std::fclose(f);

  atom_list_type back;
  bool ok = true;
  int32_t u = cell_test::open_binary(path, false);
  read_bin_atom_list(back, u, ok);
  close_unit(u);
  EXPECT_FALSE(ok);
  // The count and the array size are those announced, not those read; the atom that was not there
  // is left at its defaults, so only ok tells the caller.
  EXPECT_EQ(back.natoms, 2);
  ASSERT_EQ(back.atoms.size(), 2u);
  EXPECT_EQ(back.atoms[0], as_stored(l.atoms[0]));
  EXPECT_EQ(back.atoms[1], atom_type{});

  // Nothing at all.
  f = std::fopen(path.c_str(), "wb");
  // Opening for writing and closing at once leaves a file of zero bytes, so the read fails at the
  // count record itself.
  std::fclose(f);
  u = cell_test::open_binary(path, false);
  ok = true;
  read_bin_atom_list(back, u, ok);
  close_unit(u);
  EXPECT_FALSE(ok);
}

TEST(AtomBinary, ShortAtomRecordKeepsItemsBeforeTheGap) {
  // A count of 1, then an atom record of 30 bytes: label, symbols and the
  // active flag, then half of z.
  const std::string path = cell_test::scratch("atoms_short.bin");
  int32_t u = cell_test::open_binary(path, true);
  const unsigned char count[4] = {1, 0, 0, 0};
  write_unformatted(u, count);
  // The first four items take 20 + 2 + 4 + 4 = 30 bytes, which is where z begins; the last two
  // bytes are the low half of a z of 29.
  std::string rec = vorx::fixed("Cu7", 20) + "Cu" + "CU  " + std::string(4, '\0') + std::string("\x1d\0", 2);
  write_unformatted(u, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(rec.data()), rec.size()));
  close_unit(u);
  atom_list_type back;
  bool ok = true;
  u = cell_test::open_binary(path, false);
  read_bin_atom_list(back, u, ok);
  close_unit(u);
  EXPECT_FALSE(ok);
  ASSERT_EQ(back.atoms.size(), 1u);
  EXPECT_EQ(back.atoms[0].label, "Cu7");
  // The stored blanks are trimmed on reading: "CU  " comes back as "CU".
  EXPECT_EQ(back.atoms[0].scatt_symbol, "CU");
  EXPECT_FALSE(back.atoms[0].active);
  EXPECT_EQ(back.atoms[0].z, 0);  // its bytes were not all there
}

// Unlike a count of zero, a negative one is a failure and empties the array. The two atoms
// allocated beforehand make that clearing visible.
TEST(AtomBinary, NegativeCountFails) {
  atom_list_type l;
  l.natoms = -3;
  const std::string path = write_list("atoms_neg.bin", l);
  atom_list_type back;
  allocate_atom_list(2, back);
  bool ok = true;
  const int32_t u = cell_test::open_binary(path, false);
  read_bin_atom_list(back, u, ok);
  close_unit(u);
  EXPECT_FALSE(ok);
  EXPECT_EQ(back.natoms, 0);
  EXPECT_TRUE(back.atoms.empty());
}
