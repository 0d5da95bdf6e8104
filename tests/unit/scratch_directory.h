// A test fixture with a private directory on the real file system, for the
// configure tool, which works on real files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace drovanix::testing {

class ScratchDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The full path of `name` in the directory.
  std::string path(const std::string& name) const;
  void writeBytes(const std::string& name, const Bytes& content) const;
  Bytes readBytes(const std::string& name) const;
  // The directory's entries, sorted.
  std::vector<std::string> entries() const;

  std::filesystem::path directory_;
};

}  // namespace drovanix::testing
