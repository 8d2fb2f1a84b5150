// vorx/formats/cif_items.cpp: data items of a CIF block. The cell, the
// space-group symbols and the single numbers are read by the CIF 1.1 grammar
// (cif_item: quoted or not, on the name's line or the next); the title, names,
// formula and operator column are looked up as text, the value being what
// follows the data name on its line, with a few fixed exceptions (a value on
// the next line, quoted texts, text fields). Also the one-line CELL record.
#include <algorithm>
#include <cctype>

#include "vorx/formats/formats_detail.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

std::string line_at(std::span<const std::string> lines, int32_t n) {
  if (n < 1 || n > static_cast<int32_t>(lines.size())) return {};
  return std::string(trim_both(lines[static_cast<std::size_t>(n - 1)]));
}

// The value text of a data name; found tells whether the name is in the
// block (the keyword reader alone cannot tell a blank value from no name).
std::string value_of(std::span<const std::string> lines, int32_t& first, int32_t last, std::string_view name,
                     bool& found) {
  std::string text;
  int32_t n = first;
  read_key_str(lines, n, last, name, text);
  const std::string at = line_at(lines, n);
  found = n >= 1 && !at.empty() && at[0] != '!' && l_case(at).find(l_case(name)) != std::string::npos;
  if (found) first = n;
  return text;
}

// The value, or the whole next line when nothing follows the name.
std::string value_or_next(std::span<const std::string> lines, int32_t& first, int32_t last, std::string_view name,
                          bool& found) {
  std::string text = value_of(lines, first, last, name, found);
  if (found && len_trim(text) == 0) text = line_at(lines, first + 1);
  return text;
}

// The text strictly between the first and the last quote of one kind, single
// quotes tried first; false when neither kind gives a pair.
bool between_quotes(std::string& text, bool double_too = true) {
  for (char q : {'\'', '"'}) {
    if (q == '"' && !double_too) break;
    const std::size_t a = text.find(q), b = text.rfind(q);
    if (a != std::string::npos && b != std::string::npos && b > a) {
      text = text.substr(a + 1, b - a - 1);
      return true;
    }
  }
  return false;
}

// A space-group symbol item under the first of its names that gives one:
// the value, quoted or not ("P21/c" needs no quotes); a symbol written
// unquoted with its blanks on the name's line ("P 21/c", no valid CIF value
// but common) is taken with the rest of that line. "?" and "." give none.
std::string symbol_item(std::span<const std::string> lines, int32_t& first, int32_t last,
                        std::initializer_list<std::string_view> names, std::size_t length) {
  for (std::string_view name : names) {
    const detail::cif_item_type item = detail::cif_item(lines, first, last, name);
    if (!item.found) continue;
    std::string text = item.value;
    if (!item.quoted && item.rest_of_line.size() > 1) {
      text.clear();
      for (const std::string& w : item.rest_of_line) text += (text.empty() ? "" : " ") + w;
    }
    text = std::string(trim_both(text));
    if (text.empty() || ((text == "?" || text == ".") && !item.quoted)) continue;
    first = item.line;
    return cut(text, length);
  }
  return {};
}

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The settings written as suffixes of a Hermann-Mauguin symbol (H, R, S, Z,
// S1, Z1 and their colon forms) in the library's ":R" / ":1" / plain form.
std::string normalise_hm_ending(std::string s) {
  const std::size_t n = len_trim(s);
  if (n < 2) return s;
  const char c = upper(s[n - 1]), p = upper(s[n - 2]);
  auto head = [&](std::size_t k) { return s.substr(0, n - k); };
  switch (c) {
    case '1':
      if (p == 'Z' || p == 'S') return head(2) + ":1";
      return s;
    case 'S':
    case 'Z':
      if (p == 'H') return head(2);
      if (p == 'R') return head(2) + ":R";
      return head(1);
    case 'R':
      if (p == 'H') return head(2);
      // Already in the ":R" form: left alone rather than doubling the colon.
      if (p == ':') return s;
      return head(1) + ":R";
    case 'H':
      return p == ':' ? head(2) : head(1);
    default:
      return s;
  }
}

// Exactly one number (and its uncertainty) in a value text.
bool one_value_std(std::string_view text, float& v, float& s) {
  std::array<float, 2> vv{}, ss{};
  int32_t n = 0;
  if (len_trim(text) == 0) return false;
  getnum_std(text, vv, ss, n);
  if (n != 1) return false;
  v = vv[0];
  s = ss[0];
  return true;
}

bool one_number(std::string_view text, float& v, int32_t* iv = nullptr) {
  std::array<float, 2> vv{};
  std::array<int32_t, 2> ii{};
  int32_t n = 0;
  getnum(text, vv, ii, n);
  if (n != 1 || err_string) return false;
  v = vv[0];
  if (iv) *iv = ii[0];
  return true;
}

// A count written after an element symbol: the number readers would take a
// lone "e" for zero, so the count must begin like a number (Fe2 is Fe, 2).
bool count_after(std::string_view tail, float& count) {
  if (tail.empty() || !(std::isdigit(static_cast<unsigned char>(tail[0])) || tail[0] == '.')) return false;
  return one_number(tail, count);
}

bool starts_with(std::string_view s, std::string_view key) { return s.substr(0, key.size()) == key; }

// A line that ends a loop's values: a data name, another loop, a block.
bool ends_values(std::string_view l) {
  if (!l.empty() && l[0] == '_') return true;
  const std::string low = l_case(l.substr(0, 7));
  for (std::string_view key : {"loop_", "data_", "save_", "global_", "stop_"})
    if (starts_with(low, key)) return true;
  return false;
}

}  // namespace

