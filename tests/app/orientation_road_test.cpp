// tests/app/orientation_road_test.cpp: the road of a job through the
// application's own commands from each orientation command, on either image
// of a two-image series (spindle 0 and 30; and a series taken at chi and
// phi with a spindle offset in force), on the cylinder and on a flat
// plate. The series is the program's own simulation of a known crystal. The
// orientation found on either image must be kept as the same UB at the
// goniometer zero, every peak of both images must get the indices of the
// reflection that made it, the refinement run with the second image shown
// must keep that frame, and afterwards the calculated spots of every image
// must lie on the simulated ones.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/state/global_parameters.hpp"
#include "app/state/science_records.hpp"
#include "dialogs/orientation_dialogs.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs/refinement_dialog.hpp"
#include "images/series/hbinary_images.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/integration/spot_integration.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/refinement/refinement_model.hpp"
#include "laue/refinement/refinement_run.hpp"
#include "laue/job_files/job_files.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "road_series.hpp"
#include "shell_fixture.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace {

using shell_test::shell;
namespace fs = std::filesystem;
namespace ts = tessaryne;
using namespace road_series;

enum class command { angles = 40010, nodal = 40030, scan = 40104 };

struct road_case {
  const char* detector;
  command how;
};

void PrintTo(const road_case& c, std::ostream* os) { *os << c.detector << " " << static_cast<int>(c.how); }

// The crystal put at a start orientation (U angles), shown on the image
// through the orienting window's Restore button.
void start_from(const vorx::vec3f& u, bool known) {
  using namespace tessaryne;
  orientation_update up;
  up.setting = setting_in_force(job(), img_n);
  up.u_angles = u_angles{u};
  update_orientation(job(), up);
  orient_known = known;
  if (slid_diag) send(kit::msg_push_button, 1106, 106);
}

// The truth's indices of found ones: UB_true^-1 UB_found, an operation of
// the Laue class when the orientation is right up to that class.
bool integer_map(const vorx::mat3f& found, vorx::mat3f& m) {
  m = vorx::invert_sp(true_ub()) * found;
  for (float& v : m.a) {
    if (std::fabs(v - std::round(v)) > 2e-3f) return false;
    v = std::round(v);
  }
  return true;
}

bool same_row(const vorx::vec3f& a, const vorx::vec3f& b) {
  const vorx::vec3f c = vorx::cross_product_sp(a, b);
  return vorx::dot(c, c) < 1e-6f && vorx::dot(a, b) > 0.0f;
}

// Every indexed peak of an image's file is the reflection the truth puts
// nearest it (a row: harmonics share one spot). The count checked.
int32_t peaks_with_right_indices(int32_t k, const vorx::mat3f& m, const std::vector<true_spot>& truth) {
  const std::string name = std::string(image_names[k]).substr(0, 8) + "_peaks.inf";
  ts::refinement_model::obscalc_reflection_list obc;
  bool ok = false;
  ts::refinement_model::read_indexed_peaks(name, obc, ok);
  EXPECT_TRUE(ok) << name;
  if (!ok || obc.nset != 1) return 0;
  EXPECT_EQ(obc.spindle[0], spindles[k]) << name;
  int32_t right = 0;
  for (int32_t p = 1; p <= obc.npeaks[0]; ++p) {
    const ts::laue_ref_type& o = obc.obs(p, 1);
    const true_spot* near = nullptr;
    float best = 1.0e9f;
    for (const true_spot& t : truth) {
      const float d = std::hypot(t.x - o.x, t.z - o.z);
      if (d < best) {
        best = d;
        near = &t;
      }
    }
    const bool good = near && best < 1.0f && same_row(near->h, m * o.indices);
    EXPECT_TRUE(good) << name << " peak " << p << " (" << o.indices[0] << " " << o.indices[1] << " " << o.indices[2]
                      << ") at " << best << " mm";
    right += good;
  }
  return right;
}

// A job of the series opened through File > Open, its peaks found on both
// images by the threshold search.
class road_job : public shell {
 protected:
  void open_job(bool on_flat_plate, float spindle_error = 0.0f, const ts::instrument_offsets_type& detector_off = {},
                const std::array<float, 2>& chi = {}, const std::array<float, 2>& phi = {},
                const detector_terms* terms = nullptr) {
    dir = std::make_unique<shell_test::scratch_dir>("orientation_road");
    old = fs::current_path();
    fs::current_path(dir->str());
    open_window();
    ts::initializetessaryne();
    write_road_job(dir->str(), on_flat_plate, spindle_error, truth, detector_off, chi, phi, terms);
    ts::cnd = ts::indexing_conditions_type{};
    h->answer_file(dir->file("road.kxl"));
    send(kit::msg_command, ts::cmd_open);
    ASSERT_TRUE(ts::cell_loaded && ts::instrm_loaded && ts::img_opn);
    ASSERT_EQ(ts::n_img, 2);
    // The goniometer's other angles, as the images' headers give them.
    for (int32_t i = 1; i <= 2; ++i) {
      ASSERT_EQ(ts::img_chi_ang(i), chi[static_cast<std::size_t>(i - 1)]) << "image " << i;
      ASSERT_EQ(ts::img_phi_ang(i), phi[static_cast<std::size_t>(i - 1)]) << "image " << i;
    }
    h->type(116, 1002, "10").type(116, 1003, "10").radio(116, 1152).push(116, kit::button_ok);
    send(kit::msg_command, 40043);
    for (int32_t i = 1; i <= 2; ++i) ASSERT_GE(ts::peak_list(i).n, 30) << "image " << i;
    ts::build_orient_tables(ts::cell, ts::spg, ts::lauediff, ts::cnd, tables, false);
    ASSERT_TRUE(tables.ok) << tables.message;
  }
  void TearDown() override {
    if (dir) fs::current_path(old);
    dir.reset();
    shell::TearDown();
  }

  float off_truth() const { return ts::laue_misorientation(tables, true_ub(), ts::current_ub.m); }

  // "All Possible Rotations" with the dialog's defaults on the image shown.
  void full_scan_finds_the_truth();

  // The orientation command on either image (the second first): its box
  // says the orientation is applied, the crystal at the goniometer zero is
  // the truth, and the spots drawn on the image lie within spots_mm (on
  // average) of the simulated ones.
  void orients_on_either_image(command how, float spots_mm);

