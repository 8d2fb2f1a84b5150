// images/series/hbinary_images.cpp: the image-stack arrays, the header of an image
// of the instrument and the writing of one .hbin file.
#include "images/series/hbinary_images.hpp"

#include <cerrno>
#include <string>

#include "images/console_line.hpp"
#include "images/hbin_file.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

using vorx::write_i;

// "=> Error allocating <what> for <n> images", n in w columns.
bool images_failure(const job_state& js, const char* what, int w) {
  console_line(std::string("=> Error allocating ") + what + " for " + write_i(js.n_img, w) + " images");
  return false;
}

bool pixels_failure(const job_state& js, const char* what, bool with_images) {
  std::string s =
      std::string("=> Error allocating ") + what + " for " + write_i(js.nrow, 6) + " x " + write_i(js.ncol, 6);
  if (with_images) s += " x " + write_i(js.n_img, 6);
  console_line(s + " pixels");
  return false;
}

}  // namespace

bool reallocate_arrays(job_state& js) {
  js.image_unread.clear();  // a new stack: no image of it is known unread yet
  js.image_folder.clear();  // nor the folder of any of its images
  js.image_frame.clear();   // nor the frame of its file each one is
  if (!js.mod_ldiff.allocate(js.n_img, js.lauediff)) return images_failure(js, "Mod_LDiff", 6);
  if (!js.data2d.allocate(js.nrow, js.ncol, js.n_img)) return pixels_failure(js, "Data2D", true);
  if (!js.img_spdl.allocate(js.n_img, 0.0f)) return images_failure(js, "img_spdl", 3);
  if (!js.img_phi_ang.allocate(js.n_img, 0.0f)) return images_failure(js, "img_phi_ang", 3);
  if (!js.img_chi_ang.allocate(js.n_img, 0.0f)) return images_failure(js, "img_chi_ang", 3);
  if (!js.img_gam_ang.allocate(js.n_img, 0.0f)) return images_failure(js, "img_gam_ang", 3);
  if (!js.file_im.allocate(js.n_img)) return images_failure(js, "File_Im", 3);
  if (!js.background2d.allocate(js.nrow, js.ncol)) return pixels_failure(js, "background2D", false);
  // The previous lists go with their peaks.
  if (!js.peak_list.allocate(js.n_img)) return images_failure(js, "Peak_List", 3);
  if (!js.vref_list.allocate(js.n_img)) return images_failure(js, "VRef_List", 3);
  if (!js.vref_list_set.allocate(js.n_img, false)) return images_failure(js, "VRef_List_Set", 3);
  if (!js.mask2d.allocate(js.nrow, js.ncol, js.n_img)) return pixels_failure(js, "Mask2D", true);
  console_line("=> size(rw,cl) =" + write_i(js.nrow, 5) + write_i(js.ncol, 5));
  return true;
}

void make_laue_header(const laue_diffractometer_type& ldiff, const std::array<float, 4>& motors,
                      const std::array<float, 5>& environment, header_type& hdr, bool& ok,
                      const laue_header_texts& texts) {
  // Names and units as the family's files carry them, leading blanks included.
  static const std::string env_names[] = {"   Temp-set", " Temp-regul", "Temp-sample", "Magn. Field", "   Pressure"};
  static const std::string env_units[] = {"Kelvin", "Kelvin", "Kelvin", " Tesla", "GPasc."};
  static const std::string motor_names[] = {" Omega", "  Motx", "  Moty", "  Motz"};
  static const std::string motor_units[] = {"Degrees", "     mm", "     mm", "     mm"};

  hdr = header_type{};
  init_header(hdr);
  if (texts.title) hdr.title = vorx::cut(*texts.title, header_title_length);
  hdr.user_lc_date_time = vorx::cut(ldiff.info, header_user_length);
  hdr.n_frames = 1;
  hdr.nbits = 16;
  hdr.nrow = ldiff.np_v;
  hdr.ncol = ldiff.np_h;
  hdr.instrument_name = vorx::cut(ldiff.name, header_instrument_length);
  hdr.detector_type = vorx::cut(ldiff.det_type, header_code_length);
  hdr.colrow_order = "Column_Order";
  hdr.pixel_size_h = ldiff.dim_h / static_cast<float>(ldiff.np_h - 1);
  hdr.pixel_size_v = ldiff.dim_v / static_cast<float>(ldiff.np_v - 1);
  hdr.sample_detector_dist = ldiff.dist;
  hdr.lambda_range = {ldiff.lambda_min, ldiff.lambda_max};

  header_lists lists;
  lists.environment_names = env_names;
  lists.motor_names = motor_names;
  lists.environment_units = env_units;
  lists.motor_units = motor_units;
  lists.comment_items = texts.comments;
  allocate_header(hdr, lists);
  for (int32_t k = 1; k <= 5; ++k) hdr.environment_value(k, 1) = environment[static_cast<std::size_t>(k - 1)];
  for (int32_t k = 1; k <= 4; ++k) hdr.motor_value(k, 1) = motors[static_cast<std::size_t>(k - 1)];
  hdr.scan_type = "ACQ";
  ok = true;
}

vorx::file_write_status write_laue_hbin_file(std::string_view filename, const header_type& hdr,
                                             std::span<const int32_t> image, bool& ok) {
  // The message text of this writer holds 80 characters.
  constexpr std::size_t mess_length = 80;
  std::string mess;
  vorx::whole_file_writer out;
  write_header_2d_image(filename, hdr, ok, mess, out);
  vorx::file_write_status st = out.status();
  bool frame_ok = ok;
  if (ok) {
    write_binary_2d_image(out.unit(), hdr, image, 1, &frame_ok, &mess);
    // Data still buffered at the close count as written only once it is out.
    st = out.commit();
    if (!st.ok()) mess = "Write_Laue_Hbin_File -> Error closing the file!";
    ok = st.ok() && frame_ok;
  } else if (st.ok()) {
    // Refused before any file was made (the header does not fit).
    st = {std::string(vorx::trim_right(filename)), EINVAL, vorx::write_step::create, false};
  }
  if (!ok) {
    console_line("=> Problem writing the file: " + std::string(vorx::trim_right(filename)) +
                 " -> Error Message:" + vorx::cut(mess, mess_length));
  }
  return st;
}

}  // namespace tessaryne
