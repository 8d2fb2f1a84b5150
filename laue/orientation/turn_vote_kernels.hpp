// laue/orientation/turn_vote_kernels.hpp: the machine kernels of the full
// scan's votes (mask_orientation.cpp), and of the rows about a spot that
// the angle search scores its candidates with (orientation_search.cpp),
// behind one table of entry points.
//
// At every cell (y, z) of the scan's grid the rows of the crystal are
// turned by W = U(0, y, z), and each row whose x component lies within the
// tolerance of a peak's votes for the turn about x that brings it onto that
// peak. The kernels are the work of a cell: the x component of every row,
// whether it can meet a peak at all, and for those that can the azimuth of
// the row about x and the half width of its votes; over a whole turn also
// the votes themselves. Each is written once, over its lane width, with the
// compiler's vector types; a table holds the bodies at one width compiled
// for one instruction set, the machine's widest by default. Every table
// gives the same results to the bit (the arithmetic is spelled out in one
// order and never contracted), and the tests run every table the processor
// can run against the plain definition.
#ifndef TESSARYNE_LAUE_ORIENTATION_TURN_VOTE_KERNELS_HPP
#define TESSARYNE_LAUE_ORIENTATION_TURN_VOTE_KERNELS_HPP

#include <cstdint>
#include <span>
#include <vector>

namespace tessaryne {

// The rows (unit directions in the crystal's Cartesian frame, one array a
// component, n of them, readable up to a multiple of 16 past the last) and
// the cell: w holds W by rows, the laboratory axes in the crystal's frame.
// A row can meet a peak when its x component vx = W0 . r lies within
// [x_lo, x_hi] and its radius about x, 1 - vx^2, is at least min_radius2
// (a row near the axis hardly moves with the turn).
struct turn_rows_args {
  const float* rx = nullptr;
  const float* ry = nullptr;
  const float* rz = nullptr;
  int32_t n = 0;
  float w[9] = {};
  float x_lo = 0.0f, x_hi = 0.0f;
  float min_radius2 = 0.0f;
  float half_scale = 0.0f;  // the half width (bins) of a vote at radius 1
};

// The rows that can meet a peak, as bits (row i at bit i % 32 of word
// i / 32), and for each of them its x component, its azimuth about x,
// atan2(W2 . r, W1 . r) within about 1e-5 radian, and the half width of its
// votes, half_scale / sqrt(1 - vx^2); the entries of the other rows are
// not set. Each array has room for n + 16 entries.
struct turn_rows_out {
  uint32_t* can = nullptr;
  float* vx = nullptr;
  float* phi = nullptr;
  float* half = nullptr;
};

// The votes of a cell over a whole turn of x in `bins` bins. The peaks,
// by increasing x component px, have their turns pb in bins from the start
// of the turn (in [0, bins)); lights[j * rows.n + i] is 1 when row i can
// light peak j. A row and a peak whose x components lie within tol_x meet:
// the turn that brings the row onto the peak is c = pb + line_start -
// phi bins_per_rad on a line of bins that starts line_start bins before
// the turn's start (every c lies within the line's margins), and the pair
// votes for every bin whose centre lies within the row's half width of c,
// or for the bin nearest c when none does. The line folds onto the turn.
struct turn_votes_args {
  turn_rows_args rows;
  const float* px = nullptr;
  const float* pb = nullptr;
  int32_t n_peaks = 0;
  const uint8_t* lights = nullptr;
  float tol_x = 0.0f;
  float bins_per_rad = 0.0f;
  int32_t bins = 1;
  int32_t line_start = 0;
  int32_t line_bins = 0;     // the line's length: 2 bins + 2 margins + 4
  float bucket_width = 1.0f;  // rows sorted into buckets of x this wide from rows.x_lo
  int32_t buckets = 1;
};

// A cell's scratch, sized for the arguments by turn_votes_work_for.
struct turn_votes_work {
  std::vector<uint32_t> can;
  std::vector<float> vx, phi, half;
  std::vector<int32_t> bucket_start;
  std::vector<float> sorted_vx, sorted_from, sorted_half;
  std::vector<int32_t> sorted_row;
  std::vector<int32_t> line;
};
void turn_votes_work_for(const turn_votes_args& a, turn_votes_work& work);

// The multiples m = 1 .. limit (limit <= 32) of a spot's direction as the
// angle search sees it under a candidate UB: g holds the spot's indices
// ub^-1 dir divided by their largest magnitude fm (inv_fm = 1 / fm), and
// the row of multiple m is c = round(m g) (each index rounded as
// int(x + 64.5) - 64). A row is in the spot's cone when the part of UB e
// across dir (e = c - m g) is within tan2_loose of (m / fm + UB e . dir)
// squared, and that sum positive, and it is near enough when, with
// q = UB c, q.q > 0, q.dir > 0 and (q.dir)^2 > (cos_cone cos_cone) q.q.
struct spot_rows_args {
  float ub[9] = {};  // by columns, as vorx's mat3 keeps it
  float g[3] = {};
  float dir[3] = {};
  float inv_fm = 0.0f;
  float tan2_loose = 0.0f;
  float cos_cone = 0.0f;
  int32_t limit = 0;
};
// For every multiple up to the limit (entry m - 1) its row, q = UB c by
// components, q.q and q.dir, in the plain order of each sum; the rows in
// the cone and near enough as bits (m at bit m - 1).
struct spot_rows_out {
  int32_t c[3][32];
  float q[3][32];
  float qq[32];
  float qd[32];
  uint32_t near = 0;
};

struct turn_vote_kernels {
  const char* name;          // "8 lanes, x86-64-v3": the width and the instruction set
  const char* instructions;  // "x86-64-v3": the set, by the name of its target
  int32_t lanes;
  // The rows of the cell that can meet a peak into out.
  void (*turn_rows)(const turn_rows_args& a, const turn_rows_out& out);
  // The votes of the cell of a.rows.w over a whole turn into votes (a.bins
  // of them, overwritten).
  void (*whole_turn_votes)(const turn_votes_args& a, turn_votes_work& work, int32_t* votes);
  // The rows about one spot of the angle search (orientation_search.cpp),
  // whose scoring of candidates is the work of the same processor.
  void (*spot_rows)(const spot_rows_args& a, spot_rows_out& out);
};

// Every table built, the widest instruction set first and within each set
// its own width first: the machine's choice is the first it runs.
std::span<const turn_vote_kernels> turn_vote_kernel_tables();
// Whether this processor has the instructions of a table.
bool turn_vote_kernels_run_here(const turn_vote_kernels& k);
// The widest table this processor runs at its full width.
const turn_vote_kernels& turn_vote_kernels_for_machine();

}  // namespace tessaryne

#endif
