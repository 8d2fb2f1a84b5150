// Error pair, case, blank packing, sub-text search, words and path pieces of the text module.
#include <algorithm>
#include <filesystem>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Only the 26 ASCII capitals move, whatever the locale: 'A' is 65 and becomes 97, 'a'. Other
// bytes, those of multi-byte characters included, pass unchanged.
constexpr char to_lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char to_upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Leading blanks dropped; trailing ones too, since they carry no meaning.
std::string_view adjusted(std::string_view s) { return trim_both(s); }

}  // namespace

// The pair is shared by the module, so an error stays in it until it is cleared; getword calls
// this first so that an old one is not taken for its own.
void init_err_string() { clear_error(err_string, err_string_mess); }

std::string l_case(std::string_view text) {
  std::string r(text);
  for (char& c : r) c = to_lower_ascii(c);
  return r;
}

std::string u_case(std::string_view text) {
  std::string r(text);
  for (char& c : r) c = to_upper_ascii(c);
  return r;
}

void lcase(std::string& text) {
  for (char& c : text) c = to_lower_ascii(c);
}

void ucase(std::string& text) {
  for (char& c : text) c = to_upper_ascii(c);
}

// Blanks inside the text go as well as those at its ends; tabs are kept.
std::string pack_string(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (char c : text)
    if (c != ' ') r.push_back(c);
  return r;
}

// Cuts at the last occurrence of tail and drops what follows it too: "a.img.old" with ".img" gives
// "a".
std::string strip_string(std::string_view text, std::string_view tail) {
  const std::string_view t = trim_right(tail);
  const std::size_t p = text.rfind(t);
  std::string_view r = trim_right(text);
  // A blank tail is found at text.size(), which may lie past the trimmed end, so the cut is held
  // to r.size() and nothing but trailing blanks is lost.
  if (p != std::string_view::npos) r = r.substr(0, std::min(p, r.size()));
  return std::string(trim_right(r));
}

// Peels one prefix per pass. "=> ERROR: read_map -> ERROR: no file" loses "=> ", "ERROR:",
// "read_map -> " and "ERROR:" in turn and gives "no file". Each repeat removes at least five
// characters, so the loop ends.
std::string message_reason(std::string_view line) {
  for (;;) {
    line = trim_both(line);
    const std::size_t at = line.find_first_not_of("=> ");
    line.remove_prefix(at == std::string_view::npos ? line.size() : at);
    if (line.starts_with("ERROR:")) {
      line.remove_prefix(6);
      continue;
    }
    // A routine's name is one word of letters, digits and underscores.
    const std::size_t arrow = line.find(" -> ");
    // An arrow with anything but one plain word before it belongs to the message: "bad pair a ->
    // b" is returned whole.
    if (arrow != std::string_view::npos && arrow > 0 &&
        line.substr(0, arrow).find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") == std::string_view::npos) {
      line.remove_prefix(arrow + 4);
      continue;
    }
    return std::string(line);
  }
}

int32_t string_count(std::string_view text, std::string_view sub) {
  const std::string_view t = trim_right(text);
  const std::string_view s = trim_right(sub);
  // The empty text would be found at the start forever.
  if (s.empty()) return 0;
  int32_t count = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t p = t.find(s, from);
    if (p == std::string_view::npos) return count;
    ++count;
    // Going on behind the match keeps occurrences from overlapping: "aa" counts twice in "aaaa",
    // while get_substring_positions reports 1, 2 and 3.
    from = p + s.size();
  }
}

bool equal_sets_text(std::span<const std::string> text1, int32_t n1, std::span<const std::string> text2, int32_t n2,
                     std::size_t elem_len1, std::size_t elem_len2) {
  if (n1 != n2 || elem_len1 != elem_len2) return false;
  if (n1 <= 0) return true;
  const std::size_t n = static_cast<std::size_t>(n1);
  // The counts come from the caller and may exceed the spans; clamping keeps both indexes inside
  // them.
  const std::size_t na = std::min(n, text1.size());
  const std::size_t nb = std::min(n, text2.size());
  for (std::size_t i = 0; i < na; ++i) {
    bool found = false;
    for (std::size_t j = 0; j < nb && !found; ++j) found = text_equal(text1[i], text2[j]);
    if (!found) return false;
  }
  return true;
}

void get_substring_positions(std::string_view text, std::string_view sub, std::span<int32_t> pos, int32_t& n) {
  n = 0;
  const std::string_view t = trim_right(text);
  const std::string_view s = trim_right(sub);
  if (s.size() > t.size()) return;
  // The start moves by one character, so overlapping matches are reported. A blank sub matches at
  // each position of the trimmed text.
  for (std::size_t i = 0; i < t.size() && i + s.size() <= t.size(); ++i) {
    if (t.compare(i, s.size(), s) != 0) continue;
    // When pos is full the search stops quietly with n equal to pos.size().
    if (static_cast<std::size_t>(n) >= pos.size()) return;
    pos[static_cast<std::size_t>(n++)] = static_cast<int32_t>(i + 1);
  }
}

