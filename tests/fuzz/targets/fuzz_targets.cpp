// The reader families behind the fuzz harnesses and the corpus replay. Each
// entry writes the bytes to a file in a scratch directory of its own (the
// readers take file names, and some pick the format by the extension) and
// calls the reader as the program does. Families with several layouts take
// the layout from a first line of the input, "@" followed by the mode, the
// extension or the reader, so that corpus files stay readable.
#include "tests/fuzz/targets/fuzz_targets.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/xmlparse.hpp"
#include "images/read_laue_image.hpp"
#include "images/readnwrite_2d_detector_images.hpp"
#include "images/tiff_image.hpp"
#include "laue/geometry/excluded_regions_type.hpp"
#include "laue/geometry/laue_mod.hpp"
#include "laue/refinement/torvelle_mod.hpp"
#include "peaks/excluded_regions.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/instruments/qvt_instrm_data.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/powder/pattern_readers.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::fuzz {

namespace {

using namespace torvelle_mod;

// The scratch directory, made once per process and removed at exit.
const std::string& scratch_dir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tess_fuzz_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(scratch_dir()); });
    return pattern;
  }();
  return dir;
}

// Writes the bytes to the scratch file of that extension and gives its path.
std::string scratch(std::span<const uint8_t> bytes, std::string_view extension) {
  const std::string path = scratch_dir() + "/input" + std::string(extension);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Splits "@word\n" off the front of the input: the variant and the rest.
std::string_view variant(std::span<const uint8_t>& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!text.starts_with('@')) return {};
  const std::size_t eol = text.find('\n');
  const std::size_t end = eol == std::string_view::npos ? text.size() : eol;
  bytes = bytes.subspan(std::min(end + 1, bytes.size()));
  return text.substr(1, std::min<std::size_t>(end - 1, 16));
}

// The entry of a list picked by a variant word; the first one otherwise.
template <std::size_t N>
std::string_view pick(std::string_view v, const std::array<std::string_view, N>& choices) {
  for (std::string_view c : choices)
    if (vorx::u_case(c) == vorx::u_case(v)) return c;
  return choices[0];
}

std::string outcome(bool failed, std::string_view message) { return failed ? std::string(message) : std::string(); }

// ---- images

// The instrument's image size for the image readers: small, so that seeds
// and mutations stay fast.
constexpr int32_t seed_rows = 16, seed_cols = 12;

std::string run_tiff(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".tif");
  // The size the instrument expects; the seeds have it.
  int32_t nrow = seed_rows, ncol = seed_cols;
  std::vector<int32_t> image(static_cast<std::size_t>(nrow * ncol));
  bool ok = false;
  image_conditions_type conditions;
  read_tiff_image(path, image, nrow, ncol, ok, conditions);
  return outcome(!ok, tiff_read_error_message);
}

std::string run_hbin(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".hbin");
  header_type hdr;
  bool ok = false;
  std::string mess;
  int32_t unit = -1;
  read_header_2d_image(path, 65536, hdr, ok, mess, unit);
  if (!ok) return mess.empty() ? "header refused" : mess;
  // The frames, as the series loader reads them, when their size is sane.
  const int64_t pixels = int64_t{hdr.nrow} * hdr.ncol;
  if (pixels > 0 && pixels <= (1 << 22)) {
    std::vector<int32_t> image(static_cast<std::size_t>(pixels));
    for (int32_t f = 1; f <= std::min(hdr.n_frames, 64); ++f) read_binary_2d_image(unit, hdr, image, f);
  }
  if (unit > 0) vorx::close_unit(unit);
  return {};
}

std::string run_image(std::span<const uint8_t> bytes) {
  static constexpr std::array<std::string_view, 10> extensions = {".hbin", ".tif", ".img", ".reo", ".raw",
                                                                  ".kcd",  ".mccd", ".bn", ".bin", ".tiff"};
  const std::string_view ext = pick(variant(bytes), extensions);
  const std::string path = scratch(bytes, ext);
  int32_t nrow = seed_rows, ncol = seed_cols;
  std::vector<int32_t> image(static_cast<std::size_t>(nrow * ncol));
  bool ok = false;
  header_type hdr;
  image_conditions_type conditions;
  read_laue_image(path, nrow, ncol, image, ok, {.conditions = &conditions, .header = &hdr, .directory = std::nullopt});
  return outcome(!ok, "image not read");
}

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
  read_vary_and_conditions(path, ok);
  return crystal;
}

std::string run_structure(std::span<const uint8_t> bytes, std::string_view extension, std::string_view mode) {
  const std::string path = scratch(bytes, extension);
  vorx::cell_type cell;
  vorx::space_group_type group;
  vorx::atom_list_type atoms;
  readn_set_xtal_structure_split(path, cell, group, atoms, mode);
  return outcome(vorx::err_form, vorx::err_form_mess);
}
std::string run_cif(std::span<const uint8_t> bytes) { return run_structure(bytes, ".cif", "cif"); }
std::string run_shelx(std::span<const uint8_t> bytes) { return run_structure(bytes, ".ins", "shx"); }
std::string run_pcr(std::span<const uint8_t> bytes) { return run_structure(bytes, ".pcr", "pcr"); }

std::string run_mcif(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".mcif");
  vorx::cell_type cell;
  vorx::magnetic_space_group_type group;
  vorx::atom_list_type atoms;
  vorx::readn_set_magnetic_structure_mcif(path, cell, group, atoms);
  return outcome(vorx::err_form, vorx::err_form_mess);
}

