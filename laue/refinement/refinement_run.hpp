// laue/refinement/refinement_run.hpp: the driver of one UB matrix and
// instrument refinement run and the result files it leaves: the corrected
// instrument, the updated job file, the job files of the two sibling
// integration programs and the offsets file of a single peak set. The
// driver's state and the model's are one plain record, run_state, that the
// caller owns; the refined values reach the caller through off_set,
// sigma_off_set, cheb and sigma_cheb of the job (job_state) it is given. refine is the same fit on the records and the
// indexed spots in memory, which returns the refined values; torvelle is
// the program's layer over that fit, with its job and peak files.
#ifndef LAUE_REFINEMENT_REFINEMENT_RUN_HPP
#define LAUE_REFINEMENT_REFINEMENT_RUN_HPP

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "images/tiff_image.hpp"
#include "laue/job/job_state.hpp"
#include "laue/job/stage_result.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/refinement/refinement_model.hpp"
#include "vorx/text_math/vecmat.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne::refinement_run {

// ---------------------------------------------------------------------------
// Driver state: filled in the order of a run, read by the result writers.
// ---------------------------------------------------------------------------

// What a run found and how sure it is, for the caller to show: the chi2 is
// the one the fit minimised (the same weights at the start and at the end,
// and in every run on the same spots), beside the distances it stands for.
struct refinement_outcome {
  bool fitted = false;     // the engine ran a fit (enough spots for the free parameters)
  // The fit stands at its minimum (the engine settled, and a fresh start
  // of the engine from its result moved nothing beyond a tenth of an
  // e.s.d.), its spots lie within a pixel of the model, they outnumber the
  // free parameters and none pulls it that could not be left out. Only
  // then is it said to have converged.
  bool converged = false;
  bool engine_converged = false;  // the engine's closing message says it converged
  bool at_minimum = false;        // a fresh start from the settled result found nothing lower
  bool fits_spots = false;        // RMS distance within one pixel
  // The spots outnumber the free parameters: with fewer, the fit passes
  // through them whatever the crystal, and nothing tests it.
  bool enough_spots = false;
  // Spots that lay far beyond the scatter of the others and were left out
  // of the fit, said in one line each; and spots that would have to be
  // left out but are too many to leave (the fit is pulled by them).
  std::vector<std::string> left_out;
  bool pulled = false;
  float pixel = 0.0f;             // mm, the spot precision the residual is held to
  int32_t restarts = 0;           // fresh starts of the engine after its first run
  float chi2_start = 0.0f, chi2 = 0.0f;
  refinement_model::spot_statistics start, end;  // the spots on the detector, all sets
  std::string message;     // the engine's closing message
  std::vector<std::string> held;  // what was held because the spots cannot fix it, and why
  std::vector<std::string> advice;  // what to try when the fit is not to be trusted
  // Why a run stopped before its fit (a file missing, refused or not
  // written), empty when it ran through.
  std::string failure;
  std::vector<std::string> written;    // the files the run wrote, in order
  std::vector<std::string> unwritten;  // the files it could not write, each with why
  // The run's log where it was put, once it is; and, for a run that stopped
  // before its fit, the log of the result in force it left as it was.
  std::string log, log_kept;
  // The offsets file of a run of one peak set that is still to be written:
  // a result that did not converge leaves it to the user's word.
  std::string offsets_file_waiting;
};

// A result file written whole and waiting for the word that puts it in
// place, under its own name or under the name of a declined result.
struct waiting_file {
  std::string name;
  vorx::whole_file_writer file;
};