// Positions count from 1, and separators between double quotes are skipped: a,"b,c",d with a comma
// gives 2 and 8. If car is itself the quote, only closing quotes are recorded.
void get_separator_pos(std::string_view line, char car, std::span<int32_t> pos, int32_t& ncar) {
  ncar = 0;
  const std::string_view t = trim_right(line);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '"') {
      const std::size_t q = t.find('"', i + 1);
      if (q == std::string_view::npos) return;  // the rest is quoted
      i = q;                                     // the closing quote is compared like any character
    }
    if (t[i] == car) {
      if (static_cast<std::size_t>(ncar) >= pos.size()) return;
      pos[static_cast<std::size_t>(ncar++)] = static_cast<int32_t>(i + 1);
    }
  }
}

// Moves the first word out of line: "  read map  1" gives the word "read" with nlong2 = 4 and
// leaves "map  1" with nlong1 = 6. Any of the three pointers may be null.
void cutst(std::string& line, int32_t* nlong1, std::string* word, int32_t* nlong2) {
  if (nlong1) *nlong1 = 0;
  if (nlong2) *nlong2 = 0;
  if (word) word->clear();
  const std::string_view t = adjusted(line);
  if (t.empty()) {
    line.clear();
    return;
  }
  // The first blank ends the word; a word that fills the line ends with it.
  const std::size_t k = std::min(t.find(' '), t.size());
  // t is a view of line, so the word and the rest are copied before line is overwritten.
  const std::string w(t.substr(0, k));
  const std::string rest(adjusted(t.substr(k)));
  if (word) *word = w;
  if (nlong2) *nlong2 = static_cast<int32_t>(w.size());
  line = rest;
  if (nlong1) *nlong1 = static_cast<int32_t>(line.size());
}

// Takes words off a working copy until none is left: say "hello world" 5 gives three words. Errors
// are reported through the shared pair, and the words stored before one stay in dire.
void getword(std::string_view line, std::span<std::string> dire, int32_t& nd, std::size_t elem_len) {
  init_err_string();
  nd = 0;
  std::string work(trim_right(line));
  for (;;) {
    work = std::string(adjusted(work));
    std::string word;
    int32_t nlong = 0;
    // A quote opens a quoted word only at the word's start; ab"c d" is split at its blank.
    if (!work.empty() && work[0] == '"') {
      const std::size_t q = work.find('"', 1);
      if (q == std::string::npos) {
        raise_error(err_string, err_string_mess, "Non balanced quotes!");
        return;
      }
      // Blanks just inside the opening quote belong to the word, those before
      // the closing one do not.
      word = std::string(trim_right(std::string_view(work).substr(1, q - 1)));
      nlong = static_cast<int32_t>(word.size());
      work.erase(0, q + 1);
    } else {
      cutst(work, nullptr, &word, &nlong);
    }
    // The line is used up, or an empty quoted word ends the reading.
    if (nlong == 0) return;
    ++nd;
    // nd has already been raised here, so on overflow it is one above the number of words stored;
    // look at the error pair before using it as a count.
    if (static_cast<std::size_t>(nd) > dire.size()) {
      raise_error(err_string, err_string_mess, "Dimension of DIRE exceeded");
      return;
    }
    dire[static_cast<std::size_t>(nd - 1)] = word.substr(0, std::min<std::size_t>(word.size(), elem_len));
  }
}

void get_basename(std::string_view filename, std::string_view sep, std::string& basename) {
  const std::string_view name = trim_right(filename);
  const std::string_view s = trim_right(sep);
  // An empty sep would be found at name.size(), and substr(p + 1) would then throw; npos selects
  // the whole name instead.
  const std::size_t p = s.empty() ? std::string_view::npos : name.rfind(s);
  if (p == std::string_view::npos) {
    basename = std::string(name);
    return;
  }
  basename = std::string(name.substr(p + 1));
}

// The closing slash is not kept: "a/b/c" gives "a/b". A file right under the root, "/a", gives an
// empty text, as a bare name does.
void get_dirname(std::string_view filename, std::string& directory) {
  const std::string_view name = trim_right(filename);
  const std::size_t p = name.rfind('/');
  // A bare file name has no directory part.
  if (p == std::string_view::npos) {
    directory.clear();
    return;
  }
  directory = std::string(trim_right(name.substr(0, p)));
}

std::string whole_folder(std::string_view filename) {
  namespace fs = std::filesystem;
  const fs::path file{std::string(trim_right(filename))};
  std::error_code ec;
  // The error_code forms are used so that a failing file system call does not throw; the path
  // reached so far is kept instead.
  fs::path whole = fs::absolute(file, ec);
  if (ec) whole = file;
  // The folder's own links are followed, so that ".." steps back from the
  // folder the file is in; the file itself may be a link of its folder.
  whole = whole.parent_path();
  if (const fs::path real = fs::weakly_canonical(whole, ec); !ec) whole = real;
  // This drops "x/.." purely as text, so it must follow the resolving of links: if x is a link,
  // its real parent is elsewhere.
  whole = whole.lexically_normal();
  std::string s = whole.string();
  // "/a/b/" normalised keeps an empty last step; the folder is "/a/b".
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  // The root comes out as "/", because the loop above stops at one character.
  return s;
}

