// Report lines to a unit of the shared table or to standard output.
#include "laue/geometry/report_line.hpp"

#include <cstdio>

#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

void put_line(std::optional<int32_t> unit, std::string_view line) {
  if (unit && vorx::unit_is_open(*unit)) {
    vorx::write_record(*unit, line);
    return;
  }
  if (unit && *unit != stdout_unit) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace tessaryne
