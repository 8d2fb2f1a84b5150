// tests/app/main/road_xvfb_test.cpp: the whole road of a job on the desktop
// backend, through the X server as a person drives it: a simulated two-image
// series (spindle 0 and 30) opened from the File menu, the threshold peak
// search on both images, the angle comparison on the image at spindle 30,
// the indexed peaks of both images saved, the refinement from its dialog
// and the integration at the calculated spots, each box answered with a
// click, then all the peaks saved where their file cannot be written;
// screenshots of each stage are kept for a person to look at, and the
// orientation is held against the truth of the simulation. The same job
// with an offsets file beside each image, chosen from the recent entries
// of a program started in another folder, names them in its box.
#include "tests/app/main/desktop_script.hpp"  // first: GoogleTest before the X headers and their macros
#include <Xm/MessageB.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/state/science_records.hpp"
#include "app/utilities.hpp"
#include "dialogs/orientation_dialogs.hpp"
#include "kit/codes.hpp"
#include "kit/input.hpp"
#include "kit/model.hpp"
#include "kit/motif/testing.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "tests/app/road_series.hpp"
#include "tests/write_faults.hpp"
#include "view/main_window.hpp"
#include "view/model3d.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace {

using namespace desktop_test;

namespace fields = tessaryne::fields;

constexpr int32_t dlg_threshold = fields::peak_finding_threshold::dialog, dlg_refinement = fields::refinement::dialog,
                  dlg_cutting = fields::cutting_area::dialog;

// The threshold search on every image with radii of 10, as typed in its
// dialog: done when both images hold 30 peaks or more.
void threshold_search_of_both_images(std::vector<step>& steps) {
  choose(steps, "the threshold peak search", {40014}, 40043,
         [] { return on_screen(mt::dialog_shell(dlg_threshold)); });
  steps.push_back({"radii of 10, every image, OK",
                   [] {
                     retype(mt::field_widget(dlg_threshold, 1002), "10");
                     retype(mt::field_widget(dlg_threshold, 1003), "10");
                     click(mt::field_widget(dlg_threshold, 1152));
                     click(mt::field_widget(dlg_threshold, kit::button_ok));
                   },
                   [] {
                     return !kit::state().dialogs.count(dlg_threshold) && tessaryne::peak_list.size() >= 2 &&
                            tessaryne::peak_list(1).n >= 30 && tessaryne::peak_list(2).n >= 30;
                   },
                   30.0});
}

// A box on screen, kept as a picture, answered with its first button.
void answer_box(std::vector<step>& steps, const std::string& what, const char* picture = nullptr) {
  steps.push_back({what + ": the box", nullptr, [] { return message_box() && on_screen(XtParent(message_box())); },
                   30.0});
  if (picture)
    steps.push_back({what + ": its picture",
                     [picture] {
                       mt::settle();
                       save_screenshot(XtParent(message_box()), picture);
                     },
                     nullptr});
  // Answered when it is gone, or another box stands in its place.
  auto shown = std::make_shared<std::size_t>();
  steps.push_back({what + ": OK",
                   [shown] {
                     *shown = kit::state().common_dialogs.size();
                     click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON));
                   },
                   [shown] { return !message_box() || kit::state().common_dialogs.size() > *shown; }});
}

void picture_of_window(std::vector<step>& steps, const char* picture) {
  steps.push_back({std::string("picture ") + picture,
                   [picture] {
                     mt::settle();
                     save_screenshot(mt::window_shell(0), picture);
                   },
                   nullptr});
}

