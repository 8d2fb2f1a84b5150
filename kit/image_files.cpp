// kit/image_files.cpp: PNG through libpng, JPEG through libjpeg, BMP and PCX
// by hand.
#include "kit/image_files.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "kit/detail.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace kit {

namespace {

// Moves pictures between files and the kit's raster, whose pixels hold red in the lowest byte,
// then green, then blue. Reading picks the decoder from the first bytes of the file, writing picks
// the encoder from the extension. Each decoder and encoder takes an open stream and returns false
// with the reason in `why`. libpng and libjpeg report errors by jumping back to the setjmp near
// the top of the function that called them. Encoders write into a memory stream, and only a
// finished picture goes to disk.
struct file_closer {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Looks for the dot after the last slash only, so "a.b/pic" has no extension while "x/Shot.PNG"
// gives "png". Only ASCII letters are lowered, whatever the locale.
std::string lower_ext(std::string_view file) {
  std::size_t slash = file.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? file : file.substr(slash + 1);
  std::size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string e(base.substr(dot + 1));
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e;
}

// pack(0x12, 0x34, 0x56) is 0x563412 with the `opaque` bits added.
uint32_t pack(uint8_t r, uint8_t g, uint8_t b) { return opaque | r | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16; }

// ---- PNG ---------------------------------------------------------------------

bool read_png(std::FILE* f, raster& out, std::string& why) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return why = "no memory", false;
  png_infop info = png_create_info_struct(png);
  // Both vectors are declared before setjmp, so that a jump back from libpng does not leave their
  // scope and skip their destructors.
  std::vector<uint8_t> data;
  std::vector<png_bytep> rows;
  // setjmp returns 0 the first time and libpng's errors return here with another value. A missing
  // info struct takes the same way out.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return why = "not a readable PNG file", false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Joins the error path above, before any memory is taken for a size the raster cannot have.
  if (!raster_size_ok(w, h)) longjmp(png_jmpbuf(png), 1);
  // These settings bring every PNG to four bytes a pixel: palettes and low depths are expanded, 16
  // bits cut to 8, grey made RGB, and a filler added where there is no alpha. The row arithmetic
  // below relies on it, and png_read_update_info must come after them to put them into effect.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  data.resize(static_cast<std::size_t>(w) * h * 4);
  rows.resize(h);
  // The rows point into one block, since png_read_image needs all of them at once to put an
  // interlaced picture together.
  for (png_uint_32 r = 0; r < h; ++r) rows[r] = data.data() + static_cast<std::size_t>(r) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // The raster is touched only after the whole file has been read, so an unreadable PNG leaves
  // `out` as it was. The fourth byte, alpha or filler, is dropped.
  out.resize(static_cast<int32_t>(w), static_cast<int32_t>(h), opaque);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = pack(data[4 * i], data[4 * i + 1], data[4 * i + 2]);
  return true;
}

bool write_png(std::FILE* f, const raster& in, std::string& why) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return why = "no memory", false;
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row(static_cast<std::size_t>(in.width) * 3);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return why = "PNG writing failed", false;
  }
  png_init_io(png, f);
  // The header must be set before png_write_info. It promises 8-bit RGB, which fits the three
  // bytes a pixel of `row`; the raster's top byte is not stored.
  png_set_IHDR(png, info, in.width, in.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t r = 0; r < in.height; ++r) {
    for (int32_t c = 0; c < in.width; ++c) {
      uint32_t p = in.at(c, r);
      row[3 * c] = p & 255;
      row[3 * c + 1] = p >> 8 & 255;
      row[3 * c + 2] = p >> 16 & 255;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- JPEG --------------------------------------------------------------------

struct jpeg_failure {
  // Must stay the first member: jpeg_fail gets a pointer to it and casts that to the whole struct.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Replaces libjpeg's own handler, which would end the program. libjpeg expects this function not
// to return.
void jpeg_fail(j_common_ptr c) { std::longjmp(reinterpret_cast<jpeg_failure*>(c->err)->jump, 1); }
// Drops warnings and traces that would go to stderr; a file that only causes warnings still reads.
void jpeg_quiet(j_common_ptr, int) {}

bool read_jpeg(std::FILE* f, raster& out, std::string& why) {
  jpeg_decompress_struct d;
  jpeg_failure err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return why = "not a readable JPEG file", false;
  }
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  // Has to be set after the header is read, which picks a default, and before decompression
  // starts. Grey files come out as RGB too; one that libjpeg cannot convert, such as CMYK, fails
  // as unreadable.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  if (!raster_size_ok(d.output_width, d.output_height)) std::longjmp(err.jump, 1);
  // From here on `out` has its new size, so an error in a later scan line leaves it partly filled.
  out.resize(static_cast<int32_t>(d.output_width), static_cast<int32_t>(d.output_height), opaque);
  row.resize(static_cast<std::size_t>(d.output_width) * d.output_components);
  while (d.output_scanline < d.output_height) {
    // Taken before the read, because jpeg_read_scanlines moves output_scanline on.
    int32_t r = static_cast<int32_t>(d.output_scanline);
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&d, &p, 1);
    for (int32_t c = 0; c < out.width; ++c) out.at(c, r) = pack(row[3 * c], row[3 * c + 1], row[3 * c + 2]);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

bool write_jpeg(std::FILE* f, const raster& in, std::string& why) {
  jpeg_compress_struct c;
  jpeg_failure err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  std::vector<uint8_t> row(static_cast<std::size_t>(in.width) * 3);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    return why = "JPEG writing failed", false;
  }
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(in.width);
  c.image_height = static_cast<JDIMENSION>(in.height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; the quality comes after, as the
  // defaults would overwrite it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  for (int32_t r = 0; r < in.height; ++r) {
    for (int32_t col = 0; col < in.width; ++col) {
      uint32_t p = in.at(col, r);
      row[3 * col] = p & 255;
      row[3 * col + 1] = p >> 8 & 255;
      row[3 * col + 2] = p >> 16 & 255;
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

// ---- BMP ---------------------------------------------------------------------

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// Puts the value together byte by byte, so neither the host's byte order nor the alignment
// matters: 0x34, 0x12 gives 0x1234.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Lowest byte first: 54 is stored as 36 00 00 00 in hex.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

bool read_bmp(std::FILE* f, raster& out, std::string& why) {
  std::vector<uint8_t> d;
  uint8_t buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) d.insert(d.end(), buf, buf + n);
  // 54 bytes are the 14-byte file header and the 40-byte info header, so the fixed offsets read
  // below lie inside the data.
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return why = "not a BMP file", false;
  uint32_t offset = le32(&d[10]), hsize = le32(&d[14]);
  if (hsize < 40 || 14 + hsize > d.size()) return why = "unsupported BMP header", false;
  // A negative height means rows from the top; in 64 bits, so that the
  // most negative height cannot overflow on the way.
  const int64_t w64 = static_cast<int32_t>(le32(&d[18])), h_signed = static_cast<int32_t>(le32(&d[22]));
  uint16_t bpp = le16(&d[28]);
  uint32_t compression = le32(&d[30]), colours = le32(&d[46]);
  const bool top_down = h_signed < 0;
  const int64_t h64 = top_down ? -h_signed : h_signed;
  if (!raster_size_ok(w64, h64)) return why = "bad BMP size", false;
  const auto w = static_cast<int32_t>(w64), h = static_cast<int32_t>(h64);
  if (compression != 0 && !(compression == 3 && bpp == 32)) return why = "compressed BMP not supported", false;
  if (bpp != 24 && bpp != 32 && bpp != 8) return why = "unsupported BMP depth", false;
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and a stride of
  // 16.
  std::size_t stride = (static_cast<std::size_t>(w) * bpp / 8 + 3) / 4 * 4;
  // The offset is tested first, so that the subtraction cannot wrap below zero.
  if (offset > d.size() || d.size() - offset < stride * h) return why = "truncated BMP file", false;
  std::size_t pal = 14 + hsize;
  if (bpp == 8) {
    // A count of 0 in the header stands for the full palette.
    if (colours == 0) colours = 256;
    if (colours > 256 || pal + 4ull * colours > offset) return why = "bad BMP palette", false;
  }
  // No check after this line can fail, so a refused BMP leaves `out` as it was.
  out.resize(w, h, opaque);
  for (int32_t r = 0; r < h; ++r) {
    // Rows normally run from the bottom: with h 3, picture row 0 is the file's row 2.
    const uint8_t* row = &d[offset + stride * static_cast<std::size_t>(top_down ? r : h - 1 - r)];
    for (int32_t c = 0; c < w; ++c) {
      if (bpp == 8) {
        uint32_t i = row[c];
        // An index beyond a short palette takes entry 0 instead of reading past the entries.
        if (i >= colours) i = 0;
        const uint8_t* q = &d[pal + 4 * i];
        out.at(c, r) = pack(q[2], q[1], q[0]);
      } else {
        // Pixels are stored blue, green, red; the fourth byte of a 32-bit pixel is passed over.
        const uint8_t* q = row + static_cast<std::size_t>(c) * (bpp / 8);
        out.at(c, r) = pack(q[2], q[1], q[0]);
      }
    }
  }
  return true;
}

bool write_bmp(std::FILE* f, const raster& in, std::string& why) {
  std::size_t stride = (static_cast<std::size_t>(in.width) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> d;
  d.reserve(54 + stride * in.height);
  d.push_back('B');
  d.push_back('M');
  // The size of the whole file: a 2 x 2 picture has a stride of 8 and takes 54 + 16 = 70 bytes.
  put32(d, static_cast<uint32_t>(54 + stride * in.height));
  put32(d, 0);
  put32(d, 54);
  put32(d, 40);
  put32(d, static_cast<uint32_t>(in.width));
  put32(d, static_cast<uint32_t>(in.height));
  put16(d, 1);
  put16(d, 24);
  put32(d, 0);
  put32(d, static_cast<uint32_t>(stride * in.height));
  put32(d, 2835);
  put32(d, 2835);
  put32(d, 0);
  put32(d, 0);
  // The height in the header is positive, which means rows from the bottom, so the last row goes
  // first.
  for (int32_t r = in.height - 1; r >= 0; --r) {
    // The padding is counted from the start of the row, not of the file, whose header is not a
    // multiple of four.
    std::size_t start = d.size();
    for (int32_t c = 0; c < in.width; ++c) {
      uint32_t p = in.at(c, r);
      d.push_back(static_cast<uint8_t>(p >> 16));
      d.push_back(static_cast<uint8_t>(p >> 8));
      d.push_back(static_cast<uint8_t>(p));
    }
    while (d.size() - start < stride) d.push_back(0);
  }
  if (std::fwrite(d.data(), 1, d.size(), f) != d.size()) return why = "BMP writing failed", false;
  return true;
}


// ---- PCX ---------------------------------------------------------------------

// 8-bit pictures with a 256-colour palette at the end, or three planes of
// red, green and blue; every scan line run-length coded.
bool read_pcx(std::FILE* f, raster& out, std::string& why) {
  std::vector<uint8_t> d;
  uint8_t buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) d.insert(d.end(), buf, buf + n);
  if (d.size() < 128 || d[0] != 10 || d[2] != 1 || d[3] != 8) return why = "unsupported PCX file", false;
  // The corners in the header are inclusive: 0 to 639 is 640 pixels.
  int32_t w = le16(&d[8]) - le16(&d[4]) + 1, h = le16(&d[10]) - le16(&d[6]) + 1;
  int32_t planes = d[65], bpl = le16(&d[66]);
  // A line may be padded beyond the width but not shorter, or the pixel loop would read into the
  // next plane or past the line.
  if (!raster_size_ok(w, h) || (planes != 1 && planes != 3) || bpl < w) return why = "bad PCX header", false;
  bool paletted = planes == 1;
  // The palette is the last 769 bytes: a marker of 12, then 256 entries of three bytes.
  if (paletted && (d.size() < 128 + 769 || d[d.size() - 769] != 12)) return why = "PCX palette missing", false;
  // Stops the run decoder before the palette, so that a short picture counts as truncated and does
  // not take colours for pixels.
  std::size_t end = paletted ? d.size() - 769 : d.size();
  const uint8_t* pal = paletted ? &d[d.size() - 768] : nullptr;
  std::vector<uint8_t> line(static_cast<std::size_t>(bpl) * planes);
  std::size_t pos = 128;
  out.resize(w, h, opaque);
  for (int32_t r = 0; r < h; ++r) {
    // All planes of a scan line are decoded as one stretch, so a run may cross from one plane into
    // the next. It may not cross into the next scan line: what is left of its count is dropped.
    for (std::size_t k = 0; k < line.size();) {
      if (pos >= end) return why = "truncated PCX file", false;
      uint8_t b = d[pos++];
      std::size_t count = 1;
      // Two top bits set mark a run, with its length in the low six: C5 20 in hex is five bytes of
      // 20. Any other byte stands for itself.
      if ((b & 0xC0) == 0xC0) {
        count = b & 0x3F;
        if (pos >= end) return why = "truncated PCX file", false;
        b = d[pos++];
      }
      for (; count > 0 && k < line.size(); --count) line[k++] = b;
    }
    for (int32_t c = 0; c < w; ++c) {
      if (paletted) {
        const uint8_t* q = pal + 3 * line[c];
        out.at(c, r) = pack(q[0], q[1], q[2]);
      } else {
        // The planes lie one after the other: with bpl 4, pixel 1 takes bytes 1, 5 and 9.
        out.at(c, r) = pack(line[c], line[bpl + c], line[2 * bpl + c]);
      }
    }
  }
  return true;
}

bool write_pcx(std::FILE* f, const raster& in, std::string& why) {
  if (in.width > 65535 || in.height > 65535) return why = "too large for PCX", false;
  // Rounded up to an even number, so a width of 5 gives lines of 6 bytes, the last one zero.
  int32_t bpl = (in.width + 1) / 2 * 2;
  // Zeroed, so fields not set below, such as the left and top corner, are 0.
  std::vector<uint8_t> d(128, 0);
  d[0] = 10;
  d[1] = 5;
  d[2] = 1;
  d[3] = 8;
  auto set16 = [&](std::size_t at, int32_t v) {
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  set16(8, in.width - 1);
  set16(10, in.height - 1);
  set16(12, 72);
  set16(14, 72);
  d[65] = 3;
  set16(66, bpl);
  set16(68, 1);
  std::vector<uint8_t> plane(bpl);
  for (int32_t r = 0; r < in.height; ++r) {
    // The shifts pick red, green and blue out of the packed pixel, in the order the planes are
    // stored.
    for (int shift : {0, 8, 16}) {
      for (int32_t c = 0; c < bpl; ++c) plane[c] = c < in.width ? static_cast<uint8_t>(in.at(c, r) >> shift) : 0;
      for (int32_t c = 0; c < bpl;) {
        // A length has six bits, so runs stop at 63: 130 equal bytes become runs of 63, 63 and 4.
        int32_t run = 1;
        while (c + run < bpl && run < 63 && plane[c + run] == plane[c]) ++run;
        // A single byte with both top bits set would read as a run length, so it is written as a
        // run of one: C8 becomes C1 C8.
        if (run > 1 || (plane[c] & 0xC0) == 0xC0) d.push_back(static_cast<uint8_t>(0xC0 | run));
        d.push_back(plane[c]);
        c += run;
      }
    }
  }
  if (std::fwrite(d.data(), 1, d.size(), f) != d.size()) return why = "PCX writing failed", false;
  return true;
}

}  // namespace

// An extension not in this list gives `unknown`, which write_picture stores as BMP.
picture_format format_from_name(std::string_view file) {
  std::string e = lower_ext(file);
  if (e == "png") return picture_format::png;
  if (e == "jpg" || e == "jpeg") return picture_format::jpeg;
  if (e == "bmp") return picture_format::bmp;
  if (e == "pcx") return picture_format::pcx;
  return picture_format::unknown;
}

bool read_picture(std::string_view file, raster& out, std::string& why) {
  file_ptr f(std::fopen(std::string(file).c_str(), "rb"));
  if (!f) return why = "cannot open " + std::string(file), false;
  // The content decides, not the name: a picture saved under another
  // extension still reads.
  uint8_t magic[4] = {};
  std::size_t n = std::fread(magic, 1, 4, f.get());
  // The decoders expect the stream at its first byte, so the bytes read for the test are given
  // back.
  std::rewind(f.get());
  if (n >= 4 && magic[0] == 0x89 && magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G') return read_png(f.get(), out, why);
  if (n >= 2 && magic[0] == 0xFF && magic[1] == 0xD8) return read_jpeg(f.get(), out, why);
  if (n >= 2 && magic[0] == 'B' && magic[1] == 'M') return read_bmp(f.get(), out, why);
  if (n >= 3 && magic[0] == 10 && magic[2] == 1) return read_pcx(f.get(), out, why);
  return why = "unknown picture format", false;
}

bool write_picture(std::string_view file, const raster& in, std::string& why) {
  if (in.width < 1 || in.height < 1) return why = "empty picture", false;
  // The picture is made in memory and then written whole, so that a full
  // disk leaves an older picture of the name as it was.
  char* buf = nullptr;
  std::size_t size = 0;
  // `buf` and `size` are filled in by the stream and may change as it grows; they are final only
  // once it is closed.
  file_ptr f(::open_memstream(&buf, &size));
  if (!f) return why = "no memory for the picture", false;
  bool ok = false;
  switch (format_from_name(file)) {
    case picture_format::png: ok = write_png(f.get(), in, why); break;
    case picture_format::jpeg: ok = write_jpeg(f.get(), in, why); break;
    case picture_format::pcx: ok = write_pcx(f.get(), in, why); break;
    default: ok = write_bmp(f.get(), in, why); break;
  }
  // fclose stands first so that the stream is closed even if the encoder failed, and release()
  // keeps file_ptr from closing it a second time.
  const bool built = std::fclose(f.release()) == 0 && ok;
  // The memory belongs to the caller after the close and has to be freed on the failing paths too.
  const std::unique_ptr<char, decltype(&std::free)> bytes(buf, &std::free);
  if (!built) {
    // When the encoder failed, `why` already holds its reason; only a failed close needs one here.
    if (ok) why = "no memory for the picture";
    return false;
  }
  const vorx::file_write_status st =
      vorx::write_whole_file(file, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(buf), size));
  if (!st.ok()) {
    detail::fail_os(st.code);  // the system's reason, for WInfoError(error_os)
    return why = st.message(), false;
  }
  return true;
}

}  // namespace kit