  // The orientation command on the image shown, from a start far enough off
  // that only a right result passes. The scan takes its ranges about the
  // start from the dialog's button, or typed (by_button false).
  void orient_with(command how, bool by_button = true) {
    using namespace tessaryne;
    const vorx::vec3f far{{true_angles[0] + 25.0f, true_angles[1] - 15.0f, true_angles[2] + 10.0f}};
    if (how == command::angles) {
      start_from(far, false);
      h->push(110, kit::button_ok);
    } else if (how == command::nodal) {
      start_from(far, true);
      mark_nodal_spot();
      h->push(128, kit::button_ok);
    } else {
      // A start a few degrees off, taken by the dialog's button: the scan
      // ranges must be those of the crystal at the goniometer zero.
      const vorx::vec3f start{{true_angles[0] + 1.5f, true_angles[1] - 1.0f, true_angles[2] + 2.0f}};
      start_from(start, true);
      if (by_button) {
        h->type(115, 1175, "4").push(115, 1174).push(115, kit::button_ok);
      } else {
        const int32_t from[3] = {1086, 1076, 1078}, to[3] = {1075, 1077, 1079};
        for (int k = 0; k < 3; ++k) {
          const auto c = static_cast<int32_t>(std::lround(start[k]));
          h->type(115, from[k], std::to_string(c - 4)).type(115, to[k], std::to_string(c + 4));
        }
        h->push(115, kit::button_ok);
      }
    }
    send(kit::msg_command, static_cast<int32_t>(how));
  }

  // The brightest peak of the image shown that lies on a row with indices
  // -1..1 (the nodal dialog's defaults), marked by the user.
  void mark_nodal_spot() {
    using namespace tessaryne;
    const std::vector<true_spot>& t = truth[img_n - 1];
    const peak_list_type& pl = peak_list(img_n);
    float best_i = -1.0f;
    int32_t row = 0, col = 0;
    for (int32_t p = 0; p < pl.n; ++p) {
      float x = 0.0f, z = 0.0f;
      pix_to_mil(lauediff, pl.peak[p].pos[1], pl.peak[p].pos[0], x, z);
      for (const true_spot& s : t) {
        const float m = std::max({std::fabs(s.h[0]), std::fabs(s.h[1]), std::fabs(s.h[2])});
        if (m <= 1.0f && std::hypot(s.x - x, s.z - z) < 1.0f && pl.peak[p].intensity > best_i) {
          best_i = pl.peak[p].intensity;
          row = static_cast<int32_t>(std::lround(pl.peak[p].pos[0]));
          col = static_cast<int32_t>(std::lround(pl.peak[p].pos[1]));
        }
      }
    }
    ASSERT_GT(best_i, 0.0f) << "no low-index row among the peaks";
    mask2d(row, col, img_n) = mask_selected;
  }

  // The refinement through its dialog with the image shown: the default
  // boxes, or the orientation alone; Refine, then OK.
  void refine_shown(bool orientation_only) {
    if (orientation_only)
      for (int32_t box : {1244, 1245, 1247, 1250, 1251, 1252}) h->check(138, box, false);
    h->push(138, 1301).push(138, 1);
    send(kit::msg_command, 40116);
  }

  // Every image's instrument is the refined one, and its calculated spots
  // lie within mm of the simulated ones; the indices map through m.
  void calculated_spots_on_the_truth(const vorx::mat3f& m, float mm) {
    using namespace tessaryne;
    for (int32_t i = 1; i <= 2; ++i) {
      SCOPED_TRACE("image " + std::to_string(i));
      EXPECT_EQ(mod_ldiff(i).tilt_x, lauediff.tilt_x + off_set.tilt_x);
      EXPECT_EQ(mod_ldiff(i).rod, mod_ldiff(2).rod);
      ASSERT_TRUE(vref_list_set(i));
      const auto at = positions_by_indices(truth[i - 1]);
      int32_t matched = 0;
      float worst = 0.0f;
      const laue_ref_list_type& v = vref_list(i);
      for (int32_t r = 1; r <= v.count; ++r) {
        const vorx::vec3f h = m * v.reflection(r).indices;
        const auto it = at.find(key_of(h));
        if (it == at.end()) continue;
        ++matched;
        worst = std::max(worst, std::hypot(v.reflection(r).x - it->second.first, v.reflection(r).z - it->second.second));
      }
      // Reflections at the very edge of the detector may come and go.
      EXPECT_GE(v.count, 30);
      EXPECT_GE(matched, v.count - v.count / 20);
      EXPECT_LT(worst, mm);
    }
  }

  // The mean distance (mm) of calculated spots from the simulated ones of
  // image i with the same indices (mapped through m).
  float mean_distance(const ts::laue_ref_list_type& v, int32_t i, const vorx::mat3f& m) const {
    const auto at = positions_by_indices(truth[i - 1]);
    double sum = 0.0;
    int32_t n = 0;
    for (int32_t r = 1; r <= v.count; ++r) {
      const vorx::vec3f h = m * v.reflection(r).indices;
      const auto it = at.find(key_of(h));
      if (it == at.end()) continue;
      sum += std::hypot(v.reflection(r).x - it->second.first, v.reflection(r).z - it->second.second);
      ++n;
    }
    return n > 0 ? static_cast<float>(sum / n) : 1.0e9f;
  }

  std::unique_ptr<shell_test::scratch_dir> dir;
  fs::path old;
  std::vector<true_spot> truth[2];
  ts::orient_tables tables;
};

class road : public road_job, public ::testing::WithParamInterface<road_case> {
 protected:
  void SetUp() override {
    road_job::SetUp();
    open_job(std::string(GetParam().detector) == "flat");
  }
};

class road_on_cylinder : public road_job {
 protected:
  void SetUp() override {
    road_job::SetUp();
    open_job(false);
  }
};

// What each command finds by itself is the orientation to the peaks'
// precision (0.005-0.02 degree on this series for the angle search, which
// fits 30 peaks; 0.002-0.004 for the mask searches, which fit every peak
// of the mask at the centre of its counts: the peaks lie 0.02 mm from the
// simulated spots, 120-250 mm from the crystal); the refinement from there
// reaches 0.002. A spindle applied twice or not at all would be 30 degrees,
// chi or phi left out tens of degrees.
constexpr float found_deg = 0.03f;
constexpr float mask_found_deg = 0.01f;
float found_deg_of(command how) { return how == command::angles ? found_deg : mask_found_deg; }
constexpr float refined_deg = 0.01f;
// The refined spots: five times the peaks' scatter about the simulated ones.
constexpr float spot_mm = 0.11f;
// The spots drawn for an orientation found, on average.
constexpr float drawn_mm = 0.05f;

