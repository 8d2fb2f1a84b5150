// The instrument file, the excluded regions of a job file, the indexed peak
// files, the job (keyword) file with the refinement's readers of it, the
// job's peaks, the job's crystal and instrument with the reflections
// generated for them, and an image's offsets file.
#include <cstdlib>
#include <filesystem>
#include <vector>
#include "laue/geometry/excluded_regions_type.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/refinement/refinement_model.hpp"
#include "laue/job_files/job_files.hpp"
#include "peaks/excluded_regions.hpp"
#include "tests/fuzz/targets/fuzz_targets.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/formats/io_formats.hpp"

namespace tessaryne::fuzz {

namespace {
using namespace refinement_model;

// ---- instrument, regions, peaks, job files

std::string run_instrument(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".inf");
  laue_diffractometer_type d;
  excluded_regions_type regions;
  read_laue_instrm(path, d, {.regions = &regions});
  if (regions.rect.size() != static_cast<std::size_t>(regions.nrect) ||
      regions.circ.size() != static_cast<std::size_t>(regions.ncirc))
    std::abort();  // the record must hold as many regions as it counts
  // The whole message, as the program shows it: the pair's field would cut
  // the reason at a place that moves with the length of the scratch path.
  return outcome(error_laue_mod, error_full_laue_mod);
}

std::string run_excluded_regions(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".kxl");
  excluded_regions_type regions;
  bool ok = false;
  read_excluded_regions(path, regions, ok);
  if (regions.rect.size() != static_cast<std::size_t>(regions.nrect) ||
      regions.circ.size() != static_cast<std::size_t>(regions.ncirc))
    std::abort();  // the record must hold as many regions as it counts
  return outcome(!ok, "regions not read");
}

std::string run_peaks(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, "_peaks.inf");
  obscalc_reflection_list list;
  bool ok = false;
  read_indexed_peaks(path, list, ok);
  return outcome(!ok, "peaks not read");
}

// The keyword (job) file: the crystal through the library's keyword reader,
// then the refinement's readers of the same file.
std::string run_keyword(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".kxl");
  vorx::cell_type cell;
  vorx::space_group_type group;
  vorx::atom_list_type atoms;
  vorx::job_info_type job;
  readn_set_xtal_structure_split(path, cell, group, atoms, std::nullopt, std::nullopt, &job);
  const std::string crystal = outcome(vorx::err_form, vorx::err_form_mess);
  bool ok = false;
  instrument_offsets_type offsets;
  // The refinement sizes the list from the peak file before it reads the
  // offsets: two sets of one spot here.
  obscalc_reflection_list list;
  allocate_obscalc(list, 2, 1);
  read_offsets_parameters(path, offsets, list, ok);
  int32_t nc = 0;
  cheb_table coeff{};
  read_chebychev(path, nc, coeff, ok);
  refinement_state st;
  read_vary_and_conditions(st, path, 8, ok);  // the 8 coefficients of a new job
  std::string peaks;
  vorx::vec3f angles{};
  read_peaks_file_and_orient(path, peaks, angles, ok);
  return crystal;
}

// The offsets file a refinement leaves beside an image, then the offsets it
// gives against the default instrument, as an opening of the image takes
// them: what is refused, else what is read otherwise than as written.
std::string run_offsets(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".corr");
  instrument_offsets_type offsets;
  int32_t n = 8;
  cheb_table coeff{};
  bool ok = false;
  offsets_file_said said;
  read_offsets(path, offsets, n, coeff, ok, &said);
  if (n < 0 || n > max_cheb_coeff) std::abort();  // the count stays within the table
  laue_diffractometer_type d;
  init_laue_instrm(d);
  std::string message = ok ? offsets_fault(d, offsets, n, coeff) : said.refused;
  if (ok != said.refused.empty()) std::abort();  // a refusal says why, and only a refusal
  for (const std::string& note : said.notes) message += (message.empty() ? "" : " | ") + note;
  return outcome(!message.empty(), message);
}

// What a job reading told its user, one note after another.
std::string notes_of(const job_state& js) {
  std::string out;
  for (const std::string& n : js.job_notes) out += (out.empty() ? "" : " | ") + n;
  return out;
}

// ---- the peaks a job names: the indexed file first, with its unindexed
// companion and the image's peak-search list as further files of the input
// (img_unindexed_peaks.inf, and the list named after the image of line 2).
std::string run_jobpeaks(std::span<const uint8_t> bytes) {
  const std::string dir = scratch_files(bytes, "img_peaks.inf");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);  // the peak-search list is found from here
  job_state js;
  init_laue_instrm(js.lauediff);
  js.image_directory = dir;
  js.fich_kxl.lines = {"IMAGE_DIRECTORY " + dir, "PEAKS_FILE img_peaks.inf"};
  js.fich_kxl.line_count = 2;
  load_job_peaks(js);
  std::filesystem::current_path(before);
  // Each peak has a line of its own in one of the files.
  if (js.peaks.n != static_cast<int32_t>(js.peaks.peak.size()) || js.peaks.peak.size() > bytes.size()) std::abort();
  return outcome(!js.job_notes.empty(), notes_of(js));
}

// ---- a job's crystal and its instrument (the file inst.inf of the input)
// through the job reader, and the reflections generated for them.
std::string run_reflgen(std::span<const uint8_t> bytes) {
  const std::string dir = scratch_files(bytes, "job.kxl");
  job_state js;  // no program name: no log is opened
  init_laue_instrm(js.lauediff);
  js.kxl_file = dir + "/job.kxl";
  bool ok = false;
  read_kxl_file(js, ok, true);
  if (js.hkl.nref != static_cast<int32_t>(js.hkl.ref.size()) || js.hkl.ref.size() > vorx::max_sphere_reflections ||
      js.ref_lst.count != static_cast<int32_t>(js.ref_lst.reflections.size()))
    std::abort();  // a list holds what it counts, within the library's limit
  if (js.instrm_loaded && !(js.lauediff.np_h >= 2 && js.lauediff.np_v >= 2 &&
                            int64_t{js.lauediff.np_h} * js.lauediff.np_v <= max_detector_pixels))
    std::abort();  // an instrument in force can size the image stack
  std::string message = notes_of(js);
  if (message.empty() && !js.cell_loaded) message = "crystal not loaded";
  if (message.empty() && !js.instrm_loaded) message = "instrument not loaded";
  return outcome(!message.empty(), message);
}

constexpr fuzz_target targets[] = {{"instrument", run_instrument}, {"keyword", run_keyword},
                                   {"peaks", run_peaks},           {"regions", run_excluded_regions},
                                   {"jobpeaks", run_jobpeaks},     {"reflgen", run_reflgen},
                                   {"offsets", run_offsets}};

}  // namespace

std::span<const fuzz_target> laue_fuzz_targets() { return targets; }

}  // namespace tessaryne::fuzz
