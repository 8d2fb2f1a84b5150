// vorx/powder/pattern_detail.cpp: the readers' shared line and number handling.
#include "vorx/powder/pattern_detail.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx::pattern_detail {

// Holds the records of a file in memory and turns their text into numbers. read_all fills a
// line_cursor; read_free then takes values across its lines by way of items_of, which splits a
// record, and feed, which stores the items in the targets. read_free_text and the field_ functions
// work on one text without a cursor. The number routines report trouble by returning false and do
// not set the error pair themselves; that is done through fail.
void fail(std::string_view why) { raise_error(err_diffpatt, err_diffpatt_mess, why); }


bool line_cursor::next(std::string& out, std::size_t width) {
  if (pos >= lines.size()) return false;
  const std::string& l = lines[pos++];
  // The cursor has moved a whole line even when the text is cut, so the characters past width do
  // not turn up in the next call.
  out = width > 0 && l.size() > width ? l.substr(0, width) : l;
  return true;
}

line_cursor read_all(int32_t unit) {
  line_cursor c;
  std::string record;
  while (read_record(unit, record) == 0) c.lines.push_back(record);
  return c;
}

namespace {

// One item of a free-format list.
struct item {
  // A null item leaves its target unchanged, a slash ends the list, and a bad item makes the read
  // fail.
  enum kind_t { value, null, slash, bad } kind;
  std::string text;
  long repeat = 1;
};

// Splits a record into items; a comma right after a comma (or at the start
// after a value's separator) is a null item.
std::vector<item> items_of(std::string_view s) {
  std::vector<item> out;
  std::size_t i = 0;
  bool after_value = false;  // a comma now only ends the value before it
  while (i < s.size()) {
    char ch = s[i];
    if (ch == ' ' || ch == '\t') {
      ++i;
      continue;
    }
    if (ch == ',') {
      // In "1,,3" the first comma ends the 1 and the second, with no value before it, adds a null,
      // so the 3 goes to the third target. A trailing comma adds nothing.
      if (!after_value) out.push_back({item::null, {}, 1});
      after_value = false;
      ++i;
      continue;
    }
    if (ch == '/') {
      out.push_back({item::slash, {}, 1});
      return out;
    }
    std::size_t j = i;
    if (ch == '"' || ch == '\'') {
      // A quoted text is one item, blanks and commas included; without a closing quote it runs to
      // the end of the record.
      std::size_t close = s.find(ch, i + 1);
      j = close == std::string_view::npos ? s.size() : close + 1;
    } else {
      while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != ',' && s[j] != '/') ++j;
    }
    std::string tok(s.substr(i, j - i));
    item it{item::value, tok, 1};
    // The star marks a repeat when nothing but digits stands before it: "3*1.5" is three values of
    // 1.5, and "2*" is two nulls.
    if (std::size_t star = tok.find('*'); star != std::string::npos && star > 0 &&
                                          std::all_of(tok.begin(), tok.begin() + static_cast<long>(star),
                                                      [](char d) { return d >= '0' && d <= '9'; })) {
      // A repeat count is a default integer: one beyond its range makes the
      // item unreadable rather than the read abort.
      long r = 0;
      const auto [end, ec] = std::from_chars(tok.data(), tok.data() + star, r);
      if (ec != std::errc{} || end != tok.data() + star || r > std::numeric_limits<int32_t>::max()) {
        it.kind = item::bad;
      } else {
        it.repeat = r;
        it.text = tok.substr(star + 1);
        if (it.text.empty()) it.kind = item::null;
      }
    }
    out.push_back(it);
    after_value = true;
    i = j;
  }
  return out;
}

// Feeds the items of one record to the targets from `next`; true when a
// slash ended the list.
bool feed(std::string_view record, std::span<const ftarget> targets, std::size_t& next, bool& bad) {
  for (const item& it : items_of(record)) {
    if (it.kind == item::slash) return true;
    if (it.kind == item::bad) {
      bad = true;
      return false;
    }
    // A repeat count beyond the targets left stops at the last target, so a huge count costs no
    // extra passes.
    for (long r = 0; r < it.repeat && next < targets.size(); ++r, ++next) {
      if (it.kind == item::null) continue;
      if (read_list(it.text, {targets[next]}) != 0) {
        bad = true;
        return false;
      }
    }
    if (next >= targets.size()) return false;
  }
  return false;
}

}  // namespace

