#include "tests/unit/scratch_directory.h"

#include <algorithm>
#include <fstream>
#include <random>

#include "configure/files.h"

namespace drovanix::testing {

namespace fs = std::filesystem;

void ScratchDirectoryTest::SetUp() {
  std::random_device random;
  directory_ = fs::temp_directory_path() / ("drovanix-unit-test-" + std::to_string(random()));
  fs::create_directories(directory_);
}

void ScratchDirectoryTest::TearDown() { fs::remove_all(directory_); }

std::string ScratchDirectoryTest::path(const std::string& name) const {
  return (directory_ / name).string();
}

void ScratchDirectoryTest::writeBytes(const std::string& name, const Bytes& content) const {
  std::ofstream(directory_ / name, std::ios::binary) << content;
}

Bytes ScratchDirectoryTest::readBytes(const std::string& name) const {
  Result<Bytes> content = configure::readLauncherFile(path(name));
  EXPECT_TRUE(content.ok()) << content.error().text();
  return content.ok() ? content.value() : Bytes();
}

std::vector<std::string> ScratchDirectoryTest::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace drovanix::testing
