// tests/app/job_reopened_test.cpp: a job saved is the job reopened. A
// session on the two-image series (taken at chi 12 and phi -30 and 35, the
// second image 0.25 degree beyond the spindle its header gives, on a
// detector off the nominal one in its tilts, displacement and pixel origin)
// puts a state in force through the program's commands: the offsets file an
// earlier refinement left beside the second image gives that image its
// offsets with the origin's and its spindle offset; the job file gives an
// excluded region; the threshold search finds the peaks of both images with
// the conditions typed; the orientation is typed and refined in the
// refinement window, which puts the refined offsets on both images. Each
// way the program saves and reopens a job (the job file for orienting, also
// naming the refinement's instrument file or under a name holding a
// keyword with the offsets off, the refinement's own job file, the job
// opened again beside the offsets and peak files the refinement wrote, or
// with the peaks exported and imported image by image, each image with an
// offsets file of its own from another folder and from the recent list,
// and Reload) must give that state back, the peaks of both images with it,
// to the precision its files write it (the job files of the program as the
// same floats), or say what it does not keep, and the integration at the
// calculated positions that follows the same lines, on the cylinder and on
// a flat plate. Offsets files that cannot serve are refused by the opening,
// which names them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/peak_save_dialog.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/state/science_records.hpp"
#include "dialogs/job_file_dialogs.hpp"
#include "dialogs/orient_window.hpp"
#include "images/hbin_file.hpp"
#include "kit/codes.hpp"
#include "kit/windows.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "road_series.hpp"
#include "shell_fixture.hpp"
#include "tests/write_faults.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

namespace fs = std::filesystem;
namespace ts = tessaryne;
using namespace road_series;
using shell_test::shell;

// The roads of the last rows: the images of the job in its parent folder
// or named by their whole paths, saved for orienting into another folder;
// a job of 1,001 tiny images whose names are longer than 80 characters; the
// orienting program's peak files saved with "Current peaks" into another
// folder than the working one; a reopened job exported as the dialog
// comes; and the offsets through the save dialog's instrument, a job's name
// and each image's own offsets file.
enum class way {
  orienting_kxl,
  refined_kxl,
  offsets_files,
  exported_peaks,
  reload,
  images_in_parent,
  images_by_path,
  thousand_images,
  current_peaks,
  export_defaults,
  // "KXL file for Orienting" naming the refinement's instrument file, which
  // holds the refined detector: the offsets kept are those to it.
  typed_instrument,
  // The offsets switched off, the job saved under a name holding the word
  // "offsets" (its peak files carry the name): they stay off.
  keyword_name,
  // Each image with an offsets file of its own, the job opened from
  // another folder and from the recent list, then saved and opened again.
  own_offsets_files,
  // The peaks indexed and refined while the program stands in another
  // folder than the images': the job opened again beside the offsets
  // file the refinement left, which lies beside its image.
  refined_elsewhere,
  // The three frames of one .hbin file opened as a series, saved for
  // orienting with their peaks and opened again.
  frames_of_one_file,
};

// The ways saved by "KXL file for Orienting" with the orientation, the
// images and the threshold search's conditions.
bool saved_for_orienting(way w) {
  return w == way::orienting_kxl || w == way::reload || w == way::images_in_parent || w == way::images_by_path ||
         w == way::typed_instrument || w == way::keyword_name;
}

// The job opened again beside the offsets file the refinement left: it
// gives no orientation and no peaks, which the user puts back.
bool beside_offsets_file(way w) { return w == way::offsets_files || w == way::refined_elsewhere; }

struct reopen_case {
  const char* detector;
  way how;
  // The job file's cell 0.5 % off the crystal's in b and c, which the
  // refinement frees: the refined cell is the one in force, and every way
  // must give it back.
  bool cell_free = false;
};

const char* way_name(way w) {
  switch (w) {
    case way::orienting_kxl: return "KxlForOrienting";
    case way::refined_kxl: return "RefinedKxl";
    case way::offsets_files: return "OffsetsAndPeakFiles";
    case way::exported_peaks: return "ExportedPeaks";
    case way::reload: return "Reload";
    case way::images_in_parent: return "ImagesInParentFolder";
    case way::images_by_path: return "ImagesByWholePath";
    case way::thousand_images: return "ThousandAndOneImages";
    case way::current_peaks: return "CurrentPeaksBesideTheJob";
    case way::export_defaults: return "ReopenedJobExportedAsTheDialogComes";
    case way::typed_instrument: return "KxlForOrientingNamingTheRefinedInstrument";
    case way::keyword_name: return "NameHoldingAKeywordOffsetsOff";
    case way::own_offsets_files: return "EachImageItsOwnOffsetsFile";
    case way::refined_elsewhere: return "RefinedFromAnotherFolder";
    case way::frames_of_one_file: return "FramesOfOneHbinFile";
  }
  return "";
}

void PrintTo(const reopen_case& c, std::ostream* os) {
  *os << c.detector << " " << way_name(c.how) << (c.cell_free ? " cell free" : "");
}

// What one image of the job has in force.
struct image_seen {
  float spindle_offset = 0.0f;
  ts::goniometer_setting at;
  ts::laue_diffractometer_type instrument;
  std::vector<std::array<float, 3>> peaks;  // z, x, intensity, in order
};

// The state a user has put in force, the images by their file names.
struct state_seen {
  vorx::vec3f u{};
  bool orient_known = false;
  std::array<float, 6> cell{};
  ts::instrument_offsets_type off;
  bool offsets_on = false;
  std::map<std::string, image_seen> images;
  ts::excluded_regions_type exclr;
  std::array<int32_t, 6> peak_search{};
  bool peaks_threshold = false;

  static state_seen now() {
    state_seen s;
    s.u = ts::curr_u_angles.deg;
    s.orient_known = ts::orient_known;
    const vorx::cell_type& c = ts::cell;
    s.cell = {c.lengths[0], c.lengths[1], c.lengths[2], c.angles[0], c.angles[1], c.angles[2]};
    s.off = ts::off_set;
    s.offsets_on = ts::apply_offsets;
    for (int32_t i = 1; i <= ts::n_img; ++i) {
      image_seen& im = s.images[std::string(vorx::trim_right(ts::file_im(i)))];
      im.spindle_offset = ts::spindle_offset_in_force(ts::job(), i);
      im.at = ts::setting_in_force(ts::job(), i);
      im.instrument = ts::instrument_in_force(ts::job(), i);
      const ts::peak_list_type& pl = ts::peak_list(i);
      for (int32_t p = 0; p < pl.n; ++p) {
        const ts::peak_type& k = pl.peak[static_cast<std::size_t>(p)];
        im.peaks.push_back({k.pos[0], k.pos[1], k.intensity});
      }
    }
    s.exclr = ts::exclr;
    s.peak_search = ts::fnd_param;
    s.peaks_threshold = ts::peaks_threshold;
    return s;
  }
};

// What the files of each way write: the orientation angles to 5 decimals
// in the job file for orienting, to 4 in the refinement's; the offsets to 5
// in every file. A value read back lies within half its last place.
float angle_place(way w) { return w == way::refined_kxl ? 1.0e-4f : 1.0e-5f; }
constexpr float offset_place = 1.0e-5f;

// The job files of this program keep the offsets in force as they are;
// the refinement's files (the refined job file, the offsets file beside
// the refined image) write them to five places.
bool offsets_exact(way w) { return w != way::refined_kxl && !beside_offsets_file(w) && w != way::exported_peaks; }

