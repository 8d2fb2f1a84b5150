// X-ray form-factor table: the listed rows and keys, the electron count that
// every row must give at s = 0, the key search, and the table's lifecycle.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "vorx/tables/scattering_chemical_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace vorx {
namespace {

// The periodic table up to californium, for the atomic numbers of the keys.
const char* const elements_by_z =
    "h he li be b c n o f ne na mg al si p s cl ar k ca sc ti v cr mn fe co ni cu zn ga ge as se br kr "
    "rb sr y zr nb mo tc ru rh pd ag cd in sn sb te i xe cs ba la ce pr nd pm sm eu gd tb dy ho er tm yb "
    "lu hf ta w re os ir pt au hg tl pb bi po at rn fr ra ac th pa u np pu am cm bk cf";

// Counts the words of the list from 1, so the position found is the atomic number: "fe" is the
// 26th word and gives 26. The match is exact, so the element must come in lower case and without
// padding.
int z_of(const std::string& element) {
  std::istringstream in(elements_by_z);
  std::string e;
  for (int z = 1; in >> e; ++z)
    if (e == element) return z;
  // No element has number 0, so the caller can tell an unknown name from a real result.
  return 0;
}

// The position in this list is the row number the other tests use: "fe" is 52, "fe+2" 53, and the
// last three, "o-2", "ze" and "d", are 212 to 214. The sign of a charge comes before its digit.
const char* const keys_in_order =
    "h h-1 he li li+1 be be+2 b c cv n o o-1 f f-1 ne na na+1 mg mg+2 al al+3 si siv si+4 p s cl cl-1 ar k k+1 "
    "ca ca+2 sc sc+3 ti ti+2 ti+3 ti+4 v v+2 v+3 v+5 cr cr+2 cr+3 mn mn+2 mn+3 mn+4 fe fe+2 fe+3 co co+2 co+3 "
    "ni ni+2 ni+3 cu cu+1 cu+2 zn zn+2 ga ga+3 ge ge+4 as se br br-1 kr rb rb+1 sr sr+2 y y+3 zr zr+4 nb nb+3 "
    "nb+5 mo mo+3 mo+5 mo+6 tc ru ru+3 ru+4 rh rh+3 rh+4 pd pd+2 pd+4 ag ag+1 ag+2 cd cd+2 in in+3 sn sn+2 "
    "sn+4 sb sb+3 sb+5 te i i-1 xe cs cs+1 ba ba+2 la la+3 ce ce+3 ce+4 pr pr+3 pr+4 nd nd+3 pm pm+3 sm sm+3 "
    "eu eu+2 eu+3 gd gd+3 tb tb+3 dy dy+3 ho ho+3 er er+3 tm tm+3 yb yb+2 yb+3 lu lu+3 hf hf+4 ta ta+5 w w+6 "
    "re os os+4 ir ir+3 ir+4 pt pt+2 pt+4 au au+1 au+3 hg hg+1 hg+2 tl tl+1 tl+3 pb pb+2 pb+4 bi bi+3 bi+5 po "
    "at rn fr ra ra+2 ac ac+3 th th+4 pa u u+3 u+4 u+6 np np+3 np+4 np+6 pu pu+3 pu+4 pu+6 am cm bk cf o-2 ze d";

// Sum of four Gaussians and a constant, c + a_i exp(-b_i s^2). At s = 0 every exponential is 1,
// which leaves the plain sum of the coefficients.
float f_of_s(const xray_form_type& r, float s) {
  float f = r.c;
  for (int i = 0; i < 4; ++i) f += r.a[i] * std::exp(-r.b[i] * s * s);
  return f;
}

TEST(XrayForm, KeysInTableOrder) {
  set_xray_form();
  ASSERT_EQ(xray_form.size(), 214u);
  std::istringstream in(keys_in_order);
  std::string key;
  // The bound is tested before the read, so after row 214 no further key is taken from the stream
  // and a surplus one is still there for the check below.
  for (std::size_t n = 0; n < 214 && in >> key; ++n) {
    EXPECT_EQ(xray_form[n].symbol, fixed(key, 4)) << "row " << n + 1;
  }
  EXPECT_FALSE(in >> key) << "more keys than rows";
}

// Every species has Z - q electrons, and f(0) = a1 + a2 + a3 + a4 + c counts
// them; the element and charge come from the key itself.
TEST(XrayForm, ScatteringAtZeroAngleCountsTheElectrons) {
  set_xray_form();
  // Groups: element, then "v" or a signed charge, with the sign in 3 and the digit in 4. The
  // element is matched lazily, so "cv" splits into "c" and "v" instead of being read as a
  // two-letter name, while "v" alone is still the element because one letter is required. The
  // trailing " *" takes the padding.
  const std::regex form("([a-z]{1,2}?)(v|([+-])([0-9]))? *");
  double worst = 0.0;
  for (std::size_t n = 0; n < 214; ++n) {
    const xray_form_type& r = xray_form[n];
    // All its coefficients are zero and its name is not in the element list, so there is no
    // electron count to compare.
    if (r.symbol == "ze  ") continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.symbol, m, form)) << r.symbol;
    // "d" is not in the element list; its row has atomic number 1 and the coefficients of "h".
    const std::string element = m[1] == "d" ? "h" : std::string(m[1]);
    int charge = 0;
    // Group 3 is unmatched for neutral atoms and for "cv" and "siv", whose charge stays 0. "fe+3"
    // gives 3 and "o-1" gives -1.
    if (m[3].matched) charge = (m[3] == "+" ? 1 : -1) * std::stoi(m[4]);
    const int z = z_of(element);
    ASSERT_GT(z, 0) << r.symbol;
    EXPECT_EQ(r.z, z) << r.symbol;
    const double f0 = double(r.a[0]) + r.a[1] + r.a[2] + r.a[3] + r.c;
    // For "fe+3": 11.1764 + 7.3863 + 3.3948 + 0.0724 + 0.9707 = 23.0006, against 26 - 3 = 23. The
    // fitted coefficients meet the count only nearly, hence the tolerance.
    EXPECT_NEAR(f0, z - charge, 0.06) << "row " << n + 1 << " " << r.symbol;
    worst = std::max(worst, std::fabs(f0 - (z - charge)));
  }
  // Stays at 0 if the loop compared nothing, so this shows that fitted sums really were examined.
  EXPECT_GT(worst, 0.0);
}

