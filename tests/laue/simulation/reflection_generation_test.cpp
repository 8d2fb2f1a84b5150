// Generation of the reflections a white beam can excite, the instrument
// that sets the band, and the stars of the propagation vectors.
#include <cmath>
#include <set>

#include "simulation_fixtures.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace tessaryne;

// Lattice points h /= 0 of a cubic cell of edge a with |h| / (2a) <= smax
// passing the centring test.
template <class Keep>
int32_t count_points(float a_len, float smax, Keep keep) {
  const int m = static_cast<int>(std::ceil(2.0f * a_len * smax)) + 1;
  int32_t n = 0;
  for (int h = -m; h <= m; ++h)
    for (int k = -m; k <= m; ++k)
      for (int l = -m; l <= m; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        const double s = std::sqrt(double(h * h + k * k + l * l)) / (2.0 * a_len);
        if (s <= smax && keep(h, k, l)) ++n;
      }
  return n;
}

TEST(ReflectionGeneration, EveryLatticePointWithinTheResolution) {
  struct row { const char* group; bool (*keep)(int, int, int); };
  const row rows[] = {
      {"P m -3 m", [](int, int, int) { return true; }},
      {"F m -3 m", [](int h, int k, int l) { return (h + k) % 2 == 0 && (k + l) % 2 == 0; }},
      {"I m -3 m", [](int h, int k, int l) { return (h + k + l) % 2 == 0; }},
  };
  for (const row& r : rows) {
    sim_test::simulate_setup(5.0f, r.group, 0.8f, 3.2f, 0.7f);
    EXPECT_FALSE(js.struc_fact_new) << r.group;
    EXPECT_NEAR(js.stlmax, 1.0f / 1.4f, 1e-6f);
    // Near the sphere's surface s is computed in single precision; compare
    // with a hair's margin.
    const int32_t want = count_points(5.0f, js.stlmax * (1.0f - 1e-6f), r.keep);
    EXPECT_EQ(js.hkl.nref, want) << r.group;
    EXPECT_EQ(js.maxnumref, js.hkl.nref) << r.group;
    std::set<std::array<int, 3>> seen;
    for (const auto& h : js.hkl.ref) {
      EXPECT_TRUE(r.keep(h.h[0], h.h[1], h.h[2])) << r.group;
      seen.insert({h.h[0], h.h[1], h.h[2]});
    }
    EXPECT_EQ(seen.size(), js.hkl.ref.size()) << r.group << ": the whole sphere, no reflection twice";
    // h varies slowest, l fastest.
    ASSERT_GE(js.hkl.nref, 2);
    EXPECT_LE(js.hkl.ref[0].h[0], js.hkl.ref.back().h[0]);
    EXPECT_EQ(js.hkl.ref[0].h[0], js.hkl.ref[1].h[0]);
    EXPECT_EQ(js.bl(0, 0), js.cell.BL_M(0, 0));
    // Room for the visible spots, none stored before a simulation.
    EXPECT_EQ(js.ref_lst.count, 0);
    EXPECT_GE(js.ref_lst.reflections.capacity(), static_cast<std::size_t>(js.ref_capacity));
  }
}

TEST(ReflectionGeneration, CapacityFollowsTheBandAndKeepsTheReflections) {
  sim_test::simulate_setup(5.0f, "P m -3 m", 0.8f, 3.2f, 0.7f);
  const int32_t nref = js.hkl.nref;
  const int32_t wide = js.ref_capacity;
  // The shell between the two Ewald spheres holds at most every reflection.
  EXPECT_LE(wide, nref);
  EXPECT_GT(wide, 0);
  js.lauediff.lambda_min = 1.5f;
  js.lauediff.d_min = 2.0f;  // a new resolution, not regenerated
  reflection_generation(js, false);
  EXPECT_EQ(js.hkl.nref, nref);
  EXPECT_LT(js.ref_capacity, wide);
  // A monochromatic beam: one reflection in multiplicity-many.
  js.lauediff.lambda_min = js.lauediff.lambda_max = 1.5f;
  reflection_generation(js, false);
  EXPECT_EQ(js.ref_capacity, nref / 48);
  // Twinning multiplies the room.
  js.tw.n_domains = 3;
  reflection_generation(js, false);
  EXPECT_EQ(js.ref_capacity, 3 * (nref / 48));
}

