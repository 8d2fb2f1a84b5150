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

// Kept for the run: the 32 check boxes (IC 1..32 at [0..31]), the
// least-squares conditions and the VARY lines of the last "Refine".
inline std::array<int32_t, 32> IC{};
inline bool IC_SET = false;
inline float refinement_tol = 1.0e-6f;
inline float CORREL = 50.0f;
inline int32_t MAXFUN = 800;
inline std::array<std::string, 9> VARY_LINES{};
inline std::string FILEREF;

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
// put in force (applied), and the files the run wrote and those it could
// not. A run that failed or made no fit says why and that nothing changed.
// Lines are separated by carriage returns, as message boxes take them.
std::string refinement_outcome_text(const refinement_run::refinement_outcome& result, bool applied = false);

// The lines of a .torvex script.
std::vector<std::string> torvex_lines(const std::string& kxl_code, const std::string& image_base,
                                      const std::string& ext, int32_t first, int32_t last);

}  // namespace tessaryne

#endif