// ---- powder patterns: one pattern by mode, the multi-bank ISIS file, and
// the background-point files over a small pattern.
std::string run_powder(std::span<const uint8_t> bytes) {
  // The mode, then the extension the file is given (the PANalytical mode
  // picks its layout by it, the free format looks for ".MDI").
  struct layout {
    std::string_view variant, mode, extension;
  };
  static constexpr layout layouts[] = {
      {"FREE", "", ".dat"},           {"MDI", "", ".MDI"},          {"XYSIGMA", "XYSIGMA", ".xys"},
      {"GSAS", "GSAS", ".gsa"},       {"GSASTOF", "GSASTOF", ".gsa"}, {"CIF", "CIF", ".cif"},
      {"K7QOLD", "K7QOLD", ".dat"},   {"DMC", "DMC", ".dat"},       {"NLS", "NLS", ".dat"},
      {"K7R", "K7R", ".dat"},         {"G41", "G41", ".dat"},       {"G42", "G42", ".dat"},
      {"SOCABIM", "SOCABIM", ".uxd"}, {"CSV", "PANALYTICAL", ".csv"}, {"JCP", "PANALYTICAL", ".jcp"},
      {"UDF", "PANALYTICAL", ".udf"}, {"XRDML", "PANALYTICAL", ".xrdml"}, {"TIMEVARIABLE", "TIMEVARIABLE", ".dat"},
      {"ISIS", "ISIS", ".dat"},       {"INT", "INT", ".bac"},       {"POL", "POL", ".bac"},
  };
  const std::string_view v = variant(bytes);
  const layout* chosen = &layouts[0];
  for (const layout& l : layouts)
    if (vorx::u_case(l.variant) == vorx::u_case(v)) chosen = &l;
  const std::string_view mode = chosen->mode;
  const std::string path = scratch(bytes, chosen->extension);
  if (mode == "ISIS") {
    std::vector<vorx::diffraction_pattern_type> banks(4);
    int32_t count = 4;
    vorx::read_pattern_mult(path, banks, count, mode);
  } else if (mode == "INT" || mode == "POL") {
    vorx::diffraction_pattern_type p;
    p.num_points = 50;
    vorx::allocate_diffraction_pattern(p);
    for (std::size_t i = 0; i < p.x.size(); ++i) p.x[i] = 10.0f + 0.5f * static_cast<float>(i);
    p.x_min = p.x.front();
    p.x_max = p.x.back();
    p.step = 0.5f;
    vorx::read_background_file(path, mode, p);
  } else {
    vorx::diffraction_pattern_type p;
    std::string header;
    vorx::read_pattern_one(path, p, mode.empty() ? std::nullopt : std::optional<std::string_view>(mode), &header);
    if (!vorx::err_diffpatt && p.num_points > 0 &&
        (p.x.size() < static_cast<std::size_t>(p.num_points) || p.y.size() < static_cast<std::size_t>(p.num_points)))
      std::abort();  // a pattern read must hold the points it counts
  }
  return outcome(vorx::err_diffpatt, vorx::err_diffpatt_mess);
}

// ---- XML: every tag of the file through the reader, with the capacities
// the update check gives it.
std::string run_xml(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".xml");
  xml_file_type xml;
  xml_open(xml, path, true);
  std::vector<xml_attrib> attribs(20);
  std::vector<std::string> data(100);
  bool failed = false;
  // Each call consumes at least one byte of the file or ends the walk: a
  // reader that gives more tags than the file has bytes does not advance.
  for (std::size_t calls = 0;; ++calls) {
    if (calls > bytes.size() + 1) std::abort();
    std::string tag;
    bool end_tag = false;
    int32_t n_attribs = 0, n_data = 0;
    xml_get(xml, tag, end_tag, attribs, n_attribs, data, n_data, {.tag = 80, .attrib = 80, .data = 80});
    if (xml_error(xml)) failed = true;
    if (failed || !xml_ok(xml)) break;
  }
  if (xml.file_unit >= 0) xml_close(xml);
  return outcome(failed, "xml error");
}

// ---- instrument run files and calibrations
std::string run_runfile(std::span<const uint8_t> bytes) {
  static constexpr std::array<std::string_view, 14> readers = {
      "GENERIC", "K7Q", "K7R", "K8R", "Q5", "P48", "M7", "N64", "N68", "N62", "CAL_K7Q", "CAL_K8R", "CAL_Q5", "CAL_P48"};
  const std::string_view reader = pick(variant(bytes), readers);
  const std::string path = scratch(bytes, ".dat");
  if (reader == "GENERIC") {
    vorx::generic_numor_type record;
    vorx::read_numor_generic(path, record);
  } else if (reader.starts_with("CAL_")) {
    vorx::calibration_detector_type cal;
    vorx::read_calibration_file(path, reader.substr(4), cal);
  } else if (reader == "M7" || reader.starts_with("N6")) {
    vorx::sxtal_numor_type num;
    vorx::read_sxtal_numor(path, reader, num);
  } else {
    vorx::powder_numor_type num;
    vorx::read_powder_numor(path, reader, num);
  }
  return outcome(vorx::err_qvtdata, vorx::err_qvtdata_mess);
}

constexpr fuzz_target targets[] = {
    {"tiff", run_tiff},       {"hbin", run_hbin},       {"image", run_image},   {"instrument", run_instrument},
    {"keyword", run_keyword}, {"cif", run_cif},         {"shelx", run_shelx},   {"pcr", run_pcr},
    {"mcif", run_mcif},       {"powder", run_powder},   {"xml", run_xml},       {"peaks", run_peaks},
    {"regions", run_excluded_regions}, {"runfile", run_runfile},
};

}  // namespace

std::span<const fuzz_target> fuzz_targets() { return targets; }

const fuzz_target* find_fuzz_target(std::string_view name) {
  for (const fuzz_target& t : targets)
    if (t.name == name) return &t;
  return nullptr;
}

}  // namespace tessaryne::fuzz
