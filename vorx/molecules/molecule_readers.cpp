// vorx/molecules/molecule_readers.cpp: the molecule block of a keyword file
// (from lines held in memory or from an open file) and the free-atom block.
#include <algorithm>
#include <array>
#include <functional>

#include "vorx/molecules/molecule_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

using molecule_detail::fail;

constexpr std::size_t line_width = 150;


// A line of a block as the readers see it: left-adjusted, 150 characters.
std::string block_line(std::string_view raw, bool adjust_first) {
  // The order of cutting and adjusting matters for indented lines. With 10 leading blanks and 145
  // characters of text, adjusting first keeps all 145, while cutting first leaves 140. Lines in
  // memory take the first way, records from a file the second.
  if (adjust_first) {
    std::string l = left_adjusted(raw);
    return std::string(trim_right(std::string_view(l).substr(0, std::min(line_width, l.size()))));
  }
  return std::string(trim_right(left_adjusted(raw.substr(0, std::min(line_width, raw.size())))));
}

std::string without_comment(std::string_view line) {
  // Everything from the first '!' on is dropped, so a line that begins with one becomes empty.
  std::size_t bang = line.find('!');
  return std::string(trim_right(bang == std::string_view::npos ? line : line.substr(0, bang)));
}

bool starts_with_upper(std::string_view line, std::string_view key) {
  // The key must be given in capitals. A line shorter than the key does not match.
  return u_case(line.substr(0, std::min(line.size(), key.size()))) == key;
}

// The numbers of a text (getnum), at most cap of them stored but every one
// counted up to the cap, so a list too long for its line still shows as such.
struct numbers {
  std::array<float, 64> r{};
  std::array<int32_t, 64> i{};
  int32_t n = 0;
};

numbers numbers_of(std::string_view text) {
  numbers v;
  getnum(text, v.r, v.i, v.n);
  return v;
}

// The next line of the block for the molecule reader: comment lines are
// skipped, blank lines are not; false when the lines have run out.
using next_line_fn = std::function<bool(std::string&)>;

std::string trimmed_name(const molecule_type& m) { return std::string(trim_right(m.name)); }

