// The tables of a reflection list: mode codes, sizes, the symmetry factor,
// h.R and h.t, the record of what the tables were built for, the sums and
// their phases, and modify_sf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "sf_test_util.hpp"

using namespace vorx;
using namespace sfac_test;

namespace {

struct fe_o_structure {
  space_group_type g = group("P 1 21/c 1");
  cell_type cl = cell(5.12f, 7.33f, 9.01f, 90, 103.5f, 90);
  atom_list_type at = atoms({atom("Fe", "Fe", {{0.1231f, 0.3377f, 0.2145f}}, 1.0f, 0.6f),
                             atom("O", "O", {{0.4172f, 0.0819f, 0.3611f}}, 1.0f, 1.1f)});
};

// Structure factors of a list computed from nothing: the reference for the
// record checks.
reflection_list_type fresh(const fe_o_structure& st, reflection_list_type list, std::optional<std::string_view> mode) {
  structure_factor_tables tables;
  init_structure_factors(tables, list, st.at, st.g, mode);
  structure_factors(tables, st.at, st.g, list, mode);
  return list;
}

}  // namespace

TEST(SfacModes, CodesAndKnownModes) {
  struct mode_case {
    std::optional<std::string_view> mode;
    const char* code;
    bool known;
  };
  const mode_case cases[] = {
      {std::nullopt, "XRA", true}, {" nuc", "NUC", true},   {"Neutrons", "NEU", true}, {"X", "X  ", false},
      {"electrons", "ELE", true},  {"xray", "XRA", true},   {"", "   ", false},        {"  NUCLEAR", "NUC", true},
      {"Magnetic", "MAG", false},
  };
  for (const mode_case& c : cases) {
    const std::string code = sfac_mode_code(c.mode);
    EXPECT_EQ(code, c.code) << c.code;
    EXPECT_EQ(sfac_mode_known(code), c.known) << c.code;
  }
}

// An unknown mode used to build zero tables and report success; now it fails
// and no table is taken for built.
TEST(SfacTables, UnknownModeFails) {
  structure_factor_tables tables;
  fe_o_structure st;
  reflection_list_type list = box(st.cl, 1);
  init_structure_factors(tables, list, st.at, st.g, "X");
  EXPECT_TRUE(err_sfac);
  EXPECT_NE(err_sfac_mess.find("Unknown radiation mode"), std::string::npos) << err_sfac_mess;
  EXPECT_FALSE(tables.sf_initialized);

  list.ref[0].f_calc = 99.0f;
  structure_factors(tables, st.at, st.g, list, "X");
  EXPECT_TRUE(err_sfac);
  EXPECT_EQ(list.ref[0].f_calc, 0.0f);  // no stale value survives

  // A blank or lower-case neutron mode runs the neutron tables and sum.
  const reflection_list_type want = fresh(st, list, "NUC");
  for (std::string_view m : {" nuc", "NEU", "Neutrons"}) {
    reflection_list_type l = list;
    init_structure_factors(tables, l, st.at, st.g, m);
    ASSERT_FALSE(err_sfac) << m;
    EXPECT_FLOAT_EQ(tables.afp[0], 2.0f * fermi("Fe")) << m;
    structure_factors(tables, st.at, st.g, l, m);
    ASSERT_FALSE(err_sfac) << m << err_sfac_mess;
    for (std::size_t i = 0; i < l.ref.size(); ++i) EXPECT_EQ(l.ref[i].f_real, want.ref[i].f_real) << m;
  }
}