TEST(DesktopRoad, OpenSearchOrientIndexRefineIntegrateAsAPersonDoesThem) {
  const desktop_folder folder("desktop_road");
  const std::filesystem::path& dir = folder.path();

  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;
  std::vector<road_series::true_spot> truth[2];
  road_series::write_road_job(dir.string(), false, 0.0f, truth);
  kit::IOsRegistryPut(tessaryne::settings_key, (dir / "road.kxl").string(), "LastOpenedFile1", kit::reg_text);

  auto tables = std::make_shared<tessaryne::orient_tables>();
  auto off_truth = [tables] {
    return tessaryne::laue_misorientation(*tables, road_series::true_ub(), tessaryne::current_ub.m);
  };
  auto found = std::make_shared<float>(1.0e9f), refined = std::make_shared<float>(1.0e9f);
  std::string why;
  std::vector<step> steps;
  steps.push_back({"the main window", nullptr, [] { return on_screen(mt::canvas(0)); }});
  open_recent_job(steps, [] { return tessaryne::img_opn && tessaryne::n_img == 2 && on_screen(mt::canvas(0)); });
  steps.push_back({"the tables of the crystal",
                   [tables] {
                     tessaryne::build_orient_tables(tessaryne::cell, tessaryne::spg, tessaryne::lauediff,
                                                    tessaryne::cnd, *tables, false);
                   },
                   [tables] { return tables->ok; }});
  picture_of_window(steps, "road_opened.png");

  // The threshold search on every image.
  threshold_search_of_both_images(steps);
  picture_of_window(steps, "road_peaks.png");

  // The image at spindle 30, oriented there by the angle comparison.
  choose(steps, "the next image", {40005}, 40044, [] { return tessaryne::img_n == 2; });
  choose(steps, "the angle comparison", {40015, 40024}, 40010,
         [] { return on_screen(mt::dialog_shell(tessaryne::dlg_orient_compare)); });
  steps.push_back({"picture of the conditions",
                   [] {
                     mt::settle();
                     save_screenshot(mt::dialog_shell(tessaryne::dlg_orient_compare), "road_conditions.png");
                   },
                   nullptr});
  steps.push_back({"OK searches", [] { click(mt::field_widget(tessaryne::dlg_orient_compare, kit::button_ok)); },
                   [] { return !kit::state().dialogs.count(tessaryne::dlg_orient_compare); }});
  answer_box(steps, "the solutions found", "road_solutions.png");
  answer_box(steps, "the orientation applied", "road_orientation_applied.png");
  steps.push_back({"the orientation kept", [found, off_truth] { *found = off_truth(); }, nullptr});
  picture_of_window(steps, "road_oriented.png");

  // The indexed peaks of both images, then the refinement from image 2.
  choose(steps, "saving the indexed peaks", {40014}, 40120, [] { return message_box() != nullptr; });
  answer_box(steps, "the files written", "road_peak_files.png");
  choose(steps, "the refinement", {40117}, 40116, [] { return on_screen(mt::dialog_shell(dlg_refinement)); });
  steps.push_back({"Refine", [] { click(mt::field_widget(dlg_refinement, fields::refinement::refine)); },
                   [] { return tessaryne::refinement().result.fitted; }, 30.0});
  answer_box(steps, "the refinement's outcome", "road_refinement_outcome.png");
  steps.push_back({"picture of the refinement",
                   [] {
                     mt::settle();
                     save_screenshot(mt::dialog_shell(dlg_refinement), "road_refinement.png");
                   },
                   nullptr});
  steps.push_back({"Close", [] { click(mt::field_widget(dlg_refinement, 1)); },
                   [] { return !kit::state().dialogs.count(dlg_refinement); }});
  steps.push_back({"the orientation refined", [refined, off_truth] { *refined = off_truth(); }, nullptr});
  picture_of_window(steps, "road_refined.png");

  // "Apply Distortions" off, then on again, from its menu: each time the
  // spots drawn are those of a fresh simulation at the setting and on the
  // instrument then in force (pixels apart: the farthest spot of the two).
  auto apart = std::make_shared<std::array<float, 2>>(std::array<float, 2>{1.0e9f, 1.0e9f});
  for (const bool on : {false, true}) {
    choose(steps, on ? "Apply Distortions on again" : "Apply Distortions off", {40015}, 40115,
           [on] { return tessaryne::apply_offsets == on; });
    steps.push_back({"the spots drawn",
                     [apart, on] {
                       using namespace tessaryne;
                       const laue_diffractometer_type& inst = instrument_in_force(job(), img_n);
                       const lab_ub at = in_laboratory(current_ub, setting_in_force(job(), img_n));
                       const visible_result fresh = visible_reflections(job(), job(), job(), at, inst);
                       float farthest = fresh.list.count == ref_lst.count ? 0.0f : 1.0e9f;
                       for (int32_t k = 1; k <= std::min(ref_lst.count, fresh.list.count); ++k) {
                         const laue_ref_type &a = ref_lst.reflection(k), &b = fresh.list.reflection(k);
                         float ax = 0, az = 0, bx = 0, bz = 0;
                         mil_to_pix(inst, a.x, a.z, ax, az);
                         mil_to_pix(inst, b.x, b.z, bx, bz);
                         farthest = std::max(farthest, a.indices == b.indices ? std::hypot(ax - bx, az - bz) : 1.0e9f);
                       }
                       (*apart)[on ? 1 : 0] = farthest;
                     },
                     nullptr});
    picture_of_window(steps, on ? "road_distortions_on.png" : "road_distortions_off.png");
  }

  // The refinement again on five of the image's peaks, which the window
  // warns about and the user declines: the files of the refinement in
  // force stay as they were, the declined run's go beside them.
  auto accepted_job = std::make_shared<std::string>(), peaks = std::make_shared<std::string>();
  steps.push_back({"five peaks left",
                   [dir, accepted_job, peaks] {
                     *accepted_job = tess_test::file_text(dir / "road_030_ref_new.kxl");
                     *peaks = tess_test::file_text(dir / "road_030_peaks.inf");
                     std::istringstream in(*peaks);
                     std::ofstream out(dir / "road_030_peaks.inf");
                     std::string l;
                     for (int n = 0; n < 8 && std::getline(in, l); ++n)
                       out << (n == 2 ? l.substr(0, 18) + vorx::write_i(5, 6) + l.substr(24) : l) << "\n";
                   },
                   nullptr});
  choose(steps, "the refinement once more", {40117}, 40116, [] { return on_screen(mt::dialog_shell(dlg_refinement)); });
  steps.push_back({"Refine", [] { click(mt::field_widget(dlg_refinement, fields::refinement::refine)); },
                   [] { return message_box() && on_screen(XtParent(message_box())); }, 30.0});
  steps.push_back({"picture of the question",
                   [] {
                     mt::settle();
                     save_screenshot(XtParent(message_box()), "road_refinement_question.png");
                   },
                   nullptr});
  auto asked = std::make_shared<std::size_t>();
  steps.push_back({"No",
                   [asked] {
                     *asked = kit::state().common_dialogs.size();
                     click(XmMessageBoxGetChild(message_box(), XmDIALOG_CANCEL_BUTTON));
                   },
                   [asked] { return kit::state().common_dialogs.size() > *asked; }});
  answer_box(steps, "the declined refinement's outcome", "road_refinement_declined.png");
  auto declined_said = std::make_shared<std::string>();
  steps.push_back({"what it said", [declined_said] { *declined_said = kit::state().common_dialogs.back().text; },
                   nullptr});
  steps.push_back({"Close", [] { click(mt::field_widget(dlg_refinement, 1)); },
                   [] { return !kit::state().dialogs.count(dlg_refinement); }});
  steps.push_back({"the peaks back", [dir, peaks] { std::ofstream(dir / "road_030_peaks.inf") << *peaks; }, nullptr});

  // The integration at the calculated spots, disks of 8 pixels: the scale
  // stepped down with the keyboard from the offered 20.
  choose(steps, "the integration at the calculated spots", {40014}, 40091, [] { return message_box() != nullptr; });
  answer_box(steps, "positions overwritten");
  steps.push_back({"the cutting dialog", nullptr, [] { return on_screen(mt::dialog_shell(dlg_cutting)); }});
  // A click on the scale gives it the keyboard; the arrow keys step it,
  // one key for each look at its value.
  steps.push_back({"disks of 8 pixels", [] { click(mt::field_widget(dlg_cutting, fields::cutting_area::size_bar)); },
                   [] {
                     const int v = scale_value(mt::field_widget(dlg_cutting, fields::cutting_area::size_bar));
                     if (v != 8) key(v > 8 ? XK_Left : XK_Right);
                     return v == 8;
                   }});
  steps.push_back({"OK", [] { click(mt::field_widget(dlg_cutting, 1)); },
                   [] { return tessaryne::iwin_gl != 0 && on_screen(mt::canvas(tessaryne::iwin_gl)); }, 20.0});
  steps.push_back({"picture of the background",
                   [] {
                     mt::settle();
                     save_screenshot(mt::window_shell(tessaryne::iwin_gl), "road_background.png");
                   },
                   nullptr});
  steps.push_back({"close the background's view", [] { kit::user_close_window(tessaryne::iwin_gl); },
                   [] { return message_box() != nullptr; }});
  answer_box(steps, "continue");
  answer_box(steps, "the intensities written", "road_integrated.png");
  picture_of_window(steps, "road_integrated_image.png");

  // All the peaks saved where a folder holds the file's name, as a folder
  // would that the user may not write to: the box says which file was not
  // written and why.
  auto refused = std::make_shared<std::string>();
  steps.push_back({"a folder in the way of the peaks file",
                   [dir] { std::filesystem::create_directory(dir / "Peaks_All_Images.pks"); },
                   [] { return message_box() == nullptr; }});
  choose(steps, "saving all the peaks", {40111, 40150}, 40105,
         [] { return message_box() && on_screen(XtParent(message_box())); });
  answer_box(steps, "the peaks not written", "road_peaks_not_written.png");
  // The kit keeps what a box said once it is answered.
  steps.push_back({"what the box said", [refused] { *refused = kit::state().common_dialogs.back().text; }, nullptr});

  // The job exported for orienting without its orientation and images (the
  // search offers the rest): the box names what the file leaves out of what
  // the job holds.
  auto left_out = std::make_shared<std::string>();
  choose(steps, "the job file for orienting", {40111, 40150}, 40066,
         [] { return on_screen(mt::dialog_shell(fields::kxl_file::dialog)); });
  steps.push_back({"picture of the dialog",
                   [] {
                     mt::settle();
                     save_screenshot(mt::dialog_shell(fields::kxl_file::dialog), "road_export_dialog.png");
                   },
                   nullptr});
  steps.push_back({"a name, No for the orientation and the images, OK",
                   [] {
                     namespace f = fields::kxl_file;
                     retype(mt::field_widget(f::dialog, f::kxl_file), "exported.kxl");
                     click(mt::field_widget(f::dialog, f::orientation_no));
                     click(mt::field_widget(f::dialog, f::images_no));
                     click(mt::field_widget(f::dialog, kit::button_ok));
                   },
                   [] { return message_box() && on_screen(XtParent(message_box())); }});
  answer_box(steps, "what the job file leaves out", "road_export_left_out.png");
  steps.push_back({"what that box said", [left_out] { *left_out = kit::state().common_dialogs.back().text; }, nullptr});

  steps.push_back({"ask to quit", [] { kit::user_close_window(0); }, [] { return message_box() != nullptr; }});
  steps.push_back({"answer Yes", [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); }, nullptr});

  script(std::move(steps), why).run_program();
  if (!why.empty()) ADD_FAILURE() << why;
  // The search to the peaks' precision, the refinement to the spots'.
  EXPECT_LT(*found, 0.03f);
  EXPECT_LT(*refined, 0.01f);
  EXPECT_LT((*apart)[0], 1.0e-3f) << "the spots drawn with the distortions off";
  EXPECT_LT((*apart)[1], 1.0e-3f) << "the spots drawn with the distortions on again";
  std::ifstream integrated(dir / "road_030_IntegInt.hkl");
  EXPECT_TRUE(integrated.good());
  EXPECT_EQ(*refused, "The file Peaks_All_Images.pks was not written: Is a directory.");
  // Declined: the refinement in force keeps its job file, the declined
  // run's stands beside it under its own name.
  EXPECT_FALSE(accepted_job->empty());
  EXPECT_EQ(tess_test::file_text(dir / "road_030_ref_new.kxl"), *accepted_job);
  EXPECT_TRUE(std::filesystem::exists(dir / "road_030_ref_new_declined.kxl"));
  EXPECT_NE(declined_said->find("The result was not put in force"), std::string::npos) << *declined_said;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Peaks_All_Images.pks"));
  EXPECT_EQ(left_out->rfind("The job file exported.kxl does not keep the orientation and the list of the 2 images. "
                            "To keep them, answer Yes to \"Save current orientation\" and \"Save opened images\".\r",
                            0),
            0u)
      << *left_out;
  EXPECT_NE(left_out->find("The peaks of 2 images are not kept in exported.kxl"), std::string::npos) << *left_out;
}

