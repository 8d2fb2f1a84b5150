// The indexing commands on the application state: every image indexed at
// its own spindle angle into its two peak files, the orientation and the
// calculated spots of the image shown kept, and what was written said.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/state/global_parameters.hpp"
#include "app/state/science_records.hpp"
#include "dialogs/indexing_commands.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/refinement/refinement_model.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "tests/laue/orientation/orientation_fixtures.hpp"

namespace {

using namespace tessaryne;

TEST(IndexingCommands, EveryImageIndexedAtItsSpindle) {
  const std::filesystem::path old = std::filesystem::current_path();
  const std::filesystem::path dir = std::filesystem::path(tess_test::scratch_dir()) / "indexing_commands";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  vorx::set_crystal_cell(vorx::vec3f{{5.0f, 5.0f, 5.0f}}, vorx::vec3f{{90.0f, 90.0f, 90.0f}}, cell);
  vorx::set_spacegroup("P m -3 m", spg);
  init_laue_instrm(lauediff);
  lauediff.lambda_min = 0.8f;
  lauediff.lambda_max = 3.5f;
  lauediff.d_min = 0.9f;
  cell_loaded = instrm_loaded = struc_fact_new = true;
  kvec_given = twin_given = apply_offsets = cheb_ref = false;
  reflection_generation(job(), false);

  n_img = 2;
  img_n = 1;
  ASSERT_TRUE(vref_list.allocate(2) && vref_list_set.allocate(2, false) && peak_list.allocate(2) &&
              file_im.allocate(2, std::string()) && img_spdl.allocate(2, 0.0f));
  file_im(1) = "img_a.tif";
  file_im(2) = "img_b.tif";
  img_spdl(2) = 30.0f;
  const u_angles angles{{10.0f, 20.0f, 30.0f}};
  std::vector<vorx::vec3f> want[3];
  laue_ref_list_type seen[3];
  for (int32_t i = 1; i <= 2; ++i) {
    orientation_update u;
    u.setting.spindle = img_spdl(i);
    u.u_angles = angles;
    update_orientation(job(), u);
    recalc_reflection_list(job(), 0.0f, 0.0f, 0.0f, {.ub = current_m, .all_reflections = false, .instrument = nullptr});
    seen[i] = ref_lst;
    peak_list_type& pl = peak_list(i);
    for (int32_t k = 1; k <= ref_lst.count && pl.n < 8; ++k) {
      const laue_ref_type& r = ref_lst.reflection(k);
      peak_type p;
      float px = 0.0f, pz = 0.0f;
      mil_to_pix(lauediff, r.x, r.z, px, pz);
      p.pos = {pz, px};
      p.intensity = 100.0f;
      pl.peak.push_back(p);
      ++pl.n;
      want[i].push_back(r.indices);
    }
    ASSERT_EQ(pl.n, 8);
  }
  orientation_update back;
  back.u_angles = angles;
  update_orientation(job(), back);
  const vorx::mat3f m_before = current_m.m;

  cnd = indexing_conditions_type{};
  // Stopped before the first image: no file written, the orientation as it was.
  for (const char* f : {"img_a_peaks.inf", "img_b_peaks.inf", "img_a_unindexed_peaks.inf"})
    std::filesystem::remove(f);
  orient_test::stopping_reporter stop(0);
  const indexed_files_report stopped = save_indexed_peaks_all_images(&stop);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.written.empty());
  EXPECT_FALSE(std::filesystem::exists("img_a_peaks.inf"));
  for (int k = 0; k < 9; ++k) EXPECT_EQ(current_m.m.a[k], m_before.a[k]);

