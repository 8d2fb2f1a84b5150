// kit/hardcopy_vector.cpp: the walk that cuts a hardcopy page's shapes to
// the page, and the writers of the vector files it feeds: SVG, PostScript,
// HP-GL (plotter units, one pen per colour), DXF (entities with colour
// numbers) and CGM in its clear-text encoding.
#include "kit/hardcopy_vector.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ostream>
#include <span>
#include <sstream>
#include <string_view>

#include "kit/detail.hpp"
#include "kit/model3d.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace kit::detail {

namespace {

struct rgb8 {
  int32_t r, g, b;
};

rgb8 channels(int32_t colour) { return {colour & 255, colour >> 8 & 255, colour >> 16 & 255}; }

int32_t distance2(rgb8 a, rgb8 b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// Numbers are written by hand, not through printf or the stream's locale: a
// decimal comma from the user's locale would break every one of these files.
struct num {
  double v;
  int decimals;
};

std::ostream& operator<<(std::ostream& o, num n) {
  char b[48];
  double v = n.v == 0.0 ? 0.0 : n.v;  // no "-0"
  auto [end, ec] = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, n.decimals);
  if (ec != std::errc{}) return o << '0';
  std::string_view s(b, static_cast<std::size_t>(end - b));
  if (s.find('.') != std::string_view::npos) {
    while (s.back() == '0') s.remove_suffix(1);
    if (s.back() == '.') s.remove_suffix(1);
  }
  if (s == "-0") s = "0";
  return o << s;
}

long whole(double v) { return std::lround(v); }

// ---- SVG: the page as it is, y downwards, in points.

class svg_writer final : public vector_writer {
 public:
  explicit svg_writer(std::ostream& o) : o_(o) {}
  void begin(float w, float h) override {
    o_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num{w, 2} << "\" height=\"" << num{h, 2}
       << "\">\n";
  }
  void polygon(std::span<const page_point> pts, int32_t colour) override {
    o_ << "<polygon fill=\"" << hex(colour) << "\" points=\"";
    for (page_point p : pts) o_ << num{p.x, 2} << ',' << num{p.y, 2} << ' ';
    o_ << "\"/>\n";
  }
  void line(page_point a, page_point b, int32_t colour) override {
    o_ << "<line x1=\"" << num{a.x, 2} << "\" y1=\"" << num{a.y, 2} << "\" x2=\"" << num{b.x, 2} << "\" y2=\""
       << num{b.y, 2} << "\" stroke=\"" << hex(colour) << "\"/>\n";
  }
  void end() override { o_ << "</svg>\n"; }

 private:
  static std::string hex(int32_t colour) {
    static constexpr char digits[] = "0123456789abcdef";
    rgb8 c = channels(colour);
    std::string s = "#";
    for (int32_t v : {c.r, c.g, c.b}) {
      s += digits[v >> 4];
      s += digits[v & 15];
    }
    return s;
  }
  std::ostream& o_;
};

// ---- PostScript: points with y upwards from the bottom-left corner.

class postscript_writer final : public vector_writer {
 public:
  explicit postscript_writer(std::ostream& o) : o_(o) {}
  void begin(float w, float h) override {
    h_ = h;
    o_ << "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 " << whole(std::ceil(w)) << ' ' << whole(std::ceil(h)) << "\n";
  }
  void polygon(std::span<const page_point> pts, int32_t colour) override {
    set_colour(colour);
    o_ << " newpath";
    for (std::size_t i = 0; i < pts.size(); ++i) o_ << ' ' << xy(pts[i]) << (i == 0 ? " moveto" : " lineto");
    o_ << " closepath fill\n";
  }
  void line(page_point a, page_point b, int32_t colour) override {
    set_colour(colour);
    o_ << " newpath " << xy(a) << " moveto " << xy(b) << " lineto stroke\n";
  }
  void end() override { o_ << "showpage\n%%EOF\n"; }