// Each image of a job takes the offsets file beside its own file, wherever
// the program was started: the job chosen from the File menu's recent
// entries says in its box which file is in force on which image, and which
// file is refused and why; a picture of the box is kept.
TEST(DesktopRoad, EachImagesOffsetsFileIsNamedInTheOpeningsBox) {
  const desktop_folder folder("desktop_offsets", "elsewhere");
  const std::filesystem::path& dir = folder.path();

  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;
  std::vector<road_series::true_spot> truth[2];
  road_series::write_road_job(dir.string(), false, 0.0f, truth);
  std::ofstream(dir / "road_000.corr") << "OFFSETS\n   Orig_x   2.5\n   Spindle  0.125\nEND_OFFSETS\n";
  std::ofstream(dir / "road_030.corr") << "OFFSETS\n   Dist   nan\nEND_OFFSETS\n";
  kit::IOsRegistryPut(tessaryne::settings_key, (dir / "road.kxl").string(), "LastOpenedFile1", kit::reg_text);

  auto said = std::make_shared<std::string>();
  std::string why;
  std::vector<step> steps;
  steps.push_back({"the main window", nullptr, [] { return on_screen(mt::canvas(0)); }});
  open_recent_job(steps, [] { return message_box() && on_screen(XtParent(message_box())); });
  answer_box(steps, "the offsets of the images", "offsets_opening_box.png");
  steps.push_back({"what the box said", [said] { *said = kit::state().common_dialogs.back().text; }, nullptr});
  picture_of_window(steps, "offsets_opened.png");
  steps.push_back({"ask to quit", [] { kit::user_close_window(0); }, [] { return message_box() != nullptr; }});
  steps.push_back({"answer Yes", [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); }, nullptr});

  // What the program holds, taken before it quits and lets its job go.
  auto first_xo = std::make_shared<float>(), second_dist = std::make_shared<float>(),
       base_xo = std::make_shared<float>(), base_dist = std::make_shared<float>();
  auto spindle = std::make_shared<float>();
  steps.insert(steps.end() - 2, {"the instruments in force",
                                 [=] {
                                   using namespace tessaryne;
                                   *first_xo = instrument_in_force(job(), 1).xo;
                                   *second_dist = instrument_in_force(job(), 2).dist;
                                   *base_xo = lauediff.xo;
                                   *base_dist = lauediff.dist;
                                   *spindle = spindle_offset_in_force(job(), 1);
                                 },
                                 nullptr});

  script(std::move(steps), why).run_program();
  if (!why.empty()) ADD_FAILURE() << why;
  const std::string job = (dir / "road.kxl").string();
  EXPECT_EQ(*said, "Opening " + job + ":\rThe offsets file " + (dir / "road_030.corr").string() +
                       " of image 2 is not put in force: line 2 \"Dist   nan\": its value cannot be read as a "
                       "number\rThe offsets files beside the images are in force: image 1, " +
                       (dir / "road_000.corr").string() +
                       "\r1 image has no offsets file of its own that is put in force: it stands on the instrument "
                       "without offsets");
  EXPECT_EQ(*first_xo, *base_xo + 2.5f);
  EXPECT_EQ(*second_dist, *base_dist);
  EXPECT_EQ(*spindle, 0.125f);
}