// bjh is left alone by an evaluation without sines only while it holds
// zeros: sines that a group of as many operators without a centre wrote are
// cleared by the next evaluation of a centred one, by either road.
TEST(SfacTables, SinesOfAnotherGroupClearedWithoutSines) {
  structure_factor_tables tables;
  const cell_type cl = cell(5.1f, 6.2f, 7.3f);
  const atom_list_type at = atoms({atom("Fe", "Fe", {{0.11f, 0.23f, 0.37f}}), atom("O", "O", {{0.41f, 0.07f, 0.29f}})});
  reflection_list_type list = list_of({refl({{1, 0, 0}}, hs_i({{1, 0, 0}}, cl)), refl({{1, 2, 3}}, hs_i({{1, 2, 3}}, cl)),
                                       refl({{0, 1, 1}}, hs_i({{0, 1, 1}}, cl))});
  const space_group_type centred = group("P -1");
  const space_group_type plain = group("P 1");
  ASSERT_EQ(sfac_operator_count(centred), sfac_operator_count(plain));
  init_structure_factors(tables, list, at, centred, "NUC");
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  const auto sines = [&] { return std::count_if(tables.bjh.begin(), tables.bjh.end(), [](float v) { return v != 0.0f; }); };
  for (int road = 0; road < 2; ++road) {
    calc_table_ab(tables, list, at, plain);
    ASSERT_GT(sines(), 3) << road;
    if (road == 0)
      calc_table_ab(tables, list, at, centred);
    else
      structure_factors(tables, at, centred, list, "NUC");
    EXPECT_EQ(sines(), 0) << road;
  }
  for (const reflection_type& r : list.ref) EXPECT_EQ(r.f_imag, 0.0f);
}

// The centre at the origin and the centring enter as one factor on the
// scattering tables; f' of the X-ray tables stays bare.
TEST(SfacTables, SymmetryFactorByModeAndGroup) {
  structure_factor_tables tables;
  const cell_type cl = cell(5.64f, 5.64f, 5.64f);
  const atom_list_type at = atoms({atom("Fe", "Fe", {{0, 0, 0}}, 4.0f / 192), atom("O", "O", {{0.5f, 0.5f, 0.5f}}, 4.0f / 192)});
  const reflection_list_type list = list_of({refl({{1, 1, 1}}, hs_i({{1, 1, 1}}, cl)), refl({{2, 0, 0}}, hs_i({{2, 0, 0}}, cl))});

  const space_group_type fm3m = group("F m -3 m");
  init_structure_factors(tables, list, at, fm3m, "NUC");
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  EXPECT_FLOAT_EQ(tables.afp[0], 8.0f * fermi("Fe"));
  EXPECT_FLOAT_EQ(tables.afp[1], 8.0f * fermi("O"));
  for (float v : tables.af0) EXPECT_EQ(v, 0.0f);
  for (float v : tables.afpp) EXPECT_EQ(v, 0.0f);
  calc_table_ab(tables, list, at, fm3m);
  for (float v : tables.bjh) EXPECT_EQ(v, 0.0f);

  init_structure_factors(tables, list, at, fm3m, "XRA", 1.54059f);
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  const float fp = tables.afp[0], fpp = tables.afpp[0];
  init_structure_factors(tables, list, at, group("P 1"), "XRA", 1.54059f);
  EXPECT_FLOAT_EQ(tables.afp[0], fp);           // not scaled
  EXPECT_FLOAT_EQ(8.0f * tables.afpp[0], fpp);  // scaled
  const float f0_p1 = tables.af0[0];
  init_structure_factors(tables, list, at, fm3m, "XRA", 1.54059f);
  EXPECT_FLOAT_EQ(tables.af0[0], 8.0f * f0_p1);

  init_structure_factors(tables, list, at, fm3m, "ELE");
  for (float v : tables.afpp) EXPECT_EQ(v, 0.0f);

  // Primitive and acentric: the builder's values as they are.
  init_structure_factors(tables, list, at, group("P 21 21 21"), "NUC");
  EXPECT_FLOAT_EQ(tables.afp[0], fermi("Fe"));
}

