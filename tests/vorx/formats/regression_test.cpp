// Inputs that once crashed a structure reader or made it convert an
// overflowing real to an integer, replayed through the dispatcher: each must
// give its message or a sound structure, and nothing undefined on the way.
#include <gtest/gtest.h>

#include <cmath>

#include "vorx/formats/io_formats.hpp"

namespace vorx {
namespace {

TEST(ReaderRegression, CorpusReplays) {
  struct row {
    const char* file;
    const char* mode;
    const char* message;  // nullptr: read without error
    int atoms;
    const char* symbol;  // of every atom read
  };
  const row rows[] = {
      // 1E39 is no finite number: the file is refused, naming the atom.
      {"shx_occupancy_overflow.res", "shx",
       " => Atom C3 of the SHELX file has a value that is no finite number (nan or inf): C3 1 0.3 0.3 0.3 1E39 0.05", 2,
       "C"},
      // No SFAC number names an element: the first atom is refused.
      {"shx_sfac_overflow.res", "shx",
       " => Atom C1 of the SHELX file names scattering factor 3e+09, which is no SFAC number (1 to 15); SFAC lists 1 "
       "element",
       0, ""},
      {"shx_no_cell.res", "shx",
       " => Problems reading Cell Parameters on SHELX file: no CELL line with the wavelength and six cell parameters", 0,
       ""},
      {"pcr_infinite_phases.pcr", "pcr", " No Phase information was found in this PCR file. Please, check it! ", 0,
       ""},
      {"pcr_infinite_phases_npatt.pcr", "pcr",
       " No Phase information was found in this PCR file. Please, check it! ", 0, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    cell_type cell;
    space_group_type spg;
    atom_list_type atoms;
    readn_set_xtal_structure_split(std::string(TESS_TEST_DIR) + "/data/regression/" + r.file, cell, spg, atoms,
                                   r.mode);
    EXPECT_EQ(err_form, r.message != nullptr) << err_form_mess;
    if (r.message) {
      EXPECT_EQ(err_form_mess, r.message);
    }
    ASSERT_EQ(atoms.natoms, r.atoms);
    for (const atom_type& a : atoms.atoms) {
      EXPECT_TRUE(std::isfinite(a.occ)) << a.label;
      EXPECT_EQ(a.chem_symbol, r.symbol) << a.label;
    }
  }
}

}  // namespace
}  // namespace vorx
