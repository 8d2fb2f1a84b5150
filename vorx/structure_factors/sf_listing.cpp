// vorx/structure_factors/sf_listing.cpp: the listing of a reflection list with
// its structure factors, as the job's log file records it.
#include <algorithm>
#include <string>
#include <vector>

#include "vorx/structure_factors/sf_detail.hpp"
#include "vorx/text_math/fixed_columns.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/record_block.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using namespace sfac_detail;

void write_structure_factors_crys(int32_t unit, const reflection_list_type& reflections,
                                  std::optional<std::string_view> mode) {
  // The title follows the radiation code of the tables' own rule, so a list
  // summed as "NEU" or " nuc" is not titled X-RAYS.
  const std::string code = sfac_mode_code(mode);
  if (mode) {
    put_line(unit, "");
    put_line(unit, "");
  }
  if (sfac_mode_nuclear(code)) {
    put_line(unit, "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)");
    put_line(unit, "    ===================================================");
  } else if (code == "ELE") {
    put_line(unit, "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(ELECTRONS)");
    put_line(unit, "    ====================================================");
  } else {
    put_line(unit, "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
    put_line(unit, "    =================================================");
  }
  put_line(unit, "");
  put_line(unit,
               "   H   K   L   Mult    SinTh/Lda       dspc          |Fc|         Phase          F-Real        "
               "F-Imag       |Fc|^2      Num");
  put_line(unit, "");

  // The lines are formed in a block of text, a group of lines at a time
  // and each group column by column, every column's fields at once in the
  // lanes of the machine's kernels; the block goes to the unit whole. A
  // listing of every reflection of a large cell is millions of lines,
  // 200 MB.
  const int32_t n = reflection_count(reflections);
  const column_kernels& kernels = column_kernels_for_machine();
  constexpr std::size_t group = 256;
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
  integer_column h[3] = {{4, 0, {}}, {4, 0, {}}, {4, 0, {}}}, mult{5, 0, {}}, number{8, 0, {}};
  real_column reals[7] = {{14, 5, 0, {}}, {14, 5, 0, {}}, {14, 5, 0, {}}, {14, 5, 0, {}},
                          {14, 5, 0, {}}, {14, 5, 0, {}}, {14, 3, 0, {}}};
  // Each column starts where the one before it ends, and the line feed
  // after the last: the places follow from the widths alone.
  std::size_t line = 0;
  for (auto* c : {&h[0], &h[1], &h[2], &mult}) {
    c->at = line;
    line += static_cast<std::size_t>(c->w);
  }
  for (real_column& c : reals) {
    c.at = line;
    line += static_cast<std::size_t>(c.w);
  }
  number.at = line;
  line += static_cast<std::size_t>(number.w) + 1;
  for (auto* c : {&h[0], &h[1], &h[2], &mult, &number}) c->v.resize(group);
  for (real_column& c : reals) c.v.resize(group);
  record_block block;
  for (int32_t first = 0; first < n; first += static_cast<int32_t>(group)) {
    const std::size_t m = std::min<std::size_t>(group, static_cast<std::size_t>(n - first));
    for (std::size_t i = 0; i < m; ++i) {
      const reflection_type& r = reflections.ref[static_cast<std::size_t>(first) + i];
      for (int c = 0; c < 3; ++c) h[c].v[i] = r.h[c];
      mult.v[i] = r.mult;
      number.v[i] = first + static_cast<int32_t>(i) + 1;
      // The origin has no d-spacing; 0 stands in for the infinity.
      const float values[7] = {r.s, r.s > 0.0f ? 0.5f / r.s : 0.0f, r.f_calc, r.phase, r.f_real, r.f_imag,
                               r.f_calc * r.f_calc};
      for (int c = 0; c < 7; ++c) reals[c].v[i] = values[c];
    }
    char* const at = block.start_record(m * line);
    // From the first column to the last: a field stored in 16 bytes
    // writes past its end, over the start of the next column's fields.
    for (const auto* c : {&h[0], &h[1], &h[2], &mult}) kernels.integers(c->v.data(), m, c->w, at + c->at, line);
    for (const real_column& c : reals) kernels.fixed(c.v.data(), m, c.w, c.d, at + c.at, line);
    kernels.integers(number.v.data(), m, number.w, at + number.at, line);
    for (std::size_t i = 0; i < m; ++i) at[i * line + line - 1] = '\n';
    block.formed(at + m * line);
    if (block.full()) {
      put_records(unit, block.records());
      block.clear();
    }
  }
  put_records(unit, block.records());
}

}  // namespace vorx
