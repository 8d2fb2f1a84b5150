// images/comment_header.cpp: the header of an image from its comment text.
#include "images/comment_header.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

constexpr std::size_t item_length = 80;
constexpr std::size_t lstring_length = 1024;

const std::string environment_names[] = {"   Temp-set", " Temp-regul", "Temp-sample", "Magn. Field", "   Pressure",
                                         "       Gain"};
const std::string environment_units[] = {"Kelvin", "Kelvin", "Kelvin", " Tesla", "GPasc.", "  a.u."};
const std::string motor_names[] = {" Omega", "  Motx", "  Moty", "  Motz"};
const std::string motor_units[] = {"Degrees", "     mm", "     mm", "     mm"};

// The first number of a value text, ended by a blank or a comma; none when
// the text holds no readable number (the item then changes nothing).
std::optional<float> number_in(std::string_view value) {
  float v = std::numeric_limits<float>::quiet_NaN();
  if (vorx::read_list(value, {v}) != vorx::read_ok || std::isnan(v)) return std::nullopt;
  return v;
}

std::optional<int32_t> integer_in(std::string_view value) {
  int32_t v = 0;
  std::string probe(vorx::trim_both(value));
  if (probe.empty() || probe[0] == '/' || probe[0] == ',') return std::nullopt;
  if (vorx::read_list(value, {v}) != vorx::read_ok) return std::nullopt;
  return v;
}

// The items of the text between its separators (outside double quotes),
// each left-adjusted and cut to 80 characters. A text without separators is
// one item. The position table grows with the text, so that no separator
// is lost however many the text holds.
std::vector<std::string> split_items(std::string_view text, char separator) {
  std::vector<int32_t> pos(text.size() + 1);
  int32_t n = 0;
  vorx::get_separator_pos(text, separator, pos, n);
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(n) + 1);
  std::size_t from = 0;
  for (int32_t k = 0; k <= n; ++k) {
    const std::size_t to = k < n ? static_cast<std::size_t>(pos[static_cast<std::size_t>(k)] - 1) : text.size();
    std::string_view piece = to > from ? text.substr(from, to - from) : std::string_view{};
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    items.push_back(vorx::cut(piece, item_length));
    from = to + 1;
  }
  return items;
}

// text := trim(text) // " : " // addition, cut to its declared length.
void append_item(std::string& text, std::size_t text_length, const std::string& addition) {
  text = vorx::cut(std::string(vorx::trim_right(text)) + " : " + addition, text_length);
}

void read_colon_item(header_type& h, const std::string& item) {
  const std::string padded = vorx::fixed(item, item_length);
  const std::size_t blank = padded.find(' ');
  if (blank == std::string::npos) return;
  const std::string word = vorx::l_case(padded.substr(0, blank));
  const std::string value = vorx::cut(item.substr(std::min(blank, item.size())), item_length);
  auto num = [&](auto&& store) {
    if (auto v = number_in(value)) store(*v);
  };
  if (word == "title")
    h.title = vorx::cut(value, header_title_length);
  else if (word == "user")
    h.user_lc_date_time = vorx::cut(value, header_user_length);
  else if (word == "temp")
    num([&](float v) { h.environment_value(1, 1) = h.environment_value(2, 1) = h.environment_value(3, 1) = v; });
  else if (word == "stemp")
    num([&](float v) { h.environment_value(1, 1) = v; });
  else if (word == "rtemp")
    num([&](float v) { h.environment_value(2, 1) = v; });
  else if (word == "temps")
    num([&](float v) { h.environment_value(3, 1) = v; });
  else if (word == "magn")
    num([&](float v) { h.environment_value(4, 1) = v; });
  else if (word == "pres")
    num([&](float v) { h.environment_value(5, 1) = v; });
  else if (word == "omeg")
    num([&](float v) { h.motor_value(1, 1) = v; });
  else if (word == "xdis")
    num([&](float v) { h.motor_value(2, 1) = v; });
  else if (word == "ydis")
    num([&](float v) { h.motor_value(3, 1) = v; });
  else if (word == "zdis")
    num([&](float v) { h.motor_value(4, 1) = v; });
  else if (word == "time")
    num([&](float v) { (*h.time)[0] = v; });
  else if (word == "monitor")
    num([&](float v) { (*h.monitor)[0] = v; });
}

