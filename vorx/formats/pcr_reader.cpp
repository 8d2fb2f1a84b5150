// vorx/formats/pcr_reader.cpp: a crystal structure from one phase of a PCR
// file, found by the comment lines that head its groups of values: the
// phases, the cell line, the space-group line, the number of atoms and the
// atom lines with their anisotropic betas.
#include <algorithm>
#include <limits>

#include "vorx/formats/formats_detail.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/symmetry/orbits.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

constexpr int32_t pcr_max_phases = 20;

[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

struct numbers {
  std::array<float, 30> v{};
  std::array<int32_t, 30> i{};
  int32_t n = 0;
};

numbers numbers_of(std::string_view text) {
  numbers r;
  getnum(text, r.v, r.i, r.n);
  return r;
}

// Left-adjusted line; comment lines begin with "!", blank lines are empty.
struct pcr_lines {
  std::span<const std::string> lines;
  int32_t count;
  std::string at(int32_t n) const {
    return n >= 1 && n <= count ? std::string(trim_both(lines[static_cast<std::size_t>(n - 1)])) : std::string();
  }
  bool data(int32_t n) const {
    const std::string l = at(n);
    return !l.empty() && l[0] != '!';
  }
};

// The text before a "#" that is not the line's first character.
std::string before_hash(std::string l) {
  const std::size_t h = l.find('#');
  if (h != std::string::npos && h > 0) l.resize(h);
  return l;
}

// The number of phases a line announces, read as a real: a value that is no
// count (negative, infinite, beyond any integer) announces none.
int32_t phase_count(float v) {
  int32_t n = 0;
  return detail::count_in_range(v, 0, std::numeric_limits<int32_t>::max(), n) ? n : 0;
}

}  // namespace

namespace detail {

pcr_phases find_pcr_phases(std::span<const std::string> lines, std::size_t max_phases) {
  const pcr_lines f{lines, static_cast<int32_t>(lines.size())};
  pcr_phases r;
  bool multi = false;
  for (int32_t i = 1; i <= f.count && !multi; ++i) multi = f.data(i) && f.at(i).find("NPATT ") != std::string::npos;
  if (multi) {
    for (int32_t i = 1; i < f.count; ++i)
      if (f.at(i).rfind("!Nph", 0) == 0) {
        const numbers nb = numbers_of(f.at(i + 1));
        if (nb.n > 1) {
          r.announced = phase_count(nb.v[0]);
          break;
        }
      }
  } else {
    for (int32_t i = 2; i <= f.count; ++i) {
      if (!f.data(i)) continue;
      const numbers nb = numbers_of(f.at(i));
      if (nb.n > 3) {
        r.announced = phase_count(nb.v[2]);
        break;
      }
    }
  }
  if (r.announced <= 0) {
    r.result = pcr_phases::status::no_phase_info;
    return r;
  }
  const std::size_t wanted = std::min(static_cast<std::size_t>(r.announced), max_phases);
  bool seeking = true;
  for (int32_t i = 1; i <= f.count && r.starts.size() < wanted; ++i) {
    if (seeking) {
      seeking = lines[static_cast<std::size_t>(i - 1)].find("Data for PHASE") == std::string::npos;
      continue;
    }
    const std::string l = f.at(i);
    if (!l.empty() && l[0] == '!') continue;
    r.starts.push_back(i);
    seeking = true;
  }
  if (r.starts.size() < wanted) r.result = pcr_phases::status::locating_failed;
  return r;
}

}  // namespace detail