struct run_state {
  int32_t lun = -1;              // the log <code>.ubr while a run is on
  vorx::whole_file_writer log_file;  // the log's file, put in place when the run ends
  // The result files of a run that did not converge, with its log: they
  // would replace those of the last run put in force, so they wait for
  // settle_result_files.
  std::vector<waiting_file> waiting;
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
// job's offsets, which it starts from and leaves refined. A fit that
// converged puts its files in place. Otherwise its result waits for the
// user's word, and so do its files: the log, the corrected instrument, the
// updated job file, the sibling programs' job files and the reflection
// files are written whole but wait in run.waiting, and the offsets file of
// a single peak set waits by its name in run.result.offsets_file_waiting.
// A run that stops before its fit puts its log in place.
void torvelle(run_state& run, job_state& js, std::string_view code);

// The files of the last run that wait for the user's word: taken, they go
// in place under their own names and the offsets file is written; declined,
// each goes beside under the name declined_name gives it, and the files of
// the run last put in force stay as they were. Each is named among the
// run's files written, or not written with why.
void settle_result_files(run_state& run, const job_state& js, bool taken);

// The name of a declined result's file: "_declined" before the extension
// of the base name (X_ref_new.kxl gives X_ref_new_declined.kxl).
std::string declined_name(std::string_view name);

// The image of the job that peak set s was measured on: the image shown
// when its name is the set's (the frames of one file share its name), else
// the first image of the set's name, else, for a single set, the image
// shown (the window refines its peaks); 0 when none.
int32_t image_of_set(const job_state& js, const refinement_model::obscalc_reflection_list& obc, int32_t s);

// The offsets file a run of one peak set leaves: beside the image the set
// was measured on, under the name every opening of the image reads; for a
// set of no image of the job (or of a name without an extension), the
// set's reflection file with ".corr" in the place of ".hkl".
std::string offsets_file_of_set(const job_state& js, const refinement_model::obscalc_reflection_list& obc,
                                std::string_view reflection_file);

// The offsets file waiting from the last run, written from the run's state
// and the job's offsets (it then waits no more); it is named among the
// run's files written, or not written with why. False when none was
// waiting or it could not be written whole.
bool write_offsets_file(run_state& run, const job_state& js);

// ---------------------------------------------------------------------------
// Refinement in memory
// ---------------------------------------------------------------------------

// One peak set: the spots of one image as index_peaks leaves them (x, z in
// mm from the pixel origin of the instrument refined, indices, intensity;
// unindexed spots are carried without a residual).
struct refinement_set {
  std::string name;   // the image's file name, which names the set
  peak_set_setting at;  // the goniometer's motors and the spindle offset refined from
  laue_ref_list_type spots;
  float rms = 1.0f;   // mm, of the indexing
};

// What to refine, as a refinement job file would state it.
struct refinement_request {
  std::vector<std::string> vary;  // "VARY ..." lines (at most 50)
  float correl = 50.0f;           // correlations listed above this percentage
  float tol = 1.0e-6f;
  int32_t maxfun = 800;
  u_angles start;                 // the orientation refined from, U at the goniometer zero
};

// The refined values (the cell, the orientation, the offsets and
// distortions with their standard deviations, the spindle offset of each
// set) and how the fit went.
struct refinement_result {
  stage_outcome outcome;
  refinement_outcome fit;
  vorx::vec3f lengths{}, angles{};
  tessaryne::u_angles orientation;
  ub_spindle0 ub;
  instrument_offsets_type off_set, sigma_off_set;  // as the job keeps them: cell 13-18, angles 19-21
  cheb_table cheb{}, sigma_cheb{};
  std::vector<float> spindle_offset;  // per set, degrees
  float rms = 0.0f;                   // mm, of the spots on the detector after the fit
  int32_t spots = 0;
};

// The refinement of torvelle on the records and the indexed spots, without
// a file: the crystal and instrument are the starting model (the offsets,
// distortions and their flags of the instrument record), nothing of them
// changes. A crystal without a cell, an instrument without a detector, no
// indexed spot or no VARY line are said in the outcome; nothing is printed.
// The model's state stays in run for a listing.
refinement_result refine(run_state& run, const crystal_record& crystal, const instrument_record& instrument,
                         std::span<const refinement_set> sets, const refinement_request& request);

// The optional writer of the same refinement as files, for torvelle or the
// sibling programs: the job file <code>.kxl (write_refinement_file), the
// peak file <code>_peaks.inf with every set, and, when the instrument
// record names no file, the instrument as <code>.inf. torvelle(code) then
// runs the fit refine runs (on the values as the files round them). Empty
// when written, else what could not be.
std::string write_refinement_job(std::string_view code, const crystal_record& crystal,
                                 const instrument_record& instrument, std::span<const refinement_set> sets,
                                 const refinement_request& request, std::string_view image_directory = ".");

// ---------------------------------------------------------------------------
// Result files, each written to the unit the driver has just opened.
// ---------------------------------------------------------------------------

// The job file and the offsets file carry the refined spindle offsets at
// the end of their OFFSETS block: the job file one "Spindle" line for each
// set (its number and its offset, as the refinement reads them back), the
// offsets file of one set its offset alone.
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
