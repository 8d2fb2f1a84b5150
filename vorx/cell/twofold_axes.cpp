// Two-fold axes of a lattice and the conventional cell they imply: the
// lattice rows that lie along a plane normal, and the crystal system, basis
// and centring read off their number and angles.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

float norm(const vec3f& v) { return std::sqrt(dot(v, v)); }

bool co_prime3(const vec3i& v, int32_t bound) { return co_prime(std::span<const int32_t>(v.x, 3), bound); }

}  // namespace

void get_twofold_axes(const cell_type& cell, float tol, twofold_axes_type& twofold) {
  twofold = twofold_axes_type{};
  const vec3f a = cell.Cr_Orth_cel.column(0), b = cell.Cr_Orth_cel.column(1), c = cell.Cr_Orth_cel.column(2);
  twofold.a = a;
  twofold.b = b;
  twofold.c = c;
  const float v = cell.volume;
  const vec3f as = cross_product_sp(b, c) / v, bs = cross_product_sp(c, a) / v, cs = cross_product_sp(a, b) / v;

  // Indices within -2..2 with one of each pair +-[u v w] (u >= 0); all-even
  // triples are multiples of shorter rows.
  std::vector<vec3i> rows;
  for (int u = 2; u >= 0; --u)
    for (int w2 = 2; w2 >= -2; --w2)
      for (int w3 = 2; w3 >= -2; --w3) {
        const vec3i t{{u, w2, w3}};
        if (co_prime3(t, 2)) rows.push_back(t);
      }

  // Any fixed vector outside every plane of two short rows tells co-linear
  // rows by a zero triple product.
  const vec3i probe{{17, 41, 71}};
  struct entry {
    vec3i dtw, rtw;
    vec3f caxes;
    float maxes, crossa;
    int32_t dota;
  };
  std::vector<entry> found;
  // The search ends as soon as the last slot is taken.
  const auto search = [&] {
    for (const vec3i& uvw : rows) {
      const vec3f d = float(uvw[0]) * a + float(uvw[1]) * b + float(uvw[2]) * c;
      for (const vec3i& hkl : rows) {
        const int32_t n = std::abs(uvw[0] * hkl[0] + uvw[1] * hkl[1] + uvw[2] * hkl[2]);
        if (n != 1 && n != 2) continue;
        const vec3f r = float(hkl[0]) * as + float(hkl[1]) * bs + float(hkl[2]) * cs;
        // d . r = u h + v k + w l, so this is the angle between d and r.
        const float delta = atand_sp(norm(cross_product_sp(d, r)) / float(n));
        if (delta > tol) continue;
        bool known = false;
        for (const entry& e : found) known = known || determ_v_i(probe, uvw, e.dtw) == 0;
        if (known) continue;
        found.push_back({uvw, hkl, d, norm(d), delta, n});
        if (found.size() == max_twofold_axes) return;
      }
    }
  };
  search();
  const int nf = static_cast<int>(found.size());
  std::vector<float> lengths(found.size());
  std::vector<int32_t> order(found.size());
  for (int k = 0; k < nf; ++k) lengths[k] = found[k].maxes;
  sort_r(lengths, nf, order);
  for (int k = 0; k < nf; ++k) {
    const entry& e = found[static_cast<std::size_t>(order[k] - 1)];
    twofold.dtw[k] = e.dtw;
    twofold.rtw[k] = e.rtw;
    twofold.caxes[k] = e.caxes;
    twofold.maxes[k] = e.maxes;
    twofold.crossa[k] = e.crossa;
    twofold.dota[k] = e.dota;
  }
  twofold.naxes = nf;
  twofold.tol = tol;
}

// ---------------------------------------------------------------------------
// Conventional cell
// ---------------------------------------------------------------------------

namespace {

// The rows of the transformation with their Cartesian vectors, which always
// change sign together.
struct basis_rows {
  mat3i tr = mat3i::identity();
  vec3f v[3]{};

