// app/update_check.hpp: Help > Check for update: on macOS the maker's page
// in the browser; elsewhere the nightly-build feed is fetched with the
// family's download tool into the family directory, its first item read and
// its revision compared with this build's.
//
// The two addresses are settings of the store (under settings_key), never
// built in. A newer build is reported with its news but never installed from
// here: nothing that was downloaded is ever started.
#ifndef TESSARYNE_APP_UPDATE_CHECK_HPP
#define TESSARYNE_APP_UPDATE_CHECK_HPP

#include <string_view>

namespace tessaryne {

// Value names of the two addresses in the settings store.
inline constexpr std::string_view update_feed_setting = "UpdateFeedAddress";
inline constexpr std::string_view update_page_setting = "UpdatePageAddress";

// Runs the whole check, with its messages.
void updatecheck();

}  // namespace tessaryne

#endif
