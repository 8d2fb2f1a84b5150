// The refinement's reading of a job file. Lines are compared in lower case
// and left-adjusted over their whole length; names are taken as written.
#include <algorithm>
#include <string>
#include <vector>

#include "laue/job_files/refinement_job_reading.hpp"

#include "laue/job_files/job_files.hpp"
#include "peaks/excluded_regions.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

// Turns one job file into a crystal, a diffractometer and, on request, a list of image or peak
// files with search and indexing conditions for each. read_laue_kxl_file works in a fixed order:
// cell and space group, title, instrument file with its excluded regions, orientation, the first
// list it meets, then a second pass over the lines for the condition keywords, which needs the
// length of that list. Null pointers in laue_kxl_outputs mark what the caller does not want.
// Failures go through fail into the shared error_laue_utilities and its message.
void say(std::string_view line) { vorx::put_line(std::nullopt, line); }

// Records the failure for the caller and echoes it, but stops nothing: the code that calls it must
// return or break itself. A later call replaces the message of an earlier one.
[[gnu::cold]] void fail(std::string_view why) {
  error_laue_utilities = true;
  error_mess_laue_utilities = vorx::cut(why, 512);
  say(error_mess_laue_utilities);
}

// Strips leading blanks and lowers the case, so that a keyword can be tested from position 0
// however far it is indented. Tabs are not skipped, and a blank line gives an empty string.
std::string adjusted(std::string_view line) {
  const std::size_t b = line.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : vorx::l_case(line.substr(b));
}

std::string left(std::string_view line) {
  const std::size_t b = line.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(vorx::trim_right(line.substr(b)));
}

std::string first_word(std::string_view s) { return std::string(s.substr(0, s.find(' '))); }

std::string_view after_word(std::string_view s) {
  const std::size_t e = s.find(' ');
  return e == std::string_view::npos ? std::string_view() : s.substr(e);
}

bool read_ok(int status) { return status == vorx::read_ok; }

// Min.Dist, Min.Slope, Min.Area after a file name; 12, 2, 8 when absent.
void name_conditions(std::string_view rest, peak_search_conditions_type& c) {
  // Read into locals so that the three values are taken together or not at all: a failed read
  // gives 12, 2, 8 and no mixture. Slots 3 to 5 keep what the record holds.
  int32_t d = 0, s = 0, a = 0;
  if (read_ok(vorx::read_list(rest, {d, s, a}))) {
    c.v[0] = d;
    c.v[1] = s;
    c.v[2] = a;
  } else {
    c.v[0] = 12;
    c.v[1] = 2;
    c.v[2] = 8;
  }
}

// Reads all twelve items into a copy and hands it over only when the read succeeds, so a bad line
// leaves c with the conditions it had.
bool read_indexing(std::string_view line, indexing_conditions_type& c) {
  indexing_conditions_type t;
  const bool ok = read_ok(vorx::read_list(line, {t.ang_type, t.coprime, t.nmax_ref, t.nmax_sol, t.norient, t.maxind,
                                                 t.exhaust, t.angtol, t.dmmtol, t.ang_min, t.ang_max, t.strict}));
  if (ok) {
    t.ang_type = vorx::cut(t.ang_type, 3);
    c = t;
  }
  return ok;
}

}  // namespace

