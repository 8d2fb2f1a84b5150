// Symmetry-element symbols: the examples of the symbol forms, and for every
// operator of the 230 standard groups a symbol whose kind, sense, screw or
// glide part and location agree with the operator itself, as computed here
// from its matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "symm_fixture.hpp"

namespace {

using namespace vorx;

// Starts from an empty string, so a blank expected symbol compares against exactly what the call
// left in it.
std::string symbol_of(const char* text) {
  std::string s;
  symmetry_symbol_xyz(text, s);
  return s;
}

TEST(ElementSymbols, Examples) {
  // Each pair is an operator and its expected symbol. A location is not the raw translation:
  // "-x+1/2,-y,-z" inverts through x = 1/4, half the shift, and "y,x,-z+1/4" puts its axis at z =
  // 1/8. The 0.0002 shifts are expected to count as no translation at all.
  const std::pair<const char*, const char*> cases[] = {
      {"x,y,z", "1"},
      {"x+1/2,y+1/2,z", "t (1/2,1/2,0)"},
      {"x+0.0002,y+0.0002,z+0.0002", "1"},
      {"-x,-y,-z", "-1 0,0,0"},
      {"-x+1/2,-y,-z", "-1 1/4,0,0"},
      {"-x,y,-z", "2 0,y,0"},
      {"-x,y+1/2,-z", "2 (0,1/2,0) 0,y,0"},
      {"-y,x,z", "4+ 0,0,z"},
      {"y,-x,z", "4- 0,0,z"},
      {"-y,x,z+1/2", "4+ (0,0,1/2) 0,0,z"},
      {"x,y,-z", "m x,y,0"},
      {"x+1/2,y,-z", "a x,y,0"},
      {"x+1/2,y+1/2,-z", "n (1/2,1/2,0) x,y,0"},
      {"x+1/4,y+1/4,-z", "d (1/4,1/4,0) x,y,0"},
      {"y,-x,-z", "-4+ 0,0,z; 0,0,0"},
      {"-z,-x,-y", "-3+ x,x,x; 0,0,0"},
      {"z,x,y", "3+ x,x,x"},
      {"-y,x-y,z+1/3", "3+ (0,0,1/3) 0,0,z"},
      {"y,x,-z+1/4", "2 x,x,1/8"},
      {"-x+1/2,-y,z+1/2", "2 (0,0,1/2) 1/4,0,z"},
      {"x,-y-1/2,z", "m x,-1/4,z"},
      {"x+1/2,-y,z+1/2", "n (1/2,0,1/2) x,0,z"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(symbol_of(text), want) << text;
  // Not a crystallographic rotation: a blank symbol.
  EXPECT_EQ(symbol_of("x+y,y,2z"), "");
  // The pair is cleared on entry and never set, also for a bad text.
  init_err_symm();
  // Raised by hand so that the false expected below can only come from the call clearing it.
  err_symm = true;
  std::string s;
  symmetry_symbol_str(mat3i::identity(), {}, s);
  EXPECT_FALSE(err_symm);
  symmetry_symbol_xyz("x,y,w", s);
  EXPECT_FALSE(err_symm);
}

TEST(ElementSymbols, CoordinateTriplets) {
  struct case_t {
    // Per component, ts is the constant, x the coefficient and ix the 1-based number of the letter
    // it multiplies, so coefficient -1 with ix 2 and constant 1/2 reads "-y+1/2". A zero
    // coefficient goes with ix 0.
    vec3f ts, x;
    vec3i ix;
    const char* want;
  };
  // The third case expects a coefficient of 0.5 to be cleared by doubling the whole triplet,
  // giving "2x,x,2z". The last expects 0.001 as a four-place decimal, not a fraction.
  const case_t cases[] = {
      {{{0, 0, 0.25f}}, {{1, -1, 0}}, {{1, 1, 0}}, "x,-x,1/4"},
      {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 2, 0}}, "0,y,0"},
      {{{0, 0, 0}}, {{1, 0.5f, 1}}, {{1, 1, 3}}, "2x,x,2z"},
      {{{0.5f, 0.25f, 0}}, {{0, 0, 0}}, {{0, 0, 0}}, "1/2,1/4,0"},
      {{{0.5f, 0, 0}}, {{-1, 1, 0}}, {{2, 2, 0}}, "-y+1/2,y,0"},
      {{{0.001f, 0, 0}}, {{1, 0, 0}}, {{1, 0, 0}}, "x+0.0010,0,0"},
  };
  for (const auto& c : cases) {
    std::string s;
    get_string_resolv(c.ts, c.x, c.ix, s);
    EXPECT_EQ(s, c.want);
  }
}

// ---------------------------------------------------------------------------
// The independent reading of a symbol.

// A linear form of a locus component: coef . (x, y, z) + constant.
struct linear {
  double c[3] = {0, 0, 0};
  double k = 0;
};

// Reads an unsigned integer, decimal or fraction at i and moves i past it, so "1/4" gives 0.25.
// Without a leading digit it returns false and leaves both i and v alone.
bool parse_number(std::string_view s, std::size_t& i, double& v) {
  if (i >= s.size() || !(s[i] >= '0' && s[i] <= '9')) return false;
  double a = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') a = 10 * a + (s[i++] - '0');
  if (i < s.size() && s[i] == '.') {
    ++i;
    double f = 0.1;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') a += f * (s[i++] - '0'), f /= 10;
  }
  if (i < s.size() && s[i] == '/') {
    ++i;
    double d = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') d = 10 * d + (s[i++] - '0');
    // Catches a zero denominator and also a slash with no digits after it, since d then keeps its
    // 0.
    if (d == 0) return false;
    a /= d;
  }
  v = a;
  return true;
}

// Sums signed terms into coefficients and a constant: "-y+1/2" gives c[1] = -1 and k = 0.5, and
// "2x" gives c[0] = 2. Empty text is refused.
bool parse_linear(std::string_view s, linear& out) {
  out = linear{};
  std::size_t i = 0;
  if (s.empty()) return false;
  while (i < s.size()) {
    double sign = 1;
    if (s[i] == '+' || s[i] == '-') sign = s[i++] == '-' ? -1 : 1;
    // The default of 1 survives when no digits precede a letter, which makes a bare "x" mean 1x.
    double v = 1;
    const bool has_number = parse_number(s, i, v);
    if (i < s.size() && s[i] >= 'x' && s[i] <= 'z') {
      out.c[s[i] - 'x'] += sign * v;
      ++i;
    } else if (has_number) {
      out.k += sign * v;
    } else {
      return false;
    }
  }
  return true;
}

bool parse_locus(std::string_view s, linear (&l)[3]) {
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = s.find(',');
    // The first two components must be followed by a comma and the third must not, so exactly
    // three components are accepted.
    if ((i < 2) != (comma != std::string_view::npos)) return false;
    if (!parse_linear(s.substr(0, comma), l[i])) return false;
    s = i < 2 ? s.substr(comma + 1) : std::string_view{};
  }
  return true;
}