// The neutron modes keep no af0 (it would be zero throughout); every reader
// takes it as zero, as the zero table gave: the X-ray sum and the X-ray
// structure factor of a listed reflection on neutron tables, where afpp is
// zero as well, give 0. An X-ray list after it has its af0 again.
TEST(SfacTables, NeutronTablesHoldNoScatteringFactorTable) {
  structure_factor_tables tables;
  fe_o_structure st;
  reflection_list_type l = box(st.cl, 2);
  for (const space_group_type& g : {st.g, group("P 21 21 21")}) {
    init_calc_strfactors(tables, l, st.at, g, "NUC");
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    EXPECT_TRUE(tables.af0.empty());
    EXPECT_EQ(tables.th.size(), 2 * l.ref.size());
    calc_table_ab(tables, l, st.at, g);
    reflection_list_type x = l;
    sum_ab(tables, x, 2, g.centre_flag);
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    for (const reflection_type& r : x.ref) {
      EXPECT_EQ(r.f_real, 0.0f);
      EXPECT_EQ(r.f_imag, 0.0f);
    }
    float sf2 = -1.0f, sfn = 0.0f;
    const float s = l.ref[5].s;
    calc_strfactor(tables, "S", "X", 6, s * s, st.at, g, sf2);
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    EXPECT_EQ(sf2, 0.0f);
    calc_strfactor(tables, "S", "N", 6, s * s, st.at, g, sfn);
    EXPECT_GT(sfn, 0.0f);
  }
  init_structure_factors(tables, l, st.at, st.g, "XRA");
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  EXPECT_EQ(tables.af0.size(), 2 * l.ref.size());
  EXPECT_GT(tables.af0[0], 1.0f);
}

TEST(SfacTables, HrHtAndCentreOffTheOrigin) {
  structure_factor_tables tables;
  const cell_type cl = cell(7.0f, 8.0f, 6.5f);
  const atom_list_type at = atoms({atom("O", "O", {{0.12f, 0.31f, 0.07f}})});
  const vec3i h{{1, 2, 3}};
  const reflection_list_type list = list_of({refl(h, hs_i(h, cl))});

  // The first operator of every group is the identity.
  const space_group_type p212121 = group("P 21 21 21");
  init_structure_factors(tables, list, at, p212121, "NUC");
  ASSERT_EQ(tables.hr.size(), 4u);
  EXPECT_EQ(tables.hr[0].h, h);
  EXPECT_EQ(tables.ht[0], 0.0f);
  for (int k = 0; k < 4; ++k) {
    const sym_oper_type& op = p212121.operators[static_cast<std::size_t>(k)];
    EXPECT_EQ(tables.hr[static_cast<std::size_t>(k)].h, h * op.rotation);
  }

  // Centre flag 0: the tables hold the reduced operators and their partners
  // through the centre, -R with 2c - t.
  const space_group_type pnnn = group("P n n n:1");
  ASSERT_EQ(pnnn.centre_flag, 0);
  const int n = pnnn.reduced_op_count;
  EXPECT_EQ(sfac_operator_count(pnnn), 2 * n);
  init_structure_factors(tables, list, at, pnnn, "NUC");
  ASSERT_EQ(tables.hr.size(), static_cast<std::size_t>(2 * n));
  EXPECT_FLOAT_EQ(tables.afp[0], fermi("O"));  // no factor 2 for a centre off the origin
  for (int k = 0; k < n; ++k) {
    const sym_oper_type& op = pnnn.operators[static_cast<std::size_t>(k)];
    EXPECT_EQ(tables.hr[static_cast<std::size_t>(n + k)].h, -(h * op.rotation));
    const vec3f t = 2.0f * pnnn.centre_coords - op.translation;
    EXPECT_FLOAT_EQ(tables.ht[static_cast<std::size_t>(n + k)],
                    float(h[0]) * t[0] + float(h[1]) * t[1] + float(h[2]) * t[2]);
  }
  reflection_list_type l = list;
  structure_factors(tables, at, pnnn, l, "NUC");
  EXPECT_GT(l.ref[0].f_calc, 0.01f);  // used to be 0 for every reflection
}