// Bragg's law, lambda = 2 d sin(theta), reaches no d below lambda_min / 2:
// a resolution finer than that generates only what the band can excite,
// and every reflection the band can excite is there.
TEST(ReflectionGeneration, BoundedByWhatTheBandReaches) {
  sim_test::simulate_setup(5.0f, "P 1", 0.7f, 4.0f, 0.05f);
  EXPECT_NEAR(js.stlmax, 1.05f / 0.7f, 1e-5f);
  const auto all = [](int, int, int) { return true; };
  // Points on the bounding sphere itself (|h| = 15) go either way in single
  // precision.
  EXPECT_GE(js.hkl.nref, count_points(5.0f, js.stlmax * (1.0f - 1e-6f), all));
  EXPECT_LE(js.hkl.nref, count_points(5.0f, js.stlmax * (1.0f + 1e-6f), all));
  EXPECT_GE(js.hkl.nref, count_points(5.0f, 1.0f / 0.7f, all));
  // Not the 4.2 million points of the sphere to d = 0.05 A.
  EXPECT_LT(js.hkl.nref, 20000);
  // No reflection beyond the bound is excited by any orientation: the
  // shortest d the band reaches is lambda_min / 2 = 0.35 A.
  for (const auto& r : js.hkl.ref) EXPECT_LE(r.s, js.stlmax);
}

// A request that is still too large after the bound is refused with its
// reason, instead of taking gigabytes.
// A fresh cubic cell and band, generated; what the generation printed.
std::string generated(float a_len, const char* group, float lambda_min, float lambda_max, float d_min) {
  sim_test::reset_simulation();
  sim_test::load_cubic(a_len, group);
  sim_test::load_instrument(lambda_min, lambda_max, d_min);
  testing::internal::CaptureStdout();
  reflection_generation(js);
  return testing::internal::GetCapturedStdout();
}

TEST(ReflectionGeneration, AShellBeyondTheLimitIsRefused) {
  const std::string out = generated(100.0f, "P 1", 0.1f, 4.0f, 0.05f);
  EXPECT_EQ(js.hkl.nref, 0);
  EXPECT_TRUE(js.hkl.ref.empty());
  EXPECT_EQ(js.ref_lst.count, 0);
  EXPECT_NE(js.generation_refused.find("at most 4000000 are generated"), std::string::npos) << js.generation_refused;
  EXPECT_NE(out.find("=> HKLs have NOT been generated"), std::string::npos) << out;
  // A reasonable instrument afterwards generates again.
  sim_test::load_instrument(0.8f, 3.2f, 2.0f);
  js.struc_fact_new = true;
  reflection_generation(js, false);
  EXPECT_GT(js.hkl.nref, 0);
  EXPECT_TRUE(js.generation_refused.empty());
}

// The limit holds the list itself, not an estimate of it: a shell just
// under four million reflections, which the volume of its sphere with the
// estimate's margin puts above the limit, is generated whole; one just over
// it is refused with the number of reflections it holds.
TEST(ReflectionGeneration, TheLimitCountsTheList) {
  struct row {
    float edge;
    bool refused;
  };
  const auto all = [](int, int, int) { return true; };
  for (const row r : {row{24.4f, false}, row{26.0f, true}}) {
    SCOPED_TRACE(r.edge);
    const std::string out = generated(r.edge, "P 1", 0.4f, 4.0f, 0.25f);
    ASSERT_NEAR(js.stlmax, 2.0f, 1e-6f);
    // Points on the sphere itself go either way in single precision.
    const int32_t least = count_points(r.edge, 2.0f * (1.0f - 1e-6f), all);
    const int32_t most = count_points(r.edge, 2.0f * (1.0f + 1e-6f), all);
    ASSERT_EQ(least > vorx::max_sphere_reflections, r.refused);
    if (!r.refused) {
      EXPECT_GT(vorx::get_maxnumref(2.0f, js.cell.volume), vorx::max_sphere_reflections) << "the estimate was over";
      EXPECT_TRUE(js.generation_refused.empty()) << js.generation_refused;
      EXPECT_GE(js.hkl.nref, least);
      EXPECT_LE(js.hkl.nref, most);
      continue;
    }
    EXPECT_EQ(js.hkl.nref, 0);
    EXPECT_EQ(js.ref_lst.count, 0);
    const std::string& why = js.generation_refused;
    const std::string tail = " reflections up to sin(theta)/lambda 2.0000 for this cell; at most 4000000 are generated: "
                             "give a larger RESOL or shortest wavelength in the instrument file";
    ASSERT_NE(why.find(tail), std::string::npos) << why;
    const int64_t said = std::stoll(why.substr(0, why.find(' ')));
    EXPECT_GE(said, least);
    EXPECT_LE(said, most);
    EXPECT_NE(out.find("=> " + why), std::string::npos) << out;
  }
}

