// vorx/formats/io_formats.hpp: the crystal-structure files of the library:
// the keyword file (.kxl) with its crystal part, atoms and job block, CIF
// items and structures, and their writers. The line lists and the module's
// error pair live in file_list.hpp, included here.
//
// Sources by topic:
//   structure_split.cpp  the dispatcher over the format readers
//   kxl_crystal.cpp      keyword file: cell, space group, phases, item readers
//   kxl_atoms.cpp        keyword-file atom and anisotropic lines
//   job_info.cpp         the job block
//   kxl_writers.cpp      keyword-file writers
//   cif_items.cpp        CIF data items and the one-line CELL record
//   cif_reader.cpp       CIF structures and atom loops
//   cif_writer.cpp       CIF files
//
// Conventions of the whole header:
// - A block of lines is a span of texts and 1-based first and last line
//   numbers, both inclusive; the last is capped at the span's size.
// - Texts are std::string without enforced padding (fixed_text.hpp); a
//   field's declared length is the length it is cut to.
// - Failures go through err_form / err_form_mess; which routine clears the
//   pair on entry is said with each routine. Errors of the cell and
//   space-group constructors stay in their own modules' pairs.
#ifndef VORX_FORMATS_IO_FORMATS_HPP
#define VORX_FORMATS_IO_FORMATS_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// Records of other modules that only pass through here by reference.
struct molecular_crystal_type;    // vorx/molecules/molecular_crystals.hpp
struct diffraction_pattern_type;  // vorx/powder/diffraction_patterns.hpp
struct point_list_type;           // vorx/geometry/point_lists.hpp
struct findfmt_state;             // vorx/text_math/string_utilities.hpp

// ---------------------------------------------------------------------------
// Job block
// ---------------------------------------------------------------------------

struct interval_type {
  float lower = 0.0f;
  float upper = 0.0f;
};

inline constexpr std::size_t job_title_length = 120;
inline constexpr std::size_t job_pattern_type_length = 16;
inline constexpr std::size_t job_phase_name_length = 128;
inline constexpr std::size_t job_command_length = 128;

// The job to be done with a structure: title, diffraction patterns with
// their ranges, phase names and free command lines. Per-pattern vectors hold
// pattern_count entries, phase_names phase_count, command_lines
// command_count (empty when there is none). The initial state has no
// entries and zero counts.
struct job_info_type {
  std::string title;
  int32_t phase_count = 0;
  int32_t pattern_count = 0;
  int32_t command_count = 0;
  std::vector<std::string> pattern_types;
  std::vector<std::string> phase_names;
  std::vector<std::string> command_lines;
  std::vector<interval_type> stl_ranges;        // sin(theta)/lambda, 1/angstrom
  std::vector<interval_type> q_ranges;          // 4 pi sin(theta)/lambda
  std::vector<interval_type> d_ranges;          // angstrom
  std::vector<interval_type> two_theta_ranges;  // degrees
  std::vector<interval_type> energy_ranges;
  std::vector<interval_type> tof_ranges;
  std::vector<interval_type> wavelengths;  // lower: lambda1, upper: lambda2
  std::vector<float> wavelength_ratios;
  std::vector<float> d_conversion_1;
  std::vector<float> d_conversion_2;
};

// The job block of lines first..last. Reports nothing through err_form: a
// pattern line the free-format decoder cannot read stops the block there,
// with the decoder's ierr_fmt in fs telling why.
void get_job_info(std::span<const std::string> lines, int32_t first, int32_t last, job_info_type& job,
                  findfmt_state& fs);
void get_job_info(std::span<const std::string> lines, int32_t first, int32_t last, job_info_type& job);

// ---------------------------------------------------------------------------
// Dispatcher
// ---------------------------------------------------------------------------

// Lines the structure readers see: longer lines are cut here.
inline constexpr std::size_t structure_line_length = 132;

