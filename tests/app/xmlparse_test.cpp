// tests/app/xmlparse_test.cpp: the XML scanner on small documents written
// here, and the writer's layout.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/xmlparse.hpp"
#include "shell_fixture.hpp"

namespace {

using shell_test::scratch_dir;
using namespace tessaryne;

// One element as the reader returned it.
struct element {
  std::string tag;
  // Set for an end tag, and also for an empty element such as one closed by " />", which has no
  // end tag of its own.
  bool end = false;
  std::vector<xml_attrib> attribs;
  // The text from this tag up to the next one, one entry a line. For an end tag it is the text
  // that follows it.
  std::vector<std::string> data;
};

// Every element of a document, until the reader is no longer ok.
std::vector<element> read_all(const std::string& text, bool compress, xml_file_type& info, int32_t attrib_capacity = 10,
                              int32_t data_capacity = 20) {
  static int serial = 0;
  scratch_dir dir("xml" + std::to_string(++serial));
  dir.write("doc.xml", text);
  xml_open(info, dir.file("doc.xml"), true);
  std::vector<element> out;
  // An open that fails gives an empty list; the caller learns the reason from info.
  if (xml_error(info)) return out;
  xml_options(info, compress);
  // The sizes of these two tables are the reader's capacity: xml_get fills them from the front and
  // reports in na and nd how many entries count.
  std::vector<xml_attrib> attribs(static_cast<std::size_t>(attrib_capacity));
  std::vector<std::string> data(static_cast<std::size_t>(data_capacity));
  // The bound of 100 elements ends the loop even if the reader never stops being ok.
  for (int guard = 0; guard < 100; ++guard) {
    element e;
    int32_t na = 0, nd = 0;
    xml_get(info, e.tag, e.end, attribs, na, data, nd);
    // The tables are reused for every element, so only the first na and nd entries are copied.
    e.attribs.assign(attribs.begin(), attribs.begin() + na);
    e.data.assign(data.begin(), data.begin() + nd);
    // The element is stored before the state is checked, so the one at which the reader meets the
    // end of the file is kept too. That is why the tests ask for at least a number of elements,
    // not an exact one.
    out.push_back(e);
    if (!xml_ok(info)) break;
  }
  xml_close(info);
  return out;
}

TEST(XmlReader, TagsTheirDataAndTheTextAfterEndTags) {
  xml_file_type info;
  const auto e = read_all("<?xml version=\"1.0\"?>\n<TITLE>News</TITLE>\n\n<NEXT>\n", false, info);
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(e[0].tag, "TITLE");
  EXPECT_FALSE(e[0].end);
  EXPECT_EQ(e[0].data, (std::vector<std::string>{"News"}));
  EXPECT_EQ(e[1].tag, "TITLE");
  EXPECT_TRUE(e[1].end);
  // The three entries are the rest of the line after the end tag, the blank line, and the empty
  // stretch in front of <NEXT>. They stay because the white-space option is off here.
  EXPECT_EQ(e[1].data, (std::vector<std::string>{"", "", ""})) << "the blank lines up to the next tag";
  EXPECT_EQ(e[2].tag, "NEXT");
  EXPECT_TRUE(info.at_end);
  EXPECT_FALSE(xml_error(info));
}

TEST(XmlReader, AttributesEmptyElementsAndJoinedLines) {
  xml_file_type info;
  const auto e = read_all("<?xml version=\"1.0\"?>\n<LINK href=\"a b\" rel=\"x\" />\n<BR/>\n<ITEM\n id=\"7\">\n<END>",
                          true, info);
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(e[0].tag, "LINK");
  EXPECT_TRUE(e[0].end) << "an empty-element tag";
  ASSERT_EQ(e[0].attribs.size(), 2u);
  EXPECT_EQ(e[0].attribs[0], (xml_attrib{"href", "a b"}));
  EXPECT_EQ(e[0].attribs[1], (xml_attrib{"rel", "x"}));
  EXPECT_EQ(e[1].tag, "BR/") << "no blank before /> keeps the slash in the name";
  EXPECT_FALSE(e[1].end);
  EXPECT_EQ(e[2].tag, "ITEM") << "a tag over two lines is joined";
  ASSERT_EQ(e[2].attribs.size(), 1u);
  EXPECT_EQ(e[2].attribs[0], (xml_attrib{"id", "7"}));
  std::string value = "untouched";
  // The position is counted from 1, so the second attribute gives 2. A name that is not found
  // gives -1 and leaves value as it was.
  EXPECT_EQ(xml_find_attrib(e[0].attribs, 2, "rel", value), 2);
  EXPECT_EQ(value, "x");
  EXPECT_EQ(xml_find_attrib(e[0].attribs, 2, "none", value), -1);
  EXPECT_EQ(value, "x");
}

// Each start tag is followed by its end tag in the list, so A, B and C stand at 0, 2 and 4, and
// the comment takes 6 and 7.
TEST(XmlReader, EntitiesWhiteSpaceAndComments) {
  xml_file_type info;
  const auto e = read_all(
      "<?xml version=\"1.0\"?>\n<A>a &amp;lt; b &gt; c</A>\n<B>x&lt;y&amp;z</B>\n<C>\n  text\n\nmore\n\n</C>\n"
      "<!-- note --><D>",
      true, info);
  ASSERT_GE(e.size(), 9u);
  // &amp; becomes &, and the result is not scanned again: "&amp;lt;" ends as "&lt;", not as "<".
  EXPECT_EQ(e[0].data, (std::vector<std::string>{"a &lt; b > c"})) << "an inserted & starts no entity";
  EXPECT_EQ(e[2].data, (std::vector<std::string>{"x<y&z"}));
  EXPECT_EQ(e[4].tag, "C");
  // The option drops the indentation and the blank lines at both ends of the text but keeps the
  // one between two lines of text.
  EXPECT_EQ(e[4].data, (std::vector<std::string>{"text", "", "more"})) << "the white-space option";
  // A comment comes back as an element named "!--" with its text as data, followed by an end
  // without a name.
  EXPECT_EQ(e[6].tag, "!--");
  EXPECT_EQ(e[6].data, (std::vector<std::string>{"note"}));
  EXPECT_EQ(e[7].tag, "");
  EXPECT_TRUE(e[7].end) << "the comment's end";
  EXPECT_EQ(e[8].tag, "D");
}

TEST(XmlReader, FailuresAndCapacity) {
  struct row {
    const char* doc;
    bool open_fails;
    const char* why;
  };
  const row rows[] = {
      {"<?xml version=\"1.0\"?>\n", true, "a declaration and nothing else"},
      {"<?xml version=\"1.0\"\n<A>", true, "an unterminated declaration"},
      {"<?xml?>\n<A x=\"1>\n", false, "an attribute without its closing quote"},
      {"<?xml?>\n<A\n", false, "a tag that never ends"},
  };
  for (const row& r : rows) {
    xml_file_type info;
    read_all(r.doc, false, info);
    EXPECT_TRUE(info.failed) << r.why;
    // Only the rows that fail in xml_open are also held to xml_error; for the others the test asks
    // for the failed mark alone.
    if (r.open_fails) {
      EXPECT_TRUE(xml_error(info)) << r.why;
    }
  }
  xml_file_type missing;
  xml_open(missing, "/nonexistent/feed.xml", true);
  EXPECT_TRUE(xml_error(missing));
  EXPECT_EQ(missing.file_unit, -1);

  // Three attributes meet a table of two: a and b are kept, c is dropped, and the reader notes the
  // truncation.
  xml_file_type strict_info;
  scratch_dir dir("xmlstrict");
  dir.write("d.xml", "<?xml?>\n<A a=\"1\" b=\"2\" c=\"3\">x</A>\n<B>\n");
  xml_open(strict_info, dir.file("d.xml"), true);
  std::vector<xml_attrib> two(2);
  std::vector<std::string> data(5);
  std::string tag;
  bool end = false;
  int32_t na = 0, nd = 0;
  xml_get(strict_info, tag, end, two, na, data, nd);
  EXPECT_EQ(na, 2) << "the attributes that fit";
  EXPECT_EQ(two[1], (xml_attrib{"b", "2"}));
  EXPECT_TRUE(xml_data_trunc(strict_info));
  EXPECT_TRUE(xml_ok(strict_info)) << "truncation is no error by default";
  // Nothing is read between these checks: turning the strict option on is enough to make the
  // truncation already noted an error.
  xml_options(strict_info, std::nullopt, true);
  EXPECT_FALSE(xml_ok(strict_info));
  EXPECT_TRUE(xml_error(strict_info));
  xml_close(strict_info);
}

// A walk whose tables hold nothing still passes over every element's text
// and reaches the end of the file (a guard stops a walk that does not).
TEST(XmlReader, AWalkWithNoTablesReachesTheEnd) {
  // The text after </entry> runs over two lines and holds a lone ">", which the walk has to pass
  // over without a table to put it in.
  scratch_dir dir("xmlnotables");
  dir.write("d.xml", "<?xml?>\n<feed a=\"1\">\n<entry>some text</entry> after\nmore>\n</feed>\n");
  std::vector<xml_attrib> no_attribs;
  std::vector<std::string> no_data;
  std::vector<std::string> starts, ends;
  int calls = 0;
  bool error = false;
  xml_process(
      dir.file("d.xml"), no_attribs, no_data,
      [&](const std::string& tag, const std::vector<xml_attrib>& a, bool& stop) {
        starts.push_back(tag);
        EXPECT_TRUE(a.empty());
        // The start and end routines share one count. A walk that goes round in circles is stopped
        // at call 51, and the check on calls below then fails.
        stop = ++calls > 50;
      },
      [&](const std::string&, const std::vector<std::string>& d, bool&) { EXPECT_TRUE(d.empty()); },
      [&](const std::string& tag, bool& stop) {
        ends.push_back(tag);
        stop = ++calls > 50;
      },
      std::nullopt, error);
  EXPECT_LE(calls, 50);
  EXPECT_FALSE(error);
  ASSERT_FALSE(ends.empty());
  // The inner element closes first, so its end must be the first one reported.
  EXPECT_EQ(ends[0], "entry");
  EXPECT_NE(std::find(starts.begin(), starts.end(), "feed"), starts.end());
  EXPECT_NE(std::find(starts.begin(), starts.end(), "entry"), starts.end());
}

// The element at which the walk meets the end of the file is whole: it gets
// its routines like every other, with or without a last line break.
TEST(XmlReader, AWalkHandsOverTheLastElement) {
  // The last tag is followed in turn by a line break, by nothing, by nothing with the entry on the
  // same line, and by more text.
  const char* texts[] = {"<?xml?>\n<feed>\n<entry a=\"1\"/>\n</feed>\n", "<?xml?>\n<feed>\n<entry a=\"1\"/>\n</feed>",
                         "<?xml?>\n<feed>\n<entry a=\"1\"/></feed>", "<?xml?>\n<feed><entry a=\"1\"/>\n</feed> tail\n"};
  int serial = 0;
  for (const char* text : texts) {
    scratch_dir dir("xmllast" + std::to_string(++serial));
    dir.write("d.xml", text);
    std::vector<xml_attrib> attribs(4);
    std::vector<std::string> data(4);
    std::vector<std::string> starts, ends;
    bool error = false;
    xml_process(
        dir.file("d.xml"), attribs, data,
        [&](const std::string& tag, const std::vector<xml_attrib>&, bool&) { starts.push_back(tag); },
        [&](const std::string&, const std::vector<std::string>&, bool&) {},
        [&](const std::string& tag, bool&) { ends.push_back(tag); }, std::nullopt, error);
    EXPECT_FALSE(error) << text;
    // The empty entry has no end tag, yet both routines are called for it, and its end comes
    // before that of feed. With an attribute in front, the slash is not taken into the name as it
    // is for <BR/>.
    EXPECT_EQ(starts, (std::vector<std::string>{"feed", "entry"})) << text;
    EXPECT_EQ(ends, (std::vector<std::string>{"entry", "feed"})) << text;
  }
}

TEST(XmlWriter, IndentsChildrenAndWritesWholeElements) {
  scratch_dir dir("xmlw");
  xml_file_type info;
  xml_open(info, dir.file("out.xml"), false);
  const std::vector<xml_attrib> none;
  const std::vector<xml_attrib> attrs = {{"id", "7"}, {"skip", ""}};
  // The number after each list says how many of its entries count, and the last word chooses
  // between a start tag, an end tag and a whole element.
  xml_put(info, "ROOT", none, 0, {}, 0, "open");
  xml_put(info, "ITEM", attrs, 2, {}, 0, "open");
  xml_put(info, "TITLE", none, 0, {"x"}, 1, "elem");
  // Its only data line is blank and it has no attributes, so the element is left out of the file
  // altogether.
  xml_put(info, "EMPTY", none, 0, {" "}, 1, "elem");
  // The count of 1 passes only the id. Without data the element is written in the short form, and
  // its attribute is what keeps it from being left out.
  xml_put(info, "BR", attrs, 1, {}, 0, "elem");
  xml_put(info, "TEXT", none, 0, {"one", "two"}, 2, "elem");
  xml_put(info, "ITEM", none, 0, {}, 0, "close");
  xml_put(info, "ROOT", none, 0, {}, 0, "close");
  // The capital letter matters: the expected text holds a single </ROOT>, so this call must write
  // nothing.
  xml_put(info, "ROOT", none, 0, {}, 0, "Close");
  // The file has to be closed before it is read back, or text still held in a buffer could be
  // missing.
  xml_close(info);
  std::ifstream in(dir.file("out.xml"));
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(),
            "<?xml version=\"1.0\"?>\n"
            "<ROOT>\n"
            "<ITEM id=\"7\">\n"
            "   <TITLE> x </TITLE>\n"
            "   <BR id=\"7\"/>\n"
            "   <TEXT> one\n"
            " two </TEXT>\n"
            "</ITEM>\n"
            "</ROOT>\n");
}

}  // namespace
