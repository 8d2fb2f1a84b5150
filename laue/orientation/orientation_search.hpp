// laue/orientation/orientation_search.hpp: the orientation of the crystal
// found from the observed Laue spots: the search by angles between scattering
// directions, the fine orientation by overlap of calculated and observed spot
// masks, the indexing of the observed peaks of an image with its two peak
// files, and the record of what the orientation dialogs share (cnd, s,
// orefl).
//
// A Laue spot gives a direction only: every harmonic n (hkl) of a row lands
// on the same spot. The searches therefore work with co-prime rows of the
// reciprocal lattice and unit scattering directions in the laboratory; a
// candidate orientation is judged by where the instrument's own forward
// geometry puts the rows on the detector, so every detector kind, tilt and
// offset is handled in one place (laue_spots.hpp).
//
// Nothing here reads the application's global state: the crystal, the
// instrument, the spots, the mask and the conditions come in as arguments.
#ifndef LAUE_ORIENTATION_ORIENTATION_SEARCH_HPP
#define LAUE_ORIENTATION_ORIENTATION_SEARCH_HPP

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "laue/geometry/detector_distortion.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/job/job_state.hpp"
#include "laue/job/stage_result.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "peaks/image_view.hpp"
#include "peaks/peak_types.hpp"
#include "peaks/progress_reporter.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// ---------------------------------------------------------------------------
// Records and module state
// ---------------------------------------------------------------------------

// One orientation: the spots it indexes, their RMS distance on the detector
// (mm), and the orientation in the laboratory frame of the spots searched,
// at the goniometer setting of their image: the laboratory matrix M = R UB
// and the angles of its rotation R U (degrees, each in [0, 360)). Keeping
// it needs that setting (to_spindle0).
struct orient_solution_type {
  int32_t nindexed = 0;
  float rms = 0.0f;
  lab_angles angles;
  lab_ub ub;
};

// The solutions of a search; order(l), l = 1..nsol, is the number (from 1)
// of the l-th best: the least sum over the spots of the squared distance
// from their rows, the tolerance's square for a spot not indexed (a spot
// counts by how close it lies: a solution that fits three spots closely
// says less than one that fits thirty, and one that spreads thirty over
// the tolerance less than one that fits twenty-eight closely).
struct orient_solution_list {
  int32_t nsol = 0;
  std::vector<int32_t> order;
  std::vector<orient_solution_type> sol;

  orient_solution_type& solution(int32_t k) { return sol[static_cast<std::size_t>(k - 1)]; }
  const orient_solution_type& solution(int32_t k) const { return sol[static_cast<std::size_t>(k - 1)]; }
  // The l-th best (l from 1), whatever the numbering of order's storage.
  const orient_solution_type& ranked(int32_t l) const { return solution(order[static_cast<std::size_t>(l - 1)]); }
};


// Premultiplies r by the rotation through angle (radians) about the
// laboratory axis (any length; a zero axis leaves r as it is).
void rotate_around_a_vector(const vorx::vec3f& axis, float angle, vorx::mat3f& r);

// ---------------------------------------------------------------------------
// Orientation from the observed spots
// ---------------------------------------------------------------------------

