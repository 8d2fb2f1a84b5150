// The unformatted atom-list records: a count record, then one record per atom.
#include <new>
#include <stdexcept>
#include <vector>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/record_io.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// The 33 items of an atom record, in their order; the Wyckoff letter and the
// moment vectors are not stored.
void put_atom(cell_detail::record_writer& w, const atom_type& a) {
  w.put_text(a.label, 20);
  w.put_text(a.chem_symbol, 2);
  w.put_text(a.scatt_symbol, 4);
  w.put_logical(a.active);
  w.put(a.z);
  w.put(a.mult);
  w.put_all(a.x);
  w.put_all(a.x_sigma);
  w.put_all(a.x_multiplier);
  w.put_all(a.x_code);
  w.put(a.occ);
  w.put(a.occ_sigma);
  w.put(a.occ_multiplier);
  w.put(a.occ_code);
  w.put(a.biso);
  w.put(a.biso_sigma);
  w.put(a.biso_multiplier);
  w.put(a.biso_code);
  w.put_text(a.u_type, 4);
  w.put_text(a.thermal_type, 5);
  w.put_all(a.u);
  w.put_all(a.u_sigma);
  w.put(a.u_equiv);
  w.put_all(a.u_multiplier);
  w.put_all(a.u_code);
  w.put(a.charge);
  w.put(a.moment);
  w.put_all(a.species_index);
  w.put(a.extra_count);
  w.put_all(a.extra_real_1);
  w.put_all(a.extra_real_2);
  w.put_all(a.extra_int);
  w.put_text(a.info, 40);
}

// Items are transferred in order until the payload runs out.
bool get_atom(cell_detail::record_reader& r, atom_type& a) {
  return r.get_text(a.label, 20) && r.get_text(a.chem_symbol, 2) && r.get_text(a.scatt_symbol, 4) &&
         r.get_logical(a.active) && r.get(a.z) && r.get(a.mult) && r.get_all(a.x) && r.get_all(a.x_sigma) &&
         r.get_all(a.x_multiplier) && r.get_all(a.x_code) && r.get(a.occ) && r.get(a.occ_sigma) &&
         r.get(a.occ_multiplier) && r.get(a.occ_code) && r.get(a.biso) && r.get(a.biso_sigma) &&
         r.get(a.biso_multiplier) && r.get(a.biso_code) && r.get_text(a.u_type, 4) &&
         r.get_text(a.thermal_type, 5) && r.get_all(a.u) && r.get_all(a.u_sigma) && r.get(a.u_equiv) &&
         r.get_all(a.u_multiplier) && r.get_all(a.u_code) && r.get(a.charge) && r.get(a.moment) &&
         r.get_all(a.species_index) && r.get(a.extra_count) && r.get_all(a.extra_real_1) &&
         r.get_all(a.extra_real_2) && r.get_all(a.extra_int) && r.get_text(a.info, 40);
}

}  // namespace

int write_bin_atom_list(const atom_list_type& list, int32_t unit) {
  cell_detail::record_writer head(4);
  head.put(list.natoms);
  if (int st = write_unformatted(unit, head.bytes())) return st;
  const std::size_t n = list.natoms > 0 ? static_cast<std::size_t>(list.natoms) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A count beyond the stored atoms writes default atoms for the rest, so
    // that the file always holds as many atom records as its count says.
    const atom_type a = i < list.atoms.size() ? list.atoms[i] : atom_type{};
    cell_detail::record_writer w(atom_record_bytes);
    put_atom(w, a);
    if (int st = write_unformatted(unit, w.bytes())) return st;
  }
  return 0;
}

void read_bin_atom_list(atom_list_type& list, int32_t unit, bool& ok) {
  ok = true;
  std::vector<unsigned char> payload;
  if (read_unformatted(unit, payload) != 0) {
    ok = false;
    return;
  }
  cell_detail::record_reader head(payload);
  int32_t count = 0;
  if (!head.get(count)) {
    ok = false;
    return;
  }
  list.natoms = count;
  if (count == 0) return;  // the atom array stays as it was
  if (count < 0) {
    // No list has fewer than no atoms: the record is not an atom list.
    list.natoms = 0;
    list.atoms.clear();
    ok = false;
    return;
  }
  bool fail = false;
  allocate_atom_list(count, list, fail);
  if (fail) {
    ok = false;
    return;
  }
  for (atom_type& a : list.atoms) {
    if (read_unformatted(unit, payload) != 0) {
      ok = false;
      return;
    }
    cell_detail::record_reader r(payload);
    if (!get_atom(r, a)) {
      ok = false;
      return;
    }
  }
}

}  // namespace vorx
