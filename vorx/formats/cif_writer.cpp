// vorx/formats/cif_writer.cpp: a structure written as a CIF file: the
// submission form of a single-crystal or powder structure report with every
// data name of the form present as "?" and the structural data filled in, or
// the structural data alone.
#include <algorithm>
#include <cmath>

#include "vorx/formats/io_formats.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace vorx {

namespace {

// Builds the text of a CIF file section by section and writes it in one go. cif_template_lines
// passes one cif_text through the section functions, which append their lines to it, so the order
// of the calls is the order of the file. form picks the sections: 0 the single-crystal form, 1 the
// powder form, 2 or more the structural data alone. Symmetry, cell and atoms come from the
// arguments; the rest is fixed text with placeholders to be filled in by hand. write_cif_template
// hands the finished lines to the file writer and reports a failure through err_form.
constexpr double eight_pi2 = 78.95683520871486;
// Limit in characters for the operator rows and the atom rows, which are cut there; the fixed
// template lines do not pass through this limit.
constexpr std::size_t row_length = 132;

// The lines of the file, in order; written to the unit at the end.
class cif_text {
 public:
  // Copies the text, so the views and temporaries the callers pass need not outlive the call.
  void line(std::string_view s) { lines_.emplace_back(s); }
  // A blank line holds one space; it is not an empty string.
  void blank() { lines_.emplace_back(" "); }
  void separator() { lines_.push_back("#" + std::string(77, '=')); }
  // A data name in w columns and "?", with an optional comment `gap` blanks after it.
  void item(std::string_view name, std::size_t w, std::string_view comment = {}, std::size_t gap = 3) {
    // w must exceed the length of the name, or no blank would part it from its "?". With w = 37
    // and the default gap, 37 + 1 + 3 = 41 characters precede the comment, so it starts in column
    // 42, the column to give to more().
    std::string l = fixed(name, w) + "?";
    if (!comment.empty()) l += std::string(gap, ' ') + std::string(comment);
    lines_.push_back(std::move(l));
  }
  // For names without comments; those that carry one go through item() singly.
  void items(std::initializer_list<std::string_view> names, std::size_t w) {
    for (std::string_view n : names) item(n, w);
  }
  // A comment continuing the one above, its "#" in column `col`.
  void more(std::string_view comment, std::size_t col) { lines_.push_back(std::string(col - 1, ' ') + std::string(comment)); }
  // CIF opens and closes a text field with a ";" in the first column, so these lines must never be
  // indented. The "?" after the opening one is the placeholder to be replaced.
  void text_field(std::string_view name) {
    line(name);
    line("; ?");
    line(";");
  }
  // Writes the header only. The caller must add the rows straight after it, with one value per
  // name in the same order, because CIF assigns loop values to names purely by counting.
  void loop(std::initializer_list<std::string_view> names, bool indent = true) {
    line("loop_");
    for (std::string_view n : names) line((indent ? "    " : "") + std::string(n));
  }
  // The reference is good only while the cif_text lives; cif_template_lines returns a copy of it.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Turns the output parameter of setnum_std into a return value, so that a number with its
// deviation can be joined into a row.
std::string vs(float value, float sigma) {
  std::string t;
  setnum_std(value, sigma, t);
  return t;
}

// The six U values of an atom and their deviations, from the stored kind.
void u_values(const atom_type& a, const cell_type& cell, adp6& u, adp6& su) {
  // Betas need the cell for their conversion, which is why the cell is passed down to here. The
  // deviations go through the same function as the values.
  if (a.u_type == "beta") {
    u = convert_betas_u(a.u, cell);
    su = convert_betas_u(a.u_sigma, cell);
  } else if (a.u_type == "b_ij") {
    // U = B / (8 pi^2), term by term: a B of 0.79 gives a U of about 0.010. The deviation scales
    // by the same factor.
    for (int k = 0; k < 6; ++k) {
      u[k] = static_cast<float>(a.u[k] / eight_pi2);
      su[k] = static_cast<float>(a.u_sigma[k] / eight_pi2);
    }
  } else {
    // Any other kind is taken to hold U values already and is passed on unchanged.
    u = a.u;
    su = a.u_sigma;
  }
}

// The part of a submission that stands before the data_ line of the structure, so it is written
// once however many structures are added later. Nothing here depends on the structure, hence no
// argument but the text.
void banner_and_sections_1_to_4(cif_text& t) {
  t.line("# PROCESSING SUMMARY (IUCr Office Use Only)");
  t.blank();
  t.item("_journal_data_validation_number", 37);
  t.blank();
  t.items({"_journal_date_recd_electronic", "_journal_date_to_coeditor", "_journal_date_from_coeditor",
           "_journal_date_accepted", "_journal_date_printers_first", "_journal_date_printers_final",
           "_journal_date_proofs_out", "_journal_date_proofs_in", "_journal_coeditor_name",
           "_journal_coeditor_code"},
          37);
  t.text_field("_journal_coeditor_notes");
  t.item("_journal_techeditor_code", 37);
  t.text_field("_journal_techeditor_notes");
  t.items({"_journal_coden_ASTM", "_journal_name_full", "_journal_year", "_journal_volume", "_journal_issue",
           "_journal_page_first", "_journal_page_last", "_journal_paper_category", "_journal_suppl_publ_number",
           "_journal_suppl_publ_pages"},
          37);
  t.blank();
  t.separator();
  t.blank();

  t.line("# 1. SUBMISSION DETAILS");
  t.blank();
  t.item("_publ_contact_author_name", 37, "# Name of author for correspondence");
  // Written out by hand because the comment follows the name, while the value is the text field on
  // the next two lines.
  t.line("_publ_contact_author_address             # Address of author for correspondence");
  t.line("; ?");
  t.line(";");
  t.items({"_publ_contact_author_email", "_publ_contact_author_fax", "_publ_contact_author_phone"}, 37);
  t.blank();
  t.text_field("_publ_contact_letter");
  t.blank();
  t.items({"_publ_requested_journal", "_publ_requested_coeditor_name"}, 37);
  t.item("_publ_requested_category", 37, "# Acta C: one of CI/CM/CO/FI/FM/FO");
  t.line("#" + std::string(78, '='));
  t.blank();

  t.line("# 3. TITLE AND AUTHOR LIST");
  t.blank();
  t.text_field("_publ_section_title");
  t.line("_publ_section_title_footnote");
  // An empty text field: the first ";" opens it and the second closes it, with no "?" between
  // them.
  t.line(";");
  t.line(";");
  t.blank();
  t.line("# The loop structure below should contain the names and addresses of all");
  t.line("# authors, in the required order of publication. Repeat as necessary.");
  t.blank();
  t.loop({"_publ_author_name", "_publ_author_footnote", "_publ_author_address"});
  // First value of the single row of this loop, the author's name. The four lines that follow are
  // two text fields, the footnote and the address, which complete the three values the header asks
  // for.
  t.line("?" + std::string(35, ' ') + "#<--'Last name, first name'");
  for (const char* l : {"; ?", ";", "; ?", ";"}) t.line(l);
  t.blank();
  t.separator();
  t.blank();

  t.line("# 4. TEXT");
  t.blank();
  t.line("_publ_section_synopsis");
  t.line(";  ?");
  t.line(";");
  t.text_field("_publ_section_abstract");
  t.text_field("_publ_section_comment");
  // The comment runs on in the next line, so the text field that holds the value starts only after
  // both.
  t.line("_publ_section_exptl_prep      # Details of the preparation of the sample(s)");
  t.line("                              # should be given here.");
  t.line("; ?");
  t.line(";");
  for (const char* n : {"_publ_section_exptl_refinement", "_publ_section_references", "_publ_section_figure_captions",
                        "_publ_section_acknowledgements"})
    t.text_field(n);
  t.blank();
  t.separator();
  t.blank();

  t.separator();
  t.line("# If more than one structure is reported, the remaining sections should be");
  t.line("# completed per structure. For each data set, replace the '?' in the");
  t.line("# data_? line below by a unique identifier.");
}

// Opens section 5, the first one after the data_ line. Like the other functions that open a
// section, it writes its own separator, so the caller adds none.
void chemical_data(cif_text& t) {
  t.blank();
  t.separator();
  t.blank();
  t.line("# 5. CHEMICAL DATA");
  t.blank();
  t.text_field("_chemical_name_systematic");
  t.items({"_chemical_name_common", "_chemical_formula_moiety", "_chemical_formula_structural",
           "_chemical_formula_analytical", "_chemical_formula_iupac", "_chemical_formula_sum",
           "_chemical_formula_weight", "_chemical_melting_point"},
          34);
  // A name width of 34 with a gap of 7 puts the comment in column 34 + 1 + 7 + 1 = 43, the column
  // given to more() below. Change one and the other must follow.
  t.item("_chemical_compound_source", 34, "# for minerals and", 7);
  t.more("# natural products", 43);
  t.blank();
  // Spelled out instead of calling loop(), so that the last name can carry a comment. The header
  // has six names, five from the list and the neutron one, and the row below has six "?" to match.
  t.line("loop_");
  for (const char* n : {"_atom_type_symbol", "_atom_type_description", "_atom_type_scat_dispersion_real",
                        "_atom_type_scat_dispersion_imag", "_atom_type_scat_source"})
    t.line("    " + std::string(n));
  t.line("    _atom_type_scat_length_neutron       # include if applicable");
  t.line("    ?    ?    ?    ?    ?      ?");
}

// Called for every form, as it holds structural data. form only picks the heading; the items below
// it are the same for all forms.
void symmetry_and_cell(cif_text& t, int32_t form, const cell_type& cell, const space_group_type& spg) {
  t.blank();
  t.separator();
  t.blank();
  if (form == 0 || form == 2) t.line("# 6. CRYSTAL DATA");
  if (form == 1) t.line("# 6. POWDER SPECIMEN AND CRYSTAL DATA");
  t.blank();
  t.item("_symmetry_cell_setting", 37);
  // The quotes keep a symbol with blanks, such as P 21/c, one CIF value. Trailing blanks are
  // trimmed first so that they do not end up inside the quotes.
  t.line(fixed("_symmetry_space_group_name_H-M", 37) + "'" + std::string(trim_right(spg.hm_symbol)) + "'");
  t.line(fixed("_symmetry_space_group_name_Hall", 37) + "'" + std::string(trim_right(spg.hall_symbol)) + "'");
  t.blank();
  t.line("loop_");
  t.line("    _symmetry_equiv_pos_as_xyz");
  // Takes the smaller of the multiplicity and the number of stored texts, so the loop cannot read
  // past the list: a multiplicity of 8 with 4 texts gives 4 rows.
  const int32_t m = std::min<int32_t>(spg.multiplicity, static_cast<int32_t>(spg.operator_texts.size()));
  // Each operator is quoted for the same reason as the symbols: 'x, y, z' must count as one value
  // of this one-column loop.
  for (int32_t i = 0; i < m; ++i)
    t.line(cut("'" + std::string(trim_right(spg.operator_texts[static_cast<std::size_t>(i)])) + "'", row_length));
  t.blank();
  // Lengths first, then angles: the two loops below index this table with k and 3 + k, so the
  // order must stay.
  static constexpr std::string_view names[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                                "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  for (int k = 0; k < 3; ++k) t.line(fixed(names[k], 37) + vs(cell.lengths[k], cell.length_sigmas[k]));
  for (int k = 0; k < 3; ++k) t.line(fixed(names[3 + k], 37) + vs(cell.angles[k], cell.angle_sigmas[k]));
  // The volume is written without a deviation, in a field of 14 characters with 4 decimals. The
  // name takes 31 columns, not 37, because the number is set to the right of its field: 1234.5678
  // has 9 characters and begins in column 31 + 5 + 1 = 37.
  t.line(fixed("_cell_volume", 31) + write_f(cell.volume, 14, 4));
}

// Continues section 6 for a single crystal, after the cell items; powder_specimen takes this place
// in the powder form.
void crystal_measurement(cif_text& t) {
  t.items({"_cell_measurement_reflns_used", "_cell_measurement_theta_min", "_cell_measurement_theta_max"}, 37);
  t.blank();
  t.items({"_exptl_crystal_description", "_exptl_crystal_colour", "_exptl_crystal_size_max",
           "_exptl_crystal_size_mid", "_exptl_crystal_size_min", "_exptl_crystal_size_rad",
           "_exptl_crystal_density_diffrn", "_exptl_crystal_density_meas", "_exptl_crystal_density_method",
           "_exptl_crystal_F_000"},
          37);
}

// Continues section 6 for a powder. The names stand in 34 columns here, so the comments use a gap
// of 7 and continue in column 43.
void powder_specimen(cif_text& t) {
  t.line("# The next three fields give the specimen dimensions in mm.  The equatorial");
  t.line("# plane contains the incident and diffracted beam.");
  t.blank();
  t.item("_pd_spec_size_axial", 34, "# perpendicular to", 7);
  t.more("# equatorial plane", 43);
  t.item("_pd_spec_size_equat", 34, "# parallel to", 7);
  t.more("# scattering vector", 43);
  t.more("# in transmission", 43);
  t.item("_pd_spec_size_thick", 34, "# parallel to", 7);
  t.more("# scattering vector", 43);
  t.more("# in reflection", 43);
  t.blank();
  t.line("# The next five fields are character fields that describe the specimen.");
  t.blank();
  // The value is the text field below the comment, so no "?" stands on the name's own line.
  t.line("_pd_spec_mounting                         # This field should be");
  t.more("# used to give details of the", 43);
  t.more("# container.", 43);
  t.line("; ?");
  t.line(";");
  t.item("_pd_spec_mount_mode", 34, "# options are 'reflection'", 7);
  t.more("# or 'transmission'", 43);
  t.item("_pd_spec_shape", 34, "# options are 'cylinder'", 7);
  t.more("# 'flat_sheet' or 'irregular'", 43);
  t.item("_pd_char_particle_morphology", 34);
  t.item("_pd_char_colour", 34, "# use ICDD colour descriptions", 7);
  t.blank();
  t.line("# The following three fields describe the preparation of the specimen.");
  t.line("# The cooling rate is in K/min.  The pressure at which the sample was");
  t.line("# prepared is in kPa.  The temperature of preparation is in K.");
  t.blank();
  t.items({"_pd_prep_cool_rate", "_pd_prep_pressure", "_pd_prep_temperature"}, 34);
}

// Ends section 6 with the absorption items and opens section 7. The functions called from here up
// to section_8 add to section 7 and write no heading of their own, so they must come after this
// one.
void absorption_and_section_7(cif_text& t) {
  t.blank();
  t.line("# The next four fields are normally only needed for transmission experiments.");
  t.blank();
  t.items({"_exptl_absorpt_coefficient_mu", "_exptl_absorpt_correction_type", "_exptl_absorpt_process_details",
           "_exptl_absorpt_correction_T_min", "_exptl_absorpt_correction_T_max"},
          37);
  t.blank();
  t.separator();
  t.blank();
  t.line("# 7. EXPERIMENTAL DATA");
  t.blank();
  t.text_field("_exptl_special_details");
}

// Section 7, powder form only; placed between the special details and the radiation items that
// both submission forms share.
void powder_equipment(cif_text& t) {
  t.blank();
  t.line("# The following item is used to identify the equipment used to record");
  t.line("# the powder pattern when the diffractogram was measured at a laboratory");
  t.line("# other than the authors' home institution, e.g. when neutron or synchrotron");
  t.line("# radiation is used.");
  t.blank();
  t.text_field("_pd_instr_location");
  t.line("_pd_calibration_special_details           # description of the method used");
  t.more("# to calibrate the instrument", 43);
  t.line("; ?");
  t.line(";");
}

// Shared by both submission forms. It ends with the detector items and no blank line, so
// powder_scan goes straight on with its own items.
void radiation(cif_text& t) {
  t.blank();
  t.items({"_diffrn_ambient_temperature", "_diffrn_radiation_type", "_diffrn_radiation_wavelength",
           "_diffrn_radiation_source", "_diffrn_source", "_diffrn_source_target", "_diffrn_source_type"},
          37);
  t.blank();
  t.items({"_diffrn_radiation_monochromator", "_diffrn_measurement_device_type", "_diffrn_measurement_method"}, 37);
  t.item("_diffrn_detector_area_resol_mean", 37, "# Not in version 2.0.1");
  t.item("_diffrn_detector", 37);
  t.item("_diffrn_detector_type", 37, "# make or model of detector");
}

void powder_scan(cif_text& t) {
  // The default gap puts this comment in column 42, hence 42 and not 43 in the two continuations.
  t.item("_pd_meas_scan_method", 37, "# options are 'step', 'cont',");
  t.more("# 'tof', 'fixed' or", 42);
  t.more("# 'disp' (= dispersive)", 42);
  t.line("_pd_meas_special_details");
  t.line(";  ?");
  t.line(";");
}

// Single-crystal counterpart of powder_scan and powder_measurement, closing section 7.
void reflections_and_standards(cif_text& t) {
  t.blank();
  t.items({"_diffrn_reflns_number", "_diffrn_reflns_av_R_equivalents", "_diffrn_reflns_av_sigmaI/netI",
           "_diffrn_reflns_theta_min", "_diffrn_reflns_theta_max", "_diffrn_reflns_theta_full",
           "_diffrn_measured_fraction_theta_max", "_diffrn_measured_fraction_theta_full",
           "_diffrn_reflns_limit_h_min", "_diffrn_reflns_limit_h_max", "_diffrn_reflns_limit_k_min",
           "_diffrn_reflns_limit_k_max", "_diffrn_reflns_limit_l_min", "_diffrn_reflns_limit_l_max",
           "_diffrn_reflns_reduction_process"},
          37);
  t.blank();
  t.items({"_diffrn_standards_number", "_diffrn_standards_interval_count", "_diffrn_standards_interval_time",
           "_diffrn_standards_decay_%"},
          37);
  t.loop({"_diffrn_standard_refln_index_h", "_diffrn_standard_refln_index_k", "_diffrn_standard_refln_index_l"});
  // One value for each of the three index names in the header above.
  t.line("?   ?   ?");
}

void powder_measurement(cif_text& t) {
  t.blank();
  t.line("#  The following four items give details of the measured (not processed)");
  t.line("#  powder pattern.  Angles are in degrees.");
  t.blank();
  t.items({"_pd_meas_number_of_points", "_pd_meas_2theta_range_min", "_pd_meas_2theta_range_max",
           "_pd_meas_2theta_range_inc"},
          34);
  t.blank();
  t.line("# The following three items are used for time-of-flight measurements only.");
  t.blank();
  t.items({"_pd_instr_dist_src/spec", "_pd_instr_dist_spec/detc", "_pd_meas_2theta_fixed"}, 34);
}

// Opens section 8 for both submission forms; the fitting, reflection count and least-squares items
// that follow belong under this heading.
void section_8(cif_text& t) {
  t.blank();
  t.separator();
  t.blank();
  t.line("# 8. REFINEMENT DATA");
  t.blank();
  t.text_field("_refine_special_details");
}

// First powder part of section 8, before powder_refinement. The preferred orientation item is a
// text field, the two before it are plain "?" items.
void powder_fitting(cif_text& t) {
  t.blank();
  t.line("# Use the next field to give any special details about the fitting of the");
  t.line("# powder pattern.");
  t.blank();
  t.text_field("_pd_proc_ls_special_details");
  t.blank();
  t.line("# The next three items are given as text.");
  t.blank();
  t.items({"_pd_proc_ls_profile_function", "_pd_proc_ls_background_function"}, 34);
  t.text_field("_pd_proc_ls_pref_orient_corr");
}

void powder_refinement(cif_text& t) {
  t.blank();
  t.items({"_pd_proc_ls_prof_R_factor", "_pd_proc_ls_prof_wR_factor", "_pd_proc_ls_prof_wR_expected"}, 34);
  t.blank();
  t.line("# The following four items apply to angular dispersive measurements.");
  t.line("# 2theta minimum, maximum and increment (in degrees) are for the");
  t.line("# intensities used in the refinement.");
  t.blank();
  t.items({"_pd_proc_2theta_range_min", "_pd_proc_2theta_range_max", "_pd_proc_2theta_range_inc",
           "_pd_proc_wavelength"},
          34);
  t.blank();
  // The short gap of 2 puts the comment in column 34 + 1 + 2 + 1 = 38, which more() repeats.
  t.item("_pd_block_diffractogram_id", 34, "# The id used for the block containing", 2);
  t.more("# the powder pattern profile (section 11).", 38);
  t.blank();
  t.line("# Give appropriate details in the next two text fields.");
  t.blank();
  t.items({"_pd_proc_info_excluded_regions", "_pd_proc_info_data_reduction"}, 34);
}

// Ends section 8 for both submission forms; the atoms of section 9 come next.
void least_squares(cif_text& t) {
  t.blank();
  t.items({"_refine_ls_structure_factor_coef", "_refine_ls_matrix_type", "_refine_ls_R_I_factor",
           "_refine_ls_R_Fsqd_factor", "_refine_ls_R_factor_all", "_refine_ls_R_factor_gt",
           "_refine_ls_wR_factor_all", "_refine_ls_wR_factor_ref", "_refine_ls_goodness_of_fit_all",
           "_refine_ls_goodness_of_fit_ref", "_refine_ls_restrained_S_all", "_refine_ls_restrained_S_obs",
           "_refine_ls_number_reflns", "_refine_ls_number_parameters", "_refine_ls_number_restraints",
           "_refine_ls_number_constraints", "_refine_ls_hydrogen_treatment", "_refine_ls_weighting_scheme",
           "_refine_ls_weighting_details", "_refine_ls_shift/su_max", "_refine_ls_shift/su_mean",
           "_refine_diff_density_max", "_refine_diff_density_min", "_refine_ls_extinction_method",
           "_refine_ls_extinction_coef", "_refine_ls_abs_structure_details", "_refine_ls_abs_structure_Flack",
           "_refine_ls_abs_structure_Rogers"},
          37);
  t.blank();
  t.line("# The following items are used to identify the programs used.");
  t.blank();
  t.items({"_computing_data_collection", "_computing_cell_refinement", "_computing_data_reduction",
           "_computing_structure_solution", "_computing_structure_refinement", "_computing_molecular_graphics",
           "_computing_publication_material"},
          37);
}

// Writes section 9 for every form: one row per atom, then a second loop with the six U values if
// at least one atom is anisotropic. The occupancies are worked out for the whole list before the
// first row, since the divisor comes from the first atoms.
void atom_sites(cif_text& t, const cell_type& cell, const space_group_type& spg, const atom_list_type& atoms) {
  t.blank();
  t.separator();
  t.blank();
  t.line("# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS");
  t.blank();
  // The rows below append their values in exactly this order; a name added here needs a value
  // there.
  t.loop({"_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
          "_atom_site_fract_z", "_atom_site_U_iso_or_equiv", "_atom_site_occupancy", "_atom_site_adp_type"});
  // Holds natoms within 0 and the size of the list, so that the span below never reaches past the
  // stored atoms, even for a negative or too large count.
  const std::size_t n = static_cast<std::size_t>(std::clamp<int32_t>(atoms.natoms, 0, static_cast<int32_t>(atoms.atoms.size())));
  const std::span<const atom_type> at(atoms.atoms.data(), n);

  // Site occupancies: the first atom, or the first two when they share a
  // site, define full occupancy. A site multiplicity of 0 (unknown) is taken
  // as the general one, and a zero divisor leaves the values unscaled.
  const float general = static_cast<float>(spg.multiplicity);
  // s and ts hold the scaled occupancies and their deviations by atom index; the atoms themselves
  // stay unchanged.
  std::vector<float> s(n), ts(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Takes the site multiplicity out of the stored occupancy. With a general multiplicity of 8,
    // an atom with mult 4 and occ 0.25 gets the factor 2 and becomes 0.5, as does a general atom
    // with occ 0.5. Dividing by the first atom's 0.5 then gives both 1.0.
    const float factor = at[i].mult > 0 ? general / static_cast<float>(at[i].mult) : 1.0f;
    s[i] = at[i].occ * factor;
    ts[i] = at[i].occ_sigma * factor;
  }
  if (n > 0) {
    // For two atoms on one site the sum is the divisor: 0.75 and 0.25 give d = 1.0 and keep their
    // shares, whereas dividing by the first alone would give 1.0 and 0.33.
    float d = s[0];
    // The same site means that the three coordinate differences add up to less than 0.001. The
    // coordinates are compared as stored, with no lattice shift or symmetry operator applied.
    if (n >= 2 && std::fabs(at[0].x[0] - at[1].x[0]) + std::fabs(at[0].x[1] - at[1].x[1]) +
                          std::fabs(at[0].x[2] - at[1].x[2]) < 0.001f)
      d = s[0] + s[1];
    if (d != 0.0f)
      for (std::size_t i = 0; i < n; ++i) {
        // The deviation is divided by the same number as the value; d is treated as exact and adds
        // no deviation of its own.
        s[i] /= d;
        ts[i] /= d;
      }
  }
  bool any_aniso = false;
  for (std::size_t i = 0; i < n; ++i) {
    const atom_type& a = at[i];
    // Trailing padding of the symbol is trimmed because each later value brings its own leading
    // blank. The first blank keeps the label out of column 1.
    std::string row(trim_right(" " + fixed(a.label, atom_label_length) + "  " + fixed(a.scatt_symbol, 4)));
    for (int k = 0; k < 3; ++k) row += " " + vs(a.x[k], a.x_sigma[k]);
    std::string adp;
    float u = 0, su = 0;
    if (a.thermal_type == "aniso") {
      any_aniso = true;
      adp6 uu{}, ss{};
      u_values(a, cell, uu, ss);
      // The equivalent U is the mean of the three diagonal terms: 0.010, 0.012 and 0.014 give
      // 0.012. Deviations of 0.003, 0.004 and 0 give 0.005 / 3, about 0.0017.
      u = (uu[0] + uu[1] + uu[2]) / 3.0f;
      // The three diagonal terms taken as independent.
      su = std::sqrt(ss[0] * ss[0] + ss[1] * ss[1] + ss[2] * ss[2]) / 3.0f;
      adp = "Uani";
    } else {
      // Any other kind is written from its Biso like an isotropic atom, so
      // the row keeps one value per name; its type tells it apart.
      u = static_cast<float>(a.biso / eight_pi2);
      su = static_cast<float>(a.biso_sigma / eight_pi2);
      // "." is CIF's mark for a value that does not apply; it keeps the column filled, so the
      // values of the next row do not shift.
      adp = a.thermal_type == "isotr" ? "Uiso" : ".";
    }
    row += " " + vs(u, su) + " " + vs(s[i], ts[i]) + " " + adp;
    t.line(cut(row, row_length));
  }
  // Without an anisotropic atom the second loop would be a header with no rows.
  if (!any_aniso) return;
  t.blank();
  t.loop({"_atom_site_aniso_label", "_atom_site_aniso_U_11", "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
          "_atom_site_aniso_U_12", "_atom_site_aniso_U_13", "_atom_site_aniso_U_23", "_atom_site_aniso_type_symbol"});
  for (const atom_type& a : at) {
    // Must be the same test that sets any_aniso above, which guarantees this loop at least one
    // row.
    if (a.thermal_type != "aniso") continue;
    adp6 uu{}, ss{};
    u_values(a, cell, uu, ss);
    std::string row = " " + std::string(trim_right(a.label));
    // The stored order is 11, 22, 33, 12, 13, 23, as in the header; the equivalent U above relies
    // on the first three being the diagonal.
    for (int k = 0; k < 6; ++k) row += " " + vs(uu[k], ss[k]);
    row += "  " + fixed(a.scatt_symbol, 4);
    t.line(cut(trim_right(row), row_length));
  }
}

// Ends a submission with section 10, all placeholders, and with closing notes that are comments to
// a CIF reader.
void geometry_and_trailer(cif_text& t) {
  t.blank();
  t.line("# Note: if the displacement parameters were refined anisotropically");
  t.line("# the U matrices should be given as for single-crystal studies.");
  t.blank();
  t.separator();
  t.blank();
  t.line("# 10. MOLECULAR GEOMETRY");
  t.blank();
  t.item("_geom_special_details", 37);
  t.blank();
  // Builds a placeholder row of n values: qrow(3, "    ") gives four blanks and then "?   ?   ?".
  // n must equal the number of names in the loop just written, for example 3 + 3 + 1 + 1 = 8 for
  // the angles.
  auto qrow = [](int n, std::string_view indent) {
    std::string r(indent);
    for (int i = 0; i < n; ++i) r += i ? "   ?" : "?";
    return r;
  };
  t.loop({"_geom_bond_atom_site_label_1", "_geom_bond_atom_site_label_2", "_geom_bond_site_symmetry_1",
          "_geom_bond_site_symmetry_2", "_geom_bond_distance", "_geom_bond_publ_flag"});
  t.line(qrow(6, "    "));
  t.blank();
  t.loop({"_geom_contact_atom_site_label_1", "_geom_contact_atom_site_label_2", "_geom_contact_distance",
          "_geom_contact_site_symmetry_1", "_geom_contact_site_symmetry_2", "_geom_contact_publ_flag"});
  t.line(qrow(6, "    "));
  t.blank();
  t.loop({"_geom_angle_atom_site_label_1", "_geom_angle_atom_site_label_2", "_geom_angle_atom_site_label_3",
          "_geom_angle_site_symmetry_1", "_geom_angle_site_symmetry_2", "_geom_angle_site_symmetry_3",
          "_geom_angle", "_geom_angle_publ_flag"},
         false);
  t.line(qrow(8, ""));
  t.blank();
  t.loop({"_geom_torsion_atom_site_label_1", "_geom_torsion_atom_site_label_2", "_geom_torsion_atom_site_label_3",
          "_geom_torsion_atom_site_label_4", "_geom_torsion_site_symmetry_1", "_geom_torsion_site_symmetry_2",
          "_geom_torsion_site_symmetry_3", "_geom_torsion_site_symmetry_4", "_geom_torsion",
          "_geom_torsion_publ_flag"},
         false);
  t.line(qrow(10, ""));
  t.blank();
  t.loop({"_geom_hbond_atom_site_label_D", "_geom_hbond_atom_site_label_H", "_geom_hbond_atom_site_label_A",
          "_geom_hbond_site_symmetry_D", "_geom_hbond_site_symmetry_H", "_geom_hbond_site_symmetry_A",
          "_geom_hbond_distance_DH", "_geom_hbond_distance_HA", "_geom_hbond_distance_DA", "_geom_hbond_angle_DHA",
          "_geom_hbond_publ_flag"},
         false);
  t.line(qrow(11, ""));
  t.blank();
  t.separator();
  t.blank();
  t.separator();
  t.line("# Additional structures (last six sections and associated data_? identifiers)");
  t.line("# may be added at this point.");
  t.separator();
  t.blank();
  t.line("# The following lines are used to test the character set of files sent by");
  t.line("# network email or other means. They are not part of the CIF data set.");
  // This line and the next begin with "#", so a CIF reader skips them whatever characters follow.
  // In the next one the backslashes before the quote and the backslash are C++ escapes and do not
  // reach the file.
  t.line("# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  t.line("# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ");
}

}  // namespace

// Returns the lines without touching a file, so the text can be had without writing it. Forms 0
// and 1 share most sections; the tests on form slot the single-crystal or powder parts in between,
// and moving a call moves its items under another heading.
std::vector<std::string> cif_template_lines(int32_t form, std::string_view code, const cell_type& cell,
                                            const space_group_type& spg, const atom_list_type& atoms) {
  cif_text t;
  const bool submission = form <= 1;
  if (form == 0) {
    t.line(std::string(78, '#'));
    t.line("###    CIF submission form for molecular structure report (Acta Cryst. C)  ###");
    t.line(std::string(78, '#'));
    t.blank();
    t.separator();
    // Opens a data block of its own for sections 1 to 4; the data_ line written further down
    // starts the block of the structure.
    t.line("data_global");
    t.separator();
    t.blank();
  }
  if (form >= 2) {
    t.line(std::string(66, '#'));
    t.line("###    CIF file from VorxLib, contains only structural data    ###");
    t.line(std::string(66, '#'));
  }
  if (submission) banner_and_sections_1_to_4(t);
  t.blank();
  // A blank code leaves "data_?", the line the notes of the submission form ask the user to
  // complete. Otherwise trailing blanks are dropped: "abc  " gives "data_abc".
  t.line(len_trim(code) == 0 ? std::string("data_?") : "data_" + std::string(trim_right(code)));
  t.blank();
  if (submission) chemical_data(t);
  symmetry_and_cell(t, form, cell, spg);
  if (submission) {
    // These items still belong to section 6 and follow the volume; the structural form leaves them
    // out.
    t.items({"_cell_formula_units_Z", "_cell_measurement_temperature"}, 37);
    t.text_field("_cell_special_details");
  }
  if (form == 0) crystal_measurement(t);
  if (form == 1) powder_specimen(t);
  if (submission) absorption_and_section_7(t);
  if (form == 1) powder_equipment(t);
  if (submission) radiation(t);
  if (form == 1) powder_scan(t);
  if (form == 0) reflections_and_standards(t);
  if (form == 1) powder_measurement(t);
  if (submission) section_8(t);
  if (form == 1) powder_fitting(t);
  if (form == 0) {
    t.blank();
    t.items({"_reflns_number_total", "_reflns_number_gt", "_reflns_threshold_expression"}, 37);
  }
  if (form == 1) powder_refinement(t);
  if (submission) least_squares(t);
  // Outside every test on form: together with the data_ line and symmetry_and_cell this is the
  // whole body of the structural form.
  atom_sites(t, cell, spg, atoms);
  if (submission) geometry_and_trailer(t);
  return t.lines();
}

// Returns nothing, so a caller learns of a failure from err_form and its message. Nothing in this
// body clears the pair, so clear it beforehand if it is to speak for this write alone.
void write_cif_template(std::string_view filename, int32_t form, std::string_view code, const cell_type& cell,
                        const space_group_type& spg, const atom_list_type& atoms) {
  const std::string name(trim_right(filename));
  // A file open elsewhere in the program is closed first, so that what it
  // still holds unwritten does not come after the new text.
  if (const int32_t open = unit_of_file(name); open > 0) close_unit(open);
  // Written whole or not at all: an older file of the name stays.
  const file_write_status st = write_whole_file(name, cif_template_lines(form, code, cell, spg, atoms));
  // The failed step picks the wording: creating the file counts as an opening error, any other
  // step as a writing error.
  if (!st.ok())
    raise_error(err_form, err_form_mess,
                (st.step == write_step::create ? " => Error opening the CIF file: " : " => Error writing the CIF file: ") +
                    name);
}

}  // namespace vorx
