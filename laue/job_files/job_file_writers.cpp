// Job files written from the current state: a job for the application or
// the sibling orienting program, with the orient peaks file of each image,
// and the job that drives the refinement.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "laue/job/instrument_in_force.hpp"
#include "laue/job_files/job_files.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "peaks/excluded_regions.hpp"
#include "peaks/peak_search.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

void say(std::string_view line) { vorx::put_line(std::nullopt, line); }

// The name without its extension. Whole: a name cut at 80 characters, as
// the writers' work texts once held it, names another file, and two images
// of one long stem would write one file.
std::string without_extension(std::string_view name) { return vorx::file_stem(name); }

// A count or a number in a field of width w, wider where it does not fit:
// asterisks would give a count no reader takes.
std::string count_field(int32_t n, int w) {
  return vorx::write_i(n, std::max(w, static_cast<int>(std::to_string(n).size()) + 1));
}

// The folder a file written beside the job goes to ("" for the working
// folder, where the job is named without one).
std::string folder_of_job(std::string_view kxl_name) {
  const std::string job(vorx::trim_right(kxl_name));
  const std::size_t slash = job.rfind('/');
  return slash == std::string::npos ? std::string() : job.substr(0, slash + 1);
}

// The template whole, and the name made whole: a template or a name cut
// to the columns of the dialog's text names other images.
std::string generated_name(const std::string& templ, int32_t j) {
  const std::size_t p = templ.rfind('.');
  const std::string before = p == std::string::npos ? templ : templ.substr(0, p);
  const std::string after = p == std::string::npos ? std::string() : templ.substr(p);
  return vorx::pack_string(before + vorx::write_i(j, 5) + after);
}

// The peaks of image i in the layout of the indexed peaks, every peak in
// the unindexed file beside it in the list's order (the job reader takes
// them as the list was): a set that names the image at its setting, with
// no indexed row.
// The millimetres are those of the instrument the job names, through which
// its reading puts the peaks back on their pixels.
std::vector<vorx::file_write_status> write_image_peaks_file(const job_state& js, int32_t i, const std::string& path,
                                                            const laue_diffractometer_type& named) {
  const std::string image(vorx::trim_right(js.file_im(i)));
  peak_set_setting at;
  at.spindle_offset = spindle_offset_in_force(js, i);
  at.motors = setting_in_force(js, i);
  at.motors.spindle = js.img_spdl(i);
  // The two files go together: neither is left without the other.
  vorx::whole_file_writer main_file = create_text_file(path);
  if (!main_file.is_open()) return {main_file.status()};
  vorx::whole_file_writer companion = create_text_file(unindexed_companion(path));
  if (!companion.is_open()) return {companion.status()};
  vorx::write_record(main_file.unit(), "NUMBER OF DATA SETS:  1");
  write_indexed_peak_set(main_file.unit(), image, at, laue_ref_list_type{}, 0.0f);
  laue_ref_list_type spots = spots_of_peaks(named, js.peak_list(i), 0);
  for (laue_ref_type& s : spots.reflections) s.status = laue_status_non_indexed;
  write_unindexed_peak_set(companion.unit(), image, spots);
  if (vorx::file_write_status st = companion.commit(); !st.ok()) return {std::move(st)};
  if (vorx::file_write_status st = main_file.commit(); !st.ok()) return {std::move(st)};
  return {};
}

// The instrument's value that offsets component k (1 to 11) adds to, as
// update_instrument adds it.
float& offset_field(laue_diffractometer_type& d, int k) {
  switch (k) {
    case 1: return d.dist;
    case 2: return d.tilt_x;
    case 3: return d.tilt_y;
    case 4: return d.tilt_z;
    case 5: return d.gamma_c;
    case 6: return d.nu_c;
    case 7: return d.rod[0];
    case 8: return d.rod[1];
    case 9: return d.rod[2];
    case 10: return d.xo;
    default: return d.zo;
  }
}
float offset_field(const laue_diffractometer_type& d, int k) {
  return offset_field(const_cast<laue_diffractometer_type&>(d), k);
}

// The shortest text that reads back as the same float: the job keeps the
// offsets in force as they are, not to a number of places.
std::string exact(float v, std::size_t width = 16) {
  char b[32];
  const auto r = std::to_chars(b, b + sizeof b, v);
  std::string t(b, r.ptr);
  return t.size() < width ? std::string(width - t.size(), ' ') + t : ' ' + t;
}

