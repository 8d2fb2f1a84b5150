// Reading a job keyword file into the job's state. Every keyword is looked
// for over the whole file on a lower-case, left-adjusted copy of each line
// (cut to 132 characters); numbers are read in free format from the column
// after the keyword's letters, names and matrix rows from the line as
// written, so that their case is kept.
#include <algorithm>
#include <cerrno>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "laue/job_files/job_files.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/excluded_regions.hpp"
#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/reflections/propagation_vectors.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

constexpr std::size_t job_line_width = 132;
constexpr std::size_t image_directory_length = 512;
constexpr double minutes_to_radians = vorx::to_rad / 60.0;

void say(std::string_view line) { vorx::put_line(std::nullopt, line); }

// The line as the keyword tests see it.
std::string adjusted(std::string_view line) {
  const std::string_view cut = line.substr(0, std::min(line.size(), job_line_width));
  const std::size_t b = cut.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : vorx::l_case(cut.substr(b));
}

bool begins(std::string_view adj, std::string_view key) { return adj.substr(0, key.size()) == key; }

// The text from column `column` (from 1) on.
std::string_view from_column(std::string_view s, std::size_t column) {
  return column - 1 < s.size() ? s.substr(column - 1) : std::string_view();
}

// The line as written after its first blank, left-adjusted and trimmed.
std::string after_first_blank(std::string_view line) {
  const std::size_t b = line.find(' ');
  if (b == std::string_view::npos) return {};
  return std::string(vorx::trim_both(line.substr(b + 1)));
}

std::string first_word(std::string_view adj) {
  const std::size_t e = adj.find(' ');
  return std::string(adj.substr(0, e));
}

bool read_ok(int status) { return status == vorx::read_ok; }

// Free-format reals that are numbers: the list reader takes "nan" and "inf"
// as values, and no angle, matrix element, vector or spread of a job is
// either. Such a line counts as one that cannot be read.
bool read_numbers(std::string_view text, std::initializer_list<vorx::ftarget> targets) {
  return read_ok(vorx::read_list(text, targets)) && vorx::finite_targets(targets);
}

// What the job file said, for a note: the line as written, trimmed.
std::string in_quotes(std::string_view line) { return "\"" + std::string(vorx::trim_both(line)) + "\""; }

void note(job_state& js, std::string why) { js.job_notes.push_back(std::move(why)); }

// A note that is also put on the console, where the reading is logged.
void tell(job_state& js, const std::string& why) {
  say("=> " + why);
  note(js, why);
}

// A reader's message as the user reads it in the box: naming the job file
// unless it does already, without the console's leading arrow.
std::string of_the_job(const job_state& js, std::string_view mess) {
  std::string_view m = vorx::trim_both(mess);
  if (m.substr(0, 2) == "=>") m = vorx::trim_both(m.substr(2));
  const std::string name(vorx::trim_right(js.kxl_file));
  if (m.find(name) != std::string_view::npos) return std::string(m);
  return "The job file " + name + ": " + std::string(m);
}

int32_t job_count(const job_state& js) {
  return static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(std::max(js.fich_kxl.line_count, 0)),
                                                    js.fich_kxl.lines.size()));
}

std::string job_line(const job_state& js, int32_t i) { return js.fich_kxl.lines[static_cast<std::size_t>(i - 1)]; }

// The job file's lines as they stand: the crystal's reader keeps 132
// characters of each, and the writer puts a path whole on its line.
std::vector<std::string> whole_lines(const job_state& js) { return whole_file_lines(js.kxl_file); }

// Line i of the job, whole where the file holds more of it than was kept.
std::string whole_job_line(const job_state& js, const std::vector<std::string>& whole, int32_t i) {
  return whole_line(job_line(js, i), whole, i);
}

void write_matrix_rows(std::string_view head, const vorx::mat3f& m) {
  say(head);
  for (int i = 0; i < 3; ++i) say(vorx::fmt("(10x,3f12.5)", {m(i, 0), m(i, 1), m(i, 2)}));
  say("");
}

constexpr std::string_view log_goes_on = " The session goes on; a job opened again starts a new log.";

// A log's failure, under the path the user finds it by.
vorx::file_write_status log_status(const std::string& name, int code) {
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(name, ec);
  return {ec ? name : whole.lexically_normal().string(), code, vorx::write_step::write, false};
}

// A log at least this large is let go behind when it is replaced.
constexpr std::int64_t large_log_bytes = std::int64_t{16} << 20;

// The log of the job: connected on i_sf unless another unit already holds it.
std::optional<int32_t> open_log(job_state& js) {
  const bool tess = vorx::text_equal(js.program_name, "Tessaryne");
  const bool vant = vorx::text_equal(js.program_name, "Vantorel");
  if (!tess && !vant) return std::nullopt;
  const std::string name = js.filecod + (tess ? ".log" : ".sfa");
  int32_t unit = vorx::unit_of_file(name);
  int opened = 0;
  if (unit < 0) {
    // The log of the job opened before ends here: what it could not take
    // is said, as the session's check of its writes would have said it.
    if (vorx::unit_is_open(js.i_sf)) {
      const std::string before = vorx::unit_file_name(js.i_sf);
      if (const int st = vorx::close_unit(js.i_sf); st != 0)
        js.job_notes.push_back(log_status(before, st).message() + std::string(log_goes_on));
    }
    // Under its whole path, so that a later word about it names the file
    // wherever the program stands by then. A large log of an earlier
    // opening (the listing of a large cell) is let go behind instead of
    // emptied in place.
    const std::string path = log_status(name, 0).file;
    vorx::remove_file_behind(path, large_log_bytes);
    opened = vorx::open_unit(js.i_sf, path, {vorx::unit_action::write, vorx::unit_status::replace,
                                             vorx::unit_form::formatted, 0, false});
    if (opened == 0) unit = js.i_sf;
  }
  if (unit < 0) {
    say(tess ? "=> File .log is already opened. Another Tessaryne is probably running."
             : "=> File .sfa is already opened. Another Vantorel probably running.");
    // The console's guess is not always the reason: the box gives the system's.
    vorx::file_write_status st = log_status(name, opened);
    st.step = vorx::write_step::create;
    js.job_notes.push_back(st.message() + " The session goes on without a log.");
    return std::nullopt;
  }
  const std::string_view stars = "    *******************************************************************";
  const std::vector<std::string_view> banner =
      tess ? std::vector<std::string_view>{"                    ------ PROGRAM TESSARYNE ------",
                                           "                    ---- Version 1.1 March-2014----",
                                           stars,
                                           "    * Log file of the TESSARYNE program, component of QVT Morvatine  *",
                                           "    * Information about actions and results of running TESSARYNE      *",
                                           stars,
                                           "                     (QVT Morvatine team, March-2014)"}
           : std::vector<std::string_view>{"            ------ PROGRAM DRAVENHOLT ------",
                                           "                     ---- Version 0.2 November-2009----",
                                           stars,
                                           "    * Generates single crystal reflections and structure factors      *",
                                           "    * (if atoms are given ) reading a *.KXL file (Laue geometries)    *",
                                           stars,
                                           "                     (QVT Morvatine team, November-2009)"};
  vorx::put_line(unit, "");
  vorx::put_line(unit, "");
  for (std::string_view l : banner) vorx::put_line(unit, l);
  vorx::put_line(unit, "");
  vorx::write_crystal_cell(js.cell, unit);
  vorx::write_spacegroup(js.spg, unit);
  if (js.a.natoms > 0) vorx::write_atom_list(js.a, std::nullopt, unit);
  return unit;
}

