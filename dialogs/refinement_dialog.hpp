// dialogs/refinement_dialog.hpp: the interactive front of the UB and
// instrument refinement (dialog 138): the parameters to refine, the run of
// the refinement on a job file written from the current state, the refined
// values applied back, and the script for the sibling refinement program.
#ifndef TESSARYNE_DIALOGS_REFINEMENT_DIALOG_HPP
#define TESSARYNE_DIALOGS_REFINEMENT_DIALOG_HPP

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "laue/refinement/refinement_run.hpp"

namespace tessaryne {

namespace refinement_model {
struct obscalc_reflection_list;
}

// What the dialog keeps between its openings: the 32 check boxes (IC
// 1..32 at [0..31]; ic_set once they have had their first values), the
// least-squares conditions, the VARY lines of the last "Refine" and the
// code of the refinement. They are the user's choices for the whole run of
// the program: a job opened or Reset All keeps them, and every opening of
// the window shows them.
struct refinement_dialog_record {
  std::array<int32_t, 32> ic{};
  bool ic_set = false;
  float tol = 1.0e-6f;
  float correl = 50.0f;
  int32_t maxfun = 800;
  std::array<std::string, 9> vary_lines{};
  std::string fileref;
};

namespace detail {
inline refinement_dialog_record the_refinement_dialog;
}  // namespace detail

// The record's values at the start of the program.
inline void reset_refinement_dialog() { detail::the_refinement_dialog = refinement_dialog_record{}; }

// The record's members under the names the dialog has always used.
inline constinit auto& IC = detail::the_refinement_dialog.ic;
inline constinit auto& IC_SET = detail::the_refinement_dialog.ic_set;
inline constinit auto& refinement_tol = detail::the_refinement_dialog.tol;
inline constinit auto& CORREL = detail::the_refinement_dialog.correl;
inline constinit auto& MAXFUN = detail::the_refinement_dialog.maxfun;
inline constinit auto& VARY_LINES = detail::the_refinement_dialog.vary_lines;
inline constinit auto& FILEREF = detail::the_refinement_dialog.fileref;

void refinement_procedure();
void read_fields_refinement_procedure(std::string& code, float& tol, float& correl, int32_t& maxfun);
void update_fields_refinement_procedure(float tol, float correl, int32_t maxfun);
void create_torvelle_script(const std::array<std::string, 9>& vary_lines, int32_t maxfun, float tol, float correl);

// What a refinement left in off_set and in its peak sets is put in force,
// each in its own frame: the refined angles are those of U at the
// goniometer zero; each set's spindle offset belongs to the image of the
// set's name (a single set: the image shown); the detector offsets go to
// every image's instrument. The orientation then stands on the image shown
// at its setting in force, and every image's calculated spots are
// recomputed. The "Refine" button runs it after a refinement that ran.
void apply_refinement(const refinement_model::obscalc_reflection_list& obc);

// The nine VARY lines of the check-box states (IC 1..32 at [0..31]); the
// count of Chebyshev coefficients ticked comes back in n_cheb.
std::array<std::string, 9> vary_lines_of(std::array<int32_t, 32> ic, int32_t& n_cheb);
// What the window tells after a refinement: whether it converged (only a
// fit at its minimum whose spots lie within a pixel of the model did), the
// chi2 it minimised and the average distance of the spots, each at the
// start and at the end, the engine's closing message, what to try when the
// fit is not to be trusted, what was held and why, whether the result was
// put in force (applied) or that the user chose to keep what was in force
// (declined), and the files the run wrote and those it could not. A run
// that failed or made no fit says why and that nothing changed. Lines are
// separated by carriage returns, as message boxes take them.
std::string refinement_outcome_text(const refinement_run::refinement_outcome& result, bool applied = false,
                                    bool declined = false);

// The lines of a .torvex script.
std::vector<std::string> torvex_lines(const std::string& kxl_code, const std::string& image_base,
                                      const std::string& ext, int32_t first, int32_t last);

}  // namespace tessaryne

#endif
