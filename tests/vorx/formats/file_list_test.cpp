// Line lists: a file read whole, long lines cut, a missing file reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/scratch_dir.hpp"
#include "vorx/formats/file_list.hpp"

namespace vorx {
namespace {

TEST(FileList, ReadsEveryLineAndCutsLongOnes) {
  const std::string name = tess_test::scratch_dir() + "/file_list_three.txt";
  {
    std::ofstream f(name);
    f << "TITLE  one\n" << std::string(300, 'x') << "\n   indented  \n";
  }
  init_err_form();
  file_list_type list;
  list.line_count = 7;  // whatever the list held before is dropped
  file_to_filelist(name + "   ", list);
  EXPECT_FALSE(err_form);
  ASSERT_EQ(list.line_count, 3);
  ASSERT_EQ(list.lines.size(), 3u);
  EXPECT_EQ(list.line(1), "TITLE  one");
  EXPECT_EQ(list.line(2), std::string(256, 'x'));
  EXPECT_EQ(list.line(3), "   indented  ");
  std::remove(name.c_str());
}

TEST(FileList, MissingFileContainsNothing) {
  init_err_form();
  file_list_type list;
  list.line_count = 2;
  list.lines = {"a", "b"};
  file_to_filelist("no_such_dir_for_tests/x.kxl", list);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, "The file no_such_dir_for_tests/x.kxl contains nothing");
  EXPECT_EQ(list.line_count, 0);
  EXPECT_TRUE(list.lines.empty());

  // A later success leaves the failure standing.
  const std::string name = tess_test::scratch_dir() + "/file_list_one.txt";
  { std::ofstream(name) << "one\n"; }
  file_to_filelist(name, list);
  EXPECT_EQ(list.line_count, 1);
  EXPECT_TRUE(err_form);
  init_err_form();
  EXPECT_FALSE(err_form);
  EXPECT_EQ(err_form_mess, "");
  std::remove(name.c_str());
}

}  // namespace
}  // namespace vorx