// A keyword the reader takes from its first line only, given on more
// lines: which line is used is said, since the others are read by no one.
void repeated_line_notes(job_state& js) {
  struct kind {
    std::initializer_list<std::string_view> keys;
    const char* what;
  };
  const kind kinds[] = {{{"cell"}, "cell"},
                        {{"spgr"}, "space group"},
                        {{"instr"}, "instrument"},
                        {{"orient", "or_uvw", "ub_matrix"}, "orientation"},
                        {{"image_files"}, "image list"}};
  const int32_t n = job_count(js);
  for (const kind& k : kinds) {
    int32_t times = 0;
    std::string first;
    for (int32_t i = 1; i <= n; ++i) {
      const std::string adj = adjusted(job_line(js, i));
      if (std::none_of(k.keys.begin(), k.keys.end(), [&](std::string_view key) { return begins(adj, key); }))
        continue;
      if (times++ == 0) first = in_quotes(job_line(js, i));
    }
    if (times > 1)
      note(js, "The job file gives " + std::to_string(times) + " " + k.what + " lines: the first (" + first +
                   ") is used");
  }
}

void orientation_pass(job_state& js) {
  const int32_t n = job_count(js);
  for (int32_t i = 1; i <= n; ++i) {
    const std::string adj = adjusted(job_line(js, i));
    const bool is_uvw = begins(adj, "or_uvw");
    const bool is_orient = !is_uvw && begins(adj, "orient");
    const bool is_ub = begins(adj, "ub_matrix");
    if (!is_uvw && !is_orient && !is_ub) continue;
    if (is_orient) {
      vorx::vec3f ang{};
      if (!read_numbers(from_column(adj, 7), {ang[0], ang[1], ang[2]})) {
        // Taken as the standard orientation, as an unreadable line always
        // was, but said: the user meant another.
        ang = {};
        note(js, in_quotes(job_line(js, i)) + ": the orientation angles could not be read as numbers; the standard "
                                           "orientation (0, 0, 0) is taken");
      }
      js.curr_u_angles = u_angles{ang};
      js.saved_u_angles = u_angles{ang};
      say(vorx::fmt("(a,3f9.4)", {"=> Current orientation read: ", ang[0], ang[1], ang[2]}));
      orientation_update u;
      u.u_angles = u_angles{ang};
      update_orientation(js, u);
      js.init_orient_given = true;
      js.orient_known = true;
      return;
    }
    vorx::mat3f ub{};
    if (is_uvw) {
      std::array<int32_t, 6> v{};
      if (!read_ok(vorx::read_list(from_column(adj, 7), {v[0], v[1], v[2], v[3], v[4], v[5]}))) {
        js.curr_u_angles = {};
        say("=> Error Reading uvw and hkl for orienting ... assuming standard orientation! ");
        note(js, in_quotes(job_line(js, i)) + ": uvw and hkl could not be read; the standard orientation is taken");
        return;
      }
      // [u v w] as the reciprocal vector G uvw, whose B image is the
      // Cartesian direction of the lattice row.
      const vorx::vec3f uvw{{float(v[0]), float(v[1]), float(v[2])}};
      const vorx::vec3f h1 = js.cell.GD * uvw;
      const vorx::vec3f h2{{float(v[3]), float(v[4]), float(v[5])}};
      int32_t ierr = 0;
      // Parallel vectors fix no orientation; in single precision their
      // cross product is rarely exactly zero, so the test has a margin.
      const vorx::vec3f c1 = js.bl * h1, c2 = js.bl * h2;
      const vorx::vec3f c12 = vorx::cross_product_sp(c1, c2);
      if (vorx::dot(c12, c12) <= 1.0e-10f * vorx::dot(c1, c1) * vorx::dot(c2, c2)) ierr = -1;
      if (ierr == 0)
        vorx::genub(js.bl, h1, h2, vorx::vec3f{{0.0f, 1.0f, 0.0f}}, vorx::vec3f{{0.0f, 0.0f, 1.0f}}, ub, ierr);
      if (ierr != 0) {
        js.curr_u_angles = {};
        say("=> Error calculating UB from uvw & hkl ... assuming standard orientation! ");
        note(js, in_quotes(job_line(js, i)) + ": the direction and the reflection are parallel or zero and fix no "
                                           "orientation; the standard orientation is taken");
        return;
      }
      say(vorx::fmt("(a,3i4,a,3i4,a)", {"=> Current orientation (or_uvw) read: uvw[", v[0], v[1], v[2], "]  hkl[",
                                        v[3], v[4], v[5], "]*"}));
      write_matrix_rows("=> Calculated UB-matrix: ", ub);
    } else {
      bool rows_ok = i + 3 <= n;
      for (int r = 0; rows_ok && r < 3; ++r)
        rows_ok = read_numbers(job_line(js, i + 1 + r), {ub(r, 0), ub(r, 1), ub(r, 2)});
      if (!rows_ok) {
        js.curr_u_angles = {};
        say("=> Error Reading the UB-matrix! ");
        note(js, "The UB matrix after " + in_quotes(job_line(js, i)) +
                     " could not be read as three rows of three numbers; the standard orientation is taken");
        return;
      }
      // A matrix that flattens the lattice is no orientation: every later
      // step would divide by its determinant.
      const auto length = [](const vorx::vec3f& v) { return std::sqrt(vorx::dot(v, v)); };
      const float scale = length(ub.row(0)) * length(ub.row(1)) * length(ub.row(2));
      if (!(std::fabs(vorx::determ_a_r(ub)) > 1.0e-6f * scale)) {
        js.curr_u_angles = {};
        say("=> Error Reading the UB-matrix! ");
        note(js, "The UB matrix after " + in_quotes(job_line(js, i)) +
                     " is singular (its rows are dependent); the standard orientation is taken");
        return;
      }
      write_matrix_rows("=> Read UB-matrix: ", ub);
    }
    orientation_update u;
    u.ub = ub_spindle0{ub};
    update_orientation(js, u);
    js.saved_ub = js.current_ub;
    js.init_ub_given = true;
    js.saved_u_angles = js.curr_u_angles;
    js.orient_known = true;
    return;
  }
}

