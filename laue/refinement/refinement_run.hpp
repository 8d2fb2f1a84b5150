// laue/refinement/refinement_run.hpp: the driver of one UB matrix and
// instrument refinement run and the result files it leaves: the corrected
// instrument, the updated job file, the job files of the two sibling
// integration programs and the offsets file of a single peak set. The
// driver's state and the model's are one plain record, run_state, that the
// caller owns; the refined values reach the caller through off_set,
// sigma_off_set, cheb and sigma_cheb of the job (job_state) it is given.
#ifndef LAUE_REFINEMENT_REFINEMENT_RUN_HPP
#define LAUE_REFINEMENT_REFINEMENT_RUN_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "images/tiff_image.hpp"
#include "laue/job/job_state.hpp"
#include "laue/refinement/refinement_model.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne::refinement_run {

// ---------------------------------------------------------------------------
// Driver state: filled in the order of a run, read by the result writers.
// ---------------------------------------------------------------------------

// What a run found and how sure it is, for the caller to show: the chi2 is
// the one the fit minimised (the same weights at the start and at the end,
// and in every run on the same spots), beside the distances it stands for.
struct refinement_outcome {
  bool fitted = false;     // the engine ran a fit (enough spots for the free parameters)
  bool converged = false;  // and its closing message says it converged
  float chi2_start = 0.0f, chi2 = 0.0f;
  refinement_model::spot_statistics start, end;  // the spots on the detector, all sets
  std::string message;     // the engine's closing message
  std::vector<std::string> held;  // what was held because the spots cannot fix it, and why
};

struct run_state {
  int32_t lun = -1;              // the log <code>.ubr while a run is on
  std::string title;             // 256
  image_file_names image_files;  // only its directory is used
  bool ok = false;
  std::vector<std::string> vary_lines;  // as read, at most 50
  int32_t n_vary_lines = 0;
  float chi2 = 0.0f;
  float rms = 0.0f;      // mm, of the last set listed
  int32_t n = 0;         // spots listed in the last set
  std::string texte;     // 256: the fit's closing message
  std::string texto;     // 1024: the reflection files written, each followed by ","
  float spindle = 0.0f;  // degrees, offset included
  vorx::mat3f rl{};
  double tini = 0.0, tfin = 0.0;  // process CPU seconds
  refinement_outcome result;      // of the last run

  // The model of the refinement.
  refinement_model::refinement_state model;
};

// One complete refinement of the job <code>.kxl (trailing blanks ignored).
// It reports only through its files, the console, the run's record and the
// job's offsets, which it starts from and leaves refined.
void torvelle(run_state& run, job_state& js, std::string_view code);

// ---------------------------------------------------------------------------
// Result files, each written to the unit the driver has just opened.
// ---------------------------------------------------------------------------

void write_new_kxl(const run_state& run, const job_state& js, int32_t unit);
void write_bkfx(const run_state& run, int32_t unit);
void write_tsol(const run_state& run, int32_t unit);
void write_corr_file(const run_state& run, const job_state& js, int32_t unit);
// A short job file pointing at <code>_instrm.inf; nothing calls it.
void write_corr_kxl(const run_state& run, int32_t unit, std::string_view code);

// Naming of the per-set files: the set name cut before its last "_orient",
// else before its last "."; else the whole trimmed name (may be empty).
std::string set_code(std::string_view set_name);
// The reflection file of set s: its code, or "Set_" and s in three digits
// when the code is empty, then ".hkl".
std::string reflection_file_name(std::string_view set_name, int32_t s);
// The image type of the integration job files: the extension of the first
// set's name, upper case, 5 characters; the default when there is none.
std::string image_type(const run_state& run, std::string_view default_type);

}  // namespace tessaryne::refinement_run

#endif
