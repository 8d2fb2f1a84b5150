// tests/app/program_entry_test.cpp: the family directories from the
// environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "app/program_entry.hpp"
#include "app/state/global_parameters.hpp"

namespace {

// Sets or removes an environment variable for one test and puts back what
// was there before.
class scoped_env {
 public:
  // Copies the old value into a string before changing anything, since the pointer from getenv may
  // no longer be valid after setenv. An empty optional as value removes the variable.
  scoped_env(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~scoped_env() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  // A copy would put the old value back a second time, at a moment when another setting may be in
  // force.
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used below
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(FamilyDirectories, FromTheEnvironment) {
  const std::optional<std::string> unset;
  struct row {
    std::optional<std::string> morvatine, pardovin;
    const char* dir;
    const char* docs;
    const char* why;
  };
  const row rows[] = {
      {"/opt/suite", unset, "/opt/suite/", "/opt/suite/Docs/", "a slash appended"},
      {"/opt/suite/", unset, "/opt/suite/", "/opt/suite/Docs/", "a closing slash kept"},
      {"/opt/suite  ", unset, "/opt/suite/", "/opt/suite/Docs/", "trailing blanks dropped"},
      {unset, "/usr/local/pardovin", "/usr/local/pardovin/", "/usr/local/pardovin/Docs/", "the second name"},
      {"/opt/suite", "/usr/local/pardovin", "/opt/suite/", "/opt/suite/Docs/", "the first name wins"},
      {"", "/usr/local/pardovin", "/usr/local/pardovin/", "/usr/local/pardovin/Docs/", "empty counts as unset"},
      {"   ", "/p", "/p/", "/p/Docs/", "blanks count as unset"},
      {"/", unset, "/", "/Docs/", "the root"},
      {unset, unset, "", "", "neither set"},
      {unset, "  ", "", "", "neither has a value"},
  };
  for (const row& r : rows) {
    // Both variables are set or removed in every row, so the environment the tests are started
    // from has no influence on the result.
    scoped_env m("MORVATINE", r.morvatine);
    scoped_env p("PARDOVIN", r.pardovin);
    // Filled beforehand so that the rows expecting an empty directory show that the call clears
    // both globals rather than leaving them alone.
    tessaryne::morvatine_directory = "left over";
    tessaryne::var_docs = "left over";
    tessaryne::set_family_directories();
    EXPECT_EQ(tessaryne::morvatine_directory, r.dir) << r.why;
    EXPECT_EQ(tessaryne::var_docs, r.docs) << r.why;
  }
}

}  // namespace
