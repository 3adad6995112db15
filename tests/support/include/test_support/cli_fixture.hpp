#pragma once
// The fixture of the end-to-end tests: the built program, run in a fresh
// temporary directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support/run_program.hpp"
#include "test_support/temp_dir.hpp"

namespace test_support {

class CliTest : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) const {
    return run_program(CORVANECTL_PATH, args, dir_.path().string(), env);
  }
  // Starts the program in the background, for a test that acts on it while
  // it runs.
  RunningProgram start(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) const {
    return RunningProgram(CORVANECTL_PATH, args, dir_.path().string(), env);
  }
  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string write(const std::string& name, const std::string& content) const {
    return dir_.write(name, content);
  }
  // The names of the temporary files a write left in the directory.
  std::vector<std::string> temporary_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".corvanectl-")) names.push_back(name);
    }
    return names;
  }
  static std::string example(const std::string& name) {
    return std::string(EXAMPLES_DIR) + "/" + name;
  }

  TempDir dir_;
};

}  // namespace test_support