// The offset that takes the named instrument's value to the one in force,
// added in single precision as update_instrument adds it; none when no
// float near the difference does (it always does within a few units of its
// last place).
std::optional<float> offset_between(float named, float in_force) {
  const float d = in_force - named;
  float up = d, down = d;
  for (int step = 0; step < 8; ++step) {
    if (named + up == in_force) return up;
    if (named + down == in_force) return down;
    up = std::nextafter(up, std::numeric_limits<float>::infinity());
    down = std::nextafter(down, -std::numeric_limits<float>::infinity());
  }
  return std::nullopt;
}

// What of the named instrument no offset carries, where it is not the
// instrument in force: the fields named, or empty.
std::string fields_apart(const laue_diffractometer_type& named, const laue_diffractometer_type& base) {
  std::vector<std::string> apart;
  const auto differ = [&](bool d, const char* what) {
    if (d) apart.push_back(what);
  };
  differ(vorx::u_case(vorx::trim_right(named.det_type)) != vorx::u_case(vorx::trim_right(base.det_type)),
         "detector type");
  differ(vorx::l_case(named.rot_order) != vorx::l_case(base.rot_order), "tilt order");
  differ(named.np_h != base.np_h || named.np_v != base.np_v, "pixels");
  differ(named.dim_h != base.dim_h || named.dim_v != base.dim_v, "size");
  differ(named.flip_h != base.flip_h || named.flip_v != base.flip_v, "flips");
  differ(named.lambda_min != base.lambda_min || named.lambda_max != base.lambda_max, "wavelength band");
  differ(named.d_min != base.d_min, "resolution");
  differ(named.gamma_p_min != base.gamma_p_min || named.gamma_p_max != base.gamma_p_max ||
             named.gamma_m_min != base.gamma_m_min || named.gamma_m_max != base.gamma_m_max ||
             named.nu_min != base.nu_min || named.nu_max != base.nu_max,
         "angular limits");
  differ(named.x_min != base.x_min || named.x_max != base.x_max || named.z_min != base.z_min ||
             named.z_max != base.z_max,
         "millimetre limits");
  differ(named.shift_x != base.shift_x || named.shift_z != base.shift_z, "origin's millimetre shift");
  std::string text;
  for (std::size_t k = 0; k < apart.size(); ++k)
    text += (k == 0 ? "" : k + 1 == apart.size() ? " and " : ", ") + apart[k];
  return text;
}

constexpr const char* offset_labels[11] = {"   Dist       ", "   Tilt_x     ", "   Tilt_y     ", "   Tilt_z     ",
                                           "   Gamma_c    ", "   Nu_c       ", "   rOD_x      ", "   rOD_y      ",
                                           "   rOD_z      ", "   orig_x     ", "   orig_z     "};

// The offsets files that lie beside the images the job file lists (each in
// its own folder), which an opening of the job would read.
std::vector<std::string> offsets_files_of_listed_images(const job_state& js) {
  std::vector<std::string> found;
  for (int32_t i = 1; i <= std::min(js.n_img, js.file_im.size()); ++i) {
    const std::string corr = offsets_file_beside(image_path_of(js, i));
    if (!corr.empty() && vorx::file_exists(corr) && std::find(found.begin(), found.end(), corr) == found.end())
      found.push_back(corr);
  }
  return found;
}

}  // namespace

std::vector<int32_t> images_with_peaks(const job_state& js) {
  std::vector<int32_t> with;
  for (int32_t i = 1; i <= js.n_img && i <= js.peak_list.size(); ++i)
    if (js.peak_list(i).n > 0) with.push_back(i);
  return with;
}

std::string image_peaks_file_name(std::string_view job_name, int32_t i) {
  const std::string job(vorx::trim_right(job_name));
  const std::size_t slash = job.rfind('/');
  const std::string folder = folder_of_job(job);
  // The stem keeps clear of "_peak": the unindexed file beside a peaks file
  // is named from its first one.
  std::string stem = vorx::file_stem(slash == std::string::npos ? job : job.substr(slash + 1));
  for (std::size_t at = 0; (at = stem.find("_peak", at)) != std::string::npos;) stem[at] = '-';
  // Three digits at least, as many as the number has: images 1000 and on
  // would share one name of asterisks, each file written over the last.
  const int digits = std::max(3, static_cast<int>(std::to_string(i).size()));
  return folder + stem + "_image" + vorx::write_i(i, digits, digits) + "_peaks.inf";
}

