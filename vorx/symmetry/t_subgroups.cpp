// vorx/symmetry/t_subgroups.cpp: get_t_subgroups, the translationengleiche
// subgroups of a space group that its centring generates together with one
// or two of its operators, and with its inversion besides.
#include <algorithm>
#include <string>
#include <vector>

#include "vorx/symmetry/group_algebra.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

constexpr std::size_t generator_text_length = 40;

enum class candidate_kind : unsigned char { lattice, one, two };

}  // namespace

void get_t_subgroups(const space_group_type& spg, std::span<space_group_type> subgroups, int& count,
                     std::vector<std::vector<bool>>* membership) {
  for (space_group_type& s : subgroups) s = space_group_type{};
  count = 0;
  const int capacity = static_cast<int>(subgroups.size());
  if (capacity == 0) return;

  const bool centric = spg.centre_flag != 1;
  const int e = std::min<int>(spg.reduced_op_count * (centric ? 2 : 1), static_cast<int>(spg.operator_texts.size()));
  const auto text = [&spg](int k) {  // operator k, 1-based, as a generator text
    return cut(spg.operator_texts[static_cast<std::size_t>(k - 1)], generator_text_length);
  };

  // The identity moved by each further centring vector heads every list.
  std::vector<std::string> centring;
  for (int i = 2; i <= spg.centring_count; ++i)
    if ((i - 1) * e + 1 <= static_cast<int>(spg.operator_texts.size())) centring.push_back(text((i - 1) * e + 1));

  std::vector<std::string> list;
  list.reserve(centring.size() + 3);
  int l = 0;
  space_group_type* const out = subgroups.data();

  // Builds the candidate of the current list into the next free element;
  // true when it is kept.
  const auto try_candidate = [&](candidate_kind kind) {
    space_group_type& cand = out[l];
    set_spacegroup_options o;
    o.generators = std::span<const std::string>(list);
    o.generator_count = static_cast<int32_t>(list.size());
    o.mode = "gen";
    set_spacegroup(" ", cand, o);
    if (kind != candidate_kind::lattice && cand.multiplicity == 0) return false;
    if (kind == candidate_kind::two && (cand.reduced_op_count == 0 || e % cand.reduced_op_count != 0)) return false;
    if (cand.multiplicity != 0)
      for (int k = 0; k < l; ++k) {
        const space_group_type& old = out[k];
        if (old.multiplicity == cand.multiplicity &&
            equal_sets_text(cand.operator_texts, cand.multiplicity, old.operator_texts, old.multiplicity))
          return false;
      }
    // The generator mode of set_spacegroup has already given the candidate
    // its Hall symbol and table identity.
    ++l;
    return true;
  };
  const auto full = [&] { return l + 1 > capacity; };
  // A candidate kept is tried again with the inversion of a centrosymmetric
  // parent added; false when the capacity ran out.
  const auto with_inversion = [&](candidate_kind kind) {
    if (!centric || spg.reduced_op_count + 1 > static_cast<int>(spg.operator_texts.size())) return true;
    if (full()) return false;
    list.push_back(text(spg.reduced_op_count + 1));
    try_candidate(kind);
    return true;
  };
  const auto stop = [&] { count = capacity; };

  list = centring;
  if (try_candidate(candidate_kind::lattice) && !with_inversion(candidate_kind::lattice)) return stop();

  for (int v = 2; v <= e; ++v) {
    if (full()) return stop();
    list = centring;
    list.push_back(text(v));
    if (try_candidate(candidate_kind::one) && !with_inversion(candidate_kind::one)) return stop();
  }
  for (int v = 2; v <= e - 1; ++v) {
    for (int w = v + 1; w <= e; ++w) {
      if (full()) return stop();
      list = centring;
      list.push_back(text(v));
      list.push_back(text(w));
      if (try_candidate(candidate_kind::two) && !with_inversion(candidate_kind::two)) return stop();
    }
  }
  count = l;

  if (membership) {
    // Looked up as texts, whatever order the subgroup lists its operators
    // in: the generator mode orders them by its own closure.
    membership->assign(static_cast<std::size_t>(spg.multiplicity), std::vector<bool>(static_cast<std::size_t>(capacity), false));
    for (int i = 0; i < l; ++i) {
      const space_group_type& s = out[i];
      for (int j = 0; j < spg.multiplicity && j < static_cast<int>(spg.operator_texts.size()); ++j) {
        const std::string& t = spg.operator_texts[static_cast<std::size_t>(j)];
        (*membership)[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] =
            std::any_of(s.operator_texts.begin(), s.operator_texts.end(), [&t](const std::string& u) { return text_equal(u, t); });
      }
    }
  }
}

}  // namespace vorx
