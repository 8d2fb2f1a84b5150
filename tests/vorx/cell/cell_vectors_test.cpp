// Cartesian components of cell vectors, rotation matrices and the
// unformatted cell record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cell_test_util.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/math_3d.hpp"

using namespace vorx;

namespace {

cell_type cube5() {
  cell_type c;
  set_crystal_cell({{5, 5, 5}}, {{90, 90, 90}}, c);
  return c;
}

void expect_vec(const vec3f& got, const vec3f& want, float tol, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " component " << i + 1;
}

}  // namespace

TEST(CellVectors, ModesOnACube) {
  const cell_type c = cube5();
  struct row {
    const char* mode;
    vec3f v, want;
  };
  const row rows[] = {
      {"D", {{1, 0, 0}}, {{5, 0, 0}}},      {"d", {{1, 0, 0}}, {{5, 0, 0}}},    {"R", {{1, 0, 0}}, {{0.2f, 0, 0}}},
      {"r  ", {{1, 0, 0}}, {{0.2f, 0, 0}}}, {"BL", {{1, 0, 0}}, {{0.2f, 0, 0}}}, {"bl", {{0, 1, 0}}, {{0, 0.2f, 0}}},
      {"BLD", {{1, 0, 0}}, {{5, 0, 0}}},    {"bld", {{0, 0, 2}}, {{0, 0, 10}}},
      // Mixed case and leading blanks are not codes.
      {"Bl", {{1, 0, 0}}, {{0, 0, 0}}},     {" d", {{1, 0, 0}}, {{0, 0, 0}}},   {"x", {{1, 0, 0}}, {{0, 0, 0}}},
  };
  // A mode that is not recognised yields the zero vector, not an error, as the last three rows
  // expect. Upper and lower case codes and trailing blanks are accepted.
  for (const row& r : rows) expect_vec(cart_vector(r.mode, r.v, c), r.want, 1e-6f, r.mode);
  // (1,1,0) becomes (5,5,0), of length sqrt(50) = 7.0710678, and 5 / 7.0710678 = 0.7071068.
  expect_vec(cart_u_vector("D", {{1, 1, 0}}, c), {{0.7071068f, 0.7071068f, 0}}, 1e-7f, "unit D");
  // A vector without length has no direction. The result is exactly zero, where a plain division
  // by the length would give NaN.
  EXPECT_EQ(cart_u_vector("D", {{0, 0, 0}}, c), vec3f{});
}

// On an oblique cell the reciprocal vector h has length 1/d = sqrt(h GR h)
// in both frames, and a direct vector keeps its length sqrt(x GD x).
TEST(CellVectors, LengthsOnAnObliqueCell) {
  cell_type c;
  set_crystal_cell({{3.46f, 4.5f, 6.87f}}, {{74, 94, 102}}, c, "BA");
  // The same triple serves as Miller indices for the reciprocal modes and as cell coordinates for
  // the direct modes, hence the two reference lengths below.
  const vec3f h{{1, -2, 3}};
  const float d_star = std::sqrt(dot(h, c.GR * h));
  const float len = std::sqrt(dot(h, c.GD * h));
  // The two modes may give different components, because their frames can be oriented differently,
  // so just the length is compared.
  for (const char* m : {"r", "bl"}) {
    const vec3f v = cart_vector(m, h, c);
    EXPECT_NEAR(std::sqrt(dot(v, v)), d_star, 1e-6f) << m;
  }
  for (const char* m : {"d", "bld"}) {
    const vec3f v = cart_vector(m, h, c);
    EXPECT_NEAR(std::sqrt(dot(v, v)), len, 1e-5f) << m;
  }
  const vec3f u = cart_u_vector("bld", h, c);
  EXPECT_NEAR(dot(u, u), 1.0f, 1e-6f);
}

TEST(RotMatrix, AboutZAndDegenerateAxes) {
  const mat3f want = mat3f::from_rows({{0, -1, 0}}, {{1, 0, 0}}, {{0, 0, 1}});
  // The zero axis falls back to z, and the length of an axis does not matter: (0,0,7) turns as
  // (0,0,1) does.
  for (const vec3f axis : {vec3f{{0, 0, 1}}, vec3f{{0, 0, 0}}, vec3f{{0, 0, 7}}}) {
    const mat3f r = rot_matrix(axis, 90);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(r.a[k], want.a[k], 1e-7f) << k;
  }
  // Exact equality: scaling the axis must not change even the last bit of the matrix.
  EXPECT_EQ(rot_matrix({{0, 0, 2}}, 30), rot_matrix({{0, 0, 1}}, 30));
}

