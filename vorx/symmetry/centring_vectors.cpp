// vorx/symmetry/centring_vectors.cpp: get_centring_vectors, the closure of a
// handful of pure translations into the centring vectors of a lattice and
// the lattice letter they make.
#include <cmath>
#include <vector>

#include "vorx/symmetry/group_closure.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/linear_algebra.hpp"

namespace vorx {

namespace {

constexpr float eps = 0.0006f;
constexpr float upper = 1.0f - eps;

float abs_sum(const vec3f& v) { return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]); }
bool same(const vec3f& a, const vec3f& b) { return abs_sum(a - b) < eps; }
bool null(const vec3f& v) { return abs_sum(v) < eps; }

// Into [0,1), a component within rounding of 1 counted as 0: 2/3 + 1/3 in
// single precision may land just below 1 and would otherwise stand for a
// vector that is null in truth.
vec3f reduced(const vec3f& v) {
  vec3f r = modulo_lat(v);
  for (int i = 0; i < 3; ++i)
    if (r[i] > upper) r[i] = 0.0f;
  return r;
}

// The largest multiple worth forming: the nearest integer of 1/v_i over the
// components that are not null.
int multiplier_bound(const vec3f& v) {
  int b = 0;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(v[i]) > eps) b = std::max(b, static_cast<int>(std::lround(1.0f / v[i])));
  return b;
}

bool known(const std::vector<vec3f>& set, const vec3f& v) {
  for (const vec3f& w : set)
    if (same(w, v)) return true;
  return false;
}

char letter_of(const std::vector<vec3f>& v) {
  switch (v.size()) {
    case 0:
      return 'P';
    case 1:
      if (same(v[0], ltr_i(2))) return 'I';
      if (same(v[0], ltr_a(2))) return 'A';
      if (same(v[0], ltr_b(2))) return 'B';
      if (same(v[0], ltr_c(2))) return 'C';
      return 'Z';
    case 2: {
      const auto is_r = [](const vec3f& x) { return same(x, ltr_r(2)) || same(x, ltr_r(3)); };
      return is_r(v[0]) && is_r(v[1]) ? 'R' : 'Z';
    }
    case 3: {
      const auto is_f = [](const vec3f& x) { return same(x, ltr_f(2)) || same(x, ltr_f(3)) || same(x, ltr_f(4)); };
      return is_f(v[0]) && is_f(v[1]) && is_f(v[2]) ? 'F' : 'Z';
    }
    default:
      // Any other set of centring vectors is a lattice of its own, whatever
      // its size: the vectors must survive with the letter.
      return 'Z';
  }
}

}  // namespace

void get_centring_vectors(int& count, std::span<vec3f> vectors, char& lattice) {
  lattice = 'P';
  if (count <= 0) {
    count = 0;
    return;
  }
  const std::size_t capacity = vectors.size();
  const std::size_t given = std::min(static_cast<std::size_t>(count), capacity);
  std::vector<vec3f> set;
  set.reserve(capacity);
  for (std::size_t k = 0; k < given; ++k) {
    const vec3f v = reduced(vectors[k]);
    if (!null(v) && !known(set, v)) set.push_back(v);
  }

  bool full = false;
  for (bool grew = true; grew && !full;) {
    grew = false;
    const std::size_t pass_start = set.size();
    for (std::size_t i = 0; i < pass_start && !full; ++i) {
      const std::size_t i_end = set.size();
      for (std::size_t j = i; j < i_end && !full; ++j) {
        // Copies: appending may move the storage.
        const vec3f v1 = set[i];
        const vec3f v2 = set[j];
        const int b1 = multiplier_bound(v1);
        const int b2 = multiplier_bound(v2);
        for (int m = 0; m <= b1 && !full; ++m) {
          for (int a = 0; a <= b2; ++a) {
            const vec3f v = reduced(static_cast<float>(m) * v1 + static_cast<float>(a) * v2);
            if (null(v) || known(set, v)) continue;
            if (set.size() == capacity) {
              symm_fail(" Too many centring vectors: their closure needs more than " + std::to_string(capacity));
              full = true;
              break;
            }
            set.push_back(v);
            grew = true;
          }
        }
      }
    }
  }
  for (std::size_t k = 0; k < set.size(); ++k) vectors[k] = set[k];
  count = static_cast<int>(set.size());
  lattice = letter_of(set);
}

}  // namespace vorx
