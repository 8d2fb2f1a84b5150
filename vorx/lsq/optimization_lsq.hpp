// vorx/lsq/optimization_lsq.hpp: the Levenberg-Marquardt engines of the
// library (analytic Jacobian, lm_der, and forward differences, lm_dif), the
// two records every fit is described by, and the reports of a finished fit.
//
// The engines fit the free parameters of a fit_parameters_type, those whose
// refinement code is not 0, packed in slot order. Models see 4-byte reals,
// as the records hold them; the engines do their linear algebra in 8-byte
// reals on float-rounded trial points, so the point a model was evaluated at
// is exactly the point the engine keeps.
#ifndef VORX_LSQ_OPTIMIZATION_LSQ_HPP
#define VORX_LSQ_OPTIMIZATION_LSQ_HPP

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorx {

// Room of a parameter record.
inline constexpr int32_t max_free_par = 3000;
// Declared length of a parameter name.
inline constexpr std::size_t lsq_name_length = 40;

// The conditions of a fit.
struct fit_controls_type {
  int32_t constr = 0;    // box constraints on (not used by lm_der / lm_dif)
  bool reached = false;  // the last engine run converged
  int32_t corrmax = 50;  // correlations above this percentage are reported
  int32_t nfev = 0;      // first counter: the models count in it (the profile fit's iterations)
  int32_t njev = 0;      // second counter: the models count in it
  int32_t maxfun = 0;    // most residual evaluations (iflag = 1) of one engine run
  int32_t npvar = 0;     // number of free parameters; the engines set it from the codes
  int32_t iw = 0;        // used only by the classic Marquardt fit
  int32_t nprint = 0;    // print request every nprint iterations, 0: none
  float tol = 0.0f;      // tolerance on the sum of squares and on the parameter changes
  float boxp = 0.0f;     // box width, percent of the starting values (not used by lm_der / lm_dif)
  float chi2_start = 0.0f;  // the engines leave here the reduced chi2 at the start of their last run
};

// A parameter record: every refinable quantity of a model, free or fixed.
struct fit_parameters_type {
  int32_t np = 0;                                                            // number of parameters in use
  bool code_comp = false;                                                    // codes are packing numbers (left false)
  std::vector<float> pv = std::vector<float>(max_free_par, 0.0f);            // values
  std::vector<float> spv = std::vector<float>(max_free_par, 0.0f);           // standard deviations
  std::vector<float> dpv = std::vector<float>(max_free_par, 0.0f);           // auxiliary (derivatives of a model value)
  std::vector<int16_t> code = std::vector<int16_t>(max_free_par, 0);         // 0 fixed, else refined
  std::vector<std::string> nampar = std::vector<std::string>(max_free_par);  // names, 40 characters at most
  // Correlation matrix of the free parameters of the last engine run on this
  // record (npvar by npvar, by columns, in percent-free form: 1 on the
  // diagonal). The reports read it; the next run replaces it. Empty until a
  // run has made a fit.
  std::vector<double> correl;
};

// A non-owning reference to a callable, so that a model may be a plain
// function or a lambda with state without an allocation per call.
template <class Sig>
class function_ref;

template <class R, class... A>
class function_ref<R(A...)> {
 public:
  // A plain function, passed by name or by address.
  function_ref(R (*f)(A...)) noexcept : call_(&call_fn) { u_.fn = reinterpret_cast<void (*)()>(f); }
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, function_ref> &&
                                              !std::is_convertible_v<F, R (*)(A...)>>>
  function_ref(F&& f) noexcept : call_(&call_obj<std::remove_reference_t<F>>) {
    u_.obj = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
  }
  R operator()(A... a) const { return call_(u_, std::forward<A>(a)...); }

 private:
  union target {
    void* obj;
    void (*fn)();
  };
  static R call_fn(target t, A... a) { return reinterpret_cast<R (*)(A...)>(t.fn)(std::forward<A>(a)...); }
  template <class F>
  static R call_obj(target t, A... a) {
    return (*static_cast<F*>(t.obj))(std::forward<A>(a)...);
  }
  target u_{};
  R (*call_)(target, A...);
};

// Model with an analytic Jacobian: fvec(m) residuals at x(n) when iflag = 1,
// fjac (m by n, by columns: fjac[i + j m]) at x when iflag = 2, a print
// request when iflag = 0. A negative iflag stops the fit.
using lm_der_model = function_ref<void(int32_t m, int32_t n, std::span<const float> x, std::span<float> fvec,
                                       std::span<float> fjac, int32_t& iflag)>;
// Model for the difference engine: the residuals at x, iflag 1 for a trial
// point, 2 for one column of the difference Jacobian, 0 a print request.
using lm_dif_model =
    function_ref<void(int32_t m, int32_t n, std::span<const float> x, std::span<float> fvec, int32_t& iflag)>;

// Minimises the sum of squares of the m residuals of the model over the free
// parameters of vs. On entry chi2 = 1.0E35, the message blank and the
// convergence flag false. On return the free values hold the final point,
// their standard deviations come from the inverted curvature matrix scaled
// by the reduced chi2 (fixed parameters: 0), chi2 is the final reduced chi2
// (the plain sum of squares when there are as many free parameters as
// points) and the message tells how the run ended. lflag is accepted and
// has no effect. residuals, when given, receives the final residuals.
void lm_der(lm_der_model model, int32_t m, fit_controls_type& c, fit_parameters_type& vs, float& chi2, bool lflag,
            std::string& texte, std::vector<float>* residuals = nullptr);

// The same with a forward-difference Jacobian. A unit, when given, receives
// the closing message as one line.
//
// The difference step of a parameter is the square root of the models'
// precision times its size. A parameter whose size says nothing of the
// scale on which the model changes (an offset that starts at zero, an
// increment about a starting value) takes the size given in typical, one
// value per slot of vs (0: none), when that is the larger: a step too short
// to move the residuals beyond their rounding would give a Jacobian of
// noise.
void lm_dif(lm_dif_model model, int32_t m, fit_controls_type& c, fit_parameters_type& vs, float& chi2,
            std::string& texte, std::vector<float>* residuals = nullptr, std::optional<int32_t> unit = std::nullopt,
            std::span<const float> typical = {});

// Report of a fit on the unit: the correlations above the threshold of c,
// the list of refined parameters with their standard deviations and the
// final chi2.
void info_lsq_lm_vs(float chi2, int32_t lun, const fit_controls_type& c, const fit_parameters_type& vs);

// Report of a curve fit: R factors (weights w multiply the squared
// differences), the Marquardt F-lambda given, then as info_lsq_lm_vs.
// xy_file, when given, is the name of a file that receives x, y_obs, y_calc
// and their difference, one point a line ("LM_fit.xy" is the usual name).
void info_lsq_output(float chi2, float flambda, int32_t nobs, std::span<const float> x, std::span<const float> y_obs,
                     std::span<const float> y_calc, std::span<const float> w, int32_t lun, const fit_controls_type& c,
                     const fit_parameters_type& vs, const char* xy_file = nullptr);

}  // namespace vorx

#endif
