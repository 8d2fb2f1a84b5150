// CIF data items: where values are found, quoted symbols and their setting
// suffixes, operators, text fields, formulas and the small numeric items.
#include <gtest/gtest.h>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"

namespace vorx {
namespace {

using test::lines_of;

// Line positions are one-based int32_t values in these readers, so the line count doubles as the
// number of the last line to search.
int32_t size_of(const std::vector<std::string>& l) { return static_cast<int32_t>(l.size()); }

// Each row gives at most the a length, so v[5] checks that an angle missing from the text comes
// back as 90. A value that cannot be read leaves a at 1 with a zero uncertainty.
TEST(CifItems, Cell) {
  struct row {
    const char* text;
    float a, sa;
    const char* why;
  };
  // The digits in parentheses count in the last decimal place of the value: 5.4321(3) gives 3 x
  // 0.0001 = 0.0003, while 5.4(2) gives 2 x 0.1 = 0.2.
  const row rows[] = {
      {"_cell_length_a 5.4321(3)", 5.4321f, 0.0003f, "value with its uncertainty"},
      {"_CELL_LENGTH_A 4.5", 4.5f, 0.0f, "the name in capitals"},
      {"_cell_length_a\n5.4", 5.4f, 0.0f, "the value on the next line"},
      {"_cell_length_a\n# a comment\n\n5.4(2)", 5.4f, 0.2f, "comment and blank lines before the value"},
      {"_cell_length_a\n_cell_length_b 5.4", 1.0f, 0.0f, "another data name: no value"},
      {"_cell_length_a 5.4 5.5", 1.0f, 0.0f, "two numbers"},
      {"_cell_length_a '5.4'", 5.4f, 0.0f, "a quoted number"},
      {"_cell_length_a ?", 1.0f, 0.0f, "unknown"},
      {"_cell_length_a .", 1.0f, 0.0f, "not applicable"},
      {"_cell_length_a_esd 3.0", 1.0f, 0.0f, "another data name that begins the same"},
      {"! _cell_length_a 3.0", 1.0f, 0.0f, "comment line"},
      {"# _cell_length_a 3.0", 1.0f, 0.0f, "a hash line is a comment"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const auto l = lines_of(r.text);
    // Both arrays start at zero, so the defaults of 1 and 90 expected below can only have been
    // written by the reader.
    std::array<float, 6> v{}, s{};
    // The readers take first by reference and may move it, so it goes back to 1 before each call.
    int32_t first = 1;
    read_cif_cell(l, first, size_of(l), v, &s);
    EXPECT_FLOAT_EQ(v[0], r.a);
    EXPECT_NEAR(s[0], r.sa, 1e-8f);
    EXPECT_FLOAT_EQ(v[5], 90.0f);
  }
}

// The symbol comes back without its quotes and with the setting in one form: R becomes ":R" and S1
// becomes ":1", while H and Z are dropped and leave the bare symbol.
TEST(CifItems, HermannMauguinSymbol) {
  struct row {
    const char* text;
    const char* symbol;
  };
  // The last row guards against taking any quoted line for a symbol: 'P 1' follows a cell length,
  // not a symbol name, so the result is empty.
  const row rows[] = {
      {"_symmetry_space_group_name_H-M 'P 21/c'", "P 21/c"},
      {"_symmetry_space_group_name_H-M P21/c", "P21/c"},
      {"_symmetry_space_group_name_H-M P 21/c  # unquoted, with blanks", "P 21/c"},
      {"_space_group_name_H-M_alt 'R -3 m :H'", "R -3 m"},
      {"_space_group_name_H-M_alt 'R -3 m H'", "R -3 m"},
      {"_space_group_name_H-M_alt 'R 3 R'", "R 3 :R"},
      {"_space_group_name_H-M_alt 'R 3 :R'", "R 3 :R"},  // not doubled
      {"_space_group_name_H-M_alt 'P 4/n b m Z'", "P 4/n b m"},
      {"_space_group_name_H-M_alt 'F d -3 m S1'", "F d -3 m :1"},
      {"_space_group_name_H-M_alt \"P 1\"", "P 1"},
      {"_space_group_name_H-M_alt\n'P b n m'", "P b n m"},
      {"_symmetry_space_group_name_H-M\n'P b n m'", "P b n m"},
      {"_symmetry_space_group_name_H-M\n;P b n m\n;", "P b n m"},  // a text field
      {"_symmetry_space_group_name_H-M ?", ""},
      {"_cell_length_a 5\n'P 1'", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const auto l = lines_of(r.text);
    // The string starts with text so that the rows expecting "" prove that the reader clears it
    // when it finds no symbol.
    std::string s = "junk";
    int32_t first = 1;
    read_cif_hm(l, first, size_of(l), s);
    EXPECT_EQ(s, r.symbol);
  }
  // The Hall symbol follows the same pattern: either kind of quote is removed, the value may stand
  // on the next line, and "?" gives an empty string. The leading minus sign belongs to the symbol
  // and stays.
  for (auto [text, want] : {std::pair{"_symmetry_space_group_name_Hall '-P 2ybc'", "-P 2ybc"},
                            std::pair{"_symmetry_space_group_name_Hall ?", ""},
                            std::pair{"_space_group_name_Hall\n\"-R 3 2\"", "-R 3 2"}}) {
    SCOPED_TRACE(text);
    const auto l = lines_of(text);
    std::string s;
    int32_t first = 1;
    read_cif_hall(l, first, size_of(l), s);
    EXPECT_EQ(s, want);
  }
}

TEST(CifItems, Operators) {
  const auto l = lines_of(
      "loop_\n_space_group_symop_operation_xyz\n'x, y, z'\n\"-x, -y, -z\"\n-x,y,-z\n# note\n\n'x,-y,z'\n");
  // The size of ops is the capacity the reader may fill, and n returns how many entries it filled.
  std::vector<std::string> ops(4);
  int32_t n = 0, first = 1;
  read_cif_symm(l, first, size_of(l), n, ops);
  // A blank line is white space between the loop's values, not its end.
  ASSERT_EQ(n, 4);
  EXPECT_EQ(ops[0], "x, y, z");
  EXPECT_EQ(ops[1], "-x, -y, -z");
  EXPECT_EQ(ops[2], "-x,y,-z");  // a value without blanks needs no quotes
  EXPECT_EQ(ops[3], "x,-y,z");
  EXPECT_EQ(first, 9);  // after the last operator

  const auto none = lines_of("_cell_length_a 1\n'x,y,z'\n");
  first = 1;
  // n still holds 4 from the call above, so the zero must come from the reader. A quoted operator
  // with no operator name before it is not collected.
  read_cif_symm(none, first, 2, n, ops);
  EXPECT_EQ(n, 0);
  // More quoted lines than the array holds: the array's size is the limit.
  const auto many = lines_of("_symmetry_equiv_pos_as_xyz 'x,y,z'\n'-x,y,z'\n'x,-y,z'\n'x,y,-z'\n'-x,-y,z'\n");
  first = 1;
  read_cif_symm(many, first, 5, n, ops);
  // The operator on the same line as the name counts too, so five are offered and ops, still of
  // size four, takes the first four.
  EXPECT_EQ(n, 4);
}

TEST(CifItems, TitleNameAndFormula) {
  std::string t;
  int32_t first = 1;
  // In a text field the semicolon lines only delimit the value, so the title is the line between
  // them.
  auto l = lines_of("_publ_section_title\n;\nMagnetic order in iron\n;\n");
  read_cif_title(l, first, size_of(l), t);
  EXPECT_EQ(t, "Magnetic order in iron");
  // Here neither the text beside the name nor the unquoted line below it is returned, but the
  // quoted line after them.
  l = lines_of("_publ_section_title abc\nx\n'Second form'\n");
  first = 1;
  read_cif_title(l, first, size_of(l), t);
  EXPECT_EQ(t, "Second form");
  l = lines_of("_chemical_name_systematic 'iron oxide'\n");
  first = 1;
  read_cif_chemicalname(l, first, 1, t);
  EXPECT_EQ(t, "iron oxide");

  struct row {
    const char* text;
    std::vector<std::string> symbols;
    std::vector<float> counts;
  };
  // An element without a number counts as 1, and a count may be fractional, as in H12.5. The
  // formula in double quotes yields no elements, unlike the single-quoted ones.
  const row rows[] = {
      {"_chemical_formula_sum 'Al2 Si O5'", {"Al", "Si", "O"}, {2, 1, 5}},
      {"_chemical_formula_sum 'Cl2 Na'", {"Cl", "Na"}, {2, 1}},
      {"_chemical_formula_sum 'Fe2 O3 Ce'", {"Fe", "O", "Ce"}, {2, 3, 1}},  // "e2" is no count
      {"_chemical_formula_sum \"Cl2 Na\"", {}, {}},
      {"_chemical_formula_sum\n'C6 H12.5'", {"C", "H"}, {6, 12.5f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    l = lines_of(r.text);
    std::vector<std::string> sym(15);
    std::vector<float> cnt(15);
    int32_t n = 0;
    first = 1;
    read_cif_cont(l, first, size_of(l), n, sym, cnt);
    // This must end the test on a mismatch, because the loop below uses n to index the expected
    // lists as well.
    ASSERT_EQ(n, static_cast<int32_t>(r.symbols.size()));
    for (int32_t k = 0; k < n; ++k) {
      EXPECT_EQ(sym[k], r.symbols[k]);
      EXPECT_FLOAT_EQ(cnt[k], r.counts[k]);
    }
  }
}

TEST(CifItems, NumericItemsAndCellRecord) {
  float v = 0, s = 0;
  int32_t first = 1;
  auto l = lines_of("_diffrn_ambient_pressure 100(5)\n_diffrn_radiation_wavelength 1.5406(1)\n");
  read_cif_pressure(l, first, 2, v, s);
  // Value and uncertainty are both scaled by 1e-6: 100(5) becomes 1e-4 with 5e-6.
  EXPECT_FLOAT_EQ(v, 1.0e-4f);
  EXPECT_FLOAT_EQ(s, 5.0e-6f);
  first = 1;
  read_cif_lambda(l, first, 2, v);
  // The wavelength written with an uncertainty, 1.5406(1), gives the fallback 0.71073. The plain
  // 1.5406 in the next text is read as it stands.
  EXPECT_FLOAT_EQ(v, 0.71073f);
  l = lines_of("_diffrn_radiation_wavelength 1.5406\n_cell_formula_units_Z 4\n_diffrn_ambient_temperature 4.2(1)");
  first = 1;
  read_cif_lambda(l, first, 3, v);
  EXPECT_FLOAT_EQ(v, 1.5406f);
  int32_t z = 0;
  first = 1;
  read_cif_z(l, first, 3, z);
  EXPECT_EQ(z, 4);
  first = 1;
  read_cif_temp(l, first, 3, v, s);
  EXPECT_FLOAT_EQ(v, 4.2f);
  EXPECT_FLOAT_EQ(s, 0.1f);
  // Without the item, each reader writes its own default over what v and s held: pressure 0 with
  // uncertainty 1e-5, then temperature 298.
  const auto empty = lines_of("nothing\n");
  first = 1;
  read_cif_pressure(empty, first, 1, v, s);
  EXPECT_EQ(v, 0.0f);
  EXPECT_FLOAT_EQ(s, 1.0e-5f);
  first = 1;
  read_cif_temp(empty, first, 1, v, s);
  EXPECT_EQ(v, 298.0f);

  std::array<float, 6> c{};
  std::string line = "cell 5 5 5 90 90 120";
  read_cell(line, c);
  // The outcome is checked through the shared err_form and err_form_mess. The keyword is accepted
  // in either case, but five numbers instead of six and a misspelt keyword each have their own
  // message.
  EXPECT_FALSE(err_form);
  EXPECT_EQ(c[5], 120.0f);
  line = "CELL 5 5 5 90 90";
  read_cell(line, c);
  EXPECT_EQ(err_form_mess, " Error reading the Cell Parameters");
  line = "CEL 5 5 5 90 90 90";
  read_cell(line, c);
  EXPECT_EQ(err_form_mess, " Error reading the CELL keyword");
}

}  // namespace
}  // namespace vorx
