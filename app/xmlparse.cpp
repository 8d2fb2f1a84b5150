// app/xmlparse.cpp: the XML scanner, its reports and the writer.
#include "app/xmlparse.hpp"

#include <string>

#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

constexpr std::size_t npos = std::string::npos;

// (character, entity), in the order they are tried.
const std::array<std::array<const char*, 2>, 3> entities = {{{"&", "&amp;"}, {">", "&gt;"}, {"<", "&lt;"}}};

// Only the end is trimmed: leading blanks stay, because the substring starts at 0. adjustl takes
// off both ends.
std::string trim(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

// Text of blanks alone gives an empty string. Trailing blanks go too, so code that joins two
// pieces has to put a blank between them itself, as xml_get does.
std::string adjustl(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  return first == npos ? std::string() : trim(s.substr(first));
}

// True for an empty string as well. Only the space character counts: a tab makes the text
// non-blank.
bool blank(std::string_view s) { return s.find_first_not_of(' ') == npos; }

std::string cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// What follows position `at` (0-based) of the text.
std::string after(std::string_view s, std::size_t at) { return at + 1 >= s.size() ? std::string() : std::string(s.substr(at + 1)); }

// The unit number -1 stands for "no unit" and becomes an empty optional. No report option is
// tested here, so a direct call writes even when the options are off.
void report_line(std::string_view line) {
  vorx::put_line(report_lun == -1 ? std::nullopt : std::optional<int32_t>(report_lun), line);
}

void xml_report_details_int_(std::string_view text, int64_t n) {
  if (report_details) report_line(trim(text) + " " + std::to_string(n));
}
void xml_report_details_string_(std::string_view text, std::string_view text2) {
  if (report_details) report_line(trim(text) + " " + trim(text2));
}
// Either option lets an error through, so switching details on is enough to see errors.
void xml_report_errors_int_(std::string_view text, int64_t n, std::optional<int32_t> line = std::nullopt) {
  if (!report_errors && !report_details) return;
  report_line(trim(text) + " " + std::to_string(n));
  if (line) report_line("   At or near line " + std::to_string(*line));
}
void xml_report_errors_string_(std::string_view text, std::string_view text2, std::optional<int32_t> line = std::nullopt) {
  if (!report_errors && !report_details) return;
  report_line(trim(text) + " " + trim(text2));
  if (line) report_line("   At or near line " + std::to_string(*line));
}

// Shared end of reading and writing. A file being written is committed through its writer, and a
// failed commit shows only in info.failed; a file being read just gives its unit back. Setting
// file_unit to -1 is what makes later xml_get and xml_put calls return at once, and it comes after
// the report, which still needs the number.
void close_file(xml_file_type& info) {
  if (info.writer.is_open()) {
    const vorx::file_write_status st = info.writer.commit();
    if (!st.ok()) {
      info.failed = true;
      xml_report_errors_string_("XML_CLOSE: " + st.message(), "");
    }
  } else if (info.file_unit >= 0) {
    vorx::close_unit(info.file_unit);
  }
  xml_report_details_int_("XML_CLOSE: Closing file with LU-number", info.file_unit);
  info.file_unit = -1;
}

// One input line, cut to the buffer's length. 0 success, -1 end, > 0 error.
int read_line(const xml_file_type& info, std::string& line) {
  const int status = vorx::read_record(info.file_unit, line);
  if (status == 0) line = cut(std::move(line), xml_line_length);
  return status;
}

// Drops blank lines at both ends of the table but keeps those between text lines, as empty
// strings. Example: {"", " a", "", "b", ""} with count 5 gives first = 1, then "a", "", "b", "",
// and the count ends at 3. Copying forward in place works because kept never passes i. Entries
// beyond the new count keep their old text.
void xml_compress_(std::vector<std::string>& data, int32_t& count) {
  int32_t first = 0;
  while (first < count && blank(data[static_cast<std::size_t>(first)])) ++first;
  int32_t kept = 0;
  for (int32_t i = first; i < count; ++i) data[static_cast<std::size_t>(kept++)] = adjustl(data[static_cast<std::size_t>(i)]);
  while (kept > 0 && blank(data[static_cast<std::size_t>(kept - 1)])) --kept;
  count = kept;
}

// One pass from left to right, and what was put out is not scanned again: "&amp;lt;" becomes
// "&lt;", not "<". An "&" that starts none of the known entities is copied as it stands.
void xml_replace_entities_(std::string& line) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    bool replaced = false;
    for (const auto& e : entities) {
      const std::string_view ent = e[1];
      if (std::string_view(line).substr(i, ent.size()) == ent) {
        out += e[0];
        i += ent.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += line[i++];
  }
  line = trim(out);
}

// Three blanks a level, none for depth 0 or -1.
std::string indentation(int32_t depth) { return depth < 1 ? std::string() : std::string(3u * static_cast<std::size_t>(depth), ' '); }

// Each attribute brings its own leading blank, so the result can directly follow the tag name. An
// attribute with a blank value is left out, and a count beyond the table is limited to the table's
// size.
std::string attribute_text(const std::vector<xml_attrib>& attribs, int32_t count) {
  std::string s;
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(attribs.size()); ++i) {
    const xml_attrib& a = attribs[static_cast<std::size_t>(i)];
    if (blank(a[1])) continue;
    s += " " + trim(a[0]) + "=\"" + trim(a[1]) + "\"";
  }
  return s;
}

}  // namespace

