// kit/model3d.cpp: the 3D model (vertices, facets, materials, solids of
// revolution, texts) with its light and eye; rendered through OpenGL or
// projected into a hardcopy file (a bitmap, or a vector file through
// kit/hardcopy_vector.hpp).
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <map>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "kit/detail.hpp"
#include "kit/hardcopy_vector.hpp"
#include "kit/image_files.hpp"
#include "kit/model3d.hpp"

namespace kit {

namespace {

using mat4 = std::array<float, 16>;  // column-major, acting on column vectors

mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

mat4 mul(const mat4& a, const mat4& b) {
  mat4 r{};
  for (int c = 0; c < 4; ++c)
    for (int rr = 0; rr < 4; ++rr) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + rr] * b[c * 4 + k];
      r[c * 4 + rr] = s;
    }
  return r;
}

struct vec3f {
  float x = 0, y = 0, z = 0;
};

vec3f apply(const mat4& m, vec3f v) {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
          m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]};
}

// A facet's vertex numbers (0-based) are a run of the model's one list of
// them: a height field has hundreds of thousands of facets, and a list of
// its own for each made building the model cost more than drawing it.
struct facet {
  int32_t first = 0, count = 0;
  int32_t material = 1;
};

struct text3d {
  vec3f at;
  std::string text;
  int32_t material = 1;
};

struct model3d {
  int32_t max_vertices = 0, max_facets = 0, max_materials = 0;
  std::vector<vec3f> vertices;
  std::vector<facet> facets;
  std::vector<int32_t> facet_vertices;  // the runs of the facets, in their order
  std::vector<int32_t> materials;  // colour per material, index from 1
  int32_t material = 1;
  mat4 m = identity();
  vec3f eye{0, 0, 10}, target{0, 0, 0}, light{0, 10, 10};
  std::vector<text3d> texts;
  int32_t font = 0, orientation = 0;
  // Hardcopy.
  int32_t driver = 0;
  std::string file;
  bool recording = false;
  struct line2 {
    float x1, y1, x2, y2;
    int32_t colour;
  };
  std::vector<line2> lines;
  std::vector<std::vector<std::array<float, 2>>> polys;
  std::vector<int32_t> poly_colours;
};

model3d& md() {
  static model3d m;
  return m;
}

std::span<const int32_t> vertices_of(const model3d& m, const facet& f) {
  return std::span<const int32_t>(m.facet_vertices).subspan(static_cast<std::size_t>(f.first),
                                                            static_cast<std::size_t>(f.count));
}

// A facet of the current material on the vertices numbered from `base`.
void add_facet(model3d& m, std::span<const int32_t> numbers, int32_t base) {
  m.facets.push_back({static_cast<int32_t>(m.facet_vertices.size()), static_cast<int32_t>(numbers.size()), m.material});
  for (int32_t v : numbers) m.facet_vertices.push_back(v - base);
}

int32_t material_colour(int32_t n) {
  const model3d& m = md();
  return n >= 1 && n < static_cast<int32_t>(m.materials.size()) ? m.materials[n] : 0xC0C0C0;
}

// Eye frame: forward from the eye to the target, y upwards unless looking
// straight along it.
void view_frame(vec3f& right, vec3f& up, vec3f& fwd) {
  const model3d& m = md();
  fwd = {m.target.x - m.eye.x, m.target.y - m.eye.y, m.target.z - m.eye.z};
  float n = std::sqrt(fwd.x * fwd.x + fwd.y * fwd.y + fwd.z * fwd.z);
  if (n == 0.0f) fwd = {0, 0, -1}, n = 1.0f;
  fwd = {fwd.x / n, fwd.y / n, fwd.z / n};
  vec3f world_up = std::fabs(fwd.y) > 0.99f ? vec3f{0, 0, 1} : vec3f{0, 1, 0};
  right = {fwd.y * world_up.z - fwd.z * world_up.y, fwd.z * world_up.x - fwd.x * world_up.z,
           fwd.x * world_up.y - fwd.y * world_up.x};
  n = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
  right = {right.x / n, right.y / n, right.z / n};
  up = {right.y * fwd.z - right.z * fwd.y, right.z * fwd.x - right.x * fwd.z, right.x * fwd.y - right.y * fwd.x};
}

