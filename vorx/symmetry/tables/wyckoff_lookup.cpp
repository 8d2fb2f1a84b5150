// vorx/symmetry/tables/wyckoff_lookup.cpp: filling wyckoff_info from the
// constant rows, releasing it, and finding a setting's row.
#include "vorx/symmetry/tables/wyckoff_table.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace vorx {

namespace {

// Assigns `text` to a field of `width` characters, blank-padded. Keys and
// texts fit the small-string buffer, so refilling allocates nothing.
void put_field(std::string& field, const char* text, std::size_t width) {
  field.assign(text != nullptr ? text : "");
  field.resize(width, ' ');
}

bool is_standard_code(std::string_view code) {
  return code.empty() || code == "b" || code == "b1" || code == "2" || code == "H";
}

}  // namespace

void set_wyckoff_info() {
  // Only this routine sizes the array; a size other than 273 can only come
  // from outside, and is mended rather than written past.
  if (wyckoff_info.size() != static_cast<std::size_t>(wyckoff_info_rows))
    wyckoff_info.resize(static_cast<std::size_t>(wyckoff_info_rows));
  for (int i = 0; i < wyckoff_info_rows; ++i) {
    const wyckoff_table_row& src = wyckoff_table[i];
    special_positions_row_type& dst = wyckoff_info[static_cast<std::size_t>(i)];
    put_field(dst.hm_symbol, src.hm_symbol, wyckoff_hm_length);
    dst.special_count = src.special_count;
    for (int k = 0; k < max_special_positions; ++k)
      put_field(dst.representatives[static_cast<std::size_t>(k)], k < src.special_count ? src.representatives[k] : nullptr,
                wyckoff_text_length);
  }
}

void remove_wyckoff_info() { std::vector<special_positions_row_type>().swap(wyckoff_info); }

int wyckoff_row_of(std::string_view hm_symbol) {
  const std::string_view key = hm_symbol.substr(0, wyckoff_hm_length);
  if (len_trim(key) == 0) return 0;
  // The stored keys carry no trailing blanks, so the 12-character comparison
  // of padded fields is a comparison of the trimmed texts; a blank inside
  // or before the key still counts.
  const std::string_view want = trim_right(key);
  for (int i = 0; i < wyckoff_info_rows; ++i)
    if (want == wyckoff_table[i].hm_symbol) return i + 1;
  return 0;
}

int wyckoff_row_of(int it_number, std::string_view setting_code) {
  const std::string_view code = trim_right(setting_code);
  for (int i = 0; i < wyckoff_info_rows; ++i) {
    const wyckoff_table_row& row = wyckoff_table[i];
    if (row.it_number != it_number) continue;
    const std::string_view row_code = row.setting_code;
    if (code.empty() ? is_standard_code(row_code) : code == row_code) return i + 1;
  }
  return 0;
}

}  // namespace vorx