// The rows of one crystal under one set of conditions, built once and reused
// for every image: the co-prime rows with indices up to maxind (with
// coprime false the multiples fold onto their rows, which gives the same
// set), their reciprocal directions, and the table of angles between pairs,
// sorted so that matching an observed angle is a range look-up. The first
// row of a pair is one representative of its orbit under the proper
// rotations of the Laue class: the other assignments give the same
// orientations turned by a symmetry operation.
struct orient_tables {
  struct row {
    vorx::vec3f h{};      // co-prime indices
    vorx::vec3f dir{};    // B h / |B h|
    float d1 = 0.0f;      // d-spacing of h itself
    uint32_t harmonics = 0;  // bit n - 1: the harmonic n h is not systematically absent (n <= 32)
    bool reachable = false;  // some harmonic lies within the resolution and can meet the band
  };
  struct pair {
    float angle = 0.0f;  // degrees
    int32_t first = 0;   // representative row
    int32_t second = 0;
  };
  vorx::mat3f b{};
  vorx::mat3f b_inv{};
  vorx::space_group_type spg;               // for the absences of rows beyond the table
  std::vector<vorx::mat3f> laue_rotations;  // proper rotations of the Laue class, acting on h as a row
  // The pseudo-symmetry of the lattice's rows: the rotations of the
  // crystal's Cartesian frame (that of B h) by 2, 3, 4 or 6 about short rows
  // that put every row of indices up to 1 within about a degree of a row,
  // or that take the lattice onto one commensurate with it whatever the
  // index of the rows they meet (a subcell's turns: in a cell tripled along
  // c the quarter turn about a puts 1 1 1 on 3 1 -9), other than those of
  // the Laue class, one of each coset, the closest first. A crystal turned
  // by one of them puts many of its spots where the crystal itself does (a
  // twin law): each search tries them on its best orientation.
  struct pseudo_turn {
    vorx::mat3f r{};
    float obliquity = 0.0f;  // degrees: the most a row of indices up to 1 lands off a row
  };
  std::vector<pseudo_turn> pseudo;
  std::vector<row> rows;
  std::vector<int32_t> slot;  // row of (h, k, l), |indices| <= maxind, in loop order; -1 not co-prime
  std::vector<pair> pairs;    // by increasing angle
  int32_t maxind = 0;
  // The largest index of a row that can index a spot: |h_i| = |a_i . q| is
  // at most a_i / d for a reflection of spacing d, so the resolution (and
  // half the shortest wavelength) bound it; never below maxind.
  int32_t index_limit = 0;
  // Every triple with indices up to index_limit, as slot orders them: its
  // present harmonics n h (bit n - 1) up to n of the resolution and the
  // shortest wavelength (n d(n h) >= their limit), 0 for a triple that is
  // not co-prime; what scoring a candidate asks of each row it meets.
  std::vector<uint32_t> cube_harmonics;
  std::vector<uint8_t> cube_coprime;
  float d_limit = 0.0f;  // the d of that limit, 0 for none
  bool strict = true;
  bool ok = false;
  std::string message;  // why the tables could not be built
  // What they were built from, for the tables of the wider search (rows
  // by length up to that of index maxind + 2 on the longest reciprocal
  // axis), which the first search that needs them builds and leaves here
  // for the next ones: two searches at once must not share one record.
  vorx::cell_type cell;
  laue_diffractometer_type instrument;
  indexing_conditions_type conditions;
  mutable std::shared_ptr<const orient_tables> wider;
};

// The tables of the crystal; tables.ok false with its message for a cell or
// group that is not set or a maxind below 1. Without with_pairs only the
// rows are built (the mask searches need no pair table). by_length takes
// the rows no longer than maxind times the longest reciprocal axis in
// place of those with indices up to maxind (a long direct axis puts bright
// spots on rows of high index along it).
void build_orient_tables(const vorx::cell_type& cell, const vorx::space_group_type& spg,
                         const laue_diffractometer_type& ldiff, const indexing_conditions_type& cond,
                         orient_tables& tables, bool with_pairs = true, bool by_length = false);

// The harmonics n (bit n - 1, n <= 32) of a row of d-spacing d1 that lie
// within the instrument's resolution and, for a spot whose Bragg angle has
// the sine sin_t, in its band (lambda_n = 2 (d1 / n) sin(theta)). A negative
// sin_t asks for the resolution and the shortest wavelength alone.
uint32_t harmonics_in_band(const laue_diffractometer_type& ldiff, float d1, float sin_t);


// Bounds of one search: the candidates (pairs of orienting spots matched
// with pairs of rows) scored at most, the reason for the message "Maximum
// number of solution reached". A progress window, when given, shows the
// count of candidates tried and is polled between them: Stop ends the
// search with no solution and orient_search_stopped as its message.
struct orient_search_limits {
  int32_t max_candidates = 400000;
  progress_reporter* progress = nullptr;
};

inline constexpr std::string_view orient_search_stopped = " The orientation search was stopped: nothing has been changed";