// Perspective projection into -1..1 (x right, y up); false behind the eye.
bool project(vec3f p, float& sx, float& sy) {
  const model3d& m = md();
  vec3f r, u, f;
  view_frame(r, u, f);
  vec3f d{p.x - m.eye.x, p.y - m.eye.y, p.z - m.eye.z};
  float z = d.x * f.x + d.y * f.y + d.z * f.z;
  if (z <= 1e-4f) return false;
  sx = (d.x * r.x + d.y * r.y + d.z * r.z) / z;
  sy = (d.x * u.x + d.y * u.y + d.z * u.z) / z;
  return true;
}

void record_projection(int32_t method) {
  model3d& m = md();
  for (const facet& f : m.facets) {
    std::vector<std::array<float, 2>> pts;
    bool ok = true;
    for (int32_t i : vertices_of(m, f)) {
      float x, y;
      if (i < 0 || i >= static_cast<int32_t>(m.vertices.size()) || !project(m.vertices[i], x, y)) {
        ok = false;
        break;
      }
      pts.push_back({x, y});
    }
    if (!ok || pts.size() < 2) continue;
    if (method >= 2) {
      m.polys.push_back(pts);
      m.poly_colours.push_back(material_colour(f.material));
    }
    for (std::size_t k = 1; k < pts.size(); ++k)
      m.lines.push_back({pts[k - 1][0], pts[k - 1][1], pts[k][0], pts[k][1], detail::mstate().draw.colour});
  }
}

void write_hardcopy() {
  model3d& m = md();
  constexpr int W = 800, H = 600;
  auto sx = [](float x) { return (x * 0.5f + 0.5f) * W; };
  auto sy = [](float y) { return (0.5f - y * 0.5f) * H; };
  if (m.driver == hardcopy_bitmap) {
    // Lines near the eye project far out: the kit's clipped line drawing
    // takes them safely.
    surface page;
    page.pixels.resize(W, H, opaque | 0xFFFFFFu);
    for (auto& l : m.lines) detail::draw_segment(page, sx(l.x1), sy(l.y1), sx(l.x2), sy(l.y2), l.colour);
    std::string why;
    if (!write_picture(m.file, page.pixels, why)) detail::fail(detail::err_file);
    return;
  }
  if (!detail::vector_driver(m.driver)) {
    detail::fail(detail::err_bad_argument);  // printers and metafiles are not offered here
    return;
  }
  detail::vector_page page;
  page.width = W;
  page.height = H;
  for (std::size_t i = 0; i < m.polys.size(); ++i) {
    detail::vector_page::polygon& p = page.polygons.emplace_back();
    for (auto& q : m.polys[i]) p.points.push_back({sx(q[0]), sy(q[1])});
    p.colour = m.poly_colours[i];
  }
  for (auto& l : m.lines) page.lines.push_back({{sx(l.x1), sy(l.y1)}, {sx(l.x2), sy(l.y2)}, l.colour});
  if (!detail::write_vector_hardcopy(m.driver, m.file, page)) detail::fail(detail::err_file);
}

}  // namespace

namespace detail {

void reset_model3d() { md() = model3d{}; }

}  // namespace detail

void W3dNew(int32_t max_vertices, int32_t max_facets, int32_t max_materials) {
  model3d& m = md();
  int32_t driver = m.driver;
  std::string file = m.file;
  bool rec = m.recording;
  m = model3d{};
  m.driver = driver;
  m.file = file;
  m.recording = rec;
  m.max_vertices = max_vertices;
  m.max_facets = max_facets;
  m.max_materials = max_materials;
  m.materials.assign(std::max(1, max_materials) + 1, 0xC0C0C0);
}

void W3dVertices(std::span<const float> x, std::span<const float> y, std::span<const float> z) {
  model3d& m = md();
  std::size_t n = std::min({x.size(), y.size(), z.size()});
  m.vertices.reserve(m.vertices.size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    if (static_cast<int32_t>(m.vertices.size()) >= m.max_vertices) {
      detail::fail(detail::err_bad_argument);
      return;
    }
    m.vertices.push_back(apply(m.m, {x[i], y[i], z[i]}));
  }
}

