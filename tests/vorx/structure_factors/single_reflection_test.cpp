// One structure factor at a time: arbitrary reflections and reflections of
// a prepared list against the direct sum over every operator of the group,
// the derivatives of |F|^2 against central differences, the Friedel mean,
// the refinement-code rules, and the three radiations from a species record.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "sf_test_util.hpp"

using namespace vorx;
using namespace sfac_test;

namespace {

constexpr float cu_ka1 = 1.54059f;

// Complex scattering factor of atom j at s, by radiation letter, as the
// direct sum takes it.
std::function<std::complex<double>(int, double)> factor_of(char radiation, const atom_list_type& at) {
  const auto rows = rows_of({"fe+2", "fe+3", "fe", "o", "c", "n"});
  std::vector<std::pair<double, double>> disp;
  for (const atom_type& a : at.atoms) disp.push_back(cu_dispersion(a.chem_symbol));
  std::vector<double> b;
  for (const atom_type& a : at.atoms) b.push_back(fermi(a.chem_symbol));
  return [=, &at](int j, double s) -> std::complex<double> {
    const xray_form_type& r = rows.at(l_case(at.atoms[j].scatt_symbol));
    if (radiation == 'N') return b[j];
    if (radiation == 'X') return {f0_of(r, s) + disp[j].first, disp[j].second};
    return 0.023934 * (r.z - f0_of(r, s)) / (s * s);
  };
}

void init_for(structure_factor_tables& tables, char radiation, const atom_list_type& at) {
  if (radiation == 'N') init_calc_hkl_strfactors(tables, at, "NUC");
  if (radiation == 'X') init_calc_hkl_strfactors(tables, at, "XRA", cu_ka1);
  if (radiation == 'E') init_calc_hkl_strfactors(tables, at, "ELE");
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
}

std::complex<float> hkl_f(const structure_factor_tables& tables, char radiation, const vec3i& h, float s,
                          const atom_list_type& at, const space_group_type& g, float* sf2_out = nullptr,
                          std::optional<std::span<float>> d = std::nullopt, std::string_view mode = "S") {
  float sf2 = -1;
  std::complex<float> f;
  calc_hkl_strfactor(tables, mode, std::string(1, radiation), h, s * s, at, g, sf2, d, &f);
  EXPECT_FALSE(err_sfac) << err_sfac_mess;
  if (sf2_out) *sf2_out = sf2;
  return f;
}

// Gives every parameter of every atom its own code, from 1: x(3), biso, occ,
// u(6); 11 per atom.
atom_list_type coded(atom_list_type at) {
  int code = 1;
  for (atom_type& a : at.atoms) {
    for (int k = 0; k < 3; ++k) {
      a.x_code[k] = code++;
      a.x_multiplier[k] = 1;
    }
    a.biso_code = code++;
    a.biso_multiplier = 1;
    a.occ_code = code++;
    a.occ_multiplier = 1;
    for (int m = 0; m < 6; ++m) {
      a.u_code[static_cast<std::size_t>(m)] = code++;
      a.u_multiplier[static_cast<std::size_t>(m)] = 1;
    }
  }
  return at;
}

float& parameter(atom_type& a, int p) {
  if (p < 3) return a.x[p];
  if (p == 3) return a.biso;
  if (p == 4) return a.occ;
  return a.u[static_cast<std::size_t>(p - 5)];
}

}  // namespace

TEST(FormFactor, FjIsTheFourGaussianSum) {
  const auto rows = rows_of({"fe+2", "o"});
  for (const auto& [key, r] : rows) {
    EXPECT_FLOAT_EQ(fj(0.0f, r.a, r.b, r.c), r.a[0] + r.a[1] + r.a[2] + r.a[3] + r.c) << key;
    EXPECT_NEAR(fj(0.37f, r.a, r.b, r.c), f0_of(r, 0.37f), 1e-5 * r.z) << key;
  }
}