// The orientation from the spots: x, z (mm) and, when given, the scattering
// direction (scattering_vector, any length; else it is taken from x, z
// through the instrument). The first norient spots orient (the wider
// searches of find_orientation take others), all of them index. Each
// candidate is scored against every spot: a spot is indexed when the
// nearest row of the candidate (indices up to the tables' index_limit)
// falls within dmmtol mm of it on the detector. With strict, the row must
// also be reachable: a harmonic not systematically absent, within the
// resolution, whose wavelength at that spot's Bragg angle lies in the
// instrument's band; relaxed conditions
// (strict false) drop that test, for a band, resolution or group not well
// known. This is find_orientation below without its confidence: the
// solutions are listed (nsol 0 when there is none) and mess is empty only
// when the first is clearly supported, else it says why it is not.
void get_orient_from_xz_spots(const vorx::cell_type& cell, const vorx::space_group_type& spg,
                              const laue_diffractometer_type& ldiff, const laue_ref_list_type& spots,
                              const indexing_conditions_type& cond, orient_solution_list& solutions,
                              std::string& mess, const orient_search_limits& limits = {});
// The same on prepared tables (of the same crystal and conditions).
void get_orient_from_xz_spots(const orient_tables& tables, const laue_diffractometer_type& ldiff,
                              const laue_ref_list_type& spots, const indexing_conditions_type& cond,
                              orient_solution_list& solutions, std::string& mess,
                              const orient_search_limits& limits = {});

// What a search by angles found, and how sure it is. The first solution is
// clearly supported when chance cannot explain the spots it indexes (an
// orientation that has nothing to do with the crystal indexes about
// `chance` of them, and the search tried many such candidates; the spots
// of the list's richest circle, a zone's, count for what a zone tells: once
// a zone of the crystal lies on their circle only their places along it
// are left to chance) and no other orientation, other than its copies
// under the Laue class, fits nearly as many of them closely: its copies
// under the lattice's twin laws and, for spots of one zone, its turns about
// the zone are tried for that. Otherwise message says why it is not, or why
// nothing was found and which condition to widen (for two orientations that
// fit alike, how they stand to each other and what would tell them apart:
// a twin law, or a zone whose spots cannot fix the turn about its axis);
// the solutions found are listed all the same.
struct orientation_found {
  orient_solution_list solutions;  // best first (see orient_solution_list)
  int32_t spots = 0;               // spots offered to the search
  std::vector<int32_t> skipped;    // numbers (from 1) of spots at the direct beam, left out
  int32_t indexed = 0;             // spots the first solution indexes
  int32_t runner_up = 0;           // spots the best other solution indexes (0 when there is none)
  float rms = 0.0f;                // the first solution's RMS distance, mm
  float chance = 0.0f;             // spots an orientation unrelated to the crystal indexes on average
  int64_t candidates = 0;          // candidate orientations scored
  bool supported = false;          // the first solution is clearly supported
  bool too_few = false;            // even an orientation indexing every spot would not stand out from chance
  bool doubtful = false;           // another orientation fits nearly as many spots closely
  std::string message;             // empty only when supported
  // With a clearly supported first: the runner-up that indexes nearly as
  // many spots within the tolerance, how it stands to the first, and how
  // the first was preferred (its closer fit at the spots' precision).
  std::string note;
  // The conditions of the search that gave the solutions, and, when they
  // are wider than those asked for, what was widened.
  indexing_conditions_type conditions;
  std::string widened;
};

// What the orientation dialogs share from one search to the next; the
// application holds one.
struct orientation_search_state {
  indexing_conditions_type cnd;  // the conditions of the last search, kept between uses
  laue_ref_list_type orefl;      // the observed spots of the current image
  orientation_found found;       // the last search by angles, with how sure it is
  // The tables of the last search by angles (with their wider tables once
  // built): the next search of the same crystal, band and conditions takes
  // them instead of building them again.
  std::shared_ptr<const orient_tables> tables;
};

// The tables for a search of the crystal on the instrument under the
// conditions: those the record keeps when they were built from the same
// cell, group, band and resolution and the same conditions of the pair
// table, else new ones, then kept there. Tables that could not be built
// come back with ok false and their message, and are built again the
// next time.
const orient_tables& orient_tables_for(orientation_search_state& st, const vorx::cell_type& cell,
                                       const vorx::space_group_type& spg, const laue_diffractometer_type& ldiff,
                                       const indexing_conditions_type& cond);

