// The free-format line decoder: a field-type string checked against a line and turned into a format text.
#include <algorithm>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Indexed by status + 2.
constexpr const char* status_texts[15] = {
    "FindFMT: data line VELDRIN read error nber:",
    "FindFMT: End of file !",
    "FindFMT: no error",
    "FindFMT: empty format descriptor (0 field) !",
    "FindFMT: data string, read error !",
    "FindFMT: integer field found real !",
    "FindFMT: begged dot, sign or 'e' character !",
    "FindFMT: invalid character in an integer field !",
    "FindFMT: invalid field in format descriptor !",
    "FindFMT: invalid character in a numeric field !",
    "FindFMT: 0 character in current field !",
    "FindFMT: format string length exceeded !",
    "FindFMT: separator missing !",
    "FindFMT: incomplete E or D format !",
    "FindFMT: incomplete number !",
};

// Numeric field codes are negative, word codes run from 49 to 62 and 0 means no field is left, so
// findfmt can pick the branch from the sign alone.
constexpr int32_t code_integer = -1;
constexpr int32_t code_real = -2;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_sign(char c) { return c == '+' || c == '-'; }
constexpr bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// Character at a 1-based column.
char col(std::string_view s, int32_t c) { return c >= 1 && static_cast<std::size_t>(c) <= s.size() ? s[static_cast<std::size_t>(c - 1)] : ' '; }

std::string cut_message(std::string s) {
  if (s.size() > findfmt_message_length) s.resize(findfmt_message_length);
  return s;
}

// Appends a line to the diagnostic; a sixth line takes the place of the fifth.
void add_message_line(findfmt_state& fs, std::string line) {
  int32_t& n = fs.mess_findfmt.nlines;
  if (n < 5) ++n;
  fs.mess_findfmt.txt[static_cast<std::size_t>(n - 1)] = cut_message(std::move(line));
}

// The order matters: findfmt_err wipes the diagnostic before writing its own lines, so the
// line-number text has to be appended after it.
void report(findfmt_state& fs, std::string_view aline, int32_t pos) {
  findfmt_err(fs, aline, pos);
  add_message_line(fs, " => Please check your input file at line: " + write_i(fs.line_nb, 6) + " !");
}

}  // namespace

// Valid statuses are -2 to 12; anything else gives an empty view instead of indexing outside the
// table.
std::string_view findfmt_status_text(int32_t status) {
  if (status < -2 || status > 12) return {};
  return status_texts[status + 2];
}

void init_findfmt(findfmt_state& fs) { init_findfmt(fs, 0); }

// nline is the number of lines already passed: findfmt adds one before it decodes, so 0 makes the
// next line number 1. A successful findfmt leaves old diagnostic text in place, so this is where
// it gets cleared.
void init_findfmt(findfmt_state& fs, int32_t nline) {
  fs.line_nb = nline;
  fs.mess_findfmt.nlines = 0;
  for (auto& t : fs.mess_findfmt.txt) t.clear();
}

void inc_linenum(findfmt_state& fs, int32_t nline) { fs.line_nb += nline; }

// Steps i to the next descriptor character and returns its code. A digit gives a word of that
// width and A to E give widths 10 to 14: '4' becomes 52, 'B' becomes 59, both 48 plus the width.
// Start i at 0 and hand it back unchanged between calls. An invalid character also leaves ifield
// at 0, so test ierr_fmt before taking 0 as the end.
void sgetftmfield(findfmt_state& fs, int32_t& ifield, std::string_view fildt, int32_t& i, int32_t nfield) {
  ++i;
  ifield = 0;
  if (i > nfield) return;
  char c = col(fildt, i);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (c == 'I')
    ifield = code_integer;
  else if (c == 'F')
    ifield = code_real;
  else if (c >= '1' && c <= '9')
    ifield = 48 + (c - '0');
  else if (c >= 'A' && c <= 'E')
    ifield = 58 + (c - 'A');
  else
    fs.ierr_fmt = 6;
}

