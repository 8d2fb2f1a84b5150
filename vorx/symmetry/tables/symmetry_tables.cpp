// vorx/symmetry/tables/symmetry_tables.cpp: filling and release of the
// settings table, the generator table with its look-up, and the accessors of
// the static tables. The rows themselves are generated (spgr_info_rows.cpp,
// spg_gen_rows.cpp, static_symmetry_tables.cpp).
#include "vorx/symmetry/tables/symmetry_tables.hpp"

#include <charconv>
#include <system_error>

#include "vorx/symmetry/tables/symmetry_tables_data.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace vorx {

namespace {

namespace data = symtab_data;

// Copies constant rows into the module's refillable tables, finds generator strings by group
// number or symbol, and serves the remaining constant tables by index. get_generators fills its
// table on first use, tries the request as a number, then scans the rows for the symbol, and
// reports failure through err_symtab and its message. The indexed accessors need no earlier fill
// and read the constant arrays directly. They count from 1 and answer an index outside the table
// with an empty text, a zero or a default object, without raising the error.
constexpr std::string_view symbol_error = " Error in the symbol or number of the space group";

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Columns 12-120 of a generator row, as the caller's field of `width`.
void copy_generators(const std::string& row, std::string& genstr, std::size_t width) {
  // Offset 11 is column 12. substr would throw on a row shorter than 11 characters, so this relies
  // on the padding done in set_it_gen.
  genstr = fixed(std::string_view(row).substr(11), width);
}

// Whether the request's first item (after leading blanks, up to a blank,
// comma, slash or the end) is an optional sign and decimal digits only; if
// so, its value in n (out-of-range magnitudes give a value outside 1-230).
bool request_number(std::string_view spg, long long& n) {
  std::size_t b = 0;
  while (b < spg.size() && spg[b] == ' ') ++b;
  // " 62, x" yields the item "62", while "P 21/c" yields "P" and is left to the symbol search.
  std::size_t e = b;
  while (e < spg.size() && spg[e] != ' ' && spg[e] != ',' && spg[e] != '/') ++e;
  std::string_view item = spg.substr(b, e - b);
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts neither sign for an unsigned value.
  if (!item.empty() && (item[0] == '+' || item[0] == '-')) {
    negative = item[0] == '-';
    item.remove_prefix(1);
  }
  // A blank request or a lone sign ends here and is then treated as a symbol.
  if (item.empty()) return false;
  for (char c : item)
    if (c < '0' || c > '9') return false;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
  (void)p;
  // On overflow from_chars leaves v at 0, so the error code has to be tested as well. The cap
  // keeps the value outside the table and makes the signed conversion below safe from wrapping.
  if (ec == std::errc::result_out_of_range || v > 1000000) v = 1000000;
  n = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  return true;
}

// Symbol comparison of the look-up: the row's ten-column symbol, upper-cased
// and cut or blank-padded to the request's width, against the upper-cased
// request, character by character (leading blanks count).
bool symbol_matches(std::string_view request, std::string_view row) {
  for (std::size_t i = 0; i < request.size(); ++i) {
    // Columns past the request's end are not compared: "P 2" accepts any row whose symbol starts
    // with those three characters. A request longer than ten characters matches only if the excess
    // is blank.
    const char s = i < 10 ? upper(char_at(row, i + 1)) : ' ';
    if (upper(request[i]) != s) return false;
  }
  return true;
}

// The view spans exactly width characters, trailing blanks included, without looking for a
// terminator. The width passed must therefore not exceed the length of the stored texts.
std::string_view entry(const char* const* texts, int count, std::size_t width, int n) {
  if (n < 1 || n > count) return {};
  return {texts[n - 1], width};
}

template <int Cols>
float ltr_element(const float (&cols)[Cols][3], int i, int j) {
  // The arrays are stored by columns, hence the swapped indices: ltr_f(2, 4) reads cols[3][1].
  // Cols is deduced from the array, so ltr_a(1, 3) gives 0.
  return i >= 1 && i <= 3 && j >= 1 && j <= Cols ? cols[j - 1][i - 1] : 0.0f;
}

template <int Cols>
vec3f ltr_column(const float (&cols)[Cols][3], int j) {
  if (j < 1 || j > Cols) return {};
  return {{cols[j - 1][0], cols[j - 1][1], cols[j - 1][2]}};
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings table

void set_spgr_info() {
  if (spgr_info.empty()) spgr_info.resize(spgr_info_rows);
  // Rewriting in place: the strings keep their capacity, so a later call
  // allocates nothing.
  for (int k = 0; k < spgr_info_rows; ++k) {
    const data::spgr_row& src = data::spgr_rows[k];
    spacegroup_setting_row_type& dst = spgr_info[static_cast<std::size_t>(k)];
    dst.it_number = src.it_number;
    // Assigning with an explicit length keeps the trailing blanks and requires source texts of at
    // least that length.
    dst.hm_symbol.assign(src.hm_symbol, spgr_hm_length);
    dst.hall_symbol.assign(src.hall_symbol, spgr_hall_length);
    dst.laue_index = src.laue_index;
    dst.pg_index = src.pg_index;
    for (int i = 0; i < 6; ++i) dst.asu_limits[static_cast<std::size_t>(i)] = src.asu_limits[i];
    dst.setting_code.assign(src.setting_code, spgr_code_length);
  }
}

// Swapping with an empty temporary gives the memory back, which clear() would not do. The next
// set_spgr_info sizes the table again.
void remove_spgr_info() { std::vector<spacegroup_setting_row_type>().swap(spgr_info); }

void remove_system_equiv() { std::vector<setting_equivalence_row_type>().swap(system_equiv); }

// ---------------------------------------------------------------------------
// Generator table

void set_it_gen() {
  // The source rows vary in length; padding them here lets the look-up address them by column.
  for (int n = 0; n < spg_gen_rows; ++n) spg_gen[static_cast<std::size_t>(n)] = fixed(data::spg_gen_texts[n], spg_gen_length);
  it_set = true;
}

void get_generators(std::string_view spg, std::string& genstr, std::size_t width) {
  err_symtab = false;  // the message of an earlier failure stays
  if (!it_set) set_it_gen();

  long long n = 0;
  // The number is tried first, so an item made of digits never reaches the symbol search. "62"
  // takes spg_gen[61]; "231" gets the first row and the error.
  if (request_number(spg, n)) {
    if (n >= 1 && n <= spg_gen_rows) {
      copy_generators(spg_gen[static_cast<std::size_t>(n - 1)], genstr, width);
      return;
    }
    // Callers that ignore the flag still get a usable group: P 1.
    copy_generators(spg_gen[0], genstr, width);
    raise_error(err_symtab, err_symtab_mess, symbol_error);
    return;
  }

  // The first matching row wins, so the table order decides between rows that share the requested
  // beginning.
  for (const std::string& row : spg_gen) {
    if (symbol_matches(spg, row)) {
      copy_generators(row, genstr, width);
      return;
    }
  }
  // Unlike the number branch, an unknown symbol leaves genstr as the caller passed it.
  raise_error(err_symtab, err_symtab_mess, symbol_error);
}

// ---------------------------------------------------------------------------
// Static tables

std::string_view laue_class(int n) { return entry(data::laue_class_texts, laue_class_count, 5, n); }
std::string_view point_group(int n) { return entry(data::point_group_texts, point_group_count, 5, n); }
std::string_view sys_cry(int n) { return entry(data::sys_cry_texts, sys_cry_count, 12, n); }
std::string_view latt(int n) { return entry(data::latt_texts, latt_count, 51, n); }

float ltr_a(int i, int j) { return ltr_element(data::ltr_a_cols, i, j); }
float ltr_b(int i, int j) { return ltr_element(data::ltr_b_cols, i, j); }
float ltr_c(int i, int j) { return ltr_element(data::ltr_c_cols, i, j); }
float ltr_i(int i, int j) { return ltr_element(data::ltr_i_cols, i, j); }
float ltr_r(int i, int j) { return ltr_element(data::ltr_r_cols, i, j); }
float ltr_f(int i, int j) { return ltr_element(data::ltr_f_cols, i, j); }
vec3f ltr_a(int j) { return ltr_column(data::ltr_a_cols, j); }
vec3f ltr_b(int j) { return ltr_column(data::ltr_b_cols, j); }
vec3f ltr_c(int j) { return ltr_column(data::ltr_c_cols, j); }
vec3f ltr_i(int j) { return ltr_column(data::ltr_i_cols, j); }
vec3f ltr_r(int j) { return ltr_column(data::ltr_r_cols, j); }
vec3f ltr_f(int j) { return ltr_column(data::ltr_f_cols, j); }

int32_t mod6(int k, int i, int j) {
  // Zero is also an ordinary matrix element, so the result alone does not reveal a bad index.
  if (k < 1 || k > mod6_count || i < 1 || i > 3 || j < 1 || j > 3) return 0;
  return data::mod6_rows[k - 1][i - 1][j - 1];
}

mat3i mod6(int k) {
  mat3i m;
  if (k < 1 || k > mod6_count) return m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = data::mod6_rows[k - 1][i][j];
  return m;
}

// get_seitz cuts characters 2 to 9 out of this text, and 2 to 13 out of the wider x_d6h text, so
// the widths and the symbol layout must change together.
std::string_view x_oh(int k) { return entry(data::x_oh_texts, oh_count, 10, k); }
std::string_view x_d6h(int k) { return entry(data::x_d6h_texts, d6h_count, 14, k); }
std::string_view intsymoh(int k) { return entry(data::intsymoh_texts, oh_count, 14, k); }
std::string_view intsymd6h(int k) { return entry(data::intsymd6h_texts, d6h_count, 14, k); }
std::string_view kov_oh(int k) { return entry(data::kov_oh_texts, oh_count, 3, k); }
std::string_view kov_d6h(int k) { return entry(data::kov_d6h_texts, d6h_count, 3, k); }
std::string_view ml_oh(int k) { return entry(data::ml_oh_texts, oh_count, 2, k); }
std::string_view ml_d6h(int k) { return entry(data::ml_d6h_texts, d6h_count, 2, k); }
std::string_view bc_oh(int k) { return entry(data::bc_oh_texts, oh_count, 5, k); }
std::string_view bc_d6h(int k) { return entry(data::bc_d6h_texts, d6h_count, 5, k); }
std::string_view zak_oh(int k) { return entry(data::zak_oh_texts, oh_count, 11, k); }
std::string_view zak_d6h(int k) { return entry(data::zak_d6h_texts, d6h_count, 7, k); }

std::string_view litvin_point_op(int n) { return entry(data::litvin_point_op_texts, oh_count, 8, n); }
// get_seitz_symbol recognises an operator number out of range by the empty view returned here and
// in the hexagonal counterpart.
std::string_view litvin_point_op_label(int n) { return entry(data::litvin_point_op_label_texts, oh_count, 8, n); }
std::string_view litvin_point_op_hex(int n) { return entry(data::litvin_point_op_hex_texts, d6h_count, 10, n); }
std::string_view litvin_point_op_hex_label(int n) {
  return entry(data::litvin_point_op_hex_label_texts, d6h_count, 5, n);
}

// write_sym reads cubic moment actions at the label row and hexagonal ones 48 further on, so
// hexagonal row 3 is entry 51.
std::string_view magmat(int n) { return entry(data::magmat_texts, magmat_count, 19, n); }
std::string_view depmat(int n) { return entry(data::depmat_texts, magmat_count, 19, n); }

}  // namespace vorx