// Returns nothing: a failure shows in error_laue_utilities, which the caller has to clear
// beforehand to tell a new failure from an old one. After an early return the outputs of later
// steps hold their reset values or what was passed in.
void read_laue_kxl_file(std::string_view file_name, std::string& title, vorx::cell_type& cell,
                        vorx::space_group_type& spg, laue_diffractometer_type& instrument, std::string& instrm_file,
                        const laue_kxl_outputs& out) {
  spg = vorx::space_group_type{};
  instrument = laue_diffractometer_type{};
  init_laue_instrm(instrument);
  if (out.adjust_spindle) *out.adjust_spindle = false;
  if (out.image_files) *out.image_files = image_file_names{};
  if (out.peak_files) *out.peak_files = peaks_file_names{};
  if (out.peak_conditions) out.peak_conditions->clear();
  if (out.index_conditions) out.index_conditions->clear();
  if (out.instrument_read) *out.instrument_read = false;
  const std::string fname(vorx::trim_right(file_name));

  vorx::file_list_type list;
  // With atoms wanted, one call reads cell, group and atoms and hands back the lines as well;
  // without them the lines are loaded first, and the cell and the group symbol are taken from them
  // in turn. Both branches must leave list filled, since the steps below work on it.
  if (out.atoms) {
    vorx::readn_set_xtal_structure_split(fname, cell, spg, *out.atoms, "KXL", std::nullopt, nullptr, &list);
    if (vorx::err_form) {
      say(vorx::trim_right(vorx::err_form_mess));
      fail(" From Read_File_Spg: " + std::string(vorx::trim_right(vorx::err_form_mess)));
      return;
    }
    // A space-group text that names no group leaves a group without
    // operators, whatever the structure reader reported.
    if (spg.multiplicity < 1) {
      say(vorx::trim_right(vorx::err_symm_mess));
      fail(" From Read_File_Spg: " + std::string(vorx::trim_right(vorx::err_symm_mess)));
      return;
    }
  } else {
    vorx::file_to_filelist(fname, list);
    const int32_t n = list.line_count;
    vorx::read_file_cellt(list.lines, 1, n, cell);
    if (vorx::err_form) {
      say(vorx::trim_right(vorx::err_form_mess));
      fail(" From Read_File_Cell: " + std::string(vorx::trim_right(vorx::err_form_mess)));
      return;
    }
    std::string symbol;
    vorx::read_file_spg(list.lines, 1, n, symbol);
    if (vorx::err_form) {
      say(vorx::trim_right(vorx::err_form_mess));
      fail(" From Read_File_Spg: " + std::string(vorx::trim_right(vorx::err_form_mess)));
      return;
    }
    vorx::set_spacegroup(symbol, spg);
    if (vorx::err_symm) {
      say(vorx::trim_right(vorx::err_symm_mess));
      fail(" From Read_File_Spg: " + std::string(vorx::trim_right(vorx::err_symm_mess)));
      return;
    }
  }
  const int32_t n = std::min<int32_t>(list.line_count, static_cast<int32_t>(list.lines.size()));
  std::vector<std::string> adj(static_cast<std::size_t>(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) adj[static_cast<std::size_t>(i)] = adjusted(list.lines[static_cast<std::size_t>(i)]);
  // line, low and named take the same 1-based number: the first gives the text as kept, the second
  // serves to match keywords, the third to take file names.
  const auto line = [&](int32_t i) -> const std::string& { return list.lines[static_cast<std::size_t>(i - 1)]; };
  const auto low = [&](int32_t i) -> const std::string& { return adj[static_cast<std::size_t>(i - 1)]; };
  // The lines that name a file or a folder, whole: a path cut at the
  // columns kept names another, which the run's result files would name.
  const std::vector<std::string> whole = whole_file_lines(fname);
  const auto named = [&](int32_t i) { return whole_line(line(i), whole, i); };

  title.clear();
  for (int32_t i = 1; i <= n; ++i)
    if (low(i).starts_with("title")) {
      // Cut from the raw line to keep the case: "TITLE Run A" gives " Run A", leading blank
      // included. The first title line wins, and a job without one has an empty title.
      title = line(i).size() > 5 ? std::string(vorx::trim_right(line(i).substr(5))) : std::string();
      break;
    }
  const std::optional<int32_t> lun = out.lun;
  if (lun) {
    vorx::put_line(*lun, "");
    vorx::put_line(*lun, " => TITLE of the job: " + title);
    vorx::put_line(*lun, "");
    vorx::write_crystal_cell(cell, *lun);
    vorx::write_spacegroup(spg, *lun);
    if (out.atoms && out.atoms->natoms > 0) vorx::write_atom_list(*out.atoms, std::nullopt, *lun);
  }

  int32_t instr_line = 0;
  for (int32_t i = 1; i <= n && instr_line == 0; ++i)
    if (low(i).starts_with("instr")) instr_line = i;
  if (instr_line == 0) {
    fail(" => No instrument filename found in: " + fname);
    return;
  }
  {
    const std::string l = named(instr_line);
    const std::size_t b = l.find(' ');
    instrm_file = b == std::string::npos ? std::string() : std::string(vorx::trim_both(std::string_view(l).substr(b + 1)));
  }
  say(" => Instrument file: " + instrm_file);
  if (!vorx::file_exists(instrm_file)) {
    fail(" => The instrument file: " + instrm_file + "  doesn't exist!");
    return;
  }
  read_laue_instrm(instrm_file, instrument);
  if (error_laue_mod) {
    fail(" => Error!: " + std::string(vorx::trim_right(error_mess_laue_mod)));
    return;
  }
  if (lun) {
    for (int k = 0; k < 3; ++k) vorx::put_line(*lun, "");
    vorx::put_line(*lun, " => Information about the Laue Diffractometer read in the file: " + instrm_file);
    write_laue_instrm(instrument, *lun);
  }
  if (out.exclr) {
    bool found = false;
    // The regions come from the instrument file, not from the job file. found starts false, and a
    // reader that leaves it so counts as a failure.
    read_excluded_regions(instrm_file, *out.exclr, found, lun);
    if (!found) {
      fail(" => Error reading the excluded regions ... in " + instrm_file);
      return;
    }
  }
  // Set before the orientation and the lists, so a failure further down, such as a job without a
  // list, leaves it true and the caller can tell that the crystal and the instrument were read.
  if (out.instrument_read) *out.instrument_read = true;
  if (out.orientation) {
    job_orientation_type& o = *out.orientation;
    o.given = false;
    for (int32_t i = 1; i <= n; ++i) {
      if (!low(i).starts_with("orient")) continue;
      const std::string_view rest = low(i).size() > 6 ? std::string_view(low(i)).substr(6) : std::string_view();
      std::array<float, 3> a{};
      // Read into a local array: on failure the angles stay as the caller passed them and given
      // stays false. Only the first such line is tried.
      if (read_ok(vorx::read_list(rest, {a[0], a[1], a[2]}))) {
        o.angles = a;
        o.given = true;
      }
      break;
    }
    if (lun) {
      vorx::put_line(*lun, "");
      vorx::put_line(*lun, vorx::fmt("(a,3f10.4)", {" => ORIENTATION U-Matrix (Phi_x,Phi_y,Phi_z): ", o.angles[0],
                                                     o.angles[1], o.angles[2]}));
      vorx::put_line(*lun, "");
    }
  }
  if (!out.image_files && !out.peak_files) return;

  std::string directory;
  bool images_read = false, peaks_read = false;
  std::vector<std::string> names;
  std::vector<peak_search_conditions_type> conds;
  // Stops after the first list taken, so an image_directory or adjust_spindle line counts only
  // when it stands above that list.
  for (int32_t i = 1; i <= n && !images_read && !peaks_read; ++i) {
    const std::string key = first_word(low(i));
    if (key == "image_directory") {
      const std::string l = named(i);
      // The first underscore is the one inside the keyword: in an unindented "IMAGE_DIRECTORY
      // /data" it is at index 5, and 5 + 10 = 15 is the blank before the folder. Counting from the
      // underscore keeps this right for an indented line.
      const std::size_t u = l.find('_');
      directory =
          u == std::string::npos || u + 10 >= l.size() ? std::string() : left(std::string_view(l).substr(u + 10));
      // Handed back at once: a list may never follow (a refinement job
      // ends its lists at its peaks file).
      if (out.image_files) out.image_files->directory = directory;
    } else if (key == "adjust_spindle") {
      if (out.adjust_spindle) *out.adjust_spindle = true;
    } else if (key == "peaks_file") {
      // The singular word ends the search without an error; a directory or adjust_spindle found
      // above it has already been handed out.
      return;
    } else if ((key == "image_files" && out.image_files) ||
               ((key == "peaks_files" || key == "intensity_files") && out.peak_files)) {
      const bool images = key == "image_files";
      int32_t count = 0;
      if (!read_ok(vorx::read_list(after_word(low(i)), {count}))) {
        if (!images) {
          fail(" => Error reading the number of peak/intensity files to load ");
          return;
        }
        // An image list may leave out its number: the lines that are not blank are then counted up
        // to end_image_files, which has to be there. A peak list must give its number.
        count = 0;
        bool ended = false;
        for (int32_t k = i + 1; k <= n; ++k) {
          const std::string t(vorx::trim_both(low(k)));
          if (t == "end_image_files") {
            ended = true;
            break;
          }
          if (!t.empty()) ++count;
        }
        if (!ended) {
          fail(" => Error determining the number of images to load ");
          return;
        }
      }
      count = std::max(count, 0);
      // Blank lines are skipped and not counted, as in the count above. Fewer names than announced
      // may be found when the job file or an end_ line closes the list; later steps go by the size
      // of names, not by count.
      for (int32_t k = i + 1; k <= n && static_cast<int32_t>(names.size()) < count; ++k) {
        const std::string l = left(named(k));
        if (l.empty()) continue;
        // A name with blanks is the list's whole line, less its conditions.
        std::string rest;
        std::string name = listed_file_name(l, &rest);
        if (images) {
          const std::size_t slash = name.rfind('/');
          if (slash != std::string::npos) {
            // Image names are stored without their folder. With no directory line,
            // "/data/run1/a.tif" sets the directory to "/data/run1" and leaves "a.tif"; a
            // directory already known is kept.
            if (directory.empty()) directory = name.substr(0, slash);
            name = name.substr(slash + 1);
          }
        }
        const bool end_line = low(k).starts_with("end_");
        if (end_line) break;
        peak_search_conditions_type c;
        name_conditions(rest, c);
        names.push_back(name);
        conds.push_back(c);
      }
      (images ? images_read : peaks_read) = true;
    }
  }
  if (!images_read && !peaks_read) {
    fail(" => No image or peak file names found in: " + fname);
    return;
  }
  const auto m = static_cast<int32_t>(names.size());
  if (images_read) {
    out.image_files->n = m;
    out.image_files->directory = directory;
    out.image_files->names = names;
  } else {
    out.peak_files->n = m;
    out.peak_files->names = names;
  }
  if (out.peak_conditions) *out.peak_conditions = conds;
  if (out.index_conditions) out.index_conditions->assign(static_cast<std::size_t>(m), indexing_conditions_type{});
  if (lun) {
    for (int k = 0; k < 3; ++k) vorx::put_line(*lun, "");
    if (images_read) {
      vorx::put_line(*lun, vorx::fmt("(a,i4)", {" => Number of Laue Images to be treated: ", m}));
      if (!directory.empty()) vorx::put_line(*lun, " => Directory of the Laue Images: " + directory);
      if (m > 0) {
        vorx::put_line(*lun, " => File names of the Laue Images: ");
        say(" => File names of the Laue Images: ");
      }
    } else {
      vorx::put_line(*lun, vorx::fmt("(a,i4)", {" => Number of Peak/Intensity Files to be treated: ", m}));
      vorx::put_line(*lun, " => File names of the peak/Intensity files: ");
      say(" => File names of the peak/Intensity files: ");
    }
    for (const std::string& name : names) {
      vorx::put_line(*lun, std::string(20, ' ') + name);
      say(std::string(20, ' ') + name);
    }
  }

  // The keywords below start from pc[0] and ic[0], which do not exist when m is zero.
  if (!out.peak_conditions || !out.index_conditions || m == 0) return;
  auto& pc = *out.peak_conditions;
  auto& ic = *out.index_conditions;
  bool threshold = false, indexing = false;
  // The next line that holds data: not blank, no comment mark in column 1.
  const auto next_data = [&](int32_t& i) {
    // Steps i before looking, so the keyword's own line is not returned. At the end of the job i
    // is left at n + 1, one past the last line that may be read.
    for (++i; i <= n; ++i) {
      const std::string& l = line(i);
      if (vorx::len_trim(l) == 0 || l[0] == '!' || l[0] == '#') continue;
      return true;
    }
    return false;
  };
  const peak_search_conditions_type zq_default{{5, 0, 9, 3, 15, 40}};
  for (int32_t i = 1; i <= n; ++i) {
    const std::string key = vorx::cut(low(i), 13);
    const std::string_view rest = low(i).size() > 13 ? std::string_view(low(i)).substr(13) : std::string_view();
    if (key == "peak_find_zq" || key == "peak_find_th") {
      peak_search_conditions_type c = pc[0];
      int32_t cut = 0, block = 0, area = 0, dist = 0;
      // The line gives cut-off, block, area and distance, but the slots begin with the distance:
      // 15 40 9 5 puts 5 in slot 0, 9 in slot 2, 15 in slot 4 and 40 in slot 5. An unreadable line
      // takes the defaults and is no error.
      if (read_ok(vorx::read_list(rest, {cut, block, area, dist})))
        c.v = {dist, c.v[1], area, c.v[3], cut, block};
      else
        c = zq_default;
      std::fill(pc.begin(), pc.end(), c);
      threshold = true;
    } else if (key == "peak_find_kob") {
      peak_search_conditions_type c = pc[0];
      int32_t dist = 0, slope = 0, area = 0;
      if (read_ok(vorx::read_list(rest, {dist, slope, area})))
        c.v = {dist, slope, area, c.v[3], c.v[4], c.v[5]};
      else
        c = peak_search_conditions_type{};
      std::fill(pc.begin(), pc.end(), c);
    } else if (key == "glb_indexing") {
      // A copy of the line number, so the scan goes on from the keyword line and meets the data
      // line again as an ordinary line.
      int32_t at = i;
      if (!next_data(at) || !read_indexing(line(at), ic[0])) {
        fail(" => Error reading 'indexing' conditions in " + fname);
        if (at <= n) say(" => Line read: " + std::string(vorx::trim_right(line(at))));
        break;
      }
      indexing = true;
    } else if (key == "peakfind") {
      // One data line per file in list order, moving i itself so that the data is not scanned for
      // keywords. m is tested first, so the line after the last file's is not used up; with too
      // few lines the remaining files keep what they had.
      for (int32_t k = 0; k < m && next_data(i); ++k) {
        peak_search_conditions_type c = zq_default;
        int32_t cut = 0, block = 0, area = 0, dist = 0;
        if (read_ok(vorx::read_list(line(i), {cut, block, area, dist}))) {
          c.v[4] = cut;
          c.v[5] = block;
          c.v[2] = area;
          c.v[0] = dist;
        } else {
          // A bad line still uses up its place: this file gets the defaults and the next data line
          // goes to the next file.
          fail(" => Error reading 'peakfind' threshold in : " + fname);
          say(" => Line read: " + std::string(vorx::trim_right(line(i))));
        }
        pc[static_cast<std::size_t>(k)] = c;
      }
      threshold = true;
    } else if (key == "indexing") {
      for (int32_t k = 0; k < m && next_data(i); ++k) {
        if (!read_indexing(line(i), ic[static_cast<std::size_t>(k)])) {
          fail(" => Error reading 'indexing' conditions in " + fname);
          say(" => Line read: " + std::string(vorx::trim_right(line(i))));
        }
      }
      indexing = true;
    }
  }
  if (!lun) return;
  // Zero for peak files: the headings below are written, but no line per file.
  const int32_t nimg = images_read ? m : 0;
  const auto prefix = [&](int32_t k) {
    return " => Conditions for Laue Image: " + names[static_cast<std::size_t>(k - 1)] + " # " + vorx::write_i(k, 3) +
           ": ";
  };
  vorx::put_line(*lun, "");
  if (threshold) {
    vorx::put_line(*lun, " => SNAIL (Peak_Find_Threshold, T.Vennard) algorithm will be used (CutOff, BlockSize, area, d_min): ");
    for (int32_t k = 1; k <= nimg; ++k) {
      const auto& v = pc[static_cast<std::size_t>(k - 1)].v;
      vorx::put_line(*lun, prefix(k) + vorx::fmt("(4i4)", {v[4], v[5], v[2], v[0]}));
    }
  } else {
    vorx::put_line(*lun, " => Peak_Find (KOB) algorithm will be used (d_min, slope, area): ");
    for (int32_t k = 1; k <= nimg; ++k) {
      const auto& v = pc[static_cast<std::size_t>(k - 1)].v;
      vorx::put_line(*lun, prefix(k) + vorx::fmt("(3i4)", {v[0], v[1], v[2]}));
    }
  }
  if (indexing) {
    vorx::put_line(*lun, "");
    vorx::put_line(*lun, " => Conditions for indexing: ");
    vorx::put_line(*lun, " => List of items: Ang_Type, coprime,  nmax_ref, nmax_sol, norient, maxind, exhaust, angtol,  dmmtol, ang_min, ang_max ");
    for (int32_t k = 1; k <= nimg; ++k) {
      const auto& c = ic[static_cast<std::size_t>(k - 1)];
      vorx::put_line(*lun, prefix(k) + vorx::fmt("(a,l7,5i4,4f8.3,l7)", {c.ang_type, c.coprime, c.nmax_ref, c.nmax_sol,
                                                                          c.norient, c.maxind, c.exhaust, c.angtol,
                                                                          c.dmmtol, c.ang_min, c.ang_max, c.strict}));
    }
  }
}

}  // namespace tessaryne