// Every structure of the fixture (centre at the origin, none, off the
// origin; C centring) and every radiation, lattice-extinguished reflections
// included.
TEST(ArbitraryReflection, AgainstTheFullOperatorSum) {
  structure_factor_tables tables;
  for (const structure_case& sc : structures()) {
    SCOPED_TRACE(sc.symbol);
    const space_group_type g = group(sc.symbol);
    const reflection_list_type list = box(sc.cl, 3);
    for (char radiation : {'N', 'X', 'E'}) {
      SCOPED_TRACE(std::string(1, radiation));
      init_for(tables, radiation, sc.at);
      const auto f = factor_of(radiation, sc.at);
      std::vector<std::complex<double>> want;
      double fmax = 0;
      for (const reflection_type& r : list.ref) {
        want.push_back(direct_f(r.h, r.s, sc.at, g, f));
        fmax = std::max(fmax, std::abs(want.back()));
      }
      int bad = 0;
      for (std::size_t i = 0; i < list.ref.size() && bad < 5; ++i) {
        const reflection_type& r = list.ref[i];
        float sf2 = 0;
        const std::complex<float> got = hkl_f(tables, radiation, r.h, r.s, sc.at, g, &sf2);
        const bool ok = std::abs(std::complex<double>(got) - want[i]) <= 2e-5 * fmax &&
                        std::abs(sf2 - std::norm(got)) <= 1e-5 * std::norm(got) + 1e-6;
        EXPECT_TRUE(ok) << r.h[0] << " " << r.h[1] << " " << r.h[2] << ": got " << got << " want " << want[i];
        bad += !ok;
      }
    }
  }
}

// The prepared-list path reads the tables and must give what the
// list evaluation and the arbitrary-reflection path give.
TEST(ListedReflection, AgreesWithTheListAndWithArbitraryReflections) {
  structure_factor_tables tables;
  for (const structure_case& plain : structures()) {
    SCOPED_TRACE(plain.symbol);
    structure_case sc = plain;
    sc.at = coded(plain.at);
    const std::size_t nparam = 11 * sc.at.atoms.size();
    const space_group_type g = group(sc.symbol);
    reflection_list_type list = box(sc.cl, 2);
    for (const char* mode : {"NUC", "XRA"}) {
      SCOPED_TRACE(mode);
      const char radiation = mode[0] == 'N' ? 'N' : 'X';
      std::optional<float> lambda;
      if (radiation == 'X') lambda = cu_ka1;
      structure_factors(tables, sc.at, g, list, mode, lambda);
      init_calc_strfactors(tables, list, sc.at, g, mode, lambda);
      ASSERT_FALSE(err_sfac) << err_sfac_mess;
      std::vector<std::complex<float>> listed;
      std::vector<std::vector<float>> listed_d;
      for (int n = 1; n <= list.nref; ++n) {
        const reflection_type& r = list.ref[static_cast<std::size_t>(n - 1)];
        float sf2 = -1;
        std::complex<float> f;
        listed_d.emplace_back(nparam, 0.0f);
        calc_strfactor(tables, "S", std::string(1, radiation), n, r.s * r.s, sc.at, g, sf2,
                       std::span<float>(listed_d.back()), &f);
        ASSERT_FALSE(err_sfac) << err_sfac_mess;
        EXPECT_NEAR(f.real(), r.f_real, 1e-5 * (1 + r.f_calc)) << n;
        EXPECT_NEAR(f.imag(), r.f_imag, 1e-5 * (1 + r.f_calc)) << n;
        EXPECT_NEAR(sf2, std::norm(f), 1e-5 * (1 + std::norm(f))) << n;
        listed.push_back(f);
      }
      init_for(tables, radiation, sc.at);
      for (int n = 1; n <= list.nref; ++n) {
        const reflection_type& r = list.ref[static_cast<std::size_t>(n - 1)];
        std::vector<float> d(nparam, 0.0f);
        float sf2 = 0;
        const std::complex<float> f = hkl_f(tables, radiation, r.h, r.s, sc.at, g, &sf2, std::span<float>(d));
        EXPECT_NEAR(std::abs(f - listed[static_cast<std::size_t>(n - 1)]), 0.0, 1e-5 * (1 + std::abs(f))) << n;
        for (std::size_t k = 0; k < nparam; ++k)
          EXPECT_NEAR(d[k], listed_d[static_cast<std::size_t>(n - 1)][k], 1e-5 * std::abs(d[k]) + 1e-4 * (1 + sf2))
              << n << " parameter " << k + 1;
      }
    }
  }
}