void allocate_simple_peaks(int32_t n, simple_peaks_type& sp) {
  const std::size_t m = n > 0 ? static_cast<std::size_t>(n) : 0;
  sp.n = n;
  sp.x.assign(m, 0.0f);
  sp.z.assign(m, 0.0f);
  sp.intensity.assign(m, 0.0f);
}

vorx::file_write_status peak_write(job_state& js, int32_t n, std::string_view fil_nam) {
  if (n < 1 || n > js.data2d.nimg() || n > js.mask2d.nimg() || n > js.img_spdl.size()) return {};
  peak_list_type a_list, b_list;
  arrange_double_peaklist(js.data2d.plane(n), js.mask2d.plane(n), a_list, b_list);
  vorx::whole_file_writer file = create_text_file(fil_nam);
  if (!file.is_open()) return file.status();
  const int32_t lun = file.unit();
  vorx::write_record(lun, "For use by another application ");
  vorx::write_record(lun, "if you modify the following lines, you ll get what you deserve");
  vorx::write_record(lun, vorx::fmt("(a,i8,f10.4)", {"XZ_spots  ", a_list.n + b_list.n, js.img_spdl(n)}));
  int32_t k = 0;
  for (const peak_list_type* list : {&b_list, &a_list}) {
    for (int32_t i = 0; i < list->n; ++i) {
      const peak_type& p = list->peak[static_cast<std::size_t>(i)];
      float x = 0.0f, z = 0.0f;
      pix_to_mil(js.lauediff, p.pos[1], p.pos[0], x, z);
      vorx::write_record(lun, vorx::fmt("(2f12.4,f14.1,i8)", {x, z, p.intensity, ++k}));
    }
  }
  return file.commit();
}