namespace detail {

std::vector<std::string> cif_values(std::string_view line, std::size_t* comment_at, std::vector<bool>* quoted) {
  std::vector<std::string> out;
  if (comment_at) *comment_at = std::string_view::npos;
  if (quoted) quoted->clear();
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    const char c = line[i];
    if (c == '#') {
      if (comment_at) *comment_at = i;
      break;
    }
    std::size_t j = i;
    if (c == '\'' || c == '"') {
      j = i + 1;
      while (j < n && !(line[j] == c && (j + 1 == n || blank(line[j + 1])))) ++j;
      // An unclosed quote runs to the end of the line.
      out.emplace_back(line.substr(i + 1, j - i - 1));
      if (quoted) quoted->push_back(true);
      i = j + 1;
      continue;
    }
    while (j < n && !blank(line[j])) ++j;
    out.emplace_back(line.substr(i, j - i));
    if (quoted) quoted->push_back(false);
    i = j;
  }
  return out;
}

cif_item_type cif_item(std::span<const std::string> lines, int32_t first, int32_t last, std::string_view name) {
  cif_item_type item;
  const std::vector<std::string> visible = cif_visible_lines(lines);
  const int32_t end = std::min<int32_t>(last, static_cast<int32_t>(lines.size()));
  const std::string key = l_case(name);
  for (int32_t i = std::max(first, 1); i <= end && !item.found; ++i) {
    std::vector<bool> quoted;
    std::vector<std::string> values = cif_values(visible[static_cast<std::size_t>(i - 1)], nullptr, &quoted);
    if (values.empty() || l_case(values[0]) != key) continue;
    item.found = true;
    item.line = i;
    if (values.size() > 1) {
      item.value = values[1];
      item.quoted = quoted[1];
      item.rest_of_line.assign(values.begin() + 1, values.end());
      break;
    }
    for (int32_t k = i + 1; k <= end; ++k) {
      const std::string& raw = lines[static_cast<std::size_t>(k - 1)];
      if (!raw.empty() && raw[0] == ';') {
        item.value = std::string(trim_both(std::string_view(raw).substr(1)));
        item.quoted = true;
        break;
      }
      const std::vector<std::string> next = cif_values(visible[static_cast<std::size_t>(k - 1)], nullptr, &quoted);
      if (next.empty()) continue;
      if (!quoted[0] && ends_values(next[0])) break;
      item.value = next[0];
      item.quoted = quoted[0];
      break;
    }
  }
  return item;
}

int32_t cif_loop_type::column(std::string_view name) const {
  const std::string key = l_case(name);
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == key) return static_cast<int32_t>(k);
  return -1;
}

