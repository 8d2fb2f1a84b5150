// view/main_window.hpp: the main image window. Its state (the view window,
// the open-image flag, the textures, the contrast curve, the mouse tool and
// drags, the status-bar texts) and its operations: the image stack's
// allocation, opening and reading images, the display copies and textures,
// the repaint with its overlays, the mouse tools and handlers, the
// status-bar read-out, start-up and reset, the view window and zoom, the
// job, picture and peak files, the excluded regions and the image-series
// commands. The windows it opens keep their own state: the real-time zoom
// (realtime_zoom.hpp), the profile cut (profile_cut.hpp), the stereographic
// projection (stereo_projection.hpp) and the 3D view (model3d.hpp).
//
// Units: the view window (xmin..xmax, ymin..ymax) is in image pixels, x
// along the columns, y along the rows growing upwards; pixel (c, r) covers
// c +- 0.5, r +- 0.5. It is also the kit's graphics units of the main
// window, so a pointer position in a message is an image position.
#ifndef TESSARYNE_VIEW_MAIN_WINDOW_HPP
#define TESSARYNE_VIEW_MAIN_WINDOW_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "laue/geometry/laue_reflections.hpp"
#include "laue/job/image_stack.hpp"
#include "peaks/image_view.hpp"
#include "peaks/peak_types.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// ---- view window and drawing area ----------------------------------------
inline float xmin = 0.0f;
inline float xmax = 900.0f;
inline float ymin = 0.0f;
inline float ymax = 450.0f;
inline int32_t win_x_siz = 0;  // drawing area, screen pixels
inline int32_t win_y_siz = 0;

// ---- the title --------------------------------------------------------------
// The title names the image shown. Opening a job or a series reads and
// draws every image in turn: it holds the title meanwhile, which names the
// image shown once the last hold ends.
inline int32_t title_holds = 0;
class title_hold {
 public:
  title_hold();
  ~title_hold();
  title_hold(const title_hold&) = delete;
  title_hold& operator=(const title_hold&) = delete;
};

// ---- open images and textures ----------------------------------------------
inline bool img_opn = false;
inline per_image_array<uint32_t> textures;  // OpenGL texture name of each image
inline per_image_array<bool> imageflags;    // the texture holds the image's current rendering
inline int32_t currentimage = 0;            // image whose texture was last requested
inline int32_t paint_x = 0;                 // texels of the last texture built (powers of two)
inline int32_t paint_y = 0;

// ---- contrast --------------------------------------------------------------
inline int32_t min_contrast = 0;
inline int32_t max_contrast = 5000;
// The contrast curve, points 0..n: x_bz ascending intensity fractions, y_bz
// output levels. Empty until the contrast dialog fills it; an empty curve
// maps a fraction to itself.
inline std::vector<float> x_bz;
inline std::vector<float> y_bz;
inline int32_t auto_rescale = 0;   // 1: limits from the pixels of the view window
inline int32_t one_img_scale = 0;  // 1: limits from the current image alone
inline bool adjusting_contrast = false;
inline bool complete_mask = false;

// ---- mouse tool and drags ----------------------------------------------------
inline int32_t mouse_function = 0;  // 0 move, 1 zoom by drag, 2 peaks, 3 satellites
inline bool moveear = false;
inline bool zoomear = false;
inline bool peakear = false;
inline float xini = 0.0f, yini = 0.0f;  // at the last press
inline float xold = 0.0f, yold = 0.0f;  // last pointer position of a drag
inline int32_t xnm = 0, ynm = 0;        // snap position: column and row a peak click acts on
inline float xdragoffset = 0.0f, ydragoffset = 0.0f;
inline float xnr_old = 0.0f, ynr_old = 0.0f;
inline int32_t selectedcalcpst = 0;
inline float x_milm = 0.0f, z_milm = 0.0f;
inline bool iwillswap = false;
inline int32_t current_reflection = 0;
inline bool blockortho = false;  // keep the projection of the previous repaint

// Rotation-spot pick.
inline bool orient_m = false;
inline bool inioriennt = false;
inline float x_ini_or = 0.0f, y_ini_or = 0.0f;
inline float x_to_move = 0.0f, y_to_move = 0.0f;
inline float x_nr = 0.0f, y_nr = 0.0f;  // pixel position of the calculated spot nearest the pointer
inline vorx::vec3f tmp_near_mouse_r_vec{};

// ---- tool windows and the run ---------------------------------------------
inline bool show_multip = true;   // multiplicity marks of the calculated spots
inline bool slid_ard = false;
inline bool quit = false;
inline bool just_resized_win = false;

// ---- status-bar texts, kept from call to call -------------------------------------
inline std::string HCHAR, STBAR_2ND, STBAR_3RD, STBAR_4RD;
inline std::string IMGN, STBAR_CONT, STBAR_PIX_2ND;
inline std::array<int32_t, 3> KINDEX{};
inline vorx::vec3f KV{};
inline std::array<int32_t, 3> HO{};

// Dialogs and fields the window uses.
inline constexpr int32_t dlg_orienting_angles = 106;
inline constexpr int32_t dlg_goto_image = 133;
inline constexpr int32_t dlg_average_images = 136;
inline constexpr int32_t dlg_substract_images = 137;
inline constexpr int32_t dlg_information = 154;

// ==== operations ======================================================================

