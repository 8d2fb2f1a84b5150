// Structure factors of whole lists against crystallography itself: NaCl by
// hand from its scattering lengths, and four structures (P21/c, P212121,
// C2/c, Pnnn with the centre off the origin) against a direct summation over
// every operator of the group, for neutrons, X-rays and electrons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>

#include "sf_test_util.hpp"
#include "vorx/tables/scattering_chemical_tables.hpp"

using namespace vorx;
using namespace sfac_test;

namespace {

// |F| and phase of the list against the direct sum. Weak reflections (below a
// hundredth of the strongest) have no meaningful phase; their complex value
// is checked against an absolute bound instead.
void expect_direct(const reflection_list_type& list, const atom_list_type& at, const space_group_type& g,
                   const std::function<std::complex<double>(int, double)>& f, const char* what) {
  std::vector<std::complex<double>> want(list.ref.size());
  double fmax = 0.0;
  for (std::size_t i = 0; i < list.ref.size(); ++i) {
    want[i] = direct_f(list.ref[i].h, list.ref[i].s, at, g, f);
    fmax = std::max(fmax, std::abs(want[i]));
  }
  ASSERT_GT(fmax, 1.0) << what;
  int checked_phases = 0, bad = 0;
  for (std::size_t i = 0; i < list.ref.size() && bad < 5; ++i) {
    const reflection_type& r = list.ref[i];
    const std::complex<double> got(r.f_real, r.f_imag);
    const double fw = std::abs(want[i]);
    const auto h = r.h;
    bool ok = true;
    if (fw > 0.01 * fmax) {
      const double dphi = std::remainder(double(r.phase) - std::arg(want[i]) * 180.0 / M_PI, 360.0);
      ok = std::abs(r.f_calc - fw) <= 1e-4 * fw && std::abs(dphi) * M_PI / 180.0 <= 1e-4;
      ++checked_phases;
    } else {
      ok = std::abs(got - want[i]) <= 2e-6 * fmax + 1e-4 * fw;
    }
    // The stored modulus and phase describe the stored A and B.
    ok = ok && std::abs(r.f_calc - std::abs(got)) <= 1e-5 * (1.0 + std::abs(got));
    ok = ok && std::abs(double(r.f_calc) * std::cos(r.phase * M_PI / 180.0) - r.f_real) <= 1e-4 * (1.0 + r.f_calc);
    EXPECT_TRUE(ok) << what << " " << h[0] << " " << h[1] << " " << h[2] << ": got |F| " << r.f_calc << " phase "
                    << r.phase << ", want |F| " << fw << " phase " << std::arg(want[i]) * 180.0 / M_PI;
    bad += !ok;
  }
  EXPECT_GT(checked_phases, 20) << what;
}

}  // namespace

// Na at 4a and Cl at 4b: every one of the 192 operators puts Na on a phase of
// 0 and Cl on pi (h + k + l) for all-odd or all-even h.
TEST(StructureFactorsByHand, NaClNeutron) {
  structure_factor_tables tables;
  const space_group_type g = group("F m -3 m");
  ASSERT_EQ(g.multiplicity, 192);
  const cell_type cl = cell(5.64f, 5.64f, 5.64f);
  const float occ = 4.0f / 192.0f;
  const atom_list_type at = atoms({atom("Na", "Na", {{0, 0, 0}}, occ), atom("Cl", "Cl", {{0.5f, 0.5f, 0.5f}}, occ)});
  reflection_list_type list =
      list_of({refl({{1, 1, 1}}, hs_i({{1, 1, 1}}, cl)), refl({{2, 0, 0}}, hs_i({{2, 0, 0}}, cl)),
               refl({{1, 0, 0}}, hs_i({{1, 0, 0}}, cl)), refl({{2, 2, 0}}, hs_i({{2, 2, 0}}, cl))});

  init_structure_factors(tables, list, at, g, "NUC");
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  structure_factors(tables, at, g, list, "NUC");
  ASSERT_FALSE(err_sfac) << err_sfac_mess;

  const float b_na = fermi("Na"), b_cl = fermi("Cl");
  ASSERT_GT(std::abs(b_na), 0.1f);
  ASSERT_GT(std::abs(b_cl), 0.1f);
  const double f111 = 4.0 * (double(b_na) - b_cl);
  const double f200 = 4.0 * (double(b_na) + b_cl);
  EXPECT_NEAR(list.ref[0].f_real, f111, 1e-5 * std::abs(f111));
  EXPECT_NEAR(list.ref[0].f_calc, std::abs(f111), 1e-5 * std::abs(f111));
  EXPECT_EQ(list.ref[0].phase, f111 < 0 ? 180.0f : 0.0f);
  EXPECT_NEAR(list.ref[1].f_real, f200, 1e-5 * f200);
  EXPECT_EQ(list.ref[1].phase, 0.0f);
  EXPECT_EQ(list.ref[1].f_imag, 0.0f);
  // 1 0 0 breaks the F centring; 2 2 0 is all-even.
  EXPECT_NEAR(list.ref[2].f_calc, 0.0, 1e-5);
  EXPECT_NEAR(list.ref[3].f_real, f200, 1e-5 * f200);
}