 private:
  struct at {
    double x, y;
  };
  friend std::ostream& operator<<(std::ostream& o, at p) { return o << num{p.x, 2} << ' ' << num{p.y, 2}; }
  at xy(page_point p) const { return {p.x, static_cast<double>(h_) - p.y}; }
  void set_colour(int32_t colour) {
    rgb8 c = channels(colour);
    o_ << num{c.r / 255.0, 4} << ' ' << num{c.g / 255.0, 4} << ' ' << num{c.b / 255.0, 4} << " setrgbcolor";
  }
  std::ostream& o_;
  float h_ = 0;
};

// ---- HP-GL: plotter units (40 to the millimetre) with y upwards from the
// bottom-left corner. Each colour gets a pen of its own, declared with its
// colour when first taken; a plotter carousel has eight stalls, so pens 1
// to 7 are handed out (pen 0 is the paper) and later colours take the pen
// nearest in colour. Filled polygons go through the polygon buffer.

class hpgl_writer final : public vector_writer {
 public:
  explicit hpgl_writer(std::ostream& o) : o_(o) {}
  void begin(float, float h) override {
    h_ = h;
    o_ << "IN;\nNP8;\n";
  }
  void polygon(std::span<const page_point> pts, int32_t colour) override {
    select(colour);
    o_ << "PU" << at(pts[0]) << ";\nPM0;\nPD";
    for (std::size_t i = 1; i < pts.size(); ++i) o_ << (i > 1 ? "," : "") << at(pts[i]);
    o_ << ";\nPM2;\nFP;\n";
  }
  void line(page_point a, page_point b, int32_t colour) override {
    select(colour);
    o_ << "PU" << at(a) << ";\nPD" << at(b) << ";\n";
  }
  void end() override { o_ << "PU;\nSP0;\n"; }

 private:
  static constexpr double units_per_point = 1016.0 / 72.0;
  static constexpr std::size_t pens = 7;
  struct plu {
    long x, y;
  };
  friend std::ostream& operator<<(std::ostream& o, plu p) { return o << p.x << ',' << p.y; }
  plu at(page_point p) const {
    return {whole(p.x * units_per_point), whole((static_cast<double>(h_) - p.y) * units_per_point)};
  }
  void select(int32_t colour) {
    std::size_t pen = 0;
    while (pen < colours_.size() && colours_[pen] != colour) ++pen;
    if (pen == colours_.size()) {
      if (colours_.size() < pens) {
        colours_.push_back(colour);
        rgb8 c = channels(colour);
        o_ << "PC" << pen + 1 << ',' << c.r << ',' << c.g << ',' << c.b << ";\n";
      } else {
        pen = 0;
        for (std::size_t k = 1; k < colours_.size(); ++k)
          if (distance2(channels(colours_[k]), channels(colour)) < distance2(channels(colours_[pen]), channels(colour)))
            pen = k;
      }
    }
    if (static_cast<int32_t>(pen) + 1 != current_) {
      current_ = static_cast<int32_t>(pen) + 1;
      o_ << "SP" << current_ << ";\n";
    }
  }
  std::ostream& o_;
  float h_ = 0;
  std::vector<int32_t> colours_;  // pen k + 1 draws colours_[k]
  int32_t current_ = 0;
};

// ---- DXF (ASCII, the release-12 layout every reader takes): page points
// with y upwards, on layer 0. A polygon is a closed POLYLINE in its fill
// colour: that layout has no filled area of more than four corners.

class dxf_writer final : public vector_writer {
 public:
  explicit dxf_writer(std::ostream& o) : o_(o) {}
  void begin(float w, float h) override {
    h_ = h;
    group(0, "SECTION");
    group(2, "HEADER");
    group(9, "$ACADVER");
    group(1, "AC1009");
    group(9, "$EXTMIN");
    group(10, num{0, 3});
    group(20, num{0, 3});
    group(9, "$EXTMAX");
    group(10, num{w, 3});
    group(20, num{h, 3});
    group(0, "ENDSEC");
    group(0, "SECTION");
    group(2, "ENTITIES");
  }
  void polygon(std::span<const page_point> pts, int32_t colour) override {
    group(0, "POLYLINE");
    group(8, "0");
    group(62, dxf_colour_number(colour));
    group(66, 1);  // vertices follow
    point(10, {0, h_});
    group(70, 1);  // closed
    for (page_point p : pts) {
      group(0, "VERTEX");
      group(8, "0");
      point(10, p);
    }
    group(0, "SEQEND");
    group(8, "0");
  }
  void line(page_point a, page_point b, int32_t colour) override {
    group(0, "LINE");
    group(8, "0");
    group(62, dxf_colour_number(colour));
    point(10, a);
    point(11, b);
  }
  void end() override {
    group(0, "ENDSEC");
    group(0, "EOF");
  }