// Measures one number without converting it. nc enters as the last column already used and leaves
// as the last column of this field, or lline + 1 when the line ran out. ifield is the width
// including leading blanks and sign. In "12 -3.5" an integer takes columns 1 to 2 (width 2), then
// a real starting from nc = 2 takes columns 3 to 7 (width 5). On failure nc is the offending
// column, which findfmt_err uses to place its caret.
void treatnumerfield(findfmt_state& fs, int32_t icode, std::string& aline, int32_t lline, int32_t& nc,
                     int32_t& ifield) {
  fs.ierr_fmt = 0;
  const bool real = icode == code_real;
  const int32_t p0 = nc;
  int32_t n = 0;  // columns taken by the field
  int32_t c = p0;
  auto fail = [&](int32_t status) {
    fs.ierr_fmt = status;
    nc = c;
    ifield = n + 1;
  };
  auto end_at = [&](int32_t last) {
    nc = last;
    ifield = n;
  };
  // Lead-in: blanks and signs before the first significant character.
  bool sign = false;
  char ch = ' ';
  for (;;) {
    ++c;
    if (c > lline) return end_at(lline + 1);
    ch = col(aline, c);
    if (ch == '\t') {
      // The tab is overwritten in the caller's line, which is why aline is not const: the format
      // built here is meant to be applied to that same text.
      if (n == 0 && c >= 2) {
        // A tab opening a field stands for the blank that separates it.
        aline[static_cast<std::size_t>(c - 1)] = ' ';
        ++n;
        continue;
      }
      if (sign) return fail(12);
      return end_at(c - 1);
    }
    if (is_sign(ch)) {
      sign = true;
      ++n;
      continue;
    }
    if (ch == ' ') {
      if (sign) return fail(12);
      ++n;
      continue;
    }
    break;
  }
  // First significant character. A field right after one that ended in
  // column 2 or later must be separated from it.
  bool point = false;
  // n is still 0 when neither blank nor sign came first. With a two-column word before an integer,
  // "ab12" fails here at column 3, while "ab-12" passes because the sign has been counted.
  if (p0 >= 2 && n == 0) return fail(10);
  if (ch == '.') {
    if (!real) return fail(3);
    point = true;
  } else if (is_exponent_letter(ch)) {
    return fail(real ? 11 : 5);
  } else if (!is_digit(ch)) {
    return fail(7);
  }
  ++n;
  char prev = ch;
  // Body of the number.
  for (;;) {
    ++c;
    if (c > lline) return end_at(lline + 1);
    ch = col(aline, c);
    if (ch == '.') {
      if (!real) return fail(3);
      if (point) return fail(4);
      point = true;
    } else if (ch == ' ' || ch == '\t') {
      // In the body a sign can only follow an exponent letter, so a blank here means a number such
      // as "1e-" without its exponent digits.
      if (is_sign(prev)) return fail(12);
      return end_at(c - 1);
    } else if (is_sign(ch)) {
      // For reals, "1.5-2.5" splits into widths 3 and 4, whereas the minus in "1e-3" follows an
      // exponent letter and stays inside the number.
      if (is_sign(prev)) return fail(4);
      // Any other sign begins the next field, which needs no separator.
      if (!(real && is_exponent_letter(prev))) return end_at(c - 1);
    } else if (is_exponent_letter(ch)) {
      if (is_sign(prev)) return fail(11);
      if (ch == prev) return fail(4);
    } else if (!is_digit(ch)) {
      return fail(7);
    }
    ++n;
    prev = ch;
  }
}

// Measures one word. icode enters with the largest width allowed and leaves with the width found;
// nchar counts the columns to skip before it. With two words of at most 4, "ab cde" gives width 2
// with no skip, then width 3 with a skip of 1. nc moves to the word's last column.
void treatmcharfield(findfmt_state& fs, int32_t& icode, std::string_view aline, int32_t lline, int32_t& nc,
                     int32_t& nchar) {
  fs.ierr_fmt = 0;
  nchar = 0;
  const int32_t p0 = nc;
  if (p0 >= lline) return;
  const int32_t wmax = icode - 48;
  int32_t c = p0 + 1;
  if (p0 >= 2) {
    const char ch = col(aline, c);
    // Unlike a number, a word gets no exemption for a leading sign, since a sign may be part of
    // the word.
    if (ch != ' ' && ch != '\t') {
      fs.ierr_fmt = 10;
      nc = c;
      return;
    }
    ++nchar;
    ++c;
  }
  while (c <= lline && col(aline, c) == ' ') {
    ++nchar;
    ++c;
  }
  if (c > lline) {
    // Only blanks were left: the word keeps its full width over them.
    nc = lline;
    return;
  }
  int32_t taken = 0;
  // A word longer than wmax is cut here and its remaining characters are left to the next field,
  // which rejects them as a missing separator once nc is 2 or more.
  while (taken < wmax && c <= lline) {
    const char ch = col(aline, c);
    if (ch == ' ' || ch == '\t') break;
    ++taken;
    ++c;
  }
  if (taken == 0) {
    fs.ierr_fmt = 8;
    nc = c;
    return;
  }
  icode = 48 + taken;
  nc = c - 1;
}