void simulation_parameters_pass(job_state& js) {
  struct parameter {
    std::string_view key;
    float* value;
    float fallback;
    std::string_view error, read, converted;
  };
  const parameter params[] = {
      {"mosaic_spread", &js.mosaic_spread, 0.005235988f, "=> Error reading Mosaic spread, set to default: ",
       "=> Mosaic spread read: ", "=> Mosaic spread     : "},
      {"divergence_min", &js.max_divergence, 0.0034906585f, "=> Error reading maximum divergence, set to default: ",
       "=> Maximum divergence read: ", "=> Maximum divergence     : "},
  };
  const int32_t n = job_count(js);
  for (int32_t i = 1; i <= n; ++i) {
    const std::string adj = adjusted(job_line(js, i));
    for (const parameter& s : params) {
      if (!begins(adj, s.key)) continue;
      float v = 0.0f;
      if (!read_numbers(from_column(adj, s.key.size() + 1), {v})) {
        *s.value = s.fallback;
        say(vorx::fmt("(a,f8.4,a)", {std::string(s.error), s.fallback, " radians"}));
        note(js, in_quotes(job_line(js, i)) + ": the value could not be read as a number; the default " +
                     std::string(vorx::trim_both(vorx::fmt("(f8.4)", {s.fallback}))) + " radians is taken");
        continue;
      }
      say(vorx::fmt("(a,f8.4,a)", {std::string(s.read), v, " minutes"}));
      *s.value = static_cast<float>(static_cast<double>(v) * minutes_to_radians);
      say(vorx::fmt("(a,f8.4,a)", {std::string(s.converted), *s.value, " radians"}));
    }
  }
}

// The peak-search conditions the job file writer puts down: the threshold
// search's cut-off, block size, minimum area and distance, the slope
// search's minimum distance, slope and area, as the job was saved with
// them. The fields are those of the refinement's reader: the first 13
// characters name the search.
void peak_search_pass(job_state& js) {
  // Each search's field and the fnd_param places its values go to, in the
  // order written.
  struct search {
    std::initializer_list<std::string_view> fields;
    std::vector<std::size_t> places;
    const char* what;
  };
  const search searches[] = {{{"peak_find_zq", "peak_find_th"}, {4, 5, 2, 0}, "threshold peak search"},
                             {{"peak_find_kob"}, {0, 1, 2}, "slope peak search"}};
  const int32_t n = job_count(js);
  for (int32_t i = 1; i <= n; ++i) {
    const std::string adj = adjusted(job_line(js, i));
    const std::string field(vorx::trim_right(adj.substr(0, std::min<std::size_t>(adj.size(), 13))));
    for (const search& s : searches) {
      if (std::find(s.fields.begin(), s.fields.end(), field) == s.fields.end()) continue;
      std::array<int32_t, 4> v{};
      std::vector<vorx::ftarget> targets;
      for (std::size_t k = 0; k < s.places.size(); ++k) targets.emplace_back(v[k]);
      if (!read_ok(vorx::read_list(from_column(adj, 14), targets))) {
        note(js, in_quotes(job_line(js, i)) + ": the conditions of the " + s.what + " could not be read as " +
                     std::to_string(s.places.size()) + " whole numbers; the search keeps its own");
        continue;
      }
      for (std::size_t k = 0; k < s.places.size(); ++k) js.fnd_param[s.places[k]] = v[k];
    }
  }
}

void twin_pass(job_state& js, std::optional<int32_t> log) {
  say("=> Looking for Twin commands");
  bool found = false;
  vorx::init_err_sxtgeom();
  vorx::read_twinlaw(js.tw, found, std::nullopt, &js.fich_kxl);
  if (found && js.tw.n_domains > 1) {
    js.twin_given = true;
    if (log) vorx::write_twinlaw(js.tw, *log, &js.cell);
  } else {
    // A twin law the file gives and that does not read leaves one domain:
    // every spot of the other domains would be missing without a word.
    if (!found)
      note(js, of_the_job(js, vorx::err_sxtgeom_mess) + "; the twin law is not read, the crystal is one domain");
    say(vorx::trim_right(vorx::err_sxtgeom_mess));
    js.tw.n_domains = 1;
  }
  say(vorx::fmt("(a,i2)", {"=> Finishing Looking for Twin commands, n_twins:", js.tw.n_domains}));
}

void kvec_pass(job_state& js, std::optional<int32_t> log) {
  int32_t nk = 0;
  const int32_t n = job_count(js);
  for (int32_t i = 1; i <= n; ++i) {
    const std::string adj = adjusted(job_line(js, i));
    if (begins(adj, "kvec") && nk < 4) {
      vorx::vec3f k{};
      if (!read_numbers(from_column(adj, 5), {k[0], k[1], k[2]})) {
        note(js, in_quotes(job_line(js, i)) + ": the propagation vector could not be read as three numbers; the line "
                                           "is left out");
        continue;
      }
      ++nk;
      const std::size_t j = static_cast<std::size_t>(nk - 1);
      js.kvec[j] = k;
      say(vorx::fmt("(a,3f9.4)", {"=> k-vector: ", k[0], k[1], k[2]}));
      if (const std::size_t at = adj.find("harmonic"); at != std::string::npos) {
        int32_t h = 1;
        if (!read_ok(vorx::read_list(std::string_view(adj).substr(at + 8), {h}))) h = 1;
        js.nharm[j] = h;
      }
      if (adj.find("multik") != std::string::npos) js.multik[j] = true;
      vorx::k_star(k, js.spg, js.g_k[j]);
      if (log) vorx::write_group_k(js.g_k[j], *log);
      reduce_star(js, nk, log);
    } else if (begins(adj, "dkmin")) {
      float d = 1.5f;
      if (!read_numbers(from_column(adj, 6), {d})) {
        d = 1.5f;
        note(js, in_quotes(job_line(js, i)) + ": the minimum d-spacing could not be read as a number; 1.5 is taken");
      }
      js.dklim = d;
      if (log) {
        vorx::put_line(*log, vorx::fmt("(a,f8.4)", {"=> The minimum d-spacing for satellites is: ", d}));
        vorx::put_line(*log, "");
      }
    }
  }
  js.nkvec = nk;
  if (nk > 0) js.kvec_given = true;
}

