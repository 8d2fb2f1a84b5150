// vorx/structure_factors/additional_factors.cpp: user-supplied Fermi lengths,
// dispersion terms and X-ray coefficients per species name, read from the
// keyword lines of a text held in memory.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "vorx/structure_factors/sf_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Collects scattering data line by line into a list of entries, then copies them into the arrays
// of a species table. Lines that start with no known keyword are skipped; a matching line is cut
// into a name and a fixed count of numbers set by the keyword table. The table is filled only
// after the whole text has been read without error, so a failure leaves it in its reset state.
constexpr int max_additional = 20;
// Counted after the leading blanks are removed; numbers beyond this length are not read.
constexpr std::size_t examined_length = 132;

// word must be in capitals, as only the text line is converted before the comparison. numbers may
// not exceed the nine places of the buffer that receives them.
struct keyword_kind {
  std::string_view word;
  int numbers;
  std::string_view error;
};
// No word is the start of another, so the order of the rows has no effect on which one matches.
const keyword_kind keywords[] = {
    {"B_", 2, "Error reading scattering length on line containing: "},
    {"DELT_", 2, "Error reading anomalous scattering terms on line containing: "},
    {"XCOEFF_", 9, "Error reading X-ray scattering coefficients on line containing: "},
};

// One entry per keyword line. Lines of different kinds for the same name are not merged: each
// gives its own entry, with the other values left at 0.
struct entry {
  std::string name;
  float b_real = 0, b_imag = 0, d_fp = 0, d_fpp = 0;
  std::array<float, 4> ac{}, bc{};
  float cc = 0;
};

bool starts_with_nocase(std::string_view line, std::string_view word) {
  return line.size() >= word.size() && u_case(line.substr(0, word.size())) == word;
}

}  // namespace

void additional_scattering_factors(const file_list_type& lines, scattering_species_type& additional, bool& ok,
                                   std::string& message) {
  additional = scattering_species_type{};
  ok = true;
  message.clear();
  const auto fail = [&](std::string why) {
    ok = false;
    message = std::move(why);
  };

  std::vector<entry> entries;
  int counted = 0;
  // A negative line_count reads nothing, and one larger than the stored text stops at its end.
  const std::size_t nlines = std::min<std::size_t>(static_cast<std::size_t>(std::max(lines.line_count, 0)),
                                                   lines.lines.size());
  for (std::size_t n = 0; n < nlines; ++n) {
    std::string_view line = lines.lines[n];
    const std::size_t first = line.find_first_not_of(' ');
    line = first == std::string_view::npos ? std::string_view{} : line.substr(first);
    line = line.substr(0, std::min(line.size(), examined_length));

    const keyword_kind* kind = nullptr;
    for (const keyword_kind& k : keywords)
      if (starts_with_nocase(line, k.word)) kind = &k;
    if (!kind) continue;

    ++counted;
    // The name runs from the keyword to the first blank; without a blank the
    // line has neither name nor numbers.
    const std::size_t blank = line.find(' ');
    entry e;
    std::string_view numbers;
    if (blank != std::string_view::npos) {
      // For "B_Fe 0.945 0.0" the first blank is at position 4, so two characters after the keyword
      // give "Fe", and the numbers start at that blank.
      e.name = fixed(line.substr(kind->word.size(), blank - kind->word.size()), 4);
      numbers = line.substr(blank);
    } else {
      e.name = std::string(4, ' ');
    }
    float v[9] = {};
    std::vector<ftarget> targets;
    for (int k = 0; k < kind->numbers; ++k) targets.emplace_back(v[k]);
    const int status = numbers.empty() ? read_end : read_list(numbers, targets);
    if (status != read_ok) {
      fail(std::string(kind->error) + std::string(trim_right(line)));
      return;
    }
    if (counted > max_additional) continue;
    if (kind->word == "B_") {
      e.b_real = v[0];
      e.b_imag = v[1];
    } else if (kind->word == "DELT_") {
      e.d_fp = v[0];
      e.d_fpp = v[1];
    } else {
      // The nine numbers come grouped, not in pairs: four for ac, four for bc, then cc.
      for (int k = 0; k < 4; ++k) {
        e.ac[static_cast<std::size_t>(k)] = v[k];
        e.bc[static_cast<std::size_t>(k)] = v[k + 4];
      }
      e.cc = v[8];
    }
    entries.push_back(std::move(e));
  }
  if (counted > max_additional) {
    fail("The number of additional scattering factors is limited to " + write_i(max_additional, 3) + " !!!");
    return;
  }
  // Text without keyword lines is no error: ok stays true and the table stays empty.
  if (entries.empty()) return;

  // The arrays must have their size before the loop below writes to them by index.
  allocate_scattering_species(static_cast<int32_t>(entries.size()), additional);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const entry& e = entries[k];
    additional.symbol[k] = fixed(e.name, 6);
    additional.b_real[k] = e.b_real;
    additional.b_imag[k] = e.b_imag;
    additional.d_fp[k] = e.d_fp;
    additional.d_fpp[k] = e.d_fpp;
    xray_form_type& x = additional.xray_coeff[k];
    x.symbol = e.name;
    x.z = 0;
    x.a = e.ac;
    x.b = e.bc;
    x.c = e.cc;
  }
}

}  // namespace vorx
