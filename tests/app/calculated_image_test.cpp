// tests/app/calculated_image_test.cpp: "Calculate Theoretical Image" through
// the menu command: the image is calculated at the spindle of the image
// shown (or at one typed into the sample dialog), its file is the one the
// writer can write, and a failed write says so.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "images/hbin_file.hpp"
#include "kit/codes.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "images/binary_images.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "shell_fixture.hpp"
#include "tests/write_faults.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using shell_test::shell;
namespace fs = std::filesystem;
namespace fields = tessaryne::fields;

constexpr int32_t rows = 200, cols = 400;

void send_command(int32_t command) {
  tessaryne::itype = kit::msg_command;
  tessaryne::message = {};
  tessaryne::message.value1 = command;
  bool quit = false;
  tessaryne::loopmessage(quit);
}

// A cubic crystal in a known orientation on a small cylinder, and two
// images open, at spindle 0 and 30, the second shown; the job's own spindle
// stays 0.
void two_images_open() {
  using namespace tessaryne;
  initializetessaryne();
  kvec_given = twin_given = cheb_ref = apply_offsets = false;
  nkvec = 0;
  struc_fact_new = true;
  vorx::set_crystal_cell(vorx::vec3f{{5.0f, 5.0f, 5.0f}}, vorx::vec3f{{90.0f, 90.0f, 90.0f}}, cell);
  vorx::set_spacegroup("P m -3 m", spg);
  cell_loaded = instrm_loaded = true;
  bl = cell.BL_M;
  bl_inv = cell.BL_Minv;
  init_laue_instrm(lauediff);
  lauediff.np_h = cols;
  lauediff.np_v = rows;
  lauediff.xo = cols / 2.0f;
  lauediff.zo = rows / 2.0f;
  lauediff.lambda_min = 0.8f;
  lauediff.lambda_max = 3.2f;
  lauediff.d_min = 0.8f;
  reflection_generation(job(), false);
  for (auto& r : job().hkl.ref) r.f_calc = 1.0f;
  orientation_update u;
  u.setting = goniometer_setting{};
  u.u_angles = u_angles{{{10.0f, 20.0f, 30.0f}}};
  update_orientation(job(), u);
  n_img = 2;
  img_n = 2;
  img_opn = true;
  nrow = rows;
  ncol = cols;
  ASSERT_TRUE(img_spdl.allocate(2));
  img_spdl(1) = 0.0f;
  img_spdl(2) = 30.0f;
  spindle_value = 0.0f;
}