// Contrast curve: intensity fraction t to display level v.
void convert_1_1(float t, float& v);

// Image stack.
void resize_arrs(bool& ok);
void clear_cache();

// Opening a series.
void open_exp_img();
// The series of image_file. A file that cannot be read keeps its place in
// the stack, empty, its reason in image_unread and in a box; when none can
// be read the images shown before stay.
void open_exp_images();
// The same for the images of a job's list: their places are kept even when
// none can be read, so that the images keep the numbers of the list. When
// the job file gave offsets (job_gave_offsets) they, not the offsets files
// beside the images, are in force on every image (those of the images it
// keeps apart on theirs); a job that keeps them switched off reads no
// offsets file. What the offsets put in force, refused or could not take
// comes back, for the opening's box.
std::vector<std::string> open_job_images(bool job_gave_offsets = false);
void multiple_files_from_string(std::string_view text, std::vector<std::string>& files, bool names_only = false);
void set_menus_state();
void activate_offsets();
void check_peak_file();

// One image by its file extension, its display copy made; shown (its
// texture built and the window drawn) when `show`, else left to the caller,
// which shows the image it ends on.
void read_laue_images(bool show = true);

// Display copy and image information.
void resizeloadedimage(int32_t i);
void get_info_current_image();

// Textures.
void opgl_arrays(bool& ok);
void paint(int32_t img);
void redo_opgl_stuff();
void gettexturesize(int32_t w, int32_t h, int32_t& tw, int32_t& th);

// Repaint.
void putpaint();
void front_f();
void main_win();
void movepaint();
void oglrectangle(float x1, float y1, float x2, float y2, float& nx, float& ny);
void paint_calculated_mask();
void paint_calc(laue_ref_list_type& list);

// Mouse tools, cursor and handlers.
void setmousefunction(int32_t code);
void setcursor();
void orient_flags();
void xy_in_win(bool& inside);
void mainwindowmousedown(float x, float y);
void mainwindowmousemove();
void mainwindowmouseup();
void mainwindowlocalzoom(float x, float y);

// Status bar.
void mousemov_status_bar();
void rtime_statusbar(float x, float y);
void get_nearest_indexed_peak(float x, float y, int32_t& index);
void updt_mvm();
void p_square_current();
void p_square_previous();

// Start-up and reset.
void ini_subs();
void inigraf();
void inicoord();
void enablmessage();
void set_ini_state();

// View window and zoom.
void resetzoom();
void changezoombystep(float factor);
void scaling_calc();
void fixaspectratio();
void zoom();
void dragtozoom();

// Dummy and calculated image: a stack of one image, "Dummy_Image", dark
// (20 counts, 200 in the middle) or the calculated image given (nrow x ncol).
void gen_dum_img(std::optional<cimage_i32> calc = std::nullopt);

// Image buffer file: a list of image files, one per line.
void open_buffer_file();

// Job, instrument and picture files. The export writes the area of columns
// x_from..x_to and rows z_from..z_to of `image` through the linear contrast
// limits and the colour theme, top row first, in the format of the name's
// extension.
inline std::vector<int32_t> imgtmp;  // colours of the picture being exported
inline int32_t membmp = 0;           // kit bitmap the picture is drawn into
void open_kxl(bool& ok);
void open_inst(bool& ok);
void save_instrument_file();
void exporttofile(int32_t x_from, int32_t x_to, int32_t z_from, int32_t z_to, cimage_i32 image,
                  std::string_view file);

// Excluded-region editing (the record passed is normally exclr).
struct excluded_regions_type;
void add_rectangular_excluded_region(excluded_regions_type& regions, float& x1, float& y1, float& x2, float& y2);
void undo_rectangular_excluded_region(excluded_regions_type& regions);
void exluded_region_limits(float& x1, float& y1, float& x2, float& y2);
void swap_real(float& a, float& b);
void paint_exclud_region_fig();
void draw_ellipse(float x1, float y1, float x2, float y2);
void complete_mask_on_off();

// Peak editing on the current image, the spot list of one image (to a file
// or, without the flag, to the console), and the detector-length
// conversions along its horizontal axis.
void fpeak();
void clear_pk();
void clear_all_peaks();
void peek_peak();
void print_to_console();
void size_mm2px(float mm, int32_t& pixels);
void size_px2mm(int32_t pixels, float& mm);
void chang_siz(int32_t size);
// Peak files: every peak of every image into "Peaks_All_Images.pks", and
// the import of spot positions (mm, or pixels after "!unit=px") that
// replace the current image's peaks.
void save_all_peaks();
void import_exp_peaks();
void peak_sav_writ(int32_t count, const peak_list_type& list, std::string_view file, float angle, bool to_file);

// Image-series commands.
void change_exp_img(int32_t step);
void show_all_images(bool forward);
void dlog_goto_image();
void dlog_average_images();
void dlog_substract_images();
void invert_all_img_intensities();

// The calculated reflections visible on image `img` at the current
// orientation into vref_list(img), with vref_mask rebuilt for it; and the
// current image's peak list rebuilt from its hand-marked pixels (mask 1 main
// peaks, 5 satellites), with the satellite job file when there are any.
void setting_vref_list(int32_t img);
void load_manselected_peaks(cimage_i32 counts, cmask_i8 mask);

}  // namespace tessaryne

#endif