// The search of get_orient_from_xz_spots with its confidence. Spots at the
// direct beam (no scattering direction) are left out and listed in skipped.
// Each candidate is confirmed against the whole list, so spurious spots
// among the orienting ones only cost the pairs they belong to. When the
// conditions give no clearly supported solution, or one that explains less
// than three quarters of the list, wider searches follow: the 8 spots on
// the most zones as orienting spots down to 10 degrees apart, then the rows
// by length up to that of maxind + 2 on the longest reciprocal axis (the
// tables keep the wider tables for the next searches); conditions and
// widened say which search gave the solutions. With exhaust 0 a search
// stops early once its first solution is clearly supported: no match whose
// angles are further off than that solution's own pairs can fit better.
// The UB of each solution is fitted to the measured positions of the spots
// it indexes; spots whose distance from their row stands out from the
// others (spurious spots that fell within dmmtol) are kept out of the fit.
// The first solution of each search has its copies under the lattice's
// twin laws (and, its spots on one zone, its turns about the zone) fitted
// and ranked with the others, so that a twin met first brings the crystal
// in.
orientation_found find_orientation(const orient_tables& tables, const laue_diffractometer_type& ldiff,
                                   const laue_ref_list_type& spots, const indexing_conditions_type& cond,
                                   const orient_search_limits& limits = {});
orientation_found find_orientation(const vorx::cell_type& cell, const vorx::space_group_type& spg,
                                   const laue_diffractometer_type& ldiff, const laue_ref_list_type& spots,
                                   const indexing_conditions_type& cond, const orient_search_limits& limits = {});

// The spots of the first count peaks of a list (all with count 0), as the
// searches take them: x, z (mm) of each peak's position through the
// instrument, its intensity and scattering angles. The one conversion from
// a peak's (row, column) position to the detector's millimetres. With the
// distortion in force, each spot is where the ideal detector would have it
// (undistort_position), its direction from there; without, as measured.
laue_ref_list_type spots_of_peaks(const laue_diffractometer_type& ldiff, const peak_list_type& peaks,
                                  int32_t count = 0, const detector_distortion& distortion = {});
// One peak's spot, as spots_of_peaks takes it (status 0).
void peak_to_spot(const laue_diffractometer_type& ldiff, const peak_type& p, laue_ref_type& spot,
                  const detector_distortion& distortion = {});

// What a search from a peak list found: the search itself, and the best
// solution at the goniometer zero (absent when nothing was found).
struct orientation_from_peaks {
  stage_outcome outcome;  // done with an empty message only when the first solution is clearly supported
  orientation_found found;
  std::optional<ub_spindle0> ub;
  tessaryne::u_angles angles;  // of ub's rotation, degrees
};

// find_orientation on the first cond.nmax_ref peaks of the list as the peak
// searches give it, taken on the image at the goniometer setting at with
// the detector's distortion in force (distortion_in_force): its best
// solution undone of the setting. A crystal without a cell, an instrument
// without a detector or fewer than three peaks are said in the outcome; so
// is a search that found nothing (failed) or nothing clearly supported
// (done, with the search's message).
orientation_from_peaks find_orientation(const crystal_record& crystal, const laue_diffractometer_type& ldiff,
                                        const peak_list_type& peaks, const goniometer_setting& at,
                                        const indexing_conditions_type& cond, const orient_search_limits& limits = {},
                                        const detector_distortion& distortion = {});

// Text for the window: spots offered and left out, spots the first
// solution indexes, the runner-up's, the RMS, what chance indexes and, on
// lines of their own, the message when the first is not clearly supported,
// the note on a runner-up that indexes nearly as many, and what a wider
// search widened.
std::string orientation_found_summary(const orientation_found& found);

// How well one orientation (ub, the laboratory matrix at the spindle of the
// spots) explains a list of spots, after fitting its rotation to the
// spots it indexes: the count, the RMS distance (mm), what chance would
// index, and whether the support is clear (message empty) or not, the
// orientation taken as the best of tries candidates (1: judged alone).
struct orientation_check {
  int32_t spots = 0;
  int32_t indexed = 0;
  float rms = 0.0f;
  float chance = 0.0f;
  bool supported = false;
  std::string message;
};
orientation_check refine_on_spots(const orient_tables& tables, const laue_diffractometer_type& ldiff,
                                  const laue_ref_list_type& spots, const indexing_conditions_type& cond,
                                  vorx::mat3f& ub, int64_t tries = 1);

