// vorx/symmetry/symmetry_operators.cpp: the module's error pair, the
// centrosymmetry texts and the four elementary operations on operators.
#include <algorithm>
#include <cmath>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/error_pair.hpp"

namespace vorx {

// Treats an operator as a rotation applied first and a translation added after it, and never
// reduces translations modulo the lattice. product_symop agrees with this convention: its result
// acts as applyso with op2 followed by applyso with op1. Failures go through one shared pair,
// which init_err_symm clears and symm_fail raises.
void init_err_symm() { clear_error(err_symm, err_symm_mess); }

void symm_fail(std::string_view why) { raise_error(err_symm, err_symm_mess, why); }

std::string_view centre_flag_text(int centre_flag) {
  static constexpr std::string_view texts[3] = {"Centric (-1 not at origin)", "Acentric", "Centric (-1 at origin)"};
  return centre_flag >= 0 && centre_flag <= 2 ? texts[centre_flag] : std::string_view{};
}

vec3f applyso(const sym_oper_type& op, const vec3f& v) {
  vec3f w;
  for (int i = 0; i < 3; ++i)
    w[i] = static_cast<float>(op.rotation(i, 0)) * v[0] + static_cast<float>(op.rotation(i, 1)) * v[1] +
           static_cast<float>(op.rotation(i, 2)) * v[2] + op.translation[i];
  return w;
}

// Translations are compared as they stand, so 0 and 1 differ although they are one lattice step
// apart; 0.3333 and 1/3 agree.
bool equal_symop(const sym_oper_type& op1, const sym_oper_type& op2) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(op1.translation[i] - op2.translation[i]) > 0.0002f) return false;
  return op1.rotation == op2.rotation;
}

bool is_new_op(const sym_oper_type& op, int n, std::span<const sym_oper_type> list) {
  // The sign of n is tested before the cast, which would turn a negative count into a huge one.
  // With n at 0 or below, op is always new.
  const std::size_t m = n > 0 ? std::min(static_cast<std::size_t>(n), list.size()) : 0;
  for (std::size_t k = 0; k < m; ++k)
    if (equal_symop(op, list[k])) return false;
  return true;
}

sym_oper_type product_symop(const sym_oper_type& op1, const sym_oper_type& op2) {
  sym_oper_type r;
  r.rotation = op1.rotation * op2.rotation;
  // The order matters: with op1 = -x+1/2 and op2 = x+1/4 the shift is -1/4+1/2 = 1/4, while the
  // reverse product gives 3/4.
  for (int i = 0; i < 3; ++i)
    r.translation[i] = static_cast<float>(op1.rotation(i, 0)) * op2.translation[0] +
                       static_cast<float>(op1.rotation(i, 1)) * op2.translation[1] +
                       static_cast<float>(op1.rotation(i, 2)) * op2.translation[2] + op1.translation[i];
  return r;
}

}  // namespace vorx