TEST_P(road, FromEitherImageTheUbAtSpindleZeroIsTheTruthAndStaysSoThroughTheRefinement) {
  using namespace tessaryne;
  const command how = GetParam().how;
  ub_spindle0 found[2];
  for (int32_t img = 1; img <= 2; ++img) {
    SCOPED_TRACE("oriented on image " + std::to_string(img));
    go_to_image(img);
    ASSERT_EQ(img_n, img);
    orient_with(how);
    found[img - 1] = current_ub;
    EXPECT_LT(off_truth(), found_deg_of(how));
    EXPECT_TRUE(orient_known);
    // The orienting window's three angle fields show the orientation found,
    // as laboratory angles of the image shown.
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(std::remainder(std::stof(kit::headless::harness::field_text(106, 1013 + k)) - curr_orient[k], 360.0f),
                  0.0f, 6e-3f);
    const lab_angles expected = to_lab_angles(curr_u_angles, setting_in_force(job(), img));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::remainder(curr_orient[k] - expected[k], 360.0f), 0.0f, 1e-2f);
  }
  EXPECT_LT(laue_misorientation(tables, found[0].m, found[1].m), 2.0f * found_deg_of(how));

  // Both images indexed: every peak has the indices of its reflection.
  send(kit::msg_command, 40120);
  EXPECT_NE(box_texts().back().find("Peak files written in "), std::string::npos) << box_texts().back();
  EXPECT_NE(box_texts().back().find("road_030_peaks.inf"), std::string::npos);
  vorx::mat3f m{};
  ASSERT_TRUE(integer_map(current_ub.m, m));
  for (int k = 0; k < 2; ++k) EXPECT_GE(peaks_with_right_indices(k, m, truth[k]), 30) << image_names[k];

  // The refinement from the image shown last (spindle 30), its dialog's
  // default boxes.
  ASSERT_EQ(img_n, 2);
  refine_shown(false);
  EXPECT_LT(off_truth(), refined_deg);
  EXPECT_TRUE(apply_offsets);
  ASSERT_TRUE(integer_map(current_ub.m, m));
  calculated_spots_on_the_truth(m, spot_mm);
}

TEST_F(road_on_cylinder, TheTruthTypedOnTheSecondImageAndRefinedFromEitherImageStaysTheTruth) {
  using namespace tessaryne;
  go_to_image(2);
  // The truth typed into the orienting window as the laboratory angles on
  // the image shown (spindle 30), turned to and saved.
  send(kit::msg_command, 40148);
  ASSERT_TRUE(slid_diag);
  const lab_angles lab = to_lab_angles(u_angles{true_angles}, setting_in_force(job(), 2));
  kit::WDialogSelect(106);
  for (int k = 0; k < 3; ++k) kit::WDialogPutReal(1013 + k, lab[k]);
  send(kit::msg_push_button, 1032, 106);
  send(kit::msg_push_button, 1107, 106);
  // The sliders hold angles to a hundredth of a degree.
  EXPECT_LT(off_truth(), 0.02f);
  vorx::mat3f m{};
  ASSERT_TRUE(integer_map(current_ub.m, m));
  // With the window open the calculated spots drawn follow the image shown.
  EXPECT_LT(mean_distance(ref_lst, 2, m), 0.1f);
  go_to_image(1);
  EXPECT_LT(mean_distance(ref_lst, 1, m), 0.1f);
  go_to_image(2);
  EXPECT_LT(mean_distance(ref_lst, 2, m), 0.1f);
  send(kit::msg_command, 40120);

  // Refined from the second image, then from the first: the same UB at
  // spindle 0, the truth's.
  refine_shown(false);
  EXPECT_LT(off_truth(), 2e-3f);
  const ub_spindle0 from_second = current_ub;
  ASSERT_TRUE(integer_map(current_ub.m, m));
  // The peaks lie 0.022 mm (RMS) from the simulated spots: the refined
  // spots stay within five times that.
  calculated_spots_on_the_truth(m, 0.11f);
  go_to_image(1);
  refine_shown(false);
  EXPECT_LT(off_truth(), 2e-3f);
  EXPECT_LT(laue_misorientation(tables, from_second.m, current_ub.m), 2e-3f);
  ASSERT_TRUE(integer_map(current_ub.m, m));
  calculated_spots_on_the_truth(m, 0.11f);
}