TEST(ListedReflection, RadiationLetterAndTablesThatDoNotFit) {
  structure_factor_tables tables;
  const structure_case sc = structures()[1];  // P 21 21 21
  const space_group_type g = group(sc.symbol);
  reflection_list_type list = box(sc.cl, 1);
  init_calc_strfactors(tables, list, sc.at, g, "XRA");
  ASSERT_FALSE(err_sfac);
  // Only an upper-case N takes the neutron lengths.
  float sf2_lower = 0, sf2_x = 0, sf2_n = 0;
  const float s2 = list.ref[0].s * list.ref[0].s;
  calc_strfactor(tables, "S", "n", 1, s2, sc.at, g, sf2_lower);
  calc_strfactor(tables, "S", "X", 1, s2, sc.at, g, sf2_x);
  calc_strfactor(tables, "S", "N", 1, s2, sc.at, g, sf2_n);
  EXPECT_EQ(sf2_lower, sf2_x);
  EXPECT_NE(sf2_n, sf2_x);

  for (int nn : {0, list.nref + 1}) {
    float sf2 = 7;
    calc_strfactor(tables, "S", "X", nn, s2, sc.at, g, sf2);
    EXPECT_TRUE(err_sfac) << nn;
    EXPECT_EQ(sf2, 0.0f);
  }
  float sf2 = 7;
  atom_list_type fewer = sc.at;
  fewer.atoms.pop_back();
  fewer.natoms = 2;
  calc_strfactor(tables, "S", "X", 1, s2, fewer, g, sf2);
  EXPECT_TRUE(err_sfac);
  EXPECT_EQ(sf2, 0.0f);
}

// ---------------------------------------------------------------- derivatives

TEST(Derivatives, AgainstCentralDifferences) {
  structure_factor_tables tables;
  // Acentric with f'' (every term of the formulas at work), centric (cosines
  // only), off-origin centre.
  const std::vector<structure_case> all = structures();
  for (const structure_case& sc : {all[1], all[0], all[3]}) {
    const space_group_type g = group(sc.symbol);
    atom_list_type at = coded(sc.at);
    init_for(tables, 'X', at);
    const int nparam = 11 * at.natoms;
    const vec3i hs[] = {{{1, 2, 3}}, {{2, -1, 1}}, {{0, 3, 2}}, {{3, 1, -2}}, {{2, 2, 1}}};
    int strong = 0;
    for (const char* mode : {"S", "P"}) {
      for (const vec3i& h : hs) {
        SCOPED_TRACE(std::string(sc.symbol) + " mode " + mode + " h " + std::to_string(h[0]) + std::to_string(h[1]) +
                     std::to_string(h[2]));
        const float s = hs_i(h, sc.cl);
        std::vector<float> d(static_cast<std::size_t>(nparam), 0.0f);
        float sf2 = 0;
        hkl_f(tables, 'X', h, s, at, g, &sf2, std::span<float>(d), mode);
        // An absent or nearly absent reflection has derivatives at the level
        // of rounding, which no difference quotient resolves.
        if (sf2 < 1.0f) continue;
        ++strong;
        std::vector<double> fd(d.size());
        double scale = 0;
        for (int j = 0; j < at.natoms; ++j)
          for (int p = 0; p < 11; ++p) {
            atom_type& a = at.atoms[static_cast<std::size_t>(j)];
            // An isotropic atom's betas are not read; its coefficient
            // derivatives are those of the same atom made anisotropic at 0,
            // with its isotropic factor, which an anisotropic atom does not
            // apply, carried by the occupancy.
            const bool iso = a.thermal_type != "aniso";
            const float keep_occ = a.occ;
            if (p >= 5 && iso) {
              a.thermal_type = "aniso";
              a.occ = keep_occ * std::exp(-a.biso * s * s);
            }
            const double step = p < 3 ? 1e-3 : p == 3 ? 1e-2 : p == 4 ? 1e-2 * a.occ : 2e-5;
            float& v = parameter(a, p);
            const float keep = v;
            float up = 0, down = 0;
            v = keep + static_cast<float>(step);
            hkl_f(tables, 'X', h, s, at, g, &up, std::nullopt, mode);
            v = keep - static_cast<float>(step);
            hkl_f(tables, 'X', h, s, at, g, &down, std::nullopt, mode);
            v = keep;
            if (p >= 5 && iso) {
              a.thermal_type = "isotr";
              a.occ = keep_occ;
            }
            fd[static_cast<std::size_t>(11 * j + p)] = (double(up) - down) / (2 * step);
            scale = std::max(scale, std::abs(fd[static_cast<std::size_t>(11 * j + p)]));
          }
        ASSERT_GT(scale, 0.0);
        for (std::size_t k = 0; k < d.size(); ++k)
          EXPECT_NEAR(d[k], fd[k], 0.02 * std::abs(fd[k]) + 2e-3 * scale) << "parameter " << k + 1;
      }
    }
    EXPECT_GE(strong, 6) << sc.symbol;
  }
}

