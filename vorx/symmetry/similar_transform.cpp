// vorx/symmetry/similar_transform.cpp: similar_transf_sg, a space group in a
// new setting rebuilt from the generators that its transformed operators
// give.
#include <array>
#include <cmath>

#include "vorx/symmetry/group_closure.hpp"
#include "vorx/symmetry/setting_changes.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Cap on the generator list, tested before each operator of the group is added.
constexpr int max_generators = 60;

struct window {
  float lo = 0.0f, hi = 1.0f;
  // Exact comparisons: a component computed as 0.49999997 fails (1/2, 1/2).
  bool passes(const vec3f& t) const {
    // Zero or negative components pass whatever the limits. With 1/4 to 3/4, a component of 0 or
    // 1/2 passes and 1/8 fails.
    for (int i = 0; i < 3; ++i)
      if (!(t[i] <= 0.0f || (lo <= t[i] && t[i] <= hi))) return false;
    return true;
  }
};

// Limits by the name of the old group's crystal system; an unknown name gets the strict 1/2 only,
// whereas number_window lets an unknown code through with 0 to 1.
window system_window(std::string_view system, char lattice) {
  const std::string_view s = trim_right(system);
  if (s == "Triclinic") return {0.0f, 1.0f};
  if (s == "Monoclinic") return {0.5f, 0.5f};
  if (s == "Orthorhombic") return lattice == 'F' ? window{0.25f, 0.75f} : window{0.5f, 0.5f};
  if (s == "Tetragonal" || s == "Cubic") return {0.25f, 0.75f};
  if (s == "Rhombohedral" || s == "Hexagonal" || s == "Trigonal") return {1.0f / 6.0f, 5.0f / 6.0f};
  return {0.5f, 0.5f};
}

window number_window(int system, char lattice) {
  switch (system) {
    case 1: return {0.0f, 1.0f};
    case 2: return {0.5f, 0.5f};
    case 3: return lattice == 'F' ? window{0.25f, 0.75f} : window{0.5f, 0.5f};
    case 4:
    case 7: return {0.25f, 0.75f};
    case 5:
    case 6: return {1.0f / 6.0f, 5.0f / 6.0f};
    default: return {0.0f, 1.0f};
  }
}

bool has_any(std::string_view s, std::string_view letters) { return s.find_first_of(letters) != std::string_view::npos; }

bool it_reading(std::optional<std::string_view> convention) {
  if (!convention) return false;
  const std::string_view c = convention->substr(0, 2);
  return c == "IT" || c == "it";
}

// Only the first g strings count as generators, so the caller can drop the last ones by lowering
// g. set_spacegroup resets the record and the error state, so nothing of an earlier build remains.
void build(std::span<const std::string> gen, int g, space_group_type& group) {
  set_spacegroup_options o;
  o.generators = gen;
  o.generator_count = g;
  o.mode = "GEN";
  set_spacegroup("  ", group, o);
}

}  // namespace