// Reads a structure file once into lines of 132 characters and hands them
// to the reader of the format. Optional arguments:
// - mode: the format, by its first three characters without case: "cif",
//   "pcr", "shx"; anything else, or none, is the keyword file;
// - phase: the phase of a keyword file, CIF or PCR file (default 1);
// - job_info: the job block, filled by the keyword-file reader only;
// - file_list: lines already in memory (the file is then not read), or an
//   empty list that receives the file's lines cut to 132 characters;
// - frame: the Cartesian frame code of the cell.
// The space group and atoms (and the job block) are reset on entry, the
// cell is not. Clears err_form and warn_form; success is err_form false,
// with warn_form telling what was taken that the file does not give.
void readn_set_xtal_structure_split(std::string_view filename, cell_type& cell, space_group_type& space_group,
                                    atom_list_type& atoms, std::optional<std::string_view> mode = std::nullopt,
                                    std::optional<int32_t> phase = std::nullopt, job_info_type* job_info = nullptr,
                                    file_list_type* file_list = nullptr,
                                    std::optional<std::string_view> frame = std::nullopt);

// The format readers behind the dispatcher: count lines of 132 characters,
// the phase a data block (CIF, PCR) or none (SHELX). They leave err_form as
// their callers cleared it unless they fail; a space-group text the builder
// refuses is such a failure. The CIF reader builds the group from the
// block's own operators when they form one (the symbol then only names it),
// else from the symbol, and says in warn_form when the two disagree.
// Every reader refuses a cell that is no cell (a length outside 0.01 to
// 100000 A, an angle outside 0 to 180 degrees, angles that close no
// volume), and notes in warn_form what it reads leniently: a CIF cell item
// that is no number, a SHELX file without SFAC line, an SFAC number beyond
// the elements listed, a LATT code that names no lattice, a PCR phase whose
// atom count is negative or larger than its list. The SHELX reader refuses
// an SFAC line that names no element and an atom whose SFAC number is no
// place of the element table (1 to 15).
void readn_set_xtal_cif(std::span<const std::string> lines, int32_t count, cell_type& cell,
                        space_group_type& space_group, atom_list_type& atoms,
                        std::optional<std::string_view> frame = std::nullopt,
                        std::optional<int32_t> phase = std::nullopt);
void readn_set_xtal_pcr(std::span<const std::string> lines, int32_t count, cell_type& cell,
                        space_group_type& space_group, atom_list_type& atoms,
                        std::optional<std::string_view> frame = std::nullopt,
                        std::optional<int32_t> phase = std::nullopt);
void readn_set_xtal_shx(std::span<const std::string> lines, int32_t count, cell_type& cell,
                        space_group_type& space_group, atom_list_type& atoms,
                        std::optional<std::string_view> frame = std::nullopt);

// Why six values a, b, c, alpha, beta, gamma are no cell, empty when they
// are one: the lengths from 0.01 to 100000 angstrom (beyond, the metric and
// the volume overflow or vanish in single precision; no crystal comes near),
// the angles strictly between 0 and 180 degrees and closing a cell of
// positive volume, all finite. Every structure reader and the keyword
// file's cell refuse such a cell with this reason, and so may any other
// reader of cell constants, so that one cell reads alike everywhere.
std::string cell_parameters_fault(const std::array<float, 6>& constants);
std::string cell_parameters_fault(const vec3f& lengths, const vec3f& angles);

// ---------------------------------------------------------------------------
// Keyword file: crystal part
// ---------------------------------------------------------------------------

inline constexpr int32_t kxl_max_phases = 20;
inline constexpr int32_t kxl_max_operators = 192;
inline constexpr std::size_t kxl_operator_length = 40;
inline constexpr std::size_t kxl_spg_length = 20;

// The structure of phase `phase` (1..20, default 1) of count lines: cell,
// space group (symbol, generators or operator list) and atoms, each atom
// completed with its multiplicity, default occupancy and betas. The job
// block of the phase's lines goes to job_info when given. The space group,
// atoms and job block are reset on entry and warn_form cleared; err_form
// tells the result, warn_form the atom lines left out because they do not
// read (the last atom line failing fails the reading).
void readn_set_xtal_kxl(std::span<const std::string> lines, int32_t count, cell_type& cell,
                        space_group_type& space_group, atom_list_type& atoms,
                        std::optional<std::string_view> frame = std::nullopt,
                        std::optional<int32_t> phase = std::nullopt, job_info_type* job_info = nullptr);

// The item readers below clear err_form on entry.

// "cell": six values with optional uncertainties into the cell (frame code
// as the cell constructor takes it, "A" by default).
void read_file_cellt(std::span<const std::string> lines, int32_t first, int32_t last, cell_type& cell,
                     std::optional<std::string_view> frame = std::nullopt);
