// The vectorised temperature-factor and phase-sum tables against the plain
// one-atom loops they replace (temperature_factor, sum_phases), on a list of
// full size: every entry within 1e-6 of the plain value (relative, or
// absolute below 1: a sum over the operators of terms below 1 that cancel).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sf_test_util.hpp"
#include "vorx/structure_factors/sf_detail.hpp"

namespace {

using namespace sfac_test;
using namespace vorx::sfac_detail;

struct random_structure {
  space_group_type g;
  atom_list_type at;
  reflection_list_type list;
};

// natoms atoms at random positions, every third anisotropic (positive
// betas), and the first nref reflections of an index box with their s; the
// last few with indices so large that the phases leave the vector
// reduction's range.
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
  for (int h = -n; h <= n && static_cast<int32_t>(r.size()) < nref - 3; ++h)
    for (int k = -n; k <= n && static_cast<int32_t>(r.size()) < nref - 3; ++k)
      for (int l = -n; l <= n && static_cast<int32_t>(r.size()) < nref - 3; ++l)
        if (h != 0 || k != 0 || l != 0) r.push_back(refl({{h, k, l}}, hs_i({{h, k, l}}, cl)));
  for (const vec3i h : {vec3i{{20001, 3, -7}}, vec3i{{-1, 40003, 2}}, vec3i{{5, 6, 90001}}})
    r.push_back(refl(h, 0.5f));
  st.list = list_of(std::move(r));
  return st;
}

float tolerance(float plain) { return 1.0e-6f * std::max(1.0f, std::fabs(plain)); }

void check_against_plain(const random_structure& st) {
  structure_factor_tables tables;
  init_structure_factors(tables, st.list, st.at, st.g, "NUC");
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  calc_table_th(tables, st.list, st.at);
  calc_table_ab(tables, st.list, st.at, st.g);
  ASSERT_FALSE(err_sfac) << err_sfac_mess;

  const bool with_sine = st.g.centre_flag != 2;
  const auto na = static_cast<std::size_t>(st.at.natoms);
  const int32_t nops = sfac_operator_count(st.g);
  std::vector<const adp6*> betas;
  for (const atom_type& a : st.at.atoms) betas.push_back(a.thermal_type == "aniso" ? &a.u : nullptr);
  reflection_ops ops;
  int bad = 0, exact = 0, sines = 0;
  for (std::size_t i = 0; i < st.list.ref.size() && bad < 10; ++i) {
    const float s = st.list.ref[i].s;
    ops.load(tables, i, nops);
    for (std::size_t j = 0; j < na; ++j) {
      const atom_type& a = st.at.atoms[j];
      const float t = temperature_factor(a, s * s);
      const phase_sums p = sum_phases(ops, a.x, betas[j], with_sine);
      const std::size_t e = i * na + j;
      exact += tables.ajh[e] == p.a;
      if (std::fabs(tables.th[e] - t) > tolerance(t) || std::fabs(tables.ajh[e] - p.a) > tolerance(p.a) ||
          std::fabs(tables.bjh[e] - p.b) > tolerance(p.b)) {
        ADD_FAILURE() << "reflection " << i << " atom " << j << ": th " << tables.th[e] << " / " << t
                      << ", ajh " << tables.ajh[e] << " / " << p.a << ", bjh " << tables.bjh[e] << " / "
                      << p.b;
        ++bad;
      }
      sines += tables.bjh[e] != 0.0f;
    }
  }
  if (!with_sine) {
    EXPECT_EQ(sines, 0);
  }
  // The phases beyond the vector reduction go to the C library, as in the
  // plain loop: the same bits.
  for (std::size_t i = st.list.ref.size() - 3; i < st.list.ref.size(); ++i) {
    ops.load(tables, i, nops);
    const atom_type& a = st.at.atoms[1];
    EXPECT_EQ(tables.ajh[i * na + 1], sum_phases(ops, a.x, nullptr, with_sine).a) << i;
  }
  // Nearly every sum agrees to the bit: the difference is the last bit of
  // a library cosine.
  EXPECT_GT(exact, static_cast<int>(0.8 * static_cast<double>(na * st.list.ref.size())));
}