// A refinement that cannot run leaves everything as it was: the offsets
// stay off as they were, the orientation stays, and the box says why and
// names the files the attempt wrote.
TEST_F(road_on_cylinder, ARefinementThatCannotRunChangesNothingAndSaysWhy) {
  using namespace tessaryne;
  go_to_image(2);
  start_from(true_angles, true);
  send(kit::msg_command, 40120);
  struct row {
    const char* what;
    std::string peaks;
    const char* why;
  };
  const row rows[] = {
      {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "is not a text file of peaks"},
      {"nothing indexed", "NUMBER OF DATA SETS:  0\n", "holds no indexed peak"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::ofstream("road_030_peaks.inf", std::ios::binary) << r.peaks;
    if (apply_offsets) send(kit::msg_command, 40115);
    ASSERT_FALSE(apply_offsets);
    const ub_spindle0 before = current_ub;
    const instrument_offsets_type off = off_set;
    refine_shown(false);
    const std::string said = box_texts().back();
    EXPECT_EQ(said.rfind("The refinement did not run: ", 0), 0u) << said;
    EXPECT_NE(said.find(r.why), std::string::npos) << said;
    EXPECT_NE(said.find("road_030_peaks.inf"), std::string::npos) << said;
    EXPECT_NE(said.find("\rThe orientation, the instrument and its offsets are as they were."), std::string::npos);
    EXPECT_NE(said.find("\rFiles written: road_030_ref.kxl road_030_ref.ubr"), std::string::npos) << said;
    EXPECT_FALSE(apply_offsets);
    EXPECT_EQ(current_ub.m, before.m);
    // The detector's offsets and distortions (the dialog shows the cell and
    // the orientation in components 13-21 of its own).
    for (int k = 1; k <= instrument_offsets_type::components; ++k)
      if (k < 13 || k > 21) {
        EXPECT_EQ(off_set(k), off(k)) << "component " << k;
      }
  }
}

// A refinement the window warns about (here one on 5 spots for 8 free
// parameters, which passes through them whatever the crystal) goes into
// force only on the user's yes: the default answer keeps the orientation,
// the offsets and the offsets file beside the image as they were; yes puts
// the result in force and writes the offsets file. And the parameters freed
// stay freed for the next job opened: the window's choices are the user's
// for the whole run of the program.
TEST_F(road_on_cylinder, AResultNotToBeTrustedWaitsForTheUsersYes) {
  using namespace tessaryne;
  go_to_image(2);
  start_from(true_angles, true);
  send(kit::msg_command, 40120);
  {
    std::ifstream in("road_030_peaks.inf");
    std::vector<std::string> kept;
    for (std::string l; std::getline(in, l) && kept.size() < 8;) kept.push_back(l);
    ASSERT_EQ(kept.size(), 8u);
    // The SPINDLE line announces the five rows kept.
    kept[2] = "SPINDLE " + vorx::write_f(30.0f, 10, 4) + vorx::write_i(5, 6) + kept[2].substr(24);
    std::ofstream out("road_030_peaks.inf");
    for (const std::string& l : kept) out << l << "\n";
  }
  std::ofstream("road_030.corr") << "OFFSETS\n   Dist   0.125\nEND_OFFSETS\n";
  const ub_spindle0 before = current_ub;
  const bool on_before = apply_offsets;
  const instrument_offsets_type off = off_set;
  for (const int32_t answer : {0, kit::answer_second, kit::answer_first}) {
    SCOPED_TRACE(answer);
    if (answer != 0) h->answer_box(answer);
    refine_shown(false);
    const std::vector<std::string> said = box_texts();
    ASSERT_GE(said.size(), 2u);
    const std::string& asked = said[said.size() - 2];
    EXPECT_EQ(asked.rfind("The refinement rests on too few spots: its result is not to be trusted.", 0), 0u) << asked;
    EXPECT_NE(asked.find("Put this result in force? (No keeps the orientation and the offsets as they are.)"),
              std::string::npos)
        << asked;
    std::ifstream corr("road_030.corr");
    const std::string corr_text{std::istreambuf_iterator<char>(corr), std::istreambuf_iterator<char>()};
    if (answer != kit::answer_first) {
      EXPECT_NE(said.back().find("The result was not put in force: the orientation, the instrument and its offsets "
                                 "are as they were."),
                std::string::npos)
          << said.back();
      EXPECT_NE(said.back().find("Not written: " + (std::filesystem::current_path() / "road_030.corr").string()),
                std::string::npos)
          << said.back();
      EXPECT_EQ(current_ub.m, before.m);
      EXPECT_EQ(apply_offsets, on_before);
      for (int k : {1, 2, 3, 4, 7, 8, 9, 10, 11}) EXPECT_EQ(off_set(k), off(k)) << "component " << k;
      EXPECT_EQ(corr_text, "OFFSETS\n   Dist   0.125\nEND_OFFSETS\n") << "the file beside the image is kept";
    } else {
      EXPECT_NE(said.back().find("The refined orientation and offsets are in force."), std::string::npos)
          << said.back();
      EXPECT_NE(current_ub.m, before.m);
      EXPECT_TRUE(apply_offsets);
      EXPECT_NE(corr_text.find("Info: From Torvelle"), std::string::npos);
    }
  }
  // The origin freed for this job, and kept for the next one opened.
  h->check(138, 1256, true).push(138, kit::button_ok);
  send(kit::msg_command, 40116);
  ASSERT_EQ(IC[15], 0) << "boxes reach the record through Refine only";
  h->check(138, 1256, true).push(138, 1301).answer_box(kit::answer_second).push(138, kit::button_ok);
  send(kit::msg_command, 40116);
  ASSERT_EQ(IC[15], 1);
  h->answer_file(dir->file("road.kxl"));
  send(kit::msg_command, cmd_open);
  int32_t orig_x = -1;
  h->then([&] { kit::WDialogGetCheckBox(1256, orig_x); }).push(138, kit::button_ok);
  send(kit::msg_command, 40116);
  EXPECT_EQ(orig_x, kit::checked);
}

// The job opened on the detector named by the parameter.
class road_on_detector : public road_job, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    road_job::SetUp();
    open_job(std::string(GetParam()) == "flat");
  }
};

// "All Possible Rotations" with its dialog's defaults (every angle 0-360
// in steps of one degree) on the image shown, from a start far off: the
// truth, said to be clearly supported, in a few seconds.
void road_job::full_scan_finds_the_truth() {
  using namespace tessaryne;
  start_from({{true_angles[0] + 25.0f, true_angles[1] - 15.0f, true_angles[2] + 10.0f}}, false);
  const std::size_t boxes = box_texts().size();
  h->push(115, kit::button_ok);
  const auto t0 = std::chrono::steady_clock::now();
  send(kit::msg_command, static_cast<int32_t>(command::scan));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(seconds, 10.0);
  ASSERT_GT(box_texts().size(), boxes);
  const std::string said = box_texts().back();
  EXPECT_NE(said.find("It is now the current orientation."), std::string::npos) << said;
  EXPECT_NE(said.find(" peaks of the mask indexed, RMS "), std::string::npos) << said;
  EXPECT_NE(said.find("; chance indexes about "), std::string::npos) << said;
  EXPECT_NE(said.find("Overlap score of the peaks: found "), std::string::npos) << said;
  EXPECT_LT(off_truth(), mask_found_deg) << said;
}

TEST_P(road_on_detector, WithTheDialogsDefaultsTheFullScanFindsTheTruth) {
  go_to_image(2);
  full_scan_finds_the_truth();
}

