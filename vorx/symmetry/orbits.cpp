// vorx/symmetry/orbits.cpp: multiplicities, orbits, stabilisers and
// sub-orbits of a site.
#include "vorx/symmetry/orbits.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// Operators that exist: a record whose multiplicity outruns its list is
// read only as far as the list goes.
int op_count(const space_group_type& spg) {
  return std::min<int>(spg.multiplicity, static_cast<int>(spg.operators.size()));
}

// Operator numbers start at 1 and nothing is checked here, so k must lie in 1..op_count(spg).
const sym_oper_type& op(const space_group_type& spg, int k) { return spg.operators[static_cast<std::size_t>(k - 1)]; }

// The view points into spg itself, so it must not outlive the group.
std::string_view letter_of(const space_group_type& spg) { return std::string_view(&spg.lattice_letter, 1); }

// The tolerance the multiplicity routines work at, restored on every path.
class epss_scope {
 public:
  // saved_ is initialised before the body runs, so it holds the caller's tolerance and not the new
  // one.
  explicit epss_scope(float value) : saved_(epss_val()) { set_epsg_sp(value); }
  ~epss_scope() { set_epsg_sp(saved_); }
  // A copy would put the tolerance back a second time, possibly after someone else had changed it.
  epss_scope(const epss_scope&) = delete;
  epss_scope& operator=(const epss_scope&) = delete;

 private:
  float saved_;
};

int multiplicity_at_current_epss(const vec3f& x, const space_group_type& spg) {
  const int n = op_count(spg);
  std::vector<vec3f> found{x};
  // The lower bound matters for an empty record: a negative count cast to size_t would ask for a
  // huge allocation.
  found.reserve(static_cast<std::size_t>(std::max(n, 1)));
  const std::string_view letter = letter_of(spg);
  for (int j = 2; j <= n; ++j) {
    const vec3f y = modulo_lat(applyso(op(spg, j), x));
    const bool seen = std::any_of(found.begin(), found.end(),
                                  [&](const vec3f& p) { return lattice_trans(p - y, letter, spg.centring_vectors); });
    if (!seen) found.push_back(y);
  }
  // Centring copies were merged above, so they are counted back in here. With 8 operators of which
  // half are copies by one centring vector, a general point has 4 entries, and 4 * 2 gives 8.
  return static_cast<int>(found.size()) * spg.centring_count;
}

}  // namespace

int get_multip_pos_crys(const vec3f& x, const space_group_type& spg) {
  // The object needs a name: an unnamed temporary would restore the old tolerance before the count
  // starts.
  const epss_scope tolerance(0.001f);
  return multiplicity_at_current_epss(x, spg);
}

float get_occ_site(const vec3f& x, const space_group_type& spg) {
  const int m = get_multip_pos_crys(x, spg);
  if (spg.multiplicity == 0) return 0.0f;  // an empty record has no sites
  // Without the casts 4 / 8 would be an integer division and give 0 instead of 0.5.
  return static_cast<float>(m) / static_cast<float>(spg.multiplicity);
}

void get_orbit(const vec3f& x, const space_group_type& spg, int& count, std::vector<vec3f>& orbit,
               std::vector<int32_t>* ptr, const orbit_switches& switches) {
  const int n = op_count(spg);
  const std::string_view letter = letter_of(spg);
  // An image is dropped only if it passes both tests below. With "P" the second one accepts whole
  // translations alone, so in a C-centred group (0,0,0) and (1/2,1/2,0) stay two points; with
  // centring set both tests are the same and they merge.
  const std::string_view compare = switches.centring ? letter : std::string_view("P");
  // x must not refer to an element of orbit, since this assignment overwrites the vector.
  orbit.assign(1, x);
  if (ptr) ptr->assign(1, 1);
  for (int j = 2; j <= n; ++j) {
    vec3f y = applyso(op(spg, j), x);
    if (!switches.no_reduction) y = modulo_lat(y);
    const bool seen = std::any_of(orbit.begin(), orbit.end(), [&](const vec3f& p) {
      const vec3f d = p - y;
      return lattice_trans(d, letter, spg.centring_vectors) && lattice_trans(d, compare, spg.centring_vectors);
    });
    if (seen) continue;
    orbit.push_back(y);
    if (ptr) ptr->push_back(j);
  }
  // The shift comes after all comparisons and also applies to x itself. It subtracts 1 once, so
  // 0.75 becomes -0.25, but an unreduced 2.25 only becomes 1.25.
  if (switches.centred_range)
    for (vec3f& p : orbit)
      for (float& c : p)
        if (c >= 0.5f) c -= 1.0f;
  count = static_cast<int>(orbit.size());
}