TEST(StructureFactorsDirect, NeutronXrayElectronAgainstFullOperatorSum) {
  structure_factor_tables tables;
  const auto rows = rows_of({"fe+2", "fe+3", "fe", "o", "c", "n"});
  for (const structure_case& sc : structures()) {
    SCOPED_TRACE(sc.symbol);
    const space_group_type g = group(sc.symbol);
    ASSERT_EQ(g.centre_flag, sc.centre_flag);
    reflection_list_type list = box(sc.cl, 4);

    // Neutrons: the scattering lengths.
    structure_factors(tables, sc.at, g, list, "NUC");
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    expect_direct(list, sc.at, g, [&](int j, double) { return std::complex<double>(fermi(sc.at.atoms[j].chem_symbol)); },
                  "NUC");

    // X-rays at Cu K-alpha1: f0 + f' + i f''.
    std::vector<std::pair<double, double>> disp;
    for (const atom_type& a : sc.at.atoms) disp.push_back(cu_dispersion(a.chem_symbol));
    structure_factors(tables, sc.at, g, list, "XRA", 1.54059f);
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    expect_direct(list, sc.at, g, [&](int j, double s) {
      const atom_type& a = sc.at.atoms[j];
      return std::complex<double>(f0_of(rows.at(l_case(a.scatt_symbol)), s) + disp[j].first, disp[j].second);
    }, "XRA");

    // Electrons: Mott-Bethe from the same rows.
    structure_factors(tables, sc.at, g, list, "ELE");
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    expect_direct(list, sc.at, g, [&](int j, double s) {
      const xray_form_type& r = rows.at(l_case(sc.at.atoms[j].scatt_symbol));
      return std::complex<double>(0.023934 * (r.z - f0_of(r, s)) / (s * s));
    }, "ELE");
  }
}

// Without dispersion terms h and -h of an acentric group are complex
// conjugates; with f'' they differ (Bijvoet pairs).
TEST(StructureFactorsDirect, FriedelPairsInAnAcentricGroup) {
  structure_factor_tables tables;
  const space_group_type g = group("P 21 21 21");
  const cell_type cl = cell(6.01f, 7.77f, 8.32f);
  const atom_list_type at = atoms({atom("Fe", "Fe", {{0.0712f, 0.1888f, 0.3011f}}), atom("O", "O", {{0.33f, 0.41f, 0.12f}})});
  const vec3i h{{1, 2, 3}}, mh{{-1, -2, -3}};
  reflection_list_type list = list_of({refl(h, hs_i(h, cl)), refl(mh, hs_i(mh, cl))});
  structure_factors(tables, at, g, list, "XRA");
  EXPECT_FLOAT_EQ(list.ref[0].f_calc, list.ref[1].f_calc);
  EXPECT_FLOAT_EQ(list.ref[0].f_real, list.ref[1].f_real);
  EXPECT_FLOAT_EQ(list.ref[0].f_imag, -list.ref[1].f_imag);
  structure_factors(tables, at, g, list, "XRA", 1.54059f);
  EXPECT_GT(std::abs(list.ref[0].f_calc - list.ref[1].f_calc), 1e-3f);
}