  void set(int i, const vec3i& row, const vec3f& cart) {
    for (int j = 0; j < 3; ++j) tr(i, j) = row[j];
    v[i] = cart;
  }
  vec3i row(int i) const { return tr.row(i); }
  void negate(int i) {
    for (int j = 0; j < 3; ++j) tr(i, j) = -tr(i, j);
    v[i] = -v[i];
  }
  // Right-handed basis: a negative determinant turns the given row round.
  int32_t make_right_handed(int flip) {
    int32_t d = determ_a_i(tr);
    if (d < 0) {
      negate(flip);
      d = -d;
    }
    return d;
  }
};

// The sum of the rows is a lattice vector of the new cell that is no
// primitive vector of the old one: a centring.
bool centred_by(const vec3i& sum) { return !co_prime3(sum, 3); }

float cos_between(const vec3f& p, const vec3f& q) { return dot(p, q) / (norm(p) * norm(q)); }

struct axes_view {
  const twofold_axes_type& t;
  vec3f unit(int k) const { return t.caxes[k] / t.maxes[k]; }
  float angle(int i, int j) const { return acosd_sp(dot(unit(i), unit(j))); }
  vec3f cart(const vec3i& uvw) const { return float(uvw[0]) * t.a + float(uvw[1]) * t.b + float(uvw[2]) * t.c; }
};

// Centring of a cell of two primitive volumes, named by the first sum of
// rows that is not co-prime; empty when none is.
const char* centring_text(const basis_rows& r, const char* a_text, const char* i_text, const char* c_text,
                          const char* b_text) {
  const vec3i r1 = r.row(0), r2 = r.row(1), r3 = r.row(2);
  if (a_text && centred_by(r2 + r3)) return a_text;
  if (centred_by(r1 + r2 + r3)) return i_text;
  if (centred_by(r1 + r2)) return c_text;
  if (b_text && centred_by(r1 + r3)) return b_text;
  return nullptr;
}

void finish(const basis_rows& r, cell_type& cell, bool& ok) {
  vec3f l, u[3];
  for (int i = 0; i < 3; ++i) {
    l[i] = norm(r.v[i]);
    u[i] = r.v[i] / l[i];
  }
  const vec3f ang{{acosd_sp(dot(u[1], u[2])), acosd_sp(dot(u[2], u[0])), acosd_sp(dot(u[0], u[1]))}};
  set_crystal_cell(l, ang, cell);
  ok = true;
}

}  // namespace

