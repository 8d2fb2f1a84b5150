// Report lines to a unit of the shared table or to standard output.
#include "vorx/cell/record_io.hpp"

#include <cstdio>

#include "vorx/text_math/string_utilities.hpp"

namespace vorx::cell_detail {

void put_line(std::optional<int32_t> unit, std::string_view line) {
  if (unit && unit_is_open(*unit)) {
    write_record(*unit, line);
    return;
  }
  if (unit && *unit != stdout_unit) return;  // a unit that is not open takes nothing
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace vorx::cell_detail