// Of the spots calculated at the spindle, the share that the calculated
// image lights above its level (the count of most of its pixels) within a
// pixel of their place.
double lit_share(const tessaryne::goniometer_setting& at) {
  using namespace tessaryne;
  std::vector<int32_t> sorted(calc_image.all().begin(), calc_image.all().end());
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const int32_t level = sorted[sorted.size() / 2];
  recalc_options ro;
  ro.ub = in_laboratory(current_ub, at);
  recalc_reflection_list(job(), 0.0f, 0.0f, 0.0f, ro);
  int32_t spots = 0, lit = 0;
  for (int32_t k = 1; k <= ref_lst.count; ++k) {
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(lauediff, ref_lst.reflection(k).x, ref_lst.reflection(k).z, px, pz);
    const auto c = static_cast<int32_t>(std::lround(px)), r = static_cast<int32_t>(std::lround(pz));
    if (c < 3 || c > cols - 2 || r < 3 || r > rows - 2) continue;
    ++spots;
    int32_t top = 0;
    for (int32_t dc = -1; dc <= 1; ++dc)
      for (int32_t dr = -1; dr <= 1; ++dr) top = std::max(top, calc_image(r + dr, c + dc));
    lit += top > level + 100;
  }
  return spots > 0 ? static_cast<double>(lit) / spots : 0.0;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\r')); }

// The reflection list and the image of the calculated pattern on a disk
// that fills up: each box names its file and why, and the older files are
// kept whole, with nothing half written beside them.
TEST_F(shell, TheoreticalImageOnAFullDiskKeepsTheOlderFiles) {
  open_window();
  const shell_test::scratch_dir dir("theoretical_full");
  const fs::path old = fs::current_path();
  fs::current_path(dir.str());
  two_images_open();
  tess_test::put_file("Reflections_File.hkl", "older list\n");
  tess_test::put_file("Image_File.img", "older image\n");
  const std::set<std::string> before = tess_test::names_in(".");
  h->push(fields::sample::dialog, kit::button_ok).answer_box(kit::answer_first).answer_box(kit::answer_second);
  {
    const tess_test::file_size_limit disk_full(200);
    send_command(40103);
  }
  const std::vector<std::string> said = box_texts();
  ASSERT_EQ(said.size(), 2u);
  const std::string kept = " was not written: File too large. The file that was there is kept as it was.";
  EXPECT_EQ(said[0], "The file Reflections_File.hkl" + kept);
  EXPECT_EQ(said[1], "The file Image_File.img" + kept +
                         "\rThe image is calculated, at spindle   30.000, and not kept in a file\rDo you want to see "
                         "the image?");
  EXPECT_EQ(tess_test::file_text("Reflections_File.hkl"), "older list\n");
  EXPECT_EQ(tess_test::file_text("Image_File.img"), "older image\n");
  std::set<std::string> after = tess_test::names_in(".");
  after.erase("incident_spectrum.dat");  // small enough for the disk
  EXPECT_EQ(after, before);
  fs::current_path(old);
}

TEST_F(shell, TheoreticalImageAtTheSpindleOfTheImageShown) {
  open_window();
  const shell_test::scratch_dir dir("theoretical");
  const fs::path old = fs::current_path();
  fs::current_path(dir.str());
  two_images_open();
  using tessaryne::calc_image;

  // The sample dialog as offered: no header, the default name.
  h->push(fields::sample::dialog, kit::button_ok).answer_box(kit::answer_second).answer_box(kit::answer_second);
  send_command(40103);
  std::vector<std::string> said = box_texts();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(first_line(said[0]), "The file:Reflections_File.hkl has been created");
  EXPECT_EQ(first_line(said[1]), "The image Image_File.img has been created at spindle   30.000");
  EXPECT_TRUE(tessaryne::calcimage_header.title.empty());
  ASSERT_TRUE(calc_image.allocated());
  std::vector<int32_t> back(static_cast<std::size_t>(rows) * cols);
  bool read = false;
  testing::internal::CaptureStdout();
  tessaryne::read_binary_image("Image_File.img", rows, cols, back, read);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(read);
  const double at_30 = lit_share({.spindle = 30.0f}), at_0 = lit_share({});
  EXPECT_GT(at_30, 0.9) << "the spots of the image shown are in the calculated image";
  EXPECT_LT(at_0, 0.5) << "those of the job's spindle are not";

  // The image shown tilted by chi: the calculated image has the crystal
  // where that image has it.
  ASSERT_TRUE(tessaryne::img_chi_ang.allocate(2));
  ASSERT_TRUE(tessaryne::img_phi_ang.allocate(2));
  tessaryne::img_chi_ang(2) = 25.0f;
  h->push(148, kit::button_ok).answer_box(kit::answer_second).answer_box(kit::answer_second);
  send_command(40103);
  EXPECT_GT(lit_share({.spindle = 30.0f, .chi = 25.0f}), 0.9);
  EXPECT_LT(lit_share({.spindle = 30.0f}), 0.5);
  tessaryne::img_chi_ang(2) = 0.0f;

  // With the header, under the same name: written as the .hbin it is, whose
  // header says the spindle.
  h->radio(fields::sample::dialog, fields::sample::add_header)
      .push(fields::sample::dialog, kit::button_ok)
      .answer_box(kit::answer_second)
      .answer_box(kit::answer_second);
  send_command(40103);
  said = box_texts();
  ASSERT_EQ(said.size(), 6u);
  EXPECT_EQ(first_line(said[5]), "The image Image_File.hbin has been created at spindle   30.000");
  EXPECT_EQ(tessaryne::calcimage_file, "Image_File.hbin");
  tessaryne::header_type hdr;
  bool ok = false;
  std::string mess;
  int32_t unit = -1;
  tessaryne::read_header_2d_image("Image_File.hbin", 100000, hdr, ok, mess, unit);
  ASSERT_TRUE(ok) << mess;
  vorx::close_unit(unit);
  ASSERT_GE(hdr.motor_values.size(), 1u);
  EXPECT_FLOAT_EQ(hdr.motor_values[0], 30.0f);

  // A spindle typed into the dialog is taken as typed; a folder that does
  // not exist is reported instead of a created image.
  h->check(fields::sample::dialog, fields::sample::change_spindle, true)
      .type(fields::sample::dialog, fields::sample::spindle, "12.5")
      .type(fields::sample::dialog, fields::sample::image_file, "no_such_folder/calc.img")
      .radio(fields::sample::dialog, fields::sample::add_header)
      .push(fields::sample::dialog, kit::button_ok)
      .answer_box(kit::answer_second)
      .answer_box(kit::answer_second);
  send_command(40103);
  said = box_texts();
  ASSERT_EQ(said.size(), 8u);
  EXPECT_EQ(said[7],
            "The file no_such_folder/calc.hbin was not written: No such file or directory.\rThe image is calculated, "
            "at spindle   12.500, and not kept in a file\rDo you want to see the image?");
  EXPECT_EQ(tessaryne::img_spdl(2), 30.0f);

  // The box offers the spindle of the image shown at every opening, and a
  // ticked box takes its field: as offered, or typed even when the typed
  // angle is the job's own. On an image whose spindle offset is in force
  // the spindle motor's angle is offered and the offset added to it.
  tessaryne::spindle_value = 0.0f;
  ASSERT_TRUE(tessaryne::mod_ldiff.allocate(2, tessaryne::lauediff));
  tessaryne::apply_offsets = true;
  tessaryne::job().spindle_offset = {0.0f, 0.25f};
  std::string offered;
  h->then([&] { offered = kit::headless::harness::field_text(fields::sample::dialog, fields::sample::spindle); })
      .check(fields::sample::dialog, fields::sample::change_spindle, true)
      .push(fields::sample::dialog, kit::button_ok)
      .answer_box(kit::answer_second)
      .answer_box(kit::answer_second);
  send_command(40103);
  EXPECT_NE(offered.find("30.0000"), std::string::npos) << offered;
  said = box_texts();
  ASSERT_EQ(said.size(), 10u);
  EXPECT_EQ(first_line(said[9]), "The image Image_File.img has been created at spindle   30.250");
  h->check(fields::sample::dialog, fields::sample::change_spindle, true)
      .type(fields::sample::dialog, fields::sample::spindle, "0")
      .push(fields::sample::dialog, kit::button_ok)
      .answer_box(kit::answer_second)
      .answer_box(kit::answer_second);
  send_command(40103);
  said = box_texts();
  ASSERT_EQ(said.size(), 12u);
  EXPECT_EQ(first_line(said[11]), "The image Image_File.img has been created at spindle    0.250");
  tessaryne::apply_offsets = false;
  tessaryne::job().spindle_offset.clear();
  tessaryne::mod_ldiff.release();

  fs::current_path(old);
  tessaryne::img_opn = false;
  tessaryne::img_spdl.release();
  tessaryne::img_chi_ang.release();
  tessaryne::img_phi_ang.release();
  calc_image.release();
}

}  // namespace