TEST(SfacTables, ReinitialisationResizesAndEmptyLists) {
  structure_factor_tables tables;
  fe_o_structure st;
  reflection_list_type big = box(st.cl, 3);
  big.ref.resize(100);
  big.nref = 100;
  reflection_list_type small = big;
  small.ref.resize(50);
  small.nref = 50;
  init_structure_factors(tables, big, st.at, st.g, "NUC");
  EXPECT_EQ(tables.th.size(), 200u);
  init_structure_factors(tables, small, st.at, st.g, "NUC");
  EXPECT_EQ(tables.th.size(), 100u);
  EXPECT_EQ(tables.hr.size(), 100u);
  EXPECT_EQ(tables.sf_tables_built.nref, 50);

  // No atoms: every reflection gets 0 and phase 0.
  const atom_list_type none;
  reflection_list_type l = small;
  l.ref[0].f_calc = 5.0f;
  structure_factors(tables, none, st.g, l, "NUC");
  EXPECT_FALSE(err_sfac);
  EXPECT_TRUE(tables.sf_initialized);
  for (const reflection_type& r : l.ref) {
    EXPECT_EQ(r.f_calc, 0.0f);
    EXPECT_EQ(r.phase, 0.0f);
  }
  // No reflections: nothing to write, no failure.
  reflection_list_type empty;
  structure_factors(tables, st.at, st.g, empty, "XRA");
  EXPECT_FALSE(err_sfac) << err_sfac_mess;
  // A group without operators sums to zero.
  space_group_type bare;
  bare.centre_flag = 1;
  l = small;
  structure_factors(tables, st.at, bare, l, "NUC");
  EXPECT_FALSE(err_sfac) << err_sfac_mess;
  EXPECT_EQ(l.ref[3].f_calc, 0.0f);
}

// The tables used to be reused for whatever list came next, of another size
// too (read out of bounds). Now a list, species, group or mode they were not
// built for makes structure_factors build them anew.
TEST(SfacTables, StaleTablesAreRebuilt) {
  structure_factor_tables tables;
  fe_o_structure st;
  const reflection_list_type first = box(st.cl, 2);
  reflection_list_type bigger = box(st.cl, 3);
  reflection_list_type shifted = first;
  for (reflection_type& r : shifted.ref) {
    r.h[0] += 1;
    r.s = hs_i(r.h, st.cl);
  }
  const reflection_list_type want_bigger = fresh(st, bigger, "NUC");
  const reflection_list_type want_shifted = fresh(st, shifted, "NUC");
  const reflection_list_type want_xray = fresh(st, first, "XRA");

  reflection_list_type l = first;
  init_structure_factors(tables, l, st.at, st.g, "NUC");
  structure_factors(tables, st.at, st.g, bigger, "NUC");
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  EXPECT_EQ(tables.sf_tables_built.nref, bigger.nref);

  init_structure_factors(tables, l, st.at, st.g, "NUC");
  structure_factors(tables, st.at, st.g, shifted, "NUC");  // same size, other indices
  init_structure_factors(tables, l, st.at, st.g, "NUC");
  structure_factors(tables, st.at, st.g, l, "XRA");  // other radiation
  for (std::size_t i = 0; i < bigger.ref.size(); ++i) EXPECT_EQ(bigger.ref[i].f_real, want_bigger.ref[i].f_real);
  for (std::size_t i = 0; i < shifted.ref.size(); ++i) {
    EXPECT_EQ(shifted.ref[i].f_real, want_shifted.ref[i].f_real);
    EXPECT_EQ(l.ref[i].f_real, want_xray.ref[i].f_real);
  }

  // Other species (same count) and another group.
  atom_list_type other = st.at;
  other.atoms[1].chem_symbol = "N";
  other.atoms[1].scatt_symbol = "N";
  l = first;
  init_structure_factors(tables, l, st.at, st.g, "NUC");
  structure_factors(tables, other, st.g, l, "NUC");
  EXPECT_FLOAT_EQ(tables.afp[1], 2.0f * fermi("N"));
  structure_factors(tables, other, group("P 21 21 21"), l, "NUC");
  EXPECT_EQ(tables.sf_tables_built.centre_flag, 1);

  // Moving atoms does not call for new tables, and gives new values.
  const std::uint64_t key = tables.sf_tables_built.reflections_key;
  const float before = l.ref[5].f_calc;
  other.atoms[0].x[0] += 0.05f;
  structure_factors(tables, other, group("P 21 21 21"), l, "NUC");
  EXPECT_EQ(tables.sf_tables_built.reflections_key, key);
  EXPECT_NE(l.ref[5].f_calc, before);
}

