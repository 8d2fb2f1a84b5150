// vorx/reflections/geometry_sxtal.hpp: the single-crystal diffractometer
// geometry: the Busing-Levy B matrix, triads, UB from two reflections and the
// cell back from UB; twin laws and their keyword block; four-circle,
// normal-beam and lifting-detector angles with the azimuth psi;
// position-sensitive, time-of-flight and flat-cone detector geometry.
//
// Conventions of the whole header:
// - 4-byte reals, angles in degrees, wavelengths in angstroms, scattering
//   vectors in reciprocal angstroms (length 1/d). Matrices are mat3f,
//   column-major, acting on column vectors.
// - Frames: z1 = UB h is the crystal frame carried by the phi axis;
//   z2 = Phi(ph) z1, z3 = X(ch) z2, z4 = Omega(om) z3 is the laboratory
//   frame (x horizontal, y along the incident beam, z up). Phi and Omega
//   are phi_mat (Rz of minus the angle), X is chi_mat (Ry).
// - The angle routines report through an integer status (0 success), never
//   through the error pair; only the twin-law routines set err_sxtgeom.
//   dspace, get_waveganu_frz4, n62psd and sxdpsd write their status only on
//   failure: callers preset it to 0.
#ifndef VORX_REFLECTIONS_GEOMETRY_SXTAL_HPP
#define VORX_REFLECTIONS_GEOMETRY_SXTAL_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/instruments/qvt_instrm_data.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// Set by the twin-law routines only; no routine clears it on entry.
inline bool err_sxtgeom = false;
inline std::string err_sxtgeom_mess;

void init_err_sxtgeom();

// ---------------------------------------------------------------------------
// B and UB matrices
// ---------------------------------------------------------------------------

// The Busing-Levy B matrix of the cell (upper triangular, exact zeros below).
void genb(const cell_type& cell, mat3f& b);

// Right-handed orthonormal triad with columns p/|p|, the unit vector normal
// to p in the plane of p and q, and their cross product. Both inputs are
// overwritten: p by its unit vector, q by the second column. ierr -1 (t
// unchanged) when p is zero or p and q are parallel.
void triple(vec3f& p, vec3f& q, mat3f& t, int32_t& ierr);

// Reference vectors of the azimuth of reflection h: vs = UB (0,0,1), or
// UB (0,1,0) when h lies along c*, and vz = (0,0,1). ierr -1 for |h| ~ 0.
void refvec(const vec3f& h, const mat3f& ub, vec3f& vs, vec3f& vz, int32_t& ierr);

// UB from two reflections h1, h2 and their observed vectors o1, o2 (only
// directions count; h1 fixes the direction, h2 the plane). ierr -1 and a
// zero UB for a zero vector or a parallel pair.
void genub(const mat3f& b, const vec3f& h1, const vec3f& h2, const vec3f& o1, const vec3f& o2, mat3f& ub,
           int32_t& ierr);

// UB from two reflections in the horizontal plane, omega being the angle of
// h2. ok false with a message (UB untouched) for co-linear reflections.
void get_ub_from_hkl_hkl_omega(float wave, const cell_type& cell, const vec3f& h1, const vec3f& h2, float omega,
                               mat3f& ub, bool& ok, std::string& message);

// UB from a zone axis zone.uvw set vertical and one reflection h of that
// zone, omega being the angle of h. The second reflection is the shortest of
// the zone (d of 1 angstrom at least) not co-linear with h, from
// get_basis_from_uvw, which fills zone. ok false with a message (UB
// untouched) when |uvw . h| > 0.01 or the zone has no basis; with a zero UB
// when the triads fail.
void get_ub_from_uvw_hkl_omega(float wave, const cell_type& cell, zone_axis_type& zone, const vec3f& h, float omega,
                               mat3f& ub, bool& ok, std::string& message);

// Cell parameters (a, b, c, alpha, beta, gamma) and reciprocal parameters
// from UB; with a unit, a report of the cell, UB, its inverse and the angles
// between the reciprocal and the diffractometer axes.
void cell_fr_ub(const mat3f& ub, std::optional<int32_t> unit = std::nullopt, std::array<float, 6>* direct = nullptr,
                std::array<float, 6>* reciprocal = nullptr);

// ---------------------------------------------------------------------------
// Twin laws
// ---------------------------------------------------------------------------

inline constexpr int max_twin_domains = 48;

// Domain n (from 1) is entry n - 1 of each array.
struct twinlaw_type {
  std::string law_name;  // 80 characters at most
  int32_t law_type = 0;  // 1..4; 0 not given
  int32_t n_domains = 0;
  std::array<mat3f, max_twin_domains> domain_mat{};
  std::array<mat3f, max_twin_domains> domain_mat_inv{};
  std::array<vec3f, max_twin_domains> domain_axis{};
  std::array<float, max_twin_domains> domain_angle{};
};