void excluded_regions_pass(job_state& js) {
  js.exclr.nrect = js.exclr.ncirc = 0;
  js.exclr.rect.clear();
  js.exclr.circ.clear();
  const int32_t n = job_count(js);
  for (int32_t i = 1; i <= n; ++i) {
    const std::string adj = adjusted(job_line(js, i));
    const bool rect = begins(adj, "excl_rect"), circ = begins(adj, "excl_circ");
    if (!rect && !circ) continue;
    const char* kind = rect ? "rectangular" : "circular";
    int32_t count = 0;
    if (!read_ok(vorx::read_list(after_first_blank(job_line(js, i)), {count}))) {
      count = 0;
      say(std::string(rect ? "=> Warning! Error reading number of rectangular excluded regions in "
                           : "=> Warning! Error reading number of circular excluded regions in ") +
          std::string(vorx::trim_right(js.kxl_file)));
      note(js, in_quotes(job_line(js, i)) + ": the number of " + kind +
                   " excluded regions could not be read; none is taken");
    }
    // Each region has a line of its own after the count: a count beyond
    // the lines that follow sizes nothing the file cannot fill, and is said
    // once.
    const std::string head = in_quotes(job_line(js, i));
    const int32_t follow = n - i;
    const int32_t most = std::min(follow, max_excluded_regions);
    if (count > most) {
      const std::string holds =
          follow == 0 ? std::string("no line") : std::to_string(follow) + (follow == 1 ? " line" : " lines");
      const std::string read =
          most == 0 ? std::string("none is") : std::to_string(most) + (most == 1 ? " is" : " are");
      const std::string at_most =
          count > max_excluded_regions ? " (a job holds " + std::to_string(max_excluded_regions) + " at most)" : "";
      note(js, head + ": " + std::to_string(count) + " " + kind + " excluded region" + (count == 1 ? "" : "s") +
                   " announced" + at_most + " and the job file holds " + holds + " after it: " + read + " read");
    }
    const bool file_ends_before = count > most && most == follow;
    count = std::clamp(count, 0, most);
    if (rect) {
      js.exclr.nrect = count;
      js.exclr.rect.assign(static_cast<std::size_t>(count), excl_rect_type{});
    } else {
      js.exclr.ncirc = count;
      js.exclr.circ.assign(static_cast<std::size_t>(count), excl_circ_type{});
    }
    // The regions that do not read keep their places, empty: they exclude
    // nothing. One sentence says them all.
    int32_t unread = 0;
    std::string first_unread;
    int32_t first_k = 0;
    for (int32_t k = 1; k <= count; ++k) {
      ++i;
      const std::string line = job_line(js, i);
      bool good = false;
      if (rect) {
        excl_rect_type& r = js.exclr.rect[static_cast<std::size_t>(k - 1)];
        good = read_ok(vorx::read_list(line, {r.i_min, r.j_min, r.i_max, r.j_max}));
      } else {
        excl_circ_type& c = js.exclr.circ[static_cast<std::size_t>(k - 1)];
        good = read_ok(vorx::read_list(line, {c.i_c, c.j_c, c.radius}));
      }
      if (good) continue;
      say(vorx::fmt("(a,i3)", {rect ? "=> Error reading rectangular excluded region: "
                                    : "=> Error reading circular excluded region: ",
                               k}));
      if (unread++ == 0) {
        first_unread = in_quotes(line);
        first_k = k;
      }
    }
    // The console says the first region the file ends before, as it says
    // a region that does not read.
    if (file_ends_before)
      say(vorx::fmt("(a,i3)", {rect ? "=> Error reading rectangular excluded region: "
                                    : "=> Error reading circular excluded region: ",
                               count + 1}));
    if (unread == 1)
      note(js, first_unread + ": " + kind + " excluded region " + std::to_string(first_k) + " of " +
                   std::to_string(count) + " could not be read; it excludes nothing");
    else if (unread > 1)
      note(js, head + ": " + std::to_string(unread) + " of its " + std::to_string(count) + " " + kind +
                   " excluded regions could not be read (the first, region " + std::to_string(first_k) + ": " +
                   first_unread + "); they exclude nothing");
  }
  say(vorx::fmt("(a,i5)", {"=> Number of rectangular excluded regions: ", js.exclr.nrect}));
  if (js.exclr.nrect > 0) {
    say("    i-min j-min    i-max j-max  ");
    for (const excl_rect_type& r : js.exclr.rect)
      say(vorx::fmt("(2i5,2x,2i5,2x)", {r.i_min, r.j_min, r.i_max, r.j_max}));
  }
  say(vorx::fmt("(a,i5)", {"=> Number of circular excluded regions   : ", js.exclr.ncirc}));
  if (js.exclr.ncirc > 0) {
    say("    i-cent j-cent    radius  ");
    for (const excl_circ_type& c : js.exclr.circ) say(vorx::fmt("(2i5,2x,i4)", {c.i_c, c.j_c, c.radius}));
  }
}