// A sphere too large to search says its size in numbers, not in the
// asterisks of a field it overflows.
TEST(ReflectionGeneration, ASphereBeyondReachIsSaidInNumbers) {
  generated(5.0f, "P 1", 0.001f, 4.0f, 1e-6f);
  ASSERT_NEAR(js.stlmax, 1050.0f, 0.1f);
  const std::string& why = js.generation_refused;
  EXPECT_EQ(why.find('*'), std::string::npos) << why;
  EXPECT_NE(why.find(" reflections up to sin(theta)/lambda 1.0500E+03 for this cell, too many to count"),
            std::string::npos)
      << why;
  // The sphere of radius 2 x 1050 per A over reciprocal cells of 1/125 A^-3
  // holds (4/3) pi 2100^3 125 = 4.85E+12 points (5.1E+12 with the 5 %
  // margin of the estimate), not the largest integer.
  EXPECT_EQ(why.rfind("About 5.1E+12 reflections", 0), 0u) << why;
}

// An instrument with neither a resolution nor a band has no sphere to
// generate in: said, quiet or not, and kept as the reason of the empty list.
TEST(ReflectionGeneration, NoResolutionNorBandIsSaid) {
  sim_test::simulate_setup();
  ASSERT_GT(js.hkl.nref, 0);
  js.lauediff.d_min = 0.0f;
  js.lauediff.lambda_min = js.lauediff.lambda_max = js.lauediff.lambda_c = 0.0f;
  js.struc_fact_new = true;
  testing::internal::CaptureStdout();
  reflection_generation(js, false);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string why =
      "The instrument gives neither a resolution nor a wavelength band: no reflections were generated";
  EXPECT_EQ(js.generation_refused, why);
  EXPECT_EQ(out, "=> " + why + "\n=> HKLs have NOT been generated\n");
  EXPECT_EQ(js.hkl.nref, 0) << "nothing of the last instrument's reflections is left";
  EXPECT_EQ(js.ref_lst.count, 0);
  EXPECT_TRUE(js.struc_fact_new);
}

// The count is printed whole when it outgrows its six columns.
TEST(ReflectionGeneration, CountOfAMillionIsPrintedWhole) {
  const std::string out = generated(20.0f, "P 1", 0.6f, 4.0f, 0.3f);
  ASSERT_GE(js.hkl.nref, 1000000);
  EXPECT_NE(out.find("=> Generated " + std::to_string(js.hkl.nref) + " reflections"), std::string::npos) << out;
}

TEST(ReflectionGeneration, NothingWithoutCrystalOrInstrument) {
  sim_test::simulate_setup();
  const int32_t nref = js.hkl.nref;
  js.instrm_loaded = false;
  js.struc_fact_new = true;
  testing::internal::CaptureStdout();
  reflection_generation(js);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "=> HKLs have NOT been generated\n");
  EXPECT_EQ(js.hkl.nref, nref);
  EXPECT_TRUE(js.struc_fact_new);
}

// Instrument files written by the instrument writer with the band given.
std::string instrument_file(const std::string& name, float lmin, float lmax) {
  laue_diffractometer_type ld;
  init_laue_instrm(ld);
  ld.lambda_min = lmin;
  ld.lambda_max = lmax;
  ld.d_min = 0.8f;
  const std::string path = sim_test::write_instrument_file(ld, name);
  return path;
}

TEST(ReadInstrument, MonochromaticSwitchFollowsTheSpread) {
  sim_test::reset_simulation();
  sim_test::load_cubic(5.0f, "P m -3 m");
  js.instrm_loaded = false;
  struct row { float lmin, lmax; bool mono; };
  // Spreads 0, 1/64, 1/32 and 1/2 of the central wavelength.
  const row rows[] = {{2.0f, 2.0f, true}, {2.0f - 1.0f / 64, 2.0f + 1.0f / 64, true},
                      {2.0f - 1.0f / 32, 2.0f + 1.0f / 32, false}, {1.5f, 2.5f, false}, {2.0f, 2.0f, true}};
  int i = 0;
  for (const row& r : rows) {
    js.instrm_file = instrument_file("instrument_" + std::to_string(i++) + ".inf", r.lmin, r.lmax);
    bool size_changed = false;
    testing::internal::CaptureStdout();
    read_instrument(js, &size_changed);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(js.instrm_loaded) << out;
    EXPECT_EQ(js.monochromatic, r.mono) << r.lmin << " " << r.lmax;
    EXPECT_EQ(size_changed, i == 1) << "only the first instrument is new in size";
    EXPECT_NE(out.find(r.mono ? "   The beam is (quasi) monochromatic " : "=> The wavelength spread is: "),
              std::string::npos);
    EXPECT_NE(out.find("=> HKLs have been generated"), std::string::npos);
  }
}

