// vorx/eigen/eispack_print.cpp: titled listings of vectors and matrices on
// standard output, test matrices (identity, Park-Miller uniform values) and
// the one-line time stamp, for inspecting eigen-solver results.
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {

void line(std::string_view s) { put_line(stdout_unit, s); }

// Cuts trailing blanks and keeps leading ones; an all-blank title becomes empty.
std::string trim_title(std::string_view t) {
  const auto k = t.find_last_not_of(' ');
  return k == std::string_view::npos ? std::string() : std::string(t.substr(0, k + 1));
}

}  // namespace

void i4vec_print(int n, eig_civec a, std::string_view title) {
  const std::string t = trim_title(title);
  // A blank title is left out here together with its spacer line, whereas r8vec_print always
  // writes the title line.
  if (!t.empty()) {
    line(" ");
    line(t);
  }
  line(" ");
  for (int i = 1; i <= n; ++i)
    line("  " + write_i(i, 8) + ":  " + write_i(a[static_cast<std::size_t>(i) - 1], 12));
}

void r8vec_print(int n, eig_cvec a, std::string_view title) {
  line("");
  line(trim_title(title));
  line("");
  for (int i = 1; i <= n; ++i)
    line("  " + write_i(i, 8) + "  " + write_g(a[static_cast<std::size_t>(i) - 1], 16, 8));
}

void r8vec2_print(int n, eig_cvec a1, eig_cvec a2, std::string_view title) {
  line("");
  line(trim_title(title));
  line("");
  if (n <= 0) return;
  // One format is chosen for the whole table so that the columns line up; a single fractional or
  // large value changes it for all rows.
  bool integral = true, moderate = true;
  for (int i = 0; i < n; ++i) {
    for (double v : {a1[i], a2[i]}) {
      // Written as negated tests so that a NaN fails both and the table falls back to the general
      // format.
      if (!(v == std::trunc(v))) integral = false;
      if (!(std::fabs(v) < 1000000.0)) moderate = false;
    }
  }
  for (int i = 0; i < n; ++i) {
    std::string s = write_i(i + 1, 8);
    if (integral) {
      s += write_i(static_cast<std::int32_t>(a1[i]), 8) + write_i(static_cast<std::int32_t>(a2[i]), 8);
    } else if (moderate) {
      s += write_f(a1[i], 14, 6) + write_f(a2[i], 14, 6);
    } else {
      s += write_g(a1[i], 14, 6) + write_g(a2[i], 14, 6);
    }
    line(s);
  }
}

void r8mat_print_some(int m, int n, eig_cvec a_, int ilo, int jlo, int ihi, int jhi,
                      std::string_view title) {
  line("");
  line(trim_title(title));
  // The requested window is clipped to the matrix, so oversized bounds are allowed. An empty
  // column range prints the title and nothing else.
  const int jfirst = std::max(jlo, 1), jlast = std::min(jhi, n);
  if (jfirst > jlast) return;
  const int i2lo = std::max(ilo, 1), i2hi = std::min(ihi, m);
  cmat a(a_.data(), std::max(m, 1));
  // Prints strips of five columns: 12 columns come out as 1-5, 6-10 and 11-12, each with its own
  // heading.
  for (int j2lo = jfirst; j2lo <= jlast; j2lo += 5) {
    const int j2hi = std::min(j2lo + 4, jlast);
    line("");
    std::string head = "  Col   ";
    for (int j = j2lo; j <= j2hi; ++j) head += write_i(j, 8) + "      ";
    line(head);
    line("  Row");
    line("");
    for (int i = i2lo; i <= i2hi; ++i) {
      std::string s = write_i(i, 5) + " ";
      for (int j = j2lo; j <= j2hi; ++j) {
        const double v = a(i, j);
        // Integral values that fit a 4-byte integer print without decimals.
        const bool fits = v >= -2147483648.0 && v < 2147483648.0;
        // The range test has to come first, because converting an out-of-range double to a 32-bit
        // integer is undefined. A NaN fails it as well.
        if (fits && v == static_cast<double>(static_cast<std::int32_t>(v))) {
          // Eight characters plus six blanks match the 14-wide general format, so mixed columns
          // stay aligned.
          s += write_f(v, 8, 0) + "      ";
        } else {
          s += write_g(v, 14, 6);
        }
      }
      line(s);
    }
  }
}

void r8mat_print(int m, int n, eig_cvec a, std::string_view title) {
  r8mat_print_some(m, n, a, 1, 1, m, n, title);
}

void r8mat_identity(int n, eig_vec a) {
  if (n < 1) return;
  set_identity(n, rmat(a, n));
}

// Fills r column by column and leaves the last state in seed, so a following call continues the
// sequence. seed must lie in 1..2147483646; zero would reproduce itself.
void r8mat_uniform_01(int m, int n, std::int32_t& seed, eig_vec r) {
  if (m < 1 || n < 1) return;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) {
      // Schrage's decomposition keeps 16807 * seed mod (2^31 - 1) in 32 bits.
      const std::int32_t k = seed / 127773;
      seed = 16807 * (seed - k * 127773) - k * 2836;
      // The difference can be negative and is brought back by adding the modulus: seed 127773
      // gives k = 1 and -2836, hence 2147480811.
      if (seed < 0) seed += 2147483647;
      // Scales by about 1 / (2^31 - 1): seed 1 becomes 16807 and yields about 7.83e-6.
      r[static_cast<std::size_t>(j) * m + i] = static_cast<double>(seed) * 4.656612875e-10;
    }
}

std::string timestamp_line(int year, int month, int day, int hour, int minute, int second,
                           int millisecond) {
  static constexpr const char* months[12] = {"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  int h = hour;
  const char* suffix = "AM";
  // Noon is printed for 12:00:00 whatever the milliseconds; 12:00:01 is already PM. Hour 0 keeps h
  // = 0 with AM.
  if (hour == 12) {
    suffix = minute == 0 && second == 0 ? "Noon" : "PM";
  } else if (hour > 12) {
    h = hour - 12;
    // 13 becomes 1 PM. Hour 24 gives h = 12 and reads Midnight on the full hour, AM after it.
    if (h < 12) {
      suffix = "PM";
    } else {
      suffix = minute == 0 && second == 0 ? "Midnight" : "AM";
    }
  }
  // A month outside 1..12 gives an empty name instead of an index outside the table.
  const char* name = month >= 1 && month <= 12 ? months[month - 1] : "";
  return write_i(day, 2) + " " + name + " " + write_i(year, 4) + "  " + write_i(h, 2) + ":" +
         write_i(minute, 2, 2) + ":" + write_i(second, 2, 2) + "." + write_i(millisecond, 3, 3) +
         " " + suffix;
}

void timestamp() {
  using namespace std::chrono;
  // Seconds and milliseconds come from one clock reading, so they belong to the same instant.
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm lt{};
  // localtime_r fills the local structure rather than a shared static one.
  localtime_r(&t, &lt);
  // tm counts years from 1900 and months from 0, hence the two offsets.
  line(timestamp_line(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                      lt.tm_sec, static_cast<int>(ms)));
}

}  // namespace vorx