std::vector<vorx::file_write_status> write_kxl_file(job_state& js, std::string_view kxl_name,
                                                    std::string_view cell_string, std::string_view spg_symb,
                                                    std::string_view instrm_name, int32_t ni,
                                                    const kxl_write_options& opt) {
  std::vector<vorx::file_write_status> unwritten;
  vorx::whole_file_writer file = create_text_file(kxl_name);
  if (!file.is_open()) {
    unwritten.push_back(file.status());
    return unwritten;
  }
  const auto finish = [&] {
    const vorx::file_write_status st = file.commit();
    if (!st.ok()) unwritten.insert(unwritten.begin(), st);
    return unwritten;
  };
  const int32_t lun = file.unit();
  const auto out = [lun](std::string_view line) { vorx::write_record(lun, line); };
  const auto tell = [&opt](std::string why) {
    if (opt.notes) opt.notes->push_back(std::move(why));
  };
  // The offsets are those to the instrument the job names, as its reading
  // will find it: a job that names the refinement's instrument file, which
  // holds the refined detector, must not add the offsets to it again.
  // The same instrument places the peaks kept in millimetres.
  laue_diffractometer_type named_instrument = js.lauediff;
  bool named_read = false;
  {
    const std::string path = beside_job_file(kxl_name, vorx::trim_both(instrm_name));
    if (const int code = vorx::readable_file(path); code != 0) {
      if (js.apply_offsets)
        tell("The instrument file " + path + " that the job names " + vorx::unreadable_reason(code) +
             ": the offsets it keeps are those to the instrument in force, " +
             std::string(vorx::trim_right(js.instrm_file)));
    } else {
      laue_diffractometer_type file;
      read_laue_instrm(path, file);
      named_read = !error_laue_mod;
      if (named_read) named_instrument = file;
      if (!named_read && js.apply_offsets)
        tell("The instrument file " + path + " that the job names cannot be read (" +
             std::string(vorx::trim_right(error_full_laue_mod.empty() ? error_mess_laue_mod : error_full_laue_mod)) +
             "): the offsets it keeps are those to the instrument in force, " +
             std::string(vorx::trim_right(js.instrm_file)));
    }
    if (named_read && js.apply_offsets)
      if (const std::string apart = fields_apart(named_instrument, js.lauediff); !apart.empty())
        tell("The instrument file " + path + " that the job names is not the instrument in force in its " + apart +
             ", which no offset carries: the job opens again with the file's");
  }
  out("TITLE    KXL-file generated from a Morvatine application");
  out("!             a         b         c       Alpha     Beta    Gamma");
  out("CELL    " + std::string(vorx::trim_right(cell_string)));
  out("!        Space Group symbol");
  out("SpGR    " + std::string(vorx::trim_right(spg_symb)));
  out("");
  out("!      Instrument file");
  out("INSTRM  " + std::string(vorx::trim_right(instrm_name)));
  if (ni == -1) {
    say("=> No orienting instructions in KXL file");
    return finish();
  }
  const auto on = [&js](int k) { return js.kxl_file_cond[static_cast<std::size_t>(k - 1)] == 1; };
  if (on(1)) {
    out("");
    out("! Orientation angles of U-matrix (Phi_x, Phi_y, Phi_z)");
    out(vorx::fmt("(a,3f11.5)", {"ORIENT ", js.curr_u_angles[0], js.curr_u_angles[1], js.curr_u_angles[2]}));
  }
  bool images_listed = false;
  if (on(2)) {
    std::vector<int32_t> peaks_of_images;
    if (opt.adjust) {
      out("");
      out("!   Instruction for Ostrevin");
      out("Adjust_Spindle");
    }
    // The opened images, each in the folder it was read from: the list's
    // folder is the first image's, and an image in another is named by its
    // whole path. A folder not known is the images' directory.
    const bool listed = js.n_img >= 1 && !opt.nf;
    const auto folder = [&js](int32_t i) { return std::string(image_folder_or_directory(js, i)); };
    const std::string directory = listed ? folder(1) : std::string(vorx::trim_right(js.image_directory));
    if (!directory.empty() && !opt.list_files) {
      out("");
      out("!   Directory of images:");
      out("IMAGE_DIRECTORY  " + directory);
    }
    if (listed) {
      // Each file once: its reading gives every frame of it, so a file
      // named for each of its frames would come back as that many times
      // its frames.
      std::vector<std::string> files;
      for (int32_t i = 1; i <= std::min(js.n_img, js.file_im.size()); ++i) {
        if (image_frame_of(js, i) > 1) continue;
        const std::string name(vorx::trim_right(js.file_im(i)));
        const std::string at = folder(i);
        files.push_back("   " + (at == directory || at.empty() ? name : (at == "/" ? at : at + "/") + name));
      }
      out("");
      out("!   List of image file names:");
      out("IMAGE_FILES " + count_field(static_cast<int32_t>(files.size()), 4));
      for (const std::string& f : files) out(f);
      peaks_of_images = images_with_peaks(js);
      images_listed = true;
    } else if (ni >= 1 && opt.nf && opt.code_ext) {
      out("");
      out("!   List of image file names:");
      out(vorx::fmt("(a,i4)", {"IMAGE_FILES ", *opt.nf - ni + 1}));
      for (int32_t j = ni; j <= *opt.nf; ++j) out("   " + generated_name(*opt.code_ext, j));
    }
    if (opt.list_files) {
      const std::span<const std::string> list = *opt.list_files;
      const int32_t last = opt.nf.value_or(static_cast<int32_t>(list.size()));
      out("");
      out("!   List of image file names:");
      out(vorx::fmt("(a,i4)", {"IMAGE_FILES ", last}));
      for (int32_t i = std::max(ni, 1); i <= last && static_cast<std::size_t>(i) <= list.size(); ++i)
        out("   " + std::string(vorx::trim_right(list[static_cast<std::size_t>(i - 1)])));
    }
    out("END_IMAGE_FILES ");
    // The peaks of the images listed, a file each beside the job: the
    // readers of the family stop at the image list before this block.
    // A file not written is not named: an older one of the name would
    // bring back other peaks.
    std::vector<std::string> entries;
    for (int32_t i : peaks_of_images) {
      const std::string path = image_peaks_file_name(kxl_name, i);
      std::vector<vorx::file_write_status> failed = write_image_peaks_file(js, i, path, named_instrument);
      if (!failed.empty()) {
        for (vorx::file_write_status& st : failed) unwritten.push_back(std::move(st));
        continue;
      }
      const std::size_t slash = path.rfind('/');
      // The image's number first: no keyword of a job file begins with a
      // digit, whatever the job is called.
      entries.push_back(count_field(i, 4) + "   " + (slash == std::string::npos ? path : path.substr(slash + 1)));
    }
    if (!entries.empty()) {
      out("");
      out("!   Peaks of the images: a peaks file each, beside this file");
      out("IMAGE_PEAKS " + count_field(static_cast<int32_t>(entries.size()), 4) +
          (js.peaks_threshold ? "  threshold" : ""));
      for (const std::string& e : entries) out(e);
      out("END_IMAGE_PEAKS");
    }
  }
  if (on(3)) {
    out("");
    out("!      Conditions for Peak_Find_Threshold (ZQ) (common to all images)");
    out("!                  CutOff   BlockSz   Min.Area  Min.Dist");
    out(vorx::fmt("(a,4i10)", {"Peak_Find_ZQ ", js.fnd_param[4], js.fnd_param[5], js.fnd_param[2], js.fnd_param[0]}));
  }
  if (on(4)) {
    out("");
    out("!      Conditions for Peak_Find (KOB) (common to all images)");
    out("!               Min.Dist   Min.Slope  Min.Area");
    out(vorx::fmt("(a,3i10)", {"Peak_Find_KOB ", js.fnd_param[0], js.fnd_param[1], js.fnd_param[2]}));
  }
  if (on(5)) {
    out("");
    out("!     Current Peaks");
    out("peaks_files " + count_field(js.n_img, 4));
    // Each peaks file beside the job, where its line names it: a job saved
    // into another folder than the working one keeps its files with it.
    const std::string beside = folder_of_job(kxl_name);
    const auto one = [&](int32_t i) {
      if (i < 1 || i > js.file_im.size()) return;
      // The frames of one file share its name: the second and later each
      // name a file of their own, or each would be written over the last.
      const int32_t frame = image_frame_of(js, i);
      const std::string name = without_extension(js.file_im(i)) +
                               (frame > 1 ? "_frame" + std::to_string(frame) : std::string()) + "_orient_pk.peak";
      out("   " + name);
      if (vorx::file_write_status st = peak_write(js, i, beside + name); !st.ok()) unwritten.push_back(std::move(st));
    };
    one(ni);
    for (int32_t i = 1; i <= js.n_img; ++i)
      if (i != ni) one(i);
    out("end_peaks_files");
    js.peaks_found = true;
  }
  if (on(6)) {
    out("");
    out("       Conditions for indexing (common to all images)");
    out("GLB_Indexing ");
    out("! Ang_Type coprime  nmax_ref nmax_sol norient maxind exhaust angtol  dmmtol ang_min ang_max  Strict");
    out("XYZ      .false.      80       20      5      3       0     2.5      1.5     30.0    150.0   .true.");
  }
  // The regions in force, wherever they came from: the job file's own are
  // the ones its reader takes, before the instrument file's.
  if (js.exclr.nrect > 0 || js.exclr.ncirc > 0)
    for (const std::string& line : excluded_regions_lines(js.exclr)) out(line);
  for (const std::string& line : offsets_in_force_lines(js, named_read ? &named_instrument : nullptr, opt.notes))
    out(line);
  // Switched off, they stay off: an offsets file beside an image the job
  // lists would put offsets in force when it is opened again. No word of
  // these lines holds "offsets", which the family's job readers take, in
  // any line, for the opening of an offsets block.
  if (!js.apply_offsets && images_listed && !offsets_files_of_listed_images(js).empty()) {
    out("");
    out("!     Detector corrections switched off (Apply Distortions)");
    out("Apply_Distortions  off");
  }
  return finish();
}