// The path with fused multiply-adds against the portable path: the same
// bits in every table. Some atoms here have displacements so large that the
// temperature factors of the outer reflections fall below the normal floats
// or to zero, where the quick path hands over to the portable one.
// Returns the count of subnormal temperature factors.
std::ptrdiff_t check_paths_agree(random_structure st) {
  for (std::size_t j = 1; j < st.at.atoms.size(); j += 7) st.at.atoms[j].biso = 20.0f * static_cast<float>(j);
  structure_factor_tables tables;
  init_structure_factors(tables, st.list, st.at, st.g, "NUC");
  EXPECT_FALSE(err_sfac) << err_sfac_mess;
  const std::span<const atom_type> atoms(st.at.atoms);
  std::vector<const adp6*> betas;
  for (const atom_type& a : st.at.atoms) betas.push_back(a.thermal_type == "aniso" ? &a.u : nullptr);
  const auto nref = static_cast<int32_t>(st.list.ref.size());
  const std::size_t n = st.list.ref.size() * atoms.size();
  const bool with_sine = st.g.centre_flag != 2;
  std::vector<float> a[2], b[2], th[2];
  for (int portable = 0; portable < 2; ++portable) {
    a[portable].assign(n, -1.0f);
    b[portable].assign(n, -1.0f);
    th[portable].assign(n, -1.0f);
    fill_phase_table(tables, atoms, betas, 0, nref, sfac_operator_count(st.g), with_sine, a[portable].data(),
                     b[portable].data(), portable == 1);
    fill_temperature_table(atoms, st.list.ref, th[portable].data(), portable == 1);
  }
  const auto same_bits = [](const std::vector<float>& x, const std::vector<float>& y) {
    return std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
  };
  EXPECT_TRUE(same_bits(a[0], a[1]));
  EXPECT_TRUE(same_bits(b[0], b[1]));
  EXPECT_TRUE(same_bits(th[0], th[1]));
  return std::count_if(th[1].begin(), th[1].end(), [](float t) { return t > 0.0f && !std::isnormal(t); });
}

TEST(SfacKernels, FullSizeAcentricWithSines) { check_against_plain(make("P 21 21 21", 100, 40000)); }

TEST(SfacKernels, FusedPathGivesThePortableBits) {
  EXPECT_GT(check_paths_agree(make("P 21 21 21", 100, 40000)), 0);
  // The cosines alone, as the benchmarked lists take them.
  check_paths_agree(make("P 1 21/c 1", 100, 40000));
  check_paths_agree(make("P 1 21/c 1", 13, 3000));
}

TEST(SfacKernels, CentreAtTheOriginAndPartialBlocks) { check_against_plain(make("P 1 21/c 1", 13, 3000)); }

// The sums of a list, eight reflections side by side and a block of rows at
// a time, against the one-reflection loop over the tables they leave:
// the same bits, in both radiations (X-rays with f''), with and without
// sines, with lattice absences (C 2/c), partial blocks and a partial
// group of eight rows at the end.
TEST(SfacKernels, SumsOfSeveralRowsGiveTheRowByRowBits) {
  for (const char* symbol : {"C 1 2/c 1", "P 21 21 21"})
    for (const char* mode : {"NUC", "XRA"}) {
      SCOPED_TRACE(std::string(symbol) + " " + mode);
      random_structure st = make(symbol, 13, 1403);
      structure_factor_tables tables;
      init_structure_factors(tables, st.list, st.at, st.g, mode, 1.54059f);
      ASSERT_FALSE(err_sfac) << err_sfac_mess;
      structure_factors(tables, st.at, st.g, st.list, mode, 1.54059f);
      ASSERT_FALSE(err_sfac) << err_sfac_mess;
      const bool nuclear = std::string_view(mode) == "NUC";
      const bool centric = st.g.centre_flag == 2;
      const std::size_t na = st.at.atoms.size();
      int absent = 0, mismatches = 0;
      for (std::size_t j = 0; j < st.list.ref.size(); ++j) {
        const std::size_t row = j * na;
        float a = 0.0f, b = 0.0f;
        if (tables.lattice_absent[j]) {
          ++absent;
        } else {
          for (std::size_t i = 0; i < na; ++i) {
            const float t = tables.th[row + i], aj = tables.ajh[row + i], bj = tables.bjh[row + i];
            if (nuclear) {
              const float bt = tables.afp[i] * t;
              a += centric ? tables.afp[i] * t * aj : bt * aj;
              if (!centric) b += bt * bj;
            } else if (centric) {
              a += tables.af0[row + i] * t * aj;
              b += tables.afpp[i] * t * aj;
            } else {
              a += t * (tables.af0[row + i] * aj - tables.afpp[i] * bj);
              b += t * (tables.af0[row + i] * bj + tables.afpp[i] * aj);
            }
          }
        }
        const reflection_type& r = st.list.ref[j];
        if (std::bit_cast<uint32_t>(r.f_real) != std::bit_cast<uint32_t>(a) ||
            std::bit_cast<uint32_t>(r.f_imag) != std::bit_cast<uint32_t>(b))
          if (++mismatches < 5) ADD_FAILURE() << "reflection " << j << ": " << r.f_real << " " << r.f_imag << " / " << a << " " << b;
      }
      EXPECT_EQ(mismatches, 0);
      EXPECT_EQ(absent > 0, st.g.centring_count > 1);
    }
}

}  // namespace
