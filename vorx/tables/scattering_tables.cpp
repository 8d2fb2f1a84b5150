// vorx/tables/scattering_tables.cpp: the X-ray form-factor, anomalous
// dispersion and magnetic form-factor tables: filling, release, and the row
// searches their readers share.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "vorx/tables/table_fill.hpp"
#include "vorx/tables/table_rows.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

xray_form_type to_xray(const xray_form_row& r) { return {r.symbol, r.z, r.a, r.b, r.c}; }
anomalous_dispersion_type to_anomalous(const anomalous_row& r) { return {r.symbol, r.fp, r.fpp}; }
magnetic_form_type to_magnetic(const magnetic_row& r) { return {r.symbol, r.coeff}; }

// 1-based row of the first of the first `last` rows whose key satisfies equal.
template <class Record, class Equal>
int first_row(const std::vector<Record>& table, int last, Equal equal) {
  const int n = std::min<int>(last, static_cast<int>(table.size()));
  for (int i = 0; i < n; ++i)
    if (equal(table[static_cast<std::size_t>(i)].symbol)) return i + 1;
  return 0;
}

}  // namespace

void set_xray_form() { fill_table(xray_form, xray_form_rows, to_xray); }
void remove_xray_form() { release_table(xray_form); }

void set_delta_fp_fpp() { fill_table(anomalous_scfac, anomalous_scfac_rows, to_anomalous); }
void remove_delta_fp_fpp() { release_table(anomalous_scfac); }

void set_magnetic_form() {
  fill_table(magnetic_form, magnetic_form_rows, to_magnetic);
  fill_table(magnetic_j2, magnetic_j2_rows, to_magnetic);
  fill_table(magnetic_j4, magnetic_j4_rows, to_magnetic);
  fill_table(magnetic_j6, magnetic_j6_rows, to_magnetic);
}

void remove_magnetic_form() {
  release_table(magnetic_form);
  release_table(magnetic_j2);
  release_table(magnetic_j4);
  release_table(magnetic_j6);
}

// The key is a four-character field: lower-cased, otherwise taken as it is, so
// "Fe+2" finds "fe+2" while " fe", "fe2+" and "fe 2" find nothing.
int xray_form_index(std::string_view key) {
  const std::string k = l_case(fixed(key, 4));
  return first_row(xray_form, num_xray_form, [&](const std::string& s) { return fixed(s, 4) == k; });
}

int anomalous_scfac_index(std::string_view symbol) {
  const std::string k = l_case(symbol);
  return first_row(anomalous_scfac, num_delta_fp, [&](const std::string& s) { return text_equal(s, k); });
}

int magnetic_form_index(std::string_view key) {
  const std::string k = fixed(key, 4);
  return first_row(magnetic_form, num_mag_form, [&](const std::string& s) { return fixed(s, 4) == k; });
}

int anode_column(float lambda) {
  float best = 1000.0f;
  int column = 0;
  for (int m = 0; m < 5; ++m) {
    const float d = std::fabs(lambda - xray_wavelengths[m].kalfa[0]);
    if (d < best) {  // strictly: of two equally near lines the first stays
      best = d;
      column = m + 1;
    }
  }
  return column;
}

}  // namespace vorx
