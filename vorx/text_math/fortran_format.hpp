// vorx/text_math/fortran_format.hpp: Fortran-style formatted and
// list-directed input and output, the one formatter behind every writer and
// the one field reader behind every fixed-column reader of the system.
//
// Output follows the Fortran edit rules: Iw[.m], Fw.d, Ew.d[Ee], ESw.d[Ee],
// kP scaling (1PEw.d), Gw.d[Ee], Aw, Lw, nX, Tn, TLn, TRn, '/', literal
// strings, repeat counts, nested groups and format reversion. A value that
// does not fit its field gives w asterisks. Decimal rounding is to nearest on
// the exact binary value, ties to even (what gfortran writes); an exact zero,
// negative or not, is written without a sign.
//
// Texts are written as passed: where a field's declared length matters (a
// 12-character name under A15), pass fixed(name, 12) from fixed_text.hpp.
//
// Input: Iw ignores blanks, Fw.d / Ew.d / Gw.d imply a decimal point d digits
// from the right when the field has none; list-directed input takes values
// separated by blanks or commas, r*v repeats, r* and empty fields are null
// (the target keeps its value), and a slash ends the list.
#ifndef VORX_TEXT_MATH_FORTRAN_FORMAT_HPP
#define VORX_TEXT_MATH_FORTRAN_FORMAT_HPP

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

// One output item. 4-byte and 8-byte reals stay apart: list-directed output
// writes them with their own number of digits.
class fvalue {
 public:
  enum class kind : unsigned char { integer, real4, real8, text, logical };

  fvalue(int v) : k_(kind::integer), i_(v) {}
  fvalue(long v) : k_(kind::integer), i_(v) {}
  fvalue(long long v) : k_(kind::integer), i_(v) {}
  fvalue(unsigned v) : k_(kind::integer), i_(v) {}
  fvalue(float v) : k_(kind::real4), r_(v) {}
  fvalue(double v) : k_(kind::real8), r_(v) {}
  fvalue(bool v) : k_(kind::logical), i_(v ? 1 : 0) {}
  fvalue(const char* s) : k_(kind::text), s_(s) {}
  fvalue(std::string_view s) : k_(kind::text), s_(s) {}
  fvalue(const std::string& s) : k_(kind::text), s_(s) {}

  kind type() const { return k_; }
  long long as_integer() const { return k_ == kind::integer || k_ == kind::logical ? i_ : static_cast<long long>(r_); }
  double as_real() const { return k_ == kind::real4 || k_ == kind::real8 ? r_ : static_cast<double>(i_); }
  std::string_view as_text() const { return s_; }
  bool as_logical() const { return i_ != 0; }

 private:
  kind k_;
  long long i_ = 0;
  double r_ = 0.0;
  std::string_view s_;
};

// ---- single edit descriptors -------------------------------------------

std::string write_i(long long v, int w, int m = -1);
std::string write_f(double v, int w, int d);
// Ew.dEe under a scale factor k (k = 1 is 1PEw.d). e = 0: the default exponent.
std::string write_e(double v, int w, int d, int e = 0, int k = 0);
std::string write_es(double v, int w, int d, int e = 0);
// Gw.dEe: fixed form with 4 (or e + 2) trailing blanks when 0.1 <= |v| < 10**d
// after rounding, else the E form.
std::string write_g(double v, int w, int d, int e = 0, int k = 0);
// Aw: a shorter text is right-justified in the field, a longer one cut to its
// leftmost w characters. w = 0 writes the whole text.
std::string write_a(std::string_view s, int w = 0);
std::string write_l(bool v, int w);

// ---- whole formats ------------------------------------------------------

// Formatted output of the items under a format text such as
// "(a,3f10.5,/,2x,i4)". Records are joined with '\n', without a final one.
// An item that the format cannot take (a text under F, say) is written as
// w asterisks, never with a crash.
std::string format_items(std::string_view format, std::span<const fvalue> items);
inline std::string fmt(std::string_view format, std::initializer_list<fvalue> items) {
  return format_items(format, std::span<const fvalue>(items.begin(), items.size()));
}
// The same, one string per record.
std::vector<std::string> format_records(std::string_view format, std::span<const fvalue> items);

// List-directed output ("write(*,*)"): a leading blank, then each item as
// gfortran lays it out (I12 for integers, 4-byte reals with 9 significant
// digits, 8-byte reals with 17, texts as they are).
std::string list_directed(std::span<const fvalue> items);
inline std::string list_directed(std::initializer_list<fvalue> items) {
  return list_directed(std::span<const fvalue>(items.begin(), items.size()));
}

// ---- input ---------------------------------------------------------------

// One input target: where a value read goes.
class ftarget {
 public:
  enum class kind : unsigned char { int32, real4, real8, text, logical };
  ftarget(int32_t& v) : k_(kind::int32), p_(&v) {}
  ftarget(float& v) : k_(kind::real4), p_(&v) {}
  ftarget(double& v) : k_(kind::real8), p_(&v) {}
  ftarget(std::string& v) : k_(kind::text), p_(&v) {}
  ftarget(bool& v) : k_(kind::logical), p_(&v) {}
  kind type() const { return k_; }
  void* ptr() const { return p_; }

 private:
  kind k_;
  void* p_;
};

// Status of a read, as Fortran's iostat: 0 read, > 0 a field that is not a
// value of its type, < 0 the record ended before every target had its value.
inline constexpr int read_ok = 0;
inline constexpr int read_bad_value = 1;
inline constexpr int read_end = -1;

// Field readers. Blanks inside the field are ignored (BN); an all-blank field
// reads as zero. d is the number of implied decimals when the field has no '.'.
int read_i(std::string_view field, int32_t& v);
int read_f(std::string_view field, int d, double& v);
int read_f(std::string_view field, int d, float& v);
int read_l(std::string_view field, bool& v);

// Formatted input of one or more records (joined with '\n') under a format.
int read_items(std::string_view format, std::string_view records, std::span<const ftarget> targets);
inline int read_fmt(std::string_view format, std::string_view records, std::initializer_list<ftarget> targets) {
  return read_items(format, records, std::span<const ftarget>(targets.begin(), targets.size()));
}

// List-directed input from one text (an internal file of one record).
// Targets that receive a null value, or that follow a slash, keep their value.
int read_list(std::string_view record, std::span<const ftarget> targets);
inline int read_list(std::string_view record, std::initializer_list<ftarget> targets) {
  return read_list(record, std::span<const ftarget>(targets.begin(), targets.size()));
}
// The same, telling how many targets the record served (a value or a null),
// so that a read over several records can go on with the rest on the next
// one when the status is read_end; after a slash every target counts.
int read_list(std::string_view record, std::span<const ftarget> targets, std::size_t& taken);

// True when every real target holds a finite value. The list reader takes
// "nan" and "inf" as numbers, as Fortran's does; a reader of lengths,
// angles or wavelengths refuses them with this test after the read.
bool finite_targets(std::span<const ftarget> targets);
inline bool finite_targets(std::initializer_list<ftarget> targets) {
  return finite_targets(std::span<const ftarget>(targets.begin(), targets.size()));
}

}  // namespace vorx

#endif