TEST(Derivatives, CodesMultipliersAndTheCallersArray) {
  structure_factor_tables tables;
  const structure_case sc = structures()[1];
  const space_group_type g = group(sc.symbol);
  atom_list_type at = sc.at;
  init_for(tables, 'N', at);
  const vec3i h{{1, 2, 3}};
  const float s = hs_i(h, sc.cl);

  // Reference: the x derivative of atom 1 alone under code 1.
  at.atoms[0].x_code = {{1, 0, 0}};
  at.atoms[0].x_multiplier = {{1, 0, 0}};
  std::vector<float> ref(1, 0.0f);
  hkl_f(tables, 'N', h, s, at, g, nullptr, std::span<float>(ref));
  ASSERT_NE(ref[0], 0.0f);

  // A negative multiplier of any size flips the sign and nothing else; a zero
  // multiplier counts as positive.
  for (float m : {-0.001f, -5.0f, 0.0f, 3.0f}) {
    at.atoms[0].x_multiplier[0] = m;
    std::vector<float> d(1, 0.0f);
    hkl_f(tables, 'N', h, s, at, g, nullptr, std::span<float>(d));
    EXPECT_EQ(d[0], m < 0 ? -ref[0] : ref[0]) << m;
  }
  at.atoms[0].x_multiplier[0] = 1;

  // Two parameters on one code add; what was in the array stays; code 0 and
  // codes past the end add nothing.
  at.atoms[1].biso_code = 2;
  at.atoms[1].biso_multiplier = 1;
  std::vector<float> single(2, 0.0f);
  hkl_f(tables, 'N', h, s, at, g, nullptr, std::span<float>(single));
  at.atoms[0].occ_code = 2;
  at.atoms[0].occ_multiplier = 1;
  at.atoms[2].biso_code = 9;
  std::vector<float> shared(2, 0.0f), with_occ(2, 0.0f);
  hkl_f(tables, 'N', h, s, at, g, nullptr, std::span<float>(shared));
  at.atoms[1].biso_code = 0;
  hkl_f(tables, 'N', h, s, at, g, nullptr, std::span<float>(with_occ));
  EXPECT_NEAR(shared[1], single[1] + with_occ[1], 1e-5 * std::abs(shared[1]));
  std::vector<float> prefilled = {100.0f, -50.0f};
  hkl_f(tables, 'N', h, s, at, g, nullptr, std::span<float>(prefilled));
  EXPECT_FLOAT_EQ(prefilled[0], 100.0f + ref[0]);
  EXPECT_FLOAT_EQ(prefilled[1], -50.0f + with_occ[1]);

  // The occupancy derivative stays finite at occupancy 0: |F|^2 is then the
  // square of the other atoms' sum, and the central difference gives it.
  at.atoms[0].occ = 0.0f;
  std::vector<float> at_zero(2, 0.0f);
  hkl_f(tables, 'N', h, s, at, g, nullptr, std::span<float>(at_zero));
  float up = 0, down = 0;
  at.atoms[0].occ = 1e-3f;
  hkl_f(tables, 'N', h, s, at, g, &up);
  at.atoms[0].occ = -1e-3f;
  hkl_f(tables, 'N', h, s, at, g, &down);
  ASSERT_TRUE(std::isfinite(at_zero[1]));
  EXPECT_NEAR(at_zero[1], (up - down) / 2e-3, 1e-2 * std::abs(at_zero[1]) + 1e-3);

  // No atoms: nothing at all.
  atom_list_type none;
  init_for(tables, 'N', none);
  std::vector<float> untouched = {1.0f, 2.0f};
  float sf2 = 5;
  std::complex<float> f(3, 3);
  calc_hkl_strfactor(tables, "S", "N", h, s * s, none, g, sf2, std::span<float>(untouched), &f);
  EXPECT_EQ(sf2, 0.0f);
  EXPECT_EQ(f, std::complex<float>(0, 0));
  EXPECT_EQ(untouched, (std::vector<float>{1.0f, 2.0f}));
}