// "cell": six plain numbers a, b, c, alpha, beta, gamma.
void read_file_cellc(std::span<const std::string> lines, int32_t first, int32_t last,
                     std::array<float, 6>& constants);
// The space-group text of "spgr" (or "subg" when subgroup is true), else
// "spaceg", else "shub", cut to symbol_length characters.
void read_file_spg(std::span<const std::string> lines, int32_t first, int32_t last, std::string& symbol,
                   bool subgroup = false, std::size_t symbol_length = kxl_spg_length);
// "wave": lambda1, lambda2 and their intensity ratio (defaults 1.54056).
void read_file_lambda(std::span<const std::string> lines, int32_t first, int32_t last, float& lambda1,
                      float& lambda2, float& ratio);
// "rngsl": the sin(theta)/lambda range (defaults 0 and 1).
void read_file_rngsintl(std::span<const std::string> lines, int32_t first, int32_t last, float& minimum,
                        float& maximum);
// "trans": a matrix (row by row) and an origin shift as twelve numbers, or
// a text such as a+b,-a+b,c;1/2,0,0.
void read_file_transf(std::span<const std::string> lines, int32_t first, int32_t last, mat3f& matrix,
                      vec3f& origin);

// The atom lines of the block as points: label, tag 0 and position; lines
// that do not read as atoms are left out. err_form is what the last atom
// line left.
void read_file_pointlist(std::span<const std::string> lines, int32_t first, int32_t last, point_list_type& points);

// ---------------------------------------------------------------------------
// Keyword-file atoms
// ---------------------------------------------------------------------------

// One atom line:
//   atom label type x y z [Biso [occ [moment [charge ...]]]] [Moment: mx my mz] [# info]
// Clears err_form and resets the atom on entry.
void read_atom(std::string_view line, atom_type& atom);
// The anisotropic line after an atom line; u_type is "u_ij", "b_ij" or
// "beta". Clears err_form on entry.
void read_uvals(std::string_view line, atom_type& atom, std::string_view u_type);
// Every atom line of lines first..last, each with the anisotropic line that
// follows it (looked for up to the end of the whole span, not the block).
// A failing atom is left out; err_form is what the last atom line left.
// natoms becomes the number of atoms read.
void read_file_atomlist(std::span<const std::string> lines, int32_t first, int32_t last, atom_list_type& atoms);

// ---------------------------------------------------------------------------
// CIF items
// ---------------------------------------------------------------------------
//
// Each reader looks its data name up in the block first..last (first moves
// to the line found), fills only its own outputs and reports nothing: an
// absent or unreadable item leaves its default.

// The six cell values (default 1, 1, 1, 90, 90, 90) and their uncertainties;
// read, when given, tells which of the six the block gave as a number.
void read_cif_cell(std::span<const std::string> lines, int32_t& first, int32_t last, std::array<float, 6>& vcell,
                   std::array<float, 6>* std_cell = nullptr, std::array<bool, 6>* read = nullptr);
// Quoted Hermann-Mauguin symbol, its setting suffix normalised (":R",
// ":1"); blank when absent or unquoted.
void read_cif_hm(std::span<const std::string> lines, int32_t& first, int32_t last, std::string& spgr,
                 std::size_t length = 20);
void read_cif_hall(std::span<const std::string> lines, int32_t& first, int32_t last, std::string& hall,
                   std::size_t length = 20);
// The operator texts of the symmetry item: its column of a loop (beside a
// site number or not), or outside a loop its value and the values of the
// lines after it up to the next data name; quoted or not, blank lines, text
// fields and comments passed over; n_oper of them (no more than op_symb
// holds). first becomes the line after the last operator's line.
void read_cif_symm(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& n_oper,
                   std::span<std::string> op_symb, std::size_t length = 60);
void read_cif_title(std::span<const std::string> lines, int32_t& first, int32_t last, std::string& title);
void read_cif_chemicalname(std::span<const std::string> lines, int32_t& first, int32_t last, std::string& name);
// The formula sum: element symbols and, when n_elem is given, their counts.
void read_cif_cont(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& n_elem_type,
                   std::span<std::string> elem_type, std::span<float> n_elem = {});