void similar_transf_sg(const mat3f& matrix, const vec3f& origin, const space_group_type& spg,
                       space_group_type& new_group, std::optional<std::string_view> convention,
                       std::optional<std::string_view> lattice) {
  // Emptied before spg is read, so the two arguments must be different objects.
  new_group = space_group_type{};
  err_symm = false;

  std::string setting;
  get_setting_info(matrix, origin, setting, convention, 80);
  const std::string symbsg = pack_string(spg.hm_symbol);
  const std::string csys = spg.crystal_system;

  mat3f s = matrix;
  // Afterwards the columns of s are the new basis vectors, as the products with sinv below need.
  if (!it_reading(convention))
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s(i, j) = matrix(j, i);
  const int n = static_cast<int>(std::trunc(determ_a_r(matrix)));
  mat3f sinv;
  int ifail = 0;
  matrix_inverse(s, sinv, ifail);
  if (ifail != 0) {
    symm_fail("Inversion Matrix Failed on: similar_SG");
    return;
  }

  char lattsymb = 'P';
  // A lattice given by the caller is taken by its first letter, and the search for centring
  // vectors is skipped.
  if (lattice && !lattice->empty()) {
    lattsymb = (*lattice)[0];
  } else {
    std::vector<vec3f> newlat;
    const std::size_t nc =
        std::min(static_cast<std::size_t>(std::max(spg.centring_count, 0)), spg.centring_vectors.size());
    // A determinant of 0 switches off the search for inner points, which only a cell at least
    // twice as large needs.
    collect_new_translations(sinv, std::span<const vec3f>(spg.centring_vectors.data(), nc),
                             n > 1 ? static_cast<float>(n) : 0.0f, newlat);
    int m = static_cast<int>(newlat.size());
    newlat.resize(max_centring);
    get_centring_vectors(m, newlat, lattsymb);
    if (lattsymb == 'Z') max_conv_lattice_type(m, newlat, lattsymb);
  }

  std::vector<std::string> gen;
  gen.reserve(max_generators);
  // The centring comes first in the list and so is dropped last below. F needs two vectors: their
  // sum (1,1/2,1/2) reduces to the third, (0,1/2,1/2). P and other letters add none.
  switch (lattsymb) {
    case 'A': gen.emplace_back("x,y+1/2,z+1/2"); break;
    case 'B': gen.emplace_back("x+1/2,y,z+1/2"); break;
    case 'C': gen.emplace_back("x+1/2,y+1/2,z"); break;
    case 'I': gen.emplace_back("x+1/2,y+1/2,z+1/2"); break;
    case 'R': gen.emplace_back("x+2/3,y+1/3,z+1/3"); break;
    case 'F':
      gen.emplace_back("x+1/2,y+1/2,z");
      gen.emplace_back("x+1/2,y,z+1/2");
      break;
    default: break;
  }

  const window w1 = system_window(csys, lattsymb);
  const int nred = std::min(spg.reduced_op_count, static_cast<int>(spg.operators.size()));
  for (int k = 1; k < nred && static_cast<int>(gen.size()) < max_generators; ++k) {
    const sym_oper_type& op = spg.operators[static_cast<std::size_t>(k)];
    const mat3f w = op.rotation.as<float>();
    // Generators are written as integer operators, so a rotation that is not integral in the new
    // cell is left out. With a doubled, a four-fold axis along c gets the entries 2 and -1/2 and
    // is rejected.
    const mat3f rotn = sinv * w * s;
    bool big = false;
    for (float e : rotn.a)
      if (std::abs(std::lround(e)) > 1) big = true;
    if (big || !zbelongm(rotn)) continue;
    const vec3f trn = modulo_lat(sinv * (op.translation + w * origin - origin));
    if (!w1.passes(trn)) continue;
    mat3i irot;
    for (int q = 0; q < 9; ++q) irot.a[q] = static_cast<int32_t>(std::lround(rotn.a[q]));
    gen.push_back(get_symsymbi(irot, trn, 40));
  }

  // The crystal system the generators' rotations make, and its window.
  std::vector<mat3i> rots(gen.size());
  std::vector<vec3f> trans(gen.size());
  // Reading the texts back treats centring and transformed operators alike; gen, rots and trans
  // share one index.
  for (std::size_t i = 0; i < gen.size(); ++i) read_xsym(gen[i], 1, rots[i], &trans[i]);
  int c = 0;
  char code = ' ';
  get_crystal_system_r_op(static_cast<int>(rots.size()), rots, c, code);
  // The system found from the surviving rotations may differ from the old group's, so all
  // generators are tested again with its limits.
  const window w2 = number_window(c, lattsymb);
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < gen.size(); ++i) {
    const std::string& t = gen[i];
    const std::size_t c1 = t.find(',');
    const std::size_t c2 = t.rfind(',');
    const std::string_view first = std::string_view(t).substr(0, c1);
    const std::string_view firsttwo = std::string_view(t).substr(0, c2);
    // The second and third parts keep their leading comma, which does no harm as only letters are
    // looked for.
    const std::string_view second = c1 == std::string::npos ? std::string_view{} : std::string_view(t).substr(c1, c2 - c1);
    const std::string_view third = c2 == std::string::npos ? std::string_view{} : std::string_view(t).substr(c2);
    bool ok = w2.passes(trans[i]);
    // Up to code 3 each component may hold only its own letter, so y,x,z goes. Codes 4 to 6 let x
    // and y mix but keep z apart: -y,x,z+1/4 stays and z,x,y goes.
    if (c >= 1 && c <= 3 && (has_any(first, "yz") || has_any(second, "xz") || has_any(third, "xy"))) ok = false;
    if (c >= 4 && c <= 6 && (has_any(firsttwo, "z") || has_any(third, "xy"))) ok = false;
    if (ok) kept.push_back(t);
  }
  gen = std::move(kept);

  if (spg.centre_flag != 1 && nred < static_cast<int>(spg.operators.size())) {
    const sym_oper_type& inv = spg.operators[static_cast<std::size_t>(nred)];
    vec3f trn = modulo_lat(sinv * (inv.translation + inv.rotation.as<float>() * origin - origin));
    // A shift by a lattice vector is no shift, so the inversion is then written at the origin.
    if (lattice_trans(trn, std::string(1, lattsymb))) trn = vec3f{};
    // The rotation needs no transformation, since -1 commutes with every matrix. Added last, the
    // inversion is the first generator to be dropped below.
    if (w2.passes(trn) && static_cast<int>(gen.size()) < max_generators) gen.push_back(get_symsymbi(inv.rotation, trn, 40));
  }

  int g = static_cast<int>(gen.size());
  build(gen, g, new_group);
  // A pure translation that is no lattice vector of the group's own lattice
  // means the generators do not close in this cell: drop the last one and
  // try again.
  for (bool restart = true; restart && g > 0;) {
    restart = false;
    for (int k = 0; k < new_group.multiplicity && k < static_cast<int>(new_group.operators.size()); ++k) {
      const sym_oper_type& op = new_group.operators[static_cast<std::size_t>(k)];
      std::string symbol;
      symmetry_symbol_str(op.rotation, op.translation, symbol);
      if (trim_both(symbol).substr(0, 1) == "t" &&
          !lattice_trans(op.translation, std::string(1, new_group.lattice_letter),
                         new_group.centring_vectors)) {
        --g;
        build(gen, g, new_group);
        // The build has replaced the operators that op refers to, so the scan must stop here and
        // start again on the new list.
        restart = true;
        break;
      }
    }
  }

  // The table identity first: it would otherwise overwrite the label.
  get_hallsymb_from_gener(new_group);
  std::string label = "From(" + symbsg + ")";
  if (lattice) label = "From(" + symbsg + ") Lat:" + std::string(*lattice);
  new_group.hm_symbol = cut(label, hm_symbol_length);
  new_group.setting_text = cut(setting, setting_text_length);
}

}  // namespace vorx