// Two computations keep two records: a second list built and evaluated in
// its own tables leaves the first list's tables as they were, so the first
// is evaluated again without a rebuild and to the same values.
TEST(SfacTables, EachRecordKeepsItsOwnList) {
  fe_o_structure st;
  reflection_list_type job = box(st.cl, 2), other = box(st.cl, 3);
  structure_factor_tables job_tables, other_tables;
  init_structure_factors(job_tables, job, st.at, st.g, "NUC");
  structure_factors(job_tables, st.at, st.g, job, "NUC");
  const reflection_list_type want = job;
  const zeroed_table<float> ajh_before = job_tables.ajh;

  structure_factors(other_tables, st.at, st.g, other, "XRA");
  ASSERT_FALSE(err_sfac) << err_sfac_mess;
  EXPECT_EQ(other_tables.sf_tables_built.nref, other.nref);
  EXPECT_EQ(job_tables.sf_tables_built.nref, job.nref);
  EXPECT_EQ(job_tables.sf_tables_built.mode, "NUC");
  EXPECT_EQ(job_tables.ajh, ajh_before);

  const std::uint64_t key = job_tables.sf_tables_built.reflections_key;
  structure_factors(job_tables, st.at, st.g, job, "NUC");
  EXPECT_TRUE(job_tables.sf_initialized);
  EXPECT_EQ(job_tables.sf_tables_built.reflections_key, key);
  for (std::size_t i = 0; i < job.ref.size(); ++i) EXPECT_EQ(job.ref[i].f_real, want.ref[i].f_real) << i;
}

// A list evaluated by blocks (here two and a part), whose rows are summed
// without being kept, gets the values of the list evaluated whole, in
// every radiation, with a centre of symmetry at the origin and without
// (the sines), with an anisotropic atom; the tables it leaves are no
// evaluation's. A failure zeros the whole list, and an empty list is no
// failure.
TEST(SfacTables, BlocksGiveTheWholeListsValues) {
  fe_o_structure st;
  const reflection_list_type list = box(st.cl, 10);
  ASSERT_GT(list.nref, 2 * 4096);
  fe_o_structure aniso;
  aniso.g = group("P 1");
  aniso.at.atoms[0].thermal_type = "aniso";
  aniso.at.atoms[0].u = {0.004f, 0.003f, 0.002f, 0.0002f, -0.0001f, 0.0003f};
  fe_o_structure acentric;
  acentric.g = group("P 21 21 21");
  for (const sf_kernel_path path : sf_kernel_paths()) {
    if (!sf_kernel_runs_here(path)) continue;
    for (const fe_o_structure* s : {&st, &aniso, &acentric})
      for (const char* mode : {"NUC", "XRA", "ELE"}) {
        SCOPED_TRACE(std::string(mode) + " in " + s->g.hm_symbol + ", " + std::string(sf_kernel_name(path)));
        reflection_list_type want = list;
        structure_factor_tables whole;
        whole.kernels = path;
        init_structure_factors(whole, want, s->at, s->g, mode);
        structure_factors(whole, s->at, s->g, want, mode);
        reflection_list_type got = list;
        structure_factor_tables tables;
        tables.kernels = path;
        structure_factors_in_blocks(tables, s->at, s->g, got, mode);
        ASSERT_FALSE(err_sfac) << err_sfac_mess;
        EXPECT_EQ(got.ref, want.ref);
        EXPECT_LT(tables.sf_tables_built.nref, list.nref);
        EXPECT_FALSE(tables.sf_initialized);
      }
  }
  structure_factor_tables tables;
  reflection_list_type got = fresh(st, list, "NUC");
  structure_factors_in_blocks(tables, st.at, st.g, got, "MAG");
  EXPECT_TRUE(err_sfac);
  EXPECT_TRUE(std::all_of(got.ref.begin(), got.ref.end(), [](const reflection_type& r) {
    return r.f_calc == 0.0f && r.f_real == 0.0f && r.f_imag == 0.0f && r.phase == 0.0f;
  }));
  reflection_list_type none;
  structure_factors_in_blocks(tables, st.at, st.g, none, "NUC");
  EXPECT_FALSE(err_sfac) << err_sfac_mess;
}