void xml_open(xml_file_type& info, std::string_view fname, bool must_read) {
  // The reset also clears compress_data and strict_capacity, so xml_options has to be called after
  // the file is opened to have an effect on it. The report options are module variables and
  // survive.
  info = xml_file_type{};
  info.file_unit = 10;
  // With -1 the outermost tag and its children both start in the first column; indentation begins
  // with the grandchildren, written at depth 1.
  info.depth = -1;
  const std::string name = trim(fname);
  int32_t unit = -1;
  // Takes the lowest unit not open; the second loop condition ends the search at the first hit.
  for (int32_t u = 10; u <= 99 && unit < 0; ++u)
    if (!vorx::unit_is_open(u)) unit = u;
  if (unit < 0) {
    xml_report_errors_string_("XML_OPEN: no free unit from 10 to 99 for the file:", name);
    info.file_unit = -1;
    info.failed = true;
    return;
  }
  info.file_unit = unit;
  if (must_read && !vorx::file_exists(name)) {
    xml_report_errors_string_("XML_OPEN: file does not exist:", name);
    info.file_unit = -1;
    info.failed = true;
    return;
  }
  // The writer is given the same unit number, so the records written to file_unit go through it.
  if (!must_read) info.writer = vorx::whole_file_writer(name, vorx::unit_form::formatted, 0, unit);
  if (must_read ? vorx::open_unit(unit, name, vorx::unit_options{}) != 0 : !info.writer.is_open()) {
    // A directory, a file without the right to read it or a full disk.
    xml_report_errors_string_("XML_OPEN: cannot open the file:", name);
    info.file_unit = -1;
    info.failed = true;
    return;
  }
  xml_report_details_string_("XML_OPEN: opened file", name);
  xml_report_details_int_("at LU-number:", unit);
  if (!must_read) {
    vorx::write_record(unit, "<?xml version=\"1.0\"?>");
    return;
  }
  // Passes over the lines that hold "<?" and "?>" and keeps the first other line as the buffer for
  // xml_get. A line is skipped whole, so the first element has to start on a line of its own.
  // Lines read here are not added to line_count, which is why the reports say "at or near".
  for (;;) {
    std::string line;
    if (read_line(info, line) != 0) {
      xml_report_errors_int_("XML_OPEN: error reading file with LU-number:", unit);
      info.failed = true;
      xml_report_errors_string_("Possibly no line starting with \"<?xml\"", "");
      close_file(info);
      return;
    }
    line = adjustl(line);
    if (line.find("<?") == npos) {
      info.line_buffer = line;
      return;
    }
    if (line.find("?>") != npos) continue;
    xml_report_errors_int_("XML_OPEN: error reading file with LU-number:", unit);
    info.failed = true;
    xml_report_errors_string_("Line starting with \"<?xml\" should end with \"?>\"", "");
    return;
  }
}