// A rotation is orthogonal with determinant 1, leaves its axis fixed and
// turns a perpendicular vector by the angle, counter-clockwise seen from the
// tip of the axis.
TEST(RotMatrix, ProperRotationAboutAnyAxis) {
  cell_type c;
  set_crystal_cell({{3.46f, 4.5f, 6.87f}}, {{74, 94, 102}}, c);
  const vec3f axis_cr{{1, 2, -1}};
  // With a cell, rot_matrix takes the axis in crystal components; without one it takes Cartesian
  // components. This product turns the first kind into the second, so both overloads can be
  // checked against the same direction n.
  const vec3f axis = c.Cr_Orth_cel * axis_cr;
  const vec3f n = axis / std::sqrt(dot(axis, axis));
  // A negative angle, an acute one and the half turn, where the sine vanishes and the matrix is
  // symmetric.
  for (const float angle : {-75.0f, 33.0f, 180.0f}) {
    const mat3f r = rot_matrix(axis_cr, angle, c);
    const mat3f rtr = transpose(r) * r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(rtr(i, j), i == j ? 1.0f : 0.0f, 1e-6f);
    // Orthogonality alone would also admit a reflection, whose determinant is -1.
    EXPECT_NEAR(determ_a_r(r), 1.0f, 1e-6f);
    expect_vec(r * n, n, 1e-6f, "axis");
    // A vector perpendicular to the axis.
    vec3f p = cross_product_sp(n, {{1, 0, 0}});
    // With p of unit length and perpendicular to n, the dot product of p and q is the cosine of
    // the angle, and the part of p x q along n is its sine.
    p = p / std::sqrt(dot(p, p));
    const vec3f q = r * p;
    EXPECT_NEAR(dot(p, q), std::cos(angle * 0.017453292519943295), 1e-6);
    // The cosine cannot tell the sense of the turn: it is 0.2588 for both 75 and -75 degrees. The
    // sine is -0.9659 for -75, so this line fixes the direction.
    EXPECT_NEAR(dot(cross_product_sp(p, q), n), std::sin(angle * 0.017453292519943295), 1e-6);
    expect_vec(rot_matrix(axis, angle) * n, n, 1e-6f, "Cartesian axis");
  }
}