// Returns whether the instrument was read in this call.
bool instrument_pass(job_state& js, const std::vector<std::string>& whole, bool* resize) {
  const int32_t n = job_count(js);
  const std::string file_before = js.instrm_file;
  for (int32_t i = 1; i <= n; ++i) {
    if (!begins(adjusted(job_line(js, i)), "instr")) continue;
    js.instrm_file = beside_job_file(js.kxl_file, after_first_blank(vorx::trim_right(whole_job_line(js, whole, i))));
    say("=> Instrument file: " + js.instrm_file);
    if (!vorx::file_exists(js.instrm_file)) {
      say("=> Instrument file NOT found!");
      js.job_notes.push_back("Instrument file NOT found: " + js.instrm_file);
      js.instrm_loaded = false;
      return false;
    }
    if (const int code = vorx::readable_file(js.instrm_file); code != 0) {
      const std::string why = "The instrument file " + js.instrm_file + " " + vorx::unreadable_reason(code);
      tell(js, why);
      js.instrm_loaded = false;
      return false;
    }
    if (!instrument_file_has_content(js.instrm_file)) {
      say("=> Instrument file is empty!");
      js.job_notes.push_back("The instrument file is empty: " + js.instrm_file);
      js.instrm_loaded = false;
      return false;
    }
    const laue_diffractometer_type before = js.lauediff;
    const bool loaded_before = js.instrm_loaded;
    read_instrument(js, resize);
    if (!js.instrm_loaded) {
      // Refused: the instrument in force stays, and so do its regions.
      js.job_notes.push_back(
          std::string(vorx::trim_right(error_full_laue_mod.empty() ? error_mess_laue_mod : error_full_laue_mod)));
      return false;
    }
    if (!js.generation_refused.empty()) {
      // An instrument whose resolution and band give the crystal no
      // reflections it can generate would be in force with none: the one
      // before stays, with its reflections.
      const std::string why = "The instrument file " + js.instrm_file + " is not loaded: " + js.generation_refused;
      tell(js, why);
      js.lauediff = before;
      js.instrm_loaded = loaded_before;
      js.instrm_file = file_before;
      if (resize) *resize = false;
      if (loaded_before) reflection_generation(js);
      return false;
    }
    if (js.exclr.nrect == 0 && js.exclr.ncirc == 0) {
      bool found = false;
      read_excluded_regions(js.instrm_file, js.exclr, found, std::nullopt, &js.job_notes);
      if (!found) say("=> No excluded regions found!");
    }
    return js.instrm_loaded;
  }
  return false;
}

void image_list_pass(job_state& js, const std::vector<std::string>& whole) {
  const int32_t n = job_count(js);
  bool dir_given = false;
  for (int32_t i = 1; i <= n; ++i) {
    const std::string adj = adjusted(job_line(js, i));
    if (begins(adj, "image_directory")) {
      const std::string line = vorx::cut(whole_job_line(js, whole, i), 15 + image_directory_length);
      js.image_directory = std::string(vorx::trim_both(from_column(line, 16)));
      dir_given = true;
      continue;
    }
    if (!begins(adj, "image_files")) continue;
    say("=> Reading image list");
    int32_t count = 0;
    if (!read_ok(vorx::read_list(from_column(adj, 12), {count})) || count < 0) {
      note(js, in_quotes(job_line(js, i)) + ": the number of images could not be read; no image is opened");
      count = 0;
    }
    js.dummy_image = false;
    js.image_file.clear();
    // The lines the count takes, up to the list's end line; the names they
    // give, each with the folder its line writes (none: the list's).
    struct listed {
      std::optional<std::string> folder;
      std::string name;
    };
    std::vector<listed> names;
    int32_t taken = 0;
    bool own_dir = false;
    for (int32_t k = 1; k <= count && i + k <= n; ++k) {
      const std::string line(vorx::trim_both(whole_job_line(js, whole, i + k)));
      if (begins(adjusted(line), "end_")) break;
      ++taken;
      if (line.empty()) continue;
      const std::string name = listed_file_name(line);
      const std::size_t slash = name.rfind('/');
      if (slash == std::string::npos) {
        names.push_back({std::nullopt, name});
        continue;
      }
      names.push_back({slash == 0 ? std::string("/") : name.substr(0, slash), name.substr(slash + 1)});
      if (k == 1) own_dir = true;
    }
    const int32_t named = static_cast<int32_t>(names.size());
    // Names beyond the count, where an end line shows where the list ends
    // (without one, the lines after the list are the job's own).
    int32_t beyond = 0, end_line = 0;
    for (int32_t k = i + taken + 1; k <= n && end_line == 0; ++k)
      if (begins(adjusted(job_line(js, k)), "end_image_files")) end_line = k;
    for (int32_t k = i + taken + 1; k < end_line; ++k) {
      const std::string line(vorx::trim_both(job_line(js, k)));
      if (!line.empty() && line[0] != '!') ++beyond;
    }
    if (named < count || beyond > 0)
      note(js, in_quotes(job_line(js, i)) + " announces " + std::to_string(count) + " image" + (count == 1 ? "" : "s") +
                   " and the list names " + std::to_string(named + beyond) + ": " + std::to_string(named) +
                   (named == 1 ? " is" : " are") + " opened");
    if (names.empty()) break;
    // A name without a folder is in the list's: the first line's own, else
    // the images' directory. Every image keeps the folder its line gives:
    // the list's folder is that of the first image, and an image in
    // another is named by its whole path. A list without any folder would
    // lose its first name to the folder's place.
    const std::string list_folder =
        own_dir ? *names.front().folder : dir_given ? std::string(vorx::trim_right(js.image_directory)) : std::string();
    const auto folder_of = [](const std::string& path) {
      const std::size_t slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
    };
    std::string first_folder;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const listed& l = names[k];
      // "." is the folder of the names beside the job.
      std::string folder = l.folder.value_or(list_folder);
      if (folder == "." || folder == "./") folder.clear();
      const std::string given = folder.empty() ? l.name : folder == "/" ? "/" + l.name : folder + "/" + l.name;
      const std::string path = beside_job_file(js.kxl_file, given);
      const std::string at = folder_of(path);
      if (k == 0) {
        first_folder = at;
        js.image_file = (at.empty() ? std::string(".") : at) + '\0' + l.name;
      } else if (at == first_folder) {
        js.image_file += '\0' + l.name;
      } else {
        const std::string whole_at = vorx::whole_folder(path);
        js.image_file += '\0' + (whole_at == "/" ? whole_at : whole_at + "/") + l.name;
      }
    }
    js.image_directory = first_folder.empty() ? std::string(".") : first_folder;
    return;
  }
  // No name listed: the images' directory alone, as the list always gave it.
  if (dir_given) js.image_file = std::string(vorx::trim_right(js.image_directory)) + '\0' + js.image_file;
  // The last separator goes: the kit's multiple selection ends with a name.
  if (!js.image_file.empty() && js.image_file.back() == '\0') js.image_file.back() = ' ';
  js.image_file = vorx::cut(js.image_file, image_file_length);
}

