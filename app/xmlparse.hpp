// app/xmlparse.hpp: a line-by-line scanner and writer of small
// machine-written XML files (the update feed). It knows start, end and
// empty-element tags, comments and the entities &amp; &gt; &lt;, nothing
// else: no CDATA, no single-quoted values, no document type.
//
// The reader hands back one element per call: its tag, whether it closes an
// element, its attributes and the text lines up to the next tag. The text
// between two tags belongs to the tag before it, so the data of an end tag is
// what follows it. Capacities are the sizes of the caller's tables; texts
// longer than the caller's lengths are cut. Diagnostics go to a report unit
// and only while the module's report options are on.
#ifndef TESSARYNE_APP_XMLPARSE_HPP
#define TESSARYNE_APP_XMLPARSE_HPP

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

inline constexpr std::size_t xml_line_length = 1000;

struct xml_file_type {
  int32_t file_unit = -1;  // 10..99 while open
  int32_t depth = -1;      // nesting of the writer
  int32_t line_count = 0;  // lines read by xml_get
  bool compress_data = false;
  bool strict_capacity = false;
  bool attribs_truncated = false;
  bool data_truncated = false;
  bool at_end = false;
  bool failed = false;
  std::string line_buffer;  // the unread rest of the current line
  // A file written goes in place of an older one at the close, when whole.
  vorx::whole_file_writer writer;
};

// Module options, shared by every file.
inline int32_t report_lun = -1;  // -1: standard output
inline bool report_errors = false;
inline bool report_details = false;  // also switches the error reports on

// One attribute: {name, value}. A table's capacity is its size.
using xml_attrib = std::array<std::string, 2>;

// The caller's element lengths.
struct xml_lengths {
  std::size_t tag = 80;
  std::size_t attrib = 80;
  std::size_t data = xml_line_length;
};

void xml_open(xml_file_type& info, std::string_view fname, bool must_read);
void xml_options(xml_file_type& info, std::optional<bool> compress_data = std::nullopt,
                 std::optional<bool> strict_capacity = std::nullopt, std::optional<int32_t> report_unit = std::nullopt,
                 std::optional<bool> errors = std::nullopt, std::optional<bool> details = std::nullopt);
void xml_get(xml_file_type& info, std::string& tag, bool& is_end_tag, std::vector<xml_attrib>& attribs,
             int32_t& attrib_count, std::vector<std::string>& data, int32_t& data_count,
             const xml_lengths& lengths = {});
bool xml_ok(const xml_file_type& info);
bool xml_error(const xml_file_type& info);
bool xml_data_trunc(const xml_file_type& info);
// The first attribute (1-based) of that name, its value copied; -1 when none.
int32_t xml_find_attrib(const std::vector<xml_attrib>& attribs, int32_t attrib_count, std::string_view name,
                        std::string& value);
// kind "open" (start tag), "elem" (whole element) or "close" (end tag).
void xml_put(xml_file_type& info, std::string_view tag, const std::vector<xml_attrib>& attribs, int32_t attrib_count,
             const std::vector<std::string>& data, int32_t data_count, std::string_view kind);
void xml_close(xml_file_type& info);

// Walks a whole file: start(tag, attributes, error), data(tag, lines, error)
// for every start tag or tag with attributes, end(tag, error) for every end
// tag. Any of them may set error to stop the walk.
using xml_start_routine = std::function<void(const std::string&, const std::vector<xml_attrib>&, bool&)>;
using xml_data_routine = std::function<void(const std::string&, const std::vector<std::string>&, bool&)>;
using xml_end_routine = std::function<void(const std::string&, bool&)>;
void xml_process(std::string_view fname, std::vector<xml_attrib>& attribs, std::vector<std::string>& data,
                 const xml_start_routine& startfunc, const xml_data_routine& datafunc,
                 const xml_end_routine& endfunc, std::optional<int32_t> lunrep, bool& error);

// Writes the text and the line reached, whatever the report options.
void xml_report_errors_extern_(const xml_file_type& info, std::string_view text);

}  // namespace tessaryne

#endif
