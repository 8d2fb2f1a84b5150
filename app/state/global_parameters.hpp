// app/state/global_parameters.hpp: the state the whole application shares:
// the image stack with its per-image arrays, the instrument, the crystal, the
// current orientation, the peaks, file and directory names and the flags that
// tell what is loaded. The record itself is job_state
// (laue/job/job_state.hpp), below the science that takes it as an argument;
// here is the application's one instance of it, reached through job(), and,
// so that the shell and its dialogs read as they always did, one reference of
// each variable's name bound to its member. The references never dangle: the
// instance lives for the whole program, and assigning a new record to job()
// replaces its contents in place. They are bound at constant initialisation,
// so no static initialiser elsewhere can see one unbound.
//
// Below, the flags of the shell's own windows and dialogs, which nothing
// under the application reads.
#ifndef TESSARYNE_APP_STATE_GLOBAL_PARAMETERS_HPP
#define TESSARYNE_APP_STATE_GLOBAL_PARAMETERS_HPP

#include <cstdint>
#include <string>

#include "laue/job/job_state.hpp"

namespace tessaryne {

namespace detail {
inline job_state the_job;
}  // namespace detail

// The job of the application.
inline job_state& job() { return detail::the_job; }

inline constinit auto& n_img = detail::the_job.n_img;
inline constinit auto& img_n = detail::the_job.img_n;
inline constinit auto& nrow = detail::the_job.nrow;
inline constinit auto& ncol = detail::the_job.ncol;
inline constinit auto& data2d = detail::the_job.data2d;
inline constinit auto& mask2d = detail::the_job.mask2d;
inline constinit auto& background2d = detail::the_job.background2d;
inline constinit auto& data2dsmall = detail::the_job.data2dsmall;
inline constinit auto& nrowsmall = detail::the_job.nrowsmall;
inline constinit auto& ncolsmall = detail::the_job.ncolsmall;
inline constinit auto& file_im = detail::the_job.file_im;
inline constinit auto& img_spdl = detail::the_job.img_spdl;
inline constinit auto& img_phi_ang = detail::the_job.img_phi_ang;
inline constinit auto& img_chi_ang = detail::the_job.img_chi_ang;
inline constinit auto& img_gam_ang = detail::the_job.img_gam_ang;
inline constinit auto& mod_ldiff = detail::the_job.mod_ldiff;
inline constinit auto& peak_list = detail::the_job.peak_list;
inline constinit auto& vref_list = detail::the_job.vref_list;
inline constinit auto& vref_list_set = detail::the_job.vref_list_set;
inline constinit auto& vref_mask = detail::the_job.vref_mask;
inline constinit auto& hkl_mask = detail::the_job.hkl_mask;
inline constinit auto& calc_image = detail::the_job.calc_image;
inline constinit auto& calcimage_header = detail::the_job.calcimage_header;
inline constinit auto& hd = detail::the_job.hd;
inline constinit auto& n_hd = detail::the_job.n_hd;
inline constinit auto& image_file = detail::the_job.image_file;
inline constinit auto& image_directory = detail::the_job.image_directory;
inline constinit auto& dummy_image = detail::the_job.dummy_image;
inline constinit auto& new_spindle = detail::the_job.new_spindle;
inline constinit auto& repaint = detail::the_job.repaint;
inline constinit auto& lauediff = detail::the_job.lauediff;
inline constinit auto& instrm_file = detail::the_job.instrm_file;
inline constinit auto& instrm_loaded = detail::the_job.instrm_loaded;
inline constinit auto& exclr = detail::the_job.exclr;
inline constinit auto& mask_excl = detail::the_job.mask_excl;
inline constinit auto& showexcluded = detail::the_job.showexcluded;
inline constinit auto& monochromatic = detail::the_job.monochromatic;
inline constinit auto& mosaic_spread = detail::the_job.mosaic_spread;
inline constinit auto& max_divergence = detail::the_job.max_divergence;
inline constinit auto& spindle_value = detail::the_job.spindle_value;
inline constinit auto& circl_siz = detail::the_job.circl_siz;
inline constinit auto& off_set = detail::the_job.off_set;
inline constinit auto& sigma_off_set = detail::the_job.sigma_off_set;
inline constinit auto& cheb = detail::the_job.cheb;
inline constinit auto& sigma_cheb = detail::the_job.sigma_cheb;
inline constinit auto& ncoeff = detail::the_job.ncoeff;
inline constinit auto& cheb_ref = detail::the_job.cheb_ref;
inline constinit auto& apply_offsets = detail::the_job.apply_offsets;
inline constinit auto& cell = detail::the_job.cell;
inline constinit auto& spg = detail::the_job.spg;
inline constinit auto& a = detail::the_job.a;
inline constinit auto& cell_loaded = detail::the_job.cell_loaded;
inline constinit auto& atoms_given = detail::the_job.atoms_given;
inline constinit auto& struc_fact_new = detail::the_job.struc_fact_new;
inline constinit auto& kvec = detail::the_job.kvec;
inline constinit auto& nkvec = detail::the_job.nkvec;
inline constinit auto& nharm = detail::the_job.nharm;
inline constinit auto& kvec_given = detail::the_job.kvec_given;
inline constinit auto& kvec_supress = detail::the_job.kvec_supress;
inline constinit auto& g_k = detail::the_job.g_k;
inline constinit auto& multik = detail::the_job.multik;
inline constinit auto& dklim = detail::the_job.dklim;
inline constinit auto& tw = detail::the_job.tw;
inline constinit auto& twin_given = detail::the_job.twin_given;
inline constinit auto& i_sf = detail::the_job.i_sf;
inline constinit auto& current_ub = detail::the_job.current_ub;
inline constinit auto& current_u = detail::the_job.current_u;
inline constinit auto& current_m = detail::the_job.current_m;
inline constinit auto& current_r = detail::the_job.current_r;
inline constinit auto& current_rot = detail::the_job.current_rot;
inline constinit auto& curr_u_angles = detail::the_job.curr_u_angles;
inline constinit auto& curr_orient = detail::the_job.curr_orient;
inline constinit auto& saved_u_angles = detail::the_job.saved_u_angles;
inline constinit auto& saved_ub = detail::the_job.saved_ub;
inline constinit auto& bl = detail::the_job.bl;
inline constinit auto& bl_inv = detail::the_job.bl_inv;
inline constinit auto& orient_known = detail::the_job.orient_known;
inline constinit auto& init_ub_given = detail::the_job.init_ub_given;
inline constinit auto& init_orient_given = detail::the_job.init_orient_given;
inline constinit auto& newly_rotated = detail::the_job.newly_rotated;
inline constinit auto& drag_orient = detail::the_job.drag_orient;
inline constinit auto& near_mouse_r_vec = detail::the_job.near_mouse_r_vec;
inline constinit auto& ref_lst = detail::the_job.ref_lst;
inline constinit auto& old_refl = detail::the_job.old_refl;
inline constinit auto& sample = detail::the_job.sample;
inline constinit auto& peaks = detail::the_job.peaks;
inline constinit auto& peaks_found = detail::the_job.peaks_found;
inline constinit auto& peaks_threshold = detail::the_job.peaks_threshold;
inline constinit auto& ipeak_file = detail::the_job.ipeak_file;
inline constinit auto& upeak_file = detail::the_job.upeak_file;
inline constinit auto& fnd_param = detail::the_job.fnd_param;
inline constinit auto& kxl_file_cond = detail::the_job.kxl_file_cond;
inline constinit auto& program_name = detail::the_job.program_name;
inline constinit auto& morvatine_directory = detail::the_job.morvatine_directory;
inline constinit auto& var_docs = detail::the_job.var_docs;
inline constinit auto& kxl_file = detail::the_job.kxl_file;
inline constinit auto& kxl_directory = detail::the_job.kxl_directory;
inline constinit auto& current_directory = detail::the_job.current_directory;
inline constinit auto& filecod = detail::the_job.filecod;
inline constinit auto& hkl_file = detail::the_job.hkl_file;
inline constinit auto& calcimage_file = detail::the_job.calcimage_file;

// ---------------------------------------------------------------------------
// Windows, dialogs and flags of the shell
// ---------------------------------------------------------------------------

inline int32_t main_win_foc = 0;  // -1 after start-up when the main window has the focus
inline bool slid_diag = false;
inline bool sim_slid_diag = false;
inline bool cut_diag = false;
inline bool view_stereo = false;
inline int32_t stereo_mem_bmp = 0;
inline int32_t ic_editor = -1;
inline std::string op_system;  // "LINU", "MACO", "WIND" or "UNKN"
inline bool refinement_called = false;

}  // namespace tessaryne

#endif
