// User-supplied scattering values from keyword lines: the line grammar, the
// read errors and the entry limit, and how the record meets the species of
// a structure.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "sf_test_util.hpp"

using namespace vorx;
using namespace sfac_test;

namespace {

file_list_type lines_of(std::vector<std::string> lines) {
  file_list_type f;
  f.line_count = static_cast<int32_t>(lines.size());
  f.lines = std::move(lines);
  return f;
}

struct additional_run {
  scattering_species_type sp;
  bool ok = false;
  std::string message = "stale";
};

additional_run read(std::vector<std::string> lines) {
  additional_run r;
  additional_scattering_factors(lines_of(std::move(lines)), r.sp, r.ok, r.message);
  return r;
}

}  // namespace

TEST(AdditionalFactors, LineGrammar) {
  const additional_run r = read({
      "title line, no keyword",
      "  b_Fe 0.95, 0.01",            // any case, leading blanks
      "Delt_Fe  -1.2 3.2",
      "xcoeff_O 1 2 3 4 5 6 7 8 9 10",  // the tenth number is not read
      "B_Fe123 0.5 0.0",               // name cut to 4
      "  text B_Cu 1 2",               // a keyword not at the start
  });
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "");
  ASSERT_EQ(r.sp.species_count, 4);
  EXPECT_EQ(r.sp.magnetic_species_count, 0);
  EXPECT_EQ(r.sp.symbol, (std::vector<std::string>{"Fe    ", "Fe    ", "O     ", "Fe12  "}));
  EXPECT_EQ(r.sp.b_real, (std::vector<float>{0.95f, 0, 0, 0.5f}));
  EXPECT_EQ(r.sp.b_imag, (std::vector<float>{0.01f, 0, 0, 0}));
  EXPECT_EQ(r.sp.d_fp, (std::vector<float>{0, -1.2f, 0, 0}));
  EXPECT_EQ(r.sp.d_fpp, (std::vector<float>{0, 3.2f, 0, 0}));
  // The line gives the four a, then the four b, then c.
  const xray_form_type& x = r.sp.xray_coeff[2];
  EXPECT_EQ(x.a, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(x.b, (std::array<float, 4>{5, 6, 7, 8}));
  EXPECT_EQ(x.c, 9.0f);
  EXPECT_EQ(x.symbol, "O   ");
  EXPECT_EQ(x.z, 0);

  for (const std::vector<std::string>& none : {std::vector<std::string>{}, std::vector<std::string>{"nothing", ""}}) {
    const additional_run e = read(none);
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.message, "");
    EXPECT_EQ(e.sp.species_count, 0);
    EXPECT_TRUE(e.sp.symbol.empty());
  }
}

TEST(AdditionalFactors, ReadErrorsAndTheLimit) {
  struct error_case {
    std::string line;
    std::string message;
  };
  const error_case cases[] = {
      {"B_Fe 0.95", "Error reading scattering length on line containing: B_Fe 0.95"},
      {"  B_Fe   ", "Error reading scattering length on line containing: B_Fe"},
      {"B_Fe 0.9 x", "Error reading scattering length on line containing: B_Fe 0.9 x"},
      {"DELT_Fe 1", "Error reading anomalous scattering terms on line containing: DELT_Fe 1"},
      {"XCOEFF_O 1 2 3 4 5 6 7 8", "Error reading X-ray scattering coefficients on line containing: XCOEFF_O 1 2 3 4 5 6 7 8"},
      {"B_Fe0.95,0.1", "Error reading scattering length on line containing: B_Fe0.95,0.1"},  // no blank: no numbers
  };
  for (const error_case& c : cases) {
    const additional_run r = read({"B_O 0.58 0", c.line, "B_C 0.66 0"});
    EXPECT_FALSE(r.ok) << c.line;
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.sp.species_count, 0) << c.line;
    EXPECT_TRUE(r.sp.symbol.empty()) << c.line;
  }

  std::vector<std::string> twenty(20, "B_Fe 0.95 0");
  additional_run r = read(twenty);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.sp.species_count, 20);
  twenty.push_back("b_O 0.58 0");
  r = read(twenty);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "The number of additional scattering factors is limited to  20 !!!");
  EXPECT_EQ(r.sp.species_count, 0);
  // A read error is told even past the limit.
  twenty.push_back("B_C 1");
  r = read(twenty);
  EXPECT_EQ(r.message, "Error reading scattering length on line containing: B_C 1");
}

// Lines for one name combine over the structure's species; a zero value and
// a name differing in case leave the tables alone.
TEST(AdditionalFactors, LaidOverTheSpeciesOfAStructure) {
  const additional_run add = read({"B_Fe 0.8 0.02", "XCOEFF_Fe 1 2 3 4 0.1 0.2 0.3 0.4 0.5", "DELT_Fe 0 2.5",
                                   "B_o 9 9", "B_O 0 0.1"});
  ASSERT_TRUE(add.ok) << add.message;
  atom_list_type at = atoms({atom("Fe", "Fe", {}), atom("O", "O", {})});
  scattering_species_type sp;
  bool ok = false;
  std::string message;
  set_form_factors_options o;
  o.additional = &add.sp;
  set_form_factors(at, sp, ok, message, o);
  ASSERT_TRUE(ok) << message;
  EXPECT_EQ(sp.b_real[0], 0.8f);
  EXPECT_EQ(sp.b_imag[0], 0.02f);
  EXPECT_EQ(sp.d_fp[0], 0.0f);
  EXPECT_EQ(sp.d_fpp[0], 2.5f);
  EXPECT_EQ(sp.xray_coeff[0].a, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(sp.xray_coeff[0].c, 0.5f);
  EXPECT_EQ(sp.xray_coeff[0].z, 26);
  EXPECT_EQ(sp.b_real[1], fermi("O"));  // "B_o" is another name; "B_O 0" imposes nothing
  EXPECT_EQ(sp.b_imag[1], 0.1f);
}
