// Refinement dialog: the VARY lines of the check boxes, the first opening,
// Close keeping the typed numbers, the Chebyshev buttons and the script.
#include <filesystem>
#include <fstream>

#include "app/resources/dialog_fields.hpp"
#include "dialogs/refinement_dialog.hpp"
#include "dialogs_fixture.hpp"
#include "kit/dialogs.hpp"
#include "laue/geometry/laue_instrument.hpp"

namespace fields = tessaryne::fields;

namespace simdialogs_test {
namespace {

// Turns box numbers counted from 1 into the array of switches counted from 0: ticked({1, 3}) sets
// ic[0] and ic[2]. A number must lie in 1 to 32, since nothing checks it before it is used as an
// index.
std::array<int32_t, 32> ticked(std::initializer_list<int32_t> ks) {
  std::array<int32_t, 32> ic{};
  for (const int32_t k : ks) ic[static_cast<std::size_t>(k - 1)] = 1;
  return ic;
}

// Each row ticks some boxes and looks at one of the nine lines. The line for the tilt keeps a bare
// VARY when nothing is ticked, while those for Dist and Chebyshev become blank.
TEST_F(simdialogs, VaryLinesOfTheCheckBoxes) {
  struct row {
    const char* why;
    std::array<int32_t, 32> ic;
    std::size_t line;
    const char* want;
    int32_t want_cheb;
  };
  // Ticking all three angles gives the one name Phi_angls instead of three. The Chebyshev number
  // is the box number less 20, so boxes 23 and 25 give 3 and 5 and a count of 2.
  const row rows[] = {
      {"a, b and c: a stays fixed", ticked({1, 2, 3, 5}), 0, "VARY  b  c  beta", 0},
      {"all three angles", ticked({7, 8, 9}), 1, "VARY  Phi_angls", 0},
      {"two angles", ticked({7, 8}), 1, "VARY  Phi_x  Phi_y", 0},
      {"no tilt: VARY alone", ticked({}), 2, "VARY", 0},
      {"rOD", ticked({13, 15}), 3, "VARY  rOD_x_offset  rOD_z_offset", 0},
      {"no Dist: blank", ticked({}), 6, "", 0},
      {"Dist", ticked({20}), 6, "VARY  Dist_offset", 0},
      {"MOSFLM", ticked({30, 32}), 7, "VARY  m_Twist  m_Cross", 0},
      {"Cheb-3 and Cheb-5", ticked({23, 25}), 8, "VARY  Chebychev  3  5", 2},
      {"no Chebyshev: blank", ticked({}), 8, "", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    // Starting from -1 shows that the call sets the count itself, even where the wanted count is
    // 0.
    int32_t n = -1;
    const std::array<std::string, 9> lines = vary_lines_of(r.ic, n);
    EXPECT_EQ(lines[r.line], r.want);
    EXPECT_EQ(n, r.want_cheb);
  }
}

// Three heading lines come first, then one line per image from first to last, both included.
TEST_F(simdialogs, TorvexScriptLines) {
  EXPECT_EQ(torvex_lines("X", "img", ".tif", 1, 3),
            (std::vector<std::string>{"! Script File created by Tessaryne/Vantorel, to be used with Torvelle",
                                      "KXL_FILE  X.kxl", "N_IMAGES     3", "img1.tif", "img2.tif", "img3.tif"}));
  // Blanks inside the image code are dropped, so "my run_" gives "myrun_".
  EXPECT_EQ(torvex_lines("X", "my run_", ".hbin", 999998, 999999).back(), "myrun_999999.hbin");
  EXPECT_EQ(torvex_lines("X", "img", ".tif", 5, 3).size(), 3u) << "last below first: no image line";
}

// One outcome is changed step by step, so each check builds on the flags and texts set before it.
// The lines of the text are separated by a carriage return.
TEST_F(simdialogs, WhatTheWindowTellsAfterARefinement) {
  tessaryne::refinement_run::refinement_outcome r;
  // The opening sentence is chosen from these flags; with all of them true it says that the
  // refinement converged.
  r.fitted = r.converged = r.engine_converged = r.at_minimum = r.fits_spots = r.enough_spots = true;
  r.chi2_start = 1.25f;
  r.chi2 = 0.0123f;
  r.start.mean = 0.0759f;
  r.end.mean = 0.0072f;
  r.end.count = 240;
  // The engine's words name the chi2 its last run started from (here
  // after fresh starts): not the refinement's start, which the box gives.
  r.message = "Initial Chi2: 0.13000E-01     Convergence reached: The relative error in the sum of squares is at most";
  // The part of the engine's message that must survive in the text, without the Initial Chi2 in
  // front of it.
  const std::string engine = "Convergence reached: The relative error in the sum of squares is at most";
  // The arrow and the blanks around this line are trimmed, as the expected text shows.
  r.held = {" => Tilt_y_offset is held at its starting value 0.00000 "};
  r.written = {"a_ref.kxl", "a_ref.ubr", "a.hkl"};
  const std::string torvelle =
      "This window refines the peaks of the image shown alone; the *.torvex Script button writes the script with "
      "which Torvelle refines the images of a series together.";
  // Chi2 is shown with five significant digits, so 1.25 reads 1.2500 and 0.0123 reads 0.012300.
  // Distances have five decimals. The order is the verdict, the numbers, the engine's words, the
  // held parameters, the Torvelle sentence, and the files.
  EXPECT_EQ(refinement_outcome_text(r, true),
            "The refinement converged.\r"
            "Chi2 (minimised): 1.2500 at the start, 0.012300 at the end\r"
            "Average |Obs-Calc| distance: 0.07590 mm at the start, 0.00720 mm at the end (240 spots)\r" +
                engine + "\r=> Tilt_y_offset is held at its starting value 0.00000\r" + torvelle +
                "\rThe refined orientation and offsets are in force.\rFiles written: a_ref.kxl a_ref.ubr a.hkl");
  // At a minimum far from the spots, or not at a minimum: never converged,
  // and the advice follows.
  r.converged = r.fits_spots = false;
  r.advice = {"The spots lie 1.7 mm (RMS) from the model"};
  const std::string far = refinement_outcome_text(r, true);
  // Cutting at the first carriage return compares the verdict alone.
  EXPECT_EQ(far.substr(0, far.find('\r')), "The refinement stopped far from the spots: its result is not to be trusted.");
  EXPECT_NE(far.find("\rThe spots lie 1.7 mm (RMS) from the model\r"), std::string::npos) << far;
  // Not being at a minimum outranks being far from the spots: fits_spots is still false, yet the
  // verdict changes.
  r.at_minimum = false;
  EXPECT_EQ(refinement_outcome_text(r).substr(0, 31), "The refinement did NOT converge");
  // Spots left out are named after the engine's message; a fit pulled by
  // far spots, or on fewer spots than it frees parameters, says so first.
  r.left_out = {"2 of 80 spots left out of the fit"};
  // Searching for the joined lines pins their order: the engine's words, the spots left out, then
  // the advice.
  EXPECT_NE(refinement_outcome_text(r).find(engine + "\r2 of 80 spots left out of the fit\rThe spots lie"),
            std::string::npos);
  // A start far off the spots, a fit at a minimum of no chi2, and a chi2
  // too small for fixed notation.
  struct chi2_case {
    float start, end;
    const char* line;
  };
  // Large values keep all their whole digits, so 123456.7 is rounded to 123457. An exact zero is
  // written 0, and 2.5e-7 goes over to exponent form.
  for (const chi2_case& c : {chi2_case{123456.7f, 0.0f, "Chi2 (minimised): 123457 at the start, 0 at the end"},
                             chi2_case{98.76543f, 2.5e-7f, "Chi2 (minimised): 98.765 at the start, 0.25000E-06 at the end"}}) {
    r.chi2_start = c.start;
    r.chi2 = c.end;
    // The carriage returns on both sides make the search match a complete line, not a part of one.
    EXPECT_NE(refinement_outcome_text(r).find(std::string("\r") + c.line + "\r"), std::string::npos) << c.line;
  }
  // The tolerance the engine names reads as its field shows it: 1.0e-6,
  // written 0.10000E-05 by the engine, looks like 1e-5.
  struct words_case {
    const char* engine;
    const char* box;
  };
  // The engine's 0.25000E-09 becomes 2.50000E-10, the same number with one digit before the point.
  // The whole number 800 keeps its form and loses only the padding in front of it.
  for (const words_case& c :
       {words_case{"Initial Chi2:  2.5000          Convergence reached: The relative error in the sum of squares is "
                   "at most  0.10000E-05",
                   "Convergence reached: The relative error in the sum of squares is at most 1.00000E-06"},
        words_case{"Convergence NOT reached: Provided tolerance  0.25000E-09 is too small! No further reduction in the "
                   "sum of squares is possible",
                   "Convergence NOT reached: Provided tolerance 2.50000E-10 is too small! No further reduction in the "
                   "sum of squares is possible"},
        words_case{"Convergence NOT reached: Number of calls to model function with iflag=1 has reached    800",
                   "Convergence NOT reached: Number of calls to model function with iflag=1 has reached 800"}}) {
    r.message = c.engine;
    EXPECT_NE(refinement_outcome_text(r).find(std::string("\r") + c.box + "\r"), std::string::npos)
        << refinement_outcome_text(r);
  }
  // The flag for far spots outranks the missing minimum, which is still set from above.
  r.pulled = true;
  EXPECT_EQ(refinement_outcome_text(r).substr(0, 46), "The refinement is pulled by spots far from the");
  // Too few spots outranks even that: pulled is still true, yet this verdict comes first.
  r.enough_spots = false;
  EXPECT_EQ(refinement_outcome_text(r).substr(0, 43), "The refinement rests on too few spots: its ");

  // A fresh outcome has no fit, no failure text and no log, so the reader is sent to the console.
  tessaryne::refinement_run::refinement_outcome none;
  EXPECT_EQ(refinement_outcome_text(none),
            "The refinement made no fit.\rSee the console for why.\r"
            "The orientation, the instrument and its offsets are as they were.");
  // The log to read is named, and the log of the result in force said kept.
  none.log = "a_ref_declined.ubr";
  EXPECT_EQ(refinement_outcome_text(none),
            "The refinement made no fit.\rIts log, a_ref_declined.ubr, says what the run did.\r"
            "The orientation, the instrument and its offsets are as they were.");
  // With a second log named, the sentence goes on to say that the log of the result in force is
  // kept.
  none.log_kept = "a_ref.ubr";
  EXPECT_NE(refinement_outcome_text(none).find(
                "\rIts log, a_ref_declined.ubr, says what the run did; the log of the result in force, a_ref.ubr, is "
                "kept.\r"),
            std::string::npos);
  // A failure text replaces the sentence about no fit. Files written and files not written get a
  // line each, so a partly successful write shows both.
  tessaryne::refinement_run::refinement_outcome failed;
  failed.failure = "The peak file a_peaks.inf is not a text file of peaks (binary data, or text in UTF-16)";
  failed.written = {"a_ref.kxl"};
  failed.unwritten = {"a_ref.ubr (it could not be written whole)"};
  EXPECT_EQ(refinement_outcome_text(failed),
            "The refinement did not run: " + failed.failure +
                "\rThe orientation, the instrument and its offsets are as they were.\rFiles written: a_ref.kxl"
                "\rNot written: a_ref.ubr (it could not be written whole)");
}

// Opens the dialog on the first of two images, with offsets and Chebyshev coefficients at their
// defaults. Both are globals that the dialog changes.
class refinement : public simdialogs {
 protected:
  void SetUp() override {
    simdialogs::SetUp();
    ASSERT_TRUE(file_im.allocate(2));
    // The name has two dots so that the code made from it, a.b_ref, shows that just the last
    // extension is cut off.
    file_im(1) = "a.b.tif";
    n_img = 2;
    img_n = 1;
    off_set = instrument_offsets_type{};
    cheb = cheb_table{};
  }
  void TearDown() override {
    file_im.release();
    // The window keeps its choices for the whole run of the program: the
    // next test starts from the program's start.
    reset_refinement_dialog();
    simdialogs::TearDown();
  }
};

// The values are read in the first step, before the typing, so they are the defaults of a first
// opening. The typing and the closing push follow.
TEST_F(refinement, FirstOpeningAndCloseKeepingTheTypedNumbers) {
  // With the switches not yet set, the dialog picks its own defaults: the boxes read into phix and
  // rodz come up ticked, those for a and orig_x do not.
  IC_SET = false;
  std::string code, tol, maxfun;
  int32_t phix = 0, a = 0, rodz = 0, orig_x = 0;
  h.then([&] {
     code = kit::headless::harness::field_text(fields::refinement::dialog, fields::refinement::refinement_code);
     tol = kit::headless::harness::field_text(fields::refinement::dialog, fields::refinement::tolerance);
     maxfun = kit::headless::harness::field_text(fields::refinement::dialog, fields::refinement::max_evaluations);
     kit::WDialogGetCheckBox(1235, phix);
     kit::WDialogGetCheckBox(1226, a);
     kit::WDialogGetCheckBox(1252, rodz);
     kit::WDialogGetCheckBox(1256, orig_x);
   })
      .type(fields::refinement::dialog, 1014, "0.75")
      .type(fields::refinement::dialog, 1291, "0.5")
      .check(fields::refinement::dialog, 1226, true)
      .push(fields::refinement::dialog, 1);
  refinement_procedure();
  EXPECT_EQ(code, "a.b_ref");
  // The number is searched for within the field, so padding around it does not matter.
  EXPECT_NE(maxfun.find("800"), std::string::npos);
  EXPECT_EQ(phix, 1);
  EXPECT_EQ(rodz, 1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(orig_x, 0);
  // Field 1014 feeds the first offset and field 1291 the first coefficient of the first Chebyshev
  // series; both are stored by the closing push alone, without a Refine.
  EXPECT_FLOAT_EQ(off_set(1), 0.75f);
  EXPECT_FLOAT_EQ(cheb[0][0], 0.5f);
  EXPECT_EQ(IC[0], 0) << "check-box edits reach IC only through Refine";
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(138));
}

// The coefficients and switches all start at one, so anything left uncleared shows up.
TEST_F(refinement, NullifyClearsEveryCoefficientAndTheBoxes) {
  for (auto& series : cheb) series.fill(1.0f);
  IC.fill(1);
  // Marks the switches as already chosen, so that the opening does not put its defaults over the
  // ones filled in above.
  IC_SET = true;
  int32_t box = -1;
  // The box is read before the closing push, so it shows what the button itself did to the window.
  h.push(fields::refinement::dialog, fields::refinement::nullify_chebyshev)
      .then([&] { kit::WDialogGetCheckBox(1293, box); })
      .push(fields::refinement::dialog, 1);
  refinement_procedure();
  EXPECT_EQ(box, 0);
  for (const auto& series : cheb)
    for (const float c : series) EXPECT_EQ(c, 0.0f);
  // Indices 20 to 27 are boxes 21 to 28, the Chebyshev ones. Unlike a hand-ticked box, the button
  // changes these switches without a Refine.
  for (std::size_t k = 20; k < 28; ++k) EXPECT_EQ(IC[k], 0);
}

TEST_F(refinement, ScriptNeedsAnImageCode) {
  // The fixture does not change the directory itself, so a test that moves into dir_ goes back on
  // its own.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  IC_SET = true;
  // The first push finds the code empty and only raises the message; the dialog stays open for the
  // fields to be filled in and the button pushed again.
  h.type(fields::refinement::dialog, fields::refinement::image_code, "")
      .push(fields::refinement::dialog, fields::refinement::torvex_script)
      .type(fields::refinement::dialog, fields::refinement::image_code, "img.tif")
      .type(fields::refinement::dialog, fields::refinement::kxl_code, "X")
      .type(fields::refinement::dialog, fields::refinement::last_image, "3")
      .push(fields::refinement::dialog, fields::refinement::torvex_script)
      .push(fields::refinement::dialog, 1);
  refinement_procedure();
  const std::vector<std::string> boxes = box_texts();
  ASSERT_FALSE(boxes.empty());
  // The message belongs to the first push, so it is the first box.
  EXPECT_EQ(boxes.front(), "Code of images followed by .extension should be given");
  // The script names a job file, and the same button writes that file too.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "X.kxl"));
  std::ifstream script(dir_ / "img.torvex");
  std::string line, last;
  int lines = 0;
  while (std::getline(script, line)) {
    last = line;
    ++lines;
  }
  // Three heading lines and the images 1 to 3; the last line shows that the typed last image is
  // included.
  EXPECT_EQ(lines, 6);
  EXPECT_EQ(last, "img3.tif");
  std::filesystem::current_path(old);
}

// A job file that cannot be created (a folder that is not there, a name
// taken by a folder, as an earlier run's file would be taken) or written
// whole (a full disk): the box says so, nothing is refined and the offsets
// and their switches are as they were.
TEST_F(refinement, AJobFileNotWrittenWholeRefinesNothing) {
  // On Linux this device can be opened but refuses every write for lack of space, which stands in
  // for a full disk. Systems without it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device here";
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  // A folder under the job file's name makes the opening fail, while the link below opens and
  // fails at the writing. The two causes must give different messages.
  std::filesystem::create_directory("taken_ref.kxl");
  std::filesystem::create_symlink("/dev/full", "full_ref.kxl");
  const struct {
    const char* code;
    const char* says;
  } rows[] = {
      {"no_such_folder/a_ref",
       "The refinement did not run: The refinement job file no_such_folder/a_ref.kxl could not be created (No such "
       "file or directory)\r"},
      {"taken_ref", "The refinement did not run: The refinement job file taken_ref.kxl could not be created (Is a "
                    "directory)\r"},
      {"full_ref", "The refinement did not run: The refinement job file full_ref.kxl could not be written whole (No "
                   "space left on device)\r"},
  };
  IC_SET = true;
  // Known values are set before the runs, so that a change left behind by a refused run can be
  // seen in the checks below.
  ncoeff = 0;
  cheb_ref = false;
  const bool offsets_were = apply_offsets;
  off_set(2) = 0.25f;
  // Each round opens the dialog anew: Refine fails and leaves it open, and the second push closes
  // it.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    h.type(fields::refinement::dialog, fields::refinement::refinement_code, r.code)
        .check(fields::refinement::dialog, 1284, true)
        .push(fields::refinement::dialog, fields::refinement::refine)
        .push(fields::refinement::dialog, 1);
    refinement_procedure();
    const std::vector<std::string> boxes = box_texts();
    ASSERT_FALSE(boxes.empty());
    // Searching backwards from position 0 can match only at the start, so this checks how the text
    // begins. The last box belongs to the current round.
    EXPECT_EQ(boxes.back().rfind(r.says, 0), 0u) << boxes.back();
    EXPECT_NE(boxes.back().find("The orientation, the instrument and its offsets are as they were."), std::string::npos);
    EXPECT_EQ(boxes.back().find("Files written"), std::string::npos) << boxes.back();
    // These globals steer whether offsets and Chebyshev terms apply, so they must hold their
    // earlier values after a refused run.
    EXPECT_EQ(apply_offsets, offsets_were);
    EXPECT_EQ(ncoeff, 0);
    EXPECT_FALSE(cheb_ref);
    EXPECT_FLOAT_EQ(off_set(2), 0.25f);
    EXPECT_FALSE(std::filesystem::exists(std::string(r.code) + ".ubr")) << "no run, no log";
  }
  // The folder in the way must survive, neither removed nor replaced by a file.
  EXPECT_TRUE(std::filesystem::is_directory("taken_ref.kxl"));
  // A device is written where it stands: the link to it stays.
  EXPECT_TRUE(std::filesystem::is_symlink("full_ref.kxl"));

  // The script names its job file: without it, no script.
  h.type(fields::refinement::dialog, fields::refinement::image_code, "img.tif")
      .type(fields::refinement::dialog, fields::refinement::kxl_code, "full_ref")
      .push(fields::refinement::dialog, fields::refinement::torvex_script)
      .push(fields::refinement::dialog, 1);
  refinement_procedure();
  // The script button words the failure without the sentence about the refinement, and adds that
  // no script was written.
  EXPECT_EQ(box_texts().back(),
            "The refinement job file full_ref.kxl could not be written whole (No space left on device).\rNo script "
            "was written.");
  EXPECT_FALSE(std::filesystem::exists("img.torvex"));
  std::filesystem::current_path(old);
}

}  // namespace
}  // namespace simdialogs_test