// Reads the twin-law block ("TWIN_nam" ... "TWIN_end") from a unit, from its
// current position, or, without a unit, from the lines of the list (neither
// reads as an empty block). ok tells that a usable law was read; failures set
// err_sxtgeom.
void read_twinlaw(twinlaw_type& law, bool& ok, std::optional<int32_t> unit = std::nullopt,
                  const file_list_type* lines = nullptr);

// Report of the law on the unit. For types 1, 2 and 3 (3 needs the cell)
// domain_mat and domain_mat_inv become the final matrices acting on (hkl).
void write_twinlaw(twinlaw_type& law, int32_t unit, const cell_type* cell = nullptr);

// ---------------------------------------------------------------------------
// Four-circle and normal-beam angles
// ---------------------------------------------------------------------------

// Rows [c, s, 0], [-s, c, 0], [0, 0, 1]; also Omega for omega.
void phi_mat(float phi, mat3f& m);
// Rows [c, 0, s], [0, 1, 0], [-s, 0, c].
void chi_mat(float chi, mat3f& m);
// Rows [1, 0, 0], [0, c, -s], [0, s, c].
void psi_mat(float psi, mat3f& m);

void z2frz1(const vec3f& z1, float ph, vec3f& z2);
void z1frz2(const vec3f& z2, float ph, vec3f& z1);
void z3frz1(const vec3f& z1, float ch, float ph, vec3f& z3);
void z1frz3(const vec3f& z3, float ch, float ph, vec3f& z1);
void z4frz1(const vec3f& z1, float om, float ch, float ph, vec3f& z4);
void z1frz4(const vec3f& z4, float om, float ch, float ph, vec3f& z1);
// Scattering vector of a beam leaving at horizontal angle ga (from +y towards
// +x) and elevation nu: (sin ga cos nu, cos ga cos nu - 1, sin nu) / wave.
void z4frgn(float wave, float ga, float nu, vec3f& z4);
void z1frnb(float wave, float ga, float om, float nu, vec3f& z1);
void z1frmd(float wave, float ch, float ph, float ga, float om, float nu, vec3f& z1);
void z1frfc(float wave, float tth, float om, float ch, float ph, vec3f& z1);

// Into -180..180 by steps of 360; 180 and -180 come back unchanged.
float chkin180(float angle);
// z / |z|, ierr 0; ierr -1 and z unchanged when z.z <= 0.
void normal(vec3f& z, int32_t& ierr);
void equatorial_chi_phi(const vec3f& z1, float& ch, float& ph);
void get_dspacing_theta(float wave, const vec3f& z1, float& ds, float& th, int32_t& ierr);
// cell_par: a, b, c, alpha, beta, gamma. ierr written on failure only.
void dspace(float wave, const vec3f& vhkl, const std::array<float, 6>& cell_par, float& ds, float& th,
            int32_t& ierr);

void angs_4c_bisecting(float wave, const vec3f& z1, float& tth, float& om, float& ch, float& ph, int32_t& ierr);
// Four-circle angles of h under the limits of the instrument of current;
// wave, ubm and geom default to its orientation and instrument records.
void calang(const current_instrument_type& current, const vec3f& h, float& tth, float& om, float& ch, float& ph,
            int32_t& ierr, std::optional<float> wave = std::nullopt, const mat3f* ubm = nullptr,
            std::optional<int32_t> geom = std::nullopt);
void get_angs_nb(float wave, const vec3f& z1, float& ga, float& om, float& nu, int32_t& ierr);
void get_gaomnu_frchiphi(float wave, const vec3f& z1, float ch, float ph, float& ga, float& om, float& nu,
                         int32_t& ierr);
void fixdnu(float wave, const vec3f& z1, float nu, float& ch, float& ph, float& ga, float& om, int32_t& ierr);
// nb_angles: gamma, omega, nu, signed theta (any further elements are zeroed).
// branch 0 is replaced by 1.
void normal_beam_angles(float wave, const mat3f& ub, const vec3f& vhkl, int32_t& branch, std::span<float> nb_angles,
                        int32_t& ierr, const vec3f* zero_offsets = nullptr,
                        std::optional<int32_t> nu_sign = std::nullopt);
// Inverse of z4frgn. ierr written on failure only.
void get_waveganu_frz4(const vec3f& z4, float& wave, float& ga, float& nu, int32_t& ierr);
// Omega, chi, phi putting the reflection at azimuth psi (om, ch, ph in: a
// setting of the reflection).
void calc_om_chi_phi(const vec3f& vhkl, const vec3f& z1, float psi, const mat3f& ub, float& om, float& ch, float& ph,
                     int32_t& ierr);
