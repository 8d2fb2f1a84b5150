// vorx/symmetry/operator_routes.cpp: the routes of set_spacegroup that build
// a group from operators rather than from a symbol: user generators ("GEN"),
// the generators of a settings row ("ITC") and fixed operator lists ("FIX").
// They need the group closure, which is not part of this build yet: until it
// is, they report that they are unavailable instead of building a wrong
// group.
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace vorx {

void spacegroup_from_operators(operator_route route, std::string_view /*text*/, std::string_view /*normalised*/,
                               int /*row*/, const set_spacegroup_options& /*options*/, reduced_set_type& /*work*/,
                               space_group_type& /*spg*/) {
  switch (route) {
    case operator_route::gen:
      symm_fail(" Space groups from generators (GEN) are not available yet");
      break;
    case operator_route::itc:
      symm_fail(" Space groups from the IT generators (ITC) are not available yet");
      break;
    case operator_route::fix:
      symm_fail(" Space groups from fixed operator lists (FIX) are not available yet");
      break;
  }
}

void complete_operator_route(operator_route /*route*/, space_group_type& /*spg*/) {}

}  // namespace vorx
