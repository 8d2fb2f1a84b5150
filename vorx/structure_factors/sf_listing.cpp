// vorx/structure_factors/sf_listing.cpp: the listing of a reflection list with
// its structure factors, as the job's log file records it.
#include <string>

#include "vorx/structure_factors/sf_detail.hpp"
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

  // The lines are formed in a block of text and handed to the unit a
  // block at a time: a listing of every reflection of a large cell is
  // millions of lines, 200 MB.
  const int32_t n = reflection_count(reflections);
  record_block block;
  constexpr std::size_t line_length = 3 * 4 + 5 + 7 * 14 + 8;
  for (int32_t k = 0; k < n; ++k) {
    const reflection_type& r = reflections.ref[static_cast<std::size_t>(k)];
    // The origin has no d-spacing; 0 stands in for the infinity.
    const float dspc = r.s > 0.0f ? 0.5f / r.s : 0.0f;
    const float fc2 = r.f_calc * r.f_calc;
    char* at = block.start_record(line_length);
    for (int c = 0; c < 3; ++c) at = put_i(at, r.h[c], 4);
    at = put_i(at, r.mult, 5);
    for (const float v : {r.s, dspc, r.f_calc, r.phase, r.f_real, r.f_imag}) at = put_f(at, v, 14, 5);
    at = put_f(at, fc2, 14, 3);
    block.end_record(put_i(at, k + 1, 8));
    if (block.full()) {
      put_records(unit, block.records());
      block.clear();
    }
  }
  put_records(unit, block.records());
}

}  // namespace vorx