// ---------------------------------------------------------------- Friedel pairs

TEST(ArbitraryReflection, FriedelMeanAndBijvoetPairs) {
  structure_factor_tables tables;
  const structure_case sc = structures()[1];  // acentric
  const space_group_type g = group(sc.symbol);
  const vec3i h{{1, 2, 3}}, mh{{-1, -2, -3}};
  const float s = hs_i(h, sc.cl);

  init_calc_hkl_strfactors(tables, sc.at);  // X-rays without f''
  float p = 0, m = 0, mean = 0;
  const std::complex<float> fp = hkl_f(tables, 'X', h, s, sc.at, g, &p);
  const std::complex<float> fm = hkl_f(tables, 'X', mh, s, sc.at, g, &m);
  EXPECT_NEAR(std::abs(fp - std::conj(fm)), 0.0, 1e-5 * std::abs(fp));
  hkl_f(tables, 'X', h, s, sc.at, g, &mean, std::nullopt, "P");
  EXPECT_NEAR(mean, p, 1e-5 * p);

  init_calc_hkl_strfactors(tables, sc.at, "XRA", cu_ka1);
  hkl_f(tables, 'X', h, s, sc.at, g, &p);
  hkl_f(tables, 'X', mh, s, sc.at, g, &m);
  EXPECT_GT(std::abs(p - m), 1e-3 * p);
  for (const vec3i& k : {h, mh}) {
    for (const char* mode : {"P", "p", "Pairs"}) {
      hkl_f(tables, 'X', k, s, sc.at, g, &mean, std::nullopt, mode);
      EXPECT_NEAR(mean, 0.5 * (p + m), 1e-5 * p) << mode;
    }
  }

  // A centre at the origin makes the neutron F real.
  const structure_case cen = structures()[0];
  const space_group_type gc = group(cen.symbol);
  init_for(tables, 'N', cen.at);
  EXPECT_EQ(hkl_f(tables, 'N', {{1, 2, 3}}, hs_i({{1, 2, 3}}, cen.cl), cen.at, gc).imag(), 0.0f);
}

// ---------------------------------------------------------------- initialisation