void xml_options(xml_file_type& info, std::optional<bool> compress_data, std::optional<bool> strict_capacity,
                 std::optional<int32_t> report_unit, std::optional<bool> errors, std::optional<bool> details) {
  // An option not given leaves the present value alone. The first two belong to this file, the
  // other three to every file of the module.
  if (compress_data) info.compress_data = *compress_data;
  if (strict_capacity) info.strict_capacity = *strict_capacity;
  if (report_unit) report_lun = *report_unit;
  if (errors) report_errors = *errors;
  if (details) report_details = *details;
}

// Works on the buffer the previous call left: takes the tag at its start, then the attributes,
// then the text up to the next tag, which stays in the buffer for the next call. The sizes of
// attribs and data on entry are the capacities; entries past the returned counts are not cleared.
void xml_get(xml_file_type& info, std::string& tag, bool& is_end_tag, std::vector<xml_attrib>& attribs,
             int32_t& attrib_count, std::vector<std::string>& data, int32_t& data_count, const xml_lengths& lengths) {
  info.attribs_truncated = false;
  info.data_truncated = false;
  is_end_tag = false;
  attrib_count = 0;
  data_count = 0;
  // Neither tag nor the failed flag is touched here. After an unsuccessful open, it is the flag
  // set by xml_open that tells the caller.
  if (info.file_unit < 0) {
    xml_report_details_string_("XML_GET on closed file", "");
    return;
  }
  std::string& buf = info.line_buffer;
  // Positions are 0-based: b the first blank (the end of the text when it
  // has none, as in a blank-padded line), c the first ">".
  const std::size_t first_blank = buf.find(' ');
  const std::size_t b = first_blank == npos ? buf.size() : first_blank;
  std::size_t c = buf.find('>');
  // A tag may run over several lines, which are joined with one blank until a ">" turns up. The
  // joined text is held to xml_line_length, so a ">" beyond that length is cut off and the search
  // goes on to the end of the file, hence the hint in the message.
  while (c == npos) {
    std::string line;
    const int status = read_line(info, line);
    // The end of the file counts as a failure here, since a tag is incomplete, whereas in the text
    // loop below it is a normal end.
    if (status != 0) {
      xml_report_errors_string_("XML_GET - end of tag not found", "(buffer too small?)", info.line_count);
      info.failed = true;
      close_file(info);
      return;
    }
    ++info.line_count;
    buf = cut(trim(buf) + " " + adjustl(line), xml_line_length);
    c = buf.find('>');
  }
  // The tag name ends at the first blank or the first ">", whichever comes
  // first; b stays where it was before any line was joined.
  std::size_t k = b < c ? b : c;
  bool tag_found = true;
  // The text of a comment stops before its "-->", so the next call starts with that mark. The
  // first ">" is then at 2, k is 2 and the tag comes back empty, as an end tag without a name.
  if (buf.starts_with("-->")) {
    is_end_tag = true;
    tag = k > 3 ? buf.substr(3, k - 3) : std::string();
  } else if (buf.starts_with("</")) {
    is_end_tag = true;
    tag = k > 2 ? buf.substr(2, k - 2) : std::string();
  } else if (buf.starts_with("<")) {
    tag = k > 1 ? buf.substr(1, k - 1) : std::string();
    xml_report_details_string_("XML_GET - tag found:", tag);
  } else {
    tag_found = false;
  }
  tag = cut(std::move(tag), lengths.tag);
  // Position k holds the blank or the ">" that ended the name, and it is dropped with the name.
  // Example: <a x="1"> has b = 2 and c = 8, so k = 2, the tag is "a" and x="1"> remains.
  buf = tag_found ? adjustl(after(buf, k)) : adjustl(buf);
  const bool comment = tag.starts_with("!--");

  // Attributes are possible only if a blank came before the ">". In "<a>x = 1" the ">" is at 2 and
  // the blank at 4, so the "=" of the text is not taken for an attribute.
  if (!blank(buf) && c > b && !comment) {
    do {
      const std::size_t eq = buf.find('=');
      const std::size_t gt = buf.find('>');
      // No "=" before the next ">" means the attribute list is over. A remaining "/>" marks an
      // empty element, reported as an end tag, and the text behind it stays in the buffer.
      if (eq == npos || (gt != npos && gt < eq)) {
        if (const std::size_t end = buf.find("/>"); end != npos) {
          is_end_tag = true;
          buf = adjustl(buf.substr(end + 2));
        } else if (gt != npos) {
          buf = adjustl(after(buf, gt));
        } else {
          xml_report_errors_string_("XML_GET - wrong ending of tag", buf, info.line_count);
          info.failed = true;
          close_file(info);
          return;
        }
        break;
      }
      if (attrib_count + 1 <= static_cast<int32_t>(attribs.size())) {
        xml_attrib& a = attribs[static_cast<std::size_t>(attrib_count)];
        ++attrib_count;
        a[0] = cut(adjustl(buf.substr(0, eq)), lengths.attrib);
        // Example: from x="1" y="2"> the name is x, the quotes are then found at 0 and 2, the
        // value is 1, and y="2"> is left for the next round.
        buf = adjustl(after(buf, eq));
        const std::size_t q1 = buf.find('"');
        const std::size_t q2 = q1 == npos ? npos : buf.find('"', q1 + 1);
        // Covers a missing opening quote as well as a missing closing one, since q2 is npos in
        // both cases.
        if (q2 == npos) {
          xml_report_errors_string_("XML_GET - malformed attribute-value pair:", buf, info.line_count);
          info.failed = true;
          close_file(info);
          return;
        }
        a[1] = cut(buf.substr(q1 + 1, q2 - q1 - 1), lengths.attrib);
        buf = adjustl(after(buf, q2));
      } else {
        xml_report_errors_string_("XML_GET - more attributes than could be stored:", buf, info.line_count);
        info.attribs_truncated = true;
        // The rest of the buffer goes, including text after the tag on the same line; reading
        // resumes with the next line.
        buf.clear();
        break;
      }
    } while (!blank(buf));
  }

  // Inside a comment a "<" is ordinary text, so only the closing mark ends it.
  const std::string_view end_mark = comment ? "-->" : "<";
  // A caller with no data table at all still has the text passed over, up to
  // the next tag: left in the buffer it would be handed back unread by every
  // later call, and a walk over the file would never end.
  const bool no_table = data.empty();
  // The flag doubles as a latch: only the first non-blank text dropped in a call is reported.
  // Blank text is no loss and sets nothing.
  auto drop = [&](std::string_view text) {
    if (blank(text) || info.data_truncated) return;
    xml_report_errors_string_("XML_GET - more data lines than could be stored:", std::string(text), info.line_count);
    info.data_truncated = true;
  };
  for (;;) {
    // The line on which the next tag stands takes an entry too, even with nothing before the tag:
    // two full text lines followed by a line "</a>" need a table of three.
    if (!no_table && data_count + 1 > static_cast<int32_t>(data.size())) {
      xml_report_errors_string_("XML_GET - more data lines than could be stored:", buf, info.line_count);
      info.data_truncated = true;
      break;
    }
    std::string* line = no_table ? nullptr : &data[static_cast<std::size_t>(data_count++)];
    if (const std::size_t at = buf.find(end_mark); at != npos) {
      if (line) *line = cut(buf.substr(0, at), lengths.data);
      else drop(std::string_view(buf).substr(0, at));
      // The mark itself is kept, because the next call recognises the tag by it.
      buf = buf.substr(at);
      break;
    }
    if (line) *line = cut(buf, lengths.data);
    else drop(buf);
    std::string next;
    const int status = read_line(info, next);
    if (status < 0) {
      xml_report_details_int_("XML_GET - end of file found - LU-number:", info.file_unit);
      // Not a failure: the element just read is complete. The unit stays open, and closing it is
      // left to the caller.
      info.at_end = true;
      break;
    }
    if (status > 0) {
      xml_report_errors_int_("XML_GET - error reading file with LU-number", info.file_unit, info.line_count);
      info.failed = true;
      break;
    }
    ++info.line_count;
    // Leading blanks of a text line are kept; only xml_compress_ removes them, when compress_data
    // is set.
    buf = trim(next);
  }
  if (info.compress_data) xml_compress_(data, data_count);
  for (int32_t i = 0; i < data_count; ++i) xml_replace_entities_(data[static_cast<std::size_t>(i)]);
  xml_report_details_int_("XML_GET - number of attributes:", attrib_count);
  xml_report_details_int_("XML_GET - number of data lines:", data_count);
}