// Everything after the instruction line has been found.
void read_molecule_block(const std::string& instruction, const next_line_fn& next, molecule_type& molecule,
                         bool file_mode) {
  // Both keywords begin with MOLE, which is all the callers look for; the X decides whether
  // position, angles and tensors come before the atoms.
  const bool molex = starts_with_upper(instruction, "MOLEX");
  const std::string line = without_comment(instruction);
  std::array<std::string, 10> words;
  int32_t nw = 0;
  getword(line, words, nw, 20);
  // Keyword, atom count, name and coordinate type must make exactly four words, so a molecule name
  // cannot contain blanks.
  if (nw != 4) {
    fail(file_mode ? "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found in file! "
                   : "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! ");
    return;
  }
  int32_t natoms = 0;
  if (read_list(words[1], {natoms}) != 0 || natoms < 1) {
    fail("Error reading the number of atoms in a molecule: " + line);
    return;
  }
  // This resets the whole record and gives the per-atom arrays their size, so it has to come
  // before the name and type are set and before atoms are stored by index.
  init_molecule(molecule, natoms);
  molecule.name = cut(words[2], molecule_name_length);
  switch (words[3].empty() ? ' ' : words[3][0]) {
    case 'C': case 'c': molecule.coordinates_type = "C"; break;
    case 'F': case 'f': molecule.coordinates_type = "F"; break;
    case 'S': case 's': molecule.coordinates_type = "S"; break;
    case 'Z': case 'z': molecule.coordinates_type = "Z"; break;
    default: fail("Coordinates Type for Molecule Unknown! "); return;
  }

  std::string text;
  // Blank lines are handed on as empty text, so one placed where numbers are due fails the count
  // in fixed_numbers instead of being skipped.
  auto next_text = [&]() {
    if (!next(text)) {
      fail("Error reading Molecule information! ");
      return false;
    }
    text = without_comment(text);
    return true;
  };
  // A line of exactly `want` numbers into dst; false after reporting `why`.
  auto fixed_numbers = [&](std::span<float> dst, std::string_view why) {
    if (!next_text()) return false;
    numbers v = numbers_of(text);
    if (v.n != static_cast<int32_t>(dst.size())) {
      fail(std::string(why) + trimmed_name(molecule));
      return false;
    }
    std::copy_n(v.r.begin(), dst.size(), dst.begin());
    return true;
  };

  if (molex) {
    const std::string position_why = "Error reading the position and angles of the molecule: ";
    if (!next_text()) return;
    getword(text, words, nw, 20);
    // Eight words: three for the centre, three angles, the kind of angles and the TLS flags.
    if (nw != 8) {
      fail(position_why + trimmed_name(molecule));
      return;
    }
    // The words are joined again with blanks and read as one list; a count other than three means
    // that some word was not a single number.
    numbers c = numbers_of(words[0] + "   " + words[1] + "   " + words[2]);
    numbers o = numbers_of(words[3] + "   " + words[4] + "   " + words[5]);
    if (c.n != 3 || o.n != 3) {
      fail(position_why + trimmed_name(molecule));
      return;
    }
    for (int k = 0; k < 3; ++k) {
      molecule.centre[k] = c.r[static_cast<std::size_t>(k)];
      molecule.orient[k] = o.r[static_cast<std::size_t>(k)];
    }
    const std::string kind = u_case(words[6]);
    // Anything that does not begin with E is taken as polar angles.
    molecule.orient_type = !kind.empty() && kind[0] == 'E' ? "E" : "P";
    molecule.tls_flags = u_case(words[7]).substr(0, std::min<std::size_t>(3, words[7].size()));
    std::array<float, 6> codes{};
    if (!fixed_numbers(codes, position_why)) return;
    for (int k = 0; k < 3; ++k) {
      molecule.centre_codes[k] = codes[static_cast<std::size_t>(k)];
      molecule.orient_codes[k] = codes[static_cast<std::size_t>(k + 3)];
    }
    molecule.has_crystal_info = true;
    // The matrix is derived from the kind and angles just read. With has_euler_matrix set,
    // orientation_of returns it from then on without looking at the angles.
    set_euler_matrix(molecule.orient_type, molecule.orient[0], molecule.orient[1], molecule.orient[2],
                     molecule.euler_matrix);
    molecule.has_euler_matrix = true;
    // Each flag counts only in its own position: "TLS" reads all three tensors, but "TS" reads T
    // alone, because S is not the third character. Each tensor line is followed by its codes line,
    // in the order T, L, S.
    auto flag = [&](std::size_t pos, char c) { return pos < molecule.tls_flags.size() && molecule.tls_flags[pos] == c; };
    if (flag(0, 'T')) {
      if (!fixed_numbers(molecule.t_tensor, "Error reading the tensor T of the molecule: ")) return;
      if (!fixed_numbers(molecule.t_codes, "Error reading the codes of tensor T of the molecule: ")) return;
    }
    if (flag(1, 'L')) {
      if (!fixed_numbers(molecule.l_tensor, "Error reading the tensor L of the molecule: ")) return;
      if (!fixed_numbers(molecule.l_codes, "Error reading the codes of the tensor L of the molecule: ")) return;
    }
    if (flag(2, 'S')) {
      std::array<float, 9> s{};
      if (!fixed_numbers(s, "Error reading the tensor S of the molecule: ")) return;
      // The nine numbers are stored row by row: the fourth, at index 3, goes to (1, 0).
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) molecule.s_tensor(i, j) = s[static_cast<std::size_t>(3 * i + j)];
      if (!fixed_numbers(s, "Error reading the code of tensor S of the molecule: ")) return;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) molecule.s_codes(i, j) = s[static_cast<std::size_t>(3 * i + j)];
    }
  }

  // Assumed true until an atom's references break the rules below.
  molecule.has_zmatrix_connectivity = true;
  for (int32_t i = 1; i <= molecule.natoms; ++i) {
    const auto a = static_cast<std::size_t>(i - 1);
    if (!next_text()) return;
    std::string rest = text, label, symbol;
    // Each cutst takes the first word off rest, so only the numbers and a possible VARY remain.
    cutst(rest, nullptr, &label);
    cutst(rest, nullptr, &symbol);
    molecule.atom_label[a] = cut(label, molecule_label_length);
    molecule.atom_symbol[a] = cut(symbol, molecule_symbol_length);
    bool codes_follow = false;
    getword(rest, words, nw, 20);
    if (nw >= 1) {
      // words has ten places, so the index is capped at the last of them.
      const std::string last = u_case(words[static_cast<std::size_t>(std::min<int32_t>(nw, 10) - 1)]);
      if (last.starts_with("VARY")) {
        // VARY is cut off at the last blank so that only numbers are left for numbers_of. It also
        // announces that the next line holds this atom's refinement codes.
        std::size_t blank = std::string_view(rest).substr(0, len_trim(rest)).rfind(' ');
        if (blank == std::string_view::npos) {
          fail("Error reading Molecule information (II)! ");
          return;
        }
        rest = std::string(trim_right(std::string_view(rest).substr(0, blank)));
        codes_follow = true;
      }
    }
    // The numbers go by position: three coordinates, three references, biso, occupancy. "0.1 0.2
    // 0.3 0 0 0 1.2" sets biso to 1.2 and leaves occupancy at 1.0; to give biso, the references
    // must be written too. Missing coordinates and references are zero.
    numbers v = numbers_of(rest);
    if (v.n > 8) {
      fail("Error reading the atoms in the molecule: " + trimmed_name(molecule));
      return;
    }
    vec3f x{};
    vec3i nn{};
    for (int k = 0; k < 3 && k < v.n; ++k) x[k] = v.r[static_cast<std::size_t>(k)];
    for (int k = 3; k < 6 && k < v.n; ++k) nn[k - 3] = v.i[static_cast<std::size_t>(k)];
    molecule.coords[a] = x;
    molecule.connectivity[a] = nn;
    molecule.biso[a] = v.n >= 7 ? v.r[6] : 0.5f;
    molecule.occ[a] = v.n >= 8 ? v.r[7] : 1.0f;

    // The second atom of a Z-matrix can only refer to the first, so the reference may be left out
    // in the file.
    if (molecule.coordinates_type == "Z" && i == 2 && nn[0] == 0 && nn[1] == 0 && nn[2] == 0)
      molecule.connectivity[a][0] = 1;
    // References must point to earlier atoms. Atom 3 needs its first two and atoms from the fourth
    // on need all three: for atom 4, "3 2 1" passes and "3 2 0" does not. Only a Z-matrix fails on
    // this; the other types merely lose the has_zmatrix_connectivity flag.
    const bool r1 = nn[0] < i && nn[1] < i && nn[2] < i;
    const bool r2 = i != 3 || (nn[0] != 0 && nn[1] != 0);
    const bool r3 = i < 4 || (nn[0] != 0 && nn[1] != 0 && nn[2] != 0);
    if (!(r1 && r2 && r3)) {
      if (molecule.coordinates_type == "Z") {
        fail("The Z-matrix connectivity is wrong: " + std::string(trim_both(rest)));
        return;
      }
      molecule.has_zmatrix_connectivity = false;
    }
    molecule.coord_codes[a] = {};
    molecule.biso_code[a] = 0.0f;
    molecule.occ_code[a] = 0.0f;
    if (codes_follow) {
      const std::string why = "Error reading the refinement codes of atoms in the molecule: " + trimmed_name(molecule);
      // Calls next directly instead of next_text, so that a missing line is reported as an error
      // in the codes.
      if (!next(text)) {
        fail(why);
        return;
      }
      numbers c = numbers_of(without_comment(text));
      // Three codes are for the coordinates; five add those for biso and occupancy. Four would be
      // ambiguous and are refused.
      if (c.n != 3 && c.n != 5) {
        fail(why);
        return;
      }
      molecule.coord_codes[a] = {{c.r[0], c.r[1], c.r[2]}};
      if (c.n == 5) {
        molecule.biso_code[a] = c.r[3];
        molecule.occ_code[a] = c.r[4];
      }
    }
  }
}

}  // namespace