 private:
  template <class T>
  void group(int code, const T& value) {
    o_ << (code < 10 ? "  " : code < 100 ? " " : "") << code << '\n' << value << '\n';
  }
  void point(int code, page_point p) {
    group(code, num{p.x, 3});
    group(code + 10, num{static_cast<double>(h_) - p.y, 3});
    group(code + 20, num{0, 3});
  }
  std::ostream& o_;
  float h_ = 0;
};

// ---- CGM, clear-text encoding: integer VDC (16 bits) at up to ten to the
// point, y upwards, direct colour.

class cgm_writer final : public vector_writer {
 public:
  explicit cgm_writer(std::ostream& o) : o_(o) {}
  void begin(float w, float h) override {
    h_ = h;
    scale_ = std::min(10.0, 32767.0 / std::max({1.0f, w, h}));
    o_ << "BEGMF \"hardcopy\";\n"
          "MFVERSION 1;\n"
          "MFDESC \"vector hardcopy\";\n"
          "MFELEMLIST \"DRAWINGSET\";\n"
          "VDCTYPE INTEGER;\n"
          "COLRVALUEEXT 0 0 0 255 255 255;\n"
          "BEGPIC \"page 1\";\n"
       << "SCALEMODE METRIC " << num{25.4 / 72.0 / scale_, 6} << ";\n"
       << "COLRMODE DIRECT;\n"
       << "VDCEXT (0,0) " << at({w, 0}) << ";\n"
       << "BACKCOLR 255 255 255;\n"
          "BEGPICBODY;\n"
          "INTSTYLE SOLID;\n";
  }
  void polygon(std::span<const page_point> pts, int32_t colour) override {
    if (colour != fill_) {
      fill_ = colour;
      o_ << "FILLCOLR " << colr(colour) << ";\n";
    }
    o_ << "POLYGON";
    for (page_point p : pts) o_ << ' ' << at(p);
    o_ << ";\n";
  }
  void line(page_point a, page_point b, int32_t colour) override {
    if (colour != line_) {
      line_ = colour;
      o_ << "LINECOLR " << colr(colour) << ";\n";
    }
    o_ << "LINE " << at(a) << ' ' << at(b) << ";\n";
  }
  void end() override { o_ << "ENDPIC;\nENDMF;\n"; }

 private:
  struct vdc {
    long x, y;
  };
  friend std::ostream& operator<<(std::ostream& o, vdc p) { return o << '(' << p.x << ',' << p.y << ')'; }
  struct rgb_text {
    rgb8 c;
  };
  friend std::ostream& operator<<(std::ostream& o, rgb_text t) { return o << t.c.r << ' ' << t.c.g << ' ' << t.c.b; }
  static rgb_text colr(int32_t colour) { return {channels(colour)}; }
  vdc at(page_point p) const { return {whole(p.x * scale_), whole((static_cast<double>(h_) - p.y) * scale_)}; }
  std::ostream& o_;
  float h_ = 0;
  double scale_ = 10.0;
  int32_t fill_ = -1, line_ = -1;
};

// ---- The walk.

bool finite(page_point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

page_point pinned(page_point p, float w, float h) { return {std::clamp(p.x, 0.0f, w), std::clamp(p.y, 0.0f, h)}; }

// Sutherland-Hodgman: the polygon cut by each edge of the page in turn (the
// page is convex, so the cut of any polygon is right). Crossings are found in
// double: a corner far off the page leaves little of a float's precision.
void clip_polygon(std::vector<page_point>& poly, std::vector<page_point>& spare, float w, float h) {
  for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
    auto inside = [&](page_point p) -> double {
      switch (edge) {
        case 0: return p.x;
        case 1: return static_cast<double>(w) - p.x;
        case 2: return p.y;
        default: return static_cast<double>(h) - p.y;
      }
    };
    spare.clear();
    for (std::size_t i = 0; i < poly.size(); ++i) {
      page_point p = poly[i], q = poly[(i + 1) % poly.size()];
      double dp = inside(p), dq = inside(q);
      if (dp >= 0) spare.push_back(p);
      if ((dp >= 0) != (dq >= 0)) {
        double t = dp / (dp - dq);
        page_point c{static_cast<float>(p.x + t * (static_cast<double>(q.x) - p.x)),
                     static_cast<float>(p.y + t * (static_cast<double>(q.y) - p.y))};
        if (edge == 0) c.x = 0;
        else if (edge == 1) c.x = w;
        else if (edge == 2) c.y = 0;
        else c.y = h;
        spare.push_back(c);
      }
    }
    poly.swap(spare);
  }
  // What rounding left a hair outside goes onto the edge; corners that fell
  // together (and a closing corner repeating the first) are dropped.
  std::size_t n = 0;
  for (page_point p : poly) {
    p = pinned(p, w, h);
    if (n == 0 || p.x != poly[n - 1].x || p.y != poly[n - 1].y) poly[n++] = p;
  }
  while (n > 1 && poly[n - 1].x == poly[0].x && poly[n - 1].y == poly[0].y) --n;
  poly.resize(n);
}

}  // namespace

