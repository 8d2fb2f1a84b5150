// vorx/structure_factors/sf_listing.cpp: the listing of a reflection list with
// its structure factors, as the job's log file records it.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vorx/structure_factors/sf_detail.hpp"
#include "vorx/text_math/fixed_columns.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/record_block.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using namespace sfac_detail;

namespace {

// The listing's title and column header, records ended by their line feeds.
// The title follows the radiation code of the tables' own rule, so a list
// summed as "NEU" or " nuc" is not titled X-RAYS.
std::string listing_head(std::optional<std::string_view> mode) {
  const std::string code = sfac_mode_code(mode);
  std::string head = mode ? "\n\n" : "";
  if (sfac_mode_nuclear(code)) {
    head += "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)\n"
            "    ===================================================\n";
  } else if (code == "ELE") {
    head += "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(ELECTRONS)\n"
            "    ====================================================\n";
  } else {
    head += "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)\n"
            "    =================================================\n";
  }
  head +=
      "\n   H   K   L   Mult    SinTh/Lda       dspc          |Fc|         Phase          F-Real        "
      "F-Imag       |Fc|^2      Num\n\n";
  return head;
}

// The lines of the first n records, a block of them at a time to the sink.
// The lines are formed in a block of text, a group of lines at a time and
// each group column by column, every column's fields at once in the lanes
// of the machine's kernels; the block goes to the unit whole. A listing of
// every reflection of a large cell is millions of lines, 200 MB.
class listing_lines {
 public:
  listing_lines(const reflection_type* records, int32_t n, const column_kernels& kernels)
      : records_(records), n_(n), kernels_(kernels) {
    // Each column starts where the one before it ends, and the line feed
    // after the last: the places follow from the widths alone.
    for (auto* c : {&h_[0], &h_[1], &h_[2], &mult_}) {
      c->at = line_;
      line_ += static_cast<std::size_t>(c->w);
    }
    for (real_column& c : reals_) {
      c.at = line_;
      line_ += static_cast<std::size_t>(c.w);
    }
    number_.at = line_;
    line_ += static_cast<std::size_t>(number_.w) + 1;
    for (auto* c : {&h_[0], &h_[1], &h_[2], &mult_, &number_}) c->v.resize(group);
    for (real_column& c : reals_) c.v.resize(group);
  }

  // The next block of lines to the sink (the last may be empty): whether
  // more follow.
  bool next(const record_sink& sink) {
    block_.clear();
    while (first_ < n_ && !block_.full()) {
      const std::size_t m = std::min<std::size_t>(group, static_cast<std::size_t>(n_ - first_));
      for (std::size_t i = 0; i < m; ++i) {
        const reflection_type& r = records_[static_cast<std::size_t>(first_) + i];
        for (int c = 0; c < 3; ++c) h_[c].v[i] = r.h[c];
        mult_.v[i] = r.mult;
        number_.v[i] = first_ + static_cast<int32_t>(i) + 1;
        // The origin has no d-spacing; 0 stands in for the infinity.
        const float values[7] = {r.s, r.s > 0.0f ? 0.5f / r.s : 0.0f, r.f_calc, r.phase, r.f_real, r.f_imag,
                                 r.f_calc * r.f_calc};
        for (int c = 0; c < 7; ++c) reals_[c].v[i] = values[c];
      }
      char* const at = block_.start_record(m * line_);
      // From the first column to the last: a field stored in 16 bytes
      // writes past its end, over the start of the next column's fields.
      for (const auto* c : {&h_[0], &h_[1], &h_[2], &mult_})
        kernels_.integers(c->v.data(), m, c->w, at + c->at, line_);
      for (const real_column& c : reals_) kernels_.fixed(c.v.data(), m, c.w, c.d, at + c.at, line_);
      kernels_.integers(number_.v.data(), m, number_.w, at + number_.at, line_);
      for (std::size_t i = 0; i < m; ++i) at[i * line_ + line_ - 1] = '\n';
      block_.formed(at + m * line_);
      first_ += static_cast<int32_t>(m);
    }
    sink(block_.records());
    return first_ < n_;
  }

 private:
  static constexpr std::size_t group = 256;
  struct integer_column {
    int32_t w;
    std::size_t at;
    std::vector<int32_t> v;
  };
  struct real_column {
    int32_t w, d;
    std::size_t at;
    std::vector<float> v;
  };
  const reflection_type* records_;
  int32_t n_, first_ = 0;
  const column_kernels& kernels_;
  integer_column h_[3] = {{4, 0, {}}, {4, 0, {}}, {4, 0, {}}}, mult_{5, 0, {}}, number_{8, 0, {}};
  real_column reals_[7] = {{14, 5, 0, {}}, {14, 5, 0, {}}, {14, 5, 0, {}}, {14, 5, 0, {}},
                           {14, 5, 0, {}}, {14, 5, 0, {}}, {14, 3, 0, {}}};
  std::size_t line_ = 0;
  record_block block_;
};

// The whole listing of the first n records on the unit, before returning.
void write_listing_now(int32_t unit, std::string_view head, const reflection_type* records, int32_t n,
                       const column_kernels& kernels) {
  const record_sink to_unit = [unit](std::string_view lines) { put_records(unit, lines); };
  to_unit(head);
  listing_lines lines(records, n, kernels);
  while (lines.next(to_unit)) {
  }
}

}  // namespace

void write_structure_factors_crys(int32_t unit, const reflection_list_type& reflections,
                                  std::optional<std::string_view> mode) {
  write_listing_now(unit, listing_head(mode), reflections.ref.data(), reflection_count(reflections),
                    column_kernels_for_machine());
}

void write_structure_factors_behind(int32_t unit, std::shared_ptr<const std::vector<reflection_type>> records,
                                    int32_t nref, std::optional<std::string_view> mode) {
  const int32_t n = std::clamp(nref, 0, records ? static_cast<int32_t>(records->size()) : 0);
  const reflection_type* const data = records ? records->data() : nullptr;
  // (The kernels' table is made here, before the unit's exit hook, so that
  // the exit finds it still standing while the last lines are written.)
  const column_kernels& kernels = column_kernels_for_machine();
  const std::string head = listing_head(mode);
  if (unit != stdout_unit && unit_is_open(unit)) {
    // The records are held (and read) until the last line is formed.
    struct held_listing {
      std::shared_ptr<const std::vector<reflection_type>> records;
      std::string head;
      listing_lines lines;
    };
    auto listing = std::make_shared<held_listing>(held_listing{records, head, {data, n, kernels}});
    if (write_records_behind(unit, [listing](const record_sink& sink) {
          if (!listing->head.empty()) sink(std::exchange(listing->head, std::string()));
          return listing->lines.next(sink);
        }) == 0)
      return;
  }
  // Standard output, or a unit that takes no records.
  write_listing_now(unit, head, data, n, kernels);
}

}  // namespace vorx