void readn_set_xtal_pcr(std::span<const std::string> lines, int32_t count, cell_type& cell,
                        space_group_type& space_group, atom_list_type& atoms, std::optional<std::string_view> frame,
                        std::optional<int32_t> phase) {
  space_group = space_group_type{};
  atoms = atom_list_type{};
  clear_error(warn_form, warn_form_mess);
  const pcr_lines f{lines.first(static_cast<std::size_t>(std::clamp<int32_t>(count, 0, static_cast<int32_t>(lines.size())))),
                    std::clamp<int32_t>(count, 0, static_cast<int32_t>(lines.size()))};
  const detail::pcr_phases ph = detail::find_pcr_phases(f.lines, pcr_max_phases);
  if (ph.result == detail::pcr_phases::status::no_phase_info) {
    form_fail(" No Phase information was found in this PCR file. Please, check it! ");
    return;
  }
  if (ph.result == detail::pcr_phases::status::locating_failed) {
    form_fail(" Locating Phases failed in this PCR. Please, check it!");
    return;
  }
  std::array<int32_t, pcr_max_phases + 1> table{};
  table.fill(f.count);
  table[0] = 1;
  std::copy(ph.starts.begin(), ph.starts.end(), table.begin());
  const int32_t p = phase.value_or(1);
  if (p < 1 || p > pcr_max_phases) {
    form_fail(" => Phase number out of range (1 to 20)");
    return;
  }
  const int32_t first = table[static_cast<std::size_t>(p - 1)], last = table[static_cast<std::size_t>(p)];

  // Cell: the first data line after the heading naming alpha and gamma.
  bool cell_read = false, group_read = false;
  for (int32_t i = first; i <= last; ++i) {
    const std::string l = f.at(i);
    if (l.find("alpha") == std::string::npos || l.find("gamma") == std::string::npos) continue;
    for (int32_t j = i + 1; j <= last; ++j) {
      if (!f.data(j)) continue;
      const numbers nb = numbers_of(before_hash(f.at(j)));
      if (nb.n != 6) {
        form_fail(" => Problems reading Cell Parameters on PCR file ");
        return;
      }
      if (const std::string why = cell_parameters_fault({nb.v[0], nb.v[1], nb.v[2], nb.v[3], nb.v[4], nb.v[5]});
          !why.empty()) {
        form_fail(" => Problems reading Cell Parameters on PCR file: " + why);
        return;
      }
      cell_read = true;
      const vec3f len{{nb.v[0], nb.v[1], nb.v[2]}}, ang{{nb.v[3], nb.v[4], nb.v[5]}};
      if (frame)
        set_crystal_cell(len, ang, cell, *frame);
      else
        set_crystal_cell(len, ang, cell);
      break;
    }
    break;
  }

  for (int32_t i = first; i <= last; ++i) {
    if (!f.data(i)) continue;
    const std::string l = f.at(i);
    const std::size_t k = l.find("<--Space");
    if (k == std::string::npos) continue;
    const std::string symbol = cut(trim_both(l.substr(0, k)), kxl_spg_length);
    if (symbol.empty()) {
      form_fail(" => Problems reading Space group on PCR file ");
      return;
    }
    if (!detail::build_spacegroup(symbol, space_group, {}, "'" + symbol + "'")) return;
    group_read = true;
    break;
  }
  // A phase without a cell or a space group is no structure (a cell of
  // volume 0, atoms without symmetry), as the other readers refuse it.
  if (!cell_read) {
    form_fail(" => Problems reading Cell Parameters on PCR file ");
    return;
  }
  if (!group_read) {
    form_fail(" => Problems reading Space group on PCR file ");
    return;
  }

  int32_t n_atoms = 0;
  for (int32_t i = first; i <= last && n_atoms == 0; ++i) {
    if (f.at(i).rfind("!Nat", 0) != 0) continue;
    for (int32_t j = i + 1; j <= last; ++j) {
      if (!f.data(j)) continue;
      const numbers nb = numbers_of(substr1(f.at(j), 1, 5));
      n_atoms = nb.n > 0 ? nb.i[0] : 0;
      break;
    }
    break;
  }
  // Fewer than no atoms is no count: the phase is read without atoms, and
  // the caller is told.
  if (n_atoms < 0)
    detail::note_form(" => The PCR phase announces " + std::to_string(n_atoms) + " atoms (Nat): it is read without atoms");
  if (n_atoms < 1) return;
  allocate_atom_list(n_atoms, atoms);

  int32_t heading = 0;
  for (int32_t i = first; i <= last && heading == 0; ++i) {
    const std::string l = f.at(i);
    if (l.find("!Atom") != std::string::npos && l.find("Typ") != std::string::npos) heading = i;
  }
  // Announced atoms that the phase does not list stay in the list blank, at
  // the origin with occupancy 0, which the caller is told.
  const auto short_of = [&](int32_t listed) {
    detail::note_form(" => The PCR phase announces " + std::to_string(n_atoms) + " atoms (Nat) and lists " +
                      std::to_string(listed) + ": the others are left blank");
  };
  if (heading == 0) return short_of(0);
  bool skip = false;
  int32_t read = 0;
  for (int32_t i = heading + 1; i <= last; ++i) {
    if (!f.data(i)) continue;
    if (skip) {
      skip = false;
      continue;
    }
    std::string l = before_hash(f.at(i));
    std::string label, type;
    cutst(l, nullptr, &label);
    cutst(l, nullptr, &type);
    const numbers nb = numbers_of(l);
    skip = true;
    if (nb.n < 5) continue;
    atom_type& a = atoms.atoms[static_cast<std::size_t>(read)];
    a.label = cut(label, atom_label_length);
    a.chem_symbol = detail::chem_symbol_from(type);
    a.x = {{nb.v[0], nb.v[1], nb.v[2]}};
    a.mult = get_multip_pos_crys(a.x, space_group);
    a.biso = nb.v[3];
    a.occ = nb.v[4];
    a.thermal_type = "isotr";
    a.u_type = "beta";
    if (nb.n >= 8 && nb.v[7] == 2.0f) {
      a.thermal_type = "aniso";
      const numbers betas = numbers_of(f.at(i + 2));
      std::copy_n(betas.v.begin(), 6, a.u.begin());
    }
    if (++read == n_atoms) return;
  }
  short_of(read);
}

}  // namespace vorx
