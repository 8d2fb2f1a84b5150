// The library's readers: CIF, SHELX, PCR and magnetic CIF structures, the
// powder patterns and background files, the instruments' run files.
#include <algorithm>
#include <cstdlib>
#include <vector>
#include "tests/fuzz/targets/fuzz_targets.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/instruments/qvt_instrm_data.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/powder/pattern_readers.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::fuzz {

namespace {

std::string run_structure(std::span<const uint8_t> bytes, std::string_view extension, std::string_view mode) {
  const std::string path = scratch(bytes, extension);
  vorx::cell_type cell;
  vorx::space_group_type group;
  vorx::atom_list_type atoms;
  readn_set_xtal_structure_split(path, cell, group, atoms, mode);
  // A structure read with a note gives the note, marked as one.
  if (!vorx::err_form && vorx::warn_form) return "note:" + outcome(true, vorx::warn_form_mess);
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

// ---- run files read for their header alone ("instrument information
// only"), then listed as a program lists what it read: the header's counts
// must stay within what the file holds in this mode too.
std::string run_runinfo(std::span<const uint8_t> bytes) {
  static constexpr std::array<std::string_view, 9> readers = {"M7", "N64", "N68", "N62", "K7Q", "K7R", "K8R", "Q5", "P48"};
  const std::string_view reader = pick(variant(bytes), readers);
  const std::string path = scratch(bytes, ".dat");
  vorx::unit_options o;
  o.action = vorx::unit_action::write;
  o.status = vorx::unit_status::replace;
  int ios = 0;
  const vorx::unit_guard listing(vorx::open_free_unit(path + ".lis", o, ios));
  if (reader == "M7" || reader.starts_with("N6")) {
    vorx::sxtal_numor_type num;
    vorx::read_sxtal_numor(path, reader, num, true);
    if (!vorx::err_qvtdata) {
      if (num.counts.allocated() || num.frame_values.allocated()) std::abort();  // the header alone
      vorx::instrument_definition_type instrm;
      vorx::write_sxtal_numor(instrm, num, listing.get());
    }
  } else {
    vorx::powder_numor_type num;
    vorx::read_powder_numor(path, reader, num, true);
    if (!vorx::err_qvtdata) vorx::write_powder_numor(num, listing.get());
  }
  return outcome(vorx::err_qvtdata, vorx::err_qvtdata_mess);
}

// ---- the general instrument definition file (the current instrument)
std::string run_instrm(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".instrm");
  vorx::init_err_qvtdata();
  vorx::current_instrument_type current;
  vorx::read_current_instrm(current, path);
  const vorx::instrument_definition_type& c = current.current_instrm;
  if (!vorx::err_qvtdata && c.res_surf_given &&
      c.res_surf.data.size() != static_cast<std::size_t>(std::max(c.res_surf_nrows, 0)) *
                                    static_cast<std::size_t>(std::max(c.res_surf_ncols, 0)))
    std::abort();  // the surface must hold the values its counts announce
  // A file read with the defaults for want of any keyword gives its note.
  if (!vorx::err_qvtdata && vorx::warn_qvtdata) return "note:" + outcome(true, vorx::warn_qvtdata_mess);
  return outcome(vorx::err_qvtdata, vorx::err_qvtdata_mess);
}

constexpr fuzz_target targets[] = {{"cif", run_cif}, {"shelx", run_shelx}, {"pcr", run_pcr}, {"mcif", run_mcif}, {"powder", run_powder}, {"runfile", run_runfile}, {"runinfo", run_runinfo}, {"instrm", run_instrm}};

}  // namespace

std::span<const fuzz_target> vorx_fuzz_targets() { return targets; }

}  // namespace tessaryne::fuzz
