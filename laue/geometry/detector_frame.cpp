// The detector frame: the rotation matrix of the tilts in the instrument's
// order, and the displacement of a flat detector from its centre angles.
// (The pixel <-> millimetre conversions are inline in laue_mod.hpp.)
#include <string>

#include "laue/geometry/laue_instrument.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

// The order in lower case when it is one of the six permutations of xyz,
// written wholly in lower or wholly in upper case; empty otherwise.
std::string rotation_order(std::string_view order) {
  const std::string low = vorx::l_case(order);
  if (order != low && order != vorx::u_case(order)) return {};
  for (const char* ok : {"xyz", "xzy", "zxy", "zyx", "yxz", "yzx"})
    if (low == ok) return low;
  return {};
}

}  // namespace

void calc_rd_rod(laue_diffractometer_type& ldiff) {
  const std::string order = rotation_order(ldiff.rot_order);
  if (!order.empty()) {
    const vorx::mat3f rx = vorx::matrix_rx(ldiff.tilt_x, "D");
    const vorx::mat3f ry = vorx::matrix_ry(ldiff.tilt_y, "D");
    const vorx::mat3f rz = vorx::matrix_rz(ldiff.tilt_z, "D");
    auto axis = [&](char c) -> const vorx::mat3f& { return c == 'x' ? rx : c == 'y' ? ry : rz; };
    ldiff.rd = axis(order[0]) * axis(order[1]) * axis(order[2]);
  }
  if (det_type_is(ldiff, "Rec")) {
    // A flat detector stands where its distance and centre angles put it.
    const float cn = vorx::cosd_sp(ldiff.nu_c);
    ldiff.rod = vorx::vec3f{{vorx::sind_sp(ldiff.gamma_c) * cn, vorx::cosd_sp(ldiff.gamma_c) * cn,
                             vorx::sind_sp(ldiff.nu_c)}} *
                ldiff.dist;
  }
}

}  // namespace tessaryne
