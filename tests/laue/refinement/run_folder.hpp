// tests/laue/refinement/run_folder.hpp: a scratch folder that is the
// working directory while it lives (a refinement writes its files beside
// its job), and the lines of a file it left there.
#ifndef TESS_TESTS_LAUE_REFINEMENT_RUN_FOLDER_HPP
#define TESS_TESTS_LAUE_REFINEMENT_RUN_FOLDER_HPP

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/scratch_dir.hpp"

namespace refinement_test {

struct in_dir {
  std::filesystem::path old = std::filesystem::current_path();
  explicit in_dir(const std::string& name) {
    const std::filesystem::path p = std::filesystem::path(tess_test::scratch_dir()) / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    std::filesystem::current_path(p);
  }
  ~in_dir() { std::filesystem::current_path(old); }
  in_dir(const in_dir&) = delete;
  in_dir& operator=(const in_dir&) = delete;
};

inline std::vector<std::string> lines_of(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

}  // namespace refinement_test

#endif