// False at the end of the file too, so a false result alone does not mean an error; xml_error
// tells the two apart. Truncation counts in both only under strict_capacity.
bool xml_ok(const xml_file_type& info) {
  return !(info.at_end || info.failed || ((info.attribs_truncated || info.data_truncated) && info.strict_capacity));
}

bool xml_error(const xml_file_type& info) {
  return info.failed || ((info.attribs_truncated || info.data_truncated) && info.strict_capacity);
}

bool xml_data_trunc(const xml_file_type& info) { return info.attribs_truncated || info.data_truncated; }

// Names are compared exactly but for trailing blanks. Without a match value is left as it was, so
// a caller can set a default beforehand.
int32_t xml_find_attrib(const std::vector<xml_attrib>& attribs, int32_t attrib_count, std::string_view name,
                        std::string& value) {
  const std::string wanted = trim(name);
  for (int32_t i = 0; i < attrib_count && i < static_cast<int32_t>(attribs.size()); ++i) {
    if (trim(attribs[static_cast<std::size_t>(i)][0]) == wanted) {
      value = attribs[static_cast<std::size_t>(i)][1];
      return i + 1;
    }
  }
  return -1;
}

namespace {

void xml_put_open_tag_(xml_file_type& info, const std::string& tag, const std::vector<xml_attrib>& attribs,
                       int32_t attrib_count) {
  vorx::write_record(info.file_unit, indentation(info.depth) + "<" + tag + attribute_text(attribs, attrib_count) + ">");
  // Raised after the write here and lowered before the write in xml_put_close_tag_, so a start tag
  // and its end tag get the same indentation as long as the calls are paired.
  ++info.depth;
}

void xml_put_close_tag_(xml_file_type& info, const std::string& tag) {
  --info.depth;
  vorx::write_record(info.file_unit, indentation(info.depth) + "</" + tag + ">");
}

// The end tag repeats the tag as the caller passed it, not left-adjusted.
void xml_put_element_(xml_file_type& info, const std::string& tag, std::string_view passed_tag,
                      const std::vector<xml_attrib>& attribs, int32_t attrib_count,
                      const std::vector<std::string>& data, int32_t data_count) {
  // An element whose attribute values and data are all blank is not written at all.
  bool any = false;
  for (int32_t i = 0; i < attrib_count && i < static_cast<int32_t>(attribs.size()); ++i)
    any = any || !blank(attribs[static_cast<std::size_t>(i)][1]);
  for (int32_t i = 0; i < data_count && i < static_cast<int32_t>(data.size()); ++i)
    any = any || !blank(data[static_cast<std::size_t>(i)]);
  if (!any) return;
  std::string line = indentation(info.depth) + "<" + tag + attribute_text(attribs, attrib_count);
  if (data_count <= 0) {
    vorx::write_record(info.file_unit, line + "/>");
    return;
  }
  line += ">";
  // The first data line shares the record of the start tag and the last one that of the end tag.
  // Example: "u" and "v" in element a give the records "<a> u" and " v </a>".
  for (int32_t i = 0; i < data_count && i < static_cast<int32_t>(data.size()); ++i) {
    if (i > 0) {
      vorx::write_record(info.file_unit, line);
      line.clear();
    }
    line += " " + trim(data[static_cast<std::size_t>(i)]);
  }
  vorx::write_record(info.file_unit, line + " </" + std::string(passed_tag) + ">");
}

}  // namespace

