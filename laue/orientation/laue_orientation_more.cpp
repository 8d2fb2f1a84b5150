// laue/orientation/laue_orientation_more.cpp: the angles of a rotation in
// z-y-x order and the directions equivalent to a lattice direction.
#include <cmath>

#include "laue/orientation/laue_orientation.hpp"
#include "vorx/text_math/constants.hpp"

namespace tessaryne {

void get_phi_zyx(const vorx::mat3f& r, float& phi_x, float& phi_y, float& phi_z, std::string_view mode) {
  // R = Rz(c) Ry(b) Rx(a) means transpose(R) = Rx(-a) Ry(-b) Rz(-c): the
  // x-y-z decomposition of the transpose already gives the negated angles.
  get_phi_xyz(transpose(r), phi_x, phi_y, phi_z);
  const bool degrees = mode == "D" || mode == "d";
  constexpr float pi = static_cast<float>(vorx::pi);
  for (float* p : {&phi_x, &phi_y, &phi_z}) {
    float a = -*p;  // in (-2 pi, 0]
    if (a <= -pi) a += 2.0f * pi;
    if (degrees) {
      a *= static_cast<float>(vorx::to_deg);
      if (a > 180.0f) a -= 360.0f;
      if (a <= -180.0f) a += 360.0f;
    }
    *p = a;
  }
}

void uvw_equiv_list(const vorx::vec3f& uvw, const vorx::space_group_type& spg, int32_t& count,
                    std::vector<vorx::vec3f>& list) {
  list.clear();
  // Centring only adds translations, which leave directions unchanged.
  const int32_t nops = static_cast<int32_t>(spg.operators.size());
  const int32_t ncent = spg.centring_count > 0 ? spg.centring_count : 1;
  const int32_t nrep = spg.multiplicity > 0 && spg.multiplicity % ncent == 0 ? spg.multiplicity / ncent : nops;
  const int32_t n = nrep < nops ? nrep : nops;
  for (int32_t k = 0; k < n; ++k) {
    const vorx::sym_oper_type& op = spg.operators[static_cast<std::size_t>(k)];
    vorx::vec3f e{};
    for (int i = 0; i < 3; ++i) {
      float s = 0.0f;
      for (int j = 0; j < 3; ++j) s += static_cast<float>(op.rotation(i, j)) * uvw[j];
      e[i] = s;
    }
    bool known = false;
    for (const vorx::vec3f& f : list) {
      if (std::fabs(f[0] - e[0]) < 1.0e-4f && std::fabs(f[1] - e[1]) < 1.0e-4f && std::fabs(f[2] - e[2]) < 1.0e-4f) {
        known = true;
        break;
      }
    }
    if (!known) list.push_back(e);
  }
  if (list.empty()) list.push_back(uvw);  // a group without operators still holds the identity
  count = static_cast<int32_t>(list.size());
}

}  // namespace tessaryne
