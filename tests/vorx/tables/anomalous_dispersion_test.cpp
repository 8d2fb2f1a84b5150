// Anode lines and the anomalous-dispersion table: the listed rows, the
// absorption edges the terms must show, the symbol search, the anode choice
// and the table's lifecycle.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "vorx/tables/scattering_chemical_tables.hpp"

namespace vorx {
namespace {

TEST(XrayWavelengths, AnodeLines) {
  const char* symbols[] = {"CR", "FE", "CU", "MO", "AG", "CO", "NI"};
  const float kalfa1[] = {2.28988f, 1.93631f, 1.54059f, 0.70932f, 0.55942f};
  for (int m = 0; m < num_xray_wavelengths; ++m) {
    const xray_wavelength_type& w = xray_wavelengths[m];
    EXPECT_STREQ(w.symbol, symbols[m]);
    if (m < 5) {
      EXPECT_EQ(w.kalfa[0], kalfa1[m]) << w.symbol;
    }
    // K-alpha2 lies just above K-alpha1 (spin-orbit doublet); K-beta well below.
    EXPECT_GT(w.kalfa[1], w.kalfa[0]) << w.symbol;
    EXPECT_LT(w.kalfa[1] - w.kalfa[0], 0.01f) << w.symbol;
    EXPECT_LT(w.kbeta, 0.92f * w.kalfa[0]) << w.symbol;
  }
}

TEST(XrayWavelengths, NearestAnodeChoosesTheColumn) {
  struct case_ {
    float lambda;
    int column;
  };
  const case_ cases[] = {{0.5f, 5}, {1.0f, 4}, {1.54059f, 3}, {3.0f, 1}, {2.0f, 2},
                         {0.63437f, 4},  // just nearer Mo than Ag
                         {0.0f, 5},   {100.0f, 1}};
  for (const case_& c : cases) EXPECT_EQ(anode_column(c.lambda), c.column) << c.lambda;
  // Midway between two lines the longer wavelength (met first) wins.
  const float mid = 0.5f * (1.93631f + 1.54059f);
  EXPECT_EQ(anode_column(mid), std::fabs(mid - 1.93631f) <= std::fabs(mid - 1.54059f) ? 2 : 3);
  EXPECT_EQ(anode_column(std::nanf("")), 0);
}

const char* const symbols_in_order =
    "h he li be b c n o f ne na mg al si p s cl ar k ca sc ti v cr mn fe co ni cu zn ga ge as se br kr rb sr y "
    "zr nb mo tc ru rh pd ag cd in sn sb te i xe cs ba la ce pr nd pm sm eu gd tb dy ho er tm yb lu hf ta w re "
    "os ir pt au hg tl pb bi po at rn fr ra ac th pa u np pu am cm bk ze";

struct listed_row {
  int row;
  const char* symbol;
  std::array<float, 5> fp, fpp;
};

TEST(AnomalousDispersion, ListedRowsAndKeys) {
  const listed_row rows[] = {
      {1, "h ", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {2, "he", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {6, "c ", {0.035f, 0.026f, 0.017f, 0.002f, 0.000f}, {0.021f, 0.015f, 0.009f, 0.002f, 0.001f}},
      {26, "fe", {-1.339f, -2.095f, -1.179f, 0.301f, 0.244f}, {0.764f, 0.566f, 3.204f, 0.845f, 0.545f}},
      {29, "cu", {-0.795f, -1.129f, -2.019f, 0.263f, 0.265f}, {1.196f, 0.888f, 0.589f, 1.266f, 0.826f}},
      {42, "mo", {-0.063f, -0.012f, -0.191f, -1.825f, -1.416f}, {5.353f, 4.043f, 2.735f, 0.688f, 3.103f}},
      {64, "gd", {-5.779f, -7.565f, -9.242f, -0.564f, -0.774f}, {5.773f, 4.427f, 11.946f, 3.904f, 2.595f}},
      {92, "u ", {-10.930f, -7.126f, -5.359f, -10.673f, -6.735f}, {23.121f, 18.879f, 13.409f, 9.654f, 10.637f}},
      {97, "bk", {-14.827f, -10.539f, -6.498f, -7.990f, -7.485f}, {26.801f, 21.942f, 16.317f, 4.908f, 7.931f}},
      {98, "ze", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
  };
  set_delta_fp_fpp();
  ASSERT_EQ(anomalous_scfac.size(), 98u);
  for (const listed_row& want : rows) {
    const anomalous_dispersion_type& r = anomalous_scfac[want.row - 1];
    EXPECT_EQ(r.symbol, want.symbol) << "row " << want.row;
    EXPECT_EQ(r.fp, want.fp) << "row " << want.row;
    EXPECT_EQ(r.fpp, want.fpp) << "row " << want.row;
  }
  std::istringstream in(symbols_in_order);
  std::string s;
  for (std::size_t n = 0; n < 98 && in >> s; ++n) {
    s.resize(2, ' ');
    EXPECT_EQ(anomalous_scfac[n].symbol, s) << "row " << n + 1;
  }
}

// f'' is proportional to the photo-absorption cross-section: never negative
// (light elements round to 0 at short wavelengths), and it
// jumps up once the photon energy passes the K edge. The edges of Mn to Cu lie
// between neighbouring anode lines, which the generated rows must show.
TEST(AnomalousDispersion, TermsFollowTheAbsorptionEdges) {
  set_delta_fp_fpp();
  for (std::size_t n = 2; n < 97; ++n)
    for (float fpp : anomalous_scfac[n].fpp) EXPECT_GE(fpp, 0.0f) << anomalous_scfac[n].symbol;
  struct edge {
    const char* symbol;
    int below, above;  // columns on the two sides of the K edge
  };
  const edge edges[] = {{"mn", 2, 3}, {"fe", 2, 3}, {"co", 2, 3}, {"ni", 3, 4}, {"cu", 3, 4}, {"zn", 3, 4}};
  for (const edge& e : edges) {
    const anomalous_dispersion_type& r = anomalous_scfac[anomalous_scfac_index(e.symbol) - 1];
    EXPECT_GT(r.fpp[e.above - 1], 1.5f * r.fpp[e.below - 1]) << e.symbol;
    // f' is deepest just on the long-wavelength side of the edge.
    EXPECT_LT(r.fp[e.below - 1], r.fp[0]) << e.symbol;
  }
}

TEST(AnomalousDispersion, SymbolSearch) {
  set_delta_fp_fpp();
  struct case_ {
    const char* symbol;
    int row;
  };
  const case_ cases[] = {{"c", 6}, {"c ", 6}, {"c     ", 6}, {"C", 6}, {"FE", 26}, {"fe", 26}, {"bk", 97},
                         {"cf", 0}, {"es", 0}, {"fe3+", 0}, {" c", 0}, {"ze", 98}, {"h", 1}};
  for (const case_& c : cases) EXPECT_EQ(anomalous_scfac_index(c.symbol), c.row) << '"' << c.symbol << '"';
  // Iron under copper radiation.
  const anomalous_dispersion_type& fe = anomalous_scfac[anomalous_scfac_index("fe") - 1];
  EXPECT_EQ(fe.fp[anode_column(1.54059f) - 1], -1.179f);
  EXPECT_EQ(fe.fpp[anode_column(1.54059f) - 1], 3.204f);
}

TEST(AnomalousDispersion, Lifecycle) {
  remove_delta_fp_fpp();
  remove_delta_fp_fpp();
  EXPECT_TRUE(anomalous_scfac.empty());
  EXPECT_EQ(anomalous_scfac_index("fe"), 0);
  set_delta_fp_fpp();
  const anomalous_dispersion_type* storage = anomalous_scfac.data();
  anomalous_scfac[25].fp[2] = 7.0f;
  set_delta_fp_fpp();
  EXPECT_EQ(anomalous_scfac.data(), storage);
  EXPECT_EQ(anomalous_scfac[25].fp[2], -1.179f);
  remove_delta_fp_fpp();
  set_delta_fp_fpp();
  EXPECT_EQ(anomalous_scfac.size(), 98u);
  EXPECT_EQ(anomalous_scfac[25].fpp[2], 3.204f);
}

}  // namespace
}  // namespace vorx