// Does nothing on a closed file, and an unknown kind writes nothing. Only "elem" uses the data.
void xml_put(xml_file_type& info, std::string_view tag, const std::vector<xml_attrib>& attribs, int32_t attrib_count,
             const std::vector<std::string>& data, int32_t data_count, std::string_view kind) {
  if (info.file_unit < 0) return;
  const std::size_t lead = tag.find_first_not_of(' ');
  const std::string left_tag = lead == npos ? std::string() : std::string(tag.substr(lead));
  if (kind == "open")
    xml_put_open_tag_(info, left_tag, attribs, attrib_count);
  else if (kind == "close")
    xml_put_close_tag_(info, left_tag);
  else if (kind == "elem")
    xml_put_element_(info, left_tag, tag, attribs, attrib_count, data, data_count);
}

// For a written file this is the step that commits it, so success is known only from xml_error
// afterwards.
void xml_close(xml_file_type& info) { close_file(info); }

void xml_process(std::string_view fname, std::vector<xml_attrib>& attribs, std::vector<std::string>& data,
                 const xml_start_routine& startfunc, const xml_data_routine& datafunc,
                 const xml_end_routine& endfunc, std::optional<int32_t> lunrep, bool& error) {
  if (lunrep) report_lun = *lunrep;
  report_details = false;
  // Strict capacity stays off, so an element cut to the caller's tables still reaches the routines
  // and does not stop the walk.
  xml_file_type info;
  xml_open(info, fname, true);
  // An unsuccessful open is not tested here: info.failed is already set, xml_get leaves it so, and
  // the first xml_error below ends the walk.
  error = false;
  for (;;) {
    std::string tag;
    bool endtag = false;
    int32_t noattribs = 0, nodata = 0;
    xml_get(info, tag, endtag, attribs, noattribs, data, nodata, {.tag = 80});
    if (xml_error(info)) {
      report_line("Error reading XML file!");
      error = true;
      break;
    }
    // Past the errors, a reader no longer ok has met the end of the file
    // while it took this element's text: the element is whole and gets its
    // routines, as every earlier one did; the walk ends with it.
    const bool last = !xml_ok(info);
    // A plain "</a>" gets only endfunc, and the text after it is not passed on. An element like <b
    // x="1" /> is an end tag with an attribute and gets all three routines in turn.
    if (!endtag || noattribs != 0) {
      // The routines receive copies cut to the counts, so they never see entries left over from an
      // earlier element.
      const std::vector<xml_attrib> a(attribs.begin(), attribs.begin() + noattribs);
      startfunc(tag, a, error);
      if (error) break;
      const std::vector<std::string> d(data.begin(), data.begin() + nodata);
      datafunc(tag, d, error);
      if (error) break;
    }
    if (endtag) {
      endfunc(tag, error);
      if (error) break;
    }
    if (last) break;
  }
  // The file is still open after a normal end or a stop by a routine; some failures in xml_get
  // have closed it already.
  if (info.file_unit >= 0) xml_close(info);
}

void xml_report_errors_extern_(const xml_file_type& info, std::string_view text) {
  report_line(trim(text) + " - at or near line " + std::to_string(info.line_count));
}

}  // namespace tessaryne