// A table taken fresh holds zeros; reset to a size its storage holds it
// keeps the storage and is zeros again; a size far below takes new storage.
TEST(SfacTables, ZeroedTableReset) {
  zeroed_table<float> t;
  ASSERT_TRUE(t.reset(1000));
  EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](float v) { return v == 0.0f; }));
  for (float& v : t) v = 7.0f;
  const float* storage = t.data();
  ASSERT_TRUE(t.reset(600));
  EXPECT_EQ(t.data(), storage);
  EXPECT_EQ(t.size(), 600u);
  EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](float v) { return v == 0.0f; }));
  t[3] = 1.0f;
  const zeroed_table<float> copy = t;
  EXPECT_EQ(copy, t);
  ASSERT_TRUE(t.reset(10));
  EXPECT_EQ(t.size(), 10u);
  EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](float v) { return v == 0.0f; }));
  t.clear();
  EXPECT_TRUE(t.empty());
  ASSERT_TRUE(t.reset(0));
  EXPECT_TRUE(t.empty());
}

// A failed initialisation clears sf_initialized, even after a good one, and
// structure_factors then leaves zeros and the message.
TEST(SfacTables, FailedInitialisationIsNotUsed) {
  structure_factor_tables tables;
  fe_o_structure st;
  reflection_list_type l = box(st.cl, 1);
  init_structure_factors(tables, l, st.at, st.g, "NUC");
  ASSERT_TRUE(tables.sf_initialized);
  atom_list_type bad = st.at;
  bad.atoms[1].chem_symbol = "Qq";
  init_structure_factors(tables, l, bad, st.g, "NUC");
  EXPECT_TRUE(err_sfac);
  EXPECT_FALSE(tables.sf_initialized);
  l.ref[0].f_calc = 7.0f;
  structure_factors(tables, bad, st.g, l, "NUC");
  EXPECT_TRUE(err_sfac);
  EXPECT_EQ(err_sfac_mess, "The Fermi Length of Species QQ   was not found");
  EXPECT_EQ(l.ref[0].f_calc, 0.0f);

  // Building blocks handed a list the tables do not fit refuse it.
  init_structure_factors(tables, l, st.at, st.g, "NUC");
  const reflection_list_type other = box(st.cl, 2);
  calc_table_th(tables, other, st.at);
  EXPECT_TRUE(err_sfac);
  reflection_list_type o = other;
  sum_ab_neutnuc(tables, o, 2, 2);
  EXPECT_TRUE(err_sfac);
  sum_ab(tables, l, 3, 2);  // more atoms than the tables hold
  EXPECT_TRUE(err_sfac);
}