// "All Possible Rotations" on the image at spindle 30 of a series whose
// detector distorts its spots by several pixels, the offsets file beside
// each image giving the terms, as a person runs it: the dialog's defaults
// give the crystal, said in its box; then ranges 40 degrees off the
// crystal, whose box says that nothing was clearly supported and what was
// tried, and offers the best it found, which No leaves unapplied. The
// pictures of both boxes are kept for a person to look at.
TEST(DesktopRoad, TheFullScanOnADetectorThatDistortsItsSpots) {
  const desktop_folder folder("desktop_distorted");
  const std::filesystem::path& dir = folder.path();

  if (const std::string cannot = start_on_the_desktop(); !cannot.empty()) GTEST_SKIP() << cannot;
  std::vector<road_series::true_spot> truth[2];
  const road_series::detector_terms terms{{60.0f, -35.0f, 20.0f, 0.008f}, 2, {1.2f, 0.0f}, {0.0f, -0.8f}};
  road_series::write_road_job(dir.string(), false, 0.0f, truth, {}, {}, {}, &terms);
  kit::IOsRegistryPut(tessaryne::settings_key, (dir / "road.kxl").string(), "LastOpenedFile1", kit::reg_text);

  auto tables = std::make_shared<tessaryne::orient_tables>();
  auto off_truth = [tables] {
    return tessaryne::laue_misorientation(*tables, road_series::true_ub(), tessaryne::current_ub.m);
  };
  auto found = std::make_shared<float>(1.0e9f), kept = std::make_shared<float>(1.0e9f);
  auto in_force = std::make_shared<bool>(false);
  auto said_found = std::make_shared<std::string>(), said_refused = std::make_shared<std::string>();
  std::string why;
  std::vector<step> steps;
  steps.push_back({"the main window", nullptr, [] { return on_screen(mt::canvas(0)); }});
  open_recent_job(steps, [] { return message_box() && on_screen(XtParent(message_box())); });
  // The opening names the offsets file beside each image.
  auto said_opened = std::make_shared<std::string>();
  answer_box(steps, "the offsets of the images");
  steps.push_back({"what the opening said", [said_opened] { *said_opened = kit::state().common_dialogs.back().text; },
                   [] { return tessaryne::img_opn && tessaryne::n_img == 2 && on_screen(mt::canvas(0)); }});
  steps.push_back({"the distortion in force and the tables of the crystal",
                   [tables, in_force] {
                     *in_force = tessaryne::apply_offsets && tessaryne::off_set.m_tilt == 60.0f && tessaryne::cheb_ref;
                     tessaryne::build_orient_tables(tessaryne::cell, tessaryne::spg, tessaryne::lauediff,
                                                    tessaryne::cnd, *tables, false);
                   },
                   [tables] { return tables->ok; }});
  threshold_search_of_both_images(steps);
  choose(steps, "the next image", {40005}, 40044, [] { return tessaryne::img_n == 2; });

  // The dialog's defaults: every orientation in steps of one degree.
  constexpr int32_t dlg_all = tessaryne::dlg_orient_all;
  choose(steps, "All Possible Rotations", {40015, 40024}, 40104, [] { return on_screen(mt::dialog_shell(dlg_all)); });
  steps.push_back({"OK with the defaults", [] { click(mt::field_widget(dlg_all, kit::button_ok)); },
                   [] { return message_box() && on_screen(XtParent(message_box())); }, 30.0});
  steps.push_back({"picture of the orientation found",
                   [found, off_truth] {
                     mt::settle();
                     save_screenshot(XtParent(message_box()), "road_distorted_scan_found.png");
                     *found = off_truth();
                   },
                   nullptr});
  steps.push_back({"OK", [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); },
                   [] { return !message_box(); }});
  // The kit keeps what a box said once it is answered.
  steps.push_back({"what the box said", [said_found] { *said_found = kit::state().common_dialogs.back().text; }, nullptr});
  picture_of_window(steps, "road_distorted_scan_image.png");

  // Ranges 40 degrees off the crystal (its U angles 70, 300, 150).
  choose(steps, "All Possible Rotations again", {40015, 40024}, 40104,
         [] { return on_screen(mt::dialog_shell(dlg_all)); });
  steps.push_back({"ranges about 30, 260, 110, OK",
                   [] {
                     namespace oa = fields::orient_all;
                     const struct {
                       int32_t from, to;
                       const char *lo, *hi;
                     } ranges[] = {{oa::x_from, oa::x_to, "25", "35"},
                                   {oa::y_from, oa::y_to, "255", "265"},
                                   {oa::z_from, oa::z_to, "105", "115"}};
                     for (const auto& r : ranges) {
                       retype(mt::field_widget(dlg_all, r.from), r.lo);
                       retype(mt::field_widget(dlg_all, r.to), r.hi);
                     }
                     click(mt::field_widget(dlg_all, kit::button_ok));
                   },
                   [] { return message_box() && on_screen(XtParent(message_box())); }, 30.0});
  steps.push_back({"picture of the refusal",
                   [] {
                     mt::settle();
                     save_screenshot(XtParent(message_box()), "road_distorted_scan_refused.png");
                   },
                   nullptr});
  steps.push_back({"No: the best found is not applied",
                   [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_CANCEL_BUTTON)); },
                   [] { return !message_box(); }});
  steps.push_back({"what the refusal said", [said_refused] { *said_refused = kit::state().common_dialogs.back().text; },
                   nullptr});
  steps.push_back({"the orientation kept", [kept, off_truth] { *kept = off_truth(); }, nullptr});

  steps.push_back({"ask to quit", [] { kit::user_close_window(0); }, [] { return message_box() != nullptr; }});
  steps.push_back({"answer Yes", [] { click(XmMessageBoxGetChild(message_box(), XmDIALOG_OK_BUTTON)); }, nullptr});

  script(std::move(steps), why).run_program();
  if (!why.empty()) ADD_FAILURE() << why;
  EXPECT_TRUE(*in_force);
  EXPECT_NE(said_opened->find("road_000.corr"), std::string::npos) << *said_opened;
  EXPECT_NE(said_opened->find("road_030.corr"), std::string::npos) << *said_opened;
  // The mask search to the centres of the peaks' counts.
  EXPECT_LT(*found, 0.01f) << *said_found;
  EXPECT_NE(said_found->find("It is now the current orientation."), std::string::npos) << *said_found;
  EXPECT_NE(said_refused->find("No clearly supported orientation: the best indexes "), std::string::npos) << *said_refused;
  EXPECT_NE(said_refused->find("; tried: the 12 best orientations of a vote by "), std::string::npos) << *said_refused;
  EXPECT_NE(said_refused->find(" best of a vote on a grid of half the steps by all "), std::string::npos) << *said_refused;
  EXPECT_NE(said_refused->find("Apply the best orientation found"), std::string::npos) << *said_refused;
  EXPECT_EQ(*kept, *found);
}

}  // namespace