// The offsets of single images (IMAGE_OFFSETS, from line i on): each line
// is an image's number and its spindle offset, and for an image whose
// instrument stands apart its eleven detector offsets. The spindle offsets
// go with the others read; the detector offsets wait for the images.
void image_offsets_block(job_state& js, int32_t i, const std::vector<std::string>& whole) {
  const int32_t n = job_count(js);
  int32_t count = 0;
  const std::string adj = adjusted(job_line(js, i));
  if (!read_ok(vorx::read_list(from_column(adj, first_word(adj).size() + 1), {count})) || count < 0) {
    note(js, in_quotes(job_line(js, i)) + ": the number of images could not be read; no image takes offsets of "
                                         "its own");
    return;
  }
  for (int32_t k = i + 1; k <= n && k <= i + count; ++k) {
    const std::string line = whole_job_line(js, whole, k);
    if (begins(adjusted(line), "end_")) break;
    std::array<float, 13> v{};
    std::vector<vorx::ftarget> targets(v.begin(), v.end());
    std::size_t taken = 0;
    const int st = vorx::read_list(line, targets, taken);
    const bool read = (st == vorx::read_ok || (st == vorx::read_end && taken == 2)) && (taken == 2 || taken == 13) &&
                      vorx::finite_targets(std::span<const vorx::ftarget>(targets.data(), taken));
    const float image = v[0];
    // No job lists more images than its image text holds characters.
    if (!read || !(image >= 1.0f && image <= static_cast<float>(image_file_length) && image == std::trunc(image))) {
      note(js, in_quotes(line) + ": an image's offsets are its number, its spindle offset and, for an image "
                                 "that stands apart, its eleven detector offsets; the line is not taken");
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(image) - 1;
    if (js.spindle_offset.size() <= at) js.spindle_offset.resize(at + 1, 0.0f);
    js.spindle_offset[at] = v[1];
    if (taken < 13) continue;
    instrument_offsets_type own;
    for (int c = 1; c <= 11; ++c) own(c) = v[static_cast<std::size_t>(c + 1)];
    own.spindle = v[1];
    js.job_image_offsets.emplace_back(static_cast<int32_t>(image), own);
  }
}

void offsets_pass(job_state& js, const std::vector<std::string>& whole) {
  const int32_t n = job_count(js);
  js.job_image_offsets.clear();
  js.job_offsets_off = false;
  // The block is opened by its keyword where it stands, at the start of a
  // line: a file name or a comment that holds the word (a job called
  // Fe_offsets.kxl names its peak files after itself) opens nothing.
  bool any = false;
  for (int32_t i = 1; i <= n && !any; ++i) any = first_word(adjusted(job_line(js, i))) == "offsets";
  if (!any) {
    // A job saved with the offsets switched off keeps them off: the
    // offsets files beside its images would put others in force.
    for (int32_t i = 1; i <= n && !js.job_offsets_off; ++i) {
      const std::string adj = adjusted(job_line(js, i));
      js.job_offsets_off = first_word(adj) == "apply_distortions" &&
                           first_word(vorx::trim_both(from_column(adj, first_word(adj).size() + 1))) == "off";
    }
    return;
  }
  // What the block puts in force is checked before it is: offsets that
  // cannot serve the instrument leave those before as they were.
  const instrument_offsets_type off_before = js.off_set;
  const cheb_table cheb_before = js.cheb;
  const int32_t ncoeff_before = js.ncoeff;
  const bool cheb_ref_before = js.cheb_ref;
  const std::vector<float> spindles_before = js.spindle_offset;
  // The origin offsets are read as the refinement writes them: a job
  // reopened without them would stand on another origin than the one
  // refined. The spindle offset of an image comes in the IMAGE_OFFSETS
  // block; as "Set_Spindle", the set's number (that of its image) and the
  // offset, in the refinement's own job file; as "spindle", the image's
  // number and the offset, in the files of earlier writers.
  struct single { std::string_view key; int component; };
  const single singles[] = {{"dist", 1},     {"tilt_x", 2},  {"tilt_y", 3},   {"tilt_z", 4},  {"gamma_c", 5},
                            {"nu_c", 6},     {"rod_x", 7},   {"rod_y", 8},    {"rod_z", 9},   {"orig_x", 10},
                            {"orig_z", 11},  {"m_tilt", 22}, {"m_twist", 23}, {"m_bulge", 24}, {"m_cross", 25}};
  for (int32_t i = 1; i <= n; ++i) {
    const std::string adj = adjusted(job_line(js, i));
    const std::string key = first_word(std::string_view(adj).substr(0, std::min<std::size_t>(adj.size(), 15)));
    const std::string_view rest = from_column(adj, key.size() + 1);
    bool good = true;
    bool known = false;
    if (first_word(adj) == "image_offsets") {
      image_offsets_block(js, i, whole);
      continue;
    }
    for (const single& s : singles) {
      if (key != s.key) continue;
      known = true;
      float v = 0.0f;
      good = read_numbers(rest, {v});
      if (good) js.off_set(s.component) = v;
    }
    // "Set_Spindle" is the refinement's own job file's line of a set: its
    // number (that of its image there) and its offset.
    if (!known && (key == "spindle" || key == "set_spindle")) {
      known = true;
      float image = 0.0f, v = 0.0f;
      if (read_numbers(rest, {image, v})) {
        const float whole_number = std::trunc(image);
        // No job lists more images than its image text holds characters.
        if (whole_number >= 1.0f && whole_number <= static_cast<float>(image_file_length) && whole_number == image) {
          const std::size_t at = static_cast<std::size_t>(whole_number) - 1;
          if (js.spindle_offset.size() <= at) js.spindle_offset.resize(at + 1, 0.0f);
          js.spindle_offset[at] = v;
        } else {
          note(js, in_quotes(job_line(js, i)) + ": no image of the job has the number " + std::string(vorx::trim_both(
                                                   vorx::fmt("(g12.5)", {image}))) + "; the spindle offset is not taken");
        }
      } else if (key == "spindle") {
        float v1 = 0.0f;
        good = read_numbers(rest, {v1});
        if (good) js.off_set(12) = v1;
      } else {
        good = false;
      }
    }
    if (!known) {
      if (key == "local_rodx" || key == "local_rody" || key == "local_rodz") {
        int32_t set = 0;
        float v = 0.0f;
        good = read_numbers(rest, {set, v});
        const int comp = 7 + (key.back() - 'x');
        if (good && std::fabs(v) > 1.0e-5f && std::fabs(js.off_set(comp)) < 1.0e-5f) js.off_set(comp) = v;
      } else if (key == "cell") {
        std::array<float, 6> c{};
        good = read_numbers(rest, {c[0], c[1], c[2], c[3], c[4], c[5]});
        if (good)
          for (int k = 0; k < 6; ++k) js.off_set(13 + k) = c[static_cast<std::size_t>(k)];
      } else if (key == "orient") {
        std::array<float, 3> o{};
        good = read_numbers(rest, {o[0], o[1], o[2]});
        if (good)
          for (int k = 0; k < 3; ++k) js.off_set(19 + k) = o[static_cast<std::size_t>(k)];
      } else if (key == "chebychev") {
        int32_t nc = 0;
        good = read_ok(vorx::read_list(rest, {nc})) && i + 2 <= n;
        if (good) {
          nc = std::clamp(nc, 0, max_cheb_coeff);
          cheb_table t = js.cheb;
          for (int s = 0; s < 2 && good; ++s) {
            std::vector<vorx::ftarget> targets;
            for (int k = 0; k < nc; ++k) targets.emplace_back(t[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)]);
            good = read_ok(vorx::read_list(job_line(js, i + 1 + s), targets)) && vorx::finite_targets(targets);
          }
          if (good) {
            js.cheb = t;
            js.ncoeff = nc;
            // Coefficients other than zero are a correction in force, as
            // the refinement that wrote them had it.
            float sum = 0.0f;
            for (const auto& series : t)
              for (int k = 0; k < nc; ++k) sum += std::fabs(series[static_cast<std::size_t>(k)]);
            if (sum > 1.0e-6f) js.cheb_ref = true;
          }
          i += 2;
        }
      }
    }
    if (!good) {
      // The block ends at its first unreadable value; what came before stays.
      note(js, in_quotes(job_line(js, i)) + ": the offsets could not be read as numbers; the offsets stop before "
                                         "this line");
      break;
    }
  }
  // The cell components are the crystal's own cell line, already checked.
  instrument_offsets_type detector = js.off_set;
  for (int k = 13; k <= 18; ++k) detector(k) = 0.0f;
  if (const std::string why = offsets_fault(js.lauediff, detector, js.ncoeff, js.cheb); !why.empty()) {
    note(js, "The job's offsets are not put in force: " + why);
    js.off_set = off_before;
    js.cheb = cheb_before;
    js.ncoeff = ncoeff_before;
    js.cheb_ref = cheb_ref_before;
    js.spindle_offset = spindles_before;
    js.job_image_offsets.clear();
    return;
  }
  for (std::size_t at = 0; at < js.spindle_offset.size(); ++at) {
    instrument_offsets_type one;
    one.spindle = js.spindle_offset[at];
    if (const std::string why = offsets_fault(js.lauediff, one, 0, js.cheb); !why.empty()) {
      note(js, "The job's spindle offset of image " + std::to_string(at + 1) + " is not put in force: " + why);
      js.spindle_offset[at] = 0.0f;
    }
  }
  std::erase_if(js.job_image_offsets, [&js](const std::pair<int32_t, instrument_offsets_type>& own) {
    const std::string why = offsets_fault(js.lauediff, own.second, 0, js.cheb);
    if (!why.empty())
      note(js, "The job's offsets of image " + std::to_string(own.first) + " are not put in force: " + why +
                   "; it takes the job's offsets of every image");
    return !why.empty();
  });
  js.apply_offsets = true;
  // The offsets are the detector's, whether or not the job gives an
  // orientation; only a known one is put at the setting of the job's peaks.
  if (!js.orient_known) return;
  orientation_update u;
  u.setting = js.peaks_setting;
  u.u_angles = js.curr_u_angles;
  update_orientation(js, u);
  js.orient_known = true;
  js.init_orient_given = true;
}

}  // namespace