// Line numbers count from 1 and n_ini is moved along. After a successful read it stands on the
// last line used, so a caller looking for another molecule must go on from the next one.
void read_molecule_in_var(std::span<const std::string> lines, int32_t& n_ini, int32_t n_end, molecule_type& molecule) {
  init_molecule(molecule);
  init_err_molec();
  const auto last = std::min<int32_t>(n_end, static_cast<int32_t>(lines.size()));
  std::string instruction;
  bool found = false;
  for (; n_ini <= n_end; ++n_ini) {
    // Numbers outside the stored lines are stepped over, so a range wider than the text ends in
    // "Not found Molecule" and not in a bad index.
    if (n_ini < 1 || n_ini > last) continue;
    std::string l = block_line(lines[static_cast<std::size_t>(n_ini - 1)], true);
    if (starts_with_upper(l, "MOLE")) {
      instruction = l;
      found = true;
      break;
    }
  }
  if (!found) {
    fail("Not found Molecule");
    return;
  }
  next_line_fn next = [&](std::string& out) {
    while (true) {
      ++n_ini;
      if (n_ini > n_end || n_ini > last) {
        // When the lines run out, n_ini is put past n_end, so a caller looping up to n_end stops.
        n_ini = std::max(n_ini, n_end + 1);
        return false;
      }
      out = block_line(lines[static_cast<std::size_t>(n_ini - 1)], true);
      if (out.empty() || out[0] != '!') return true;
    }
  };
  read_molecule_block(instruction, next, molecule, false);
}