// Orientations found otherwise than by angles (the laboratory matrices at
// the goniometer setting of the spots) judged as find_orientation judges
// its solutions: each fitted to the spots it indexes, copies under the Laue
// class merged, the copies of the first under the lattice's twin laws (and
// its turns about a zone that holds its spots) tried as well, ranked as
// orient_solution_list ranks. The first is clearly supported when chance cannot
// explain its spots over the tries orientations gone through (none of its
// spots fitted by construction), when they lie well within the tolerance
// and when no other orientation fits nearly as many of them closely;
// otherwise message says why not. candidates is tries.
orientation_found judge_orientations(const orient_tables& tables, const laue_diffractometer_type& ldiff,
                                     const laue_ref_list_type& spots, const indexing_conditions_type& cond,
                                     std::span<const vorx::mat3f> candidates, int64_t tries);

// The misorientation (degrees) between two UB matrices of the crystal of the
// tables: the smallest rotation taking ub_b onto ub_a or onto one of its
// copies under the Laue class. Its error is far below 0.001 degree at every
// angle: the angle comes from both the symmetric and the skew part of the
// relative rotation, never from an arc cosine near 1.
float laue_misorientation(const orient_tables& tables, const vorx::mat3f& ub_a, const vorx::mat3f& ub_b);

// ---------------------------------------------------------------------------
// Fine orientation by mask overlap
// ---------------------------------------------------------------------------

// What the mask searches compare: the crystal, the instrument of the image,
// the goniometer setting the image was taken at (the spindle in force, chi
// and phi) and its peak mask (1, 2 and 5 mark peaks), with the image's
// counts when known (the peaks' centres then follow the counts, not the
// edges of the marked regions alone), and the detector's distortion in
// force (the peaks and the mask are then taken where the ideal detector
// would have them). A progress window, when given, shows the orientations
// tried and is polled between them: Stop ends the search with ok false,
// the angles not set.
struct orient_mask_input {
  const vorx::cell_type* cell = nullptr;
  const vorx::space_group_type* spg = nullptr;
  const laue_diffractometer_type* ldiff = nullptr;
  cmask_i8 mask;
  cimage_i32 counts;  // may be empty
  goniometer_setting at;
  detector_distortion distortion;
  progress_reporter* progress = nullptr;
};

// The angles the mask searches take and give are those of the crystal's U
// at the goniometer zero (degrees, U = Rx Ry Rz): the laboratory matrix of
// the image is R U B with R = goniometer_rotation(at) of orient_mask_input.
// An angle set applies as u_angles at that setting.

// How the calculated spots of an orientation meet the observed peaks, both
// binned by the resolution (pixels per bin): the bins the calculated spots
// light, those of them on a peak, and the score the searches maximise, on
// peaks / sqrt(calculated) (an orientation that lights more of the
// detector does not win by chance).
struct mask_overlap_score {
  int32_t calculated = 0;
  int32_t on_peaks = 0;
  float score = 0.0f;
};
// The score of any U angle set (degrees, at the goniometer zero) on the
// mask at a resolution (raised to 10 below 10): what the dialog shows for
// the orientation shown beside the one found. Zero for input that lacks a
// crystal, an instrument or a mask.
mask_overlap_score mask_overlap_of(const indexing_conditions_type& cond, int32_t resolution,
                                   const orient_mask_input& in, const vorx::vec3f& u_angles);

// What a mask search found, and how sure it is, as a search by angles
// says it (judge_orientations on the peaks of the mask: its regions of
// connected marked pixels at their centroids, the strongest first by their
// counts above the least about them, else by their size). found: the first
// orientation is clearly supported, its U angles (degrees, at the
// goniometer zero, in [0, 360)) fitted to the peaks it indexes within
// dmmtol; else message says why not and what to change, and the angles are
// those of the best candidate (not to be applied). overlap is the result's
// score at the search's resolution; final_step the last step (degrees) of
// the grid or of the turn.
struct mask_orientation_result {
  bool found = false;
  bool stopped = false;  // Stop in the progress window: nothing set
  vorx::vec3f u_angles{};
  mask_overlap_score overlap;
  int32_t peaks = 0;      // peaks of the mask taken, the strongest
  int32_t left_out = 0;   // weaker peaks of the mask beyond those taken
  int32_t indexed = 0;    // of them indexed by the first orientation
  int32_t runner_up = 0;  // by the best other one (0 when there is none)
  float rms = 0.0f;       // mm
  float chance = 0.0f;    // peaks an orientation unrelated to the crystal indexes on average
  float final_step = 0.0f;
  int64_t tried = 0;      // orientations of the grid or of the turns gone through
  bool too_few = false;   // the mask holds too few peaks for any orientation to stand out from chance
  bool doubtful = false;  // another orientation fits nearly as many peaks closely
  std::string message;    // empty only when found
  std::string note;       // when found: a runner-up indexing nearly as many peaks, and why the first won
  std::string widened;    // when found with rows beyond those of the conditions, which
};

