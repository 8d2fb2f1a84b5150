// vorx/magnetic/magnetic_cleanup.cpp: the canonical form of a magnetic
// operator list that a magnetic CIF file gives in any order, centring and
// anti-centring translations included. The list is reduced to one
// representative per coset of the translations (and of the centre at the
// origin), then rebuilt from it in a fixed order, so that groups read from
// different files compare operator by operator.
#include <cmath>
#include <vector>

#include "vorx/formats/file_list.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// Sorts, thins out and rebuilds the operator lists of a magnetic group in place. The identity goes
// to the front, pure translations are gathered in centrings (time-even) and anti (time-reversed),
// and operators that follow from another by a translation or by the centre at the origin are
// marked. The unmarked ones must multiply out to the original number; only then are the lists
// replaced, in the order representatives, inverted, anti-centred, centred. Failures are reported
// through err_form.
constexpr float null_translation = 1e-4f;
constexpr std::size_t max_translations = 192;

[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

// The sum of the absolute components, not the length, and not reduced by whole cells: (1/2, 1/2,
// 0) gives 1, and so does (1, 0, 0), which therefore does not count as null.
float abs_sum(const vec3f& t) { return std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]); }

int nearest(float v) { return static_cast<int>(std::lround(v)); }

mat3i negated(const mat3i& m) {
  mat3i r = m;
  for (int32_t& v : r.a) v = -v;
  return r;
}

bool in_lattice(const vec3f& v, const std::vector<vec3f>& list) {
  int index = 0;
  return is_lattice_vec(v, list, static_cast<int>(list.size()), index);
}

}  // namespace