// Appends one descriptor after position nfmt, the last one in use, and advances it. Code 51 with
// ich = 2 appends "tr2,a3,". For numbers ich is the field width, for words the columns to skip.
void buildfmt(findfmt_state& fs, int32_t ichamp, int32_t ich, int32_t& nfmt, std::string& fmtfields,
              std::size_t fmt_length) {
  std::string d;
  if (ichamp == code_integer) {
    d = "i" + std::to_string(ich);
  } else if (ichamp == code_real) {
    // Zero implied decimals keep a field without a point at face value: "12" reads as 12.
    d = "f" + std::to_string(ich) + ".0";
  } else if (ichamp >= 49 && ichamp <= 62) {
    const std::string width = std::to_string(ichamp - 48);
    d = ich == 0 ? "a" + width : "tr" + std::to_string(ich) + ",a" + width;
  }
  d += ',';
  for (char ch : d) {
    const int32_t at = nfmt + 1;
    // The limit is tested per character, so on status 9 the text may end in the middle of a
    // descriptor. The trailing comma counts too, and since findfmt turns the last one into the
    // closing parenthesis, no extra room is needed for that.
    if (at < 1 || static_cast<std::size_t>(at) > fmt_length) {
      fs.ierr_fmt = 9;
      nfmt = at;
      return;
    }
    if (fmtfields.size() < static_cast<std::size_t>(at)) fmtfields.resize(static_cast<std::size_t>(at), ' ');
    fmtfields[static_cast<std::size_t>(at - 1)] = ch;
    nfmt = at;
  }
}

void findfmt_err(findfmt_state& fs, std::string_view aline, int32_t nc) {
  // End of file is skipped as well because findfmt has already added its own line for it.
  if (fs.ierr_fmt == 0 || fs.ierr_fmt == -1) return;
  for (auto& t : fs.mess_findfmt.txt) t.clear();
  fs.mess_findfmt.nlines = 1;
  std::string first;
  if (fs.ierr_fmt < -1)
    first = std::string(" ") + status_texts[0] + write_i(fs.ierr_fmt, 4);
  else if (fs.ierr_fmt <= 12)
    first = std::string(" ") + status_texts[fs.ierr_fmt + 2];
  else
    first = " FMT decode error number:" + write_i(fs.ierr_fmt, 2);
  fs.mess_findfmt.txt[0] = cut_message(first);
  fs.mess_findfmt.nlines = 2;
  const std::size_t t = std::max<std::size_t>(len_trim(aline), 1);
  std::string shown = substr1(aline, 1, t);
  std::string caret;
  // The caret has to allow for the prefix on the echoed line. The quoted form puts two characters
  // in front, so column 5 is shown at position 7, under one blank, five dashes and the caret. The
  // long form has a one-character prefix and therefore one dash less.
  const std::size_t r = nc > 0 ? static_cast<std::size_t>(nc) : 0;
  if (t <= 129) {
    fs.mess_findfmt.txt[1] = cut_message(" '" + shown + "'");
    if (r == 1)
      caret = "   ^----";
    else if (r >= 2)
      caret = " " + std::string(r, '-') + "^";
  } else {
    fs.mess_findfmt.txt[1] = cut_message(" " + shown);
    if (r >= 1) caret = " " + std::string(r - 1, '-') + "^";
  }
  if (!caret.empty()) {
    fs.mess_findfmt.txt[2] = cut_message(caret);
    fs.mess_findfmt.nlines = 3;
  }
}