// The orientation over the angle ranges of orn(1..9) (x from, x to, x step,
// y ..., z ...; degrees), the resolution (pixels per bin) of orn(10) raised
// to 10 and written back when below. The grid follows the steps asked for:
// at every (y, z) of the grid, every turn about x that brings one of the
// shortest rows of the crystal (by length, up to that of index maxind + 2 on
// the longest reciprocal axis) onto the direction of one of the strongest
// peaks of the mask is counted into bins of the x step, so that the whole
// grid is gone through without placing each of its orientations; over whole
// turns the cells that repeat an orientation (its copies under the Laue
// class, and cells closer than a step near the poles of y) are passed over.
// The best of the grid are refined by the overlap with halved steps, then
// judged on the peaks (judge_orientations) against all the orientations of
// the grid, with the rows of indices up to maxind, then, when nothing is
// clearly supported and neither too few peaks nor two orientations in doubt
// are the reason, by length up to maxind + 1 and maxind + 2 (widened says
// so). When still nothing is, the grid is voted on again, thoroughly: by
// every peak and every row up to that length, and more (about twice as
// many landing on the detector as there are peaks, by length beyond
// maxind + 2) when they are fewer, on a grid of half the steps where the
// work allows, and more of its best cells are refined and judged, so that
// a grain holding a third of the peaks is reached. A refusal's
// message says what was tried: the votes, the cells climbed and the rows
// they were judged with. Without a clearly supported result, the one of the
// levels and votes that fits the peaks closest is given.
mask_orientation_result orient_on_mask(const indexing_conditions_type& cond, std::array<int32_t, 10>& orn,
                                       const orient_mask_input& in);

// orient_on_mask with the program's interface: ok and the angles (U at the
// goniometer zero) set only when an orientation was found; final_step
// (when given) receives the last step of the grid.
void f_a_orient(const indexing_conditions_type& cond, std::array<int32_t, 10>& orn, const orient_mask_input& in,
                float& a_x, float& a_y, float& a_z, bool& ok, float* final_step = nullptr);

// The orientation about the spot marked 2 (the first such pixel, rows
// outer, columns inner): every index triple of the ranges hkl(1..6) is put on
// that spot's direction and turned about it in hkl(7) steps per rotation;
// the best turns by their overlap (each a different orientation) are
// refined by the overlap with halved steps and judged on the peaks
// (judge_orientations), with the rows by length next as orient_on_mask
// goes on. Without a marked spot message is "=> NO nodal spot selected"
// (also printed) and nothing is found.
mask_orientation_result orient_about_nodal(const indexing_conditions_type& cond, const std::array<int32_t, 7>& hkl,
                                           const orient_mask_input& in);
// orient_about_nodal with the program's interface: ok and the angles (U at
// the goniometer zero) set only when an orientation was found.
void f_a_orient_1(const indexing_conditions_type& cond, const std::array<int32_t, 7>& hkl, const orient_mask_input& in,
                  float& a_x, float& a_y, float& a_z, bool& ok);

// The score of mask_overlap_of alone: of the U angles (degrees, the
// crystal at the goniometer zero) on the mask, with bins of the resolution
// (pixels, at least 10); 0 when the input lacks a crystal, an instrument or
// a mask.
float f_a_overlap_score(const indexing_conditions_type& cond, const orient_mask_input& in, const vorx::vec3f& u_deg,
                        int32_t resolution);

// ---------------------------------------------------------------------------
// Indexing of the observed peaks and the peak files
// ---------------------------------------------------------------------------

// Rebuilds obs from the peaks (x, z mm from the peak positions, intensity,
// angles and direction) and indexes each by the nearest visible reflection
// (status 0) within tol mm: its indices, and its number in ref_num of the
// peak; the others keep zero indices, status 4 and ref_num -1. Returns the
// count indexed; rms is their RMS distance (mm, 0 when none).
int32_t index_observed_peaks(const laue_diffractometer_type& ldiff, const laue_ref_list_type& visible, float tol,
                             peak_list_type& peaks, laue_ref_list_type& obs, float& rms);