void W3dFacet(std::span<const int32_t> vertices) {
  model3d& m = md();
  if (static_cast<int32_t>(m.facets.size()) >= m.max_facets) {
    detail::fail(detail::err_bad_argument);
    return;
  }
  add_facet(m, vertices, 1);
}

void W3dMaterial(int32_t material, int32_t colour) {
  model3d& m = md();
  if (material < 1 || material >= static_cast<int32_t>(m.materials.size())) {
    detail::fail(detail::err_bad_argument);
    return;
  }
  m.materials[material] = colour & 0x00FFFFFF;
}

void W3dMaterialN(int32_t material) { md().material = material; }

void W3dEye(float x, float y, float z, float tx, float ty, float tz) {
  md().eye = {x, y, z};
  md().target = {tx, ty, tz};
}

void W3dLight(float x, float y, float z) { md().light = {x, y, z}; }

void W3dMatrix(int32_t reset) {
  if (reset == 0) md().m = identity();
}

void W3dRotate(float angle, int32_t axis) {
  float a = angle * std::numbers::pi_v<float> / 180.0f, c = std::cos(a), s = std::sin(a);
  mat4 r = identity();
  if (axis == 1) r = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
  else if (axis == 2) r = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
  else r = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  md().m = mul(md().m, r);
}

void W3dTranslate(float x, float y, float z) {
  mat4 t = identity();
  t[12] = x;
  t[13] = y;
  t[14] = z;
  md().m = mul(md().m, t);
}

void W3dScale(float x, float y, float z) {
  mat4 s = identity();
  s[0] = x;
  s[5] = y;
  s[10] = z;
  md().m = mul(md().m, s);
}

void W3dRevolve(std::span<const float> radius, std::span<const float> height, int32_t segments) {
  model3d& m = md();
  std::size_t n = std::min(radius.size(), height.size());
  if (n < 2 || segments < 3) return;
  int32_t base = static_cast<int32_t>(m.vertices.size());
  for (int32_t s = 0; s < segments; ++s) {
    float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(s) / static_cast<float>(segments);
    for (std::size_t i = 0; i < n; ++i)
      m.vertices.push_back(apply(m.m, {radius[i] * std::cos(a), radius[i] * std::sin(a), height[i]}));
  }
  for (int32_t s = 0; s < segments; ++s) {
    int32_t s2 = (s + 1) % segments;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      int32_t a = base + s * static_cast<int32_t>(n) + static_cast<int32_t>(i);
      int32_t b = base + s2 * static_cast<int32_t>(n) + static_cast<int32_t>(i);
      const int32_t quad[] = {a, a + 1, b + 1, b, a};
      add_facet(m, quad, 0);
    }
  }
}

void W3dTextFont(int32_t font) { md().font = font; }
void W3dTextOrientation(int32_t orientation) { md().orientation = orientation; }

void W3dTextString(std::string_view text) {
  model3d& m = md();
  m.texts.push_back({apply(m.m, {0, 0, 0}), std::string(text), m.material});
}

void W3dShow(int32_t method) {
  if (md().recording) record_projection(method);
  else detail::render_model3d_gl(method);
}

int32_t WInfo3dInteger(int32_t item) {
  const model3d& m = md();
  switch (item) {
    case 1: return static_cast<int32_t>(m.vertices.size());
    case 2: return static_cast<int32_t>(m.facets.size());
    case 3: return m.max_vertices;
    case 4: return m.max_facets;
    default: return 0;
  }
}

void IGrHardcopySelect(int32_t, int32_t driver) { md().driver = driver; }

void WHardcopyOptions(std::string& file) { md().file = file; }

void IGrHardcopy(std::string_view file_or_end) {
  model3d& m = md();
  if (file_or_end == "S" || file_or_end == "s") {
    if (m.recording) write_hardcopy();
    m.recording = false;
    m.lines.clear();
    m.polys.clear();
    m.poly_colours.clear();
    return;
  }
  if (!file_or_end.empty() && file_or_end.find_first_not_of(' ') != std::string_view::npos) m.file = std::string(file_or_end);
  if (m.file.empty()) {
    detail::fail(detail::err_file);
    return;
  }
  m.recording = true;
}