void read_comma_item(header_type& h, const std::string& item, int32_t& counting_mode) {
  const std::size_t colon = item.find(':');
  if (colon == std::string::npos) return;
  const std::string key(vorx::trim_right(vorx::l_case(item.substr(0, colon))));
  const std::string value = item.substr(colon + 1);  // its leading blank stays
  auto comment = [&](int k) -> std::string& { return h.comment_items[static_cast<std::size_t>(k - 1)]; };
  auto set_comment = [&](int k, const std::string& s) { comment(k) = vorx::cut(s, header_comment_length); };
  auto add_comment = [&](int k, const char* label) {
    set_comment(k, std::string(vorx::trim_right(comment(k))) + label + value);
  };
  auto num = [&](auto&& store) {
    if (auto v = number_in(value)) store(*v);
  };
  auto env = [&](int k) { num([&](float v) { h.environment_value(k, 1) = v; }); };
  auto motor = [&](int k) { num([&](float v) { h.motor_value(k, 1) = v; }); };

  if (key == "dated" || key == "user" || key == "l.c.")
    h.user_lc_date_time = vorx::cut(std::string(vorx::trim_right(h.user_lc_date_time)) + " " + value, header_user_length);
  else if (key == "commentary")
    set_comment(1, value);
  else if (key == "temp")
    set_comment(2, " Temperature of the sample (estimated):" + value);
  else if (key == "mode")
    set_comment(3, " Mode value: " + value);
  else if (key == "heat")
    set_comment(4, " Heating Power: " + value);
  else if (key == "scan_angle")
    set_comment(5, " Scan_angle: " + value);
  else if (key == "scan_start")
    add_comment(5, " Scan_start: ");
  else if (key == "scan_width")
    add_comment(5, " Scan_width: ");
  else if (key == "scan_step")
    add_comment(5, " Scan_step: ");
  else if (key == "kctrl")
    set_comment(6, "  kctrl: " + value);
  else if (key == "manip")
    add_comment(6, " Manip: ");
  else if (key == "nbang")
    add_comment(6, " Nbang: ");
  else if (key == "stpt")
    env(1);
  else if (key == "reqt")
    env(2);
  else if (key == "samp")
    env(3);
  else if (key == "magf")
    env(4);
  else if (key == "pres")
    env(5);
  else if (key == "gain")
    env(6);
  else if (key == "jcode") {
    if (auto m = integer_in(value)) counting_mode = *m;
  } else if (key == "angle_omega")
    motor(1);
  else if (key == "angle_tx")
    motor(2);
  else if (key == "angle_ty")
    motor(3);
  else if (key == "angle_vertical")
    motor(4);
  else if (key == "count")
    num([&](float v) { (counting_mode == 1 ? *h.time : *h.monitor)[0] = v; });
}

}  // namespace

void set_header(header_type& header, std::string& text, std::size_t text_length,
                const detector_values_type& detector_values, const image_conditions_type* conditions) {
  char separator = ':';
  if (conditions) {
    const image_conditions_type& c = *conditions;
    const std::string lstring = vorx::l_case(vorx::cut(text, lstring_length));
    auto lacks = [&](std::string_view word) { return lstring.find(word) == std::string::npos; };
    auto t = [](const std::string& s) { return std::string(vorx::trim_right(s)); };
    // The number goes right after "omeg" / "temp": its 9-character field
    // begins at the blank that follows the word.
    if (lacks("title")) append_item(text, text_length, "title " + t(c.sample_name) + " " + t(c.comment));
    if (lacks("user")) append_item(text, text_length, "user " + t(c.user_name) + " " + t(c.date_time));
    if (lacks("omeg")) append_item(text, text_length, "omeg" + vorx::write_f(c.spindle_angle, 9, 4));
    if (lacks("temp"))
      append_item(text, text_length, "temp" + vorx::write_f(0.5f * (c.temp_initial + c.temp_final), 9, 4));
  } else if (text_length > 500) {
    separator = ',';
  }

  const std::vector<std::string> items = split_items(vorx::cut(text, text_length), separator);

  header = header_type{};
  init_header(header);
  const std::vector<std::string> comments(7);
  header_lists lists;
  lists.environment_names = environment_names;
  lists.motor_names = motor_names;
  lists.environment_units = environment_units;
  lists.motor_units = motor_units;
  lists.comment_items = comments;
  allocate_header(header, lists);

  if (separator == ':') {
    for (const std::string& item : items) read_colon_item(header, item);
  } else {
    int32_t counting_mode = 1;
    for (const std::string& item : items) read_comma_item(header, item, counting_mode);
  }
  if (conditions) (*header.time)[0] = conditions->exposition_time;

  const float g1 = detector_values[0], g2 = detector_values[1], g3 = detector_values[2], g4 = detector_values[3],
              g5 = detector_values[4];
  header.nrow = static_cast<int32_t>(std::lround(g1));
  header.ncol = static_cast<int32_t>(std::lround(g2));
  // A detector of one pixel across has no pixel size: 0 rather than a division by 0.
  auto per = [](double size, double steps) { return steps != 0.0 ? static_cast<float>(size / steps) : 0.0f; };
  if (g5 < 1.0f) {
    header.instrument_name = "FENWOLD (Cylindrical Shape)";
    header.detector_type = "CYL";
    header.pixel_size_h = per(static_cast<double>(g3) * 2.0 * vorx::pi, header.ncol - 1);
    header.pixel_size_v = header.nrow != 1 ? g4 / static_cast<float>(header.nrow - 1) : 0.0f;
    header.sample_detector_dist = g3;
  } else {
    header.instrument_name = "FLAT detector";
    header.detector_type = "REC";
    header.pixel_size_h = g2 != 1.0f ? g3 / (g2 - 1.0f) : 0.0f;
    header.pixel_size_v = g1 != 1.0f ? g4 / (g1 - 1.0f) : 0.0f;
    header.sample_detector_dist = g5;
  }
  header.lambda_range = {0.8f, 5.0f};
  header.scan_type = "ACQ";
}

}  // namespace tessaryne