// The state reopened is the state saved, image by image, to the places
// written, with what a float holds of them (7 figures: 300.0002 read is
// 300.000214, 30.25 carries 2e-6 of its own); the offsets in force as they
// were where the file keeps them so.
void expect_same_state(const state_seen& was, const state_seen& is, way how) {
  const float angle = 0.5f * angle_place(how) + 3.1e-5f;
  const float offset = offsets_exact(how) ? 0.0f : 0.5f * offset_place + 2.0e-6f;
  if (!beside_offsets_file(how) && how != way::exported_peaks) {
    EXPECT_TRUE(is.orient_known);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(is.u[k], was.u[k], angle) << "orientation angle " << k;
  }
  // Every file writes the lengths to five places.
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(is.cell[k], was.cell[k], 5.0e-6f + 1.0e-6f) << "cell " << k;
  EXPECT_EQ(is.offsets_on, was.offsets_on);
  // Switched off, the offsets are in force nowhere; to another instrument
  // than the one they were refined on, they are other numbers that give
  // the same detector (below).
  if (was.offsets_on && how != way::typed_instrument) {
    for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 25})
      EXPECT_NEAR(is.off(k), was.off(k), offset) << "offset " << k;
  }
  // The refinement's job file names the refined image alone.
  EXPECT_EQ(is.images.size(), how == way::refined_kxl ? 1u : was.images.size());
  for (const auto& [name, im] : is.images) {
    SCOPED_TRACE(name);
    const auto it = was.images.find(name);
    ASSERT_NE(it, was.images.end());
    const image_seen& w = it->second;
    EXPECT_NEAR(im.spindle_offset, w.spindle_offset, offset);
    EXPECT_NEAR(im.at.spindle, w.at.spindle, offset);
    EXPECT_EQ(im.at.chi, w.at.chi);
    EXPECT_EQ(im.at.phi, w.at.phi);
    const ts::laue_diffractometer_type &a = im.instrument, &b = w.instrument;
    EXPECT_NEAR(a.xo, b.xo, offset);
    EXPECT_NEAR(a.zo, b.zo, offset);
    EXPECT_NEAR(a.dist, b.dist, offset);
    EXPECT_NEAR(a.tilt_x, b.tilt_x, offset);
    EXPECT_NEAR(a.tilt_y, b.tilt_y, offset);
    EXPECT_NEAR(a.tilt_z, b.tilt_z, offset);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.rod[k], b.rod[k], offset) << "rOD " << k;
    if (offsets_exact(how)) {
      EXPECT_EQ(a.rd, b.rd);
    }
    // Every image's peaks come back: Reload leaves them as they are; the
    // job files name peak files that give them in millimetres to four
    // places (a thousandth of a pixel here) and the counts to the unit.
    // The original job names none: they are searched for again.
    // The list keeps its order (strongest first), but the refinement's
    // peak files give the indexed peaks before the others. The spot lists
    // of "All experimental peaks (method 2)" give the positions to two
    // places of millimetres of the peaks with counts
    // (those of none, which the integration at the calculated positions
    // leaves, are not written), and their import takes the count of each
    // peak's pixel for its intensity, and sorts by it.
    if (!beside_offsets_file(how)) {
      const bool exported = how == way::exported_peaks;
      std::vector<std::array<float, 3>> kept;
      for (const auto& p : w.peaks)
        if (!exported || p[2] != 0.0f) kept.push_back(p);
      ASSERT_EQ(im.peaks.size(), kept.size());
      // Half the last place written, in pixels of the detector.
      const ts::laue_diffractometer_type& d = ts::lauediff;
      const float px_per_mm = std::max((d.np_h - 1) / d.dim_h, (d.np_v - 1) / d.dim_v);
      const float place = exported ? 0.005f * px_per_mm + 2.0e-4f : 1.0e-3f;
      std::vector<bool> taken(im.peaks.size(), false);
      for (std::size_t p = 0; p < kept.size(); ++p) {
        const auto same = [&](std::size_t q) {
          return std::fabs(im.peaks[q][0] - kept[p][0]) <= place &&
                 std::fabs(im.peaks[q][1] - kept[p][1]) <= place &&
                 (exported || std::fabs(im.peaks[q][2] - kept[p][2]) <= 0.5f);
        };
        if (how != way::refined_kxl && !exported) {
          EXPECT_TRUE(same(p)) << "peak " << p << " at " << kept[p][0] << " " << kept[p][1] << " is at "
                               << im.peaks[p][0] << " " << im.peaks[p][1] << " with " << im.peaks[p][2];
          continue;
        }
        std::size_t q = 0;
        while (q < im.peaks.size() && (taken[q] || !same(q))) ++q;
        if (q == im.peaks.size()) {
          ADD_FAILURE() << "the peak at " << kept[p][0] << " " << kept[p][1] << " is not back";
          continue;
        }
        taken[q] = true;
      }
    }
  }
  EXPECT_EQ(is.exclr.nrect, was.exclr.nrect);
  EXPECT_EQ(is.exclr.rect, was.exclr.rect);
  EXPECT_EQ(is.exclr.ncirc, was.exclr.ncirc);
  // The job file for orienting writes the threshold search's conditions.
  if (saved_for_orienting(how)) {
    EXPECT_EQ(is.peak_search, was.peak_search);
    EXPECT_EQ(is.peaks_threshold, was.peaks_threshold);
  }
}

class job_reopened : public shell, public ::testing::WithParamInterface<reopen_case> {
 protected:
  static ts::instrument_offsets_type taken() {
    ts::instrument_offsets_type o = detector_stood_off();
    o.orig_x = 1.5f;
    o.orig_z = -1.0f;
    return o;
  }

  void SetUp() override {
    shell::SetUp();
    dir = std::make_unique<shell_test::scratch_dir>("job_reopened");
    old = fs::current_path();
    fs::current_path(dir->str());
    // Each image opened is drawn once: a thousand of them in a small window.
    if (GetParam().how == way::thousand_images)
      kit::WindowOpen({.flags = 39, .width = 120, .height = 60, .menu = 30001, .toolbar = 30102, .title = "Tessaryne"});
    else
      open_window();
    ts::initializetessaryne();
    ts::cnd = ts::indexing_conditions_type{};
    if (GetParam().how == way::thousand_images) {
      open_many_tiny_images();
      return;
    }
    const bool flat = std::string(GetParam().detector) == "flat";
    if (GetParam().how == way::frames_of_one_file) {
      open_three_frames(flat);
      return;
    }
    write_road_job(dir->str(), flat, 0.25f, truth, taken(), {12.0f, 12.0f}, {-30.0f, 35.0f});
    if (GetParam().cell_free) {
      std::ifstream in(dir->file("road.kxl"));
      std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string given = "Cell 5.5 7.7 5.4 90 90 90";
      ASSERT_NE(job.find(given), std::string::npos);
      job.replace(job.find(given), given.size(), "Cell 5.5 7.74 5.43 90 90 90");
      std::ofstream(dir->file("road.kxl")) << job;
    }
    std::ofstream(dir->file("road.kxl"), std::ios::app) << "EXCL_RECT 1\n    1    1     8    8\n";
    // An earlier refinement of the second image left its offsets file.
    const ts::instrument_offsets_type o = taken();
    std::ofstream(dir->file("road_030.corr"))
        << "Title an earlier refinement\nOFFSETS\n   Tilt_x     " << o.tilt_x << "\n   Tilt_z     " << o.tilt_z
        << "\n   rOD_x      " << o.rod_x << "\n   rOD_y      " << o.rod_y << "\n   rOD_z      " << o.rod_z
        << "\n   Orig_x     " << o.orig_x << "\n   Orig_z     " << o.orig_z << "\n   Spindle    0.25\nEND_OFFSETS\n";
    open(GetParam().how == way::images_in_parent || GetParam().how == way::images_by_path ? job_in_a_subfolder()
                                                                                          : "road.kxl");
    ASSERT_TRUE(ts::img_opn && ts::n_img == 2);
    // The offsets file is in force on its image, with its spindle offset;
    // the other image, which has none, stands on the instrument.
    ASSERT_TRUE(ts::apply_offsets);
    ASSERT_EQ(ts::setting_in_force(ts::job(), 2).spindle, 30.25f);
    ASSERT_EQ(ts::setting_in_force(ts::job(), 1).spindle, 0.0f);
    ASSERT_EQ(ts::mod_ldiff(2).xo, ts::lauediff.xo + 1.5f);
    ASSERT_EQ(ts::mod_ldiff(1).xo, ts::lauediff.xo);

    search_peaks();
    for (int32_t i = 1; i <= 2; ++i) ASSERT_GE(ts::peak_list(i).n, 30) << "image " << i;

    // The orientation typed (the truth), the peaks indexed, refined with the
    // window's default boxes on the second image.
    go_to_image(2);
    type_orientation(2, true_angles);
    if (GetParam().how == way::refined_elsewhere) {
      // Indexed and refined from a folder that holds neither the job nor
      // its images: the peak files and the refinement's job files go there.
      fs::create_directories(dir->file("elsewhere"));
      fs::current_path(dir->file("elsewhere"));
    }
    send(kit::msg_command, 40120);
    // b and c free (a kept, as the window asks).
    if (GetParam().cell_free) h->check(138, 1227, true).check(138, 1228, true);
    h->push(138, 1301).push(138, 1);
    send(kit::msg_command, 40116);
    const ts::refinement_run::refinement_outcome& r = ts::refinement().result;
    ASSERT_TRUE(r.converged) << r.message;
    // From the truth, with the spindle offset in force counted once, the
    // refinement stays at the truth.
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(ts::curr_u_angles[k], true_angles[k], 0.01f) << "angle " << k;
    // The offsets file beside the image refined, wherever the program stands.
    const std::string corr =
        dir->file(GetParam().how == way::images_by_path ? "elsewhere/road_030.corr" : "road_030.corr");
    ASSERT_TRUE(std::count(r.written.begin(), r.written.end(), corr) == 1) << box_texts().back();
    if (GetParam().cell_free) {
      // The refined cell is the crystal's own, at the crystal's cell, and
      // the one the calculated spots stand on from now on (the window's
      // fields, read back on closing, hold it to five places).
      EXPECT_NEAR(ts::cell.lengths[1], 7.7f, 2.0e-3f);
      EXPECT_NEAR(ts::cell.lengths[2], 5.4f, 2.0e-3f);
      EXPECT_NEAR(ts::cell.lengths[1], ts::off_set(14), 1.0e-5f);
      EXPECT_NEAR(ts::cell.lengths[2], ts::off_set(15), 1.0e-5f);
      EXPECT_EQ(ts::bl, ts::cell.BL_M);
    }
    saved = state_seen::now();
    lines = integrate_shown(*h);
    ASSERT_GE(lines.size(), 30u);
  }

  void TearDown() override {
    if (dir) fs::current_path(old);
    dir.reset();
    shell::TearDown();
  }

  // The threshold search on every image with the conditions typed.
  void search_peaks() {
    h->type(116, 1002, "10").type(116, 1003, "10").radio(116, 1152).push(116, kit::button_ok);
    send(kit::msg_command, 40043);
  }

  void open(const std::string& name) {
    h->answer_file(dir->file(name));
    send(kit::msg_command, ts::cmd_open);
  }