void calc_psi(const vec3f& vhkl, const vec3f& z1, float om, float ch, float ph, const mat3f& ub, float& psi,
              int32_t& ierr);
// Bisecting four-circle (2theta, omega, chi, phi) to normal beam (gamma, omega, nu) and back.
void s4cnb(const std::array<float, 4>& angl_4c, std::array<float, 3>& angl_nb, int32_t& ierr);
void snb4c(const std::array<float, 3>& angl_nb, std::array<float, 4>& angl_4c);

// ---------------------------------------------------------------------------
// Area detectors
// ---------------------------------------------------------------------------

// Position-sensitive detector. ipsd: 1 curved in the vertical plane, 2 flat,
// 3 curved in the horizontal plane.
struct psd_type {
  float xoff = 0.0f;
  float zoff = 0.0f;
  float radius = 0.0f;
  float yoff = 0.0f;
  float cgap = 0.0f;
  float agap = 0.0f;
  int32_t ncat = 0;
  int32_t nano = 0;
  int32_t ipsd = 0;
};

// Time-of-flight area detector; its user fills it.
struct sxd_type {
  float dist_mod_samp = 0.0f;
  float dist_samp_det = 0.0f;
  float dimx = 0.0f;
  float dimz = 0.0f;
  float xoff = 0.0f;
  float yoff = 0.0f;
  float zoff = 0.0f;
  float toff = 0.0f;
  float velcon = 0.0f;
  int32_t nxcel = 0;
  int32_t nzcel = 0;
};

// The detector records of one diffractometer: psd as set_psd last filled it
// (psd_set tells that it did), and sxd as its user assigned it.
struct area_detectors_type {
  psd_type psd;
  bool psd_set = false;
  sxd_type sxd;
};

// With all six values, psd from them and zero offsets; otherwise psd from the
// instrument record instrm.
void set_psd(area_detectors_type& detectors, const instrument_definition_type& instrm,
             std::optional<float> radius = std::nullopt, std::optional<float> cgap = std::nullopt,
             std::optional<float> agap = std::nullopt, std::optional<int32_t> ncat = std::nullopt,
             std::optional<int32_t> nano = std::nullopt, std::optional<int32_t> ipsd = std::nullopt);

// mpsd >= 0: pixel (cath, anod) to detector coordinates and angles; mpsd < 0:
// angles to pixel, ierr -1 when it falls off the detector.
void psd_convert(const psd_type& psd, int32_t mpsd, float gam_det, float& gam_pt, float& nu_pt, float& xobs,
                 float& zobs, float& cath, float& anod, int32_t& ierr);
void n62psd(const psd_type& psd, int32_t mpsd, float& gamma, float& nu, float& cath, float& anod, int32_t& ierr);
void sxdpsd(const sxd_type& sxd, int32_t mpsd, float gam_det, float& wave, float& nu, float& gamma, float& xobs,
            float& zobs, float& xcel, float& time, float& zcel, int32_t& ierr);

void get_z1_from_pixel_ang(const psd_type& psd, float wave, int32_t npx, int32_t npz, float gam_det, float om,
                           float ch, float ph, vec3f& z1);
// Frame nfr counts from 1; a frame the record does not hold gives z1 = 0. The
// wavelength is that of the orientation record orient.
void get_z1_from_pixel_num(const psd_type& psd, const orientation_record_type& orient, int32_t npx, int32_t npz,
                           int32_t nfr, const sxtal_numor_type& numor, vec3f& z1);
void get_z1_m7angls(float wave, float tth, float om, float ch, float ph, vec3f& z1);

// Settings for the flat-cone geometry with a vertical detector; vrho, the
// direct-lattice flat-cone axis, is negated when it points against z1.
void flat_cone_vertdet(float wave, const vec3f& z1, const mat3f& ub, vec3f& vrho, float& psi, float& ch, float& ph,
                       float& ga, float& om, float& nu, int32_t& ierr);

// Omega, chi, phi along a psi scan of n steps about the flat-cone axis
// (0, sin mu, cos mu). limits: column-major 2 x 3, lower and upper limit of
// omega, chi, phi. The arrays take n entries (n is cut to the shortest).
void get_flatcone_angles_n64(const vec3f& v, float mu, float psi1, float psi2, int32_t n,
                             std::span<const float, 6> limits, std::span<float> psi_v, std::span<float> om_v,
                             std::span<float> ch_v, std::span<float> ph_v, std::span<bool> inlim_v,
                             mat3f* rot = nullptr);

}  // namespace vorx

#endif
