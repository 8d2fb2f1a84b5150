// tests/view/manual_peaks_test.cpp: the peak list rebuilt from hand-marked
// pixels, indexed through the map of calculated reflections, and the
// satellite job file with its parent blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/state/global_parameters.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/orientation_frames.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "view/main_window.hpp"

namespace {

using namespace tessaryne;

class manual_peaks_test : public ::testing::Test {
 protected:
  static constexpr int32_t R = 40, C = 40;
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("manual_peaks_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);  // the job file goes beside the image's bare name
    n_img = 1;
    img_n = 1;
    peak_list.allocate(1);
    vref_list.allocate(1);
    vref_list_set.allocate(1, true);
    file_im.allocate(1, std::string("img.tif"));
    img_spdl.allocate(1, 0.0f);
    refinement_called = false;
    apply_offsets = false;
    counts.assign(R * C, 0);
    mask.assign(R * C, 0);
    for (int32_t c = 1; c <= C; ++c)
      for (int32_t r = 1; r <= R; ++r) counts[idx(r, c)] = r + 100 * c;
    vref_mask.allocate(R, C, 1);
    laue_ref_list_type& l = vref_list(1);
    l.count = 2;
    l.reflections.assign(2, laue_ref_type{});
    l.reflection(2).indices = {1.0f, -2.0f, 3.0f};
    l.reflection(2).lambda = 1.5f;
    l.reflection(2).multiplicity = 1;
    l.reflection(2).nodal_index = 2;
  }
  void TearDown() override {
    std::filesystem::current_path(cwd_);
    std::filesystem::remove_all(dir_);
  }
  static std::size_t idx(int32_t r, int32_t c) { return static_cast<std::size_t>((c - 1) * R + (r - 1)); }
  void run() { load_manselected_peaks(cimage_i32{counts.data(), R, C}, cmask_i8{mask.data(), R, C}); }

  std::filesystem::path dir_, cwd_;
  std::vector<int32_t> counts;
  std::vector<int8_t> mask;
};

TEST_F(manual_peaks_test, ListInColumnOrderIndexedByTheLargestNumberNearby) {
  mask[idx(30, 35)] = 1;  // no calculated spot within 15 pixels
  mask[idx(12, 14)] = 5;
  mask[idx(10, 10)] = 1;
  mask[idx(20, 20)] = 2;  // marked twice: not a peak of the list
  auto vm = vref_mask.plane(1);
  vm(1, 1) = 1;
  vm(15, 13) = 2;  // both inside the window of (10, 10): the larger wins
  run();
  const peak_list_type& l = peak_list(1);
  ASSERT_EQ(l.n, 3);
  EXPECT_EQ(l.peak[0].pos, (std::array<float, 2>{10, 10}));
  EXPECT_EQ(l.peak[0].ref_num, 2);
  EXPECT_FALSE(l.peak[0].satellite);
  EXPECT_EQ(l.peak[1].pos, (std::array<float, 2>{12, 14}));
  EXPECT_TRUE(l.peak[1].satellite);
  EXPECT_EQ(l.peak[1].ref_num, -1);
  EXPECT_EQ(l.peak[1].intensity, 12.0f + 1400.0f);
  EXPECT_EQ(l.peak[2].ref_num, 0);

  std::ifstream in(dir_ / "img.sat");
  ASSERT_TRUE(in.good());
  std::vector<std::string> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(s);
  ASSERT_GE(lines.size(), 24u);
  EXPECT_EQ(lines[0], "TITLE   Manually selected peaks from the Laue Image: img.tif");
  EXPECT_EQ(lines[19], "R_ADMIS  0.3");
  EXPECT_EQ(lines[20], "");  // no offsets block without a refinement
  EXPECT_EQ(lines[21], "!           z-Pix     x-pix  Intensity  hkl/dis_pix  nsat   Lambda  Multip  Nodal");
  // Only the indexed main peak heads a block; the unindexed one does not.
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[22], "Parent:     10.000    10.000     1010.   1  -2   3     1   1.50000     1     2");
  EXPECT_EQ(lines[23], "            12.000    14.000     1412.     4.472");
  EXPECT_EQ(lines[24], "N_FPEAKS     1");
}

TEST_F(manual_peaks_test, NoSatellitesWritesNoJobFileAndOffsetsFollowARefinement) {
  mask[idx(5, 5)] = 1;
  run();
  EXPECT_EQ(peak_list(1).n, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "img.sat"));
  mask[idx(6, 6)] = 5;
  apply_offsets = true;
  off_set.dist = 1.25f;
  run();
  std::ifstream in(dir_ / "img.sat");
  std::vector<std::string> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(s);
  ASSERT_GE(lines.size(), 34u);
  EXPECT_EQ(lines[21], "OFFSETS      ");
  EXPECT_EQ(lines[22], "   Dist            1.25000");
  EXPECT_EQ(lines[33], "END_OFFSETS");
  off_set = instrument_offsets_type{};
  apply_offsets = false;
}

// An image with chi, phi and a spindle offset in force: the job file's
// SPINDLE line gives the motor's angle first (where a reader of one angle
// takes it and adds an offset of its own), then chi, phi and the offset,
// and R_UB_MAT is the crystal at the whole setting, whatever setting the
// orientation was last put on.
TEST_F(manual_peaks_test, TheJobFileSaysTheWholeSettingOfItsMatrix) {
  vorx::set_crystal_cell(vorx::vec3f{{6.1f, 7.3f, 8.2f}}, vorx::vec3f{{90.0f, 104.5f, 90.0f}}, cell);
  bl = cell.BL_M;
  bl_inv = cell.BL_Minv;
  orientation_update u;
  u.u_angles = u_angles{{{10.0f, 20.0f, 30.0f}}};
  update_orientation(job(), u);  // at the goniometer zero
  img_spdl(1) = 30.0f;
  ASSERT_TRUE(img_chi_ang.allocate(1, 20.0f) && img_phi_ang.allocate(1, 40.0f));
  apply_offsets = true;
  job().spindle_offset = {0.5f};
  mask[idx(10, 10)] = 1;
  mask[idx(12, 14)] = 5;
  run();
  std::ifstream in(dir_ / "img.sat");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 14u);
  ASSERT_EQ(lines[7].substr(0, 9), "SPINDLE  ");
  goniometer_setting at;
  float offset = 0.0f;
  std::istringstream(lines[7].substr(9)) >> at.spindle >> at.chi >> at.phi >> offset;
  EXPECT_FLOAT_EQ(at.spindle, 30.0f);
  EXPECT_FLOAT_EQ(offset, 0.5f);
  at.spindle += offset;
  EXPECT_FLOAT_EQ(at.chi, 20.0f);
  EXPECT_FLOAT_EQ(at.phi, 40.0f);
  ASSERT_EQ(lines[10], "R_UB_MAT  ");
  lab_ub m;
  for (int i = 0; i < 3; ++i) std::istringstream(lines[11 + i]) >> m.m(i, 0) >> m.m(i, 1) >> m.m(i, 2);
  const ub_spindle0 back = to_spindle0(m, at);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(back.m(i, j), current_ub.m(i, j), 2e-6f) << i << "," << j;
  apply_offsets = false;
  job().spindle_offset.clear();
  img_chi_ang.release();
  img_phi_ang.release();
}

}  // namespace