  // The orientation the user types for the image (U angles at the
  // goniometer zero), put in force.
  static void type_orientation(int32_t image, const vorx::vec3f& u) {
    ts::orientation_update up;
    up.setting = ts::setting_in_force(ts::job(), image);
    up.u_angles = ts::u_angles{u};
    ts::update_orientation(ts::job(), up);
    ts::orient_known = true;
  }

  // "KXL file for Orienting" with the orientation, the opened images and
  // the threshold search's conditions (unless with_threshold is false).
  // An instrument file typed in its field is named by the job instead.
  void save_for_orienting(const std::string& name, const std::string& instrument = "", bool with_threshold = true) {
    namespace f = ts::fields::kxl_file;
    h->type(f::dialog, f::kxl_file, name)
        .radio(f::dialog, f::orientation_yes)
        .radio(f::dialog, f::images_yes)
        .radio(f::dialog, with_threshold ? f::threshold_yes : f::threshold_no);
    if (!instrument.empty()) h->type(f::dialog, f::instrument_file, instrument);
    h->push(f::dialog, kit::button_ok);
    send(kit::msg_command, 40066);
  }

  // The road job moved into a folder "sub" of the images' folder, naming
  // its instrument and images from there: by "../", or by whole paths with
  // the second image in a folder of its own (its offsets file with it, and
  // where the first image's folder has it).
  std::string job_in_a_subfolder() {
    std::ifstream in(dir->file("road.kxl"));
    std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto replace = [&job](const std::string& from, const std::string& to) {
      const std::size_t at = job.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      job.replace(at, from.size(), to);
    };
    replace("INSTRM road_instrm.inf", "INSTRM ../road_instrm.inf");
    replace("IMAGE_DIRECTORY " + dir->str() + "\n", "");
    if (GetParam().how == way::images_by_path) {
      fs::create_directories(dir->file("elsewhere"));
      fs::rename(dir->file(image_names[1]), dir->file(std::string("elsewhere/") + image_names[1]));
      fs::copy_file(dir->file("road_030.corr"), dir->file("elsewhere/road_030.corr"));
      replace(std::string("\n") + image_names[0], "\n" + dir->file(image_names[0]));
      replace(std::string("\n") + image_names[1], "\n" + dir->file(std::string("elsewhere/") + image_names[1]));
    } else {
      for (const char* image : image_names) replace(std::string("\n") + image, std::string("\n../") + image);
    }
    fs::create_directories(dir->file("sub"));
    std::ofstream(dir->file("sub/road.kxl")) << job;
    return "sub/road.kxl";
  }

  // 1,001 images of 8 x 4 pixels under names of 90 characters, with the
  // orientation, a distance offset and a region in the job, and a peak on
  // each of the last three images: those of images 1000 and 1001 must not
  // share a file when saved.
  void open_many_tiny_images() {
    using namespace ts;
    lauediff = road_instrument(false);
    lauediff.np_h = 8;
    lauediff.np_v = 4;
    lauediff.xo = 4.0f;
    lauediff.zo = 2.0f;
    load_crystal();
    {
      int st = 0;
      vorx::unit_guard unit(vorx::open_free_unit(
          dir->file("tiny.inf"),
          {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false}, st));
      write_laue_instrm(lauediff, unit.get());
    }
    std::string job = "Title many images\nCell 5.5 7.7 5.4 90 90 90\nSpgr P n m a\nINSTRM tiny.inf\nORIENT 70 300 150\n"
                      "IMAGE_DIRECTORY " + dir->str() + "\nIMAGE_FILES 1001\n";
    std::vector<int32_t> counts(32);
    for (int32_t i = 1; i <= 1001; ++i) {
      const std::string name = "a_series_of_tiny_images_of_the_orthorhombic_crystal_taken_every_tenth_of_a_degree_" +
                               vorx::write_i(i, 4, 4) + ".hbin";
      header_type hdr;
      bool ok = false;
      make_laue_header(lauediff, {0.1f * static_cast<float>(i), 0.0f, 0.0f, 0.0f}, {}, hdr, ok);
      for (std::size_t k = 0; k < counts.size(); ++k) counts[k] = 100 + static_cast<int32_t>((k * 7 + i) % 50);
      ASSERT_TRUE(write_laue_hbin_file(dir->file(name), hdr, counts, ok).ok()) << name;
      job += name + "\n";
    }
    std::ofstream(dir->file("many.kxl")) << job << "OFFSETS\n   Dist       0.05\nEND_OFFSETS\nEXCL_RECT 1\n 1 1 2 2\n";
    open("many.kxl");
    ASSERT_TRUE(img_opn && n_img == 1001);
    ASSERT_GT(vorx::trim_right(file_im(1001)).size(), 80u);
    for (int32_t i = 999; i <= 1001; ++i) {
      peak_list_type& pl = peak_list(i);
      pl.peak.assign(1, peak_type{});
      pl.n = 1;
      pl.peak[0].pos = {static_cast<float>(i - 998), static_cast<float>(i - 995)};
      pl.peak[0].cdm = pl.peak[0].pos;
      pl.peak[0].intensity = static_cast<float>(i);
    }
    peaks_found = peaks_threshold = true;
    saved = state_seen::now();
  }

  // The 1,001 images saved for orienting and reopened: each image's peaks in
  // a file of its own, every image with its whole name.
  void thousand_images_come_back() {
    const std::size_t boxes = box_texts().size();
    save_for_orienting("saved.kxl");
    for (std::size_t b = boxes; b < box_texts().size(); ++b) ADD_FAILURE() << box_texts()[b];
    for (const char* file : {"saved_image999_peaks.inf", "saved_image1000_peaks.inf", "saved_image1001_peaks.inf"})
      EXPECT_TRUE(fs::exists(dir->file(file))) << file;
    open("saved.kxl");
    // The opening starts the kit anew: its boxes are the opening's own.
    for (const std::string& t : box_texts()) ADD_FAILURE() << t;
    ASSERT_EQ(ts::n_img, 1001);
    expect_same_state(saved, state_seen::now(), way::thousand_images);
  }

  // The crystal at spindles 0, 30 and 60 as the three frames of one .hbin
  // file, opened as a series ("Open Laue Images") after the road job, with
  // the orientation typed and the peaks of every frame searched for.
  void open_three_frames(bool flat) {
    using namespace ts;
    write_road_job(dir->str(), flat, 0.0f, truth);
    header_type hdr;
    bool ok = false;
    make_laue_header(lauediff, {0.0f, 0.0f, 0.0f, 0.0f}, {}, hdr, ok);
    const std::vector<std::string> motors = hdr.motor_names, motor_units = hdr.motor_units,
                                   environment = hdr.environment_names, environment_units = hdr.environment_units;
    hdr.n_frames = 3;
    header_lists lists;
    lists.motor_names = motors;
    lists.motor_units = motor_units;
    lists.environment_names = environment;
    lists.environment_units = environment_units;
    allocate_header(hdr, lists);
    for (int32_t f = 1; f <= 3; ++f) hdr.motor_value(1, f) = 30.0f * static_cast<float>(f - 1);
    std::vector<std::vector<int32_t>> frames;
    for (int32_t f = 1; f <= 3; ++f) {
      std::vector<true_spot> spots;
      std::vector<painted_spot> painted_spots;
      frames.push_back(simulated_image({.spindle = 30.0f * static_cast<float>(f - 1)}, spots, painted_spots, lauediff));
    }
    vorx::whole_file_writer out;
    std::string mess;
    write_header_2d_image(dir->file("frames.hbin"), hdr, ok, mess, out);
    ASSERT_TRUE(ok) << mess;
    for (int32_t f = 1; f <= 3; ++f) write_binary_2d_image(out.unit(), hdr, frames[static_cast<std::size_t>(f - 1)], f);
    ASSERT_TRUE(out.commit().ok());

    open("road.kxl");
    h->answer_file(dir->file("frames.hbin"));
    send(kit::msg_command, 40002);
    ASSERT_TRUE(img_opn && n_img == 3);
    go_to_image(2);
    type_orientation(2, true_angles);
    search_peaks();
    for (int32_t i = 1; i <= 3; ++i) {
      const std::span<const int32_t> plane = std::as_const(data2d).image(i);
      ASSERT_TRUE(std::equal(plane.begin(), plane.end(), frames[static_cast<std::size_t>(i - 1)].begin()))
          << "image " << i << " is frame " << i;
      ASSERT_EQ(img_spdl(i), 30.0f * static_cast<float>(i - 1));
      ASSERT_GE(peak_list(i).n, 30) << "image " << i;
    }
    frame_pixels = std::move(frames);
    frame_peaks.resize(3);
    for (int32_t i = 1; i <= 3; ++i) {
      std::vector<std::array<float, 3>>& p = frame_peaks[static_cast<std::size_t>(i - 1)];
      for (int32_t k = 0; k < peak_list(i).n; ++k) {
        const peak_type& q = peak_list(i).peak[static_cast<std::size_t>(k)];
        p.push_back({q.pos[0], q.pos[1], q.intensity});
      }
    }
  }