// After a refinement from the image at spindle 30, on either detector:
// every image's calculated spots, its calculated image and the pixel
// columns of its integration list lie on the simulated truth, and the
// strong spots integrate to the counts painted into the image.
TEST_P(road_on_detector, EveryImagesSpotsImageAndIntegrationLieOnTheTruth) {
  using namespace tessaryne;
  go_to_image(2);
  orient_with(command::angles);
  send(kit::msg_command, 40120);
  refine_shown(false);
  ASSERT_LT(off_truth(), refined_deg);
  vorx::mat3f m{};
  ASSERT_TRUE(integer_map(current_ub.m, m));
  calculated_spots_on_the_truth(m, spot_mm);
  // A millimetre in pixels, across and along.
  const float per_mm_x = static_cast<float>(lauediff.np_h - 1) / lauediff.dim_h;
  const float per_mm_z = static_cast<float>(lauediff.np_v - 1) / lauediff.dim_v;
  for (int32_t i = 1; i <= 2; ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    go_to_image(i);
    const auto at = positions_by_indices(truth[i - 1]);
    // Strong: a fifth of the brightest spot's counts or more.
    double strong_counts = 0.0;
    for (const painted_spot& p : painted[i - 1]) strong_counts = std::max(strong_counts, 0.2 * p.counts);

    // The calculated image lights every strong painted spot where it is
    // (the job names no atoms: every reflection is given |F| = 1, as the
    // series was painted).
    for (auto& r : job().hkl.ref) r.f_calc = 1.0f;
    h->push(148, kit::button_ok).answer_box(kit::answer_second).answer_box(kit::answer_second);
    send(kit::msg_command, 40103);
    ASSERT_TRUE(calc_image.allocated());
    std::vector<int32_t> sorted(calc_image.all().begin(), calc_image.all().end());
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const int32_t level = sorted[sorted.size() / 2];
    int32_t strong = 0, lit = 0;
    for (const painted_spot& p : painted[i - 1]) {
      if (p.counts < strong_counts) continue;
      const auto c = static_cast<int32_t>(std::lround(p.px)), r = static_cast<int32_t>(std::lround(p.pz));
      int32_t top = 0;
      for (int32_t dc = -1; dc <= 1; ++dc)
        for (int32_t dr = -1; dr <= 1; ++dr) top = std::max(top, calc_image(r + dr, c + dc));
      ++strong;
      lit += top > level;
    }
    EXPECT_GE(strong, 10);
    EXPECT_EQ(lit, strong) << level << " " << box_texts().back() << " max " << *std::max_element(sorted.begin(), sorted.end());

    const std::vector<integrated_line> lines = integrate_shown(*h);
    ASSERT_GE(lines.size(), 30u) << image_names[i - 1];
    float worst_mm = 0.0f;
    for (const integrated_line& e : lines) {
      const auto it = at.find(key_of(m * e.h));
      if (it == at.end()) continue;
      float px = 0.0f, pz = 0.0f;
      mil_to_pix(lauediff, it->second.first, it->second.second, px, pz);
      worst_mm = std::max(worst_mm, std::hypot((e.px - px) / per_mm_x, (e.pz - pz) / per_mm_z));
    }
    EXPECT_LT(worst_mm, spot_mm);
    // Each strong painted spot: its line (the spot's harmonics share one)
    // holds the painted counts within 2 %, or says why it could not.
    int32_t good = 0;
    for (const painted_spot& p : painted[i - 1]) {
      if (p.counts < strong_counts) continue;
      const integrated_line* line = nullptr;
      for (const integrated_line& e : lines)
        if (std::hypot(e.px - p.px, e.pz - p.pz) < 1.0f && e.intensity > 0.0 && (!line || e.intensity > line->intensity))
          line = &e;
      ASSERT_NE(line, nullptr) << "no line at pixel " << p.px << " " << p.pz;
      if (line->flagged) continue;
      ++good;
      EXPECT_NEAR(line->intensity, p.counts, 0.02 * p.counts) << "spot at pixel " << p.px << " " << p.pz;
      EXPECT_GT(line->sigma, 0.0);
    }
    EXPECT_GE(good, strong / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Detectors, road_on_detector, ::testing::Values("cylinder", "flat"),
                         [](const auto& info) { return std::string(info.param); });

void road_job::orients_on_either_image(command how, float spots_mm) {
  using namespace tessaryne;
  for (int32_t img : {2, 1}) {
    SCOPED_TRACE("oriented on image " + std::to_string(img));
    go_to_image(img);
    const std::size_t boxes = box_texts().size();
    // The scan's ranges from the dialog's button, which reads the orienting
    // window's sliders: they stand on the image's whole setting.
    orient_with(how);
    ASSERT_GT(box_texts().size(), boxes);
    const std::string said = box_texts().back();
    EXPECT_NE(said.find(how == command::angles ? " applied: " : "It is now the current orientation."),
              std::string::npos)
        << said;
    EXPECT_LT(off_truth(), found_deg_of(how)) << said;
    vorx::mat3f m{};
    ASSERT_TRUE(integer_map(current_ub.m, m));
    ASSERT_TRUE(vref_list_set(img));
    EXPECT_LT(mean_distance(vref_list(img), img, m), spots_mm);
  }
}

// The series taken with the goniometer at chi 20, phi 40 (first image) and
// chi -35, phi 110 (second image), the second image 0.4 degree beyond the
// spindle its header gives and that offset in force, as a refinement
// leaves it.
class road_on_goniometer : public road_job, public ::testing::WithParamInterface<road_case> {
 protected:
  static constexpr float spindle_off = 0.4f;
  void SetUp() override {
    road_job::SetUp();
    open_job(std::string(GetParam().detector) == "flat", spindle_off, {}, {20.0f, -35.0f}, {40.0f, 110.0f});
    ts::job().spindle_offset = {0.0f, spindle_off};
    ts::apply_offsets = false;
    send(kit::msg_command, 40115);  // the offsets in force
  }
};

// Each orientation command on either image: the crystal at the goniometer
// zero is the truth, the box says so, and the spots drawn on the image lie
// on the simulated ones; the full scan with its dialog's defaults too.
TEST_P(road_on_goniometer, EachCommandFindsTheTruthWhateverTheSettingOfTheImage) {
  using namespace tessaryne;
  const command how = GetParam().how;
  ASSERT_TRUE(apply_offsets);
  // The images' headers give chi and phi; the spindle offset is in force.
  EXPECT_EQ(setting_in_force(job(), 1), (goniometer_setting{0.0f, 20.0f, 40.0f}));
  EXPECT_EQ(setting_in_force(job(), 2), (goniometer_setting{30.0f + spindle_off, -35.0f, 110.0f}));
  // The calculated spots of the image: on the simulated ones to the
  // peaks' precision.
  ASSERT_NO_FATAL_FAILURE(orients_on_either_image(how, drawn_mm));
  if (how == command::scan) full_scan_finds_the_truth();
}

// Each orientation command on each detector, named for the test list.
const auto every_command =
    ::testing::Values(road_case{"cylinder", command::angles}, road_case{"cylinder", command::nodal},
                      road_case{"cylinder", command::scan}, road_case{"flat", command::angles},
                      road_case{"flat", command::nodal}, road_case{"flat", command::scan});
std::string road_case_name(const ::testing::TestParamInfo<road_case>& info) {
  const char* how = info.param.how == command::angles  ? "Angles"
                    : info.param.how == command::nodal ? "Nodal"
                                                       : "Scan";
  return std::string(info.param.detector) + how;
}

INSTANTIATE_TEST_SUITE_P(Commands, road_on_goniometer,
                         every_command, road_case_name);

// A detector that distorts its spots by several pixels (tilt, twist, bulge
// and cross terms and a Chebyshev series, as a refinement finds them), the
// offsets file beside each image giving the terms, which opening the job
// puts in force.
class road_with_distortions : public road_job, public ::testing::WithParamInterface<road_case> {
 protected:
  void SetUp() override {
    road_job::SetUp();
    const detector_terms terms{{60.0f, -35.0f, 20.0f, 0.008f}, 2, {1.2f, 0.0f}, {0.0f, -0.8f}};
    open_job(std::string(GetParam().detector) == "flat", 0.0f, {}, {}, {}, &terms);
  }
};

// Each orientation command, on either image, sees the peaks where the
// calibrated detector puts them: the crystal to the peaks' precision, and
// the spots the program draws on the ones the crystal made. A command that
// took the peaks' directions from their pixels as they are would be off by
// a tenth of a degree, its spots several pixels off.
TEST_P(road_with_distortions, EachCommandSeesThePeaksWhereTheCalibratedDetectorPutsThem) {
  using namespace tessaryne;
  const command how = GetParam().how;
  ASSERT_TRUE(apply_offsets);
  EXPECT_EQ(off_set.m_tilt, 60.0f);
  EXPECT_TRUE(cheb_ref);
  // The angle search fits the peaks at their marked pixels (0.8 mm on
  // the cylinder), the mask searches at the centres of their counts.
  ASSERT_NO_FATAL_FAILURE(orients_on_either_image(how, how == command::angles ? 2.0f * drawn_mm : drawn_mm));
  if (how == command::scan) full_scan_finds_the_truth();
}

INSTANTIATE_TEST_SUITE_P(Commands, road_with_distortions, every_command, road_case_name);

// Ranges that miss the crystal by 40 degrees: the scan applies nothing
// unless the user says so, and its box says how far the best came, why that
// is not enough and what to change.
TEST_F(road_on_cylinder, AScanThatMissesTheCrystalSaysWhyAndKeepsTheOrientation) {
  using namespace tessaryne;
  go_to_image(2);
  start_from(true_angles, true);
  const ub_spindle0 before = current_ub;
  const int32_t from[3] = {1086, 1076, 1078}, to[3] = {1075, 1077, 1079};
  for (int k = 0; k < 3; ++k) {
    const auto c = static_cast<int32_t>(std::lround(true_angles[k])) + 40;
    h->type(115, from[k], std::to_string(c - 4)).type(115, to[k], std::to_string(c + 4));
  }
  h->push(115, kit::button_ok);
  send(kit::msg_command, static_cast<int32_t>(command::scan));
  const std::string said = box_texts().back();
  EXPECT_NE(said.find(" peaks of the mask indexed, RMS "), std::string::npos) << said;
  EXPECT_NE(said.find("No clearly supported orientation: the best indexes "), std::string::npos) << said;
  EXPECT_NE(said.find("; widen the angle ranges, raise the maximum Miller index (now 3)"), std::string::npos) << said;
  EXPECT_NE(said.find("The current orientation is kept."), std::string::npos) << said;
  EXPECT_EQ(current_ub.m, before.m);
  // The best it warns about is applied only at the user's word.
  for (int k = 0; k < 3; ++k) {
    const auto c = static_cast<int32_t>(std::lround(true_angles[k])) + 40;
    h->type(115, from[k], std::to_string(c - 4)).type(115, to[k], std::to_string(c + 4));
  }
  h->push(115, kit::button_ok).answer_box(kit::answer_first);
  send(kit::msg_command, static_cast<int32_t>(command::scan));
  EXPECT_NE(box_texts().back().find("is now the current orientation, although the search warned: No clearly supported"),
            std::string::npos)
      << box_texts().back();
  EXPECT_FALSE(current_ub.m == before.m);
}

// The truth kept, then other angles typed into the orienting window and
// turned to (Rotate to typed Angles draws them without keeping them): the
// full scan finds the truth again and compares it with the pattern shown,
// which it beats, so it asks nothing and the truth is shown and kept.
TEST_F(road_on_cylinder, TheFullScanComparesWithThePatternShown) {
  using namespace tessaryne;
  go_to_image(2);
  start_from(true_angles, true);
  send(kit::msg_command, 40148);
  ASSERT_TRUE(slid_diag);
  const lab_angles off = to_lab_angles(u_angles{{true_angles[0] + 25.0f, true_angles[1] - 15.0f, true_angles[2] + 10.0f}},
                                       setting_in_force(job(), 2));
  kit::WDialogSelect(106);
  for (int k = 0; k < 3; ++k) kit::WDialogPutReal(1013 + k, off[k]);
  send(kit::msg_push_button, 1032, 106);
  EXPECT_NEAR(std::remainder(phi_x - off[0], 360.0f), 0.0f, 0.01f);
  const std::size_t boxes = box_texts().size();
  h->push(115, kit::button_ok);
  send(kit::msg_command, static_cast<int32_t>(command::scan));
  for (std::size_t k = boxes; k < box_texts().size(); ++k)
    EXPECT_EQ(box_texts()[k].find("Replace it?"), std::string::npos) << box_texts()[k];
  ASSERT_GT(box_texts().size(), boxes);
  EXPECT_NE(box_texts().back().find("It is now the current orientation."), std::string::npos) << box_texts().back();
  EXPECT_LT(off_truth(), mask_found_deg);
  // The window shows what was kept.
  const float shown[3] = {phi_x, phi_y, phi_z};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::remainder(shown[k] - curr_orient[k], 360.0f), 0.0f, 0.01f);
}

// The detector that took the series stood tilted by (0.2, 0, 0.25) degree
// and displaced by (0.375, -0.25, 0.3) mm from the nominal one the job's
// instrument file gives (2.5 times what was once measured). From the
// nominal instrument, oriented on the image at spindle 30 and refined there
// with the dialog's default boxes (Phi, Tilt, rOD), the refinement finds
// them, and a second refinement finds nothing more to move. (The tilt about
// the beam, y, is held: the peaks of one image cannot tell it from a turn
// of the crystal about the beam, and the refinement says so.)
class road_with_detector_offsets : public road_job {
 protected:
  static ts::instrument_offsets_type taken() { return detector_stood_off(); }
  void SetUp() override {
    road_job::SetUp();
    open_job(false, 0.0f, taken());
  }
};

TEST_F(road_with_detector_offsets, TheRefinementFindsThemFromTheNominalInstrument) {
  using namespace tessaryne;
  go_to_image(2);
  // The spots lie up to a millimetre from the nominal instrument's: the
  // search finds the orientation, says that it is not clearly supported,
  // and the user applies it.
  start_from({{true_angles[0] + 25.0f, true_angles[1] - 15.0f, true_angles[2] + 10.0f}}, false);
  h->push(110, kit::button_ok).answer_box(kit::answer_first);
  send(kit::msg_command, static_cast<int32_t>(command::angles));
  const std::vector<std::string> said = box_texts();
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& t) {
    return t.find("No clearly supported orientation") != std::string::npos;
  }));
  EXPECT_EQ(said.back().rfind("Solution #1 applied: 30 of 30 spots indexed", 0), 0u) << said.back();
  const float found = off_truth();
  EXPECT_LT(found, 0.5f);
  send(kit::msg_command, 40120);
  refine_shown(false);
  const refinement_run::refinement_outcome first = refinement().result;
  EXPECT_TRUE(first.converged) << first.message;
  EXPECT_LT(first.chi2, first.chi2_start);
  ASSERT_EQ(first.held.size(), 1u);
  EXPECT_NE(first.held[0].find("Tilt_y_offset is held"), std::string::npos) << first.held[0];
  EXPECT_LT(off_truth(), refined_deg) << "found " << found;
  // Each offset within five of its standard errors. The refinement's
  // e.s.d.s are the diagonal of (J^T J)^-1 scaled by the mean square
  // distance of the spots from the fit: the spots' own scatter (0.02 mm
  // about the simulated positions) carried to the offsets.
  const instrument_offsets_type want = taken(), once = off_set, sigma = sigma_off_set;
  for (int k : {2, 4, 7, 8, 9}) {
    EXPECT_GT(sigma(k), 0.0f) << "component " << k;
    EXPECT_NEAR(once(k), want(k), 5.0f * sigma(k)) << "component " << k;
  }
  vorx::mat3f m{};
  ASSERT_TRUE(integer_map(current_ub.m, m));
  calculated_spots_on_the_truth(m, spot_mm);
  // The peaks indexed again with the refined instrument in force, and
  // refined again: the same instrument and orientation.
  send(kit::msg_command, 40120);
  refine_shown(false);
  for (int k : {2, 3, 4, 7, 8, 9}) EXPECT_NEAR(off_set(k), once(k), 0.1f * sigma(k) + 1e-6f) << "component " << k;
  EXPECT_LT(off_truth(), refined_deg);
}