TEST(ArbitraryReflection, InitialisationByMode) {
  structure_factor_tables tables;
  const structure_case sc = structures()[2];  // C 2/c: the list tables carry a factor 4
  const space_group_type g = group(sc.symbol);

  init_calc_hkl_strfactors(tables, sc.at);  // no mode: X-rays
  EXPECT_FALSE(err_sfac);
  EXPECT_TRUE(tables.sf_initialized);
  EXPECT_EQ(tables.nspecies, 3);
  EXPECT_EQ(tables.afpp, std::vector<float>(3, 0.0f));  // no wavelength, no f''
  init_calc_hkl_strfactors(tables, sc.at, " ele");
  EXPECT_FALSE(err_sfac);
  EXPECT_EQ(tables.afp, std::vector<float>(3, 0.0f));
  init_calc_hkl_strfactors(tables, sc.at, "NUC");
  EXPECT_FLOAT_EQ(tables.afp[1], fermi("O"));      // stored without the symmetry factor
  init_calc_hkl_strfactors(tables, sc.at, "NEU");  // builds nothing, fails nothing
  EXPECT_FALSE(err_sfac);
  EXPECT_TRUE(tables.sf_initialized);
  EXPECT_EQ(tables.afp, std::vector<float>(3, 0.0f));

  atom_list_type bad = sc.at;
  bad.atoms[1].chem_symbol = "Qq";
  tables.sf_initialized = false;
  init_calc_hkl_strfactors(tables, bad, "NUC");
  EXPECT_TRUE(err_sfac);
  EXPECT_FALSE(tables.sf_initialized);

  // The tables of a list built before are not read with the unscaled
  // lengths left behind: the list is evaluated anew.
  reflection_list_type list = box(sc.cl, 2), again = list;
  structure_factors(tables, sc.at, g, list, "NUC");
  init_calc_hkl_strfactors(tables, sc.at, "NUC");
  structure_factors(tables, sc.at, g, again, "NUC");
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  for (std::size_t i = 0; i < list.ref.size(); ++i) EXPECT_FLOAT_EQ(again.ref[i].f_real, list.ref[i].f_real) << i;

  // A radiation letter the factors were not made for, or other atoms.
  init_calc_hkl_strfactors(tables, sc.at, "NUC");
  float sf2 = 9;
  for (const char* r : {"n", "Q", ""}) {
    calc_hkl_strfactor(tables, "S", r, {{1, 1, 1}}, 0.01f, sc.at, g, sf2);
    EXPECT_TRUE(err_sfac) << r;
    EXPECT_EQ(sf2, 0.0f) << r;
  }
  atom_list_type fewer = sc.at;
  fewer.atoms.pop_back();
  fewer.natoms = 2;
  calc_hkl_strfactor(tables, "S", "N", {{1, 1, 1}}, 0.01f, fewer, g, sf2);
  EXPECT_TRUE(err_sfac);
  EXPECT_EQ(sf2, 0.0f);
}

TEST(ArbitraryReflection, ElectronFactorAtTheOrigin) {
  structure_factor_tables tables;
  const structure_case sc = structures()[1];
  const space_group_type g = group(sc.symbol);
  init_for(tables, 'E', sc.at);
  float sf2 = 9;
  std::complex<float> f(1, 1);
  calc_hkl_strfactor(tables, "S", "E", {{0, 0, 0}}, 0.0f, sc.at, g, sf2, std::nullopt, &f);
  EXPECT_FALSE(err_sfac);
  EXPECT_EQ(f, std::complex<float>(0, 0));
}

// ---------------------------------------------------------------- general scattering vector

namespace {

// The direct sum for real indices.
std::complex<double> direct_real(const vec3d& h, double sn, const atom_list_type& at, const space_group_type& g,
                                 const std::function<std::complex<double>(int)>& f) {
  std::complex<double> total = 0.0;
  for (int j = 0; j < at.natoms; ++j) {
    const atom_type& a = at.atoms[static_cast<std::size_t>(j)];
    std::complex<double> orbit = 0.0;
    for (const sym_oper_type& op : g.operators) {
      double phase = 0.0;
      vec3d hr{};
      for (int c = 0; c < 3; ++c) {
        double xc = op.translation[c];
        for (int d = 0; d < 3; ++d) xc += op.rotation(c, d) * double(a.x[d]);
        phase += h[c] * xc;
        for (int d = 0; d < 3; ++d) hr[c] += h[d] * op.rotation(d, c);
      }
      double t = 1.0;
      if (a.thermal_type == "aniso") {
        const auto& b = a.u;
        t = std::exp(-(b[0] * hr[0] * hr[0] + b[1] * hr[1] * hr[1] + b[2] * hr[2] * hr[2] + 2 * b[3] * hr[0] * hr[1] +
                       2 * b[4] * hr[0] * hr[2] + 2 * b[5] * hr[1] * hr[2]));
      }
      orbit += t * std::polar(1.0, 2.0 * M_PI * phase);
    }
    // An anisotropic atom's displacement is its betas alone.
    const double biso = a.thermal_type == "aniso" ? 0.0 : double(a.biso);
    total += f(j) * double(a.occ) * std::exp(-biso * sn) * orbit;
  }
  return total;
}

}  // namespace