cif_loop_type cif_loop(std::span<const std::string> lines, int32_t first, int32_t last, std::string_view name) {
  cif_loop_type loop;
  const std::vector<std::string> visible = cif_visible_lines(lines);
  const int32_t end = std::min<int32_t>(last, static_cast<int32_t>(lines.size()));
  const auto raw = [&](int32_t i) -> const std::string& { return lines[static_cast<std::size_t>(i - 1)]; };
  const auto values_at = [&](int32_t i, std::vector<bool>& quoted) {
    return cif_values(visible[static_cast<std::size_t>(i - 1)], nullptr, &quoted);
  };
  const std::string key = l_case(name);
  std::vector<bool> quoted;
  // The header that holds the name: the loop_ line above it, with nothing
  // but data names and comments between.
  for (int32_t i = std::max(first, 1); i <= end && !loop.found; ++i) {
    if (!raw(i).empty() && raw(i)[0] == ';') continue;
    const std::vector<std::string> v = values_at(i, quoted);
    if (v.empty() || quoted[0] || l_case(v[0]) != key) continue;
    for (int32_t j = i - 1; j >= std::max(first, 1); --j) {
      const std::vector<std::string> above = values_at(j, quoted);
      if (above.empty()) continue;
      if (!quoted[0] && l_case(above[0]) == "loop_") {
        loop.found = true;
        loop.line = j;
      }
      if (quoted[0] || above[0].empty() || above[0][0] != '_') break;
    }
  }
  if (!loop.found) return loop;

  bool header = true;
  for (int32_t i = loop.line; i <= end; ++i) {
    // A text field, from its opening ";" to the closing one, is one value.
    if (!raw(i).empty() && raw(i)[0] == ';') {
      if (header && loop.names.empty()) break;
      header = false;
      std::string text = raw(i).substr(1);
      const int32_t opened = i;
      while (i < end && !(raw(i + 1).size() >= 1 && raw(i + 1)[0] == ';')) text += "\n" + raw(++i);
      ++i;  // the closing line
      loop.values.push_back(std::move(text));
      loop.value_lines.push_back(opened);
      continue;
    }
    std::vector<std::string> v = values_at(i, quoted);
    for (std::size_t k = i == loop.line ? 1 : 0; k < v.size(); ++k) {
      const bool name_like = !quoted[k] && !v[k].empty() && v[k][0] == '_';
      if (header && name_like) {
        loop.names.push_back(l_case(v[k]));
        continue;
      }
      if (!quoted[k] && (name_like || ends_values(v[k]))) return loop;
      header = false;
      loop.values.push_back(std::move(v[k]));
      loop.value_lines.push_back(i);
    }
  }
  return loop;
}

std::vector<std::pair<std::string, int32_t>> cif_repeated_names(std::span<const std::string> lines, int32_t first,
                                                               int32_t last) {
  const std::vector<std::string> visible = cif_visible_lines(lines);
  const int32_t end = std::min<int32_t>(last, static_cast<int32_t>(lines.size()));
  std::vector<std::pair<std::string, int32_t>> counts;
  std::vector<bool> quoted;
  for (int32_t i = std::max(first, 1); i <= end; ++i) {
    const std::vector<std::string> v = cif_values(visible[static_cast<std::size_t>(i - 1)], nullptr, &quoted);
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (quoted[k] || v[k].empty() || v[k][0] != '_') continue;
      const std::string n = l_case(v[k]);
      const auto at = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == n; });
      if (at == counts.end())
        counts.emplace_back(n, 1);
      else
        ++at->second;
    }
  }
  std::erase_if(counts, [](const auto& c) { return c.second < 2; });
  return counts;
}

std::vector<std::string> cif_visible_lines(std::span<const std::string> lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  bool in_text = false;
  for (const std::string& l : lines) {
    // A text field opens and closes with a ";" in the first column.
    if (!l.empty() && l[0] == ';') {
      in_text = !in_text;
      out.emplace_back("#");
      continue;
    }
    if (in_text) {
      out.emplace_back("#");
      continue;
    }
    std::size_t hash = std::string_view::npos;
    if (l.find('#') != std::string::npos) cif_values(l, &hash);
    if (hash == std::string_view::npos) {
      out.push_back(l);
    } else {
      std::string kept(trim_right(std::string_view(l).substr(0, hash)));
      out.push_back(len_trim(kept) == 0 ? std::string("#") : std::move(kept));
    }
  }
  return out;
}

}  // namespace detail

