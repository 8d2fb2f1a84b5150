// images/comment_header.hpp: the header record of a detector image that
// carries no .hbin header (a TIFF image), built from a text of key/value
// items such as the TIFF comment, five numbers that describe the detector
// and, when given, the image's acquisition record.
#ifndef TESSARYNE_IMAGES_COMMENT_HEADER_HPP
#define TESSARYNE_IMAGES_COMMENT_HEADER_HPP

#include <array>
#include <cstddef>
#include <string>

#include "images/header_type.hpp"
#include "images/tiff_image.hpp"

namespace tessaryne {

// Rows, columns, horizontal size (or radius of a cylindrical detector) and
// vertical size in mm, sample-detector distance in mm of a flat detector
// (below 1 for a cylindrical one).
using detector_values_type = std::array<float, 5>;

// Fills `header` (one frame, six environment values, four motors, seven
// comment items) from `text`, whose declared length is `text_length`.
// The colon form ("temp 293.5 : omeg 12.0") is read when the record is
// given, or when the declared length is at most 500; the comma form
// ("stpt: 10.0, count: 3600") otherwise. With the record, the items title,
// user, omeg and temp that the text lacks are first appended to it (cut to
// its declared length). Items with no known key, and numeric items whose
// value holds no number, change nothing.
void set_header(header_type& header, std::string& text, std::size_t text_length,
                const detector_values_type& detector_values, const image_conditions_type* conditions = nullptr);

}  // namespace tessaryne

#endif