namespace {

// The facets as OpenGL takes them fastest: one indexed list of triangles
// over the model's own vertices. One call per facet (glBegin, glEnd), or
// three vertices of its own for each triangle, cost a quarter of a second
// for the 80,000 facets of a detector's background on every redraw, most
// of it in the work done per vertex. A facet is cut into the fan of its
// first vertex (the run's closing repeat of that vertex adds nothing), each
// triangle listed from its second vertex so that the first comes last:
// flat shading takes a triangle's last vertex, as it takes a polygon's
// first, so each facet lit flat keeps its own normal and colour there.
//
// A vertex carries the colour of the facets that share it; one a facet of
// another colour also uses is copied for that facet. Lit flat, the first
// vertex carries the facet's normal, copied when an earlier facet has its
// first vertex there too; lit smooth, each vertex the mean of the normals
// of the facets around it.
struct facet_mesh {
  std::vector<vec3f> position, normal;
  std::vector<uint8_t> colour;  // red, green, blue
  std::vector<uint32_t> index;

  facet_mesh(const model3d& m, int32_t method) : position(m.vertices) {
    const bool lit = method >= 3, flat = method == 3;
    const std::size_t n = position.size();
    normal.assign(n, vec3f{});
    colour.assign(3 * n, 0);
    std::vector<int32_t> owner_colour(n, -1), facets_around(n, 0);
    std::vector<bool> taken(n, false);
    std::map<std::pair<int32_t, int32_t>, std::size_t> copies;  // (vertex, colour)
    std::vector<int32_t> run;
    const int32_t last = static_cast<int32_t>(n) - 1;
    for (const facet& fc : m.facets) {
      run.clear();
      for (int32_t i : vertices_of(m, fc))
        if (i >= 0 && i <= last) run.push_back(i);
      if (run.size() > 3 && run.back() == run.front()) run.pop_back();
      if (fc.count < 3 || run.size() < 3) continue;
      const int32_t c = method == 1 ? 0xC0C0C0 : material_colour(fc.material);
      vec3f nf;
      if (lit) {
        const std::span<const int32_t> v = vertices_of(m, fc);
        const vec3f& a = position[static_cast<std::size_t>(std::clamp<int32_t>(v[0], 0, last))];
        const vec3f& b = position[static_cast<std::size_t>(std::clamp<int32_t>(v[1], 0, last))];
        const vec3f& d = position[static_cast<std::size_t>(std::clamp<int32_t>(v[2], 0, last))];
        vec3f e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{d.x - a.x, d.y - a.y, d.z - a.z};
        nf = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
      }
      // The vertex this facet draws through: the model's, or a copy of it
      // (one copy for all the facets of the other colour).
      const auto through = [&](int32_t i, bool first) {
        std::size_t k = static_cast<std::size_t>(i);
        const bool own = flat && first;
        if (own && taken[k]) {
          k = copy_of(k);
        } else if (owner_colour[k] != -1 && owner_colour[k] != c) {
          auto [at, made] = copies.try_emplace({i, c}, 0);
          if (made) at->second = copy_of(k);
          k = at->second;
          // A copy made just now is past the ends of the marks below, and
          // no facet's first vertex yet.
          if (own && !made && taken[k]) k = copy_of(k);
        }
        if (owner_colour.size() < position.size()) {
          owner_colour.resize(position.size(), -1);
          facets_around.resize(position.size(), 0);
          taken.resize(position.size(), false);
        }
        if (owner_colour[k] == -1) {
          owner_colour[k] = c;
          colour[3 * k] = static_cast<uint8_t>(c & 255);
          colour[3 * k + 1] = static_cast<uint8_t>(c >> 8 & 255);
          colour[3 * k + 2] = static_cast<uint8_t>(c >> 16 & 255);
        }
        if (own) {
          taken[k] = true;
          normal[k] = nf;
        } else if (lit && !flat) {
          normal[k] = {normal[k].x + nf.x, normal[k].y + nf.y, normal[k].z + nf.z};
          ++facets_around[k];
        }
        return static_cast<uint32_t>(k);
      };
      const uint32_t first = through(run[0], true);
      uint32_t prev = through(run[1], false);
      for (std::size_t k = 2; k < run.size(); ++k) {
        const uint32_t next = through(run[k], false);
        index.insert(index.end(), {prev, next, first});
        prev = next;
      }
    }
    if (lit && !flat)
      for (std::size_t k = 0; k < position.size(); ++k)
        if (facets_around[k] > 1) {
          const float f = 1.0f / static_cast<float>(facets_around[k]);
          normal[k] = {normal[k].x * f, normal[k].y * f, normal[k].z * f};
        }
  }