// One expected row, counted from 1. The key is written without padding, and a[i] belongs with
// b[i].
struct listed_xray {
  int row;
  const char* key;
  int32_t z;
  std::array<float, 4> a, b;
  float c;
};

TEST(XrayForm, ListedRowsAreExact) {
  const listed_xray rows[] = {
      {1, "h", 1, {0.493002f, 0.322912f, 0.140191f, 0.04081f}, {10.5109f, 26.1257f, 3.14236f, 57.7997f}, 0.003038f},
      {2, "h-1", 1, {0.897661f, 0.565616f, 0.415815f, 0.116973f}, {53.1368f, 15.187f, 186.576f, 3.56709f}, 0.002389f},
      {3, "he", 2, {0.8734f, 0.6309f, 0.3112f, 0.178f}, {9.1037f, 3.3568f, 22.9276f, 0.9821f}, 0.0064f},
      {9, "c", 6, {2.31f, 1.02f, 1.5886f, 0.865f}, {20.8439f, 10.2075f, 0.5687f, 51.6512f}, 0.2156f},
      {10, "cv", 6, {2.26069f, 1.56165f, 1.05075f, 0.839259f}, {22.6907f, 0.656665f, 9.75618f, 55.5949f}, 0.286977f},
      {12, "o", 8, {3.0485f, 2.2868f, 1.5463f, 0.867f}, {13.2771f, 5.7011f, 0.3239f, 32.9089f}, 0.2508f},
      {13, "o-1", 8, {4.1916f, 1.63969f, 1.52673f, -20.307f}, {12.8573f, 4.17236f, 47.0179f, -0.01404f}, 21.9412f},
      {52, "fe", 26, {11.7695f, 7.3573f, 3.5222f, 2.3045f}, {4.7611f, 0.3072f, 15.3535f, 76.8805f}, 1.0369f},
      {53, "fe+2", 26, {11.0424f, 7.374f, 4.1346f, 0.4399f}, {4.6538f, 0.3053f, 12.0546f, 31.2809f}, 1.0097f},
      {54, "fe+3", 26, {11.1764f, 7.3863f, 3.3948f, 0.0724f}, {4.6147f, 0.3005f, 11.6729f, 38.5566f}, 0.9707f},
      {196, "u", 92, {36.0228f, 23.4128f, 14.9491f, 4.188f}, {0.5293f, 3.3253f, 16.0927f, 100.613f}, 13.3966f},
      {199, "u+6", 92, {34.8509f, 22.7584f, 14.0099f, 1.21457f}, {0.507079f, 2.8903f, 13.1767f, 25.2017f}, 13.1665f},
      {211, "cf", 98, {36.9185f, 25.1995f, 18.3317f, 4.24391f}, {0.437533f, 3.00775f, 12.4044f, 83.7881f}, 13.2674f},
      {212, "o-2", 8, {4.758f, 3.637f, 0, 0}, {7.831f, 30.05f, 0, 0}, 1.594f},
      {213, "ze", 1, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
      {214, "d", 1, {0.493002f, 0.322912f, 0.140191f, 0.04081f}, {10.5109f, 26.1257f, 3.14236f, 57.7997f}, 0.003038f},
  };
  set_xray_form();
  for (const listed_xray& want : rows) {
    const xray_form_type& r = xray_form[want.row - 1];
    // The checks below carry no message of their own; this adds the row number to any failure
    // among them.
    SCOPED_TRACE("row " + std::to_string(want.row));
    EXPECT_EQ(r.symbol, fixed(want.key, 4));
    EXPECT_EQ(r.z, want.z);
    EXPECT_EQ(r.a, want.a);
    EXPECT_EQ(r.b, want.b);
    EXPECT_EQ(r.c, want.c);
  }
  // Three-term rows of the published table keep a4 = b4 = 0.
  for (const char* key : {"mo+6", "pd+2", "ag+2", "cd+2", "in+3", "sb+5"}) {
    const int n = xray_form_index(key);
    // Stops before n - 1 is used as an index when the key is not found.
    ASSERT_GT(n, 0) << key;
    EXPECT_EQ(xray_form[n - 1].a[3], 0.0f) << key;
    EXPECT_EQ(xray_form[n - 1].b[3], 0.0f) << key;
  }
}

TEST(XrayForm, KeySearch) {
  set_xray_form();
  struct key_case {
    const char* key;
    int row;
  };
  // Case is ignored and trailing blanks do not count, but a leading or inner blank does. The sign
  // must precede the digit, so "fe2+" finds nothing, and 0 means not found.
  const key_case cases[] = {
      {"fe+2", 53}, {"FE+2", 53}, {"Fe+2", 53}, {"fe2+", 0}, {" fe", 0}, {"fe2", 0},  {"fe +2", 0},
      {"h", 1},     {"h   ", 1},  {"d", 214},   {"ze", 213}, {"o-2", 212}, {"cf", 211}, {"", 0},
      {"fe+2x", 53},  // a key is a field of four characters
  };
  for (const key_case& c : cases) EXPECT_EQ(xray_form_index(c.key), c.row) << '"' << c.key << '"';

  // These references are used only before the push_back below, which may move the rows in memory.
  const xray_form_type& zero = xray_form[xray_form_index("ze") - 1];
  const xray_form_type& oxide = xray_form[xray_form_index("o-2") - 1];
  for (float s : {0.0f, 0.3f, 1.2f}) {
    EXPECT_EQ(f_of_s(zero, s), 0.0f);
    // The third and fourth terms of "o-2" are zero, so the general sum must reduce to this one.
    // The terms are added in another order than in f_of_s, so the comparison allows for float
    // rounding.
    const float two_terms = 4.758f * std::exp(-7.831f * s * s) + 3.637f * std::exp(-30.05f * s * s) + 1.594f;
    EXPECT_FLOAT_EQ(f_of_s(oxide, s), two_terms);
  }
  // The search never goes past the table's own rows.
  xray_form.push_back({"zz  ", 1, {}, {}, 0.0f});
  EXPECT_EQ(xray_form_index("zz"), 0);
  // Refilling also drops the row added above, so the table returns to its own length.
  set_xray_form();
  EXPECT_EQ(xray_form.size(), 214u);
}

TEST(XrayForm, Lifecycle) {
  remove_xray_form();
  remove_xray_form();
  EXPECT_TRUE(xray_form.empty());
  EXPECT_EQ(xray_form_index("fe"), 0) << "an unfilled table finds nothing";

  set_xray_form();
  const xray_form_type* storage = xray_form.data();
  // A copy, not a reference, since the table itself is emptied and filled again before the
  // comparison at the end.
  const std::vector<xray_form_type> first = xray_form;
  // Index 52 is row 53, "fe+2", whose constant is 1.0097. The refill must restore it in the same
  // memory.
  xray_form[52].c = 5.0f;
  set_xray_form();
  EXPECT_EQ(xray_form.data(), storage);
  EXPECT_EQ(xray_form[52].c, 1.0097f);

  // The refill now starts from an empty table, so the rows are compared by value and not by
  // address.
  remove_xray_form();
  set_xray_form();
  ASSERT_EQ(xray_form.size(), first.size());
  for (std::size_t n = 0; n < first.size(); ++n) {
    EXPECT_EQ(xray_form[n].symbol, first[n].symbol);
    EXPECT_EQ(xray_form[n].a, first[n].a);
    EXPECT_EQ(xray_form[n].b, first[n].b);
    EXPECT_EQ(xray_form[n].c, first[n].c);
  }
}

}  // namespace
}  // namespace vorx
