// The dispatcher: which reader a mode selects, line lists in and out, lines
// cut to 132 characters, and what a missing file leaves behind.
#include <gtest/gtest.h>

#include <cstdio>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"

namespace vorx {
namespace {

using test::lines_of;

const char* const small_kxl =
    "Title  test structure\n"
    "Cell 5.4321 5.4321 5.4321 90 90 90\n"
    "Spgr F m -3 m\n"
    "Atom Si1 Si 0 0 0 0.5\n";

TEST(StructureSplit, ReadsAFileAndFillsAnEmptyList) {
  const std::string long_tail(200 - 12, 'x');
  const std::string path = test::write_scratch("split_small.kxl", std::string(small_kxl) + "! " + long_tail + "\n");
  cell_type cell;
  space_group_type spg;
  atom_list_type atoms;
  file_list_type list;
  readn_set_xtal_structure_split(path, cell, spg, atoms, "KXL", std::nullopt, nullptr, &list);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(spg.multiplicity, 192);  // F m -3 m: 48 operators times 4 centrings
  ASSERT_EQ(atoms.natoms, 1);
  EXPECT_FLOAT_EQ(cell.volume, 5.4321f * 5.4321f * 5.4321f);
  ASSERT_EQ(list.line_count, 5);
  EXPECT_EQ(list.line(5).size(), 132u);  // a 190-character line comes back cut
  std::remove(path.c_str());
}

TEST(StructureSplit, AFilledListWinsOverTheFileName) {
  file_list_type list;
  list.lines = lines_of(small_kxl);
  list.line_count = static_cast<int32_t>(list.lines.size());
  cell_type cell;
  space_group_type spg;
  atom_list_type atoms;
  readn_set_xtal_structure_split("no_such_file.kxl", cell, spg, atoms, std::nullopt, std::nullopt, nullptr, &list);
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(atoms.natoms, 1);
}

TEST(StructureSplit, ModesSelectTheirReaders) {
  // A keyword file read as CIF has no atom loop; read as keyword file it is
  // fine. The reader chosen shows in the outcome.
  file_list_type list;
  list.lines = lines_of(small_kxl);
  list.line_count = static_cast<int32_t>(list.lines.size());
  struct row {
    const char* mode;
    bool keyword_reader;
  };
  const row rows[] = {{"KXL", true}, {"xyz", true}, {nullptr, true}, {"CIF", false}, {"cif", false}, {"cifx", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode ? r.mode : "(none)");
    cell_type cell;
    space_group_type spg;
    atom_list_type atoms;
    std::optional<std::string_view> mode;
    if (r.mode) mode = r.mode;
    readn_set_xtal_structure_split("", cell, spg, atoms, mode, std::nullopt, nullptr, &list);
    EXPECT_EQ(!err_form, r.keyword_reader) << err_form_mess;
  }
}

TEST(StructureSplit, MissingFileResetsGroupAndAtomsButNotTheCell) {
  cell_type cell;
  set_crystal_cell({{3.0f, 4.0f, 5.0f}}, {{90.0f, 90.0f, 90.0f}}, cell);
  space_group_type spg;
  set_spacegroup("P 21/c", spg);
  atom_list_type atoms;
  allocate_atom_list(3, atoms);
  file_list_type list;
  job_info_type job;
  job.phase_count = 4;
  readn_set_xtal_structure_split("no_such_dir/x.kxl", cell, spg, atoms, std::nullopt, std::nullopt, &job, &list);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, "The file no_such_dir/x.kxl contains nothing");
  EXPECT_EQ(atoms.natoms, 0);
  EXPECT_TRUE(atoms.atoms.empty());
  EXPECT_EQ(spg.multiplicity, 0);
  EXPECT_EQ(job.phase_count, 0);
  EXPECT_EQ(list.line_count, 0);
  EXPECT_FLOAT_EQ(cell.lengths[1], 4.0f);
}

}  // namespace
}  // namespace vorx