void read_cif_lambda(std::span<const std::string> lines, int32_t& first, int32_t last, float& lambda);
// Pressure in GPa (the file gives kPa) and its uncertainty.
void read_cif_pressure(std::span<const std::string> lines, int32_t& first, int32_t last, float& p, float& cp);
void read_cif_temp(std::span<const std::string> lines, int32_t& first, int32_t last, float& t, float& ct);
void read_cif_z(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& z);
// A line "CELL a b c alpha beta gamma"; the line loses its first word.
// Clears err_form; sets it when the keyword or the six numbers are wrong.
void read_cell(std::string& line, std::array<float, 6>& vcell);

// The atom loops of a CIF block: atoms read (n_atom of them) into the list.
// Names inside text fields and comments are not seen.
void read_cif_atom(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& n_atom,
                   atom_list_type& atoms);

// ---------------------------------------------------------------------------
// Phases of CIF and PCR files
// ---------------------------------------------------------------------------
//
// The file is opened by name. Outputs: the number of phases, a name and a
// line range (first, last; 1-based) for each, no more than the arrays hold.
// Clear err_form on entry and report through it.

// By the extension: "CIF" or "PCR", any case.
void get_phases_file(std::string_view filename, int32_t& n_ph, std::span<std::string> names,
                     std::span<std::array<int32_t, 2>> ranges);
// One phase per "data_" block (not "data_global"); no block is no error.
void get_nphases_ciffile(std::string_view filename, int32_t& n_ph, std::span<std::string> names,
                         std::span<std::array<int32_t, 2>> ranges);
// One phase per "Data for PHASE" group, as many as the file announces.
void get_nphases_pcrfile(std::string_view filename, int32_t& n_ph, std::span<std::string> names,
                         std::span<std::array<int32_t, 2>> ranges);

// ---------------------------------------------------------------------------
// SHELX files
// ---------------------------------------------------------------------------
//
// Instructions are searched from a running start line (first, moved to the
// line found), so they must come in the order CELL, ZERR, LATT, SYMM, SFAC,
// FVAR, atoms. The structure reader works on the records as SHELX reads
// them (80 columns, "!" comments dropped, "=" continuations joined) and
// refuses, through err_form, a file without a usable CELL line, SYMM and
// LATT lines that make no group, an occupancy code naming a free variable
// that no FVAR gives, and a riding atom with nothing to ride on.

// CELL (lambda and six parameters) and ZERR (Z and six deviations).
void read_shx_cell(std::span<const std::string> lines, int32_t& first, int32_t last, std::array<float, 6>& cell_values,
                   std::array<float, 6>* std_values = nullptr, float* lambda = nullptr, int32_t* z = nullptr);
// LATT: 1 when absent.
void read_shx_latt(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& lattice_code);
// Every SYMM text; first ends after the last one (line 1 when none).
void read_shx_symm(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& operator_count,
                   std::span<std::string> operator_texts);
// SFAC element names (2 characters) and, when unit_counts is given, UNIT.
void read_shx_cont(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& element_count,
                   std::span<std::string> element_names, std::span<float> unit_counts = {});
// FVAR: the free variables (1.0 and a count of 1 when absent); further FVAR
// lines continue the numbering, and first ends on the last of them.
void read_shx_fvar(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& fvar_count,
                   std::span<float> fvar);
void read_shx_titl(std::span<const std::string> lines, int32_t& first, int32_t last, std::string& title);
// The atom lines of first..last, their codes decoded with the free
// variables; elem_atm are the SFAC names. Instruction lines and the Q peaks
// of a result file are no atoms, and the scan ends at HKLF or END. An
// anisotropic atom is one record of twelve words, however its "=" split it.
// Sets err_form (the atoms are kept) for an occupancy code naming a free
// variable beyond fvar_count and for a riding atom with no non-hydrogen atom
// before it.
void read_shx_atom(std::span<const std::string> lines, int32_t first, int32_t last, int32_t fvar_count,
                   std::span<const float> fvar, std::span<const std::string> elem_atm, const cell_type& cell,
                   atom_list_type& atoms);

// A starting instruction file: code 0 a Patterson start, 1 direct methods,
// 2 a refinement block with the atoms at fixed occupancies, other values
// neither. A group whose inversion centre lies off the origin gets an error
// line after ZERR and nothing more. The file is replaced; err_form only when
// it cannot be opened or written.
void write_shx_template(std::string_view filename, int32_t code, std::string_view title, float lambda, int32_t z,
                        const cell_type& cell, const space_group_type& spg, const atom_list_type& atoms);
