// kit/hardcopy_vector.hpp: the vector hardcopy files (SVG, PostScript,
// HP-GL, DXF and clear-text CGM). One walk over a page of filled polygons and
// lines feeds whichever writer the driver asks for. Not for the application.
#ifndef KIT_HARDCOPY_VECTOR_HPP
#define KIT_HARDCOPY_VECTOR_HPP

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kit::detail {

// A place on the page in points (1/72 inch) from its top-left corner, y
// downwards; each writer turns it into its own file's coordinates.
struct page_point {
  float x = 0, y = 0;
};

// What a hardcopy draws: filled polygons under lines, in kit colours
// (0xBBGGRR).
struct vector_page {
  struct line {
    page_point a, b;
    int32_t colour = 0;
  };
  struct polygon {
    std::vector<page_point> points;
    int32_t colour = 0;
  };
  float width = 800.0f, height = 600.0f;
  std::vector<polygon> polygons;
  std::vector<line> lines;
};

// One file format. The walk hands it shapes already cut to the page, with
// finite coordinates, and polygons of at least three distinct corners
// (open: the last corner is not the first again).
class vector_writer {
 public:
  virtual ~vector_writer() = default;
  virtual void begin(float width, float height) = 0;
  virtual void polygon(std::span<const page_point> points, int32_t colour) = 0;
  virtual void line(page_point a, page_point b, int32_t colour) = 0;
  virtual void end() = 0;
};

// The writer of a vector driver (kit/model3d.hpp hardcopy_*) into `out`;
// nullptr for the bitmap, printer and other drivers.
std::unique_ptr<vector_writer> make_vector_writer(int32_t driver, std::ostream& out);

// The drivers make_vector_writer has a writer for.
bool vector_driver(int32_t driver);

// Cuts the page's shapes to the page and draws them with the writer:
// begin, every polygon, every line, end.
void draw_vector_page(const vector_page& page, vector_writer& writer);

// Writes the page into `file` with the driver's writer. False when the
// driver has no vector writer or the file could not be written.
bool write_vector_hardcopy(int32_t driver, const std::string& file, const vector_page& page);

// The DXF colour number (1 to 255) nearest to a kit colour; black, which the
// palette lacks, is 7, the colour that draws black on a white sheet.
int32_t dxf_colour_number(int32_t colour);

}  // namespace kit::detail

#endif