  std::size_t copy_of(std::size_t k) {
    position.push_back(position[k]);
    normal.push_back(vec3f{});
    colour.insert(colour.end(), {0, 0, 0});
    return position.size() - 1;
  }

  void draw(bool lit) const {
    if (index.empty()) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(vec3f), position.data());
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, colour.data());
    if (lit) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, sizeof(vec3f), normal.data());
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(index.size()), GL_UNSIGNED_INT, index.data());
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
};

// Each facet's outline as separate segments over the model's vertices (one
// the model does not hold is passed over, the neighbours on either side
// then joined).
std::vector<uint32_t> outline_segments(const model3d& m) {
  std::vector<uint32_t> segments;
  const auto n = static_cast<int32_t>(m.vertices.size());
  for (const facet& fc : m.facets) {
    int32_t before = -1;
    for (int32_t i : vertices_of(m, fc)) {
      if (i < 0 || i >= n) continue;
      if (before >= 0) segments.insert(segments.end(), {static_cast<uint32_t>(before), static_cast<uint32_t>(i)});
      before = i;
    }
  }
  return segments;
}

}  // namespace

// Rendering into the current GL target: 0 wireframe, 1 hidden lines, 2
// solid unlit, 3-5 lit (flat or smooth shading).
void detail::render_model3d_gl(int32_t method) {
  const model3d& m = md();
  glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  // The viewport a context starts with is its window's size when first made
  // current, often before the window has its final size: the surface would
  // stay in a corner. The whole surface, and the view's height follows its
  // shape so that the model keeps its proportions.
  int32_t width = 4, height = 3;
  if (detail::current_gl_size(width, height)) glViewport(0, 0, width, height);
  // A field of view of about 20 degrees: a model some 4 units across, seen
  // from the usual 20 units away, fills half the window and more; a wide
  // angle leaves it a speck in the middle.
  constexpr double half_width = 0.18;
  const double half_height = half_width * std::max(1, height) / std::max(1, width);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-half_width, half_width, -half_height, half_height, 1.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  vec3f r, u, f;
  view_frame(r, u, f);
  float look[16] = {r.x, u.x, -f.x, 0, r.y, u.y, -f.y, 0, r.z, u.z, -f.z, 0, 0, 0, 0, 1};
  glMultMatrixf(look);
  glTranslatef(-m.eye.x, -m.eye.y, -m.eye.z);
  bool lit = method >= 3;
  if (lit) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    // A facet's normal is the cross product of its first two edges: its
    // length is that of the cells, and it points to whichever side the
    // order of the vertices makes it (down, for the height field). Without
    // these two the light reached no surface the view built, and every
    // lit method showed the material's dark ambient colour alone.
    glEnable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    float pos[4] = {m.light.x, m.light.y, m.light.z, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, pos);
    glShadeModel(method == 3 ? GL_FLAT : GL_SMOOTH);
  } else {
    glDisable(GL_LIGHTING);
  }
  if (method >= 1) facet_mesh(m, method).draw(lit);
  if (method <= 1) {
    glDisable(GL_LIGHTING);
    const int32_t c = detail::mstate().draw.colour;
    glColor3f((c & 255) / 255.0f, (c >> 8 & 255) / 255.0f, (c >> 16 & 255) / 255.0f);
    const std::vector<uint32_t> segments = outline_segments(m);
    if (!segments.empty()) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, sizeof(vec3f), m.vertices.data());
      glDrawElements(GL_LINES, static_cast<GLsizei>(segments.size()), GL_UNSIGNED_INT, segments.data());
      glDisableClientState(GL_VERTEX_ARRAY);
    }
  }
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glFlush();
}

}  // namespace kit
