// Case, blank packing, sub-texts, words, path pieces and replacement of the text module.
#include <gtest/gtest.h>

#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

using namespace vorx;

// Runs the text helpers on short literals and compares the results exactly, error texts included.
// Many helpers answer through output arguments, so the tests often put junk such as "old", "x" or
// -1 there first to show that it is overwritten. Positions count from 1. getword also reports
// through the shared err_string and err_string_mess, which init_err_string clears.
TEST(StringCase, OnlyAsciiLettersChangeAndLengthIsKept) {
  const std::string mixed = "abc \xC3\x84z 1_Q ";  // an UTF-8 letter stays as it is
  EXPECT_EQ(u_case(mixed), "ABC \xC3\x84Z 1_Q ");
  EXPECT_EQ(l_case("ABC \xC3\x84Z 1_Q "), "abc \xC3\x84z 1_q ");
  EXPECT_EQ(l_case("   "), "   ");
  std::string t = "MiXeD";
  lcase(t);
  EXPECT_EQ(t, "mixed");
  ucase(t);
  EXPECT_EQ(t, "MIXED");
}

TEST(StringBlanks, PackStripAndCount) {
  EXPECT_EQ(pack_string("  a b  c "), "abc");
  // Cuts at the last occurrence: of the two dots in data.file.dat the second one counts. When the
  // mark is absent, just the trailing blanks go.
  EXPECT_EQ(strip_string("data.file.dat", "."), "data.file");
  EXPECT_EQ(strip_string("data.file.dat   ", "zz"), "data.file.dat");
  EXPECT_EQ(strip_string(".dat", "."), "");
  // Counts without overlap: the matches at 1 and 5 give 2, whereas get_substring_positions below
  // also takes the overlapping one at 3.
  EXPECT_EQ(string_count("abababa", "aba"), 2);
  EXPECT_EQ(string_count("abababa", "   "), 0);
  EXPECT_EQ(string_count("abc", "abcd"), 0);

  int32_t pos[8] = {};
  int32_t n = 0;
  get_substring_positions("abababa", "aba", pos, n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(pos[0], 1);
  EXPECT_EQ(pos[1], 3);
  EXPECT_EQ(pos[2], 5);
  get_substring_positions("abc  ", " ", pos, n);  // a blank sub-text matches at every trimmed position
  EXPECT_EQ(n, 3);
  int32_t two[2] = {};
  get_substring_positions("aaaa", "a", two, n);  // no more than the array holds
  EXPECT_EQ(n, 2);
}

TEST(StringMessages, AReasonLosesItsArrowsErrorWordAndRoutine) {
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"=> ERROR: the file is empty", "the file is empty"},
      {"  Read_Header_2D_Image -> Error opening the file: a.hbin", "Error opening the file: a.hbin"},
      {"=> Read_Header_2D_Image -> Unknown size of the header in file: b.hbin",
       "Unknown size of the header in file: b.hbin"},
      // An arrow inside the reason is part of it.
      {"=> Error: x -> y is not allowed", "Error: x -> y is not allowed"},
      {"=> ", ""},
  };
  // A leading ERROR: in capitals is dropped, while Error: stays. Text before an arrow goes when it
  // is a routine name such as Read_Header_2D_Image; "Error: x" is not one, so it stays with its
  // arrow.
  for (const auto& c : cases) EXPECT_EQ(message_reason(c.line), c.reason) << c.line;
}

TEST(StringSets, EqualSetsText) {
  const std::vector<std::string> a{"a", "a"}, b{"a", "b"}, c{"x", "y", "z"};
  // The test is one-sided: both entries of a are found in b, but the "b" of b is not found in a,
  // so swapping the arguments changes the answer.
  EXPECT_TRUE(equal_sets_text(a, 2, b, 2));  // duplicates are not paired off
  EXPECT_FALSE(equal_sets_text(b, 2, a, 2));
  EXPECT_FALSE(equal_sets_text(b, 2, c, 3));
  EXPECT_TRUE(equal_sets_text({}, 0, {}, 0));
  // The same list on both sides still fails when the last two arguments differ, here 4 and 5.
  EXPECT_FALSE(equal_sets_text(a, 2, a, 2, 4, 5));
  const std::vector<std::string> d{"y  ", "x"}, e{"x", "y"};
  EXPECT_TRUE(equal_sets_text(d, 2, e, 2));
}