using v3 = std::array<double, 3>;

// Applies the rotation only; callers add the translation themselves.
v3 times(const mat3i& r, const v3& p) {
  v3 q{};
  for (int i = 0; i < 3; ++i) q[i] = r(i, 0) * p[0] + r(i, 1) * p[1] + r(i, 2) * p[2];
  return q;
}

// The triple product a . (b x c); its sign tells the handedness of the three vectors.
double det3(const v3& a, const v3& b, const v3& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// The rank is the dimension of the locus: 0 for a point, 1 for an axis, 2 for a plane. The
// constants play no part.
int rank_of(const linear (&l)[3]) {
  // Rank of the 3x3 coefficient matrix by elimination.
  double m[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = l[i].c[j];
  int rank = 0;
  for (int col = 0; col < 3 && rank < 3; ++col) {
    int piv = -1;
    for (int r = rank; r < 3; ++r)
      if (std::fabs(m[r][col]) > 1e-9) piv = r;
    if (piv < 0) continue;
    std::swap(m[piv], m[rank]);
    for (int r = 0; r < 3; ++r) {
      if (r == rank) continue;
      const double f = m[r][col] / m[rank][col];
      for (int j = 0; j < 3; ++j) m[r][j] -= f * m[rank][j];
    }
    ++rank;
  }
  return rank;
}

// Every point of the locus is fixed by (r, t): r p + t = p.
bool locus_fixed(const linear (&l)[3], const mat3i& r, const v3& t) {
  // The residual r p + t - p is affine in the parameters, so three non-collinear samples settle a
  // locus written in up to two letters. These points stay non-collinear when projected on any pair
  // of x, y, z; keep that if they are changed.
  const v3 params[3] = {{0.13, 0.37, 0.71}, {-0.6, 0.25, 1.9}, {2.5, -1.1, 0.05}};
  for (const v3& q : params) {
    v3 p;
    for (int i = 0; i < 3; ++i) p[i] = l[i].c[0] * q[0] + l[i].c[1] * q[1] + l[i].c[2] * q[2] + l[i].k;
    const v3 rp = times(r, p);
    for (int i = 0; i < 3; ++i)
      if (std::fabs(rp[i] + t[i] - p[i]) > 1e-4) return false;
  }
  return true;
}

// Rank 0 is required, so a triplet that still depends on x, y or z is not taken as a vector.
bool parse_vector(std::string_view s, v3& v) {
  linear l[3];
  if (!parse_locus(s, l) || rank_of(l) != 0) return false;
  for (int i = 0; i < 3; ++i) v[i] = l[i].k;
  return true;
}

bool near(const v3& a, const v3& b) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-4) return false;
  return true;
}