// The detector stood off the nominal one in its distance and pixel origin
// too. Oriented on the nominal instrument and refined with the distance and
// the origin free beside the dialog's defaults, the fit reaches the spots'
// own scatter and finds each offset within five of its e.s.d.s. On the
// cylinder the origin moves the spots as the turn about its axis and the
// displacement along it do: the origin is held, the refinement says so,
// and those two take its shift.
class road_with_more_offsets : public road_job, public ::testing::WithParamInterface<const char*> {
 protected:
  static ts::instrument_offsets_type taken() {
    ts::instrument_offsets_type o = detector_stood_off();
    o.dist = 0.5f;
    o.orig_z = 1.5f;
    return o;
  }
  void SetUp() override {
    road_job::SetUp();
    open_job(std::string(GetParam()) == "flat", 0.0f, taken());
  }
};

TEST_P(road_with_more_offsets, TheFitReachesTheSpotsAndFindsTheOffsets) {
  using namespace tessaryne;
  go_to_image(2);
  start_from({{true_angles[0] + 25.0f, true_angles[1] - 15.0f, true_angles[2] + 10.0f}}, false);
  h->push(110, kit::button_ok).answer_box(kit::answer_first);
  send(kit::msg_command, static_cast<int32_t>(command::angles));
  ASSERT_LT(off_truth(), 0.5f);
  send(kit::msg_command, 40120);
  for (int32_t box : {1256, 1260, 1274}) h->check(138, box, true);  // Orig_x, Orig_z, Dist
  refine_shown(false);
  const refinement_run::refinement_outcome r = refinement().result;
  EXPECT_TRUE(r.converged) << r.message;
  EXPECT_EQ(box_texts().back().rfind("The refinement converged.", 0), 0u) << box_texts().back();
  EXPECT_LT(off_truth(), refined_deg);
  // The peaks lie about 0.02 mm from the simulated spots.
  EXPECT_LT(r.end.mean, 0.02f);
  instrument_offsets_type want = taken();
  if (std::string(GetParam()) == "cylinder") {
    EXPECT_EQ(r.held.size(), 3u);
    for (const char* held : {"orig_x_offset is held", "orig_z_offset is held", "Tilt_y_offset is held"})
      EXPECT_TRUE(std::any_of(r.held.begin(), r.held.end(),
                              [&](const std::string& h) { return h.find(held) != std::string::npos; }))
          << held;
    EXPECT_EQ(off_set.orig_x, 0.0f);
    EXPECT_EQ(off_set.orig_z, 0.0f);
    // The origin's shift taken by the displacement along the axis: the
    // spots move up by orig_z pixels, down by rOD_z.
    want.rod_z -= want.orig_z * lauediff.dim_v / static_cast<float>(lauediff.np_v - 1);
    want.orig_z = 0.0f;
  } else {
    // A plate's frame is made from its distance and centre angles: the
    // displacement moved neither the plate that took the images nor the
    // refined one, and the refinement says it holds it.
    EXPECT_TRUE(std::any_of(r.held.begin(), r.held.end(), [](const std::string& h) {
      return h.find("rOD_x_offset moves no spot and is held") != std::string::npos;
    }));
    want.rod_x = want.rod_y = want.rod_z = 0.0f;
  }
  for (int k : {1, 2, 4, 7, 8, 9, 10, 11}) {
    EXPECT_NEAR(off_set(k), want(k), 5.0f * sigma_off_set(k) + 1e-6f) << "component " << k;
    // Only what the spots cannot tell carries an e.s.d. above a hundredth.
    EXPECT_LT(sigma_off_set(k), 0.01f) << "component " << k;
  }
  EXPECT_NEAR(off_set(1), want(1), 0.01f) << "the distance";
}