TEST(ReadInstrument, UnreadableFile) {
  sim_test::reset_simulation();
  js.instrm_file = sim_test::scratch("no_such_instrument.inf");
  bool size_changed = false;
  testing::internal::CaptureStdout();
  read_instrument(js, &size_changed);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(js.instrm_loaded);
  EXPECT_TRUE(size_changed);
  EXPECT_EQ(out.rfind("     Mess: ", 0), 0u) << out;
}

// A file that is refused leaves the instrument and the regions in force,
// not the part read before its faulty line.
TEST(ReadInstrument, ARefusedFileKeepsTheInstrumentInForce) {
  sim_test::reset_simulation();
  sim_test::load_cubic(5.0f, "P m -3 m");
  js.instrm_file = instrument_file("good.inf", 0.8f, 3.2f);
  read_instrument(js, nullptr, true);
  ASSERT_TRUE(js.instrm_loaded);
  js.exclr.nrect = 1;
  js.exclr.rect.assign(1, excl_rect_type{1, 1, 5, 5});
  const laue_diffractometer_type before = js.lauediff;
  for (const char* text : {"DIST_DET 300\nDIM_XZP 800 400 -2000 1000\n", "DIST_DET nan\n", "", "garbage\n"}) {
    js.instrm_file = sim_test::scratch("bad.inf");
    std::ofstream(js.instrm_file) << text;
    bool size_changed = false;
    testing::internal::CaptureStdout();
    read_instrument(js, &size_changed, true);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(js.instrm_loaded) << text;
    EXPECT_TRUE(size_changed) << text;
    EXPECT_EQ(js.lauediff.dist, before.dist) << text;
    EXPECT_EQ(js.lauediff.np_h, before.np_h) << text;
    EXPECT_EQ(js.exclr.nrect, 1) << text;
  }
}

// Without a WAV_LIMITS line there is no central wavelength: the spread is
// taken about the middle of the default band, 3.3 / 2.35.
TEST(ReadInstrument, SpreadWithoutAWavelengthLine) {
  sim_test::reset_simulation();
  sim_test::load_cubic(5.0f, "P m -3 m");
  js.instrm_file = sim_test::scratch("no_band.inf");
  std::ofstream(js.instrm_file) << "NAME plate\nRESOL 1.0\n";
  testing::internal::CaptureStdout();
  read_instrument(js);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(js.instrm_loaded) << out;
  EXPECT_FALSE(js.monochromatic);
  EXPECT_NE(out.find("=> The wavelength spread is:  140.43%"), std::string::npos) << out;
}

TEST(KSatellites, StarReducedOrAugmented) {
  struct row {
    const char* group;
    vorx::vec3f k;
    bool all;
    int32_t arms;
    const char* why;
  };
  const row rows[] = {
      {"P m -3 m", {{0.5f, 0.0f, 0.0f}}, false, 1, "k = -k: one arm"},
      {"P m -3 m", {{0.5f, 0.0f, 0.0f}}, true, 3, "k = -k: the whole star of X"},
      {"P 21 3", {{0.1f, 0.2f, 0.3f}}, false, 2, "the pair {k, -k}"},
      {"P 21 3", {{0.1f, 0.2f, 0.3f}}, true, 24, "acentric: 12 arms and their opposites"},
      {"P m -3 m", {{0.1f, 0.2f, 0.3f}}, true, 48, "centric: -k is among the 48 arms already"},
  };
  for (const row& r : rows) {
    sim_test::reset_simulation();
    sim_test::load_cubic(5.0f, r.group);
    js.kvec[0] = r.k;
    js.multik[0] = r.all;
    regenerateksatellites(js, 1);
    const vorx::group_k_type& gk = js.g_k[0];
    ASSERT_EQ(gk.num_arms, r.arms) << r.why;
    // Every arm lies on the star of k or of -k: same length in a cubic cell.
    for (int32_t j = 0; j < gk.num_arms; ++j)
      EXPECT_NEAR(vorx::dot(gk.star_arms[j], gk.star_arms[j]), vorx::dot(r.k, r.k), 1e-5f) << r.why;
    if (r.arms == 24) {
      for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(gk.star_arms[12][c], -gk.star_arms[0][c]);
    }
  }
}

}  // namespace
