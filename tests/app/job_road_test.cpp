// tests/app/job_road_test.cpp: the whole road of a job through the menu
// commands, on a series the program's own simulation makes of a known
// crystal: File > Open, the threshold peak search on both images, the
// orientation by angle comparison on the first, the indexed peak files of
// both images, the refinement of UB and cell against both, and the
// integration at the calculated positions. The orientation found and
// refined is held against the crystal's true one, and every file written on
// the way is read back by the readers that use it. A job that gives its
// orientation is integrated straight after opening, on an image with chi
// and phi too.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/state/global_parameters.hpp"
#include "app/state/science_records.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs/orientation_dialogs.hpp"
#include "dialogs/refinement_dialog.hpp"
#include "images/series/hbinary_images.hpp"
#include "kit/codes.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/refinement/refinement_run.hpp"
#include "laue/refinement/refinement_model.hpp"
#include "laue/integration/spot_integration.hpp"
#include "laue/job_files/job_files.hpp"
#include "road_series.hpp"
#include "shell_fixture.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using shell_test::shell;
using namespace road_series;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& name) {
  std::ifstream in(name);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

std::string stem(const std::string& image) { return image.substr(0, image.rfind('.')); }

// The answers a user gives "Integrate Peaks (calculated positions)":
// circles of radius 6 hold the painted spots (radius 5), where those of the
// offered 20 would cross most neighbours' and flag the spots overlapping;
// the 3D window showing the background left under the spots is closed
// before confirming.
void answer_integration_dialog(kit::headless::harness& h) {
  int32_t probe = 0;
  kit::WindowOpenChild(probe, kit::window_options{});
  kit::WindowCloseChild(probe);
  h.answer_box(kit::answer_first)
      .trackbar(134, 1202, 6)
      .trackbar(134, 1203, 2)
      .push(134, 1)
      .close(probe + 1)
      .answer_box(kit::answer_first);
}

// The job's folder is the working directory, as after File > Open, and the
// old one comes back however the test ends.
struct in_folder {
  fs::path old = fs::current_path();
  explicit in_folder(const std::string& d) { fs::current_path(d); }
  ~in_folder() { fs::current_path(old); }
};

TEST_F(shell, AJobTravelsTheWholeRoadFromImagesToIntegratedIntensities) {
  using namespace tessaryne;
  shell_test::scratch_dir dir("road");
  const in_folder folder(dir.str());
  open_window();
  initializetessaryne();
  std::vector<true_spot> made[2];
  testing::internal::CaptureStdout();
  write_road_job(dir.str(), false, 0.0f, made);
  testing::internal::GetCapturedStdout();
  cnd = indexing_conditions_type{};
  testing::internal::CaptureStdout();

  // File > Open.
  h->answer_file(dir.file("road.kxl"));
  send(kit::msg_command, cmd_open);
  ASSERT_TRUE(cell_loaded && instrm_loaded && img_opn) << testing::internal::GetCapturedStdout();
  ASSERT_EQ(n_img, 2);
  EXPECT_EQ(img_spdl(1), 0.0f);
  EXPECT_EQ(img_spdl(2), 30.0f);
  if (img_n != 1) send(kit::msg_command, cmd_first_image);
  ASSERT_EQ(img_n, 1);

  // Peaks Tools > threshold search, all images.
  h->type(116, 1002, "10").type(116, 1003, "10").radio(116, 1152).push(116, kit::button_ok);
  send(kit::msg_command, 40043);
  for (int32_t i = 1; i <= 2; ++i) EXPECT_GE(peak_list(i).n, 40) << "image " << i;

  // Angle comparison on the first image, the dialog's conditions as offered.
  h->push(110, kit::button_ok);
  send(kit::msg_command, 40010);
  ASSERT_GE(orientation_search().found.solutions.nsol, 1) << MESS;
  EXPECT_TRUE(orient_known);
  orient_tables tables;
  build_orient_tables(cell, spg, lauediff, cnd, tables, false);
  ASSERT_TRUE(tables.ok) << tables.message;
  const vorx::mat3f truth = true_ub();
  // The search takes the marked pixels' centres for the spots: within a few
  // hundredths of a degree.
  EXPECT_LT(laue_misorientation(tables, truth, ub_of(curr_u_angles.deg)), 0.03f);

  // Both images indexed into their peak files.
  send(kit::msg_command, 40120);
  refinement_model::obscalc_reflection_list sets[2];
  std::vector<std::string> both = {"NUMBER OF DATA SETS:  2"};
  for (int k = 0; k < 2; ++k) {
    const std::string name = stem(image_names[k]) + "_peaks.inf";
    bool ok = false;
    refinement_model::read_indexed_peaks(name, sets[k], ok, std::nullopt);
    ASSERT_TRUE(ok) << name;
    ASSERT_EQ(sets[k].nset, 1);
    EXPECT_EQ(sets[k].spindle[0], spindles[k]);
    EXPECT_GE(sets[k].npeaks[0], 30) << name;
    const std::vector<std::string> lines = lines_of(name);
    both.insert(both.end(), lines.begin() + 1, lines.end());
    EXPECT_TRUE(fs::exists(stem(image_names[k]) + "_unindexed_peaks.inf"));
  }

  // Refinement of the orientation and of b and c (a keeps the scale)
  // against both images: the job file as the refinement dialog writes it,
  // pointed at the two sets together.
  // The dialog opened and closed takes the cell and the orientation into the
  // offsets record that the job file is written from.
  h->push(138, 1);
  send(kit::msg_command, 40116);
  std::array<int32_t, 32> ic{};
  for (int32_t k : {2, 3, 7, 8, 9}) ic[static_cast<std::size_t>(k - 1)] = 1;
  int32_t n_cheb = 0;
  const std::array<std::string, 9> vary = vary_lines_of(ic, n_cheb);
  ASSERT_EQ(write_refinement_file(job(), "road_ref", vary, CORREL, refinement_tol, MAXFUN), "");
  {
    std::ofstream out("road_both_peaks.inf");
    for (const std::string& l : both) out << l << "\n";
  }
  std::vector<std::string> job = lines_of("road_ref.kxl");
  for (std::string& l : job)
    if (l.rfind("PEAKS_FILE", 0) == 0) l = "PEAKS_FILE    road_both_peaks.inf";
  {
    std::ofstream out("road_ref.kxl");
    for (const std::string& l : job) out << l << "\n";
  }
  refinement_run::torvelle(refinement(), tessaryne::job(), "road_ref");
  const vorx::vec3f refined{{off_set(19), off_set(20), off_set(21)}};
  // The refinement fits the peaks' own positions, to a fraction of a pixel.
  EXPECT_LT(laue_misorientation(tables, truth, ub_of(refined)), 0.001f);
  EXPECT_NEAR(off_set(14), 7.7f, 0.001f);
  EXPECT_NEAR(off_set(15), 5.4f, 0.001f);
  EXPECT_LT(refinement().rms, 0.05f);
  for (const char* f : {"road_ref.ubr", "road_ref_new.kxl", "road_ref_instrm.inf"}) EXPECT_TRUE(fs::exists(f)) << f;

  // The refined orientation applied as the dialog applies it and saved,
  // which indexes the first image again; then the integration at the
  // calculated positions of that image.
  orientation_update u;
  u.u_angles = u_angles{refined};
  u.setting = setting_in_force(tessaryne::job(), 1);
  update_orientation(tessaryne::job(), u);
  h->push(138, 1);
  send(kit::msg_command, 40116);
  save_orient();
  answer_integration_dialog(*h);
  send(kit::msg_command, 40091);
  const std::string out = testing::internal::GetCapturedStdout();
  // Every file written reads back.
  const std::vector<std::string> integ = lines_of(integrated_file_name(image_names[0]));
  int32_t integrated = 0, strong = 0;
  for (std::size_t i = 8; i < integ.size(); ++i) {
    int32_t h_ = 0, k_ = 0, l_ = 0;
    float obs = 0.0f, sigma = 0.0f;
    if (vorx::read_fmt("(3i4,2f12.1)", integ[i], {h_, k_, l_, obs, sigma}) != vorx::read_ok) continue;
    ++integrated;
    if (obs > 10.0f * sigma && sigma > 0.0f) ++strong;
  }
  EXPECT_GE(integrated, 40) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
  EXPECT_GE(strong, 40);

  laue_diffractometer_type back;
  read_laue_instrm("road_ref_instrm.inf", back);
  EXPECT_FALSE(error_laue_mod) << error_mess_laue_mod;
  EXPECT_EQ(back.np_h, road_instrument(false).np_h);
  // The job's peaks reader on the refinement job: the first image's indexed
  // and unindexed peaks, at its spindle angle.
  vorx::file_to_filelist("road_ref_new.kxl", tessaryne::job().fich_kxl);
  const int32_t indexed_first = sets[0].npeaks[0];
  peaks = peak_list_type{};
  for (std::string& l : tessaryne::job().fich_kxl.lines)
    if (l.rfind("PEAKS_FILE", 0) == 0) l = "PEAKS_FILE  " + stem(image_names[0]) + "_peaks.inf";
  testing::internal::CaptureStdout();
  load_job_peaks(tessaryne::job());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(spindle_value, 0.0f);
  EXPECT_GE(peaks.n, indexed_first);
}

// A job whose ORIENT line gives the true crystal, opened with File > Open,
// its second image taken with chi and phi: the integration at the
// calculated positions, asked for at once on each image, writes the spots
// of the crystal the job gave, where that image has them.
TEST_F(shell, AJobsOrientationIsTheOneItsLaterStepsUse) {
  using namespace tessaryne;
  shell_test::scratch_dir dir("road_orient");
  const in_folder folder(dir.str());
  open_window();
  initializetessaryne();
  std::vector<true_spot> made[2];
  testing::internal::CaptureStdout();
  write_road_job(dir.str(), false, 0.0f, made, {}, {0.0f, 20.0f}, {0.0f, 40.0f});
  std::ofstream(dir.file("road.kxl"), std::ios::app) << "ORIENT " << true_angles[0] << " " << true_angles[1] << " "
                                                      << true_angles[2] << "\n";
  h->answer_file(dir.file("road.kxl"));
  send(kit::msg_command, cmd_open);
  const std::string opening = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(cell_loaded && instrm_loaded && img_opn && orient_known) << opening;
  ASSERT_EQ(n_img, 2);
  EXPECT_EQ(img_chi_ang(2), 20.0f);
  EXPECT_EQ(img_phi_ang(2), 40.0f);
  ASSERT_EQ(img_n, 1);
  for (int32_t img : {1, 2}) {
    SCOPED_TRACE(img);
    if (img == 2) send(kit::msg_command, cmd_next_image);
    ASSERT_EQ(img_n, img);
    answer_integration_dialog(*h);
    testing::internal::CaptureStdout();
    send(kit::msg_command, 40091);
    const std::string out = testing::internal::GetCapturedStdout();
    // Each line written is a reflection of the crystal at the place the
    // simulation of this image put it.
    const std::map<indices_key, std::pair<float, float>> truth = positions_by_indices(made[img - 1]);
    const std::vector<std::string> integ = lines_of(integrated_file_name(image_names[img - 1]));
    int32_t written = 0, on_truth = 0;
    for (std::size_t i = 8; i < integ.size(); ++i) {
      int32_t h_ = 0, k_ = 0, l_ = 0;
      float obs = 0.0f, sigma = 0.0f, tth = 0.0f, d = 0.0f, gamma = 0.0f, nu = 0.0f, lambda = 0.0f, x = 0.0f, z = 0.0f;
      if (vorx::read_fmt("(3i4,2f12.1,5f10.4,2f10.2)", integ[i],
                         {h_, k_, l_, obs, sigma, tth, d, gamma, nu, lambda, x, z}) != vorx::read_ok)
        continue;
      ++written;
      const auto t = truth.find({h_, k_, l_});
      on_truth += t != truth.end() && std::hypot(t->second.first - x, t->second.second - z) < 0.05f;
    }
    EXPECT_GE(written, 150) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    EXPECT_EQ(on_truth, written);
  }
}

}  // namespace