INSTANTIATE_TEST_SUITE_P(Detectors, road_with_more_offsets, ::testing::Values("cylinder", "flat"),
                         [](const auto& info) { return std::string(info.param); });

// The second image was taken 0.25 degree beyond the spindle its header
// gives. A refinement of both images' peaks with that image's spindle offset
// free finds it; put in force, it turns the crystal on that image alone.
class road_with_spindle_error : public road_job {
 protected:
  void SetUp() override {
    road_job::SetUp();
    open_job(false, 0.25f);
  }
};

TEST_F(road_with_spindle_error, TheRefinedSpindleOffsetIsInForceOnItsImage) {
  using namespace tessaryne;
  go_to_image(1);
  start_from(true_angles, true);
  send(kit::msg_command, 40120);
  // Both sets in one peak file, as the refinement reads several images.
  std::vector<std::string> both = {"NUMBER OF DATA SETS:  2"};
  for (const char* name : {"road_000_peaks.inf", "road_030_peaks.inf"}) {
    std::ifstream in(name);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) both.push_back(line);
  }
  {
    std::ofstream out("both_peaks.inf");
    for (const std::string& l : both) out << l << "\n";
  }
  for (int k = 0; k < 3; ++k) {
    off_set(13 + k) = cell.lengths[k];
    off_set(16 + k) = cell.angles[k];
    off_set(19 + k) = curr_u_angles[k];
  }
  const std::vector<std::string> vary{"VARY  Phi_angls", "VARY  spindle_offset 2"};
  ASSERT_EQ(write_refinement_file(job(), "both_ref", vary, 50.0f, 1.0e-6f, 800), "");
  std::vector<std::string> lines;
  {
    std::ifstream in("both_ref.kxl");
    for (std::string l; std::getline(in, l);) lines.push_back(l.rfind("PEAKS_FILE", 0) == 0 ? "PEAKS_FILE    both_peaks.inf" : l);
  }
  {
    std::ofstream out("both_ref.kxl");
    for (const std::string& l : lines) out << l << "\n";
  }
  apply_offsets = false;
  send(kit::msg_command, 40115);  // the refined offsets in force
  ASSERT_TRUE(apply_offsets);
  refinement().ok = false;
  refinement_run::torvelle(refinement(), job(), "both_ref");
  ASSERT_TRUE(refinement().ok);
  ASSERT_EQ(refinement().model.obc.nset, 2);
  apply_refinement(refinement().model.obc);
  // The offset found belongs to the second image; the first keeps its
  // spindle. The peaks carry the 0.25 degree to a few ten-thousandths.
  EXPECT_TRUE(refinement().result.converged) << refinement().result.message;
  const float found = refinement().model.obc.spindle_offset[1];
  const float esd = refinement().model.vs.spv[static_cast<std::size_t>(refinement_model::vs_spindle_pos(2) - 1)];
  EXPECT_GT(esd, 0.0f);
  EXPECT_NEAR(found, 0.25f, std::min(5.0f * esd, 5.0e-4f)) << "e.s.d. " << esd;
  ASSERT_EQ(job().spindle_offset.size(), 2u);
  EXPECT_EQ(job().spindle_offset[1], found);
  EXPECT_EQ(job().spindle_offset[0], 0.0f);
  EXPECT_EQ(setting_in_force(job(), 1).spindle, 0.0f);
  EXPECT_EQ(setting_in_force(job(), 2).spindle, 30.0f + found);
  vorx::mat3f m{};
  ASSERT_TRUE(integer_map(current_ub.m, m));
  // The second image's calculated spots move onto the simulated ones with
  // the offset in force.
  const float with_offset = mean_distance(vref_list(2), 2, m);
  // On the second image the crystal stands at the spindle in force.
  go_to_image(2);
  const vorx::mat3f want = vorx::matrix_rz(-(30.0f + found), "D") * current_ub.m;
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(current_m.m.a[k], want.a[k], 1e-6f);
  // So does its calculated image.
  h->push(148, kit::button_ok).answer_box(kit::answer_second).answer_box(kit::answer_second);
  send(kit::msg_command, 40103);
  const std::string said = box_texts().back();
  EXPECT_NE(said.find("has been created at spindle" + vorx::write_f(30.0f + found, 9, 3)), std::string::npos) << said;
  // Without the offsets in force the header's spindle is the one again.
  send(kit::msg_command, 40115);
  EXPECT_EQ(setting_in_force(job(), 2).spindle, 30.0f);
  visible_reflections_of(job(), 2);
  // With the offset in force the calculated spots are the simulated ones to
  // a few thousandths of a millimetre; without it they lie over a millimetre
  // off (0.25 degree at 160 mm and beyond).
  const float without = mean_distance(vref_list(2), 2, m);
  EXPECT_LT(with_offset, 0.005f);
  EXPECT_GT(without, 1.0f);

  // A job opened afterwards starts from its own files: nothing refined for
  // the job before is in force on its images, even with the offsets on.
  send(kit::msg_command, 40115);
  off_set.tilt_x = 0.5f;
  offsets_to_every_image(job());
  h->answer_file(dir->file("road.kxl"));
  send(kit::msg_command, cmd_open);
  ASSERT_TRUE(img_opn);
  EXPECT_EQ(job().spindle_offset, std::vector<float>(2, 0.0f));
  for (int k = 1; k <= instrument_offsets_type::components; ++k) EXPECT_EQ(off_set(k), 0.0f) << "component " << k;
  EXPECT_FALSE(cheb_ref);
  if (!apply_offsets) send(kit::msg_command, 40115);
  EXPECT_EQ(setting_in_force(job(), 2).spindle, 30.0f);
  EXPECT_EQ(mod_ldiff(2).tilt_x, lauediff.tilt_x);
}