TEST(SfacTables, ThermalTables) {
  structure_factor_tables tables;
  fe_o_structure st;
  st.at.atoms[1].u = {0.004f, 0.007f, 0.003f, 0.0005f, -0.0008f, 0.0011f};
  reflection_list_type l = box(st.cl, 2);
  init_structure_factors(tables, l, st.at, st.g, "NUC");
  calc_table_th(tables, l, st.at);
  const float s = l.ref[7].s;
  EXPECT_FLOAT_EQ(tables.th[7 * 2 + 1], st.at.atoms[1].occ * std::exp(-st.at.atoms[1].biso * s * s));

  // Only the lower-case keyword turns the anisotropic factor on; the
  // isotropic factor then no longer applies, the betas holding the whole
  // displacement.
  const reflection_list_type iso = fresh(st, l, "NUC");
  st.at.atoms[1].thermal_type = "ANISO";
  const reflection_list_type upper = fresh(st, l, "NUC");
  st.at.atoms[1].thermal_type = "aniso";
  const reflection_list_type aniso = fresh(st, l, "NUC");
  int differ = 0;
  for (std::size_t i = 0; i < l.ref.size(); ++i) {
    EXPECT_EQ(upper.ref[i].f_real, iso.ref[i].f_real);
    differ += aniso.ref[i].f_real != iso.ref[i].f_real;
  }
  EXPECT_GT(differ, 50);
  ASSERT_GT(st.at.atoms[1].biso, 0.0f);
  calc_table_th(tables, l, st.at);
  EXPECT_FLOAT_EQ(tables.th[7 * 2 + 1], st.at.atoms[1].occ);

  // An atom at the origin of a group without translations: every phase 0.
  const space_group_type pmmm = group("P m m m");
  const atom_list_type origin = atoms({atom("O", "O", {{0, 0, 0}})});
  init_structure_factors(tables, l, origin, pmmm, "NUC");
  calc_table_ab(tables, l, origin, pmmm);
  for (std::size_t i = 0; i < l.ref.size(); ++i) {
    EXPECT_EQ(tables.ajh[i], float(pmmm.reduced_op_count));
    EXPECT_EQ(tables.bjh[i], 0.0f);
  }
}

// Phases from the sums: the arc tangent folded into [0, 360), and the sign of
// a real F for a centre at the origin.
TEST(SfacSums, Phases) {
  structure_factor_tables tables;
  const cell_type cl = cell(5.0f, 5.0f, 5.0f);
  const vec3i h{{1, 0, 0}};
  struct phase_case {
    float x;      // atom position along a, in cycles
    float phase;  // expected, degrees
  };
  const phase_case cases[] = {{-30.0f / 360.0f, 330.0f}, {150.0f / 360.0f, 150.0f}, {0.0f, 0.0f}};
  for (const phase_case& c : cases) {
    const atom_list_type at = atoms({atom("Fe", "Fe", {{c.x, 0, 0}})});
    reflection_list_type l = list_of({refl(h, hs_i(h, cl))});
    structure_factors(tables, at, group("P 1"), l, "NUC");
    EXPECT_NEAR(l.ref[0].phase, c.phase, 2e-3) << c.x;
    EXPECT_NEAR(l.ref[0].f_calc, fermi("Fe"), 1e-5);
  }

  // Centre at the origin: F real, phase 0 or 180 by its sign.
  const atom_list_type fe = atoms({atom("Fe", "Fe", {{0.5f, 0, 0}}, 0.5f)});
  reflection_list_type l = list_of({refl(h, hs_i(h, cl)), refl({{2, 0, 0}}, hs_i({{2, 0, 0}}, cl))});
  structure_factors(tables, fe, group("P -1"), l, "NUC");
  EXPECT_FLOAT_EQ(l.ref[0].f_real, -fermi("Fe"));
  EXPECT_EQ(l.ref[0].phase, 180.0f);
  EXPECT_EQ(l.ref[0].f_imag, 0.0f);
  EXPECT_FLOAT_EQ(l.ref[0].f_calc, fermi("Fe"));
  EXPECT_EQ(l.ref[1].phase, 0.0f);

  // X-rays with a centre at the origin and f'': B = sum afpp th ajh.
  structure_factors(tables, fe, group("P -1"), l, "XRA", 1.54059f);
  EXPECT_LT(l.ref[0].f_imag, -1.0f);
  EXPECT_GT(l.ref[0].phase, 180.0f);
  EXPECT_LT(l.ref[0].phase, 270.0f);
}