void read_cif_cell(std::span<const std::string> lines, int32_t& first, int32_t last, std::array<float, 6>& vcell,
                   std::array<float, 6>* std_cell, std::array<bool, 6>* read) {
  if (read) read->fill(false);
  vcell = {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f};
  std::array<float, 6> sig{};
  static constexpr std::string_view names[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                                "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  for (int k = 0; k < 6; ++k) {
    // One number, quoted or not, alone after its name; "?" (unknown) and "."
    // (not applicable) leave the default.
    const detail::cif_item_type item = detail::cif_item(lines, first, last, names[k]);
    const bool missing = !item.quoted && (item.value == "?" || item.value == ".");
    float v = 0, s = 0;
    if (item.found && !missing && item.rest_of_line.size() <= 1 && one_value_std(item.value, v, s)) {
      vcell[static_cast<std::size_t>(k)] = v;
      sig[static_cast<std::size_t>(k)] = s;
      if (read) (*read)[static_cast<std::size_t>(k)] = true;
    }
  }
  if (std_cell) *std_cell = sig;
}

void read_cif_hm(std::span<const std::string> lines, int32_t& first, int32_t last, std::string& spgr,
                 std::size_t length) {
  spgr = symbol_item(lines, first, last, {"_symmetry_space_group_name_H-M", "_space_group_name_H-M_alt"}, length);
  if (!spgr.empty()) spgr = cut(normalise_hm_ending(spgr), length);
}

void read_cif_hall(std::span<const std::string> lines, int32_t& first, int32_t last, std::string& hall,
                   std::size_t length) {
  hall = symbol_item(lines, first, last, {"_symmetry_space_group_name_Hall", "_space_group_name_Hall"}, length);
}

void read_cif_symm(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& n_oper,
                   std::span<std::string> op_symb, std::size_t length) {
  for (auto& t : op_symb) t.clear();
  n_oper = 0;
  const auto take = [&](const std::string& value) {
    if (value == "?" || value == "." || value.empty()) return;
    if (static_cast<std::size_t>(n_oper) < op_symb.size()) op_symb[static_cast<std::size_t>(n_oper++)] = cut(value, length);
  };
  // The operators are one column of a loop (the site number often stands
  // beside them), read by the grammar: blank lines and comments are white
  // space between its values, not its end.
  for (std::string_view name : {"_symmetry_equiv_pos_as_xyz", "_space_group_symop_operation_xyz"}) {
    const detail::cif_loop_type loop = detail::cif_loop(lines, first, last, name);
    if (!loop.found) continue;
    const std::size_t columns = loop.names.size();
    for (std::size_t k = static_cast<std::size_t>(loop.column(name)); k < loop.values.size(); k += columns)
      take(loop.values[k]);
    first = (loop.value_lines.empty() ? loop.line : loop.value_lines.back()) + 1;
    return;
  }

  // Outside a loop: the value after the name, and the values of the lines
  // that follow it up to the next data name, loop or block, as older files
  // list their operators without a loop_ line.
  const std::vector<std::string> vis = detail::cif_visible_lines(lines);
  const std::span<const std::string> v(vis);
  bool found = false;
  int32_t n = first;
  std::string text = value_of(v, n, last, "_symmetry_equiv_pos_as_xyz", found);
  if (!found) {
    n = first;
    text = value_of(v, n, last, "_space_group_symop_operation_xyz", found);
  }
  if (!found) return;
  const int32_t end = std::min<int32_t>(last, static_cast<int32_t>(lines.size()));
  for (const std::string& value : detail::cif_values(text)) take(value);
  int32_t last_value = n;
  for (int32_t i = n + 1; i <= end; ++i) {
    const std::string l = line_at(v, i);
    if (l.empty() || l[0] == '#') continue;
    if (ends_values(l)) break;
    for (const std::string& value : detail::cif_values(l)) take(value);
    last_value = i;
  }
  first = last_value + 1;
}

void read_cif_title(std::span<const std::string> lines, int32_t& first, int32_t last, std::string& title) {
  bool found = false;
  title = value_or_next(lines, first, last, "_publ_section_title", found);
  if (title == "; ?" || title == "#") {
    title.clear();
    return;
  }
  // The text-field form: the name alone, a line with the ";" that opens the
  // field, then the title.
  if (found && len_trim(title) <= 3) title = line_at(lines, first + 2);
  between_quotes(title);
}