void get_conventional_cell(const twofold_axes_type& twofold, cell_type& cell, mat3i& tr, std::string& message,
                           bool& ok, std::optional<float> ltol) {
  tr = mat3i::identity();
  ok = true;
  const float len_tol = ltol ? *ltol : 0.2f;
  const float theta = twofold.tol;
  const float s = cosd_sp(90.0f - theta);
  const axes_view ax{twofold};
  basis_rows r;
  const auto fail = [&](const char* why) {
    if (why) message = why;
    tr = r.tr;
    ok = false;
  };
  const auto done = [&](const char* text) {
    if (text) message = text;
    tr = r.tr;
    finish(r, cell, ok);
  };
  const auto axis = [&](int i, int k) { r.set(i, twofold.dtw[k], twofold.caxes[k]); };

  switch (twofold.naxes) {
    case 1: {  // monoclinic: b along the axis, a and c the shortest rows normal to it
      axis(1, 0);
      const vec3f e = ax.unit(0);
      std::vector<vec3i> cand;
      std::vector<float> len;
      for (int u = -3; u <= 3; ++u)
        for (int v = -3; v <= 3; ++v)
          for (int w = 0; w <= 3; ++w) {
            const vec3i t{{u, v, w}};
            if (!co_prime3(t, 3)) continue;
            const vec3f d = ax.cart(t);
            const float l = norm(d);
            if (!(std::fabs(dot(d / l, e)) < s)) continue;
            bool seen = false;
            for (const vec3i& c : cand) seen = seen || co_linear_i(std::span<const int32_t>(t.x, 3), std::span<const int32_t>(c.x, 3), 3);
            if (seen) continue;
            cand.push_back(t);
            len.push_back(l);
          }
      if (cand.size() < 2) {
        // The index range holds too few rows normal to the axis to span a
        // cell: no basis, rather than rows left undefined.
        fail("Monoclinic cell: no two lattice rows perpendicular to the two-fold axis found!");
        return;
      }
      std::size_t i1 = 0;
      for (std::size_t k = 1; k < cand.size(); ++k)
        if (len[k] < len[i1]) i1 = k;
      std::size_t i3 = i1 == 0 ? 1 : 0;
      for (std::size_t k = 0; k < cand.size(); ++k)
        if (k != i1 && len[k] < len[i3]) i3 = k;
      r.set(0, cand[i1], ax.cart(cand[i1]));
      r.set(2, cand[i3], ax.cart(cand[i3]));
      const int32_t d = r.make_right_handed(1);
      if (cos_between(r.v[0], r.v[2]) > 0.0f) {  // beta >= 90
        r.negate(1);
        r.negate(2);
      }
      if (d >= 3) {
        fail("Error in monoclinic cell");
        return;
      }
      const char* text = nullptr;
      if (d == 1)
        text = "Monoclinic, primitive cell";
      else if (d == 2)
        text = centring_text(r, "Monoclinic, A-centred cell", "Monoclinic, I-centred cell",
                             "Monoclinic, C-centred cell", nullptr);
      done(text);
      return;
    }
    case 3: {
      int imin = 0, imax = 0;
      for (int k = 1; k < 3; ++k) {
        if (twofold.maxes[k] < twofold.maxes[imin]) imin = k;
        if (twofold.maxes[k] > twofold.maxes[imax]) imax = k;
      }
      int imid = 3 - imin - imax;
      if (imin == imax) imin = 0, imid = 1, imax = 2;
      axis(0, imin);
      axis(1, imid);
      axis(2, imax);
      const float c23 = cos_between(r.v[1], r.v[2]), c31 = cos_between(r.v[2], r.v[0]),
                  c12 = cos_between(r.v[0], r.v[1]);
      if (std::fabs(c23) < s && std::fabs(c31) < s && std::fabs(c12) < s) {
        const int32_t d = r.make_right_handed(2);
        const char* text = nullptr;
        if (d == 1)
          text = "Orthorhombic, Primitive cell";
        else if (d == 2)
          text = centring_text(r, "Orthorhombic, A-centred cell", "Orthorhombic, I-centred cell",
                               "Orthorhombic, C-centred cell", "Orthorhombic, B-centred cell");
        else if (d >= 3)
          text = "Orthorhombic, F-centred cell";
        done(text);
        return;
      }
      // Trigonal: two of the axes at 120 degrees (or 60, one of them turned
      // round) are the hexagonal a and b; c is the row normal to both.
      const char* trig_fail = "Trigonal/Rhombohedral test failed! Supply only one two-fold axis";
      const float phi[3] = {acosd_sp(c23), acosd_sp(c31), acosd_sp(c12)};
      int k = -1;
      int sigma = 1;
      for (int q = 0; q < 3 && k < 0; ++q)
        if (std::fabs(phi[q] - 120.0f) < theta) k = q;
      if (k < 0) {
        sigma = -1;
        for (int q = 0; q < 3 && k < 0; ++q)
          if (std::fabs(phi[q] - 60.0f) < theta) k = q;
      }
      if (k < 0) {
        fail(trig_fail);
        return;
      }
      const int ah = k == 0 ? imid : imin;
      const int bh = k == 2 ? imid : imax;
      r.set(0, twofold.dtw[ah], twofold.caxes[ah]);
      r.set(1, sigma * twofold.dtw[bh], float(sigma) * twofold.caxes[bh]);
      bool have_c = false;
      for (int u = -3; u <= 3 && !have_c; ++u)
        for (int v = -3; v <= 3 && !have_c; ++v)
          for (int w = 0; w <= 3 && !have_c; ++w) {
            const vec3i t{{u, v, w}};
            if (!co_prime3(t, 3)) continue;
            const vec3f d = ax.cart(t);
            if (std::fabs(cos_between(d, r.v[0])) < s && std::fabs(cos_between(d, r.v[1])) < s) {
              r.set(2, t, d);
              have_c = true;
            }
          }
      if (!have_c) {
        fail(trig_fail);
        return;
      }
      const int32_t d = r.make_right_handed(2);
      const char* text = nullptr;
      if (d == 1)
        text = "Primitive hexagonal cell";
      else if (d == 3)
        text = centred_by(2 * r.row(0) + r.row(1) + r.row(2)) ? "Rhombohedral, obverse setting cell"
                                                               : "Rhombohedral, reverse setting cell";
      done(text);
      return;
    }
    case 5: {  // tetragonal: a and b each make 45 degrees with the diagonals
      bool marked[5] = {false, false, false, false, false};
      int a1 = -1, a2 = -1;
      for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 5; ++j) {
          const float phi = ax.angle(i, j);
          if (!(std::fabs(phi - 45.0f) < theta || std::fabs(phi - 135.0f) < theta)) continue;
          marked[i] = marked[j] = true;
          const int shorter = twofold.maxes[i] <= twofold.maxes[j] ? i : j;
          if (a1 < 0)
            a1 = shorter;
          else
            a2 = shorter;
        }
      int cax = -1;
      for (int k = 0; k < 5 && cax < 0; ++k)
        if (!marked[k]) cax = k;
      if (a1 < 0 || a2 < 0) {
        fail("Basis vectors a-b not found!");
        return;
      }
      if (cax < 0) {
        fail("The c-axis of a tetragonal cell was not found!");
        return;
      }
      axis(0, a1);
      axis(1, a2);
      axis(2, cax);
      const int32_t d = r.make_right_handed(2);
      if (d == 0) {
        // One axis picked as both a and b: the rows span no cell.
        fail("Basis vectors a-b not found!");
        return;
      }
      if (d >= 3) {
        fail("Error in tetragonal cell");
        return;
      }
      done(d == 1 ? "Tetragonal, Primitive cell" : "Tetragonal, I-centred cell");
      return;
    }
    case 7: {  // hexagonal: a and b equal at 120 degrees, c normal to both
      int ia = -1, ib = -1;
      for (int i = 0; i < 6 && ia < 0; ++i)
        for (int j = i + 1; j < 7 && ia < 0; ++j)
          if (std::fabs(ax.angle(i, j) - 120.0f) < theta && std::fabs(twofold.maxes[i] - twofold.maxes[j]) < len_tol) {
            ia = i;
            ib = j;
          }
      if (ia < 0) {
        // A failure says why, rather than leaving an earlier text behind.
        fail("Basis vectors a-b of a hexagonal cell not found!");
        return;
      }
      int ic = -1;
      for (int k = 0; k < 7 && ic < 0; ++k)
        if (std::fabs(ax.angle(k, ia) - 90.0f) < theta && std::fabs(ax.angle(k, ib) - 90.0f) < theta) ic = k;
      if (ic < 0) {
        fail("The c-axis of a hexagonal cell was not found!");
        return;
      }
      axis(0, ia);
      axis(1, ib);
      axis(2, ic);
      const int32_t d = r.make_right_handed(2);
      done(d == 1 ? "Hexagonal, Primitive cell" : "Hexagonal, centred cell? possible mistake");
      return;
    }
    case 9: {  // cubic: three equal mutually perpendicular axes
      int ti = -1, tj = -1, tk = -1;
      const auto right = [&](int p, int q) { return std::fabs(ax.angle(p, q) - 90.0f) < theta; };
      const auto equal = [&](int p, int q) { return std::fabs(twofold.maxes[p] - twofold.maxes[q]) < len_tol; };
      for (int i = 0; i < 7 && ti < 0; ++i)
        for (int j = i + 1; j < 8 && ti < 0; ++j)
          for (int k = j + 1; k < 9 && ti < 0; ++k)
            if (right(i, j) && right(i, k) && right(j, k) && equal(i, j) && equal(i, k) && equal(j, k)) {
              ti = i;
              tj = j;
              tk = k;
            }
      const char* pseudo = "Pseudo-cubic but tolerance too small ... ";
      if (ti < 0) {
        fail(pseudo);
        return;
      }
      axis(0, ti);
      axis(1, tj);
      axis(2, tk);
      const int32_t d = r.make_right_handed(2);
      if (d == 0) {
        fail(pseudo);
        return;
      }
      const char* text = nullptr;
      if (d == 1)
        text = "Cubic, Primitive cell";
      else if (d == 2)
        text = centring_text(r, "Cubic, A-centred cell", "Cubic, I-centred cell", "Cubic, C-centred cell",
                             "Cubic, B-centred cell");
      else
        text = "Cubic, F-centred cell";
      done(text);
      return;
    }
    default:
      message = "Wrong number of two-fold axes! " + write_i(twofold.naxes, 3);
      ok = false;
      return;
  }
}

}  // namespace vorx