  // The series of three frames saved for orienting names its file once and
  // reopens as the three images it was: each its own frame, spindle and
  // peaks.
  void frames_come_back() {
    using namespace ts;
    const std::size_t boxes = box_texts().size();
    save_for_orienting("saved.kxl");
    for (std::size_t b = boxes; b < box_texts().size(); ++b) ADD_FAILURE() << box_texts()[b];
    {
      std::istringstream job(tess_test::file_text(dir->file("saved.kxl")));
      int32_t named = 0;
      for (std::string l; std::getline(job, l);) named += vorx::trim_both(l) == "frames.hbin";
      EXPECT_EQ(named, 1) << "the file of the three frames is named once";
    }
    // The orienting program's peak files, one for each image: each frame's
    // its own, at its spindle.
    {
      namespace f = ts::fields::kxl_file;
      h->type(f::dialog, f::kxl_file, "current.kxl")
          .radio(f::dialog, f::orientation_yes)
          .radio(f::dialog, f::peaks_yes)
          .push(f::dialog, kit::button_ok);
      send(kit::msg_command, 40066);
      std::istringstream job(tess_test::file_text(dir->file("current.kxl")));
      std::string l;
      while (std::getline(job, l) && l.rfind("peaks_files", 0) != 0) {
      }
      std::set<std::string> files;
      while (std::getline(job, l) && l != "end_peaks_files") files.insert(std::string(vorx::trim_both(l)));
      ASSERT_EQ(files.size(), 3u) << "a file for each frame";
      std::set<float> spindles;
      for (const std::string& file : files) {
        std::istringstream peaks(tess_test::file_text(dir->file(file)));
        for (int k = 0; k < 3 && std::getline(peaks, l); ++k) {
        }
        ASSERT_GE(l.size(), 28u) << file;
        spindles.insert(std::stof(l.substr(18, 10)));
      }
      EXPECT_EQ(spindles, (std::set<float>{0.0f, 30.0f, 60.0f}));
    }
    open("saved.kxl");
    for (const std::string& t : box_texts()) ADD_FAILURE() << t;
    ASSERT_TRUE(img_opn);
    ASSERT_EQ(n_img, 3);
    for (int32_t i = 1; i <= 3; ++i) {
      SCOPED_TRACE("image " + std::to_string(i));
      EXPECT_EQ(std::string(vorx::trim_right(file_im(i))), "frames.hbin");
      EXPECT_EQ(img_spdl(i), 30.0f * static_cast<float>(i - 1));
      const std::span<const int32_t> plane = std::as_const(data2d).image(i);
      EXPECT_TRUE(std::equal(plane.begin(), plane.end(), frame_pixels[static_cast<std::size_t>(i - 1)].begin()));
      const std::vector<std::array<float, 3>>& was = frame_peaks[static_cast<std::size_t>(i - 1)];
      ASSERT_EQ(peak_list(i).n, static_cast<int32_t>(was.size()));
      for (std::size_t k = 0; k < was.size(); ++k) {
        const peak_type& q = peak_list(i).peak[k];
        EXPECT_NEAR(q.pos[0], was[k][0], 1.0e-3f) << "peak " << k;
        EXPECT_NEAR(q.pos[1], was[k][1], 1.0e-3f) << "peak " << k;
        EXPECT_NEAR(q.intensity, was[k][2], 0.5f) << "peak " << k;
      }
    }
  }

  // "Current peaks" with the orientation, into a folder other than the
  // working one: the orienting program's peak files go beside the job, and
  // the job reopens with its orientation and no word of a peaks file.
  void current_peaks_beside_the_job() {
    namespace f = ts::fields::kxl_file;
    fs::create_directories(dir->file("sub"));
    const std::size_t boxes = box_texts().size();
    h->type(f::dialog, f::kxl_file, "sub/current.kxl")
        .radio(f::dialog, f::orientation_yes)
        .radio(f::dialog, f::peaks_yes)
        .push(f::dialog, kit::button_ok);
    send(kit::msg_command, 40066);
    for (const char* image : image_names) {
      const std::string peaks = vorx::file_stem(image) + "_orient_pk.peak";
      EXPECT_TRUE(fs::exists(dir->file("sub/" + peaks))) << peaks;
      EXPECT_FALSE(fs::exists(dir->file(peaks))) << peaks;
    }
    // The images are not listed: the box says so, and that their peaks
    // are not kept.
    ASSERT_EQ(box_texts().size(), boxes + 1);
    EXPECT_NE(box_texts().back().find("sub/current.kxl does not keep the list of the 2 images"), std::string::npos)
        << box_texts().back();
    open("sub/current.kxl");
    for (const std::string& t : box_texts()) ADD_FAILURE() << t;
    EXPECT_TRUE(ts::orient_known);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ts::curr_u_angles[k], saved.u[k], 1.0e-5f) << "angle " << k;
  }

  // A job reopened with its orientation, images and peaks, exported by
  // "KXL file for Orienting" as the dialog comes: the box names each thing
  // the file leaves out, and the file reopens with what it keeps.
  void exported_as_the_dialog_comes() {
    save_for_orienting("saved.kxl");
    open("saved.kxl");
    ASSERT_TRUE(ts::img_opn && ts::orient_known && ts::peaks_found);
    const state_seen reopened = state_seen::now();
    const std::size_t boxes = box_texts().size();
    namespace f = ts::fields::kxl_file;
    h->type(f::dialog, f::kxl_file, "exported.kxl").push(f::dialog, kit::button_ok);
    send(kit::msg_command, 40066);
    ASSERT_EQ(box_texts().size(), boxes + 1);
    EXPECT_EQ(box_texts().back(),
              "The job file exported.kxl does not keep the orientation, the list of the 2 images and the conditions "
              "of the threshold peak search that found the peaks. To keep them, answer Yes to \"Save current "
              "orientation\", \"Save opened images\" and \"Save Current peakfind(Threshold) parameters\".\rThe "
              "peaks of 2 images are not kept in exported.kxl: road_000.hbin, road_030.hbin. A job file keeps the "
              "peaks of the images it lists. " +
                  std::string(ts::keep_peaks_with_images));
    open("exported.kxl");
    for (const std::string& t : box_texts()) ADD_FAILURE() << t;
    EXPECT_FALSE(ts::orient_known);
    EXPECT_EQ(ts::n_img, 0);
    const state_seen is = state_seen::now();
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(is.cell[k], reopened.cell[k], 6.0e-6f) << "cell " << k;
    EXPECT_TRUE(is.offsets_on);
    for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
      EXPECT_NEAR(is.off(k), reopened.off(k), 0.5f * offset_place + 2.0e-6f) << "offset " << k;
    EXPECT_EQ(is.exclr.rect, reopened.exclr.rect);
  }

  std::unique_ptr<shell_test::scratch_dir> dir;
  fs::path old;
  std::vector<true_spot> truth[2];
  state_seen saved;
  std::vector<integrated_line> lines;
  // The frames of the one file, their pixels and peaks by image number.
  std::vector<std::vector<int32_t>> frame_pixels;
  std::vector<std::vector<std::array<float, 3>>> frame_peaks;
};

// The calculated spots stand where they stood: the same lines, at the same
// pixels, with the same counts. An angle of 1e-4 degree moves a spot by a
// thousandth of a pixel, which the list's two decimals may round the other
// way.
// sigma_share: how far a sigma may move, as a share of itself (0: not at
// all).
void expect_same_lines(const std::vector<integrated_line>& lines, const std::vector<integrated_line>& again,
                       double sigma_share = 0.0) {
  // Harmonics on one spot share its line's numbers, in either order.
  const auto by_indices = [](const std::vector<integrated_line>& list) {
    std::map<indices_key, integrated_line> m;
    for (const integrated_line& e : list) m[key_of(e.h)] = e;
    return m;
  };
  const auto before = by_indices(lines), after = by_indices(again);
  for (const auto& [h, e] : after)
    if (!before.count(h))
      ADD_FAILURE() << "a line not integrated before: " << std::get<0>(h) << " " << std::get<1>(h) << " "
                    << std::get<2>(h) << " at " << e.px << " " << e.pz;
  for (const auto& [h, was] : before) {
    const auto it = after.find(h);
    if (it == after.end()) {
      ADD_FAILURE() << "a line no longer integrated: " << std::get<0>(h) << " " << std::get<1>(h) << " "
                    << std::get<2>(h) << " at " << was.px << " " << was.pz;
      continue;
    }
    const integrated_line& is = it->second;
    EXPECT_NEAR(is.px, was.px, 0.0101f) << std::get<0>(h) << " " << std::get<1>(h) << " " << std::get<2>(h);
    EXPECT_NEAR(is.pz, was.pz, 0.0101f) << std::get<0>(h) << " " << std::get<1>(h) << " " << std::get<2>(h);
  }
  // Each spot's counts: the harmonics of a spot share one line of counts,
  // which either of them may carry.
  const auto spot_of = [](const std::vector<integrated_line>& list, const integrated_line& e) {
    for (const integrated_line& o : list)
      if (o.intensity >= 0.0 && std::hypot(o.px - e.px, o.pz - e.pz) < 0.05f) return &o;
    return static_cast<const integrated_line*>(nullptr);
  };
  for (const integrated_line& was : lines) {
    if (was.intensity < 0.0) continue;
    const integrated_line* is = spot_of(again, was);
    ASSERT_NE(is, nullptr) << "no counts at the spot at " << was.px << " " << was.pz;
    EXPECT_EQ(is->intensity, was.intensity) << "spot at " << was.px << " " << was.pz;
    if (sigma_share > 0.0)
      EXPECT_NEAR(is->sigma, was.sigma, sigma_share * was.sigma) << "spot at " << was.px << " " << was.pz;
    else
      EXPECT_EQ(is->sigma, was.sigma) << "spot at " << was.px << " " << was.pz;
    EXPECT_EQ(is->flagged, was.flagged) << "spot at " << was.px << " " << was.pz;
  }
}

