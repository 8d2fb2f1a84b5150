// Vector hardcopies: each HP-GL, DXF and CGM file is read back with a small
// reader of the format written here, which also refuses files that are not
// well formed (unclosed sections, numbers out of range, unknown elements),
// and its geometry and colours compared with what was drawn.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "kit/graphics.hpp"
#include "kit/hardcopy_vector.hpp"
#include "kit/model3d.hpp"
#include "tests/scratch_dir.hpp"

namespace kit_test {
namespace {

using detail::page_point;
using detail::vector_page;

constexpr int32_t red = WRGB(255, 0, 0);
constexpr int32_t blue = WRGB(0, 0, 255);

// What a reader found, in page points from the top-left corner, y downwards.
struct pt {
  double x, y;
};
struct found_line {
  pt a, b;
  int32_t colour;
};
struct found_polygon {
  // Corners are kept as the file gives them. A first corner repeated at the end counts as one
  // corner more, and same_polygon then refuses the polygon for its size.
  std::vector<pt> points;
  int32_t colour;
};
struct found {
  std::vector<found_line> lines;
  std::vector<found_polygon> polygons;
  std::string fault;  // empty when the file is well formed
  // Only the first fault is kept, because the readers mostly carry on after one and what they
  // report later may just follow from it. Tests look at this text before they look at the
  // geometry.
  void fail(const std::string& why) {
    if (fault.empty()) fault = why;
  }
};

// Binary mode leaves line ends as they were written. A file that cannot be opened gives an empty
// string, which each reader reports as a fault: no IN, no EOF or no ENDMF.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Bytes go through unsigned char because std::isspace is undefined for negative values, which a
// plain char can hold. Text of nothing but blanks comes back empty.
std::string trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

// std::stol stops quietly at the first character it cannot use, so the count of characters used
// must match the length: "12.5" uses 2 of 4 and is refused. Empty text and values too big for a
// long are refused as well.
bool whole_number(const std::string& s, long& v) {
  if (s.empty()) return false;
  std::size_t used = 0;
  try {
    v = std::stol(s, &used);
  } catch (...) {
    return false;
  }
  return used == s.size();
}

// Works like whole_number, with one more test: std::stod also accepts "nan" and "inf", and neither
// may pass as a coordinate.
bool real_number(const std::string& s, double& v) {
  if (s.empty()) return false;
  std::size_t used = 0;
  try {
    v = std::stod(s, &used);
  } catch (...) {
    return false;
  }
  return used == s.size() && std::isfinite(v);
}

// ---- HP-GL: instructions of two letters and comma-separated integers, each
// closed by ';'. Pens are declared by PC before they draw; PM0 ... PM2
// gathers a polygon that FP fills.
found read_hpgl(const std::string& text, double w, double h) {
  found out;
  // Plotter units per page point: 1016 units to the inch over 72 points to the inch, about 14.11.
  // A page 800 points wide is therefore 11288.9 units, and one unit is about 0.071 points.
  constexpr double k = 1016.0 / 72.0;
  std::vector<std::string> ins;
  std::string cur;
  for (char c : text) {
    if (c == ';') {
      ins.push_back(trimmed(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!trimmed(cur).empty()) out.fail("text after the last instruction");
  if (ins.empty() || ins.front() != "IN") out.fail("does not start with IN");
  if (ins.empty() || ins.back() != "SP0") out.fail("does not put the pen away");
  // With pens at 0, each PC and SP before the first NP fails the range check. NP gives a count
  // that includes pen 0, so NP8 allows PC for pens 1 to 7 and SP for 0 to 7.
  long pens = 0, pen = 0;
  bool polygon_mode = false;
  pt at{0, 0};
  std::map<long, int32_t> colours;
  // buffer collects corners while polygon mode is on; closed holds the last finished polygon, so
  // that FP can fill it after PM2 has ended the mode.
  std::vector<pt> buffer, closed;
  for (const std::string& s : ins) {
    if (s.size() < 2 || !std::isupper(static_cast<unsigned char>(s[0])) || !std::isupper(static_cast<unsigned char>(s[1]))) {
      out.fail("bad instruction '" + s + "'");
      continue;
    }
    std::string mn = s.substr(0, 2);
    std::vector<long> p;
    std::stringstream args(s.substr(2));
    // An instruction without arguments gives no items and leaves p empty, which is valid for a
    // bare PU or PD. A bad item is reported and not added, so the size checks below may see fewer
    // values than were written.
    for (std::string item; std::getline(args, item, ',');) {
      long v;
      if (!whole_number(trimmed(item), v)) out.fail("not an integer in '" + s + "'");
      else p.push_back(v);
    }
    if (mn == "IN") {
    } else if (mn == "NP") {
      if (p.size() != 1 || p[0] < 2) out.fail("bad NP");
      else pens = p[0];
    } else if (mn == "PC") {
      if (p.size() != 4 || p[0] < 1 || p[0] >= pens) out.fail("bad pen in '" + s + "'");
      else if (std::any_of(p.begin() + 1, p.end(), [](long v) { return v < 0 || v > 255; })) out.fail("colour out of range");
      else colours[p[0]] = WRGB(static_cast<int32_t>(p[1]), static_cast<int32_t>(p[2]), static_cast<int32_t>(p[3]));
    } else if (mn == "SP") {
      if (p.size() != 1 || p[0] < 0 || p[0] >= pens) out.fail("bad pen in '" + s + "'");
      else pen = p[0];
    } else if (mn == "PU" || mn == "PD") {
      if (p.size() % 2 != 0) out.fail("odd coordinates in '" + s + "'");
      if (polygon_mode && mn == "PU" && !p.empty()) out.fail("a move inside a polygon");
      // Asking for i + 1 < p.size() keeps an odd, already reported, last value from being read as
      // half a pair.
      for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
        // The limits are rounded to whole units like the coordinates. The right edge of an 800
        // point page lies at 11288.9 and is written as 11289, which an unrounded limit would
        // refuse.
        if (p[i] < 0 || p[i] > std::lround(w * k) || p[i + 1] < 0 || p[i + 1] > std::lround(h * k))
          out.fail("off the page in '" + s + "'");
        // HP-GL counts y upwards from the bottom, so it is taken from the page height to match the
        // drawn points.
        pt q{p[i] / k, h - p[i + 1] / k};
        if (mn == "PD") {
          if (polygon_mode) buffer.push_back(q);
          else if (!colours.count(pen)) out.fail("draws with a pen of no colour");
          else out.lines.push_back({at, q, colours[pen]});
        }
        // The pen position follows both moves and draws. A PD with several pairs therefore gives a
        // chain of lines, each starting where the one before ended.
        at = q;
      }
    } else if (mn == "PM") {
      if (p.size() != 1 || (p[0] != 0 && p[0] != 2)) out.fail("bad PM");
      else if (p[0] == 0) {
        polygon_mode = true;
        // The first corner is where the pen already stands at PM0, and it does not appear again
        // among the PD points. A four-cornered polygon is thus a PU to the first corner, PM0,
        // three PD points and PM2.
        buffer = {at};
      } else {
        if (!polygon_mode) out.fail("PM2 without PM0");
        polygon_mode = false;
        closed = buffer;
      }
    } else if (mn == "FP") {
      if (closed.size() < 3 || !colours.count(pen)) out.fail("FP without a polygon or a pen");
      else out.polygons.push_back({closed, colours[pen]});
    } else {
      out.fail("unknown instruction '" + s + "'");
    }
  }
  if (polygon_mode) out.fail("polygon never closed");
  return out;
}

// ---- DXF: pairs of lines, a group code and its value. SECTION ... ENDSEC
// blocks (HEADER with $EXTMIN/$EXTMAX, then ENTITIES), closed by EOF.
// The colour numbers of the primaries are the palette's first six.
int32_t dxf_primary(long n) {
  static const int32_t primaries[] = {WRGB(255, 0, 0),   WRGB(255, 255, 0), WRGB(0, 255, 0),
                                      WRGB(0, 255, 255), WRGB(0, 0, 255),   WRGB(255, 0, 255)};
  // Numbers outside 1 to 6 give -1 and are no fault in themselves; a test that expects red or blue
  // then fails on the colour.
  return n >= 1 && n <= 6 ? primaries[n - 1] : -1;
}

found read_dxf(const std::string& text, double w, double h) {
  found out;
  std::vector<std::string> rows;
  std::stringstream in(text);
  for (std::string row; std::getline(in, row);) {
    // std::getline removes only the line feed, so a carriage return from a CR LF line end has to
    // be taken off here.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    rows.push_back(row);
  }
  if (rows.size() % 2 != 0) {
    out.fail("a group code without its value");
    return out;
  }
  struct group {
    long code;
    std::string value;
  };
  std::vector<group> g;
  for (std::size_t i = 0; i < rows.size(); i += 2) {
    long code;
    if (!whole_number(trimmed(rows[i]), code) || code < 0 || code > 1071) out.fail("bad group code '" + rows[i] + "'");
    g.push_back({code, trimmed(rows[i + 1])});
  }
  // The steps below split and search by group code, so they are not tried once a code has turned
  // out bad.
  if (!out.fault.empty()) return out;
  if (g.empty() || g.back().code != 0 || g.back().value != "EOF") out.fail("does not end with EOF");
  // Entities as runs of groups from one code 0 to the next.
  std::vector<std::vector<group>> items;
  // Each item starts with its code 0 group, which is why item[0].value can be read as the kind
  // without a check. Header variables carry other codes and so stay inside the item of their
  // SECTION.
  for (const group& x : g) {
    if (x.code == 0) items.push_back({});
    if (items.empty()) {
      out.fail("groups before the first item");
      return out;
    }
    items.back().push_back(x);
  }
  // Finds the first group with this code and leaves v untouched if there is none. The comma
  // expression stores the value and then returns true.
  auto value = [](const std::vector<group>& item, long code, std::string& v) {
    for (const group& x : item)
      if (x.code == code) return v = x.value, true;
    return false;
  };
  auto real = [&](const std::vector<group>& item, long code) {
    std::string v;
    // Starting from NaN means a missing group cannot pass for a coordinate of 0.
    double d = std::numeric_limits<double>::quiet_NaN();
    if (!value(item, code, v) || !real_number(v, d)) out.fail("missing or bad group " + std::to_string(code));
    return d;
  };
  // The y of a point has the code of its x plus 10: 10 and 20 for a vertex or the start of a line,
  // 11 and 21 for the end of a line.
  auto point = [&](const std::vector<group>& item, long code) {
    double x = real(item, code), y = real(item, code + 10);
    // The test is put as "not inside" because comparisons with NaN are false, so a NaN coordinate
    // is reported too. The margin of 0.001 allows for decimals rounded at the page edge.
    if (!(x >= -1e-3 && x <= w + 1e-3 && y >= -1e-3 && y <= h + 1e-3)) out.fail("off the page");
    return pt{x, h - y};
  };
  auto colour = [&](const std::vector<group>& item) {
    std::string v;
    long n = 0;
    if (!value(item, 62, v) || !whole_number(v, n) || n < 1 || n > 255) out.fail("missing or bad colour number");
    return dxf_primary(n);
  };
  std::vector<std::string> sections;
  std::string section;
  // Points into out.polygons, whose elements may move when it grows, so it is set again straight
  // after each push_back there. Null means that no polyline is open.
  found_polygon* open_polyline = nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::vector<group>& item = items[i];
    const std::string& kind = item[0].value;
    if (kind == "SECTION") {
      std::string name;
      if (!section.empty() || !value(item, 2, name)) out.fail("bad SECTION");
      section = name;
      sections.push_back(name);
      if (name == "HEADER") {
        // $EXTMAX is the page.
        for (std::size_t k = 1; k + 2 < item.size(); ++k)
          if (item[k].code == 9 && item[k].value == "$EXTMAX") {
            double x = 0, y = 0;
            // The two groups right after $EXTMAX are taken by position as x and y; the loop bound
            // k + 2 makes sure that both exist.
            if (!real_number(item[k + 1].value, x) || !real_number(item[k + 2].value, y) || std::fabs(x - w) > 1e-3 ||
                std::fabs(y - h) > 1e-3)
              out.fail("extent is not the page");
          }
      }
    } else if (kind == "ENDSEC") {
      if (section.empty() || open_polyline) out.fail("ENDSEC out of place");
      section.clear();
    } else if (kind == "EOF") {
      if (!section.empty() || i + 1 != items.size()) out.fail("EOF out of place");
    } else if (section != "ENTITIES") {
      // This branch stands before the entity kinds, so the branches below run only inside
      // ENTITIES.
      out.fail("entity " + kind + " outside ENTITIES");
    } else if (kind == "LINE") {
      out.lines.push_back({point(item, 10), point(item, 11), colour(item)});
    } else if (kind == "POLYLINE") {
      std::string follows, flags;
      long f = 0;
      // Group 66 with value 1 says that vertices follow, and bit 1 of the flags in group 70 says
      // that the last vertex joins the first. Other flag bits are allowed: 129 passes, 128 does
      // not.
      if (!value(item, 66, follows) || follows != "1" || !value(item, 70, flags) || !whole_number(flags, f) || !(f & 1))
        out.fail("POLYLINE not closed or without vertices");
      // The polygon is entered without corners, and each VERTEX up to the SEQEND adds one.
      out.polygons.push_back({{}, colour(item)});
      open_polyline = &out.polygons.back();
    } else if (kind == "VERTEX") {
      if (!open_polyline) out.fail("VERTEX outside a POLYLINE");
      else open_polyline->points.push_back(point(item, 10));
    } else if (kind == "SEQEND") {
      if (!open_polyline) out.fail("SEQEND outside a POLYLINE");
      open_polyline = nullptr;
    } else {
      out.fail("unknown entity " + kind);
    }
  }
  // Comparing whole lists checks the names, their order and that neither section occurs twice.
  if (sections != std::vector<std::string>{"HEADER", "ENTITIES"}) out.fail("sections are not HEADER, ENTITIES");
  return out;
}

// ---- CGM clear text: elements closed by ';', strings quoted, points as
// (x,y). The metafile, the picture and its body open and close in order;
// direct colours lie in 0..255 and points inside the VDC extent.
found read_cgm(const std::string& text, double w, double h) {
  found out;
  std::vector<std::string> elements;
  std::string cur;
  // Holds the character that opened the current string, or 0 outside one. Only the same character
  // closes it, so an apostrophe inside double quotes does not, and a ';' inside a string does not
  // end the element.
  char quote = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      elements.push_back(trimmed(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (quote || !trimmed(cur).empty()) out.fail("text after the last element");
  bool in_mf = false, in_pic = false, in_body = false, ended = false, direct = false, solid = false;
  // An extent of 0 also means that no valid VDCEXT has been read yet, which BEGPICBODY checks for.
  long ex = 0, ey = 0;
  int32_t line_colour = -1, fill_colour = -1;
  const std::vector<std::string> known{"BEGMF",    "MFVERSION", "MFDESC",     "MFELEMLIST", "VDCTYPE",
                                       "COLRVALUEEXT", "BEGPIC", "SCALEMODE", "COLRMODE",   "VDCEXT",
                                       "BACKCOLR", "BEGPICBODY", "INTSTYLE",  "FILLCOLR",   "POLYGON",
                                       "LINECOLR", "LINE",      "ENDPIC",     "ENDMF"};
  for (const std::string& e : elements) {
    // The name is the leading run of letters, so it is separated from its arguments even when a
    // parenthesis follows without a space.
    std::size_t n = 0;
    while (n < e.size() && std::isalpha(static_cast<unsigned char>(e[n]))) ++n;
    std::string name = e.substr(0, n), args = trimmed(e.substr(n));
    if (std::find(known.begin(), known.end(), name) == known.end()) out.fail("unknown element '" + e + "'");
    if (ended) out.fail("element after ENDMF");
    if (!in_mf && name != "BEGMF") out.fail("element before BEGMF");
    // The integers of the arguments: parentheses and commas only separate.
    std::vector<long> v;
    // Words such as DIRECT or SOLID clear this too, and that alone is no fault. Only the elements
    // that need integers test it.
    bool numbers = true;
    {
      std::string t = args;
      // With the separators blanked, "(0,0) (80,60)" reads as the four values 0, 0, 80 and 60. How
      // values were paired by parentheses is lost, so the elements check the number of values
      // instead.
      for (char& c : t)
        if (c == '(' || c == ')' || c == ',') c = ' ';
      std::stringstream s(t);
      for (std::string item; s >> item;) {
        long x;
        if (whole_number(item, x)) v.push_back(x);
        else numbers = false;
      }
    }
    // One scale, taken from the width, serves both axes; a file with another scale for y would
    // give wrong heights. As y counts upwards in the file, it is turned over here.
    auto page = [&](long x, long y) {
      if (x < 0 || x > ex || y < 0 || y > ey) out.fail("point outside the VDC extent in '" + e + "'");
      double s = static_cast<double>(ex) / w;
      return pt{x / s, h - y / s};
    };
    // COLRMODE DIRECT must have come earlier, or each colour is a fault. Anything but three values
    // gives -1, which LINE and POLYGON take as no colour set.
    auto colr = [&]() {
      if (!direct || !numbers || v.size() != 3 || std::any_of(v.begin(), v.end(), [](long c) { return c < 0 || c > 255; }))
        out.fail("bad colour in '" + e + "'");
      return v.size() == 3 ? WRGB(static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])) : -1;
    };
    bool primitive = name == "LINE" || name == "POLYGON" || name == "LINECOLR" || name == "FILLCOLR" || name == "INTSTYLE";
    if (primitive && !in_body) out.fail(name + " outside a picture body");
    if (name == "BEGMF") {
      if (in_mf) out.fail("BEGMF twice");
      in_mf = true;
    } else if (name == "BEGPIC") {
      if (in_pic) out.fail("BEGPIC inside a picture");
      in_pic = true;
    } else if (name == "COLRMODE") {
      direct = args == "DIRECT";
    } else if (name == "VDCEXT") {
      // The extent must come after BEGPIC and before the body, start at 0,0, and stay within
      // 32767, the largest signed 16-bit value.
      if (!in_pic || in_body || !numbers || v.size() != 4 || v[0] != 0 || v[1] != 0 || v[2] <= 0 || v[3] <= 0 ||
          v[2] > 32767 || v[3] > 32767)
        out.fail("bad VDCEXT '" + e + "'");
      else ex = v[2], ey = v[3];
    } else if (name == "BEGPICBODY") {
      if (!in_pic || in_body || ex == 0) out.fail("BEGPICBODY out of place");
      in_body = true;
    } else if (name == "INTSTYLE") {
      solid = args == "SOLID";
    } else if (name == "LINECOLR") {
      line_colour = colr();
    } else if (name == "FILLCOLR") {
      fill_colour = colr();
    } else if (name == "LINE") {
      if (!numbers || v.size() < 4 || v.size() % 2 || line_colour < 0) out.fail("bad LINE '" + e + "'");
      // Each step of one point gives one line, so three points, or six values, make two lines.
      for (std::size_t i = 0; i + 3 < v.size(); i += 2)
        out.lines.push_back({page(v[i], v[i + 1]), page(v[i + 2], v[i + 3]), line_colour});
    } else if (name == "POLYGON") {
      if (!numbers || v.size() < 6 || v.size() % 2 || fill_colour < 0 || !solid) out.fail("bad POLYGON '" + e + "'");
      found_polygon p{{}, fill_colour};
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) p.points.push_back(page(v[i], v[i + 1]));
      out.polygons.push_back(p);
    } else if (name == "ENDPIC") {
      if (!in_body) out.fail("ENDPIC without a body");
      // Ending the picture also ends its body, so a primitive that follows is reported until
      // another body opens.
      in_pic = in_body = false;
    } else if (name == "ENDMF") {
      if (in_pic) out.fail("ENDMF inside a picture");
      ended = true;
    }
  }
  if (!ended) out.fail("no ENDMF");
  return out;
}

struct format {
  const char* name;
  int32_t driver;
  found (*read)(const std::string&, double, double);
  double tolerance;  // half a step of the file's coordinates, in points
};

// The pen test uses formats[0] as the HP-GL entry, so that one must stay first. For scale, half an
// HP-GL unit is about 0.035 points, just under its tolerance of 0.04.
const format formats[] = {
    {"HP-GL", hardcopy_hpgl, read_hpgl, 0.04},
    {"DXF", hardcopy_dxf, read_dxf, 1e-3},
    {"CGM", hardcopy_cgm, read_cgm, 0.051},
};

found write_and_read(const format& f, const vector_page& page) {
  std::string path = tess_test::scratch_dir() + "/hardcopy_test." + f.name;
  // Each test writes to the same path, so the old file is removed first; otherwise a failed write
  // would go on to read the file of an earlier test.
  std::remove(path.c_str());
  EXPECT_TRUE(detail::write_vector_hardcopy(f.driver, path, page)) << f.name;
  return f.read(slurp(path), page.width, page.height);
}

// The tolerance holds for each axis by itself and includes its limit. A NaN coordinate is never
// near anything.
bool near(pt a, pt b, double tol) { return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol; }

// The same corners in the same turn, from whichever corner the file starts.
bool same_polygon(const std::vector<pt>& got, const std::vector<pt>& want, double tol) {
  if (got.size() != want.size()) return false;
  // Tries each corner as the start: B C D A matches A B C D at start 3. Only rotations are tried,
  // so corners listed the other way round do not match, and neither do two empty lists.
  for (std::size_t start = 0; start < got.size(); ++start) {
    bool all = true;
    for (std::size_t i = 0; i < want.size() && all; ++i) all = near(got[(start + i) % got.size()], want[i], tol);
    if (all) return true;
  }
  return false;
}

std::vector<pt> to_pts(const std::vector<page_point>& v) {
  std::vector<pt> r;
  for (page_point p : v) r.push_back({p.x, p.y});
  return r;
}

TEST(vector_hardcopy, each_file_keeps_the_line_and_the_filled_polygon) {
  vector_page page;
  // Some coordinates are fractions, so that rounding shows. In HP-GL x = 100.5 is 1418.17 units;
  // the nearest unit, 1418, reads back as 100.488, which is within 0.04.
  page.polygons.push_back({{{200, 150}, {600, 170.5f}, {560, 450}, {230, 420}}, blue});
  page.lines.push_back({{100.5f, 80.25f}, {700, 520}, red});
  for (const format& f : formats) {
    found got = write_and_read(f, page);
    // The fault and the counts are asserted before the first element is indexed, since an empty
    // list would otherwise be read out of bounds.
    ASSERT_EQ(got.fault, "") << f.name;
    ASSERT_EQ(got.lines.size(), 1u) << f.name;
    EXPECT_TRUE(near(got.lines[0].a, {100.5, 80.25}, f.tolerance)) << f.name;
    EXPECT_TRUE(near(got.lines[0].b, {700, 520}, f.tolerance)) << f.name;
    EXPECT_EQ(got.lines[0].colour, red) << f.name;
    ASSERT_EQ(got.polygons.size(), 1u) << f.name;
    EXPECT_TRUE(same_polygon(got.polygons[0].points, to_pts(page.polygons[0].points), f.tolerance)) << f.name;
    EXPECT_EQ(got.polygons[0].colour, blue) << f.name;
  }
}

// Shapes reaching far off the page are cut at its edge, so every number in
// the files stays in range (16-bit VDC, plotter units); what lies wholly off
// the page or is not a number is left out.
TEST(vector_hardcopy, shapes_off_the_page_are_cut_at_its_edge) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  vector_page page;
  page.polygons.push_back({{{700, 500}, {1.0e8f, 500}, {1.0e8f, 1.0e8f}, {700, 1.0e8f}}, blue});
  page.polygons.push_back({{{-50, -50}, {-10, -50}, {-10, -10}}, blue});  // wholly off
  page.polygons.push_back({{{10, 10}, {nan, 10}, {10, 20}}, blue});
  page.lines.push_back({{400, 300}, {1.0e7f, 300}, red});
  // This line crosses x = 0 at y = 300 - 400 * 2.0003 / 3.0004, about 33.33, so the cut must keep
  // the slope and not just clamp both coordinates to 0.
  page.lines.push_back({{-3.0e6f, -2.0e6f}, {400, 300}, red});
  page.lines.push_back({{900, 10}, {950, 500}, red});  // wholly off
  page.lines.push_back({{nan, 10}, {20, 20}, red});
  for (const format& f : formats) {
    found got = write_and_read(f, page);
    ASSERT_EQ(got.fault, "") << f.name;
    ASSERT_EQ(got.polygons.size(), 1u) << f.name;
    EXPECT_TRUE(same_polygon(got.polygons[0].points, {{700, 500}, {800, 500}, {800, 600}, {700, 600}}, f.tolerance))
        << f.name;
    ASSERT_EQ(got.lines.size(), 2u) << f.name;
    EXPECT_TRUE(near(got.lines[0].b, {800, 300}, f.tolerance)) << f.name;
    // From far up-left the line comes in through the left edge.
    EXPECT_TRUE(near(got.lines[1].a, {0, 300.0 - 400.0 * 2.0003e6 / 3.0004e6}, 0.001 + f.tolerance)) << f.name;
    EXPECT_TRUE(near(got.lines[1].b, {400, 300}, f.tolerance)) << f.name;
  }
}

// A plotter has pens 1 to 7 to hand out; an eighth colour draws with the pen
// nearest in colour instead of asking for a pen the plotter lacks.
TEST(vector_hardcopy, hpgl_colours_beyond_the_pens_take_the_nearest_pen) {
  const int32_t colours[] = {red,
                             WRGB(0, 255, 0),
                             blue,
                             WRGB(255, 255, 0),
                             WRGB(0, 255, 255),
                             WRGB(255, 0, 255),
                             WRGB(128, 128, 128),
                             WRGB(250, 10, 10),
                             WRGB(120, 130, 140)};
  vector_page page;
  float y = 10;
  // One line per colour, each 10 points lower. The reader keeps the file's order, so line i is
  // compared with colour i.
  for (int32_t c : colours) page.lines.push_back({{10, y}, {100, y}, c}), y += 10;
  found got = write_and_read(formats[0], page);
  ASSERT_EQ(got.fault, "");
  ASSERT_EQ(got.lines.size(), std::size(colours));
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(got.lines[i].colour, colours[i]) << i;
  // By squared distance, (250, 10, 10) is 225 from red, and (120, 130, 140) is 212 from the grey
  // pen; the other pens are much further away.
  EXPECT_EQ(got.lines[7].colour, red);
  EXPECT_EQ(got.lines[8].colour, WRGB(128, 128, 128));
}

// The colour numbers of the DXF palette for colours it holds exactly, and the
// nearest for others.
TEST(vector_hardcopy, dxf_colour_numbers) {
  struct row {
    int32_t colour, number;
    const char* why;
  };
  // From 10 to 249 the tens step through the hues by 15 degrees and the last digit gives the
  // shade. Blue, at 240 degrees, is 16 steps after 10, so its row starts at 170, and shade 8 at
  // three tenths gives 178.
  const row rows[] = {
      {WRGB(255, 0, 0), 1, "red"},
      {WRGB(255, 255, 0), 2, "yellow"},
      {WRGB(0, 255, 0), 3, "green"},
      {WRGB(0, 255, 255), 4, "cyan"},
      {WRGB(0, 0, 255), 5, "blue"},
      {WRGB(255, 0, 255), 6, "magenta"},
      {WRGB(0, 0, 0), 7, "black draws with the foreground colour"},
      {WRGB(128, 128, 128), 8, "grey"},
      {WRGB(192, 192, 192), 9, "light grey"},
      {WRGB(255, 127, 127), 11, "red, half saturated"},
      {WRGB(204, 0, 0), 12, "red at four fifths"},
      {WRGB(255, 63, 0), 20, "the second hue"},
      {WRGB(0, 0, 76), 178, "blue at three tenths"},
      {WRGB(51, 51, 51), 250, "darkest grey"},
      {WRGB(255, 255, 255), 255, "white"},
      {WRGB(250, 5, 3), 1, "nearest: red"},
  };
  for (const row& r : rows) EXPECT_EQ(detail::dxf_colour_number(r.colour), r.number) << r.why;
}

class hardcopy : public kit_fixture {};

// Through the program's calls: a square facet of the 3D model, solid, seen
// from 5 units away, fills a tenth of the page about its middle in each
// file, and its four edges are drawn in the drawing colour.
TEST_F(hardcopy, a_3d_model_goes_into_every_vector_file) {
  W3dNew(10, 10, 2);
  const std::vector<float> x{0, 1, 1, 0}, y{0, 0, 1, 1}, z{0, 0, 0, 0};
  W3dVertices(x, y, z);
  W3dMaterial(1, blue);
  // Vertex numbers count from 1, and the first is repeated at the end to close the outline.
  const std::vector<int32_t> quad{1, 2, 3, 4, 1};
  W3dFacet(quad);
  // Half an edge, 0.5, over the distance of 5 gives 0.1. That is 40 of the 400 points of half the
  // width and 30 of the 300 of half the height, so the square spans 360 to 440 and 270 to 330.
  W3dEye(0.5f, 0.5f, 5.0f, 0.5f, 0.5f, 0.0f);
  IGrColourN(red);
  auto draw = [](int32_t driver, const std::string& path) {
    std::remove(path.c_str());
    IGrHardcopySelect(1, driver);
    std::string name = path;
    WHardcopyOptions(name);
    IGrHardcopy("");
    // The model must be shown between the two IGrHardcopy calls, and the file is read only after
    // the second.
    W3dShow(2);
    IGrHardcopy("S");
    return slurp(path);
  };
  // Corners at +-0.1 of the half page from its middle, y downwards.
  const std::vector<pt> square{{360, 330}, {440, 330}, {440, 270}, {360, 270}};
  for (const format& f : formats) {
    found got = f.read(draw(f.driver, tess_test::scratch_dir() + "/model3d." + f.name), 800, 600);
    ASSERT_EQ(got.fault, "") << f.name;
    ASSERT_EQ(got.polygons.size(), 1u) << f.name;
    EXPECT_TRUE(same_polygon(got.polygons[0].points, square, 0.01 + f.tolerance)) << f.name;
    EXPECT_EQ(got.polygons[0].colour, blue) << f.name;
    ASSERT_EQ(got.lines.size(), 4u) << f.name;
    // Unlike the polygon, which may start at any corner, the edges must come in the order of the
    // facet's vertices, edge i starting at corner i.
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(near(got.lines[i].a, square[i], 0.01 + f.tolerance)) << f.name << i;
      EXPECT_EQ(got.lines[i].colour, red) << f.name << i;
    }
  }
  EXPECT_EQ(WInfoError(error_last), 0);
  // The two other vector files, checked for their shapes and their close.
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after each match, so overlapping matches would count too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  std::string svg = draw(hardcopy_svg, tess_test::scratch_dir() + "/model3d.svg");
  EXPECT_EQ(count(svg, "<polygon fill=\"#0000ff\""), 1u);
  EXPECT_EQ(count(svg, "stroke=\"#ff0000\""), 4u);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  std::string ps = draw(hardcopy_postscript, tess_test::scratch_dir() + "/model3d.ps");
  // PostScript counts y upwards, so the first corner, 330 from the top of a 600 point page,
  // appears here as 270.
  EXPECT_EQ(count(ps, "0 0 1 setrgbcolor newpath 360 270 moveto"), 1u);
  EXPECT_EQ(count(ps, "closepath fill"), 1u);
  EXPECT_EQ(count(ps, "1 0 0 setrgbcolor"), 4u);
  EXPECT_TRUE(ps.ends_with("showpage\n%%EOF\n"));
}

TEST_F(hardcopy, a_file_that_cannot_be_written_or_a_driver_without_files_is_an_error) {
  W3dNew(10, 10, 2);
  struct row {
    int32_t driver;
    const char* file;
    int32_t error;
  };
  // The rows keep only a pointer into this string, so it has to outlive them. Its directory is the
  // one the other tests write to, which leaves the driver as the reason for error 9 and not the
  // path.
  const std::string writable = tess_test::scratch_dir() + "/model3d.none";
  const row rows[] = {{hardcopy_dxf, "/nonexistent-directory/model.dxf", 8},
                      {hardcopy_cgm, "/nonexistent-directory/model.cgm", 8},
                      {hardcopy_printer, writable.c_str(), 9}};
  for (const row& r : rows) {
    IGrHardcopySelect(1, r.driver);
    IGrHardcopy(r.file);
    W3dShow(0);
    IGrHardcopy("S");
    EXPECT_EQ(WInfoError(error_last), r.error) << r.file;
  }
}

}  // namespace
}  // namespace kit_test
