// vorx/symmetry/orbits.hpp: what a space group says about one atomic site:
// its multiplicity and occupancy factor in the conventional cell, its orbit,
// the operators that leave it fixed, and how its orbit splits under a
// subgroup. Part of the space-group engine (crystallographic_symmetry.hpp).
//
// Every routine reads the group's full operator list (operator 1 the
// identity, centring copies included). Points are fractional coordinates;
// images R x + t are computed in single precision. Operator numbers are
// 1-based, as in the group's own numbering.
#ifndef VORX_SYMMETRY_ORBITS_HPP
#define VORX_SYMMETRY_ORBITS_HPP

#include <cstdint>
#include <span>
#include <vector>

#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace vorx {

// Number of distinct positions of x in the conventional cell. Images are
// told apart modulo the group's lattice (centring included) at a tolerance
// of 0.001, then counted once per centring vector; the module tolerance
// epss is set to 0.001 for the call and restored.
int get_multip_pos_crys(const vec3f& x, const space_group_type& spg);
// The multiplicity divided by the general multiplicity.
float get_occ_site(const vec3f& x, const space_group_type& spg);

// Switches of get_orbit; only whether each is set counts.
struct orbit_switches {
  bool centring = false;       // merge images that differ by a centring vector
  bool centred_range = false;  // components of 1/2 and more lose 1: [-1/2, 1/2)
  bool no_reduction = false;   // keep images as R x + t, not reduced into [0,1)
};

// The orbit of x at the tolerance epss in force: x first as given, then each
// new image in operator order. Without switches the centring copies stay
// apart, so count is the site's multiplicity. `ptr`, when given, receives
// the number of the operator that made each point (1 for x).
void get_orbit(const vec3f& x, const space_group_type& spg, int& count, std::vector<vec3f>& orbit,
               std::vector<int32_t>* ptr = nullptr, const orbit_switches& switches = {});

// The operators g = (R, t) and lattice translations L with R x + t + L = x
// within 0.0004 (sum of the absolute components): the identity first, then
// the others ordered by L ((-1,-1,-1) first, the third component fastest)
// and by operator number. L is found as the nearest whole vector, so a site
// outside [0,1) keeps its whole stabiliser.
void get_stabilizerc(const vec3f& x, const space_group_type& spg, int& order, std::vector<int32_t>& ptr,
                     std::vector<vec3f>& atr);

struct suborbit_switches {
  bool primitive = false;     // compare images by whole translations only
  bool no_reduction = false;  // keep images unreduced
};

// The orbit of x (as get_orbit builds it, compared modulo the group's
// lattice, or modulo whole translations with `primitive`) and, for each
// point, the number of the sub-orbit it falls in under the subgroup whose
// operator numbers `subgroup` lists (ended by a 0 or by its length; the
// identity should be among them). A point that no image reaches keeps 0.
// Numbers outside 1..multiplicity are passed over.
void get_suborbits(const vec3f& x, const space_group_type& spg, std::span<const int32_t> subgroup, int& count,
                   std::vector<vec3f>& orbit, std::vector<int32_t>& sub_orbit, const suborbit_switches& switches = {});

}  // namespace vorx

#endif