TEST_P(job_reopened, TheStateSavedComesBackAndIntegratesTheSameLines) {
  using namespace tessaryne;
  const way how = GetParam().how;
  if (how == way::thousand_images) return thousand_images_come_back();
  if (how == way::current_peaks) return current_peaks_beside_the_job();
  if (how == way::export_defaults) return exported_as_the_dialog_comes();
  if (how == way::frames_of_one_file) return frames_come_back();
  // The boxes the opening shows: it says which offsets files it put in
  // force, and which it kept out, and nothing of the state is said lost.
  std::vector<std::string> opening_says;
  const std::string road_030_corr = dir->file("road_030.corr");
  if (saved_for_orienting(how)) {
    if (how == way::keyword_name) {
      // The offsets switched off (Apply Distortions): the spots stand on
      // the instrument without them.
      send(kit::msg_command, 40115);
      ASSERT_FALSE(apply_offsets);
    } else {
      // The distance offset moved by hand in the refinement window after
      // the refinement: the offsets in force are no longer those the
      // refinement wrote beside the image, and the job file is saved with
      // them.
      h->type(138, 1014, "0.05").push(138, 1);
      send(kit::msg_command, 40116);
      ASSERT_FLOAT_EQ(off_set.dist, 0.05f);
    }
    saved = state_seen::now();
    lines = integrate_shown(*h);
    ASSERT_GE(lines.size(), 30u);
    // The integration puts the calculated positions on the peaks of the
    // image shown: the peaks saved are those it leaves.
    for (auto& [name, im] : state_seen::now().images) saved.images[name].peaks = im.peaks;
    // Orientation, images and the threshold search's conditions; a job
    // whose images are in another folder is saved into a third.
    const std::string job_name = how == way::images_in_parent || how == way::images_by_path ? "sub/saved.kxl"
                                 : how == way::keyword_name                                   ? "road_offsets.kxl"
                                                                                              : "saved.kxl";
    save_for_orienting(job_name, how == way::typed_instrument ? "road_030_ref_instrm.inf" : "");
    if (how == way::keyword_name) {
      // The job's peak files carry its name.
      std::ifstream in(dir->file(job_name));
      const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(job.find("road_offsets_image001_peaks.inf"), std::string::npos);
      opening_says.push_back("Opening " + dir->file(job_name) +
                             ":\rThe job keeps the detector offsets switched off: the offsets files beside its "
                             "images are not put in force (" + road_030_corr + ")");
    }
    open(job_name);
    if (how == way::reload) send(kit::msg_command, 40166);
  } else if (how == way::exported_peaks) {
    // Every peak of each image into its spot list, then the job opened
    // again and each image's list imported.
    for (int32_t i = 1; i <= 2; ++i) h->push(dlg_peak_save, kit::button_ok);
    send(kit::msg_command, 40007);
    for (auto& [name, im] : state_seen::now().images) saved.images[name].peaks = im.peaks;
    open("road.kxl");
  } else if (how == way::refined_kxl) {
    // It names the refined image alone: the refinement's box says that the
    // other image's peaks are not in it, and how to keep them.
    const std::vector<std::string>& said = box_texts();
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& t) {
      return t.find("The peaks of 1 image are not kept in road_030_ref_new.kxl: road_000.hbin. That job file names "
                    "the refined image alone. To keep them, save the job with \"KXL file for Orienting\"") !=
             std::string::npos;
    }));
    open("road_030_ref_new.kxl");
  } else if (how == way::own_offsets_files) {
    // The first image gets an offsets file of its own, other than the one
    // the refinement left beside the second.
    std::ofstream(dir->file("road_000.corr")) << "Title the first image's own\nOFFSETS\n   Dist       0.2\n"
                                                 "   Tilt_y     0.0333333\n   Orig_x     -2\n   Orig_z     0.5\n"
                                                 "   Spindle    -0.1\nEND_OFFSETS\n";
    instrument_offsets_type first;
    first.dist = 0.2f;
    first.tilt_y = 0.0333333f;
    first.orig_x = -2.0f;
    first.orig_z = 0.5f;
    instrument_offsets_type second;
    int32_t n = ncoeff;
    cheb_table c = cheb;
    bool ok = false;
    read_offsets(road_030_corr, second, n, c, ok);
    ASSERT_TRUE(ok);
    // The refined job opened first puts its peaks file's peaks in the
    // job's peaks; the peaks file the indexing left beside the second
    // image in the job's folder is found again from the recent list, and
    // must bring the peaks of the job before onto no image.
    open("road_030_ref_new.kxl");
    ASSERT_GT(peaks.n, 0);
    // Opened from a folder that holds neither the job nor its images, then
    // from the recent list, which opens it in its own folder.
    const fs::path elsewhere = fs::path(dir->str()) / "elsewhere";
    fs::create_directories(elsewhere);
    fs::current_path(elsewhere);
    const std::string in_force = "Opening " + dir->file("road.kxl") +
                                 ":\rThe offsets files beside the images are in force: image 1, " +
                                 dir->file("road_000.corr") + "; image 2, " + road_030_corr;
    state_seen first_opening;
    for (const bool recent : {false, true}) {
      SCOPED_TRACE(recent ? "from the recent list" : "from another folder");
      if (recent)
        send(kit::msg_command, 40123);
      else
        open("road.kxl");
      ASSERT_TRUE(img_opn && n_img == 2);
      EXPECT_EQ(box_texts(), std::vector<std::string>{in_force});
      // Each image on its own file, bit for bit.
      ASSERT_TRUE(apply_offsets);
      for (const auto& [i, o] : {std::pair{1, first}, std::pair{2, second}}) {
        laue_diffractometer_type want;
        update_instrument(lauediff, o, want);
        const laue_diffractometer_type& got = instrument_in_force(job(), i);
        EXPECT_EQ(got.dist, want.dist) << "image " << i;
        EXPECT_EQ(got.xo, want.xo) << "image " << i;
        EXPECT_EQ(got.zo, want.zo) << "image " << i;
        EXPECT_EQ(got.tilt_x, want.tilt_x) << "image " << i;
        EXPECT_EQ(got.tilt_y, want.tilt_y) << "image " << i;
        EXPECT_EQ(got.rod, want.rod) << "image " << i;
        EXPECT_EQ(got.rd, want.rd) << "image " << i;
      }
      EXPECT_EQ(spindle_offset_in_force(job(), 1), -0.1f);
      EXPECT_EQ(spindle_offset_in_force(job(), 2), second.spindle);
      // The job gives no orientation: the user types it, as before.
      go_to_image(2);
      type_orientation(2, saved.u);
      show_current_orientation();
      if (!recent) {
        first_opening = state_seen::now();
        lines = integrate_shown(*h);
        ASSERT_GE(lines.size(), 30u);
      } else {
        expect_same_state(first_opening, state_seen::now(), how);
      }
    }
    saved = first_opening;
    // Saved with its orientation and images, it keeps each image's offsets.
    save_for_orienting("each.kxl", "", false);
    open("each.kxl");
  } else {
    open("road.kxl");
  }
  if (beside_offsets_file(how) || how == way::exported_peaks) {
    // The refinement left its offsets file beside the refined image alone:
    // the other image, without one, stands on the instrument.
    opening_says.push_back("Opening " + dir->file("road.kxl") +
                           ":\rThe offsets files beside the images are in force: image 2, " + road_030_corr +
                           "\r1 image has no offsets file of its own that is put in force: it stands on the "
                           "instrument without offsets");
    saved.images["road_000.hbin"].instrument = lauediff;
  }
  ASSERT_TRUE(img_opn);
  // The opening starts the kit anew: the boxes are those of the opening
  // (and of Reload).
  EXPECT_EQ(box_texts(), opening_says);
  const int32_t refined_image = how == way::refined_kxl ? 1 : 2;
  ASSERT_EQ(std::string(vorx::trim_right(file_im(refined_image))), "road_030.hbin");
  go_to_image(refined_image);
  if (beside_offsets_file(how) || how == way::exported_peaks) {
    // The job file gives no orientation and no peaks: the user types the
    // one and searches for the others again, as before, or imports them.
    type_orientation(refined_image, saved.u);
    // As after an orientation put in force: the window's angles and the
    // calculated spots follow it.
    show_current_orientation();
    if (beside_offsets_file(how)) search_peaks();
    for (int32_t i = 1; i <= 2 && how == way::exported_peaks; ++i) {
      go_to_image(i);
      const std::string image(vorx::trim_right(file_im(i)));
      h->answer_file(dir->file(image.substr(0, image.rfind('.')) + ".peaks"));
      send(kit::msg_command, 40159);
    }
    go_to_image(refined_image);
  }
  expect_same_state(saved, state_seen::now(), how);
  // Switched off, the spots moved before the integration that gave the
  // lines: the marks the first one left beyond the view's window stand in
  // the spread of the background under a few spots, which a job opened
  // again does not hold. Their counts are the same.
  expect_same_lines(lines, integrate_shown(*h), how == way::keyword_name ? 2.0e-3 : 0.0);
}

// The job files that list no images keep none of their peaks, and say so
// when they are written: "KXL file for Orienting" without the opened images
// (with the orienting program's peak files or without) and a new job.
class job_saved_without_images : public job_reopened {};