// Builds the format from the widths actually found: "12 -3.5" under "IF" gives "(i2,f5.0)". p is
// the last column used in the line and q the last position used in fmtfields. After an error
// fmtfields may be unclosed or still "()", so check ierr_fmt before using it.
void findfmt(findfmt_state& fs, int32_t iunit, std::string& aline, std::string_view fildt, std::string& fmtfields,
             const findfmt_options& options) {
  fmtfields = "()";
  int32_t q = 1;
  fs.ierr_fmt = 0;
  int32_t p = 0;
  const int32_t m = static_cast<int32_t>(len_trim(fildt));
  ++fs.line_nb;
  if (m == 0) {
    fs.ierr_fmt = 1;
    report(fs, aline, 0);
    return;
  }
  const std::string fild = u_case(fildt.substr(0, static_cast<std::size_t>(m)));
  int32_t lline = 0;
  if (iunit <= 0) {
    lline = static_cast<int32_t>(len_trim(aline));
  } else {
    const char last_field = fild.back();
    // Marks are cut only when the last field is numeric; a final word may itself contain '#' or
    // '!'.
    const bool cut = options.cut_comments && (last_field == 'I' || last_field == 'F');
    std::string record;
    for (;;) {
      const int st = read_record(iunit, record);
      if (st == read_end) {
        fs.ierr_fmt = -1;
        add_message_line(fs, " => Non FATAL End of file !,  logical unit: " + write_i(iunit, 4));
        return;
      }
      if (st != 0) {
        // A read status of 1 becomes -101, which stays distinct from the -1 of end of file.
        fs.ierr_fmt = -st - 100;
        report(fs, aline, 0);
        return;
      }
      std::size_t b = 0;
      while (b < record.size() && record[b] == ' ') ++b;
      aline.assign(record, b, std::string::npos);
      if (cut) {
        for (char mark : {'#', '!'}) {
          const std::size_t k = aline.find(mark);
          if (k != std::string::npos && k >= 1) aline.resize(k);
        }
      }
      lline = static_cast<int32_t>(len_trim(aline));
      // The echo goes where a report line would: unit 6 is standard output.
      if (options.idebug >= 1) put_line(options.idebug, trim_right(aline));
      // The length test must come first, as it guards aline[0] on an empty line. Skipped lines are
      // counted so that line_nb names the line really decoded.
      if (lline == 0 || aline[0] == '!' || aline[0] == '#') {
        ++fs.line_nb;
        continue;
      }
      break;
    }
  }
  int32_t k = 0;
  for (;;) {
    int32_t code = 0;
    sgetftmfield(fs, code, fild, k, m);
    if (fs.ierr_fmt != 0) return report(fs, aline, p);
    if (code == 0) break;
    if (code < 0) {
      int32_t w = 0;
      treatnumerfield(fs, code, aline, lline, p, w);
      if (fs.ierr_fmt != 0) return report(fs, aline, p);
      // A blank line passed in by the caller ends up here when its first field is numeric: the
      // scan stops at once with no column counted.
      if (w == 0) {
        fs.ierr_fmt = 8;
        return;
      }
      buildfmt(fs, code, w, q, fmtfields, options.fmt_length);
    } else {
      int32_t nb = 0;
      if (p < lline) {
        treatmcharfield(fs, code, aline, lline, p, nb);
        if (fs.ierr_fmt != 0) return report(fs, aline, p);
      }
      buildfmt(fs, code, nb, q, fmtfields, options.fmt_length);
    }
    if (fs.ierr_fmt != 0) return report(fs, aline, p);
    // Numbers signal the end with lline + 1 and words with lline, hence >=. Without this branch
    // the next numeric field would have width 0 and fail. "12" under "IF4" becomes
    // "(i2,f1.0,tr1,a4)".
    if (p >= lline) {
      // The line is used up: the fields left read as zero or blank from one column each.
      for (;;) {
        sgetftmfield(fs, code, fild, k, m);
        if (fs.ierr_fmt != 0) return report(fs, aline, p);
        if (code == 0) break;
        buildfmt(fs, code, 1, q, fmtfields, options.fmt_length);
        if (fs.ierr_fmt != 0) return report(fs, aline, p);
      }
      break;
    }
  }
  // Position q holds the comma of the last descriptor; the empty descriptor returned earlier, so
  // there is at least one.
  fmtfields[static_cast<std::size_t>(q - 1)] = ')';
}

namespace {

// A whole text read as one integer; 0 when it is not one.
int32_t int_or_zero(std::string_view s) {
  // The starting 0 also covers a null value, for which read_list reports success and leaves the
  // target untouched.
  int32_t v = 0;
  if (s.empty()) return 0;
  return read_list(s, {v}) == read_ok ? v : 0;
}

}  // namespace

// Adds up the columns of a numeric format. "(I4,2F8.3,3X)" gives 4 + 2 * 8 + 3 = 23. The outer
// characters are dropped by position, without checking that they are parentheses.
void numcol_from_numfmt(std::string_view text, int32_t& n_col) {
  n_col = 0;
  std::string f = pack_string(u_case(trim_both(text)));
  if (f.size() >= 2)
    f = f.substr(1, f.size() - 2);
  else
    f.clear();
  int32_t total = 0;
  bool bad = false;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = f.find(',', from);
    std::string item = f.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    // Cutting at the point leaves the bare width for the integer read: "2F8.3" becomes "2F8", and
    // "E12.4E2" becomes "E12".
    if (const std::size_t dot = item.find('.'); dot != std::string::npos) item.resize(dot);
    const std::size_t j = item.find_first_of("FIGEX");
    if (j == std::string::npos) {
      bad = true;
      break;
    }
    const std::string_view it = item;
    if (j == 0)
      total += int_or_zero(it.substr(1));
    else if (item[j] == 'X')
      total += int_or_zero(it.substr(0, j));
    else
      total += int_or_zero(it.substr(0, j)) * int_or_zero(it.substr(j + 1));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // An item with none of the known letters, or a sum of zero, raises the error and returns n_col
  // as 0.
  if (bad || total == 0) {
    n_col = 0;
    raise_error(err_string, err_string_mess, "Illegal format string passed to subroutine:  NumCol_from_NumFmt");
    return;
  }
  n_col = total;
}

}  // namespace vorx