std::vector<std::string> image_offsets_lines(std::span<const image_offsets_entry> entries) {
  if (entries.empty()) return {};
  std::vector<std::string> lines{
      "!     Offsets of single images: the image's number, its spindle offset and, for an image whose",
      "!     instrument stands apart, its Dist, Tilt_x, Tilt_y, Tilt_z, Gamma_c, Nu_c, rOD_x, rOD_y, rOD_z,",
      "!     orig_x and orig_z",
      "IMAGE_OFFSETS " + vorx::write_i(static_cast<int32_t>(entries.size()), 6)};
  for (const image_offsets_entry& e : entries) {
    // The image's number first: no keyword of a job file begins with a
    // digit, so that no reader takes the line for one.
    std::string line = vorx::write_i(e.image, 6) + exact(e.spindle);
    if (e.detector)
      for (float v : *e.detector) line += exact(v);
    lines.push_back(line);
  }
  lines.push_back("END_IMAGE_OFFSETS");
  return lines;
}

std::vector<std::string> offsets_in_force_lines(const job_state& js, const laue_diffractometer_type* named,
                                                std::vector<std::string>* notes) {
  const auto tell = [notes](std::string why) {
    if (notes) notes->push_back(std::move(why));
  };
  if (!js.apply_offsets) return {};
  const laue_diffractometer_type& base = js.lauediff;
  const laue_diffractometer_type& file = named ? *named : base;
  // The detector in force on every image (the refinement's and the job's
  // offsets are the detector's), and each offset to the named instrument:
  // its own value where that instrument is the base one, which keeps
  // off_set as it is, else the difference that gives the same detector.
  laue_diffractometer_type common;
  update_instrument(base, js.off_set, common);
  bool exact_all = true;
  const auto to_named = [&](const laue_diffractometer_type& in_force, int k, bool every_image) {
    if (every_image && offset_field(file, k) == offset_field(base, k)) return js.off_set(k);
    const std::optional<float> d = offset_between(offset_field(file, k), offset_field(in_force, k));
    if (!d) exact_all = false;
    return d.value_or(offset_field(in_force, k) - offset_field(file, k));
  };
  std::vector<std::string> lines{"", "!     Offsets in force, to the instrument this job names", "OFFSETS      "};
  for (int k = 1; k <= 11; ++k) lines.push_back(offset_labels[k - 1] + exact(to_named(common, k, true)));
  lines.push_back("END_OFFSETS");
  static constexpr const char* mlabels[4] = {"   m_Tilt     ", "   m_Twist    ", "   m_Bulge    ", "   m_Cross    "};
  lines.push_back("MOSFLM_DISTORTIONS ");
  for (int k = 0; k < 4; ++k) lines.push_back(mlabels[k] + exact(js.off_set(22 + k)));
  lines.push_back("END_MOSFLM_DISTORTIONS ");
  const int32_t nc = std::clamp(js.ncoeff, 0, max_cheb_coeff);
  lines.push_back("CHEBYCHEV   " + vorx::write_i(nc, 3));
  for (int j = 0; j < 2; ++j) {
    std::string row;
    for (int32_t k = 0; k < nc; ++k) row += exact(js.cheb[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)], 0);
    lines.push_back(row + (j == 0 ? "   !x " : "   !z "));
  }
  lines.push_back("END_CHEBYCHEV   ");

  // The images that stand apart (an offsets file of their own put them
  // there) and every spindle offset of an image: where the readers of the
  // family skip them, after the blocks they read.
  std::vector<image_offsets_entry> apart;
  for (int32_t i = 1; i <= std::max(js.n_img, 0); ++i) {
    image_offsets_entry e{i, 0.0f, std::nullopt};
    if (static_cast<std::size_t>(i) <= js.spindle_offset.size()) e.spindle = js.spindle_offset[static_cast<std::size_t>(i - 1)];
    // An image beyond the stack has no instrument of its own.
    const laue_diffractometer_type& in_force = i <= js.mod_ldiff.size() ? js.mod_ldiff(i) : common;
    bool own = false;
    for (int k = 1; k <= 11; ++k) own = own || offset_field(in_force, k) != offset_field(common, k);
    if (own) {
      std::array<float, 11> d{};
      for (int k = 1; k <= 11; ++k) d[static_cast<std::size_t>(k - 1)] = to_named(in_force, k, false);
      e.detector = d;
    }
    if (e.spindle != 0.0f || own) apart.push_back(e);
  }
  for (std::string& l : image_offsets_lines(apart)) lines.push_back(std::move(l));

  if (!exact_all)
    tell("An offset to the instrument the job names could not be written to give the detector in force exactly");
  return lines;
}

