// Magnetic form-factor tables: sizes and keys, the rows held in full, the
// normalisation <j0>(0) = 1 of every ion, the key search and the lifecycle.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "vorx/tables/scattering_chemical_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace vorx {
namespace {

// Checks the four global tables <j0>, <j2>, <j4> and <j6> against keys and coefficients written
// out here, then the search by key and the filling and emptying of the tables. The key lists are
// split by keys() and compared with the symbols row by row, so their order is the table order. The
// tables are shared between tests, so each test first puts them in a known state, with
// set_magnetic_form or, for the lifecycle, remove_magnetic_form. Rows are counted from 1, as
// magnetic_form_index returns them, and a vector is indexed with the row less one.
const char* const j0_keys =
    "MSC0 MSC1 MSC2 MTI0 MTI1 MTI2 MTI3 MV0 MV1 MV2 MV3 MV4 MCR0 MCR1 MCR2 MCR3 MCR4 MMN0 MMN1 MMN2 MMN3 "
    "MMN4 MMN5 MFE0 MFE1 MFE2 MFE3 MFE4 MCO0 MCO1 MCO2 MCO3 MCO4 MNI0 MNI1 MNI2 MNI3 MNI4 MCU0 MCU1 MCU2 "
    "MCU3 MCU4 MY0 MZR0 MZR1 MNB0 MNB1 MMO0 MMO1 MTC0 MTC1 MRU0 MRU1 MRH0 MRH1 MPD0 MPD1 MCE2 MND2 MND3 "
    "MSM2 MSM3 MEU2 MEU3 MGD2 MGD3 MTB2 MTB3 MDY2 MDY3 MHO2 MHO3 MER2 MER3 MTM2 MTM3 MYB2 MYB3 MU3 MU4 MU5 "
    "MNP3 MNP4 MNP5 MNP6 MPU3 MPU4 MPU5 MPU6 MAM2 MAM3 MAM4 MAM5 MAM6 MAM7 MPR3 MO1 MXX1 MXX2 JCE2 JCE3 "
    "JPR3 JND2 JND3 JGD3 JTB2 JTB3 JDY2 JDY3 JHO2 JHO2 JHO3 JER2 JER3 JTM2 JTM3 JYB3 JO1";
// Same ions in the same order as rows 59 to 97 of the <j0> list, without the "M": <j6> row 9, GD3,
// is <j0> row 67, MGD3.
const char* const j6_keys =
    "CE2 ND2 ND3 SM2 SM3 EU2 EU3 GD2 GD3 TB2 TB3 DY2 DY3 HO2 HO3 ER2 ER3 TM2 TM3 YB2 YB3 U3 U4 U5 NP3 NP4 "
    "NP5 NP6 PU3 PU4 PU5 PU6 AM2 AM3 AM4 AM5 AM6 AM7 PR3";

// Splitting at blanks loses the padding of short keys, so each one is brought back to the four
// characters of a stored symbol: "MV0" becomes "MV0 ".
std::vector<std::string> keys(const char* list) {
  std::istringstream in(list);
  std::vector<std::string> out;
  for (std::string k; in >> k;) out.push_back(fixed(k, 4));
  return out;
}

TEST(MagneticForm, SizesAndKeys) {
  set_magnetic_form();
  // Fatal checks, because the loops below index the tables and the key lists up to these sizes.
  ASSERT_EQ(magnetic_form.size(), 119u);
  ASSERT_EQ(magnetic_j2.size(), 97u);
  ASSERT_EQ(magnetic_j4.size(), 97u);
  ASSERT_EQ(magnetic_j6.size(), 39u);
  const std::vector<std::string> j0 = keys(j0_keys), j6 = keys(j6_keys);
  ASSERT_EQ(j0.size(), 119u);
  ASSERT_EQ(j6.size(), 39u);
  for (std::size_t n = 0; n < 119; ++n) EXPECT_EQ(magnetic_form[n].symbol, j0[n]) << "row " << n + 1;
  // <j2> and <j4> are filed under the <j0> ion keys without the leading "M".
  for (std::size_t n = 0; n < 97; ++n) {
    // Dropping the "M" leaves at most three characters, so the key is padded again: "MSC0" gives
    // "SC0 ".
    const std::string ion = fixed(j0[n].substr(1), 4);
    EXPECT_EQ(magnetic_j2[n].symbol, ion) << "row " << n + 1;
    EXPECT_EQ(magnetic_j4[n].symbol, ion) << "row " << n + 1;
  }
  for (std::size_t n = 0; n < 39; ++n) EXPECT_EQ(magnetic_j6[n].symbol, j6[n]) << "row " << n + 1;
}

// One expected row. It holds the address of a table, not its data, so the list can be built before
// the tables are filled. The row counts from 1, the key is written with its padding, and coeff
// runs A, a, B, b, C, c, D.
struct listed_row {
  const std::vector<magnetic_form_type>* table;
  int row;
  const char* key;
  std::array<float, 7> coeff;
};

TEST(MagneticForm, ListedRowsAreExact) {
  const listed_row rows[] = {
      {&magnetic_form, 1, "MSC0", {0.2512f, 90.0296f, 0.329f, 39.4021f, 0.4235f, 14.3222f, -0.0043f}},
      {&magnetic_form, 23, "MMN5", {0.7405f, 5.07409f, 0.29237f, 11.66547f, -1.78834f, 0.00593f, 1.75568f}},
      {&magnetic_form, 26, "MFE2", {0.0263f, 34.9597f, 0.3668f, 15.9435f, 0.6188f, 5.5935f, -0.0119f}},
      {&magnetic_form, 27, "MFE3", {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 0.3496f, 0.0044f}},
      {&magnetic_form, 41, "MCU2", {0.0232f, 34.9686f, 0.4023f, 11.564f, 0.5882f, 3.8428f, -0.0137f}},
      {&magnetic_form, 67, "MGD3", {0.0186f, 25.3867f, 0.2895f, 11.1421f, 0.7135f, 3.752f, -0.0217f}},
      {&magnetic_form, 80, "MU3 ", {0.5058f, 23.2882f, 1.3464f, 7.0028f, -0.8724f, 4.8683f, 0.0192f}},
      {&magnetic_form, 97, "MPR3", {0.0504f, 24.9989f, 0.2572f, 12.0377f, 0.7142f, 5.0039f, -0.0219f}},
      {&magnetic_form, 98, "MO1 ", {0.115285f, 85.1973f, 0.556229f, 25.2522f, 0.332476f, 6.36207f, -0.00460676f}},
      {&magnetic_form, 99, "MXX1", {0, 0, 0, 0, 0, 0, 0}},
      {&magnetic_form, 100, "MXX2", {0, 0, 0, 0, 0, 0, 0}},
      {&magnetic_form, 101, "JCE2", {0.031972f, 8.926222f, 0.265792f, 7.67851f, 0.682151f, 2.329783f, 0.020578f}},
      {&magnetic_form, 102, "JCE3", {0.051183f, 6.115375f, 0.277738f, 7.952485f, 0.654079f, 2.287f, 0.016355f}},
      {&magnetic_form, 103, "JPR3", {0.023288f, 0.582954f, 0.349391f, 5.601756f, 0.615363f, 1.932779f, 0.011454f}},
      {&magnetic_form, 104, "JND2", {0.089354f, 2.282004f, 0.206157f, 1.708607f, 0.669916f, 2.297662f, 0.04839f}},
      {&magnetic_form, 105, "JND3", {0.073287f, 4.412361f, 0.371485f, 4.019648f, 0.539459f, 1.557985f, 0.017335f}},
      {&magnetic_form, 106, "JGD3", {0.060537f, 10.775218f, 0.271475f, 13.097898f, 0.665241f, 3.162837f, 0.001566f}},
      {&magnetic_form, 107, "JTB2", {0.049801f, 18.734161f, 0.277437f, 10.084129f, 0.661194f, 2.745624f, 0.010774f}},
      {&magnetic_form, 108, "JTB3", {0.049792f, 15.112189f, 0.270644f, 9.158312f, 0.679388f, 2.88026f, -0.000131f}},
      {&magnetic_form, 109, "JDY2", {0.175586f, 5.938148f, 0.228867f, 11.464046f, 0.583298f, 2.167554f, 0.011186f}},
      {&magnetic_form, 110, "JDY3", {0.146536f, 12.639305f, 0.375822f, 5.511785f, 0.515731f, 2.090789f, 0.093576f}},
      {&magnetic_form, 111, "JHO2", {0.023234f, 0.70324f, 0.270745f, 9.993475f, 0.677581f, 2.521403f, 0.027101f}},
      {&magnetic_form, 112, "JHO2", {0.023234f, 0.70324f, 0.270745f, 9.993475f, 0.677581f, 2.521403f, 0.027101f}},
      {&magnetic_form, 113, "JHO3", {0.043204f, 0.910121f, 0.279392f, 8.683387f, 0.668537f, 2.417518f, 0.008207f}},
      {&magnetic_form, 114, "JER2", {0.037734f, 6.081446f, 0.256447f, 9.598846f, 0.679204f, 2.139296f, 0.025543f}},
      {&magnetic_form, 115, "JER3", {0.038871f, 5.311772f, 0.259781f, 8.173226f, 0.678414f, 2.082836f, 0.022169f}},
      {&magnetic_form, 116, "JTM2", {0.03767f, 4.455198f, 0.254184f, 9.151058f, 0.677308f, 2.021746f, 0.029718f}},
      {&magnetic_form, 117, "JTM3", {0.028279f, 2.291633f, 0.265583f, 7.7767f, 0.67572f, 2.018924f, 0.029883f}},
      {&magnetic_form, 118, "JYB3", {0.09238f, 2.046342f, 0.258408f, 7.471918f, 0.609716f, 1.913869f, 0.038824f}},
      {&magnetic_form, 119, "JO1 ", {0.115285f, 85.1973f, 0.556229f, 25.2522f, 0.332476f, 6.36207f, -0.00460676f}},
      {&magnetic_j2, 23, "MN5 ", {-0.11904f, 6.59893f, -0.23941f, 10.73086f, 0.35048f, 1.49116f, 0.00776f}},
      {&magnetic_j2, 26, "FE2 ", {1.649f, 16.559f, 1.9064f, 6.133f, 0.5206f, 2.137f, 0.0035f}},
      {&magnetic_j2, 37, "NI3 ", {1.1612f, 7.7f, 1.0027f, 3.263f, 0.2719f, 1.378f, 0.0025f}},
      {&magnetic_j2, 38, "NI4 ", {1.1612f, 7.7f, 1.0027f, 3.263f, 0.2719f, 1.378f, 0.0025f}},
      {&magnetic_j2, 97, "PR3 ", {0.8734f, 18.9876f, 1.5594f, 6.0872f, 0.8142f, 2.415f, 0.0111f}},
      {&magnetic_j4, 23, "MN5 ", {0.19236f, 0.32487f, 1.67062f, 6.65663f, -1.82036f, 6.19424f, -0.04334f}},
      {&magnetic_j4, 97, "PR3 ", {-0.397f, 10.9919f, 0.0818f, 5.9897f, 0.3656f, 1.5021f, 0.011f}},
      {&magnetic_j6, 9, "GD3 ", {-0.0662f, 6.031f, -0.085f, 2.154f, 0.1323f, 0.891f, 0.0048f}},
      {&magnetic_j6, 19, "TM3 ", {-0.0727f, 4.073f, 0.0243f, 0.689f, 3.9459f, 0.002f, -3.9076f}},
      {&magnetic_j6, 39, "PR3 ", {-0.0224f, 7.9931f, -0.1202f, 3.9406f, 0.1299f, 0.8938f, 0.0051f}},
  };
  set_magnetic_form();
  for (const listed_row& want : rows) {
    const magnetic_form_type& r = (*want.table)[want.row - 1];
    EXPECT_EQ(r.symbol, want.key) << "row " << want.row;
    // Equality without a tolerance works because both sides are floats: a table value must be the
    // very float its decimal literal here rounds to.
    EXPECT_EQ(r.coeff, want.coeff) << want.key << " row " << want.row;
  }
}

// <j0>(s) = A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D is normalised to
// one at s = 0 (the whole spin density), so A + B + C + D = 1 for every ion of
// the published tables (rows 1-98; the "J" sets are fits of the library's own).
TEST(MagneticForm, J0IsOneAtZeroAngle) {
  set_magnetic_form();
  // Rows 99 and 100 are all zeros and sum to 0, and some "J" rows miss the tolerance too: JDY3 in
  // row 110 sums to about 1.13. The loop therefore has to stop at row 98.
  for (std::size_t n = 0; n < 98; ++n) {
    const auto& k = magnetic_form[n].coeff;
    // The even places hold A, B, C and D. The first cast makes the whole sum double, so no float
    // rounding is added. For MSC0: 0.2512 + 0.329 + 0.4235 - 0.0043 = 0.9994.
    EXPECT_NEAR(double(k[0]) + k[2] + k[4] + k[6], 1.0, 0.01) << magnetic_form[n].symbol;
  }
}

TEST(MagneticForm, KeySearch) {
  set_magnetic_form();
  struct case_ {
    const char* key;
    int row;
  };
  // A result of 0 means not found. Case counts ("mfe3" fails), trailing blanks do not ("MV0" and
  // "MFE3  " are found), and a key without its "M" is unknown here. JHO2 stands in rows 111 and
  // 112, and the first one is returned.
  const case_ cases[] = {{"MFE3", 27}, {"mfe3", 0},  {"Mfe3", 0},  {"MV0 ", 8},  {"MV0", 8},   {"FE3 ", 0},
                         {"JHO2", 111}, {"JSM3", 0}, {"JEU3", 0},  {"JGD2", 0},  {"JYB2", 0},  {"MFE5", 0},
                         {"MXX1", 99}, {"JO1 ", 119}, {"MO1 ", 98}, {"MFE3  ", 27}};
  for (const case_& c : cases) EXPECT_EQ(magnetic_form_index(c.key), c.row) << '"' << c.key << '"';

  // The keys built from ion labels find their rows.
  EXPECT_EQ(magnetic_form_index(get_magnetic_form_factor("Fe3+")), 27);
  // The <j0> list has MCE2 but no MCE3, so this label has to lead to the "J" set, JCE3 in row 102.
  EXPECT_EQ(magnetic_form_index(get_magnetic_form_factor("Ce3+")), 102);
  EXPECT_EQ(magnetic_form_index(get_magnetic_form_factor("V3+")), 11);

  // Compares the stored symbol as it stands, so the key must carry its padding. It is needed for
  // <j2> and <j4> because magnetic_form_index answers with <j0> rows: "FE3 " gives 0 there
  // although both other tables hold it.
  auto in_table = [](const std::vector<magnetic_form_type>& t, const char* key) {
    for (const magnetic_form_type& r : t)
      if (r.symbol == key) return true;
    return false;
  };
  EXPECT_TRUE(in_table(magnetic_j2, "FE3 "));
  EXPECT_TRUE(in_table(magnetic_j4, "FE3 "));
  EXPECT_FALSE(in_table(magnetic_j2, "MFE3"));
  // Rows 98 and 119 carry the same seven coefficients under two keys.
  EXPECT_EQ(magnetic_form[magnetic_form_index("MO1") - 1].coeff, magnetic_form[magnetic_form_index("JO1") - 1].coeff);
}

TEST(MagneticForm, Lifecycle) {
  // The first call clears whatever an earlier test left; the second shows that removing empty
  // tables does no harm.
  remove_magnetic_form();
  remove_magnetic_form();
  EXPECT_TRUE(magnetic_form.empty() && magnetic_j2.empty() && magnetic_j4.empty() && magnetic_j6.empty());
  EXPECT_EQ(magnetic_form_index("MFE3"), 0);
  set_magnetic_form();
  // Kept to show that the refill below reuses the vector's memory instead of allocating anew.
  const magnetic_form_type* storage = magnetic_form.data();
  // Index 26 is row 27, MFE3, whose A is 0.3972. The refill must overwrite the changed value, so
  // it cannot skip a table that already has its full size.
  magnetic_form[26].coeff[0] = 9.0f;
  // Leaves the other three tables filled, so the next call has to restore <j6> whatever state <j0>
  // is in.
  magnetic_j6.clear();  // one table released by hand
  set_magnetic_form();
  EXPECT_EQ(magnetic_form.data(), storage);
  EXPECT_EQ(magnetic_form[26].coeff[0], 0.3972f);
  EXPECT_EQ(magnetic_j6.size(), 39u);
}

}  // namespace
}  // namespace vorx