// The lines write_shx_template writes.
std::vector<std::string> shx_template_lines(int32_t code, std::string_view title, float lambda, int32_t z,
                                            const cell_type& cell, const space_group_type& spg,
                                            const atom_list_type& atoms);

// ---------------------------------------------------------------------------
// Molecular crystals
// ---------------------------------------------------------------------------

// The molecular-crystal counterpart of readn_set_xtal_structure_split: cell,
// group and free atoms by the format's reader and, from a keyword file, the
// molecules of the phase. Resets molcrys (and job_info); clears err_form.
void readn_set_xtal_structure_molcr(std::string_view filename, molecular_crystal_type& molcrys,
                                    std::optional<std::string_view> mode = std::nullopt,
                                    std::optional<int32_t> phase = std::nullopt, job_info_type* job_info = nullptr,
                                    file_list_type* file_list = nullptr,
                                    std::optional<std::string_view> frame = std::nullopt);
// The molecule blocks of one phase of a keyword file, each placed by an
// XYZ_FRAME line that follows it; molcrys.cell must be set.
void readn_set_xtal_kxl_molec(std::span<const std::string> lines, int32_t nlines, molecular_crystal_type& molcrys,
                              std::optional<int32_t> phase = std::nullopt);

// ---------------------------------------------------------------------------
// Keyword file writers
// ---------------------------------------------------------------------------
//
// Lines go to a text unit the caller opened (standard output for 6). Every
// number with a standard deviation is written as value(sd).

// TITLE (with a comment), header comment, Cell, Spgr, then the atoms.
void write_kxl_atom_list_type(int32_t unit, const cell_type& cell, const space_group_type& spg,
                              const atom_list_type& atoms, std::optional<std::string_view> comment = std::nullopt);
// The atoms: Atom lines, each with its anisotropic line and, given a cell,
// the same terms in the other convention as a comment.
void write_atoms_kxl_atm(const atom_list_type& atoms, std::optional<int32_t> unit = std::nullopt,
                         const cell_type* cell = nullptr);
// Header lines from the crystal's cell and group, then write_atoms_kxl_molx.
void write_kxl_molcrys(int32_t unit, const molecular_crystal_type& molcrys,
                       std::optional<std::string_view> comment = std::nullopt);
// The free atoms (nothing without any) and one MOLEX block per molecule.
void write_atoms_kxl_molx(const molecular_crystal_type& molcrys, std::optional<int32_t> unit = std::nullopt);
// The free atoms only ("!  No atoms ..." without any).
void write_atoms_kxl_molx_orig(const molecular_crystal_type& molcrys, std::optional<int32_t> unit = std::nullopt);

// ---------------------------------------------------------------------------
// CIF writer
// ---------------------------------------------------------------------------

// Form 0: the single-crystal submission form with the structure filled in;
// 1: its powder variant; 2: the structural data alone (3 or more: the same
// without the section 6 heading; negative: the parts common to forms 0 and
// 1). code names the data block ("data_?" when blank). The file is replaced.
// Nothing is reported unless the file cannot be opened or written (err_form).
void write_cif_template(std::string_view filename, int32_t form, std::string_view code, const cell_type& cell,
                        const space_group_type& spg, const atom_list_type& atoms);
// The lines write_cif_template writes.
std::vector<std::string> cif_template_lines(int32_t form, std::string_view code, const cell_type& cell,
                                            const space_group_type& spg, const atom_list_type& atoms);

// The "data_profile" block of a powder pattern: placeholders of instrument
// and specimen, the radiation, the four agreement factors when given (R_p,
// R_wp, R_exp, chi2) and the intensities of every point whose status is not
// 0. The pattern record has no zero shift of its own: it is an argument here.
// A file already open in the program gets the block appended on its unit;
// otherwise the file is created. The file is left open afterwards, so that
// further blocks can follow: its unit is unit_of_file(filename). err_form
// only when the file cannot be opened or written.
void write_cif_powder_profile(std::string_view filename, const diffraction_pattern_type& pattern,
                              const std::array<float, 4>* r_factors = nullptr, float zero_shift = 0.0f);
// The lines of that block; date_time is the "#   Date: ...  Time: ..."
// text of the stamp (blank: the local clock now).
std::vector<std::string> cif_powder_profile_lines(const diffraction_pattern_type& pattern,
                                                  const std::array<float, 4>* r_factors, float zero_shift,
                                                  std::string_view date_time);

}  // namespace vorx

#endif