void cleanup_symmetry_operators(magnetic_space_group_type& group) {
  auto& ops = group.operators;
  auto& mops = group.magnetic_operators;
  auto& texts = group.operator_texts;
  auto& mtexts = group.moment_texts;
  // multiplicity decides how many operators are used: longer lists are cut to it and shorter ones
  // filled up, so that the four lists can share one index.
  const int n = group.multiplicity;
  ops.resize(static_cast<std::size_t>(n));
  mops.resize(static_cast<std::size_t>(n));
  texts.resize(static_cast<std::size_t>(n));
  mtexts.resize(static_cast<std::size_t>(n));
  group.group_type = 1;
  if (n < 1) {
    form_fail("The identity operator is not provided in the mCIF file");
    return;
  }

  // Short translations first, so that the identity and the centre at the
  // origin are found among the first operators.
  {
    std::vector<float> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = abs_sum(ops[static_cast<std::size_t>(i)].translation);
    std::vector<int32_t> order(static_cast<std::size_t>(n));
    sort_r(s, n, order);
    // order counts from 1. The four lists take the same order, as an index must mean the same
    // operator in each, and the copy is needed because v is overwritten while it is being read.
    auto permute = [&](auto& v) {
      auto copy = v;
      for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = copy[static_cast<std::size_t>(order[static_cast<std::size_t>(i)] - 1)];
    };
    permute(ops);
    permute(mops);
    permute(texts);
    permute(mtexts);
  }
  const mat3i identity = mat3i::identity();
  const mat3i minus_identity = negated(identity);
  auto move_to = [&](std::size_t from, std::size_t to) {
    ops[to] = ops[from];
    mops[to] = mops[from];
    texts[to] = texts[from];
    mtexts[to] = mtexts[from];
  };

  // A pure time reversal sorts as early as the identity but is none: taken
  // for it, a grey group would lose its time reversal.
  auto is_identity = [&](std::size_t i) {
    return ops[i].rotation == identity && abs_sum(ops[i].translation) < null_translation &&
           nearest(mops[i].time_inversion) == 1;
  };
  if (!is_identity(0)) {
    std::size_t m = 0;
    // Slot 0 has just been ruled out, so m == 0 can stand for not found.
    for (std::size_t i = 1; i < ops.size() && m == 0; ++i)
      if (is_identity(i)) m = i;
    if (m == 0) {
      form_fail("The identity operator is not provided in the mCIF file");
      return;
    }
    // The operator in slot 0 takes over the slot of the identity. The identity itself need not be
    // saved, as it is written anew with an exact zero translation.
    move_to(0, m);
    ops[0] = {identity, {}};
    mops[0] = {identity, 1.0f};
    texts[0] = "x,y,z";
    mtexts[0] = "mx,my,mz";
  }
  err_form = false;

  if (n >= 2) {
    // Looks for the time-reversed centre at the origin and puts it in slot 1. The pair search
    // further down marks from slot 2 on, so this operator always stays a representative.
    for (std::size_t i = 1; i < ops.size(); ++i) {
      if (ops[i].rotation == minus_identity && abs_sum(ops[i].translation) < null_translation &&
          mops[i].time_inversion < 0) {
        move_to(1, i);
        ops[1] = {minus_identity, {}};
        // A moment is an axial vector: its matrix is the determinant times the rotation times the
        // time sign. Here that is (-1) * (-1) * (-1) = -1 on the diagonal, hence the reversed
        // moment.
        mops[1] = {minus_identity, -1.0f};
        texts[1] = "-x,-y,-z";
        mtexts[1] = "-mx,-my,-mz";
        break;
      }
    }
  }

  // True for an operator that the rebuilding will generate again. Index 0 is never marked, so
  // there is at least one representative.
  std::vector<bool> marked(static_cast<std::size_t>(n), false);
  std::vector<vec3f> centrings, anti;
  for (std::size_t i = 1; i < ops.size(); ++i) {
    const int p = nearest(mops[i].time_inversion);
    if (p < 0) group.group_type = 3;
    if (ops[i].rotation != identity) continue;
    auto& list = p == 1 ? centrings : anti;
    if (list.size() < max_translations) list.push_back(ops[i].translation);
    marked[i] = true;
  }
  // The zero vector leads this list but is not in centrings. A body-centred cell has one entry in
  // centrings and a centring_count of 2.
  group.centring_vectors.assign(1, vec3f{});
  group.centring_vectors.insert(group.centring_vectors.end(), centrings.begin(), centrings.end());
  group.centring_count = static_cast<int32_t>(group.centring_vectors.size());
  if (!anti.empty()) {
    group.group_type = 4;
    group.anticentring_vectors = anti;
    group.anticentring_count = static_cast<int32_t>(anti.size());
  }

  // Inversions: the centre is the first time-even one, or the first at the
  // origin, which then generates half the list.
  int centre = -1;
  bool at_origin = false;
  int factor = 1;
  std::vector<std::size_t> plain, reversed;
  for (std::size_t i = 1; i < ops.size(); ++i) {
    if (ops[i].rotation != minus_identity) continue;
    (nearest(mops[i].time_inversion) == 1 ? plain : reversed).push_back(i);
  }
  if (!plain.empty()) {
    centre = static_cast<int>(plain.front());
    for (std::size_t i : plain) {
      if (abs_sum(ops[i].translation) < null_translation) {
        centre = static_cast<int>(i);
        at_origin = true;
        factor = 2;
        marked[i] = true;
        break;
      }
    }
  }
  // Such an inversion is a centre at the origin combined with a known translation, so it can be
  // generated. The time-reversed one at the origin is skipped and kept.
  for (std::size_t i : reversed) {
    if (abs_sum(ops[i].translation) < null_translation) continue;
    if (in_lattice(ops[i].translation, centrings) || in_lattice(ops[i].translation, anti)) marked[i] = true;
  }

  for (std::size_t i = 1; i + 1 < ops.size(); ++i) {
    for (std::size_t j = i + 1; j < ops.size(); ++j) {
      if (marked[j]) continue;
      if (ops[j].rotation == ops[i].rotation) {
        const vec3f v = ops[j].translation - ops[i].translation;
        if (in_lattice(v, centrings) || in_lattice(v, anti)) marked[j] = true;
      } else if (at_origin && ops[j].rotation == negated(ops[i].rotation)) {
        // The centre {-1|c} times {R|t} is {-R|c - t}, so v is the difference between this product
        // and the translation of operator j. With equal time signs it has to be a centring, with
        // opposite ones an anti-centring.
        const vec3f v = ops[static_cast<std::size_t>(centre)].translation - ops[j].translation - ops[i].translation;
        const bool same_time = nearest(mops[i].time_inversion) == nearest(mops[j].time_inversion);
        if (same_time ? in_lattice(v, centrings) : in_lattice(v, anti)) marked[j] = true;
      }
    }
  }

  std::vector<sym_oper_type> red_ops;
  std::vector<msym_oper_type> red_mops;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (marked[i]) continue;
    red_ops.push_back(ops[i]);
    red_mops.push_back(mops[i]);
  }
  const int r = static_cast<int>(red_ops.size());
  // Translations times centre times representatives: one centring, no anti-centring, a centre at
  // the origin and 4 representatives give (1 + 1 + 0) * 2 * 4 = 16. A list with an operator
  // missing does not fit this product and is refused before the operators are replaced.
  const int expected = (1 + static_cast<int>(centrings.size()) + static_cast<int>(anti.size())) * factor * r;
  if (expected != n) {
    form_fail(" Warning! Multip=" + write_i(n, 4) + " Calculated Multip: " + write_i(expected, 4));
    return;
  }
  group.reduced_op_count = r;
  // Taken now because centre is an index into the old list, which the next lines overwrite.
  const vec3f centre_t = centre >= 0 ? ops[static_cast<std::size_t>(centre)].translation : vec3f{};

  ops.assign(red_ops.begin(), red_ops.end());
  mops.assign(red_mops.begin(), red_mops.end());
  if (at_origin) {
    group.centred = 2;
    group.centre_text = "Centric (-1 at origin)";
    for (int k = 0; k < r; ++k) {
      const auto u = static_cast<std::size_t>(k);
      ops.push_back({negated(ops[u].rotation), modulo_lat(-ops[u].translation)});
      // Inversion leaves an axial vector unchanged, so the moment matrix and the time sign are
      // copied as they are.
      mops.push_back(mops[u]);
    }
  } else if (centre >= 0) {
    group.centred = 0;
    group.centre_text = "Centric (-1 not at origin)";
    // The map -x + t leaves the point t / 2 fixed: a translation of (1/2, 0, 0) puts the centre at
    // (1/4, 0, 0).
    group.centre_coords = 0.5f * centre_t;
  } else {
    group.centred = 1;
    group.centre_text = "Acentric";
  }
  // Fixed before the lists grow, so that both loops multiply only the first block and not what
  // they have appended themselves.
  const std::size_t f = ops.size();
  for (const vec3f& a : anti) {
    for (std::size_t k = 0; k < f; ++k) {
      ops.push_back({ops[k].rotation, modulo_lat(a + ops[k].translation)});
      mops.push_back({negated(mops[k].rotation), -mops[k].time_inversion});
    }
  }
  for (const vec3f& c : centrings) {
    for (std::size_t k = 0; k < f; ++k) {
      ops.push_back({ops[k].rotation, modulo_lat(c + ops[k].translation)});
      mops.push_back(mops[k]);
    }
  }

  std::string text;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    get_shubnikov_operator_symbol(ops[i].rotation, mops[i].rotation, ops[i].translation, text, true);
    // "x,y,z mx,my,mz +1"
    const std::string_view t = trim_both(text);
    // The symbol is split at its blanks into the position part and the moment part; the time sign
    // behind them is not kept. If there is no blank, the whole text is the position part and the
    // moment text is empty.
    const std::size_t b1 = t.find(' ');
    texts[i] = cut(t.substr(0, b1), magnetic_operator_text_length);
    const std::string_view rest = b1 == std::string_view::npos ? std::string_view() : trim_both(t.substr(b1));
    mtexts[i] = cut(rest.substr(0, rest.find(' ')), moment_text_length);
  }
}

}  // namespace vorx