std::string listed_file_name(std::string_view line, std::string* rest) {
  std::string_view text = vorx::trim_both(line);
  if (const std::size_t bang = text.find(" !"); bang != std::string_view::npos) text = vorx::trim_both(text.substr(0, bang));
  // A word that is numbers (one, or several joined by commas) is a value.
  const auto is_numbers = [](std::string_view w) {
    if (w.empty()) return false;
    for (std::size_t at = 0; at <= w.size();) {
      const std::size_t comma = std::min(w.find(',', at), w.size());
      const std::string_view part = w.substr(at, comma - at);
      double v = 0.0;
      const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
      if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return false;
      at = comma + 1;
    }
    return true;
  };
  std::size_t name_end = text.size();
  // The values stand after the name: at most the three conditions.
  for (int k = 0; k < 3; ++k) {
    const std::size_t blank = text.find_last_of(' ', name_end == 0 ? 0 : name_end - 1);
    if (blank == std::string_view::npos || blank == 0) break;
    const std::string_view word = text.substr(blank + 1, name_end - blank - 1);
    if (!is_numbers(vorx::trim_both(word))) break;
    name_end = text.find_last_not_of(' ', blank);
    name_end = name_end == std::string_view::npos ? 0 : name_end + 1;
  }
  if (rest) *rest = std::string(text.substr(name_end));
  return std::string(text.substr(0, name_end));
}

std::vector<std::string> whole_file_lines(std::string_view file) {
  std::vector<std::string> lines;
  std::ifstream in(std::string(vorx::trim_right(file)), std::ios::binary);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (lines.empty() && l.rfind("\xEF\xBB\xBF", 0) == 0) l.erase(0, 3);
    lines.push_back(std::move(l));
  }
  return lines;
}

std::string whole_line(std::string_view kept, const std::vector<std::string>& whole, int32_t i) {
  if (i < 1 || static_cast<std::size_t>(i) > whole.size()) return std::string(kept);
  const std::string& w = whole[static_cast<std::size_t>(i - 1)];
  const std::string_view head = vorx::trim_right(kept);
  // Only a line the reader cut: one it kept whole stays as it was kept.
  if (vorx::trim_right(w).size() <= kept.size() || w.compare(0, head.size(), head) != 0) return std::string(kept);
  return w;
}

