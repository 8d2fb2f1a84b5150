// The lanes behind the temperature-factor and phase-sum tables against the
// plain one-atom loops they replace (temperature_factor, sum_phases: the C
// library's exp, cos and sin of the single-precision arguments) and against
// a direct sum in double: the phases to the bit, each function within an
// ulp or two of float, each entry of th within a few of the loop's and each
// of ajh and bjh within the error bound of its path of the direct sum, and
// the structure factors of a list within 1e-5 of the largest; in every
// path of the kernels this processor runs, each in turn. Each width is one
// source for every target, so that a processor with AVX2 runs the body of
// sixteen lanes an AVX-512 processor runs, in pairs of eight.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sf_test_util.hpp"
#include "vorx/structure_factors/sf_detail.hpp"

namespace {

using namespace sfac_test;
using namespace vorx::sfac_detail;

// |v - ref| in units of the last place of a float of ref's size (the
// subnormals' spacing below the normal floats).
double ulps(double v, double ref) {
  int e = 0;
  std::frexp(std::max(std::fabs(ref), 0x1p-126), &e);
  return std::fabs(v - ref) / std::ldexp(1.0, e - 24);
}

using path = sf_kernel_path;

// The paths of the kernels this processor runs: the one-atom loops, and
// the lanes of each width and target it has.
std::vector<path> paths_here() {
  std::vector<path> paths;
  for (const path p : sf_kernel_paths())
    if (sf_kernel_runs_here(p)) paths.push_back(p);
  return paths;
}
std::vector<path> lanes_here() {
  std::vector<path> paths = paths_here();
  paths.erase(std::remove(paths.begin(), paths.end(), path::one_atom_loops), paths.end());
  return paths;
}
std::string name_of(path p) { return std::string(sf_kernel_name(p)); }

// The path's name on every failure in the scope.
struct path_scope {
  ::testing::ScopedTrace trace;
  explicit path_scope(path p) : trace(__FILE__, __LINE__, name_of(p)) {}
};

// Which paths this run holds to the checks below, and which it cannot run
// here; a processor with AVX2 runs both widths.
TEST(SfacKernels, PathsOfThisProcessor) {
  for (const path p : sf_kernel_paths())
    std::printf("structure-factor kernels: %-36s %s\n", name_of(p).c_str(),
                sf_kernel_runs_here(p) ? "run by these tests" : "not run: this processor lacks it");
  EXPECT_TRUE(sf_kernel_runs_here(sf_machine_kernels()));
  EXPECT_EQ(sf_kernel_runs_here(path::avx2_8_lanes), sf_kernel_runs_here(path::avx2_16_lanes));
  if (sf_kernel_runs_here(path::avx512_16_lanes)) {
    EXPECT_EQ(sf_machine_kernels(), path::avx512_16_lanes);
  }
  structure_factor_tables tables;
  EXPECT_EQ(tables.kernels, sf_machine_kernels());
}

// Cosines and sines of arguments across the reduction's range (uniform at
// several scales, and the floats nearest to multiples of pi/2, where the
// values pass through zero), exponentials from where they are zero in
// float to where they overflow, against the library in double.
TEST(SfacKernels, LaneFunctionsWithinAnUlpOrTwoOfTheLibrary) {
  if (lanes_here().empty()) GTEST_SKIP() << "no AVX2 and FMA on this machine";
  std::mt19937 gen(5);
  std::vector<float> trig;
  for (const float scale : {1.0f, 10.0f, 300.0f, 5000.0f, 65000.0f}) {
    std::uniform_real_distribution<float> u(-scale, scale);
    for (int i = 0; i < 100000; ++i) trig.push_back(u(gen));
  }
  for (int k = -41000; k <= 41000; k += 7) trig.push_back(static_cast<float>(k * (M_PI / 2)));
  trig.push_back(0.0f);
  std::vector<float> expo;
  std::uniform_real_distribution<float> e(-106.0f, 88.7f), near0(-0.4f, 0.4f);
  for (int i = 0; i < 200000; ++i) expo.push_back(e(gen));
  for (int i = 0; i < 50000; ++i) expo.push_back(near0(gen));
  expo.resize(trig.size(), 0.0f);
  trig.resize(trig.size() / 8 * 8);
  expo.resize(trig.size());

  const std::size_t n = trig.size();
  for (const path w : lanes_here()) {
    const path_scope scope(w);
    std::vector<float> alone(n), c(n), s(n), ex(n), dummy(n);
    ASSERT_TRUE(lane_functions(w, trig, alone.data(), c.data(), s.data(), dummy.data()));
    ASSERT_TRUE(lane_functions(w, expo, dummy.data(), dummy.data(), dummy.data(), ex.data()));
    double worst_alone = 0, worst_c = 0, worst_s = 0, worst_e = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = trig[i];
      worst_alone = std::max(worst_alone, ulps(alone[i], std::cos(x)));
      worst_c = std::max(worst_c, ulps(c[i], std::cos(x)));
      worst_s = std::max(worst_s, ulps(s[i], std::sin(x)));
      worst_e = std::max(worst_e, ulps(ex[i], std::exp(double{expo[i]})));
    }
    // The cosine alone comes from sin r over a half period, r up to pi/2,
    // whose roundings count most where the value nears 1 and its ulp halves.
    EXPECT_LE(worst_alone, 3.0);
    EXPECT_LE(worst_c, 2.0);
    EXPECT_LE(worst_s, 2.0);
    EXPECT_LE(worst_e, 2.0);

    // The ends of the exponential: zero, infinity and NaN pass through.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> ends{-inf, -200.0f, -103.5f, 0.0f, 88.0f, 89.5f, inf, nan};
    std::vector<float> end_exp(8);
    ASSERT_TRUE(lane_functions(w, ends, dummy.data(), dummy.data(), dummy.data(), end_exp.data()));
    EXPECT_EQ(end_exp[0], 0.0f);
    EXPECT_EQ(end_exp[1], 0.0f);
    EXPECT_LE(ulps(end_exp[2], std::exp(-103.5)), 1.0);
    EXPECT_EQ(end_exp[3], 1.0f);
    EXPECT_LE(ulps(end_exp[4], std::exp(88.0)), 2.0);
    EXPECT_EQ(end_exp[5], inf);
    EXPECT_EQ(end_exp[6], inf);
    EXPECT_TRUE(std::isnan(end_exp[7]));
  }
}

