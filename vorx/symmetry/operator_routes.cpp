// vorx/symmetry/operator_routes.cpp: the routes of set_spacegroup that build
// a group from operators rather than from a symbol: user generators ("GEN")
// closed into their group, the generators of a settings row ("ITC"), and
// fixed operator lists ("FIX") taken as they are, with their lattice and
// centre read off the operators (get_so_from_fix).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/symmetry/group_closure.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace vorx {

namespace {

constexpr std::string_view red = "PABCIRFZ";

int lattice_index_of(char letter) {
  const std::size_t p = red.find(letter);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// One rotation of each pair R, -R, the first met in list order: the axes a
// reduced set counts. A complete list holds them with their centring copies
// and inversion partners. `paired` tells whether some R met its -R.
std::vector<mat3i> one_of_each_pair(std::span<const mat3i> rotations, bool* paired = nullptr) {
  std::vector<mat3i> distinct;
  if (paired) *paired = false;
  for (const mat3i& r : rotations) {
    if (std::find(distinct.begin(), distinct.end(), r) != distinct.end()) continue;
    if (std::find(distinct.begin(), distinct.end(), -r) != distinct.end()) {
      if (paired) *paired = true;
      continue;
    }
    distinct.push_back(r);
  }
  return distinct;
}

// Reads n operator texts into the work operators; false, with the pair set
// by the reader, at the first text it refuses.
bool read_operators(std::span<const std::string> texts, int n, reduced_set_type& work) {
  for (int k = 0; k < n; ++k) {
    read_xsym(texts[static_cast<std::size_t>(k)], 1, work.rotations[static_cast<std::size_t>(k)],
              &work.translations[static_cast<std::size_t>(k)], true);
    if (err_symm) return false;
  }
  return true;
}

// The number of operator texts to read: the count, within the array given
// and the room of the work operators.
bool operator_count(const set_spacegroup_options& options, int& n) {
  n = std::clamp(*options.generator_count, 0, static_cast<int>(options.generators->size()));
  if (n > max_reduced_ops) {
    symm_fail(" Too many operators given: " + std::to_string(n) + ", at most " + std::to_string(max_reduced_ops));
    return false;
  }
  return true;
}

void close_work(reduced_set_type& work) {
  std::string lattice;
  get_so_from_gener(work.lattice, work.system, work.centre, work.lattice_index, work.count, work.rotations, work.translations,
                    work.lattice_symbol, work.centre_coords, work.generator_count, lattice);
}

void route_gen(const set_spacegroup_options& options, reduced_set_type& work, space_group_type& spg) {
  if (!options.generators || !options.generator_count) {
    symm_fail(" Generators should be provided in GEN calling Set_SpaceGroup");
    return;
  }
  int n = 0;
  if (!operator_count(options, n)) return;
  const std::span<const std::string> texts = *options.generators;
  for (int k = 0; k < n; ++k) {
    bool ok = false;
    check_generator(texts[static_cast<std::size_t>(k)], ok);
    if (!ok) return;
  }
  if (!read_operators(texts, n, work)) return;
  work.count = n;
  close_work(work);
  if (err_symm) return;
  spg.hm_symbol = "unknown";
  spg.setting_text = "Non-Conventional (user-given operators)";
  spg.generator_count = std::max(0, work.generator_count);
}

void route_itc(std::string_view text, std::string_view normalised, int row, reduced_set_type& work,
               space_group_type& spg) {
  std::string list;
  if (row > 0) {
    // The generators of the chosen row itself: the tabulated International
    // Tables generators belong to the standard setting only, and a row of
    // another setting ("227:1") needs its own.
    get_row_generators(row, list);
  } else {
    std::string_view key = normalised;
    if (const std::size_t colon = key.find(':'); colon != std::string_view::npos) key = key.substr(0, colon);
    get_generators(trim_right(key), list);
    if (err_symtab) {
      symm_fail(" Problems in SpaceGroup: " + std::string(trim_right(normalised)) +
                " => the HM symbol or the number is incorrect ");
      return;
    }
  }
  // The generators, cut at every ";". They are not cut to a fixed width:
  // some operators of the hexagonal settings take more than 20 characters.
  std::vector<std::string> pieces;
  std::string_view rest = trim_right(list);
  while (true) {
    const std::size_t semi = rest.find(';');
    const std::string_view piece = trim_both(rest.substr(0, semi));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 1);
  }
  const int n = std::min<int>(static_cast<int>(pieces.size()), max_reduced_ops);
  if (!read_operators(pieces, n, work)) return;
  work.count = n;
  close_work(work);
  if (err_symm) return;
  if (row > 0) {
    set_row_fields(row, spg);
    spg.setting_text = "Generated from explicit IT generators";
  } else {
    spg.hm_symbol = cut(text, hm_symbol_length);
  }
  spg.generator_count = std::max(0, work.generator_count);
}

void route_fix(std::string_view text, const set_spacegroup_options& options, reduced_set_type& work,
               space_group_type& spg) {
  if (!options.generators || !options.generator_count) {
    symm_fail(" Generators should be provided if FIX option is Used");
    return;
  }
  int n = 0;
  if (!operator_count(options, n)) return;
  if (!read_operators(*options.generators, n, work)) return;
  spg.generator_count = std::max(0, n - 1);
  char letter = ' ';
  // A blank text asks for the centring exactly as the list has it.
  const std::string_view lattice_text = len_trim(text) == 0 ? std::string_view("Z") : text;
  get_so_from_fix(work.lattice, work.system, work.centre, work.lattice_index, n, work.rotations, work.translations,
                  work.lattice_symbol, work.centre_coords, letter, lattice_text);
  if (err_symm) return;
  work.count = n;
  work.generator_count = spg.generator_count;
  spg.hm_symbol = "unknown";
  spg.hall_symbol = "unknown";
  spg.laue_symbol.clear();
  spg.table_setting = "Fixed";
  spg.setting_text = "Non-Conventional (user-given operators)";
}

}  // namespace