// At the top of each pass p holds r to the power n. Crystallographic rotations have order 1, 2, 3,
// 4 or 6; 0 means that no power up to 6 is the identity.
int order_of(const mat3i& r) {
  mat3i p = r;
  for (int n = 1; n <= 6; ++n) {
    if (p == mat3i::identity()) return n;
    p = p * r;
  }
  return 0;
}

// The direction of a rank-1 locus: its coefficient column.
v3 direction(const linear (&l)[3]) {
  // For "x,x,x" the x column gives (1,1,1). The sign matters, because the sense of rotation is
  // judged looking along this vector.
  for (int j = 0; j < 3; ++j) {
    v3 d{l[0].c[j], l[1].c[j], l[2].c[j]};
    if (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) > 1e-9) return d;
  }
  return {0, 0, 0};
}

// The symbol of (r, t) checked against the operator: returns an empty text
// when it agrees, else what disagrees.
std::string check_symbol(const mat3i& r, const vec3f& tf, const std::string& sym) {
  const v3 t{tf[0], tf[1], tf[2]};
  const int det = r(0, 0) * (r(1, 1) * r(2, 2) - r(1, 2) * r(2, 1)) - r(0, 1) * (r(1, 0) * r(2, 2) - r(1, 2) * r(2, 0)) +
                  r(0, 2) * (r(1, 0) * r(2, 1) - r(1, 1) * r(2, 0));
  // An improper matrix is minus a rotation, so kind and sense are read from that rotation. A
  // mirror such as "x,y,-z" becomes a twofold here, and -1 becomes the identity with n = 1.
  const mat3i proper = det > 0 ? r : -r;
  const int n = order_of(proper);
  const std::size_t blank = sym.find(' ');
  const std::string head = sym.substr(0, blank);
  std::string rest = blank == std::string::npos ? std::string() : sym.substr(blank + 1);

  if (det > 0 && n == 1) {
    const bool none = std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]) <= 0.0006;
    if (none) return sym == "1" ? "" : "identity";
    v3 v;
    // The length test keeps size() - 2 from wrapping around before the outer characters are cut
    // off.
    if (head != "t" || rest.size() < 2 || !parse_vector(rest.substr(1, rest.size() - 2), v) || !near(v, t))
      return "translation";
    return "";
  }
  if (det < 0 && n == 1) {
    v3 p;
    // The inversion point solves -p + t = p, hence p = t/2.
    if (head != "-1" || !parse_vector(rest, p) || !near(p, {t[0] / 2, t[1] / 2, t[2] / 2})) return "inversion";
    return "";
  }
  // u generic, the sense from the proper part.
  const v3 u{0.31, 0.17, 0.93};
  // The triple product of axis, u and rotated u is positive for a counterclockwise turn. For
  // "-y,x,z" about 0,0,z it is 0.31 * 0.31 + 0.17 * 0.17 = 0.125, so '+'. u must not lie on the
  // axis, where the product would vanish.
  const auto sense_of = [&](const linear (&axis)[3]) {
    return det3(direction(axis), u, times(proper, u)) > 0 ? '+' : '-';
  };
  if (det > 0) {
    // Intrinsic (screw) part: the mean of the translations of the powers.
    v3 sum{0, 0, 0}, rk = t;
    // Summing t, r t, r r t and so on over a full turn cancels whatever is across the axis. For
    // "-x+1/2,-y,z+1/2" the terms (1/2,0,1/2) and (-1/2,0,1/2) average to w = (0,0,1/2), leaving
    // loc = (1/2,0,0) and the axis at 1/4,0,z.
    for (int k = 0; k < n; ++k) {
      for (int i = 0; i < 3; ++i) sum[i] += rk[i];
      rk = times(r, rk);
    }
    const v3 w{sum[0] / n, sum[1] / n, sum[2] / n};
    const v3 loc{t[0] - w[0], t[1] - w[1], t[2] - w[2]};
    const bool screw = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) > 1e-4;
    std::string locus = rest;
    if (screw) {
      const std::size_t close = rest.find(") ");
      v3 sv;
      if (rest.empty() || rest[0] != '(' || close == std::string::npos ||
          !parse_vector(rest.substr(1, close - 1), sv) || !near(sv, w))
        return "screw part";
      locus = rest.substr(close + 2);
    } else if (!rest.empty() && rest[0] == '(') {
      return "screw part given for a rotation";
    }
    linear l[3];
    // The axis is tested with loc instead of t, since a screw operation leaves no point fixed.
    if (!parse_locus(locus, l) || rank_of(l) != 1 || !locus_fixed(l, r, loc)) return "axis";
    if (head[0] - '0' != n) return "order";
    // A twofold turn is the same in both directions, so only higher orders carry a sign.
    if (n > 2 && (head.size() != 2 || head[1] != sense_of(l))) return "sense";
    if (n == 2 && head.size() != 1) return "sign after 2";
    return "";
  }
  if (n == 2) {
    const v3 rt = times(r, t);
    // Averaging t with its mirror image removes the part normal to the plane. For "x+1/2,y,-z+1/2"
    // this gives g = (1/2,0,0) and loc = (0,0,1/2), so the plane is z = 1/4.
    const v3 g{(rt[0] + t[0]) / 2, (rt[1] + t[1]) / 2, (rt[2] + t[2]) / 2};
    const v3 loc{t[0] - g[0], t[1] - g[1], t[2] - g[2]};
    const bool glide = std::fabs(g[0]) + std::fabs(g[1]) + std::fabs(g[2]) > 1e-4;
    std::string locus = rest;
    if (!glide) {
      if (head != "m") return "mirror letter";
    } else if (head == "a" || head == "b" || head == "c") {
      v3 want{0, 0, 0};
      // The letters a, b and c map to components 0, 1 and 2. They imply the half translation, so
      // no vector is printed and the whole rest is the plane.
      want[static_cast<std::size_t>(head[0] - 'a')] = 0.5;
      if (!near(g, want)) return "glide letter";
    } else if (head == "n" || head == "d" || head == "g") {
      // These letters do not fix the glide by themselves, so its vector must stand in brackets
      // before the plane.
      const std::size_t close = rest.find(") ");
      v3 gv;
      if (rest.empty() || rest[0] != '(' || close == std::string::npos ||
          !parse_vector(rest.substr(1, close - 1), gv) || !near(gv, g))
        return "glide part";
      locus = rest.substr(close + 2);
    } else {
      return "glide letter";
    }
    linear l[3];
    if (!parse_locus(locus, l) || rank_of(l) != 2 || !locus_fixed(l, r, loc)) return "plane";
    return "";
  }
  // Rotoinversion: the axis is that of the square, through the inversion point.
  const std::size_t semi = rest.find("; ");
  if (semi == std::string::npos) return "rotoinversion form";
  linear l[3];
  v3 p;
  if (!parse_locus(rest.substr(0, semi), l) || rank_of(l) != 1) return "rotoinversion axis";
  if (!parse_vector(rest.substr(semi + 2), p)) return "inversion point";
  const v3 rp = times(r, p);
  if (!near({rp[0] + t[0], rp[1] + t[1], rp[2] + t[2]}, p)) return "inversion point";
  // The operator itself fixes only the inversion point, so the axis cannot be tested against it.
  // Its square, with rotation r r and translation r t + t, is a pure rotation that fixes every
  // point of the axis.
  const mat3i r2 = r * r;
  const v3 rt = times(r, t);
  if (!locus_fixed(l, r2, {rt[0] + t[0], rt[1] + t[1], rt[2] + t[2]})) return "rotoinversion axis";
  // Order and sense both come from the proper part: "y,-x,-z" is minus "-y,x,z", a positive
  // fourfold turn, so "-4+" is wanted.
  std::string want(1, '-');
  want += std::to_string(n);
  want += sense_of(l);
  if (head != want) return "rotoinversion kind or sense";
  return "";
}

TEST(ElementSymbols, IndependentCheckOfEveryStandardOperator) {
  set_spgr_info();
  int checked = 0;
  for (int number = 1; number <= 230; ++number) {
    space_group_type g;
    set_spacegroup(std::to_string(number), g);
    ASSERT_FALSE(err_symm) << number << err_symm_mess;
    for (const auto& op : g.operators) {
      std::string sym;
      symmetry_symbol_op(op, sym);
      const std::string why = check_symbol(op.rotation, op.translation, sym);
      EXPECT_EQ(why, "") << number << " " << get_symsymbi(op.rotation, op.translation) << " -> " << sym;
      ++checked;
    }
  }
  // Keeps the test from passing on empty or short operator lists.
  EXPECT_GT(checked, 4000);
}

}  // namespace
