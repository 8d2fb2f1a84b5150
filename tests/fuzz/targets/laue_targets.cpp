// The instrument file, the excluded regions of a job file, the indexed peak
// files and the job (keyword) file with the refinement's readers of it.
#include <cstdlib>
#include <vector>
#include "laue/geometry/excluded_regions_type.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/refinement/refinement_model.hpp"
#include "peaks/excluded_regions.hpp"
#include "tests/fuzz/targets/fuzz_targets.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/formats/io_formats.hpp"

namespace tessaryne::fuzz {

namespace {
using namespace torvelle_mod;

// ---- instrument, regions, peaks, job files

std::string run_instrument(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".inf");
  laue_diffractometer_type d;
  excluded_regions_type regions;
  read_laue_instrm(path, d, {.regions = &regions});
  if (regions.rect.size() != static_cast<std::size_t>(regions.nrect) ||
      regions.circ.size() != static_cast<std::size_t>(regions.ncirc))
    std::abort();  // the record must hold as many regions as it counts
  return outcome(error_laue_mod, error_mess_laue_mod);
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
  return crystal;
}


constexpr fuzz_target targets[] = {{"instrument", run_instrument}, {"keyword", run_keyword}, {"peaks", run_peaks}, {"regions", run_excluded_regions}};

}  // namespace

std::span<const fuzz_target> laue_fuzz_targets() { return targets; }

}  // namespace tessaryne::fuzz