TEST_P(job_saved_without_images, SaysWhosePeaksAreNotKept) {
  namespace f = ts::fields::kxl_file;
  const std::string not_kept = "The peaks of 2 images are not kept in ";
  for (const int32_t peaks_button : {f::peaks_yes, f::peaks_no}) {
    SCOPED_TRACE(peaks_button == f::peaks_yes ? "with the orienting program's peak files" : "orientation alone");
    const std::size_t boxes = box_texts().size();
    h->type(f::dialog, f::kxl_file, "no_images.kxl")
        .radio(f::dialog, f::orientation_yes)
        .radio(f::dialog, peaks_button)
        .radio(f::dialog, f::images_no)
        .radio(f::dialog, f::threshold_no)
        .radio(f::dialog, f::kob_no)
        .push(f::dialog, kit::button_ok);
    send(kit::msg_command, 40066);
    ASSERT_EQ(box_texts().size(), boxes + 1);
    EXPECT_EQ(box_texts().back(),
              "The job file no_images.kxl does not keep the list of the 2 images and the conditions of the threshold "
              "peak search that found the peaks. To keep them, answer Yes to \"Save opened images\" and \"Save "
              "Current peakfind(Threshold) parameters\".\r" +
                  not_kept + "no_images.kxl: road_000.hbin, road_030.hbin. A job file keeps the peaks of the images it "
                             "lists" +
                  (peaks_button == f::peaks_yes
                       ? "; the orienting program's peak files it names are not read back by this program. "
                       : ". ") +
                  ts::keep_peaks_with_images);
    std::ifstream in(dir->file("no_images.kxl"));
    const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(job.find("IMAGE_PEAKS"), std::string::npos);
  }
  // A new job from nothing.
  const std::size_t boxes = box_texts().size();
  h->answer_file(dir->file("fresh.kxl")).answer_file(dir->file("fresh.inf"));
  ASSERT_TRUE(ts::kxl_new());
  ASSERT_EQ(box_texts().size(), boxes + 1);
  const std::string fresh = dir->file("fresh.kxl");
  EXPECT_EQ(box_texts().back().rfind("The job file " + fresh + " does not keep the orientation, the list of the 2 "
                                     "images and the conditions of the threshold peak search that found the peaks. "
                                     "To keep them, save the job with \"KXL file for Orienting\".\r" +
                                         not_kept + fresh + ": road_000.hbin, road_030.hbin. A new job lists no "
                                                            "images.",
                                     0),
            0u)
      << box_texts().back();
}

INSTANTIATE_TEST_SUITE_P(Unlisted, job_saved_without_images, ::testing::Values(reopen_case{"cylinder", way::orienting_kxl}),
                         [](const ::testing::TestParamInfo<reopen_case>&) { return std::string("Cylinder"); });

// An offsets file beside an image that gives no offsets fit to be put in
// force is refused when the job is opened, and the opening's box names it
// with the reason: the image stands on the instrument and the offsets stay
// off. One that gives a keyword twice is put in force, and said.
class bad_offsets_file : public shell {
 protected:
  void SetUp() override {
    shell::SetUp();
    dir = std::make_unique<shell_test::scratch_dir>("bad_offsets");
    old = fs::current_path();
    fs::current_path(dir->str());
    open_window();
    ts::initializetessaryne();
    write_road_job(dir->str(), false, 0.0f, truth);
  }
  void TearDown() override {
    if (dir) fs::current_path(old);
    dir.reset();
    shell::TearDown();
  }
  std::unique_ptr<shell_test::scratch_dir> dir;
  fs::path old;
  std::vector<true_spot> truth[2];
};

TEST_F(bad_offsets_file, IsRefusedAndNamedInTheOpeningsBox) {
  // The first bytes of a program, NULs among them.
  static constexpr char elf_head[] = "\x7f" "ELF\x02\x01\x01\0\0\0\x03\0\x3e\0\n\xff\xfe\xfd";
  struct bad_case {
    const char* what;
    std::string text;
    const char* says;  // after the file's name
    bool in_force;
  };
  const bad_case cases[] = {
      {"a distance of no number", "OFFSETS\n   Dist   nan\nEND_OFFSETS\n",
       " of image 2 is not put in force: line 2 \"Dist   nan\": its value cannot be read as a number", false},
      {"an origin beyond the detector", "OFFSETS\n   Orig_x   1e30\nEND_OFFSETS\n",
       " of image 2 is not put in force: its origin offset orig_x 1e+30 lies beyond 1000 pixels, the detector's width",
       false},
      {"a spindle offset beyond a turn", "   Spindle   -1e30\n",
       " of image 2 is not put in force: its spindle offset -1e+30 lies beyond 360 degrees", false},
      {"a million coefficients", "CHEBYCHEV 1000000\n 1 2\n 3 4\n",
       " of image 2 is not put in force: line 1 \"CHEBYCHEV 1000000\": 1000000 Chebychev coefficients, at most 20",
       false},
      {"a cell of no crystal", "Cell 1e30 1e30 1e30 90 90 90\n   Dist 0.1\n",
       " of image 2 is not put in force: its cell: the cell length 1e+30 is no length from 0.01 to 100000 A", false},
      {"bytes of no text", std::string(elf_head, sizeof elf_head - 1),
       " of image 2 is not put in force: it holds no offsets: no line begins with a keyword of an offsets file", false},
      {"a distance given twice", "   Dist  0.1\n   Tilt_x 0.01\n   Dist  0.2\n",
       ": it gives dist 2 times: the last (line 3 \"Dist  0.2\") is taken", true},
  };
  const std::string corr = dir->file("road_030.corr");
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(corr, std::ios::binary) << c.text;
    h->answer_file(dir->file("road.kxl"));
    send(kit::msg_command, ts::cmd_open);
    ASSERT_TRUE(ts::img_opn && ts::n_img == 2);
    std::string box = "Opening " + dir->file("road.kxl") + ":\rThe offsets file " + corr + c.says;
    if (c.in_force)
      box += "\rThe offsets files beside the images are in force: image 2, " + corr +
             "\r1 image has no offsets file of its own that is put in force: it stands on the instrument without "
             "offsets";
    EXPECT_EQ(box_texts(), std::vector<std::string>{box});
    EXPECT_EQ(ts::apply_offsets, c.in_force);
    EXPECT_EQ(ts::mod_ldiff(2).dist, ts::lauediff.dist + (c.in_force ? 0.2f : 0.0f));
    EXPECT_EQ(ts::mod_ldiff(2).xo, ts::lauediff.xo);
    EXPECT_EQ(ts::setting_in_force(ts::job(), 2).spindle, ts::img_spdl(2));
    EXPECT_EQ(ts::cell.lengths[0], 5.5f);
  }
}

// Images opened through the menu take the offsets files beside them too,
// from any folder, and a box of their own names them.
TEST_F(bad_offsets_file, ImagesOpenedFromTheMenuNameTheirOffsetsFiles) {
  h->answer_file(dir->file("road.kxl"));
  send(kit::msg_command, ts::cmd_open);
  ASSERT_TRUE(ts::img_opn && !ts::apply_offsets);
  const std::string corr = dir->file("road_030.corr");
  std::ofstream(corr) << "OFFSETS\n   Orig_z   -1.5\n   Spindle  0.125\nEND_OFFSETS\n";
  const fs::path elsewhere = fs::path(dir->str()) / "elsewhere";
  fs::create_directories(elsewhere);
  fs::current_path(elsewhere);
  h->answer_file(dir->file("road_030.hbin"));
  send(kit::msg_command, 40002);
  ASSERT_TRUE(ts::img_opn && ts::n_img == 1);
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts().back(),
            "Offsets of the images opened:\rThe offsets files beside the images are in force: image 1, " + corr);
  EXPECT_TRUE(ts::apply_offsets);
  EXPECT_EQ(ts::mod_ldiff(1).zo, ts::lauediff.zo - 1.5f);
  EXPECT_EQ(ts::spindle_offset_in_force(ts::job(), 1), 0.125f);
}

std::vector<reopen_case> every_case() {
  std::vector<reopen_case> all;
  for (bool cell_free : {false, true})
    for (const char* d : {"cylinder", "flat"})
      for (way w : {way::orienting_kxl, way::refined_kxl, way::offsets_files, way::exported_peaks, way::reload})
        all.push_back({d, w, cell_free});
  // Where the files of a job lie and what a save leaves out: one detector
  // shows them.
  for (way w : {way::images_in_parent, way::images_by_path, way::thousand_images, way::current_peaks,
                way::export_defaults, way::frames_of_one_file})
    all.push_back({"cylinder", w});
  // What these ways keep does not hang on the cell.
  for (const char* d : {"cylinder", "flat"})
    for (way w : {way::typed_instrument, way::keyword_name, way::own_offsets_files, way::refined_elsewhere})
      all.push_back({d, w, false});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Saves, job_reopened, ::testing::ValuesIn(every_case()),
                         [](const ::testing::TestParamInfo<reopen_case>& info) {
                           return std::string(info.param.detector) + way_name(info.param.how) +
                                  (info.param.cell_free ? "CellFree" : "");
                         });