TEST(StringSeparators, QuotedStretchesAreSkipped) {
  int32_t pos[10] = {};
  int32_t n = 0;
  get_separator_pos("a,\"b,c\",d", ',', pos, n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(pos[0], 2);
  EXPECT_EQ(pos[1], 8);
  // A quote left open hides the rest of the line, so the comma at 5 is not reported.
  get_separator_pos("a,\"b,c", ',', pos, n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(pos[0], 2);
  get_separator_pos("   ", ',', pos, n);
  EXPECT_EQ(n, 0);
}

TEST(StringWords, Cutst) {
  std::string line = "   alpha beta  ", word = "old";
  int32_t rest = -1, wlen = -1;
  // The line itself is shortened: its first word moves to word, and rest gets the trimmed length
  // of what remains, 4 for beta.
  cutst(line, &rest, &word, &wlen);
  EXPECT_EQ(word, "alpha");
  EXPECT_EQ(wlen, 5);
  EXPECT_EQ(trim_right(line), "beta");
  EXPECT_EQ(rest, 4);

  line = "x";
  cutst(line, &rest, &word, &wlen);
  EXPECT_EQ(word, "x");
  EXPECT_EQ(wlen, 1);
  EXPECT_EQ(len_trim(line), 0u);

  line = "    ";
  word = "old";
  cutst(line, &rest, &word, &wlen);
  EXPECT_EQ(rest, 0);
  EXPECT_EQ(wlen, 0);
  EXPECT_EQ(word, "");

  line = "a\tb c";  // a tab is an ordinary character
  cutst(line, nullptr, &word);
  EXPECT_EQ(word, "a\tb");
}

TEST(StringWords, Getword) {
  struct row {
    const char* line;
    int32_t count;
    std::vector<std::string> words;
    const char* mess;  // nullptr: no error
  };
  // A quote opens a quoted word at the start of a word; inside one, as in x"y, it is an ordinary
  // character. Blanks between quotes are kept.
  const row rows[] = {
      {"one \"two three\" four", 3, {"one", "two three", "four"}, nullptr},
      {"a \"b", 1, {"a"}, "Non balanced quotes!"},
      {"a \"\" b", 1, {"a"}, nullptr},  // an empty quoted word ends the reading
      {"x\"y z", 2, {"x\"y", "z"}, nullptr},
      {"\"  lead\" tail", 2, {"  lead", "tail"}, nullptr},
      {"", 0, {}, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    std::vector<std::string> dire(10);
    int32_t nd = -1;
    err_string = true;
    getword(r.line, dire, nd);
    EXPECT_EQ(nd, r.count);
    for (std::size_t i = 0; i < r.words.size(); ++i) EXPECT_EQ(dire[i], r.words[i]);
    EXPECT_EQ(err_string, r.mess != nullptr);
    if (r.mess) {
      EXPECT_EQ(err_string_mess, r.mess);
    }
  }
  std::vector<std::string> dire(10);
  int32_t nd = 0;
  getword("1 2 3 4 5 6 7 8 9 10 11", dire, nd);
  // The count runs one past the ten entries, so a caller must check err_string before using nd as
  // a loop bound.
  EXPECT_EQ(nd, 11);
  EXPECT_TRUE(err_string);
  EXPECT_EQ(err_string_mess, "Dimension of DIRE exceeded");
  EXPECT_EQ(dire[9], "10");
  getword("abcdef", dire, nd, 3);
  EXPECT_EQ(dire[0], "abc");
}

TEST(StringPaths, BaseDirAndExtension) {
  struct row {
    const char* name;
    const char* base;
    const char* dir;
    const char* ext;
    const char* ext_bare;
  };
  // A file directly under the root and a name without a slash both give an empty directory, so
  // get_dirname does not tell them apart.
  const row rows[] = {
      {"/a/b/c.txt", "c.txt", "/a/b", ".txt", "txt"},
      {"c.txt", "c.txt", "", ".txt", "txt"},  // no directory part
      {"/c", "c", "", "", ""},
      {"README", "README", "", "", ""},
      {"a.b/c", "c", "a.b", "", ""},  // a dot in a directory is no extension
      {"run.1/img.tar.gz  ", "img.tar.gz", "run.1", ".gz", "gz"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string base = "x", dir = "x", ext = "x", bare = "x";
    get_basename(r.name, "/", base);
    get_dirname(r.name, dir);
    get_extension(r.name, ext);
    get_extension(r.name, bare, false);
    EXPECT_EQ(base, r.base);
    EXPECT_EQ(dir, r.dir);
    EXPECT_EQ(ext, r.ext);
    EXPECT_EQ(bare, r.ext_bare);
    // The stem and the extension make the (trimmed) name again.
    EXPECT_EQ(file_stem(r.name) + ext, std::string(trim_right(r.name)));
  }
  EXPECT_EQ(file_stem("run.1/img.tar.gz  "), "run.1/img.tar");
  std::string base;
  get_basename("a::b::c", "::", base);  // begins after the first character of the separator
  EXPECT_EQ(base, ":c");
}

TEST(StringReplace, SimpleAndSplittingMethods) {
  struct row {
    const char* text;
    const char* sub;
    const char* repl;
    const char* want;
  };
  // A replacement longer than the sub-text takes the splitting way, a shorter or equal one the
  // simple way. The simple way searches its own result again: aab becomes ab, then b.
  const row rows[] = {
      {"a x b", "x", "y", "a y b"},        // simple
      {"a x b", "x", "xx", "axx b"},       // splitting: blanks before an occurrence are lost
      {"axbxc", "x", "xx", "axxbxxc"},
      {"abc", "x", "y", "abc"},
      {"abc", "x", "xx", "abc"},
      {"aab", "ab", "b", "b"},             // a replacement that forms the sub-text again
      {"p_q_r", "_", "--", "p--q--r"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string t = r.text, warn = "w";
    sstring_replace(t, r.sub, r.repl, warn);
    EXPECT_EQ(t, r.want);
    EXPECT_EQ(warn, "");
  }
  std::string t = "axbxc", warn;
  // The last argument caps the result: axxbxxc is cut to its first 5 characters.
  sstring_replace(t, "x", "xx", warn, 5);
  EXPECT_EQ(t, "axxbx");
  t = "x" + std::string(1100, 'a') + "x";
  // The stretch between the two x's has 1100 characters, too long for one piece, and the caller
  // learns of it through warn alone.
  sstring_replace(t, "x", "xx", warn);
  EXPECT_EQ(warn, " => Warning! ... string too long to be fetch into the splitted_string");
}

TEST(StringErrors, InitErrString) {
  err_string = true;
  err_string_mess = "something";
  init_err_string();
  EXPECT_FALSE(err_string);
  EXPECT_EQ(err_string_mess, "");
}