TEST(GeneralScatteringVector, ThreeRadiationsAgainstTheDirectSum) {
  const std::vector<structure_case> all = structures();
  struct vector_case {
    int structure;
    vec3f h;
  };
  // Integral vectors in every structure (the origin and centring absences
  // included); non-integral ones where the operators' translations are
  // unambiguous (primitive, no centre).
  std::vector<vector_case> cases;
  for (int i = 0; i < 4; ++i)
    for (const vec3f& h : {vec3f{{0, 0, 0}}, vec3f{{1, 0, 0}}, vec3f{{1, 1, 0}}, vec3f{{2, -1, 3}}, vec3f{{0, 3, 1}}})
      cases.push_back({i, h});
  cases.push_back({1, {{0.5f, 0.25f, 1.3f}}});
  cases.push_back({1, {{-1.1f, 2.0f, 0.4f}}});

  for (const vector_case& vc : cases) {
    const structure_case& sc = all[static_cast<std::size_t>(vc.structure)];
    SCOPED_TRACE(std::string(sc.symbol) + " " + std::to_string(vc.h[0]) + " " + std::to_string(vc.h[1]) + " " +
                 std::to_string(vc.h[2]));
    const space_group_type g = group(sc.symbol);
    atom_list_type at = sc.at;
    scattering_species_type sp;
    bool ok = false;
    std::string message;
    set_form_factors_options o;
    o.lambda = cu_ka1;
    set_form_factors(at, sp, ok, message, o);
    ASSERT_TRUE(ok) << message;
    sp.b_imag[0] = 0.25f;  // an absorbing species, as user values may give

    const vec3d hd{{vc.h[0], vc.h[1], vc.h[2]}};
    const cell_type& cl = sc.cl;
    double sn = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sn += hd[i] * cl.GR(i, j) * hd[j];
    sn /= 4;
    const auto sp_of = [&](int j) { return static_cast<std::size_t>(at.atoms[static_cast<std::size_t>(j)].species_index[0] - 1); };
    const auto f0 = [&](int j) { return f0_of(sp.xray_coeff[sp_of(j)], std::sqrt(sn)); };
    const std::complex<double> wn =
        direct_real(hd, sn, at, g, [&](int j) { return std::complex<double>(sp.b_real[sp_of(j)], sp.b_imag[sp_of(j)]); });
    const std::complex<double> wx = direct_real(
        hd, sn, at, g, [&](int j) { return std::complex<double>(f0(j) + sp.d_fp[sp_of(j)], sp.d_fpp[sp_of(j)]); });
    const std::complex<double> we =
        direct_real(hd, sn, at, g, [&](int j) { return std::complex<double>(sp.xray_coeff[sp_of(j)].z - f0(j)); });

    std::complex<float> fn, fx, fe;
    calc_general_strfactor(vc.h, static_cast<float>(sn), at, g, sp, fn, fx, fe);
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    const double scale = static_cast<double>(g.multiplicity) * 30.0;
    EXPECT_NEAR(std::abs(std::complex<double>(fn) - wn), 0.0, 2e-6 * scale) << fn << " " << wn;
    EXPECT_NEAR(std::abs(std::complex<double>(fx) - wx), 0.0, 2e-5 * scale) << fx << " " << wx;
    EXPECT_NEAR(std::abs(std::complex<double>(fe) - we), 0.0, 2e-5 * scale) << fe << " " << we;
  }
}

TEST(GeneralScatteringVector, EmptyListAndForeignSpecies) {
  const structure_case sc = structures()[0];
  const space_group_type g = group(sc.symbol);
  scattering_species_type sp;
  std::complex<float> fn(1, 1), fx(1, 1), fe(1, 1);
  calc_general_strfactor({{1, 2, 3}}, 0.1f, atom_list_type{}, g, sp, fn, fx, fe);
  EXPECT_FALSE(err_sfac);
  EXPECT_EQ(fn + fx + fe, std::complex<float>(0, 0));
  // Species not built for these atoms: an error, not a read past the record.
  fn = fx = fe = {1, 1};
  calc_general_strfactor({{1, 2, 3}}, 0.1f, sc.at, g, sp, fn, fx, fe);
  EXPECT_TRUE(err_sfac);
  EXPECT_EQ(fn + fx + fe, std::complex<float>(0, 0));
}