// What an indexing of peaks found: the spots (as index_observed_peaks
// leaves them), the count indexed and their RMS distance (mm).
struct indexing_result {
  stage_outcome outcome;
  laue_ref_list_type obs;
  int32_t indexed = 0;
  float rms = 0.0f;
};
// index_observed_peaks with its outcome: without visible reflections or
// peaks it says which is missing; a peak list of which none lies within tol
// of a visible spot has failed.
indexing_result index_peaks(const laue_diffractometer_type& ldiff, const laue_ref_list_type& visible, float tol,
                            peak_list_type& peaks);

// Where a peak set was taken: the goniometer's motors as the image gives
// them and the refined spindle offset in force on it when it was indexed.
// The crystal stood at the setting in force, the spindle with its offset.
struct peak_set_setting {
  goniometer_setting motors;
  float spindle_offset = 0.0f;
  goniometer_setting in_force() const { return {motors.spindle + spindle_offset, motors.chi, motors.phi}; }
  friend bool operator==(const peak_set_setting&, const peak_set_setting&) = default;
};

// The two peak files of an image from its indexed spots: the image name up
// to the last "." of its base name, with "_peaks.inf" and
// "_unindexed_peaks.inf". With nothing indexed the peak file announces no
// set ("NUMBER OF DATA SETS:  0"), every peak is in the unindexed file and
// the console says so. A file that cannot be created, written or closed
// whole gives false, with its name and why in failure when it is given.
bool write_indexed_peak_files(std::string_view image_name, const peak_set_setting& at, const laue_ref_list_type& obs,
                              float rms, float tol, std::string* failure = nullptr);

// The block of one set in a peak file, on an open unit: its "NEW DATA SET"
// and "SPINDLE" lines, then a row for each indexed spot. The SPINDLE line
// gives the spindle motor's angle, as the image gives it: the refinement
// and every reader of the family add a spindle offset of their own to it,
// so an angle with the offset already in would have it counted twice. When
// chi, phi or the spindle offset is not 0 the line goes on after the RMS
// with "CHI", "PHI" and "SPINDLE_OFFSET" and their values (the offset in
// force when the peaks were indexed), which readers of the spindle, count
// and RMS alone pass over. False when a line could not be written.
bool write_indexed_peak_set(int32_t unit, std::string_view name, const peak_set_setting& at,
                            const laue_ref_list_type& obs, float rms);
// The unindexed peak file of a set, on an open unit: a head naming the
// image, a row for each spot of obs that is not indexed (numbered from 1,
// its millimetres and intensity) and their total. False when a line could
// not be written.
bool write_unindexed_peak_set(int32_t unit, std::string_view name, const laue_ref_list_type& obs);
// What a SPINDLE line gives of its set: the spindle motor's angle as
// written and, from the fields after the RMS, chi, phi and the spindle
// offset (0 where absent).
peak_set_setting peak_set_setting_of(float spindle_motor, std::string_view spindle_line);

// The indexing step of an image once its visible reflections are known:
// with more than 4 peaks, index_observed_peaks with ldiff (the instrument in
// force on the image) and the two files; with 4 or fewer, nothing is
// written (obs and the peaks are left as they are). The files hold the
// millimetres of each peak measured from the pixel origin of base, the
// job's own instrument, whatever origin ldiff carries: the refinement and
// the job's peak reader read them so, and adding a refined origin offset to
// positions already measured from the moved origin would count it twice.
// Returns the count indexed (-1 when no file was written; failure, when
// given, then says why a file could not be).
int32_t index_and_write_peak_files(const laue_diffractometer_type& ldiff, float tol, const laue_ref_list_type& visible,
                                   peak_list_type& peaks, std::string_view image_name, const peak_set_setting& at,
                                   laue_ref_list_type& obs, const laue_diffractometer_type& base,
                                   std::string* failure = nullptr);

// The names of the two files of an image.
std::string indexed_peaks_file_name(std::string_view image_name);
std::string unindexed_peaks_file_name(std::string_view image_name);

// Clears the mask and marks the pixel nearest each peak of the list (5 for
// a satellite, 1 otherwise); peaks off the mask are passed over.
void set_mask_peak_list(const laue_diffractometer_type& ldiff, const peak_list_type& peaks, mask_i8 mask);

}  // namespace tessaryne

#endif