std::string beside_job_file(std::string_view kxl_file, std::string_view name) {
  const std::string given(name);
  if (given.empty() || given[0] == '/') return given;
  const std::string_view job = vorx::trim_right(kxl_file);
  const std::size_t slash = job.rfind('/');
  if (slash == std::string_view::npos) return given;
  const std::string beside = std::string(job.substr(0, slash + 1)) + given;
  return vorx::file_exists(beside) || !vorx::file_exists(given) ? beside : given;
}

bool instrument_file_has_content(const std::string& name) {
  // A device would be read for ever (/dev/zero is one endless line).
  if (vorx::readable_file(name) != 0) return false;
  std::ifstream in(std::string(vorx::trim_right(name)));
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t at = line.find_first_not_of(" \t\r");
    if (at != std::string::npos && line[at] != '!' && line[at] != '#') return true;
  }
  return false;
}

namespace {

// The crystal part of the job file kxl_file into the job's crystal: true
// when a cell and a space group were read; the reason in job_notes when not.
bool read_job_crystal(job_state& js) {
  // A folder exists too, yet holds no job: said so, rather than as a file
  // that contains nothing; a device would be read without end.
  if (const int code = vorx::readable_file(js.kxl_file); code != 0) {
    const std::string name(vorx::trim_right(js.kxl_file));
    const std::string why = code == EISDIR ? name + " is a folder, not a job file"
                                           : "The job file " + name + " " + vorx::unreadable_reason(code);
    tell(js, why);
    return false;
  }
  js.fich_kxl = vorx::file_list_type{};
  vorx::readn_set_xtal_structure_split(js.kxl_file, js.cell, js.spg, js.a, "KXL", std::nullopt, nullptr, &js.fich_kxl);
  // The structure reader refuses a cell outside what every structure
  // reader takes (lengths from 0.01 to 100000 A, angles closing a cell),
  // with the same reason.
  if (vorx::err_form) {
    tell(js, of_the_job(js, vorx::err_form_mess));
    return false;
  }
  // A space-group text that names no group leaves a group without
  // operators: the crystal is not loaded, whatever the reader reported.
  if (js.spg.multiplicity < 1) {
    tell(js, of_the_job(js, vorx::err_symm_mess));
    return false;
  }
  // What the reader took leniently (an atom line that does not read, left
  // out) is said with the job's other notes.
  if (vorx::warn_form) {
    // Several notes of one reading are joined by ";".
    std::string_view rest = vorx::warn_form_mess;
    while (!rest.empty()) {
      const std::size_t at = std::min(rest.find(';'), rest.size());
      if (const std::string_view one = rest.substr(0, at); !vorx::trim_both(one).empty()) tell(js, of_the_job(js, one));
      rest.remove_prefix(std::min(at + 1, rest.size()));
    }
  }
  return true;
}

}  // namespace

job_file_check check_job_file(std::string_view kxl_file) {
  job_file_check c;
  job_state trial;
  trial.kxl_file = std::string(vorx::trim_right(kxl_file));
  c.found = vorx::file_exists(trial.kxl_file);
  if (c.found) c.opens = read_job_crystal(trial);
  c.notes = std::move(trial.job_notes);
  return c;
}

void read_kxl_file(job_state& js, bool& ok, bool read_instr, bool* resize, bool reload) {
  say("");
  say("Start reading a KXL file --------------------------------------");
  say("=> File opened as KXL: " + std::string(vorx::trim_right(js.kxl_file)));
  say("");
  js.job_notes.clear();
  ok = vorx::file_exists(js.kxl_file);
  if (!ok) return;

  // The job code is the base name without its extension: a dot in a
  // directory of the path is no extension.
  {
    const std::string_view name = vorx::trim_right(js.kxl_file);
    const std::size_t slash = name.rfind('/');
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(0, dot);
    js.filecod = std::string(base);
  }

  if (!read_job_crystal(js)) {
    js.cell_loaded = false;
    return;
  }
  js.cell_loaded = true;
  js.struc_fact_new = true;
  repeated_line_notes(js);
  const std::optional<int32_t> log = open_log(js);

  js.bl = js.cell.BL_M;
  js.bl_inv = js.cell.BL_Minv;
  js.curr_u_angles = {};
  orientation_update standard;
  standard.u_angles = js.curr_u_angles;
  update_orientation(js, standard);
  orientation_pass(js);
  say("");
  say("         Current UB-Matrix    ");
  for (int i = 0; i < 3; ++i)
    say(vorx::fmt("(3f10.5)", {js.current_ub.m(i, 0), js.current_ub.m(i, 1), js.current_ub.m(i, 2)}));

  simulation_parameters_pass(js);
  peak_search_pass(js);
  twin_pass(js, log);
  kvec_pass(js, log);
  excluded_regions_pass(js);
  // Read once for the passes that take paths from the job's lines.
  const std::vector<std::string> whole = whole_lines(js);
  const bool instrument_read = read_instr && instrument_pass(js, whole, resize);
  // The generation's refusal is the job's to tell, whichever call made it.
  const auto note_refusal = [&js] {
    if (js.instrm_loaded && !js.generation_refused.empty()) js.job_notes.push_back(js.generation_refused);
  };
  // The log's writes so far: a fault goes into the box of the opening.
  const auto note_log = [&js] {
    if (const auto fault = job_log_fault(js)) js.job_notes.push_back(fault->message() + std::string(log_goes_on));
  };
  if (reload) {
    reflection_generation(js);
    note_refusal();
    note_log();
    return;
  }
  image_list_pass(js, whole);
  if (js.instrm_loaded && !instrument_read) reflection_generation(js);
  note_refusal();
  if (js.orient_known) load_job_peaks(js);
  offsets_pass(js, whole);
  note_log();
}

std::optional<vorx::file_write_status> job_log_fault(job_state& js) {
  if (js.i_sf == vorx::stdout_unit || !vorx::unit_is_open(js.i_sf)) return std::nullopt;
  // (The listing of a large list is still being written behind: asked
  // again after the next command.)
  const int st = vorx::unit_fault(js.i_sf);
  if (st == 0) return std::nullopt;
  // A log that lost a write is not written on: the session goes on without
  // it rather than tell the same fault after every command.
  const std::string name = vorx::unit_file_name(js.i_sf);
  [[maybe_unused]] const int closed = vorx::close_unit(js.i_sf);
  return log_status(name, st);
}

std::string_view job_log_goes_on() { return vorx::trim_both(log_goes_on); }

}  // namespace tessaryne