  const indexed_files_report report = save_indexed_peaks_all_images();
  EXPECT_FALSE(report.stopped);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(current_m.m.a[k], m_before.a[k]);
  // The window says what was written where.
  ASSERT_EQ(report.written.size(), 2u);
  EXPECT_EQ(report.folder, std::filesystem::current_path().string());
  EXPECT_EQ(report.written[1].indexed, "img_b_peaks.inf");
  EXPECT_EQ(report.written[1].count, 8);
  const std::string text = indexed_files_text(report);
  EXPECT_NE(text.find("Peak files written in " + report.folder), std::string::npos) << text;
  EXPECT_NE(text.find("img_a_peaks.inf (8 of 8 peaks indexed) and img_a_unindexed_peaks.inf"), std::string::npos)
      << text;
  // The image shown keeps its own calculated spots, not the last image's.
  ASSERT_EQ(ref_lst.count, seen[1].count);
  for (int32_t k = 1; k <= ref_lst.count; ++k) {
    EXPECT_EQ(ref_lst.reflection(k).indices, seen[1].reflection(k).indices);
    EXPECT_FLOAT_EQ(ref_lst.reflection(k).x, seen[1].reflection(k).x);
  }
  for (int32_t i = 1; i <= 2; ++i) {
    SCOPED_TRACE(file_im(i));
    refinement_model::obscalc_reflection_list obc;
    bool ok = false;
    refinement_model::read_indexed_peaks(i == 1 ? "img_a_peaks.inf" : "img_b_peaks.inf", obc, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(obc.npeaks[0], 8);
    EXPECT_FLOAT_EQ(obc.spindle[0], img_spdl(i));
    EXPECT_TRUE(vref_list_set(i));
    // Harmonics share a spot: the indices are those of a row through it.
    for (int32_t m = 1; m <= 8; ++m) {
      const vorx::vec3f h = obc.obs(m, 1).indices, w = want[i][static_cast<std::size_t>(m - 1)];
      const vorx::vec3f c = vorx::vec3f{{h[1] * w[2] - h[2] * w[1], h[2] * w[0] - h[0] * w[2], h[0] * w[1] - h[1] * w[0]}};
      EXPECT_EQ(c, vorx::vec3f{}) << "peak " << m;
    }
  }
  n_img = img_n = 0;
  std::filesystem::current_path(old);
}

// The 30 strongest spots of an orthorhombic crystal on the cylinder as the
// observed spots, and the default conditions.
void thirty_spots_on_the_cylinder() {
  orient_test::load_crystal(tessaryne::job(), {"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f});
  orient_test::make_detector("cylinder", lauediff);
  vorx::mat3f u{};
  vorx::set_rotation_matrix(vorx::vec3f{{70.0f, 300.0f, 150.0f}}, u);
  orient_test::observed_pattern(tessaryne::job(), u * cell.BL_M, 30, 0.1f, 0, 5u, orefl);
  cnd = indexing_conditions_type{};
}

TEST(IndexingCommands, AStoppedAngleSearchLeavesTheLastSolutions) {
  thirty_spots_on_the_cylinder();
  orientation_search().found = orientation_found{};
  orient_solution_list& s = orientation_search().found.solutions;
  s.nsol = 1;
  s.order = {1};
  s.sol.resize(1);
  s.sol[0].rms = 0.25f;
  orient_test::stopping_reporter stop(0);
  EXPECT_EQ(orient_from_current_spots(&stop).message, orient_search_stopped);
  ASSERT_EQ(s.nsol, 1);
  EXPECT_EQ(s.sol[0].rms, 0.25f);
  EXPECT_EQ(orientation_search().found.spots, 0);

  const orientation_found found = orient_from_current_spots();
  ASSERT_GE(s.nsol, 1) << found.message;
  EXPECT_NE(s.sol[0].rms, 0.25f);
  // The record holds the search with its confidence, not its bare list.
  EXPECT_EQ(orientation_search().found.spots, 30);
  EXPECT_EQ(orientation_search().found.indexed, found.indexed);
  EXPECT_TRUE(found.supported) << found.message;
}

// The tables of a search serve the next one of the same crystal and
// conditions, and are built anew when one of them changes.
TEST(IndexingCommands, TheSearchTablesAreKeptWhileCrystalAndConditionsStand) {
  thirty_spots_on_the_cylinder();
  orientation_search().tables.reset();
  ASSERT_TRUE(orient_from_current_spots().supported);
  const orient_tables* first = orientation_search().tables.get();
  ASSERT_NE(first, nullptr);
  orient_from_current_spots();
  EXPECT_EQ(orientation_search().tables.get(), first);
  // Each of these is read when the tables are built.
  const auto changed = [&](auto change) {
    const std::shared_ptr<const orient_tables> before = orientation_search().tables;
    change();
    orient_from_current_spots();
    return orientation_search().tables != before;
  };
  EXPECT_TRUE(changed([] { cnd.maxind = 4; }));
  EXPECT_TRUE(changed([] { cnd.ang_min = 20.0f; }));
  EXPECT_TRUE(changed([] { lauediff.lambda_min = 0.75f; }));
  EXPECT_TRUE(changed([] { vorx::set_crystal_cell({{5.5f, 7.7f, 5.5f}}, {{90.0f, 90.0f, 90.0f}}, cell); }));
  // The spot tolerance is the search's, not the tables'.
  EXPECT_FALSE(changed([] { cnd.dmmtol = 2.0f; }));
  cnd = indexing_conditions_type{};
  orient_test::make_detector("cylinder", lauediff);
}

}  // namespace