// Reads forward from the unit's current position and does not rewind, so repeated calls find
// successive molecules.
void read_molecule_in_file(int32_t unit, molecule_type& molecule) {
  init_molecule(molecule);
  init_err_molec();
  std::string raw, instruction;
  while (true) {
    if (read_record(unit, raw) != 0) {
      fail("Molecule not found in file! ");
      return;
    }
    instruction = block_line(raw, false);
    if (starts_with_upper(instruction, "MOLE")) break;
  }
  next_line_fn next = [&](std::string& out) {
    while (true) {
      if (read_record(unit, raw) != 0) return false;
      out = block_line(raw, false);
      if (out.empty() || out[0] != '!') return true;
    }
  };
  read_molecule_block(instruction, next, molecule, true);
}

// ---- free atoms

void read_free_atoms(int32_t unit, std::vector<atom_type>& atoms, int32_t& count) {
  // Finds the ATOM line, reads the number of atoms and then one line per atom, with a codes line
  // after those marked VARY. The vector can be longer than count, so callers must go by count, and
  // by err_molec to know whether all atoms were read.
  init_err_molec();
  count = 0;
  std::string line;
  auto read80 = [&](std::string& out) {
    std::string raw;
    if (read_record(unit, raw) != 0) return false;
    out = raw.substr(0, std::min<std::size_t>(80, raw.size()));
    return true;
  };
  while (true) {
    if (!read80(line)) {
      fail("Atoms Information not found in file! ");
      return;
    }
    if (starts_with_upper(left_adjusted(line), "ATOM")) break;
  }
  std::string rest = line;
  cutst(rest);
  numbers c = numbers_of(rest);
  if (c.n != 1) {
    fail("Number of Free atoms not found in file! ");
    return;
  }
  count = c.i[0];
  if (count < 1) return;
  // The vector grows when needed but never shrinks. Only the new entries get defaults; those
  // already there keep every field that is not read below.
  if (atoms.size() < static_cast<std::size_t>(count)) {
    std::size_t had = atoms.size();
    atoms.resize(static_cast<std::size_t>(count));
    for (std::size_t k = had; k < atoms.size(); ++k) init_atom_type(atoms[k]);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!read80(line)) {
      fail("Free atoms Information was incomplete ");
      return;
    }
    std::string label, symbol;
    cutst(line, nullptr, &label);
    cutst(line, nullptr, &symbol);
    label = cut(label, 6);
    symbol = cut(symbol, 4);
    // Label and symbol have been taken off by now, so letters of VARY in a label cannot be
    // mistaken for the keyword. Everything from the keyword on is dropped before the numbers are
    // read.
    std::string kept = u_case(line);
    bool refined = false;
    if (std::size_t at = kept.find("VARY"); at != std::string::npos) {
      kept.resize(at);
      refined = true;
    }
    numbers v = numbers_of(kept);
    float x = v.r[0], y = v.r[1], z = v.r[2], b = v.r[3], o = v.r[4];
    // A position counts only when complete: "0.1 0.2" gives (0, 0, 0). Without a fourth number
    // biso is 0, not the 0.5 of the molecule reader, and without a fifth the occupancy is 1.
    if (v.n < 3) x = y = z = b = 0.0f;
    if (v.n < 4) b = 0.0f;
    if (v.n < 5) o = 1.0f;
    atom_type& a = atoms[static_cast<std::size_t>(i)];
    a.label = label;
    a.chem_symbol = cut(symbol, 2);
    a.x = {{x, y, z}};
    a.biso = b;
    a.occ = o;
    if (!refined) continue;
    std::string codes;
    // Comment lines may stand between an atom and its codes. The atom lines have no such skipping,
    // so they must follow one another directly.
    while (true) {
      if (!read80(codes)) {
        fail("Error reading the refinement codes of free atoms ");
        return;
      }
      std::string adj = left_adjusted(codes);
      if (adj.empty() || adj[0] != '!') break;
    }
    numbers k = numbers_of(codes);
    if (k.n != 3 && k.n != 5) {
      fail("Error reading the refinement codes of free atoms  ");
      return;
    }
    a.x_multiplier = {{k.r[0], k.r[1], k.r[2]}};
    if (k.n == 5) {
      a.biso_multiplier = k.r[3];
      a.occ_multiplier = k.r[4];
    }
  }
}

}  // namespace vorx
