// vorx/symmetry/tables/setting_equivalence.cpp: filling the setting-equivalence
// table from its generated rows (setting_equivalence_rows.cpp).
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/symmetry/tables/symmetry_tables_data.hpp"

namespace vorx {

namespace {

// Assigns to a field of `width` characters, blank-padded. The texts fit the
// fields' capacity after the first fill, so a refill allocates nothing.
void put_field(std::string& field, const char* text, std::size_t width) {
  field.assign(text);
  field.resize(width, ' ');
}

}  // namespace

void set_system_equiv() {
  // Only this routine sizes the array; any other size can only come from
  // outside, and is mended rather than written past.
  if (system_equiv.size() != static_cast<std::size_t>(setting_equivalence_count))
    system_equiv.resize(static_cast<std::size_t>(setting_equivalence_count));
  for (int n = 0; n < setting_equivalence_count; ++n) {
    const symtab_data::setting_equivalence_row& src = symtab_data::setting_equivalence_rows[n];
    setting_equivalence_row_type& dst = system_equiv[static_cast<std::size_t>(n)];
    put_field(dst.schoenflies, src.schoenflies, schoenflies_length);
    put_field(dst.ml, src.ml, equiv_ml_length);
    put_field(dst.ko, src.ko, equiv_ko_length);
    put_field(dst.bc, src.bc, equiv_bc_length);
    put_field(dst.za, src.za, equiv_za_length);
  }
}

}  // namespace vorx