std::string write_refinement_file(job_state& js, std::string_view code, std::span<const std::string> vary_lines,
                                  float correl, float tol, int32_t maxfun, bool zero_offsets) {
  const std::string name = std::string(vorx::trim_right(code)) + ".kxl";
  vorx::whole_file_writer file = create_text_file(name);
  if (!file.is_open()) {
    return "The refinement job file " + name + " could not be created (" + file.status().reason() + ")";
  }
  const int32_t lun = file.unit();
  const auto out = [lun](std::string_view line) { vorx::write_record(lun, line); };
  out("Title: UB-Refinement file for Laue data (Generated by Vantorel)");
  out("!          a         b        c        alpha     beta    gamma");
  const instrument_offsets_type& off_set = js.off_set;
  out(vorx::fmt("(a,3f12.5,3f10.4)",
                {"Cell ", off_set(13), off_set(14), off_set(15), off_set(16), off_set(17), off_set(18)}));
  out("!     Space Group");
  out("SpGr  " + std::string(vorx::trim_right(js.spg.hm_symbol)));
  out("!     External Files");
  // The folder of the image refined, where its peaks files are found: the
  // images of a job need not share one.
  out("IMAGE_DIRECTORY " + std::string(image_folder_or_directory(js, js.img_n)));
  const std::string image = js.img_n >= 1 && js.img_n <= js.file_im.size() ? js.file_im(js.img_n) : std::string();
  out("PEAKS_FILE    " + std::string(vorx::trim_right(without_extension(image))) + "_peaks.inf");
  out("INSTR         " + std::string(vorx::trim_right(js.instrm_file)));
  out("!           Phi_x      Phi_y     Phi_z   of  Busing-Levy U-matrix");
  out(vorx::fmt("(a,3f11.5)", {"ORIENT  ", off_set(19), off_set(20), off_set(21)}));
  out("      ");
  out("OFFSETS      ");
  static constexpr const char* labels[11] = {"   Dist       ", "   Tilt_x     ", "   Tilt_y     ", "   Tilt_z     ",
                                             "   Gamma_c    ", "   Nu_c       ", "   rOD_x      ", "   rOD_y      ",
                                             "   rOD_z      ", "   orig_x     ", "   orig_z     "};
  for (int k = 1; k <= 11; ++k)
    out(vorx::fmt("(a,f12.5)", {labels[k - 1], zero_offsets ? 0.0f : off_set(k)}));
  out("END_OFFSETS");
  out("      ");
  out("CHEBYCHEV    8");
  for (int axis = 0; axis < 2; ++axis) {
    std::string line;
    for (int k = 0; k < 8; ++k)
      line += vorx::write_f(js.cheb[static_cast<std::size_t>(axis)][static_cast<std::size_t>(k)], 8, 4);
    out(line + (axis == 0 ? "   !x" : "   !z"));
  }
  out("END_CHEBYCHEV     ");
  out("      ");
  out("LSQ_CONDITIONS     ");
  out(vorx::fmt("(a,f8.3)", {"  Corrmax", correl}));
  out(vorx::fmt("(a,i5)", {"  Maxfun ", maxfun}));
  out(vorx::fmt("(a,1pe12.4)", {"  Tol    ", tol}));
  out("END_LSQ_CONDITIONS ");
  out("      ");
  for (std::size_t i = 0; i < std::min<std::size_t>(vary_lines.size(), 9); ++i)
    if (vorx::trim_right(vary_lines[i]) != "VARY") out(vary_lines[i]);
  // Half a job would be read as a whole one by the next run: the writer
  // keeps the older file instead.
  const vorx::file_write_status st = file.commit();
  if (st.ok()) return {};
  say("=> Error writing the file: " + name);
  return "The refinement job file " + name + " could not be written whole (" + st.reason() + ")" +
         (st.older_kept ? ": the file that was there is kept as it was" : "");
}

void datim(int32_t lun) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm lt{};
  localtime_r(&t, &lt);
  char buf[96];
  std::snprintf(buf, sizeof buf, " => Date: %02d/%02d/%04d  Time: %02d:%02d:%02d.%03d", lt.tm_mday, lt.tm_mon + 1,
                lt.tm_year + 1900, lt.tm_hour, lt.tm_min, lt.tm_sec, static_cast<int>(ms));
  vorx::put_line(lun, "");
  vorx::put_line(lun, buf);
}

}  // namespace tessaryne
