// vorx/symmetry/tables/symmetry_tables_data.hpp: the constant arrays that
// tools/gen_symmetry_tables.py writes, as the module's sources see them. Only
// symmetry_tables.cpp reads them; everyone else goes through the accessors
// and module variables of symmetry_tables.hpp.
#ifndef VORX_SYMMETRY_TABLES_SYMMETRY_TABLES_DATA_HPP
#define VORX_SYMMETRY_TABLES_SYMMETRY_TABLES_DATA_HPP

#include <cstdint>

#include "vorx/symmetry/tables/symmetry_tables.hpp"

namespace vorx::symtab_data {

// One settings row as constant data: texts blank-padded to 12, 16 and 5.
struct spgr_row {
  int32_t it_number;
  const char* hm_symbol;
  const char* hall_symbol;
  int32_t laue_index;
  int32_t pg_index;
  int32_t asu_limits[6];
  const char* setting_code;
};

extern const spgr_row spgr_rows[spgr_info_rows];

// Row texts of spg_gen as published, before padding to 120 characters.
extern const char* const spg_gen_texts[spg_gen_rows];

// One row of the setting-equivalence table, texts without trailing blanks.
struct setting_equivalence_row {
  const char* schoenflies;
  const char* ml;
  const char* ko;
  const char* bc;
  const char* za;
};

extern const setting_equivalence_row setting_equivalence_rows[setting_equivalence_count];

// Fixed-width texts, each exactly as wide as its table.
extern const char* const laue_class_texts[laue_class_count];
extern const char* const point_group_texts[point_group_count];
extern const char* const sys_cry_texts[sys_cry_count];
extern const char* const latt_texts[latt_count];

// Centring vectors by columns: [column][component].
extern const float ltr_a_cols[2][3];
extern const float ltr_b_cols[2][3];
extern const float ltr_c_cols[2][3];
extern const float ltr_i_cols[2][3];
extern const float ltr_r_cols[3][3];
extern const float ltr_f_cols[4][3];

// [rotation][row][column].
extern const int32_t mod6_rows[mod6_count][3][3];

extern const char* const x_oh_texts[oh_count];
extern const char* const x_d6h_texts[d6h_count];
extern const char* const intsymoh_texts[oh_count];
extern const char* const intsymd6h_texts[d6h_count];
extern const char* const kov_oh_texts[oh_count];
extern const char* const kov_d6h_texts[d6h_count];
extern const char* const ml_oh_texts[oh_count];
extern const char* const ml_d6h_texts[d6h_count];
extern const char* const bc_oh_texts[oh_count];
extern const char* const bc_d6h_texts[d6h_count];
extern const char* const zak_oh_texts[oh_count];
extern const char* const zak_d6h_texts[d6h_count];
extern const char* const litvin_point_op_texts[oh_count];
extern const char* const litvin_point_op_label_texts[oh_count];
extern const char* const litvin_point_op_hex_texts[d6h_count];
extern const char* const litvin_point_op_hex_label_texts[d6h_count];
extern const char* const magmat_texts[magmat_count];
extern const char* const depmat_texts[magmat_count];

}  // namespace vorx::symtab_data

#endif
