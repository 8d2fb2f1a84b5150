// tests/app/update_check_test.cpp: the update check against feeds written
// here. The family directory is a scratch folder whose "wget" is a small
// script that copies the test's feed to the output it is given and notes its
// arguments, so no test reaches the network.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/state/global_parameters.hpp"
#include "app/update_check.hpp"
#include "app/utilities.hpp"
#include "shell_fixture.hpp"

namespace {

using shell_test::scratch_dir;
using shell_test::shell;

// Lines within a message box are separated by a carriage return, not a line feed, so the expected
// texts are joined with it.
constexpr char cr = '\r';

// A test writes its feed with feed(), or a bare tool body with tool(), calls updatecheck(), and
// then reads the recorded boxes, the status field and the arguments the tool noted.
class update : public shell {
 protected:
  void SetUp() override {
    shell::SetUp();
    // The tests read the cursor of window 0 and its status field, so the main window has to be
    // open before the check runs.
    open_window();
    // The program refuses a feed whose name is longer than 100 characters:
    // the family folder stays short wherever the build is.
    family = std::make_unique<scratch_dir>("family", std::filesystem::temp_directory_path());
    // The check finds its wget here and has it write feed.xml here, so the script made by tool()
    // is the one that runs.
    tessaryne::morvatine_directory = family->str() + "/";
    tessaryne::op_system = "LINU";
    // This has to follow shell::SetUp(), which points TESSARYNE_SETTINGS at the scratch store;
    // written earlier, the address would not go to that store.
    kit::IOsRegistryPut(tessaryne::settings_key, address, tessaryne::update_feed_setting);
  }
  void TearDown() override {
    family.reset();
    shell::TearDown();
  }
  // The download tool: copies feed.src (when there is one) to its output.
  void tool(const std::string& body) {
    // Each argument goes on a line of its own, which shows where one ends and the next begins. The
    // lines are appended, so args() also tells how often the tool ran: one check leaves three
    // lines, two checks leave six.
    family->write("wget", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + family->file("args") + "\"\n" + body);
    // A file written through a stream is not executable, so without this the script could not be
    // started.
    chmod(family->file("wget").c_str(), 0755);
  }
  void feed(const std::string& xml) {
    family->write("feed.src", xml);
    // The arguments are the address, -O and the output path, so $3 is the file the check reads
    // once the tool has ended.
    tool("cp \"" + family->file("feed.src") + "\" \"$3\"\n");
  }
  // Gives an empty string when the tool has not run, because the file then does not exist.
  std::string args() const {
    std::ifstream in(family->file("args"));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::string item(const std::string& revision, const std::string& inner = "") {
    return "<item>\n<title>Nightly</title>\n<link>http://example.org/new</link>\n<description>\nFixes\n</description>\n"
           "<revision>" + revision + "</revision>\n" + inner + "</item>\n";
  }
  // Text placed in body before the first item belongs to the channel itself; the inheritance rows
  // below rely on this for the channel's link.
  static std::string rss(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\">\n<channel>\n" + body + "</channel>\n</rss>\n";
  }
  std::vector<std::string> shown() const { return box_texts(); }

  // The semicolon and the blanks would break the address into several words or commands if a shell
  // read it unquoted; the first test checks that it reaches the tool whole.
  const std::string address = "https://example.org/NightlyBuilds.ashx?a=1;rm -rf x";
  std::unique_ptr<scratch_dir> family;
};

// The blank before 343 is deliberate: the revision must still be read as a number equal to the
// program's own.
TEST_F(update, SameRevisionCongratulates) {
  feed(rss(item(" 343")));
  tessaryne::updatecheck();
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0],
            std::string("Congratulations!") + cr + "You have the newest nightly revision of Tessaryne (rev. 343)!");
  EXPECT_EQ(boxes().back().title, "Version check");
  EXPECT_EQ(args(), address + "\n-O\n" + family->file("feed.xml") + "\n") << "the address is one argument";
  // A cleared status field holds one blank, not an empty string.
  EXPECT_EQ(kit::headless::harness::status(0, 1), " ");
  EXPECT_EQ(kit::state().windows.at(0).cursor, kit::cursor_arrow);
}

// The tags are in mixed case and the first description line is indented: names must match in
// either case, and the indentation must not reach the box.
TEST_F(update, NewerRevisionIsOfferedButNothingDownloadedIsStarted) {
  feed(rss("<TITLE>Channel</TITLE>\n<Item>\n<Link>http://example.org/t.exe</Link>\n<Description>\n   First line\n"
           "second line\nthird\n</Description>\n<REVISION>344</REVISION>\n</Item>\n"));
  // The box opens and is answered inside updatecheck(), so the answer has to be set before the
  // call. The second button of a yes/no box is No, which ends the check after one box.
  h->answer_box(kit::answer_second);
  tessaryne::updatecheck();
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], std::string("Your version of Tessaryne is rev. 343") + cr +
                            "There is a nightly build rev. 344" + cr + "What is new in this version?" + cr +
                            "First line" + cr + "second line" + cr + "third" + cr + cr +
                            "Do you want to upgrade to the newest developer build?" + cr +
                            "This will end Tessaryne program!!");
  EXPECT_EQ(boxes().back().buttons, kit::mb_yes_no);

  h->answer_box(kit::answer_first);
  tessaryne::updatecheck();
  // The first check showed one box; this one shows the offer and, after Yes, the refusal, so the
  // refusal is at index 2.
  ASSERT_EQ(shown().size(), 3u);
  EXPECT_NE(shown()[2].find("failed verification"), std::string::npos) << shown()[2];
  EXPECT_NE(shown()[2].find("http://example.org/t.exe"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(family->file("Tessaryne_new.exe")));
  EXPECT_EQ(args(), (address + "\n-O\n" + family->file("feed.xml") + "\n") + (address + "\n-O\n" +
                    family->file("feed.xml") + "\n"))
      << "the tool ran only for the feed";
}