void get_extension(std::string_view filename, std::string& extension, bool dotted) {
  const std::string_view name = trim_right(filename);
  const std::size_t slash = name.rfind('/');
  // A dot in a directory name ('run.1/image') is no extension.
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t p = base.rfind('.');
  if (p == std::string_view::npos) {
    extension.clear();
    return;
  }
  // Only the last dot counts, so "a.tar.gz" gives ".gz" or, undotted, "gz". A name such as ".rc"
  // is all extension.
  extension = std::string(base.substr(dotted ? p : p + 1));
}

std::string file_stem(std::string_view filename) {
  std::string extension;
  get_extension(filename, extension);
  const std::string_view name = trim_right(filename);
  // Both functions trim the name alike, so the subtraction cannot wrap. Directories stay in the
  // result: "run.1/image" comes back unchanged.
  return std::string(name.substr(0, name.size() - extension.size()));
}

namespace {

std::string cut_to(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// Searches again from the front after each replacement, so matches formed by joining are replaced
// too: removing "ab" from "aabb" leaves "ab", then nothing.
void replace_simple(std::string& text, std::string_view sub, std::string_view repl, std::size_t declared) {
  if (sub.empty()) return;
  // Each pass replaces the first occurrence; a replacement that keeps
  // forming the sub-text with its neighbours must not run for ever.
  const std::size_t max_passes = 4 * (text.size() + 16);
  // Both limits are taken before text changes: 4 characters allow 4 * (4 + 16) = 80 passes and a
  // length of 4 * 64 + 4096 = 4352.
  const std::size_t max_length = std::max<std::size_t>(text.size(), 1) * 64 + 4096;
  for (std::size_t pass = 0; pass < max_passes; ++pass) {
    const std::size_t p = text.find(sub);
    if (p == std::string::npos) return;
    std::string r = text.substr(0, p);
    r.append(repl);
    r.append(trim_right(std::string_view(text).substr(p + sub.size())));
    text = cut_to(std::move(r), declared);
    if (text.size() > max_length) return;
  }
}

// Finds all occurrences before building the result, so inserted text is never searched: "+" to
// "++" turns "a+b+c" into "a++b++c".
void replace_splitting(std::string& text, std::string_view sub, std::string_view repl, std::string& warning,
                       std::size_t declared) {
  constexpr std::size_t piece_length = 1024;
  const std::string_view t = trim_right(sub);
  // whole and used look into text itself, so text may not be assigned before the last piece has
  // been copied out.
  const std::string_view whole = text;
  const std::string_view used = trim_right(whole);
  if (t.empty()) return;
  std::vector<std::size_t> at;  // 0-based starts
  for (std::size_t from = 0;;) {
    const std::size_t p = used.find(t, from);
    if (p == std::string_view::npos) break;
    at.push_back(p);
    from = p + t.size();
  }
  if (at.empty()) return;
  for (std::size_t k = 1; k < at.size(); ++k)
    if (at[k] - at[k - 1] > piece_length) {
      warning = " => Warning! ... string too long to be fetch into the splitted_string";
      break;
    }
  // Pieces between occurrences; an occurrence covers the sub-text's whole
  // length, its trailing blanks included.
  auto piece = [&](std::size_t b, std::size_t e) {
    // A sub-text with trailing blanks can reach past the end of the text or over the next
    // occurrence. With ", " in ",," the middle piece would run from 2 to 1, and e - b would wrap.
    if (b >= whole.size() || e <= b) return std::string();
    return std::string(trim_right(whole.substr(b, std::min(e - b, piece_length))));
  };
  std::vector<std::string> pieces;
  pieces.push_back(piece(0, at[0]));
  for (std::size_t k = 1; k < at.size(); ++k) pieces.push_back(piece(at[k - 1] + sub.size(), at[k]));
  pieces.push_back(piece(at.back() + sub.size(), whole.size()));
  std::string r;
  for (std::size_t k = 0; k < at.size(); ++k) {
    // Trailing blanks of what is built so far go before each piece is added: "+" to "+ " leaves
    // "a+b" as it was.
    std::string next(trim_right(r));
    next += pieces[k];
    next.append(repl);
    r = cut_to(std::move(next), declared);
  }
  std::string next(trim_right(r));
  next += pieces.back();
  text = cut_to(std::move(next), declared);
}

}  // namespace

void sstring_replace(std::string& text, std::string_view sub, std::string_view repl, std::string& warning,
                     std::size_t declared_len) {
  warning.clear();
  // A replacement that contains the sub-text would be found again on each pass of replace_simple,
  // so it takes the single-scan way. An empty sub counts as contained and leaves text unchanged.
  if (repl.find(sub) != std::string_view::npos)
    replace_splitting(text, sub, repl, warning, declared_len);
  else
    replace_simple(text, sub, repl, declared_len);
}

}  // namespace vorx