// Both images taken with chi and phi not 0, the second turned 0.25 degree
// beyond its spindle's reading, that offset in force on it: the peak files
// record each image's whole setting, and the refinement through the dialog
// from either image, started from the truth, keeps it the truth and says
// that it converged.
class road_with_chi_phi : public road_job, public ::testing::WithParamInterface<const char*> {
 protected:
  static constexpr std::array<float, 2> chi{12.0f, 12.0f}, phi{-30.0f, 35.0f};
  void SetUp() override {
    road_job::SetUp();
    open_job(std::string(GetParam()) == "flat", 0.25f, {}, chi, phi);
    ts::job().spindle_offset = {0.0f, 0.25f};
    if (!ts::apply_offsets) send(kit::msg_command, 40115);
    ts::offsets_to_every_image(ts::job());
  }
};

TEST_P(road_with_chi_phi, RefinedFromEitherImageTheOrientationStaysTheTruth) {
  using namespace tessaryne;
  go_to_image(2);
  start_from(true_angles, true);
  send(kit::msg_command, 40120);
  // Each peak file holds where its image was taken.
  for (int k = 0; k < 2; ++k) {
    refinement_model::obscalc_reflection_list obc;
    bool ok = false;
    refinement_model::read_indexed_peaks(std::string(image_names[k]).substr(0, 8) + "_peaks.inf", obc, ok);
    ASSERT_TRUE(ok && obc.nset == 1);
    EXPECT_EQ(refinement_model::set_setting(obc, 1), setting_in_force(job(), k + 1));
    EXPECT_GE(obc.npeaks[0], 30);
  }
  vorx::mat3f m{};
  for (int32_t img : {2, 1}) {
    SCOPED_TRACE("refined on image " + std::to_string(img));
    go_to_image(img);
    refine_shown(false);
    const refinement_run::refinement_outcome& r = refinement().result;
    EXPECT_TRUE(r.converged) << r.message;
    EXPECT_EQ(box_texts().back().rfind("The refinement converged.", 0), 0u) << box_texts().back();
    EXPECT_LT(off_truth(), refined_deg);
    // The peaks lie 0.02 mm from the simulated spots.
    EXPECT_LT(r.end.mean, 0.05f);
    // The offset in force was the truth, and stays in force.
    EXPECT_EQ(setting_in_force(job(), 2).spindle, 30.25f);
    ASSERT_TRUE(integer_map(current_ub.m, m));
    calculated_spots_on_the_truth(m, spot_mm);
  }
}

INSTANTIATE_TEST_SUITE_P(Detectors, road_with_chi_phi, ::testing::Values("cylinder", "flat"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Commands, road,
                         every_command, road_case_name);

}  // namespace