TEST_F(update, OnlyTheFirstItemCountsAndItInheritsTheChannelLink) {
  struct row {
    std::string feed;
    std::string want;  // "" nothing shown; else a text the one box holds
    const char* why;
  };
  const row rows[] = {
      {rss(item("343") + item("999")), "Congratulations!", "the second item is never read"},
      {rss("<link>http://example.org/channel</link>\n<item><revision>400</revision></item>\n"),
       "http://example.org/channel", "an item without a link uses the channel's"},
      {rss("<link>http://example.org/channel</link>\n" + item("400")), "http://example.org/new",
       "an item's own link replaces the channel's"},
      {rss("<item><revision>400</revision>\n"), "", "no complete item: nothing shown"},
      {rss("<item><revision>next</revision></item>\n"), "no readable revision", "a revision that is no number"},
  };
  for (const row& r : rows) {
    feed(r.feed);
    // The harness keeps its boxes for the whole test, so each row is judged against the count
    // before it.
    const std::size_t before = shown().size();
    // Yes is needed for the link rows: the offer does not name the link, the box after it does,
    // and texts.back() looks at that last box.
    h->answer_box(kit::answer_first);
    tessaryne::updatecheck();
    const std::vector<std::string> texts = shown();
    if (r.want.empty()) {
      EXPECT_EQ(texts.size(), before) << r.why;
      continue;
    }
    ASSERT_GT(texts.size(), before) << r.why;
    EXPECT_NE(texts.back().find(r.want), std::string::npos) << r.why << ": " << texts.back();
  }
}

TEST_F(update, LongDescriptionIsCutAt200Characters) {
  feed(rss("<item>\n<link>x</link>\n<description>\n" + std::string(150, 'a') + "\n" + std::string(150, 'b') +
           "\n</description>\n<revision>500</revision>\n</item>\n"));
  h->answer_box(kit::answer_second);
  tessaryne::updatecheck();
  ASSERT_EQ(shown().size(), 1u);
  const std::string q = shown()[0];
  // 28 is the length of the question searched for, so at points just behind it.
  const std::size_t at = q.find("What is new in this version?") + 28;
  const std::size_t end = q.find(std::string(1, cr) + cr + "Do you want");
  // The limit counts the carriage returns too: 1 + 150 + 1 + 48 = 200, so 102 of the 150 b's are
  // lost.
  EXPECT_EQ(q.substr(at, end - at), cr + std::string(150, 'a') + cr + std::string(48, 'b'));
}

TEST_F(update, FailuresAreReportedPlainly) {
  struct row {
    const char* tool;  // nullptr: no tool at all
    const char* text;
    const char* title;
  };
  const row rows[] = {
      {nullptr, "Error: wget not found, please reinstall Tessaryne.", "Error"},
      {"exit 4\n", "Error while running wget.", "Error"},
      {"exit 0\n", "Unable to check for the new version,\rcheck your internet connection.", "Version check"},
  };
  for (const row& r : rows) {
    // Removing a file that is not there is no error, so the first row may come here without a
    // tool. No row writes feed.xml, which is why even the tool that ends with 0 leaves nothing to
    // read.
    std::filesystem::remove(family->file("wget"));
    if (r.tool) tool(r.tool);
    const std::size_t before = shown().size();
    tessaryne::updatecheck();
    ASSERT_EQ(shown().size(), before + 1) << r.text;
    EXPECT_EQ(shown().back(), r.text);
    EXPECT_EQ(boxes().back().title, r.title);
    EXPECT_EQ(kit::headless::harness::status(0, 1), " ") << "cleared before the message";
  }
  kit::IOsRegistryPut(tessaryne::settings_key, "", tessaryne::update_feed_setting);
  tessaryne::updatecheck();
  EXPECT_EQ(shown().back(), "No address of the update feed is set (setting UpdateFeedAddress).");
  // On this system the check looks for the address of a web page, a different setting that the
  // fixture does not fill, so the message names that setting.
  tessaryne::op_system = "MACO";
  tessaryne::updatecheck();
  EXPECT_EQ(shown().back(), "No address of the maker's web page is set (setting UpdatePageAddress).");
  // op_system is a global that outlives the fixture, so it is put back for the tests that run
  // later.
  tessaryne::op_system = "LINU";
}

}  // namespace