// Kept as it was accepted: a refinement the user declines leaves the files
// of the one in force, so that opening that run's job gives the state in
// force; and a job saved and reopened twice is the same job bit for bit,
// each number in force the nearest of its type to the text saved.
class job_kept : public job_reopened {
 protected:
  // The save of "KXL file for Orienting" with orientation, images and the
  // threshold search's conditions, then the job opened again and its two
  // images shown in turn.
  void save_and_reopen() {
    save_for_orienting("saved.kxl");
    open("saved.kxl");
    ASSERT_TRUE(ts::img_opn);
    go_to_image(1);
    go_to_image(2);
  }

  // A folder made three levels below the job's, each of a long name.
  std::string deep_folder() const {
    std::string deep = dir->str();
    for (const char* step : {"/an_experiment_on_the_orthorhombic_crystal_at_the_cold_neutron_laue_station",
                             "/second_series_after_the_sample_was_turned_by_ninety_degrees_about_its_axis",
                             "/refinements_of_each_image_with_the_detector_offsets_and_the_cell_set_free"})
      deep += step;
    fs::create_directories(deep);
    return deep;
  }

  // The text of the integration list of the image shown.
  std::string integrated_text() {
    integrate_shown(*h);
    const std::string image(vorx::trim_right(ts::file_im(ts::img_n)));
    return tess_test::file_text(dir->file(image.substr(0, image.rfind('.')) + "_IntegInt.hkl"));
  }
};

TEST_P(job_kept, ADeclinedRefinementLeavesTheFilesOfTheOneInForce) {
  using namespace tessaryne;
  const std::vector<std::string> files = {"road_030_ref.ubr",  "road_030_ref_instrm.inf", "road_030_ref_new.kxl",
                                          "road_030_ref.bkf",  "road_030_ref.tsol",       "road_030.hkl",
                                          "road_030.corr"};
  std::map<std::string, std::string> accepted;
  for (const std::string& f : files) {
    ASSERT_TRUE(fs::exists(dir->file(f))) << f;
    accepted[f] = tess_test::file_text(dir->file(f));
  }
  // Five of the image's indexed peaks for nine free parameters: the window
  // warns, and the user keeps what is in force.
  const std::string peaks = tess_test::file_text(dir->file("road_030_peaks.inf"));
  {
    std::istringstream in(peaks);
    std::vector<std::string> kept;
    for (std::string l; std::getline(in, l) && kept.size() < 8;) kept.push_back(l);
    ASSERT_EQ(kept.size(), 8u);
    kept[2] = kept[2].substr(0, 18) + vorx::write_i(5, 6) + kept[2].substr(24);
    std::ofstream out(dir->file("road_030_peaks.inf"));
    for (const std::string& l : kept) out << l << "\n";
  }
  const ub_spindle0 in_force = current_ub;
  h->push(138, 1301).answer_box(kit::answer_second).push(138, 1);
  send(kit::msg_command, 40116);
  ASSERT_FALSE(refinement().result.converged);
  const std::string said = box_texts().back();
  EXPECT_NE(said.find("The result was not put in force"), std::string::npos) << said;
  for (const std::string& f : files) {
    EXPECT_EQ(tess_test::file_text(dir->file(f)), accepted[f]) << f << " is the accepted run's";
    if (f.ends_with(".corr")) continue;
    const std::string declined = refinement_run::declined_name(f);
    EXPECT_TRUE(fs::exists(dir->file(declined))) << declined;
    EXPECT_NE(said.find(declined), std::string::npos) << said;
  }
  EXPECT_FALSE(fs::exists(dir->file("road_030_declined.corr"))) << "no offsets file of a result not in force";
  EXPECT_EQ(current_ub.m, in_force.m);

  // The accepted run's job file gives the state in force.
  std::ofstream(dir->file("road_030_peaks.inf")) << peaks;
  open("road_030_ref_new.kxl");
  ASSERT_TRUE(img_opn);
  // The opening starts the kit anew: its boxes are the opening's own.
  for (const std::string& t : box_texts())
    if (t.find("are not kept in") == std::string::npos) ADD_FAILURE() << t;
  go_to_image(1);
  expect_same_state(saved, state_seen::now(), way::refined_kxl);
  expect_same_lines(lines, integrate_shown(*h));
}

TEST_P(job_kept, SavedAndReopenedTwiceIsTheSameJobBitForBit) {
  using namespace tessaryne;
  save_and_reopen();
  const state_seen first = state_seen::now();
  const std::string first_job = tess_test::file_text(dir->file("saved.kxl"));
  const std::string first_lines = integrated_text();
  save_and_reopen();
  const state_seen second = state_seen::now();
  const std::string second_job = tess_test::file_text(dir->file("saved.kxl"));
  EXPECT_EQ(second_job, first_job);
  EXPECT_EQ(integrated_text(), first_lines);

  EXPECT_EQ(second.u, first.u);
  EXPECT_EQ(second.cell, first.cell);
  for (int k = 1; k <= instrument_offsets_type::components; ++k)
    EXPECT_EQ(second.off(k), first.off(k)) << "offset " << k;
  EXPECT_EQ(second.offsets_on, first.offsets_on);
  ASSERT_EQ(second.images.size(), first.images.size());
  const std::string shown(vorx::trim_right(file_im(img_n)));
  for (const auto& [name, im] : second.images) {
    SCOPED_TRACE(name);
    const image_seen& was = first.images.at(name);
    EXPECT_EQ(im.spindle_offset, was.spindle_offset);
    EXPECT_EQ(im.at, was.at);
    const laue_diffractometer_type &a = im.instrument, &b = was.instrument;
    EXPECT_EQ(std::make_tuple(a.xo, a.zo, a.dist, a.tilt_x, a.tilt_y, a.tilt_z, a.rod[0], a.rod[1], a.rod[2]),
              std::make_tuple(b.xo, b.zo, b.dist, b.tilt_x, b.tilt_y, b.tilt_z, b.rod[0], b.rod[1], b.rod[2]));
    // The integration in between puts the calculated positions on the
    // peaks of the image shown; the others' come back as they were.
    if (name != shown) {
      EXPECT_EQ(im.peaks, was.peaks);
    }
  }

  // Each angle in force is the real nearest to the text of its field.
  std::istringstream job(second_job);
  std::string line;
  while (std::getline(job, line) && line.rfind("ORIENT ", 0) != 0) {
  }
  ASSERT_EQ(line.size(), 7u + 33u) << line;
  for (int k = 0; k < 3; ++k) {
    const std::string field(vorx::trim_both(line.substr(7 + 11 * static_cast<std::size_t>(k), 11)));
    float nearest = 0.0f;
    ASSERT_EQ(std::from_chars(field.data(), field.data() + field.size(), nearest).ec, std::errc()) << field;
    EXPECT_EQ(second.u[k], nearest) << field;
  }
}

// A refinement code typed with a deep folder, longer than 80 characters,
// names every file of the run whole: the run's files lie in that folder
// (the offsets file beside the image refined), and the updated job file
// there opens as the state in force.
TEST_P(job_kept, ACodeInADeepFolderNamesTheRunsFilesWhole) {
  using namespace tessaryne;
  const std::string deep = deep_folder();
  const std::string code = deep + "/road_030_ref";
  ASSERT_GT(code.size(), 256u);
  const ub_spindle0 in_force = current_ub;
  h->type(138, 1219, code).push(138, 1301).push(138, 1);
  send(kit::msg_command, 40116);
  const refinement_run::refinement_outcome& r = refinement().result;
  ASSERT_TRUE(r.converged) << box_texts().back();
  for (const std::string& f : {code + ".kxl", code + ".ubr", code + "_instrm.inf", code + "_new.kxl", code + ".bkf",
                               code + ".tsol", deep + "/road_030.hkl", dir->file("road_030.corr")}) {
    EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_EQ(std::count(r.written.begin(), r.written.end(), f), 1) << f << " named in " << box_texts().back();
  }
  EXPECT_TRUE(r.unwritten.empty()) << box_texts().back();
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(curr_u_angles[k], saved.u[k], 1.0e-3f) << "angle " << k;
  // The refined job names the indexing's peaks file, which the run before
  // refined too: the peaks come back as they were before the integration.
  const state_seen before = saved;
  saved = state_seen::now();
  for (auto& [name, im] : saved.images) im.peaks = before.images.at(name).peaks;
  lines = integrate_shown(*h);
  // Opened from another folder than the one the run stood in, the updated
  // job finds the peaks file it names.
  fs::current_path(deep);
  open(code + "_new.kxl");
  ASSERT_TRUE(img_opn);
  for (const std::string& t : box_texts())
    if (t.find("are not kept in") == std::string::npos) ADD_FAILURE() << t;
  EXPECT_NE(in_force.m, current_ub.m);
  go_to_image(1);
  expect_same_state(saved, state_seen::now(), way::refined_kxl);
  expect_same_lines(lines, integrate_shown(*h));
}