// The phase of the lanes is the one-atom loop's to the bit: the bracket
// summed in single precision, times 2 pi in double, narrowed.
TEST(SfacKernels, LanePhasesAreTheOneAtomLoopsBits) {
  if (lanes_here().empty()) GTEST_SKIP() << "no AVX2 and FMA on this machine";
  for (const path w : lanes_here()) {
    const path_scope scope(w);
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> hi(-80, 80);
    std::uniform_real_distribution<float> u(-1.5f, 1.5f), tu(-40.0f, 40.0f);
    constexpr std::size_t n = 64;
    std::vector<float> x0(n), x1(n), x2(n), phi(n);
    int mismatches = 0;
    for (int trial = 0; trial < 20000; ++trial) {
      const vec3f h{{static_cast<float>(hi(gen)), static_cast<float>(hi(gen)), static_cast<float>(hi(gen))}};
      const float t = tu(gen);
      for (std::size_t i = 0; i < n; ++i) {
        x0[i] = u(gen);
        x1[i] = u(gen);
        x2[i] = u(gen);
      }
      ASSERT_TRUE(lane_phases(w, h, t, x0, x1, x2, phi.data()));
      for (std::size_t i = 0; i < n; ++i) {
        const float bracket = (h[0] * x0[i] + h[1] * x1[i]) + h[2] * x2[i] + t;
        const auto plain = static_cast<float>(6.283185307179586 * static_cast<double>(bracket));
        mismatches += std::bit_cast<uint32_t>(plain) != std::bit_cast<uint32_t>(phi[i]);
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// The lanes form the product with 2 pi in single precision and leave to
// the double product the lanes where a rounding boundary of float lies
// within the error of theirs: brackets whose product in double lies within
// 2^-44 of it from a midpoint between floats, from the floats of [1, 8)
// (some 45, a few within the lanes' own error), zeros of both signs and
// tiny brackets, as h = (1, 0, 0) makes them of x0, give the double
// product's bits.
TEST(SfacKernels, LanePhasesAtTheRoundingBoundaries) {
  if (lanes_here().empty()) GTEST_SKIP() << "no AVX2 and FMA on this machine";
  const double two_pi = 6.283185307179586;
  std::vector<float> hard;
  for (uint32_t bits = std::bit_cast<uint32_t>(1.0f); bits < std::bit_cast<uint32_t>(8.0f); ++bits) {
    const float b = std::bit_cast<float>(bits);
    const double d = two_pi * static_cast<double>(b);  // from 2 pi to 16 pi
    // d in units of the last place of a float of its size
    const double ulps = d * (d < 8.0 ? 0x1p21 : d < 16.0 ? 0x1p20 : d < 32.0 ? 0x1p19 : 0x1p18);
    if (std::fabs(ulps - std::floor(ulps) - 0.5) < 0x1p-20) hard.push_back(b);
  }
  ASSERT_GT(hard.size(), 20u);
  const std::size_t found = hard.size();
  for (std::size_t i = 0; i < found; ++i) hard.push_back(-hard[i]);
  for (const float b : {0.0f, -0.0f, 0x1p-149f, -0x1p-140f, 0x1p-126f, 1e-30f}) hard.push_back(b);
  hard.resize((hard.size() + 15) / 16 * 16, 1.5f);
  const std::vector<float> zeros(hard.size(), 0.0f);
  std::vector<float> phi(hard.size());
  for (const path w : lanes_here()) {
    const path_scope scope(w);
    ASSERT_TRUE(lane_phases(w, {{1.0f, 0.0f, 0.0f}}, 0.0f, hard, zeros, zeros, phi.data()));
    int mismatches = 0;
    for (std::size_t i = 0; i < hard.size(); ++i) {
      const float bracket = (1.0f * hard[i] + 0.0f * 0.0f) + 0.0f * 0.0f + 0.0f;
      const auto plain = static_cast<float>(two_pi * static_cast<double>(bracket));
      if (std::bit_cast<uint32_t>(plain) != std::bit_cast<uint32_t>(phi[i]) && ++mismatches < 5)
        ADD_FAILURE() << "bracket " << hard[i] << ": " << phi[i] << " / " << plain;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

struct random_structure {
  space_group_type g;
  atom_list_type at;
  reflection_list_type list;
};

// natoms atoms at random positions, every third anisotropic (positive
// betas), and the first nref reflections of an index box with their s; the
// last few with indices so large that the phases leave the lanes'
// reduction, and before them one whose phases stay within it but whose
// h beta h takes some anisotropic factors below the normal floats.
random_structure make(std::string_view symbol, int32_t natoms, int32_t nref) {
  random_structure st;
  st.g = group(symbol);
  const cell_type cl = cell(9.3f, 11.1f, 13.7f);
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> u(-0.2f, 1.2f), b(0.1f, 4.0f), beta(0.0005f, 0.006f);
  const char* const elements[] = {"C", "O", "N", "Fe", "H"};
  std::vector<atom_type> list;
  for (int32_t j = 0; j < natoms; ++j) {
    atom_type a = atom(elements[j % 5], elements[j % 5], {{u(gen), u(gen), u(gen)}}, 0.5f + 0.5f * u(gen), b(gen));
    if (j % 3 == 0) {
      a.thermal_type = "aniso";
      a.u = {beta(gen), beta(gen), beta(gen), 0.1f * beta(gen), -0.1f * beta(gen), 0.1f * beta(gen)};
    }
    list.push_back(a);
  }
  st.at = atoms(std::move(list));
  const int n = 17;
  std::vector<reflection_type> r;
  for (int h = -n; h <= n && static_cast<int32_t>(r.size()) < nref - 4; ++h)
    for (int k = -n; k <= n && static_cast<int32_t>(r.size()) < nref - 4; ++k)
      for (int l = -n; l <= n && static_cast<int32_t>(r.size()) < nref - 4; ++l)
        if (h != 0 || k != 0 || l != 0) r.push_back(refl({{h, k, l}}, hs_i({{h, k, l}}, cl)));
  r.push_back(refl({{120, -100, 80}}, hs_i({{120, -100, 80}}, cl)));
  for (const vec3i h : {vec3i{{20001, 3, -7}}, vec3i{{-1, 40003, 2}}, vec3i{{5, 6, 90001}}})
    r.push_back(refl(h, 0.5f));
  st.list = list_of(std::move(r));
  return st;
}

// Half an ulp of 1 in single precision.
constexpr double half_ulp = 0x1p-24;

// One atom's entries of ajh and bjh summed in double from the phases in
// double (h R x + h.t, with the operators' own translations), and the
// bounds of the error of each path's single-precision sum:
// - from the tables of exp(2 pi i n x): each of the three axes' factors and
//   the translation's is within half an ulp of 1 in each part, and each
//   term takes some twelve roundings more (the complex products, or the
//   shared product's coefficients, each a sum over the operators of values
//   up to 1): 24 half-ulps of 1 a term, and the running sum's roundings, a
//   half-ulp of each partial sum (up to nops);
// - from the phases in single precision: the bracket's three roundings
//   and the product with 2 pi, each a half-ulp of the bracket's bound
//   |h1'| |x1| + |h2'| |x2| + |h3'| |x3| + |h.t| (times 2 pi), and the
//   cosine's three ulps;
// and for an anisotropic atom, both, the factor's error: the quadratic
// form summed in single precision (a few half-ulps of the sum of its terms'
// magnitudes) and the exponential's two ulps, times the factor, or the
// subnormals' spacing where that is more.
struct direct_entry {
  double a = 0.0, b = 0.0, products = 0.0, phases = 0.0;
};

direct_entry direct_sum(const rotated_index_type* hr, const vec3i& h, const std::vector<sym_oper_type>& ops,
                        const atom_type& atom, const adp6* beta) {
  direct_entry d;
  const auto nops = static_cast<double>(ops.size());
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const vec3i& r = hr[k].h;
    double ht = 0.0, hx = 0.0, bound = 0.0;
    for (int c = 0; c < 3; ++c) {
      ht += h[c] * double{ops[k].translation[c]};
      hx += r[c] * double{atom.x[c]};
      bound += std::fabs(double(r[c])) * std::fabs(double{atom.x[c]});
    }
    bound += std::fabs(ht);
    double tf = 1.0, factor_error = 0.0;
    if (beta) {
      const adp6& bt = *beta;
      const double terms[6] = {bt[0] * double(r[0]) * r[0], bt[1] * double(r[1]) * r[1], bt[2] * double(r[2]) * r[2],
                               2 * bt[3] * double(r[0]) * r[1], 2 * bt[4] * double(r[0]) * r[2],
                               2 * bt[5] * double(r[1]) * r[2]};
      double q = 0.0, magnitude = 0.0;
      for (const double t : terms) {
        q += t;
        magnitude += std::fabs(t);
      }
      tf = std::exp(-q);
      // (and where the factor falls below the normal floats, a few of the
      // subnormals' spacing)
      factor_error = tf * (8.0 * magnitude + 4.0) * half_ulp + 8.0 * 0x1p-149;
    }
    const double phase = two_pi * (hx + ht);
    d.a += tf * std::cos(phase);
    d.b += tf * std::sin(phase);
    d.products += tf * (24.0 + nops) * half_ulp + factor_error;
    d.phases += tf * (8.0 * two_pi * bound + 8.0) * half_ulp + factor_error;
  }
  return d;
}

// Every entry of th within 3 ulps of the plain loop's; every entry of ajh
// and bjh within the bound of its path (direct_sum) of the direct sum in
// double: the phases' for the one-atom loops and for the rows whose
// indices pass max_turn_index, the tables' for the others. Some atoms here
// have displacements so large that the temperature factors of the outer
// reflections fall below the normal floats or to zero. Returns the count
// of subnormal temperature factors; worst, where given, the largest error
// of a tabled entry over its bound.
std::ptrdiff_t check_against_direct(random_structure st, path kernels, double* worst = nullptr,
                                    bool broad_displacements = true) {
  if (broad_displacements)
    for (std::size_t j = 1; j < st.at.atoms.size(); j += 7) st.at.atoms[j].biso = 20.0f * static_cast<float>(j);
  structure_factor_tables tables;
  tables.kernels = kernels;
  init_structure_factors(tables, st.list, st.at, st.g, "NUC");
  EXPECT_FALSE(err_sfac) << err_sfac_mess;
  calc_table_th(tables, st.list, st.at);
  calc_table_ab(tables, st.list, st.at, st.g);
  EXPECT_FALSE(err_sfac) << err_sfac_mess;

  const bool with_sine = st.g.centre_flag != 2;
  const auto na = static_cast<std::size_t>(st.at.natoms);
  const auto nops = static_cast<std::size_t>(sfac_operator_count(st.g));
  std::vector<sym_oper_type> ops;
  table_operators(st.g, ops);
  EXPECT_EQ(ops.size(), nops);
  const std::vector<const adp6*> betas = atom_betas(st.at.atoms);
  int bad = 0, sines = 0;
  std::ptrdiff_t subnormal = 0;
  for (std::size_t i = 0; i < st.list.ref.size() && bad < 10; ++i) {
    const reflection_type& ref = st.list.ref[i];
    const rotated_index_type* hr = tables.hr.data() + i * nops;
    bool tabled = kernels != path::one_atom_loops;
    for (int c = 0; c < 3; ++c) tabled = tabled && std::abs(ref.h[c]) <= max_turn_index;
    for (std::size_t k = 0; k < nops; ++k)
      for (int c = 0; c < 3; ++c) tabled = tabled && std::abs(hr[k].h[c]) <= max_turn_index;
    for (std::size_t j = 0; j < na; ++j) {
      const atom_type& a = st.at.atoms[j];
      const float t = temperature_factor(a, ref.s * ref.s);
      const direct_entry d = direct_sum(hr, ref.h, ops, a, betas[j]);
      const double bound = tabled ? d.products : d.phases;
      const std::size_t e = i * na + j;
      subnormal += tables.th[e] > 0.0f && !std::isnormal(tables.th[e]);
      const double off = std::max(std::fabs(tables.ajh[e] - d.a), with_sine ? std::fabs(tables.bjh[e] - d.b) : 0.0);
      if (tabled && worst) *worst = std::max(*worst, off / bound);
      if (ulps(tables.th[e], t) > 3.0 || !(off <= bound)) {
        ADD_FAILURE() << "reflection " << i << " (" << ref.h[0] << " " << ref.h[1] << " " << ref.h[2] << ") atom "
                      << j << ": th " << tables.th[e] << " / " << t << ", ajh " << tables.ajh[e] << " / " << d.a
                      << ", bjh " << tables.bjh[e] << " / " << d.b << ", bound " << bound;
        ++bad;
      }
      sines += tables.bjh[e] != 0.0f;
    }
  }
  if (!with_sine) {
    EXPECT_EQ(sines, 0);
  }
  return subnormal;
}

TEST(SfacKernels, FullSizeAcentricWithSines) {
  for (const path w : lanes_here()) {
    const path_scope scope(w);
    EXPECT_GT(check_against_direct(make("P 21 21 21", 100, 40000), w), 0);
  }
}

// 100 atoms end in a short block of sixteen lanes, 13 pad one out, 40 fill
// two and a short one exactly.
TEST(SfacKernels, CentreAtTheOriginAndPartialBlocks) {
  for (const path w : lanes_here()) {
    const path_scope scope(w);
    EXPECT_GT(check_against_direct(make("P 1 21/c 1", 100, 40000), w), 0);
  }
  for (const path w : paths_here()) {
    const path_scope scope(w);
    for (const int32_t natoms : {13, 40}) check_against_direct(make("P 1 21/c 1", natoms, 3000), w);
  }
}

// Indices up to 60 of either sign, on the axes and in general, and the
// ends of the tables (max_turn_index itself, and one past it, which takes
// the phases); atoms on and next to 0, 1/2 and 1 and outside the cell; in
// groups whose operators' indices differ only in sign (one shared product,
// or two), whose operators permute the indices (none shared), with
// translations of 1/4, 1/3 and 1/6 (not exact in float), and with the centre
// off the origin. Every path of the machine; the tabled entries' largest
// error over their bound, reported, stays below 1 with room.
TEST(SfacKernels, LargeIndicesSpecialPositionsAndTableEnds) {
  const char* const symbols[] = {"P 1 21/c 1", "P 21 21 21", "P n n n:1", "P 43 21 2",
                                 "P 61 2 2",   "P -3 1 m",   "F d -3 m:2"};
  const float near[] = {0.0f, 0x1p-24f, 0.5f, 0.5f - 0x1p-25f, 1.0f, 1.0f - 0x1p-24f, -0.125f, 0.3333333f};
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> index(-60, 60);
  std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
  for (const char* symbol : symbols) {
    SCOPED_TRACE(symbol);
    random_structure st;
    st.g = group(symbol);
    const cell_type cl = cell(9.3f, 11.1f, 13.7f);
    std::vector<atom_type> list;
    for (std::size_t j = 0; j < 37; ++j) {
      vec3f x{{near[j % 8], near[(j / 8 + j) % 8], coordinate(gen)}};
      if (j >= 24) x = {{coordinate(gen), coordinate(gen), coordinate(gen)}};
      atom_type a = atom("C", "C", x, 1.0f, 0.3f);
      if (j % 4 == 1) {
        a.thermal_type = "aniso";
        a.u = {0.001f, 0.0015f, 0.0008f, 0.0001f, -0.00005f, 0.0002f};
      }
      list.push_back(a);
    }
    st.at = atoms(std::move(list));
    std::vector<reflection_type> r;
    for (const vec3i h : {vec3i{{60, 0, 0}}, vec3i{{-60, 0, 0}}, vec3i{{0, 60, 0}}, vec3i{{0, 0, -60}},
                          vec3i{{60, 60, 60}}, vec3i{{-60, -60, -60}}, vec3i{{60, -60, 1}}, vec3i{{1, 0, 0}},
                          vec3i{{0, 0, 1}}, vec3i{{-1, -1, -1}}})
      r.push_back(refl(h, 0.3f));
    for (int i = 0; i < 400; ++i) r.push_back(refl({{index(gen), index(gen), index(gen)}}, 0.3f));
    // (h R stays within the tables for max_turn_index / 2 in every group here.)
    r.push_back(refl({{max_turn_index / 2, -max_turn_index / 2, 7}}, 0.5f));
    r.push_back(refl({{max_turn_index, 0, 0}}, 0.5f));
    r.push_back(refl({{0, max_turn_index + 1, 0}}, 0.5f));
    st.list = list_of(std::move(r));
    for (const path w : paths_here()) {
      const path_scope scope(w);
      double worst = 0.0;
      check_against_direct(st, w, &worst, false);
      if (w != path::one_atom_loops) {
        EXPECT_LT(worst, 0.5);
        std::printf("%-12s %-36s largest error of a tabled entry over its bound: %.3f\n", symbol,
                    name_of(w).c_str(), worst);
      }
    }
  }
}

// The structure factors of a list, summed from each row of the tables as
// the row is formed: the bits of sum_ab (sum_ab_neutnuc) over the tables
// left, in this path and in every other, and within 1e-5 of the largest
// |F| of the plain one-atom loops' tables summed atom by atom, in both
// radiations (X-rays with f''), with and without sines, with lattice
// absences (C 2/c) and partial blocks of lanes.
TEST(SfacKernels, SumsOfTheListAgainstThePlainLoops) {
  const auto same_bits = [](const reflection_type& r, const reflection_type& q) {
    return std::bit_cast<uint32_t>(r.f_real) == std::bit_cast<uint32_t>(q.f_real) &&
           std::bit_cast<uint32_t>(r.f_imag) == std::bit_cast<uint32_t>(q.f_imag) &&
           std::bit_cast<uint32_t>(r.f_calc) == std::bit_cast<uint32_t>(q.f_calc) &&
           std::bit_cast<uint32_t>(r.phase) == std::bit_cast<uint32_t>(q.phase);
  };
  for (const path w : paths_here())
    for (const char* symbol : {"C 1 2/c 1", "P 21 21 21"})
      for (const char* mode : {"NUC", "XRA"}) {
        const path_scope scope(w);
        SCOPED_TRACE(std::string(symbol) + " " + mode);
        random_structure st = make(symbol, 13, 1403);
        structure_factor_tables tables;
        tables.kernels = w;
        init_structure_factors(tables, st.list, st.at, st.g, mode, 1.54059f);
        ASSERT_FALSE(err_sfac) << err_sfac_mess;
        structure_factors(tables, st.at, st.g, st.list, mode, 1.54059f);
        ASSERT_FALSE(err_sfac) << err_sfac_mess;
        const bool nuclear = std::string_view(mode) == "NUC";
        const bool centric = st.g.centre_flag == 2;
        const auto summed = [&](path in) {
          tables.kernels = in;
          reflection_list_type again = st.list;
          if (nuclear)
            sum_ab_neutnuc(tables, again, st.at.natoms, st.g.centre_flag);
          else
            sum_ab(tables, again, st.at.natoms, st.g.centre_flag);
          EXPECT_FALSE(err_sfac) << err_sfac_mess;
          tables.kernels = w;
          return again;
        };
        const reflection_list_type again = summed(w);
        for (const path other : paths_here()) {
          const reflection_list_type there = summed(other);
          for (std::size_t j = 0; j < there.ref.size(); ++j)
            EXPECT_TRUE(same_bits(there.ref[j], again.ref[j])) << name_of(other) << ", reflection " << j;
        }

        const std::size_t na = st.at.atoms.size();
        const int32_t nops = sfac_operator_count(st.g);
        const std::vector<const adp6*> betas = atom_betas(st.at.atoms);
        reflection_ops ops;
        std::vector<float> pa(st.list.ref.size()), pb(st.list.ref.size());
        float largest = 0.0f;
        int absent = 0, changed = 0;
        for (std::size_t j = 0; j < st.list.ref.size(); ++j) {
          const reflection_type& r = st.list.ref[j];
          changed += !same_bits(r, again.ref[j]);
          if (tables.lattice_absent[j]) {
            ++absent;
            EXPECT_EQ(r.f_calc, 0.0f);
            continue;
          }
          ops.load(tables, j, nops);
          float a = 0.0f, b = 0.0f;
          for (std::size_t i = 0; i < na; ++i) {
            const float t = temperature_factor(st.at.atoms[i], r.s * r.s);
            const phase_sums p = sum_phases(ops, st.at.atoms[i].x, betas[i], !centric);
            if (nuclear) {
              a += tables.afp[i] * t * p.a;
              b += tables.afp[i] * t * p.b;
            } else {
              const float f = tables.af0[j * na + i], fpp = tables.afpp[i];
              a += centric ? f * t * p.a : t * (f * p.a - fpp * p.b);
              b += centric ? fpp * t * p.a : t * (f * p.b + fpp * p.a);
            }
          }
          pa[j] = a;
          pb[j] = b;
          largest = std::max(largest, std::hypot(a, b));
        }
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(absent > 0, st.g.centring_count > 1);
        int off = 0;
        for (std::size_t j = 0; j < st.list.ref.size(); ++j) {
          const reflection_type& r = st.list.ref[j];
          if (std::fabs(r.f_real - pa[j]) > 1e-5f * largest || std::fabs(r.f_imag - pb[j]) > 1e-5f * largest)
            if (++off < 5)
              ADD_FAILURE() << "reflection " << j << ": " << r.f_real << " " << r.f_imag << " / " << pa[j] << " "
                            << pb[j];
        }
        EXPECT_EQ(off, 0);
      }
}

// Each row of th, ajh and bjh formed in a job of its own (whose operators
// and products are the first and only ones it prepares) has the bits of
// the same row formed in the run of the whole list, where each row's are
// prepared while the one before is formed: with sines and without, the
// operators' indices sharing their products along different axes as h or
// l is zero or not, with and without anisotropic atoms, and the rows past
// the tables and past the reduction at the end of the list.
TEST(SfacKernels, RowsFormedAloneHaveTheListsBits) {
  for (const path w : lanes_here())
    for (const char* symbol : {"P 1 21/c 1", "P 21 21 21"})
      for (const bool aniso : {false, true}) {
        const path_scope scope(w);
        SCOPED_TRACE(std::string(symbol) + (aniso ? " anisotropic" : " isotropic"));
        random_structure st = make(symbol, 37, 1500);
        if (!aniso)
          for (atom_type& a : st.at.atoms) a.thermal_type = "";
        structure_factor_tables tables;
        tables.kernels = w;
        init_structure_factors(tables, st.list, st.at, st.g, "NUC");
        ASSERT_FALSE(err_sfac) << err_sfac_mess;
        const auto nref = static_cast<int32_t>(st.list.ref.size());
        std::vector<const adp6*> betas;
        std::vector<sym_oper_type> operators;
        table_rows job = whole_list_rows(tables, st.list, st.at, st.g, nref, st.at.natoms,
                                         sfac_operator_count(st.g), betas, operators);
        ASSERT_EQ(job.operators.size(), static_cast<std::size_t>(job.nops));
        const std::size_t cells = st.at.atoms.size() * static_cast<std::size_t>(nref);
        const auto formed = [&](int32_t first, int32_t count, std::vector<float> (&out)[3]) {
          job.first = first;
          job.count = count;
          job.th = out[0].data();
          job.ajh = out[1].data();
          job.bjh = out[2].data();
          fill_tables(job);
        };
        std::vector<float> whole[3], alone[3];
        for (int t = 0; t < 3; ++t) {
          whole[t].assign(cells, -1.0f);
          alone[t].assign(cells, -2.0f);
        }
        formed(0, nref, whole);
        for (int32_t i = 0; i < nref; ++i) formed(i, 1, alone);
        for (int t = 0; t < 3; ++t)
          EXPECT_EQ(std::memcmp(whole[t].data(), alone[t].data(), cells * sizeof(float)), 0) << "table " << t;
        if (std::string_view(symbol) == "P 21 21 21") {
          EXPECT_NE(std::count(whole[2].begin(), whole[2].end(), 0.0f), static_cast<std::ptrdiff_t>(cells));
        }
      }
}

// The same list evaluated twice gives the same bits.
TEST(SfacKernels, SameBitsFromRunToRun) {
  for (const path w : paths_here()) {
    const path_scope scope(w);
    random_structure st = make("P 21 21 21", 37, 2000);
    structure_factor_tables tables;
    tables.kernels = w;
    init_structure_factors(tables, st.list, st.at, st.g, "XRA", 1.54059f);
    structure_factors(tables, st.at, st.g, st.list, "XRA", 1.54059f);
    const reflection_list_type first = st.list;
    const std::vector<float> ajh(tables.ajh.begin(), tables.ajh.end()), th(tables.th.begin(), tables.th.end());
    structure_factors(tables, st.at, st.g, st.list, "XRA", 1.54059f);
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    EXPECT_TRUE(std::equal(ajh.begin(), ajh.end(), tables.ajh.begin()));
    EXPECT_TRUE(std::equal(th.begin(), th.end(), tables.th.begin()));
    for (std::size_t j = 0; j < st.list.ref.size(); ++j) {
      EXPECT_EQ(std::bit_cast<uint32_t>(first.ref[j].f_real), std::bit_cast<uint32_t>(st.list.ref[j].f_real));
      EXPECT_EQ(std::bit_cast<uint32_t>(first.ref[j].f_imag), std::bit_cast<uint32_t>(st.list.ref[j].f_imag));
    }
  }
}

}  // namespace

// The phase of A + iB in degrees, 0 up to 360: the angle of the point in
// each quadrant and on each axis, the signed zeros as atan2 has them, and
// over a million points of all sizes the double-precision angle rounded to
// float once (the C library's double atan2 as the reference), whether four
// at a time in lanes or one by one, NaN and infinity among them.
TEST(SfacKernels, PhasesAreTheAngleOfTheStructureFactor) {
  const struct {
    float a, b, degrees;
  } points[] = {{1, 0, 0},      {1, 1, 45},     {0, 1, 90},      {-1, 1, 135},  {-1, 0, 180}, {-1, -0.0f, 180},
                {-1, -1, 225},  {0, -1, 270},   {1, -1, 315},    {0, 0, 0},     {-0.0f, 0, 180},
                {3, 5.196152f, 60}, {-2, -3.4641016f, 240}};
  for (const auto& p : points) EXPECT_NEAR(phase_degrees(p.b, p.a), p.degrees, 2e-5) << p.a << " " << p.b;
  EXPECT_EQ(phase_degrees(-0.0f, 1.0f), 0.0f);
  EXPECT_TRUE(std::isnan(phase_degrees(std::nanf(""), 1.0f)));
  EXPECT_NEAR(phase_degrees(INFINITY, 1.0f), 90.0f, 1e-5);

  std::mt19937 gen(2024);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> scale(-30, 30);
  std::vector<reflection_type> records(1 << 20);
  for (reflection_type& r : records) {
    r.f_real = std::ldexp(unit(gen), scale(gen));
    r.f_imag = std::ldexp(unit(gen), scale(gen));
  }
  records[5].f_real = std::nanf("");
  records[6].f_imag = -INFINITY;
  std::vector<reflection_type> one_by_one = records;
  finish_phases(records.data(), records.size(), sum_kind::nuclear);
  int off = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    finish_phase(one_by_one[i]);
    const reflection_type& r = records[i];
    EXPECT_EQ(std::bit_cast<uint32_t>(r.phase), std::bit_cast<uint32_t>(one_by_one[i].phase)) << i;
    EXPECT_EQ(std::bit_cast<uint32_t>(r.f_calc), std::bit_cast<uint32_t>(one_by_one[i].f_calc)) << i;
    const float reference =
        wrapped_phase(std::atan2(static_cast<double>(r.f_imag), static_cast<double>(r.f_real)));
    if (!(std::bit_cast<uint32_t>(r.phase) == std::bit_cast<uint32_t>(reference) || (std::isnan(r.phase) && std::isnan(reference))))
      ++off;
  }
  EXPECT_EQ(off, 0);
}