void read_cif_chemicalname(std::span<const std::string> lines, int32_t& first, int32_t last, std::string& name) {
  bool found = false;
  name = value_of(lines, first, last, "_chemical_name_common", found);
  if (len_trim(name) == 0) name = value_of(lines, first, last, "_chemical_name_systematic", found);
  if (name == "; ?" || name == "#") {
    name.clear();
    return;
  }
  between_quotes(name);
}

void read_cif_cont(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& n_elem_type,
                   std::span<std::string> elem_type, std::span<float> n_elem) {
  n_elem_type = 0;
  for (auto& t : elem_type) t.clear();
  std::fill(n_elem.begin(), n_elem.end(), 0.0f);
  bool found = false;
  std::string text(trim_both(value_or_next(lines, first, last, "_chemical_formula_sum", found)));
  if (text.empty() || text[0] == '?') return;
  if (!between_quotes(text, false)) return;
  std::array<std::string, 15> words;
  int32_t nd = 0;
  getword(text, words, nd, 10);
  nd = std::min<int32_t>({nd, static_cast<int32_t>(words.size()), static_cast<int32_t>(elem_type.size())});
  if (nd <= 0) return;
  n_elem_type = nd;
  for (int32_t k = 0; k < nd; ++k) {
    const std::string w(trim_right(words[static_cast<std::size_t>(k)]));
    std::string symbol = w.substr(0, 2);
    float count = 1.0f;
    if (w.size() == 1) {
      symbol = w;
    } else if (count_after(std::string_view(w).substr(1), count)) {
      symbol = w.substr(0, 1);
    } else if (w.size() >= 3 && count_after(std::string_view(w).substr(2), count)) {
      symbol = w.substr(0, 2);
    } else {
      count = 1.0f;
    }
    elem_type[static_cast<std::size_t>(k)] = symbol;
    if (static_cast<std::size_t>(k) < n_elem.size()) n_elem[static_cast<std::size_t>(k)] = count;
  }
}

void read_cif_lambda(std::span<const std::string> lines, int32_t& first, int32_t last, float& lambda) {
  lambda = 0.71073f;
  const detail::cif_item_type item = detail::cif_item(lines, first, last, "_diffrn_radiation_wavelength");
  float v = 0;
  if (item.found && one_number(item.value, v)) lambda = v;
}

void read_cif_pressure(std::span<const std::string> lines, int32_t& first, int32_t last, float& p, float& cp) {
  p = 0.0f;
  cp = 1.0e-5f;
  const detail::cif_item_type item = detail::cif_item(lines, first, last, "_diffrn_ambient_pressure");
  float v = 0, s = 0;
  // The file gives kilopascal.
  if (item.found && one_value_std(item.value, v, s)) {
    p = v * 1.0e-6f;
    cp = s * 1.0e-6f;
  }
}

void read_cif_temp(std::span<const std::string> lines, int32_t& first, int32_t last, float& t, float& ct) {
  t = 298.0f;
  ct = 1.0f;
  const detail::cif_item_type item = detail::cif_item(lines, first, last, "_diffrn_ambient_temperature");
  float v = 0, s = 0;
  if (item.found && one_value_std(item.value, v, s)) {
    t = v;
    ct = s;
  }
}

void read_cif_z(std::span<const std::string> lines, int32_t& first, int32_t last, int32_t& z) {
  z = 0;
  const detail::cif_item_type item = detail::cif_item(lines, first, last, "_cell_formula_units_Z");
  float v = 0;
  int32_t iv = 0;
  if (item.found && one_number(item.value, v, &iv)) z = iv;
}

void read_cell(std::string& line, std::array<float, 6>& vcell) {
  init_err_form();
  std::string word;
  cutst(line, nullptr, &word);
  if (u_case(substr1(word, 1, 4)) != "CELL") {
    form_fail(" Error reading the CELL keyword");
    return;
  }
  std::array<float, 7> v{};
  std::array<int32_t, 7> iv{};
  int32_t n = 0;
  getnum(line, v, iv, n);
  if (n != 6) {
    form_fail(" Error reading the Cell Parameters");
    return;
  }
  std::copy_n(v.begin(), 6, vcell.begin());
}

}  // namespace vorx
