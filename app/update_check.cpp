// app/update_check.cpp: the update check against the nightly-build feed.
#include "app/update_check.hpp"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "app/version.hpp"
#include "app/xmlparse.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne {

namespace {

constexpr char cr = '\r';
constexpr std::size_t value_length = 200;
constexpr int32_t data_capacity = 100;

std::string trim(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

std::string stored_address(std::string_view name) {
  std::string value;
  int32_t type = 0;
  kit::IOsRegistryGet(settings_key, value, name, &type);
  return type == kit::reg_text ? trim(value) : std::string();
}

void box(int32_t buttons, int32_t icon, std::string_view text, std::string_view title) {
  kit::WMessageBox(buttons, icon, 1, text, title);
}

// The values of the feed's first item, found when the item was closed.
struct feed_item {
  bool found = false;
  std::string link, description, revision;
};

// Reads the feed up to the end of its first item. False after a read error
// (already reported on the console).
bool scan_feed(xml_file_type& xml, feed_item& item) {
  std::vector<xml_attrib> attribs(20);
  std::vector<std::string> data(data_capacity);
  const xml_lengths lengths{.tag = 80, .attrib = 80, .data = value_length};
  for (;;) {
    std::string tag;
    bool end_tag = false;
    int32_t n_attribs = 0, n_data = 0;
    xml_get(xml, tag, end_tag, attribs, n_attribs, data, n_data, lengths);
    if (xml_error(xml)) {
      std::puts(" => Error reading XML input file!");
      return false;
    }
    const std::string name = to_upper(trim(tag));
    if (name == "ITEM") {
      if (end_tag) {
        item.found = true;
        return true;
      }
    } else if (n_attribs > 0 || !end_tag) {
      const std::string first = n_data > 0 ? trim(data[0]) : std::string();
      if (name == "LINK") {
        item.link = first;
      } else if (name == "REVISION") {
        item.revision = first;
      } else if (name == "DESCRIPTION") {
        item.description.clear();
        for (int32_t i = 0; i < n_data && i < data_capacity - 1; ++i) {
          item.description = trim(item.description) + cr + trim(data[static_cast<std::size_t>(i)]);
          if (item.description.size() > value_length) item.description.resize(value_length);
        }
      }
    }
    if (!xml_ok(xml)) return true;
  }
}

}  // namespace

void updatecheck() {
  if (trim(op_system) == "MACO") {
    const std::string page = stored_address(update_page_setting);
    if (page.empty()) {
      box(kit::mb_ok, kit::icon_information, "No address of the maker's web page is set (setting UpdatePageAddress).",
          "Version check");
      return;
    }
    // The address is one argument of the opener, never part of a command line.
    kit::IOsCommandArgs({"open", page});
    return;
  }
  const std::string feed_address = stored_address(update_feed_setting);
  if (feed_address.empty()) {
    box(kit::mb_ok, kit::icon_information, "No address of the update feed is set (setting UpdateFeedAddress).",
        "Version check");
    return;
  }
  const std::string dir = trim(morvatine_directory);
  const std::string feed_file = dir + "feed.xml";
  if (feed_file.size() > 100) {
    box(kit::mb_ok, kit::icon_stop, "The name of the feed file is longer than 100 characters: " + feed_file, "Error");
    return;
  }
  // An earlier feed must not be taken for this one; a missing one is fine.
  std::remove(feed_file.c_str());
  kit::WInfoError(kit::error_os);

  kit::WindowOutStatusBar(1, "Trying to check for the new version of Tessaryne.");
  kit::WCursorShape(kit::cursor_busy);
  kit::IOsCommandArgs({dir + "wget", feed_address, "-O", feed_file}, kit::proc_silent | kit::proc_blocked, 10);
  const int32_t error = kit::WInfoError(kit::error_os);
  kit::WindowOutStatusBar(1, " ");
  kit::WCursorShape(kit::cursor_arrow);
  if (error == 2) {
    box(kit::mb_ok, kit::icon_stop, "Error: wget not found, please reinstall Tessaryne.", "Error");
    return;
  }
  if (error != 0) {
    box(kit::mb_ok, kit::icon_stop, "Error while running wget.", "Error");
    return;
  }

  xml_file_type xml;
  xml_open(xml, feed_file, true);
  if (xml_error(xml)) {
    box(kit::mb_ok, kit::icon_information,
        std::string("Unable to check for the new version,") + cr + "check your internet connection.", "Version check");
    xml_close(xml);
    return;
  }
  xml_options(xml, true);
  feed_item item;
  const bool read = scan_feed(xml, item);
  xml_close(xml);
  if (!read || !item.found) return;

  // Free format: leading blanks, then a whole number ended by a blank, a
  // comma or the end of the text.
  int32_t revision = 0;
  const std::string rev_text = trim(item.revision);
  bool number = false;
  if (const std::size_t first = rev_text.find_first_not_of(' '); first != std::string::npos) {
    const char* begin = rev_text.data() + first;
    const char* end = rev_text.data() + rev_text.size();
    const auto [stop, ec] = std::from_chars(begin, end, revision);
    number = ec == std::errc() && (stop == end || *stop == ' ' || *stop == ',');
  }
  if (!number) {
    box(kit::mb_ok, kit::icon_information, "The update feed gives no readable revision number.", "Version check");
    return;
  }
  if (revision <= own_revision_number) {
    box(kit::mb_ok, kit::icon_information,
        std::string("Congratulations!") + cr + "You have the newest nightly revision of Tessaryne (rev. " +
            std::string(own_revision) + ")!",
        "Version check");
    return;
  }
  const std::string question = "Your version of Tessaryne is rev. " + std::string(own_revision) + cr +
                               "There is a nightly build rev. " + rev_text + cr + "What is new in this version?" +
                               item.description + cr + cr + "Do you want to upgrade to the newest developer build?" +
                               cr + "This will end Tessaryne program!!";
  box(kit::mb_yes_no, kit::icon_question, question, "Version check");
  if (kit::WInfoDialog(kit::info_common_exit) != kit::answer_first) return;
  // No signature or digest of the maker can be checked here, so no build
  // fetched from the feed's link can count as authentic: nothing is
  // downloaded or started, and the user installs it by hand.
  box(kit::mb_ok, kit::icon_exclamation,
      std::string("The upgrade failed verification: the new build cannot be verified as an authentic release, "
                  "so it is not installed.") +
          cr + "You can install it yourself from:" + cr + item.link,
      "Version check");
}

}  // namespace tessaryne
