// vorx/reflections/magnetic_reflections.cpp: the magnetic reflection routines
// compiled once for the library's magnetic space-group record.
#include "vorx/reflections/magnetic_reflections.hpp"

namespace vorx {

template bool hkl_absent_sh(const vec3i&, const magnetic_space_group_type&);
template bool hkl_equiv_sh(const vec3i&, const vec3i&, const magnetic_space_group_type&);
template int32_t hkl_mult_sh(const vec3i&, const magnetic_space_group_type&);
template bool mhkl_absent(const vec3i&, const magnetic_space_group_type&);
template void hkl_gen_shub(const cell_type&, const magnetic_space_group_type&, float, int32_t&,
                           std::vector<reflect_type>&);

}  // namespace vorx