void get_so_from_fix(lattice_work_type& lat, int& system, int& centre, int& lattice_index, int n,
                     std::span<const mat3i> rotations, std::span<const vec3f> translations,
                     std::string& lattice_symbol, vec3f& centre_coords, char& lattice_letter,
                     std::optional<std::string_view> lattice_text) {
  system = 0;
  centre = 1;
  lattice_index = 0;
  centre_coords = vec3f{};
  lattice_symbol = "  ";
  n = std::clamp(n, 0, static_cast<int>(std::min(rotations.size(), translations.size())));
  char letter = lattice_text && !lattice_text->empty() ? (*lattice_text)[0] : ' ';
  const mat3i identity = mat3i::identity();
  std::vector<vec3f> vectors;

  if (letter != ' ') {
    // The list is taken as it is: every further identity is a centring.
    for (int k = 1; k < n; ++k)
      if (rotations[static_cast<std::size_t>(k)] == identity) vectors.push_back(translations[static_cast<std::size_t>(k)]);
    letter = vectors.empty() ? 'P' : 'Z';
  } else {
    static constexpr int rows12[6][3] = {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}, {8, 4, 4}, {4, 8, 8}};
    static constexpr char marks[6] = {'A', 'B', 'C', 'I', 'R', 'R'};
    bool a = false, b = false, c = false, i = false, r = false, z = false;
    for (int k = 0; k < n; ++k) {
      if (rotations[static_cast<std::size_t>(k)] != identity) continue;
      const vec3f& t = translations[static_cast<std::size_t>(k)];
      int t12[3];
      for (int j = 0; j < 3; ++j) t12[j] = static_cast<int>(std::lround(12.0f * t[j]));
      if (t12[0] == 0 && t12[1] == 0 && t12[2] == 0) continue;
      vectors.push_back(t);
      char found = 'Z';
      for (int m = 0; m < 6; ++m)
        if (t12[0] == rows12[m][0] && t12[1] == rows12[m][1] && t12[2] == rows12[m][2]) {
          found = marks[m];
          break;
        }
      switch (found) {
        case 'A': a = true; break;
        case 'B': b = true; break;
        case 'C': c = true; break;
        case 'I': i = true; break;
        case 'R': r = true; break;
        default: z = true; break;
      }
    }
    bool f = false;
    if (int(a) + int(b) + int(c) >= 2) {
      f = true;
      a = b = c = i = false;
    }
    letter = 'P';
    if (a) letter = 'A';
    if (b) letter = 'B';
    if (c) letter = 'C';
    if (i) letter = 'I';
    if (r) letter = 'R';
    if (f) letter = 'F';
    if (z) letter = 'Z';
  }
  if (letter == ' ') {
    symm_fail(" Lattice Type couldn't be determined");
    return;
  }
  lattice_index = lattice_index_of(letter);
  lattice_letter = letter;
  latsym(lat, std::string(1, letter), static_cast<int>(vectors.size()), vectors);
  if (err_symm) return;

  for (int k = 0; k < n; ++k) {
    if (rotations[static_cast<std::size_t>(k)] != -identity) continue;
    const vec3f& t = translations[static_cast<std::size_t>(k)];
    bool at_origin = true;
    for (int j = 0; j < 3; ++j) at_origin = at_origin && std::lround(12.0f * t[j]) == 0;
    if (at_origin) {
      centre = 2;
      centre_coords = vec3f{};
    } else {
      centre = 0;
      centre_coords = 0.5f * t;
    }
  }
  const std::vector<mat3i> distinct = one_of_each_pair(rotations.first(static_cast<std::size_t>(n)));
  char code = ' ';
  get_crystal_system_r_op(static_cast<int>(distinct.size()), distinct, system, code);
  if (err_symm) return;
  lattice_symbol = std::string(1, code) + letter;
}

void spacegroup_from_operators(operator_route route, std::string_view text, std::string_view normalised, int row,
                               const set_spacegroup_options& options, reduced_set_type& work, space_group_type& spg) {
  switch (route) {
    case operator_route::gen:
      route_gen(options, work, spg);
      break;
    case operator_route::itc:
      route_itc(text, normalised, row, work, spg);
      break;
    case operator_route::fix:
      route_fix(text, options, work, spg);
      break;
  }
}

void fixed_list_laue_pg(const space_group_type& spg, std::string& laue, std::string& point_group) {
  std::vector<mat3i> rotations;
  rotations.reserve(spg.operators.size());
  for (const sym_oper_type& op : spg.operators) rotations.push_back(op.rotation);
  bool paired = false;
  const std::vector<mat3i> distinct = one_of_each_pair(rotations, &paired);
  // A reduced set on the list's own axes, with the centre the pairs show:
  // the hexagonal flag decides between the 3m1 and 31m orientations.
  space_group_type reduced;
  reduced.hexagonal = spg.hexagonal;
  reduced.centre_flag = paired ? 2 : 1;
  for (const mat3i& r : distinct) reduced.operators.push_back({r, vec3f{}});
  reduced.reduced_op_count = reduced.multiplicity = static_cast<int32_t>(reduced.operators.size());
  get_laue_pg(reduced, laue, point_group);
}

}  // namespace vorx