int32_t dxf_colour_number(int32_t colour) {
  rgb8 want = channels(colour);
  if (want.r == 0 && want.g == 0 && want.b == 0) return 7;
  // The palette: six primaries, two greys, 24 hues in steps of 15 degrees
  // each at five brightnesses, full and half saturated, then six greys.
  auto palette = [](int32_t n) -> rgb8 {
    static constexpr std::array<rgb8, 10> low{{{0, 0, 0},
                                               {255, 0, 0},
                                               {255, 255, 0},
                                               {0, 255, 0},
                                               {0, 255, 255},
                                               {0, 0, 255},
                                               {255, 0, 255},
                                               {255, 255, 255},
                                               {128, 128, 128},
                                               {192, 192, 192}}};
    static constexpr std::array<int32_t, 6> greys{51, 80, 105, 130, 190, 255};
    if (n < 10) return low[static_cast<std::size_t>(n)];
    if (n >= 250) {
      int32_t v = greys[static_cast<std::size_t>(n - 250)];
      return {v, v, v};
    }
    static constexpr std::array<double, 5> brightness{1.0, 0.8, 0.6, 0.5, 0.3};
    int32_t hue = (n - 10) / 10 * 15, k = (n - 10) % 10;
    double sector = hue / 60.0, f = sector - std::floor(sector);
    std::array<double, 3> c{};
    switch (static_cast<int>(sector)) {
      case 0: c = {1, f, 0}; break;
      case 1: c = {1 - f, 1, 0}; break;
      case 2: c = {0, 1, f}; break;
      case 3: c = {0, 1 - f, 1}; break;
      case 4: c = {f, 0, 1}; break;
      default: c = {1, 0, 1 - f}; break;
    }
    double v = brightness[static_cast<std::size_t>(k / 2)];
    auto level = [&](double x) {
      if (k % 2 == 1) x += (1 - x) * 0.5;
      return static_cast<int32_t>(std::floor(255.0 * v * x));
    };
    return {level(c[0]), level(c[1]), level(c[2])};
  };
  int32_t best = 1, best_d = distance2(palette(1), want);
  for (int32_t n = 2; n <= 255; ++n) {
    if (n == 7) continue;  // white on a dark screen, black on paper: neither
    int32_t d = distance2(palette(n), want);
    if (d < best_d) best = n, best_d = d;
  }
  return best;
}

std::unique_ptr<vector_writer> make_vector_writer(int32_t driver, std::ostream& out) {
  switch (driver) {
    case hardcopy_svg: return std::make_unique<svg_writer>(out);
    case hardcopy_postscript: return std::make_unique<postscript_writer>(out);
    case hardcopy_hpgl: return std::make_unique<hpgl_writer>(out);
    case hardcopy_dxf: return std::make_unique<dxf_writer>(out);
    case hardcopy_cgm: return std::make_unique<cgm_writer>(out);
    default: return nullptr;
  }
}

bool vector_driver(int32_t driver) {
  return driver == hardcopy_svg || driver == hardcopy_postscript || driver == hardcopy_hpgl || driver == hardcopy_dxf ||
         driver == hardcopy_cgm;
}

void draw_vector_page(const vector_page& page, vector_writer& writer) {
  const float w = page.width, h = page.height;
  writer.begin(w, h);
  if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))) {
    writer.end();  // no page to draw on
    return;
  }
  std::vector<page_point> poly, spare;
  for (const vector_page::polygon& p : page.polygons) {
    if (!std::all_of(p.points.begin(), p.points.end(), finite)) continue;
    poly.assign(p.points.begin(), p.points.end());
    clip_polygon(poly, spare, w, h);
    if (poly.size() >= 3) writer.polygon(poly, p.colour & 0x00FFFFFF);
  }
  for (const vector_page::line& l : page.lines) {
    if (!finite(l.a) || !finite(l.b)) continue;
    page_point a = l.a, b = l.b;
    if (!clip_segment(a.x, a.y, b.x, b.y, w, h)) continue;
    writer.line(pinned(a, w, h), pinned(b, w, h), l.colour & 0x00FFFFFF);
  }
  writer.end();
}

bool write_vector_hardcopy(int32_t driver, const std::string& file, const vector_page& page) {
  // Drawn in memory, then written whole: a full disk keeps an older file.
  std::ostringstream out;
  std::unique_ptr<vector_writer> writer = make_vector_writer(driver, out);
  if (!writer) return false;
  draw_vector_page(page, *writer);
  const std::string text = std::move(out).str();
  const vorx::file_write_status st = vorx::write_whole_file(
      file, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  if (!st.ok()) fail_os(st.code);  // the system's reason, for WInfoError(error_os)
  return st.ok();
}

}  // namespace kit::detail