TEST(CellRecord, WritesAndReadsBackEveryStoredField) {
  const std::string path = cell_test::scratch("cell_record.bin");
  cell_type a, b;
  // The first cell has its own frame and both sets of sigmas, the second has neither, so that the
  // two records differ in each kind of field.
  set_crystal_cell({{3.46f, 4.5f, 6.87f}}, {{74, 94, 102}}, a, "BC", vec3f{{0.01f, 0.02f, 0.03f}},
                   vec3f{{0.1f, 0.2f, 0.3f}});
  set_crystal_cell({{5, 6, 7}}, {{90, 100, 90}}, b);
  int32_t u = cell_test::open_binary(path, true);
  EXPECT_EQ(write_bin_crystal_cell(a, u), 0);
  EXPECT_EQ(write_bin_crystal_cell(b, u), 0);
  close_unit(u);

  const std::string bytes = cell_test::file_bytes(path);
  // The payload is 74 floats of 4 bytes, 296 in all, and the 2 bytes of the frame code, 298
  // together. Each record adds a 4-byte marker in front and behind, so two records take 612 bytes.
  // The check is fatal because the offsets below rely on that size.
  ASSERT_EQ(bytes.size(), 2u * (298 + 8));
  // Little-endian markers holding the payload size, and the frame code at
  // the end of the payload.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x2a\x01\x00\x00", 4));
  // The closing marker starts after 4 + 298 bytes. 0x12a is 298, and the explicit length 4 is
  // needed because the literal holds zero bytes, at which a string made from the bare pointer
  // would end.
  EXPECT_EQ(bytes.substr(302, 4), std::string("\x2a\x01\x00\x00", 4));
  // The code follows the 4-byte marker and the 296 bytes of floats.
  EXPECT_EQ(bytes.substr(300, 2), "BC");
  float first;
  std::memcpy(&first, bytes.data() + 4, 4);
  EXPECT_EQ(first, 3.46f);

  u = cell_test::open_binary(path, false);
  // The unit is read sequentially, so the cells have to come in the order they were written.
  for (const cell_type* want : {&a, &b}) {
    cell_type got;
    // Values no cell here would have, so that a read that touched these two fields would show.
    got.aux_words = {9, 9, 9, 9, 9, 9};
    got.volume_sigma = -1;
    bool ok = false;
    read_bin_crystal_cell(got, u, ok);
    EXPECT_TRUE(ok);
    // The floats are stored bit for bit, so each field must come back exactly equal, with no
    // tolerance.
    EXPECT_EQ(got.lengths, want->lengths);
    EXPECT_EQ(got.angles, want->angles);
    EXPECT_EQ(got.length_sigmas, want->length_sigmas);
    EXPECT_EQ(got.angle_sigmas, want->angle_sigmas);
    EXPECT_EQ(got.rec_lengths, want->rec_lengths);
    EXPECT_EQ(got.rec_angles, want->rec_angles);
    EXPECT_EQ(got.GD, want->GD);
    EXPECT_EQ(got.GR, want->GR);
    EXPECT_EQ(got.Cr_Orth_cel, want->Cr_Orth_cel);
    EXPECT_EQ(got.Orth_Cr_cel, want->Orth_Cr_cel);
    EXPECT_EQ(got.BL_M, want->BL_M);
    EXPECT_EQ(got.BL_Minv, want->BL_Minv);
    EXPECT_EQ(got.volume, want->volume);
    EXPECT_EQ(got.rec_volume, want->rec_volume);
    EXPECT_EQ(got.CarType, want->CarType);
    // Not in the record: left as they were.
    EXPECT_EQ(got.aux_words, (std::array<int32_t, 6>{9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(got.volume_sigma, -1.0f);
  }
  // Starting from true shows that the failing read itself clears the flag. The unit now stands
  // behind its second and last record.
  bool ok = true;
  cell_type none;
  read_bin_crystal_cell(none, u, ok);
  EXPECT_FALSE(ok);  // end of file
  close_unit(u);
}

TEST(CellRecord, ShortOrTruncatedRecordsFail) {
  cell_type a;
  set_crystal_cell({{5, 6, 7}}, {{90, 100, 90}}, a);
  // A record of 30 bytes: the lengths and angles, half the length sigmas.
  const std::string path = cell_test::scratch("cell_short.bin");
  int32_t u = cell_test::open_binary(path, true);
  // 12 bytes of lengths, 12 of angles and 6 of sigmas. The 6 bytes hold the first sigma whole and
  // half of the second.
  std::vector<unsigned char> payload(30);
  std::memcpy(payload.data(), a.lengths.data(), 12);
  std::memcpy(payload.data() + 12, a.angles.data(), 12);
  const float s[2] = {0.5f, 0.25f};
  std::memcpy(payload.data() + 24, s, 6);
  write_unformatted(u, payload);
  close_unit(u);
  u = cell_test::open_binary(path, false);
  cell_type got;
  // A marker value that shows which sigmas the short record reached.
  got.length_sigmas = {{7, 7, 7}};
  bool ok = true;
  read_bin_crystal_cell(got, u, ok);
  close_unit(u);
  EXPECT_FALSE(ok);
  // A failed read is not undone: the fields that were complete in the record have already been
  // stored.
  EXPECT_EQ(got.lengths, a.lengths);
  EXPECT_EQ(got.angles, a.angles);
  EXPECT_EQ(got.length_sigmas[0], 0.5f);
  EXPECT_EQ(got.length_sigmas[1], 7.0f);  // only 2 of its 4 bytes were there

  // A file that ends inside the record.
  const std::string trunc = cell_test::scratch("cell_trunc.bin");
  u = cell_test::open_binary(trunc, true);
  write_bin_crystal_cell(a, u);
  close_unit(u);
  const std::string bytes = cell_test::file_bytes(trunc);
  std::FILE* f = std::fopen(trunc.c_str(), "wb");
  // The file is emptied and gets the first 150 of its 306 bytes. The leading marker still
  // announces 298 bytes of payload, but 146 follow.
  std::fwrite(bytes.data(), 1, 150, f);
  std::fclose(f);
  u = cell_test::open_binary(trunc, false);
  // The previous read left the flag false, so it has to be set again for this check to mean
  // anything.
  ok = true;
  read_bin_crystal_cell(got, u, ok);
  close_unit(u);
  EXPECT_FALSE(ok);
}