void get_stabilizerc(const vec3f& x, const space_group_type& spg, int& order, std::vector<int32_t>& ptr,
                     std::vector<vec3f>& atr) {
  struct entry {
    vec3i shift;
    int32_t op;
  };
  std::vector<entry> found;
  const int n = op_count(spg);
  for (int m = 2; m <= n; ++m) {
    const vec3f d0 = applyso(op(spg, m), x) - x;
    // A difference of a million cells, or no number at all, has lost every
    // digit the fixed-point test looks at (and no whole vector holds it).
    if (!(std::fabs(d0[0]) < 1.0e6f && std::fabs(d0[1]) < 1.0e6f && std::fabs(d0[2]) < 1.0e6f)) continue;
    vec3i shift;
    vec3f d;
    for (int i = 0; i < 3; ++i) {
      // For x = 0.5 and an image at -0.5 the difference is -1, so the shift is +1 and the
      // remainder 0: the operator is kept with L = 1 in that component.
      shift[i] = static_cast<int32_t>(-std::lround(d0[i]));
      d[i] = d0[i] + static_cast<float>(shift[i]);
    }
    if (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) <= 0.0004f) found.push_back({shift, m});
  }
  // The order of a search over L in {-1,0,1}^3, first component slowest,
  // with the operators inside each L.
  std::stable_sort(found.begin(), found.end(), [](const entry& a, const entry& b) {
    // Entries with equal L compare as equivalent, and the stable sort leaves them in the ascending
    // operator order in which they were found.
    return std::lexicographical_compare(a.shift.begin(), a.shift.end(), b.shift.begin(), b.shift.end());
  });
  // The identity is placed after sorting, so it stays first even when other entries have a
  // negative L. The order is therefore at least 1, also for an empty operator list.
  ptr.assign(1, 1);
  atr.assign(1, vec3f{});
  for (const entry& e : found) {
    ptr.push_back(e.op);
    atr.push_back(e.shift.as<float>());
  }
  order = static_cast<int>(ptr.size());
}

void get_suborbits(const vec3f& x, const space_group_type& spg, std::span<const int32_t> subgroup, int& count,
                   std::vector<vec3f>& orbit, std::vector<int32_t>& sub_orbit, const suborbit_switches& switches) {
  const int n = op_count(spg);
  const std::string_view compare = switches.primitive ? std::string_view("P") : letter_of(spg);
  // Orbit points and subgroup images must go through the same reduction, so both loops below use
  // this one function.
  const auto image = [&](int k, const vec3f& p) {
    const vec3f y = applyso(op(spg, k), p);
    return switches.no_reduction ? y : modulo_lat(y);
  };
  orbit.assign(1, x);
  for (int j = 2; j <= n; ++j) {
    const vec3f y = image(j, x);
    if (std::none_of(orbit.begin(), orbit.end(),
                     [&](const vec3f& p) { return lattice_trans(p - y, compare, spg.centring_vectors); }))
      orbit.push_back(y);
  }
  count = static_cast<int>(orbit.size());
  // 0 marks a point that has no sub-orbit yet; the loops below rely on it to find the next
  // starting point and to leave labelled points alone.
  sub_orbit.assign(orbit.size(), 0);
  const std::size_t listed = std::min<std::size_t>(subgroup.size(), static_cast<std::size_t>(std::max(spg.multiplicity, 0)));
  int32_t current = 1;
  for (std::size_t w = 0; w < orbit.size(); ++w) {
    // Each point still unlabelled starts a new sub-orbit. Four general points under a group of
    // four operators, with subgroup {1, 2}, end up labelled 1, 1, 2, 2.
    if (sub_orbit[w] != 0) continue;
    const vec3f representative = orbit[w];
    for (std::size_t e = 0; e < listed && subgroup[e] != 0; ++e) {
      const int k = subgroup[e];
      // op does no range check, so a number outside the list has to be stopped here.
      if (k < 1 || k > n) continue;
      const vec3f y = image(k, representative);
      for (std::size_t p = 0; p < orbit.size(); ++p) {
        if (sub_orbit[p] == 0 && lattice_trans(orbit[p] - y, compare, spg.centring_vectors)) {
          sub_orbit[p] = current;
          break;
        }
      }
    }
    ++current;
  }
}

}  // namespace vorx