TEST(SfacSums, ModifySf) {
  structure_factor_tables tables;
  fe_o_structure st;
  st.at.atoms.push_back(atom("C", "C", {{0.2f, 0.6f, 0.7f}}, 1.0f, 0.5f));
  st.at.natoms = 3;
  reflection_list_type l = box(st.cl, 2);
  structure_factors(tables, st.at, st.g, l, "NUC");

  // Moved coordinates: "CO" (also the default) agrees with a full evaluation.
  atom_list_type moved = st.at;
  moved.atoms[0].x = {{0.2f, 0.1f, 0.3f}};
  moved.atoms[2].x = {{0.3f, 0.5f, 0.6f}};
  const reflection_list_type want = fresh({st.g, st.cl, moved}, l, "NUC");
  const int32_t idx[] = {1, 3};
  for (std::optional<std::string_view> code : {std::optional<std::string_view>{}, std::optional<std::string_view>{"coordinates"}}) {
    reflection_list_type m = l;
    structure_factors(tables, st.at, st.g, m, "NUC");
    modify_sf(tables, m, moved, st.g, idx, 2, code, "NUC");
    ASSERT_FALSE(err_sfac) << err_sfac_mess;
    for (std::size_t i = 0; i < m.ref.size(); ++i) EXPECT_FLOAT_EQ(m.ref[i].f_real, want.ref[i].f_real);
  }

  // "th", "Th" and "thermal": the temperature factors of the listed atoms.
  atom_list_type warm = st.at;
  warm.atoms[2].biso = 3.0f;
  warm.atoms[2].occ = 0.5f;
  const reflection_list_type want_warm = fresh({st.g, st.cl, warm}, l, "NUC");
  for (std::string_view code : {"th", "Th", "thermal"}) {
    reflection_list_type m = l;
    structure_factors(tables, st.at, st.g, m, "NUC");
    modify_sf(tables, m, warm, st.g, std::span<const int32_t>(idx + 1, 1), 1, code, "NUC");
    for (std::size_t i = 0; i < m.ref.size(); ++i) EXPECT_FLOAT_EQ(m.ref[i].f_real, want_warm.ref[i].f_real) << code;
  }

  // Any other code changes no table and sums again.
  reflection_list_type m = l;
  structure_factors(tables, st.at, st.g, m, "NUC");
  const std::vector<float> ajh_before = tables.ajh.to_vector(), th_before = tables.th.to_vector();
  modify_sf(tables, m, moved, st.g, idx, 2, "XX", "NUC");
  EXPECT_EQ(tables.ajh, ajh_before);
  EXPECT_EQ(tables.th, th_before);

  // Indices outside the list, an unknown mode, or tables of another list:
  // refused before any table changes.
  const int32_t bad[] = {1, 4};
  modify_sf(tables, m, moved, st.g, bad, 2, "CO", "NUC");
  EXPECT_TRUE(err_sfac);
  EXPECT_EQ(tables.ajh, ajh_before);
  modify_sf(tables, m, moved, st.g, idx, 3, "CO", "NUC");  // count beyond the index array
  EXPECT_TRUE(err_sfac);
  modify_sf(tables, m, moved, st.g, idx, 2, "CO", "Q");
  EXPECT_TRUE(err_sfac);
  modify_sf(tables, m, moved, st.g, idx, 2, "CO", "XRA");  // tables hold neutron lengths
  EXPECT_TRUE(err_sfac);
  reflection_list_type other = box(st.cl, 1);
  modify_sf(tables, other, moved, st.g, idx, 2, "CO", "NUC");
  EXPECT_TRUE(err_sfac);
  EXPECT_EQ(tables.ajh, ajh_before);

  // "CO" leaves out the anisotropic factor of calc_table_ab.
  atom_list_type an = st.at;
  an.atoms[0].thermal_type = "aniso";
  an.atoms[0].u = {0.01f, 0.01f, 0.01f, 0.0f, 0.0f, 0.0f};
  m = l;
  structure_factors(tables, an, st.g, m, "NUC");
  const reflection_list_type full = m;
  const int32_t first[] = {1};
  modify_sf(tables, m, an, st.g, first, 1, "CO", "NUC");
  EXPECT_NE(m.ref[10].f_real, full.ref[10].f_real);
}
