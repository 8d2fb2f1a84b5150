// Asymmetric units of reciprocal space: for every Laue class the region
// holds exactly one member of each orbit, the mappings choose the sign or
// the image that lands there, and the unique lists hold one reflection per
// class of equivalents (Laue orbits with Friedel's law, point-group orbits
// without it), sorted by s; capacity, d-spacing shells and the report.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "refl_test_support.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {
namespace {

using namespace refl_test;

struct class_case {
  const char* symbol;
  cell_type cl;
};

cell_type tric() { return cell(5.1f, 6.2f, 7.3f, 81.0f, 97.0f, 103.0f); }
cell_type hexa() { return cell(5.0f, 5.0f, 6.0f, 90.0f, 90.0f, 120.0f); }
cell_type cubic() { return cell(6.0f, 6.0f, 6.0f); }
cell_type tetra() { return cell(5.0f, 5.0f, 6.0f); }

// One centrosymmetric group per region, and the acentric groups of the
// same classes for the lists without Friedel's law.
std::vector<class_case> laue_groups() {
  return {
      {"P -1", tric()},
      {"P 1 2/m 1", cell(5.0f, 6.0f, 7.0f, 90.0f, 104.0f, 90.0f)},
      {"P 1 1 2/m", cell(5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 104.0f)},
      {"P 2/m 1 1", cell(5.0f, 6.0f, 7.0f, 104.0f, 90.0f, 90.0f)},
      {"P m m m", cell(5.0f, 6.0f, 7.0f)},
      {"P 4/m", tetra()},
      {"P 4/m m m", tetra()},
      {"P -3", hexa()},
      {"P -3 1 m", hexa()},
      {"P -3 m 1", hexa()},
      {"P 6/m", hexa()},
      {"P 6/m m m", hexa()},
      {"P m -3", cubic()},
      {"P m -3 m", cubic()},
      {"F d -3 m:1", cell(9.0f, 9.0f, 9.0f)},
      {"R -3 m", cell(5.0f, 5.0f, 14.0f, 90.0f, 90.0f, 120.0f)},
      {"I 41/a:2", cell(6.0f, 6.0f, 9.0f)},
  };
}

std::vector<class_case> acentric_groups() {
  return {
      {"P 1", tric()},
      {"P 1 2 1", cell(5.0f, 6.0f, 7.0f, 90.0f, 104.0f, 90.0f)},
      {"P 1 1 2", cell(5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 104.0f)},
      {"P 2 1 1", cell(5.0f, 6.0f, 7.0f, 104.0f, 90.0f, 90.0f)},
      {"P 2 2 2", cell(5.0f, 6.0f, 7.0f)},
      {"P 4", tetra()},
      {"P -4", tetra()},
      {"P 4 2 2", tetra()},
      {"P 3", hexa()},
      {"P 3 1 2", hexa()},
      {"P 3 2 1", hexa()},
      {"P 6", hexa()},
      {"P -6", hexa()},
      {"P 6 2 2", hexa()},
      {"P 2 3", cubic()},
      {"P 4 3 2", cubic()},
      {"P -4 3 m", cubic()},
  };
}

TEST(AsuHkl, SignChoicesOfThePartsExamples) {
  const space_group_type pm1 = group("P -1"), pmmm = group("P m m m"), p4mmm = group("P 4/m m m");
  EXPECT_EQ(asu_hkl({{-1, -2, -3}}, pm1), (vec3i{{1, 2, 3}}));
  EXPECT_EQ(asu_hkl({{0, -1, 0}}, pm1), (vec3i{{0, 1, 0}}));
  EXPECT_EQ(asu_hkl({{-1, -2, -3}}, pmmm), (vec3i{{1, 2, 3}}));
  EXPECT_EQ(asu_hkl({{-1, 2, 3}}, pmmm), vec3i{});
  EXPECT_EQ(asu_hkl({{1, 2, 3}}, p4mmm), vec3i{});  // k > h
  EXPECT_EQ(get_hequiv_asu({{1, 2, 3}}, p4mmm), (vec3i{{2, 1, 3}}));
  EXPECT_EQ(asu_hkl({{0, 0, 0}}, pmmm), vec3i{});
  // Texts of the per-class routines: left-adjusted, any case.
  const vec3i h{{-1, -2, -3}};
  EXPECT_EQ(asu_hkl_monoclinic(h, "B"), asu_hkl_monoclinic(h));
  EXPECT_EQ(asu_hkl_monoclinic(h, "  b"), (vec3i{{1, 2, 3}}));
  EXPECT_EQ(asu_hkl_monoclinic(h, " "), (vec3i{{1, 2, 3}}));
  EXPECT_EQ(asu_hkl_monoclinic(h, "x"), vec3i{});
  EXPECT_EQ(asu_hkl_monoclinic({{-1, 2, -3}}, "a"), (vec3i{{1, -2, 3}}));
  EXPECT_EQ(asu_hkl_monoclinic({{1, -2, -3}}, "A"), vec3i{});
  EXPECT_EQ(asu_hkl_triclinic(h), (vec3i{{1, 2, 3}}));
  EXPECT_EQ(asu_hkl_orthorhombic({{1, 2, -3}}), vec3i{});
  EXPECT_EQ(asu_hkl_tetragonal({{-2, -1, -3}}, " 4/MMM"), (vec3i{{2, 1, 3}}));
  EXPECT_EQ(asu_hkl_tetragonal({{2, 1, 3}}, "4/n"), vec3i{});
  EXPECT_EQ(asu_hkl_trigonal({{2, 1, 3}}, "-3m1"), vec3i{});
  EXPECT_EQ(asu_hkl_trigonal({{2, 1, 3}}, "-31M"), (vec3i{{2, 1, 3}}));
  EXPECT_EQ(asu_hkl_hexagonal({{-2, -1, -3}}, "6/mmm"), (vec3i{{2, 1, 3}}));
  EXPECT_EQ(asu_hkl_cubic({{-3, -2, -1}}, "m-3m"), (vec3i{{3, 2, 1}}));
  EXPECT_EQ(asu_hkl_cubic({{3, 2, 1}}, ""), vec3i{});
}

TEST(AsuHkl, MonoclinicAxisFromTheTableSetting) {
  // "-c1": the minus sign is skipped, so axis c. (1,-1,0) goes to
  // (-1,1,0) in the c region; in the b region neither sign qualifies.
  const space_group_type b112b = group("B 1 1 2/b");
  ASSERT_EQ(b112b.table_setting, "-c1");
  EXPECT_EQ(asu_hkl({{1, -1, 0}}, b112b), asu_hkl_monoclinic({{1, -1, 0}}, "c"));
  EXPECT_NE(asu_hkl_monoclinic({{1, -1, 0}}, "c"), asu_hkl_monoclinic({{1, -1, 0}}, "b"));
  const space_group_type p2m11 = group("P 2/m 1 1");
  EXPECT_EQ(asu_hkl({{-1, 2, -3}}, p2m11), (vec3i{{1, -2, 3}}));
}

// Every orbit of the Laue class has exactly one member in the region, and
// get_hequiv_asu lands on that member from anywhere in the orbit.
TEST(AsuHkl, OneMemberOfEveryLaueOrbit) {
  for (const auto& c : laue_groups()) {
    SCOPED_TRACE(c.symbol);
    const space_group_type g = group(c.symbol);
    const auto laue = point_group(g, true);
    std::set<hkl_key> seen;
    for (int h = -6; h <= 6; ++h)
      for (int k = -6; k <= 6; ++k)
        for (int l = -6; l <= 6; ++l) {
          const vec3i v{{h, k, l}};
          if (v == vec3i{} || seen.count(key(v))) continue;
          const auto o = orbit(v, laue);
          seen.insert(o.begin(), o.end());
          int inside = 0;
          vec3i member{};
          for (const auto& [a, b, cc] : o) {
            const vec3i w{{a, b, cc}};
            if (asu_hkl(w, g) == w) {
              ++inside;
              member = w;
            }
            // The sign choice sends every orbit member to itself or its negative.
            const vec3i m = asu_hkl(w, g);
            ASSERT_TRUE(m == vec3i{} || m == w || m == -w);
          }
          ASSERT_EQ(inside, 1) << h << " " << k << " " << l;
          EXPECT_EQ(get_hequiv_asu(v, g), member) << h << " " << k << " " << l;
        }
  }
}

// The classes of equivalents of a shell: Laue orbits with Friedel's law,
// point-group orbits without it, of the non-absent reflections.
std::map<hkl_key, int> classes_of_shell(const space_group_type& g, const cell_type& cl, float smin, float smax,
                                        bool friedel) {
  const auto pg = point_group(g, friedel);
  std::map<hkl_key, int> cls;  // member -> class number
  int n = 0;
  const int lim = 12;
  for (int h = -lim; h <= lim; ++h)
    for (int k = -lim; k <= lim; ++k)
      for (int l = -lim; l <= lim; ++l) {
        const vec3i v{{h, k, l}};
        if (v == vec3i{} || cls.count(key(v))) continue;
        const float s = hs_i(v, cl);
        if (s < smin || s > smax || absent_by_structure_factor(v, g)) continue;
        ++n;
        for (const auto& m : orbit(v, pg)) cls[m] = n;
      }
  return cls;
}

void expect_one_per_class(const class_case& c, bool friedel) {
  SCOPED_TRACE(std::string(c.symbol) + (friedel ? " friedel" : " no friedel"));
  const space_group_type g = group(c.symbol);
  const float smax = 0.45f;
  const auto cls = classes_of_shell(g, c.cl, 0.0f, smax, friedel);
  int nclass = 0;
  for (const auto& kv : cls) nclass = std::max(nclass, kv.second);
  reflection_list_type list;
  bool complete = false;
  hkl_uni_refllist(c.cl, g, friedel, 0.0f, smax, "s", 100000, list, false, &complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(list.nref, nclass);
  std::set<int> hit;
  for (int i = 1; i <= list.nref; ++i) {
    const reflection_type& r = list.reflection(i);
    const auto it = cls.find(key(r.h));
    ASSERT_NE(it, cls.end()) << r.h[0] << " " << r.h[1] << " " << r.h[2];
    ASSERT_TRUE(hit.insert(it->second).second) << "class twice: " << r.h[0] << " " << r.h[1] << " " << r.h[2];
    EXPECT_EQ(r.mult, hkl_multi(r.h, g, friedel));
    EXPECT_EQ(r.s, hs_i(r.h, c.cl));
    if (i > 1) {
      EXPECT_LE(list.reflection(i - 1).s, r.s);
    }
  }
}

TEST(HklUniRefllist, OneReflectionPerLaueOrbitSortedByS) {
  for (const auto& c : laue_groups()) expect_one_per_class(c, true);
  for (const auto& c : acentric_groups()) expect_one_per_class(c, true);
}

TEST(HklUniRefllist, WithoutFriedelTheBijvoetMatesToo) {
  for (const auto& c : acentric_groups()) expect_one_per_class(c, false);
  // A centrosymmetric group has no Bijvoet mates of its own.
  for (const auto& c : laue_groups()) expect_one_per_class(c, false);
}

TEST(HklUniRefllist, P1WithoutFriedelListsTheWholeShell) {
  const cell_type cl = tric();
  const space_group_type g = group("P 1");
  reflection_list_type uni, all;
  int32_t n = 0;
  hkl_uni_refllist(cl, g, false, 0.0f, 0.4f, "s", 100000, uni);
  hkl_gen_sxtal_list(cl, g, 0.0f, 0.4f, n, all);
  EXPECT_EQ(uni.nref, all.nref);
}

TEST(HklUniReflect, DSpacingsCapacityAndOrder) {
  const cell_type cl = cell(6.0f, 7.0f, 8.0f, 90.0f, 105.0f, 90.0f);
  const space_group_type g = group("P 21/c");
  std::vector<reflect_type> d_list(5000), s_list(5000);
  int32_t nd = 0, ns = 0;
  hkl_uni_reflect(cl, g, true, 1.0f, 2.0f, "r", nd, d_list);  // 0.25 <= s <= 0.5
  hkl_uni_reflect(cl, g, true, 0.5f, 0.25f, "S", ns, s_list);
  ASSERT_GT(nd, 0);
  ASSERT_EQ(nd, ns);
  for (int i = 0; i < nd; ++i) {
    EXPECT_EQ(d_list[i].h, s_list[i].h);
    EXPECT_GE(d_list[i].s, 0.25f);
    EXPECT_LE(d_list[i].s, 0.5f);
  }
  // Exactly full: complete stays true; one short: false, and what was
  // generated is still sorted.
  std::vector<reflect_type> exact(nd), short_by_one(nd - 1);
  bool complete = false;
  int32_t n = 0;
  hkl_uni_reflect(cl, g, true, 0.25f, 0.5f, "s", n, exact, false, &complete);
  EXPECT_EQ(n, nd);
  EXPECT_TRUE(complete);
  hkl_uni_reflect(cl, g, true, 0.25f, 0.5f, "s", n, short_by_one, false, &complete);
  EXPECT_EQ(n, nd - 1);
  EXPECT_FALSE(complete);
  for (int i = 1; i < n; ++i) EXPECT_LE(short_by_one[i - 1].s, short_by_one[i].s);
  // no_order keeps the loop order: h outermost, l innermost.
  std::vector<reflect_type> loop(5000);
  hkl_uni_reflect(cl, g, true, 0.25f, 0.5f, "s", n, loop, true);
  ASSERT_EQ(n, nd);
  for (int i = 1; i < n; ++i) EXPECT_LT(key(loop[i - 1].h), key(loop[i].h));
  // The reflection_type form writes h, mult and s alone.
  std::vector<reflection_type> records(nd + 2);
  for (auto& r : records) r.f_obs = 3.0f;
  hkl_uni_reflection(cl, g, true, 0.25f, 0.5f, "s", n, records);
  ASSERT_EQ(n, nd);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(records[i].h, s_list[i].h);
    EXPECT_EQ(records[i].f_obs, 3.0f);
  }
  EXPECT_EQ(records[n].h, vec3i{});
}

TEST(HklGen, RegionMembersInLoopOrder) {
  const cell_type cl = tric();
  const space_group_type g = group("P 1");
  std::vector<reflect_type> out(3000, reflect_type{{{9, 9, 9}}, 9, 9.0f, 9});
  int32_t n = 0;
  hkl_gen(cl, g, false, 0.4f, 0.0f, n, out);
  ASSERT_GT(n, 0);
  const auto cls = classes_of_shell(g, cl, 0.0f, 0.4f, true);
  std::set<int> hit;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(asu_hkl(out[i].h, g), out[i].h);
    EXPECT_EQ(out[i].mult, 1);
    EXPECT_TRUE(hit.insert(cls.at(key(out[i].h))).second);
    if (i > 0) {
      EXPECT_LT(key(out[i - 1].h), key(out[i].h));
    }
  }
  int nclass = 0;
  for (const auto& kv : cls) nclass = std::max(nclass, kv.second);
  EXPECT_EQ(static_cast<int>(hit.size()), nclass);
  for (std::size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], reflect_type{});
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs a writer on a fresh file unit and gives back what it wrote.
template <class Writer>
std::vector<std::string> written(const std::string& name, Writer&& write) {
  const std::string path = tess_test::scratch_dir() + "/" + name;
  int iostat = 0;
  const int32_t unit = open_free_unit(path, {unit_action::write, unit_status::replace}, iostat);
  EXPECT_GT(unit, 0);
  write(unit);
  close_unit(unit);
  return read_lines(path);
}