int32_t count_of(float v, bool round) {
  // The limits are compared in double, which holds 2147483647 exactly; a float would round it up
  // to 2147483648.
  double d = static_cast<double>(v);
  if (std::isnan(d)) return 0;
  d = round ? std::round(d) : std::trunc(d);
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

bool room_for(const line_cursor& c, int64_t points, std::size_t per_line) {
  // The position is capped at the line count so that the unsigned subtraction cannot wrap.
  const auto left = static_cast<int64_t>(c.lines.size() - std::min(c.pos, c.lines.size()));
  return points <= left * static_cast<int64_t>(per_line);
}

bool free_room_for(const line_cursor& c, int64_t points) {
  int64_t values = 0;
  // Looks ahead with its own index and leaves the cursor where it is. Nulls count because they use
  // up a target, and the scan ends at the line that brings enough values.
  for (std::size_t k = c.pos; k < c.lines.size() && values < points; ++k)
    for (const item& it : items_of(c.lines[k]))
      if (it.kind == item::value || it.kind == item::null) values += it.repeat;
  return points <= values;
}

bool read_free(line_cursor& c, std::span<const ftarget> targets) {
  std::size_t next = 0;
  std::string line;
  bool bad = false;
  do {
    // A call starts on a fresh line: with three targets and the lines "1 2" and "3 4", the 4 is
    // dropped and the next call begins on the line after it.
    if (!c.next(line)) return false;
    // A slash is a success even with targets left over; those keep the values they had.
    if (feed(line, targets, next, bad)) return true;
    if (bad) return false;
  } while (next < targets.size());
  return true;
}

bool read_free(line_cursor& c, std::span<float> values) {
  std::vector<ftarget> t;
  t.reserve(values.size());
  for (float& v : values) t.emplace_back(v);
  return read_free(c, t);
}

bool read_free_text(std::string_view text, std::span<const ftarget> targets) {
  std::size_t next = 0;
  bool bad = false;
  if (feed(text, targets, next, bad)) return true;
  // Without a slash the text itself must fill the targets, as there is no next line to go on to.
  return !bad && next >= targets.size();
}

bool read_free_text(std::string_view text, float& value) {
  const ftarget t[] = {value};
  return read_free_text(text, t);
}

bool field_real(std::string_view line, std::size_t col, std::size_t w, int d, float& v) {
  // Columns past the end of a short line give an empty field instead of an out-of-range substr.
  std::string_view f = col - 1 < line.size() ? line.substr(col - 1, w) : std::string_view{};
  return read_f(f, d, v) == 0;
}

bool field_int(std::string_view line, std::size_t col, std::size_t w, int32_t& v) {
  std::string_view f = col - 1 < line.size() ? line.substr(col - 1, w) : std::string_view{};
  return read_i(f, v) == 0;
}

}  // namespace vorx::pattern_detail

namespace vorx {

void pattern_y_limits(diffraction_pattern_type& p) {
  // Starting from the opposite extremes lets the first point set both limits.
  p.y_min = std::numeric_limits<float>::max();
  p.y_max = -std::numeric_limits<float>::max();
  const auto n = std::min<std::size_t>(p.y.size(), static_cast<std::size_t>(std::max(p.num_points, 0)));
  for (std::size_t i = 0; i < n; ++i) {
    p.y_min = std::min(p.y_min, p.y[i]);
    p.y_max = std::max(p.y_max, p.y[i]);
  }
}

}  // namespace vorx

namespace vorx::pattern_detail {

void zero_conditions(diffraction_pattern_type& p) {
  p.sample_temperature = p.setpoint_temperature = p.scale_factor = p.monitor = 0.0f;
}

void constant_x(diffraction_pattern_type& p) {
  const auto n = std::min<std::size_t>(p.x.size(), static_cast<std::size_t>(std::max(p.num_points, 0)));
  // Computed from the index, not by adding step again and again, so rounding errors do not pile
  // up: x_min 10 and step 0.5 give 12 at i = 4.
  for (std::size_t i = 0; i < n; ++i) p.x[i] = p.x_min + static_cast<float>(i) * p.step;
}

}  // namespace vorx::pattern_detail
