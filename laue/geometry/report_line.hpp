// laue/geometry/report_line.hpp: one report line to a unit of the shared
// table or to standard output, for the Laue and peak modules' listings.
#ifndef LAUE_GEOMETRY_REPORT_LINE_HPP
#define LAUE_GEOMETRY_REPORT_LINE_HPP

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaryne {

// Standard output's unit number; it needs no entry in the table of open files.
inline constexpr int32_t stdout_unit = 6;

// A unit open in the table gets the record; an absent unit, or 6 when nothing
// is open under that number, means standard output; any other unit that is
// not open takes nothing.
void put_line(std::optional<int32_t> unit, std::string_view line);

}  // namespace tessaryne

#endif