TEST(WriteAsu, RecordsOfTheReport) {
  const space_group_type p4mmm = group("P 4/m m m");
  const auto lines = written("write_asu_p4mmm.txt", [&](int32_t u) { write_asu(p4mmm, u); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " => Reciprocal Asymmetric Unit ");
  std::string want = "    [4/mmm]  hkl: h >=0, k >=0, l >=0 and h >=k";
  want.resize(123, ' ');
  EXPECT_EQ(lines[1], want);

  init_err_refl();
  space_group_type unnumbered;
  unnumbered.laue_symbol = "m-3m";
  const auto m3m = written("write_asu_m3m.txt", [&](int32_t u) { write_asu(unnumbered, u); });
  ASSERT_EQ(m3m.size(), 2u);
  want = "    [m-3m ]  hkl: h >=0, k >=0, l >=0 with h >=k  and k >=l";
  want.resize(123, ' ');
  EXPECT_EQ(m3m[1], want);
  EXPECT_FALSE(err_refl);

  unnumbered.laue_symbol = "-3m1";
  const auto none = written("write_asu_bad.txt", [&](int32_t u) { write_asu(unnumbered, u); });
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(err_refl);
  EXPECT_EQ(err_refl_mess, " SpaceGroup Laue Wrong");
  // A later success leaves the pair as it was.
  written("write_asu_again.txt", [&](int32_t u) { write_asu(p4mmm, u); });
  EXPECT_TRUE(err_refl);
  init_err_refl();
}

}  // namespace
}  // namespace vorx