// A job whose folder lies deeper than the refinement's reader keeps of a
// line (256 characters): the refinement runs on the job's own instrument,
// and its updated job file names the instrument and the images' folder
// whole, so that it opens as the state in force.
TEST_P(job_kept, AJobInADeepFolderIsRefinedOnItsOwnInstrument) {
  using namespace tessaryne;
  const std::string deep = deep_folder();
  ASSERT_GT(deep.size(), 256u);
  for (const char* f : {"road_instrm.inf", "road_000.hbin", "road_030.hbin", "road_030.corr"})
    fs::copy_file(dir->file(f), deep + "/" + f);
  std::string text = tess_test::file_text(dir->file("road.kxl"));
  const std::string folder_line = "IMAGE_DIRECTORY " + dir->str();
  ASSERT_NE(text.find(folder_line), std::string::npos);
  text.replace(text.find(folder_line), folder_line.size(), "IMAGE_DIRECTORY " + deep);
  std::ofstream(deep + "/road.kxl") << text;
  open(deep + "/road.kxl");
  ASSERT_TRUE(img_opn && n_img == 2);
  search_peaks();
  go_to_image(2);
  type_orientation(2, true_angles);
  send(kit::msg_command, 40120);
  h->push(138, 1301).push(138, 1);
  send(kit::msg_command, 40116);
  const refinement_run::refinement_outcome& r = refinement().result;
  ASSERT_TRUE(r.converged) << box_texts().back();
  // From the true orientation on the detector the images were taken with,
  // the spots start where the peaks are: a refinement on another
  // instrument starts a millimetre off.
  EXPECT_LT(r.start.mean, 0.05f) << box_texts().back();
  EXPECT_NE(std::count(r.written.begin(), r.written.end(), deep + "/road_030.corr"), 0) << box_texts().back();
  saved = state_seen::now();
  lines = integrate_shown(*h);
  open("road_030_ref_new.kxl");
  ASSERT_TRUE(img_opn);
  for (const std::string& t : box_texts())
    if (t.find("are not kept in") == std::string::npos) ADD_FAILURE() << t;
  EXPECT_EQ(instrm_file, deep + "/road_instrm.inf");
  EXPECT_EQ(image_folder_of(job(), 1), deep);
  go_to_image(1);
  expect_same_state(saved, state_seen::now(), way::refined_kxl);
  expect_same_lines(lines, integrate_shown(*h));
}

// A refinement that stops before its fit (its peaks file holds no indexed
// peak) leaves the log of the run in force as it was: its own log goes
// beside it under the declined name, which the box names.
TEST_P(job_kept, ARunThatStopsBeforeItsFitLeavesTheLogOfTheRunInForce) {
  using namespace tessaryne;
  const std::string log = dir->file("road_030_ref.ubr");
  const std::string accepted = tess_test::file_text(log);
  ASSERT_NE(accepted.find(" => Normal end of program: TORVELLINE"), std::string::npos);
  const std::string peaks = tess_test::file_text(dir->file("road_030_peaks.inf"));
  std::ofstream(dir->file("road_030_peaks.inf")) << "NUMBER OF DATA SETS:  0\n";
  const ub_spindle0 in_force = current_ub;
  const std::size_t boxes = box_texts().size();
  h->push(138, 1301).push(138, 1);
  send(kit::msg_command, 40116);
  std::ofstream(dir->file("road_030_peaks.inf")) << peaks;
  ASSERT_FALSE(refinement().result.failure.empty());
  EXPECT_EQ(tess_test::file_text(log), accepted);
  const std::string declined = dir->file("road_030_ref_declined.ubr");
  ASSERT_TRUE(fs::exists(declined));
  // The log of this run, which stopped (its reason is said on the console).
  const std::string stopped = tess_test::file_text(declined);
  EXPECT_NE(stopped.find("PROGRAM TORVELLINE"), std::string::npos);
  EXPECT_EQ(stopped.find(" => Normal end of program"), std::string::npos);
  ASSERT_EQ(box_texts().size(), boxes + 1);
  const std::string said = box_texts().back();
  EXPECT_NE(said.find("\rIts log, road_030_ref_declined.ubr, says what the run did; the log of the result in force, "
                      "road_030_ref.ubr, is kept.\r"),
            std::string::npos)
      << said;
  EXPECT_EQ(current_ub.m, in_force.m);

  // A second run that stops so replaces the first one's log, not the one in force.
  std::ofstream(dir->file("road_030_peaks.inf")) << "NUMBER OF DATA SETS:  0\n";
  h->push(138, 1301).push(138, 1);
  send(kit::msg_command, 40116);
  std::ofstream(dir->file("road_030_peaks.inf")) << peaks;
  EXPECT_EQ(tess_test::file_text(log), accepted);
  EXPECT_TRUE(fs::exists(declined));
}

// The refinement's job names an instrument file that is no longer there: the
// run stops and says so, and nothing is refined (on the default
// instrument, which the reader leaves in its place, it would run on).
TEST_P(job_kept, ARunWhoseInstrumentIsGoneStopsAndSaysSo) {
  using namespace tessaryne;
  const std::string inf = dir->file("road_instrm.inf");
  fs::rename(inf, inf + ".away");
  const ub_spindle0 in_force = current_ub;
  const instrument_offsets_type off = off_set;
  h->push(138, 1301).push(138, 1);
  send(kit::msg_command, 40116);
  fs::rename(inf + ".away", inf);
  const refinement_run::refinement_outcome& r = refinement().result;
  EXPECT_EQ(r.failure,
            "The instrument file: " + inf + "  doesn't exist! (reading road_030_ref.kxl): nothing was refined");
  EXPECT_FALSE(r.fitted);
  EXPECT_NE(box_texts().back().find("The refinement did not run: " + r.failure), std::string::npos)
      << box_texts().back();
  EXPECT_EQ(current_ub.m, in_force.m);
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(off_set(k), off(k)) << "offset " << k;
}

// The offsets switched off by "Apply Distortions", then on again: each time
// the crystal stands at the setting in force (the spindle offset of the
// image counted or not) on the instrument in force, and the spots shown,
// the calculated spots of each image and the spots integrated are those a
// fresh simulation puts there.
TEST_P(job_kept, ApplyDistortionsSwitchedPutsTheSpotsOfTheSettingInForce) {
  using namespace tessaryne;
  ASSERT_TRUE(apply_offsets);
  ASSERT_EQ(img_n, 2);
  ASSERT_NE(job().spindle_offset.at(1), 0.0f);
  ASSERT_TRUE(vref_list_set(1) && vref_list_set(2));
  const ub_spindle0 crystal = current_ub;
  // The pixels of a list's spots by their indices, on an instrument.
  using pixels = std::map<indices_key, std::pair<float, float>>;
  const auto pixels_of = [](const laue_ref_list_type& list, const laue_diffractometer_type& inst) {
    pixels at;
    for (int32_t k = 1; k <= list.count; ++k) {
      const laue_ref_type& r = list.reflection(k);
      float px = 0.0f, pz = 0.0f;
      mil_to_pix(inst, r.x, r.z, px, pz);
      at[key_of(r.indices)] = {px, pz};
    }
    return at;
  };
  const auto expect_same_pixels = [](const pixels& is, const pixels& want, float within, const char* what) {
    EXPECT_EQ(is.size(), want.size()) << what;
    for (const auto& [h, p] : is) {
      const auto it = want.find(h);
      if (it == want.end()) {
        ADD_FAILURE() << what << ": a spot no simulation puts there: " << std::get<0>(h) << " " << std::get<1>(h)
                      << " " << std::get<2>(h);
        continue;
      }
      EXPECT_NEAR(p.first, it->second.first, within) << what << " " << std::get<0>(h) << " " << std::get<1>(h) << " "
                                                     << std::get<2>(h);
      EXPECT_NEAR(p.second, it->second.second, within) << what << " " << std::get<0>(h) << " " << std::get<1>(h)
                                                       << " " << std::get<2>(h);
    }
  };
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "switched on again" : "switched off");
    send(kit::msg_command, 40115);
    ASSERT_EQ(apply_offsets, on);
    EXPECT_EQ(current_ub.m, crystal.m) << "the crystal itself does not turn";
    for (int32_t i = 1; i <= 2; ++i) {
      const goniometer_setting at{img_spdl(i) + (on ? job().spindle_offset[static_cast<std::size_t>(i - 1)] : 0.0f),
                                  img_chi_ang(i), img_phi_ang(i)};
      const laue_diffractometer_type& inst = on ? mod_ldiff(i) : lauediff;
      const visible_result fresh = visible_reflections(job(), job(), job(), in_laboratory(crystal, at), inst);
      ASSERT_GT(fresh.list.count, 30);
      const pixels want = pixels_of(fresh.list, inst);
      expect_same_pixels(pixels_of(vref_list(i), inst), want, 1.0e-3f, "the image's calculated spots");
      if (i != img_n) continue;
      expect_same_pixels(pixels_of(ref_lst, inst), want, 1.0e-3f, "the spots shown");
      pixels integrated;
      for (const integrated_line& e : integrate_shown(*h)) integrated[key_of(e.h)] = {e.px, e.pz};
      ASSERT_GE(integrated.size(), 30u);
      // The list holds the spots on the image, to half the hundredth of a
      // pixel it writes, beyond the thousandth the spots shown keep.
      for (const auto& [h, p] : integrated) {
        const auto it = want.find(h);
        if (it == want.end()) {
          ADD_FAILURE() << "a spot integrated that no simulation puts there: " << std::get<0>(h) << " "
                        << std::get<1>(h) << " " << std::get<2>(h);
          continue;
        }
        EXPECT_NEAR(p.first, it->second.first, 0.006f);
        EXPECT_NEAR(p.second, it->second.second, 0.006f);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kept, job_kept,
                         ::testing::Values(reopen_case{"cylinder", way::refined_kxl},
                                           reopen_case{"flat", way::refined_kxl}),
                         [](const ::testing::TestParamInfo<reopen_case>& info) {
                           return std::string(info.param.detector) == "flat" ? "Flat" : "Cylinder";
                         });

}  // namespace
