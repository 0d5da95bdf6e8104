#include "core/state_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/unit/fake_platform.h"

namespace drovanix {
namespace {

using testing::eventsOf;
using testing::FakeNode;
using testing::FakePlatform;
using Events = std::vector<std::string>;

const std::string directory = "C:\\ProgramData\\DrovanixDeskCredentials";
const std::string target = directory + "\\agent.json";
const std::string temporary = target + ".new";

class StateFileTest : public ::testing::Test {
 protected:
  StateFileTest() {
    fake.files.addDirectory(directory);
    fake.files.addFile(target, "old");
  }
  Error write() { return writeStateFile(fake.platform(), target, "new", documentFileMode); }

  FakePlatform fake;
};

// A handle opened on the old file before the write, by anyone, keeps
// reaching the old file: it can neither read nor change the new content.
TEST_F(StateFileTest, NewContentIsANewFileThatAnOldHandleNeverReaches) {
  const std::shared_ptr<FakeNode> held = fake.files.object(target);

  ASSERT_FALSE(write().failed());

  EXPECT_EQ(held->content, "old");
  EXPECT_NE(fake.files.object(target), held);
  EXPECT_EQ(fake.files.find(target)->content, "new");
  EXPECT_EQ(fake.files.find(target)->mode, documentFileMode);
  held->content = "changed through the old handle";
  EXPECT_EQ(fake.files.find(target)->content, "new");
  EXPECT_EQ(eventsOf(fake.events, {"write", "replace"}),
            (Events{"write " + temporary, "replace " + temporary + " " + target}));
  EXPECT_FALSE(fake.files.exists(temporary));
}

// Only a run that was cut off can have left the temporary file in the
// protected directory; it is not written through but replaced.
TEST_F(StateFileTest, TemporaryFileLeftByAnEarlierRunIsNotReused) {
  fake.files.addFile(temporary, "left behind");
  const std::shared_ptr<FakeNode> left = fake.files.object(temporary);
  ASSERT_FALSE(write().failed());
  EXPECT_EQ(fake.files.find(target)->content, "new");
  EXPECT_EQ(left->content, "left behind");
  EXPECT_FALSE(fake.files.exists(temporary));
}

// Whichever step fails, the old file stays in place as it was and no
// temporary file is left.
TEST_F(StateFileTest, FailedStepLeavesTheOldFileAndNoTemporaryFile) {
  for (const char* step : {"open", "write", "close", "replace"}) {
    FakePlatform f;
    f.files.addDirectory(directory);
    f.files.addFile(target, "old");
    const std::shared_ptr<FakeNode> old = f.files.object(target);
    const std::string failing = step;
    f.files.fault = [&](const std::string& operation, const std::string& path) {
      return operation == failing ? Error(failing + " " + path + ": The disk is full.") : Error();
    };

    const Error error = writeStateFile(f.platform(), target, "new", documentFileMode);

    const std::string subject = failing == "replace" ? target : temporary;
    EXPECT_EQ(error.text(), failing + " " + subject + ": The disk is full.");
    EXPECT_EQ(f.files.object(target), old) << step;
    EXPECT_EQ(old->content, "old") << step;
    EXPECT_EQ(f.files.pathsUnder(directory), (std::vector<std::string>{directory, target})) << step;
  }
}

}  // namespace
}  // namespace drovanix
