// kit/resources.cpp: the registered resource tables and their look-ups.
#include "kit/resources.hpp"

#include <zlib.h>

namespace kit {

namespace {

// Until tables are registered the spans are empty, so each look-up by identifier gives nullptr.
resource_tables& tables() {
  static resource_tables t;
  return t;
}

}  // namespace

void register_resources(const resource_tables& t) { tables() = t; }

// A linear scan in which the first row with the id wins; the result points into the application's
// own table.
const res_menu* find_menu(int32_t id) {
  for (const res_menu& m : tables().menus)
    if (m.id == id) return &m;
  return nullptr;
}

const res_accel_table* find_accelerators(int32_t menu) {
  for (const res_accel_table& a : tables().accelerators)
    if (a.menu == menu) return &a;
  return nullptr;
}

const res_toolbar* find_toolbar(int32_t id) {
  for (const res_toolbar& t : tables().toolbars)
    if (t.id == id) return &t;
  return nullptr;
}

const char* find_string(int32_t id) {
  for (const res_string& s : tables().strings)
    if (s.id == id) return s.text;
  return nullptr;
}

// Id and kind must both match, so a bitmap and an icon can share a number.
const res_image* find_image(int32_t id, int32_t kind) {
  for (const res_image& i : tables().images)
    if (i.id == id && i.kind == kind) return &i;
  return nullptr;
}

const res_font* find_font(int32_t number) {
  for (const res_font& f : tables().fonts)
    if (f.number == number) return &f;
  return nullptr;
}

const res_dialog* find_dialog(int32_t id) {
  for (const res_dialog& d : tables().dialogs)
    if (d.id == id) return &d;
  return nullptr;
}

const res_field* find_field(const res_dialog& d, int32_t field) {
  for (const res_field& f : d.fields)
    if (f.id == field) return &f;
  return nullptr;
}

bool decode_image(const res_image& image, std::vector<uint8_t>& pixels) {
  if (image.width < 1 || image.height < 1 || image.compressed_length < 1 || !image.compressed) return false;
  // The cast comes first so that the product is formed in uLongf, not int32_t; a 16 x 16 image
  // needs 1024 bytes.
  uLongf size = static_cast<uLongf>(image.width) * image.height * 4;
  pixels.assign(size, 0);
  // Goes in as the buffer's capacity and comes back as the bytes written. Data that inflates to
  // less still gives Z_OK, hence the second test; data that needs more room fails in uncompress.
  uLongf got = size;
  if (uncompress(pixels.data(), &got, image.compressed, static_cast<uLong>(image.compressed_length)) != Z_OK ||
      got != size) {
    pixels.clear();
    return false;
  }
  return true;
}

}  // namespace kit
