// vorx/formats/formats_detail.hpp: pieces the readers of vorx_io_formats
// share and nobody else calls.
#ifndef VORX_FORMATS_FORMATS_DETAIL_HPP
#define VORX_FORMATS_FORMATS_DETAIL_HPP

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorx {
struct atom_list_type;
struct file_list_type;
struct space_group_type;
struct set_spacegroup_options;
}

namespace vorx::detail {

// The lines a structure reader works on, cut to `length` characters (0:
// whole): those of a filled list, else the file's (an empty list given
// receives them). A missing or empty file sets err_form and gives false.
bool structure_lines(std::string_view filename, file_list_type* list, std::vector<std::string>& work,
                     int32_t& count, std::size_t length);

// Where the phases of a PCR file begin: the number of phases the file
// announces and the first line (1-based) of each located, at most
// max_phases of them.
struct pcr_phases {
  enum class status { ok, no_phase_info, locating_failed };
  status result = status::ok;
  int32_t announced = 0;
  std::vector<int32_t> starts;
};

// The chemical symbol a type or label word begins with: its first character
// upper-cased, followed by its second lower-cased unless that is a digit or a
// charge sign (Fe3+ gives Fe, O2- gives O, CA1 gives Ca).
std::string chem_symbol_from(std::string_view word);

pcr_phases find_pcr_phases(std::span<const std::string> lines, std::size_t max_phases);

// The values of one CIF line: blank-separated, a value that begins with a
// quote running to the same quote followed by a blank or the line's end (so
// 'x, y, z' is one value and O'Neil stays whole). A "#" that begins a value
// starts a comment, which ends the line; comment_at receives its position
// (npos when there is none).
// quoted, when given, tells for each value whether it was written in quotes.
std::vector<std::string> cif_values(std::string_view line, std::size_t* comment_at = nullptr,
                                    std::vector<bool>* quoted = nullptr);

// One data item of a block read by the CIF 1.1 grammar: the data name is
// the first value of its line (compared without case, whole), and the item's
// value the next value, on that line or, when nothing follows the name, on
// the next line that holds one (comment lines passed over; a text field
// gives its first line). A data name, loop_ or data_ in its place means the
// item has no value. rest_of_line holds the values after the name on the
// name's line; quoted whether the value was written in quotes.
struct cif_item_type {
  bool found = false;
  int32_t line = 0;  // the name's line
  std::string value;
  bool quoted = false;
  std::vector<std::string> rest_of_line;
};
cif_item_type cif_item(std::span<const std::string> lines, int32_t first, int32_t last, std::string_view name);

// The loop of a block that holds the data name `name`, read by the CIF 1.1
// grammar: the data names that follow "loop_" (lower-cased) and the values
// after them, one stream across lines, up to the next data name, loop_,
// data_ or save_, or the block's end; a text field is one value, "#" begins
// a comment. Row r of the loop is values[r * names.size() ...]. found is
// false when no loop of the block holds the name (it may stand alone).
struct cif_loop_type {
  bool found = false;
  int32_t line = 0;  // the "loop_" line
  std::vector<std::string> names;
  std::vector<std::string> values;
  std::vector<int32_t> value_lines;  // the line of each value
  // The column (from 0) of a data name, compared without case; -1 when the
  // loop does not hold it.
  int32_t column(std::string_view name) const;
  bool whole_rows() const { return !names.empty() && values.size() % names.size() == 0; }
  std::size_t rows() const { return names.empty() ? 0 : values.size() / names.size(); }
};
cif_loop_type cif_loop(std::span<const std::string> lines, int32_t first, int32_t last, std::string_view name);

// Each data name of the block that stands in it more than once (as an item
// or in a loop header), lower-cased, with its count; names compared without
// case, in the order of their first appearance.
std::vector<std::pair<std::string, int32_t>> cif_repeated_names(std::span<const std::string> lines, int32_t first,
                                                               int32_t last);

// The lines as the CIF readers search them: every line of a ";" text field
// and every line that is only a comment becomes "#" (a line all readers pass
// over), and comments after values are cut off; other lines are kept. A data
// name quoted in a text field or commented out is then not taken for the
// item, and "loop_ # atoms" is a loop_ line.
std::vector<std::string> cif_visible_lines(std::span<const std::string> lines);

// The operators of a list, read and taken modulo the lattice, counted once
// each; 0 when one of them does not read as an operator. A list that is a
// group has as many as the group has elements.
int32_t distinct_operators(std::span<const std::string> ops);

// read_file_atomlist, which also tells each atom it leaves out: the line
// (from 1) and the reason, when left_out is given.
void read_atom_lines(std::span<const std::string> lines, int32_t first, int32_t last, atom_list_type& atoms,
                     std::vector<std::pair<int32_t, std::string>>* left_out);

// A note beside success (warn_form): what a reader took that the file did
// not say plainly. Notes of one reading are joined, the first kept first.
void note_form(std::string_view why);

// A count the number readers gave as a real, as an integer when it lies in
// lo..hi; false for anything else (infinite, NaN, out of range), which a
// plain conversion would turn into undefined behaviour.
bool count_in_range(float v, int32_t lo, int32_t hi, int32_t& count);

// set_spacegroup, with the builder's refusal passed on as the reader's own
// error (err_form): a text that is no group must not read as some group.
// `source` names what the group was built from in the message ("'P 21/q'",
// "the SYMM lines"). The builder's own pair is left as it set it.
bool build_spacegroup(std::string_view text, space_group_type& spg, const set_spacegroup_options& options,
                      std::string_view source);
// The message of that refusal, raised from the builder's pair as it stands.
void spacegroup_refused(std::string_view source);

}  // namespace vorx::detail

#endif
