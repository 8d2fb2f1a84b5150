// app/version.hpp: the version texts of this build, shown on the front page
// and in the About box, and the revision number the update check compares
// with the nightly builds.
#ifndef TESSARYNE_APP_VERSION_HPP
#define TESSARYNE_APP_VERSION_HPP

#include <cstdint>
#include <string_view>

namespace tessaryne {

inline constexpr std::string_view version = "1.7 - beta 1";
inline constexpr std::string_view date_version = "June - 2019";
inline constexpr std::string_view compilation_type = "QVT Morvatine";
inline constexpr std::string_view own_revision = "343";
inline constexpr int32_t own_revision_number = 343;
inline constexpr std::string_view revision_date = "2020-05-27 19:52:30";

}  // namespace tessaryne

#endif
