#include "core/state_protection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/unit/fake_platform.h"
#include "tests/unit/small_stack.h"

namespace drovanix {
namespace {

using testing::eventsOf;
using testing::FakeNode;
using testing::FakePlatform;
using Events = std::vector<std::string>;

const std::string state = "C:\\ProgramData\\State";
constexpr std::uint32_t fileTypePipe = 3;  // FILE_TYPE_PIPE

class StateProtectionTest : public ::testing::Test {
 protected:
  Error failOn(const std::string& operation, const std::string& path) {
    return Error(operation + " " + path + ": Access is denied.");
  }
  std::string ruleOf(const std::string& path) { return fake.files.find(path)->appliedRule; }

  FakePlatform fake;
  Platform& platform = fake.platform();
};

// Each refusal names its step; the refused object keeps its old security and
// no handle stays open. The reparse-point case can only be shown here: Wine
// does not report the attribute through a handle opened on the link itself.
TEST_F(StateProtectionTest, EachRefusalHasItsOwnTextAndLeavesTheObjectUnchanged) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    std::string path;
    std::string error;
  };
  const std::string file = state + "\\state.json";
  const Case cases[] = {
      {"missing object", [](FakePlatform&) {}, state + "\\missing",
       "could not lock service state for inspection"},
      {"open refused",
       [&](FakePlatform& f) {
         f.stateObjects.fault = [&](const std::string& op, const std::string& path) {
           return op == "lock" ? failOn(op, path) : Error();
         };
       },
       file, "could not lock service state for inspection"},
      {"information unreadable",
       [&](FakePlatform& f) {
         f.stateObjects.fault = [&](const std::string& op, const std::string& path) {
           return op == "inspect" ? failOn(op, path) : Error();
         };
       },
       file, "could not inspect service state"},
      {"file is a reparse point",
       [&](FakePlatform& f) { f.files.find(file)->extraAttributes = fileAttributeReparsePoint; },
       file, "service state contains an unsafe reparse point"},
      {"directory is a junction",
       [&](FakePlatform& f) { f.files.find(state)->extraAttributes = fileAttributeReparsePoint; },
       state, "service state contains an unsafe reparse point"},
      {"file type unreadable",
       [&](FakePlatform& f) {
         f.stateObjects.fault = [&](const std::string& op, const std::string& path) {
           return op == "file-type" ? failOn(op, path) : Error();
         };
       },
       file, "service state contains an unsafe file"},
      {"named pipe", [&](FakePlatform& f) { f.files.find(file)->fileType = fileTypePipe; }, file,
       "service state contains an unsafe file"},
      {"device", [&](FakePlatform& f) { f.files.find(file)->extraAttributes = fileAttributeDevice; },
       file, "service state contains an unsafe file"},
      {"second hard link", [&](FakePlatform& f) { f.files.find(file)->numberOfLinks = 2; }, file,
       "service state contains an unsafe hard link"},
      {"no links reported", [&](FakePlatform& f) { f.files.find(file)->numberOfLinks = 0; }, file,
       "service state contains an unsafe hard link"},
      {"rule not convertible",
       [&](FakePlatform& f) { f.stateObjects.protectOutcome[file] = ProtectionOutcome::descriptorInvalid; },
       file, "invalid service state permissions"},
      {"owner missing",
       [&](FakePlatform& f) { f.stateObjects.protectOutcome[file] = ProtectionOutcome::ownerMissing; },
       file, "invalid service state owner"},
      {"DACL missing",
       [&](FakePlatform& f) { f.stateObjects.protectOutcome[file] = ProtectionOutcome::daclMissing; },
       file, "invalid service state ACL"},
      {"security not applied",
       [&](FakePlatform& f) { f.stateObjects.protectOutcome[file] = ProtectionOutcome::notApplied; },
       file, "could not restrict service state to Administrators and LocalSystem"},
  };
  for (const Case& c : cases) {
    FakePlatform f;
    f.files.addDirectory(state);
    f.files.addFile(file, "{}");
    c.arrange(f);
    Error result = secureStateObject(f.platform(), c.path, true);
    EXPECT_EQ(result.text(), c.error) << c.name;
    if (const FakeNode* node = f.files.find(c.path)) {
      EXPECT_EQ(node->appliedRule, "") << c.name;
    }
    EXPECT_EQ(f.stateObjects.openHandles, 0) << c.name;
  }
}

TEST_F(StateProtectionTest, PathWithNulIsRefusedBeforeAnythingIsOpened) {
  fake.files.addDirectory(state);
  const std::string path = state + std::string("\0x", 2);
  EXPECT_EQ(secureStateObject(platform, path, false).text(), "invalid service state path");
  EXPECT_TRUE(eventsOf(fake.events, {"lock"}).empty());
}

TEST_F(StateProtectionTest, UnlistableDirectoryFailsAfterItWasProtected) {
  fake.files.addDirectory(state);
  fake.files.fault = [&](const std::string& op, const std::string& path) {
    return op == "list" ? failOn(op, path) : Error();
  };
  EXPECT_EQ(secureStateTree(platform, state).text(), "could not inspect service state directory");
  EXPECT_EQ(ruleOf(state), directoryRule);
  EXPECT_EQ(fake.stateObjects.openHandles, 0);
}

TEST_F(StateProtectionTest, DirectoryIsNeverRefusedForItsLinkCount) {
  fake.files.addDirectory(state);
  fake.files.find(state)->numberOfLinks = 3;
  EXPECT_FALSE(secureStateObject(platform, state, false).failed());
  EXPECT_EQ(ruleOf(state), directoryRule);
}

TEST_F(StateProtectionTest, TreeIsProtectedDepthFirstInByteOrderOfNames) {
  fake.files.addDirectory(state);
  for (const char* name : {"a", "B", "_", "Z", "\xC3\xA9"}) fake.files.addFile(state + "\\" + name, "x");
  fake.files.addDirectory(state + "\\sub");
  fake.files.addFile(state + "\\sub\\x", "x");

  ASSERT_FALSE(secureStateTree(platform, state).failed());
  const Events expected = {
      "protect " + state,           "protect " + state + "\\B",   "protect " + state + "\\Z",
      "protect " + state + "\\_",   "protect " + state + "\\a",   "protect " + state + "\\sub",
      "protect " + state + "\\sub\\x", "protect " + state + "\\\xC3\xA9",
  };
  EXPECT_EQ(eventsOf(fake.events, {"protect"}), expected);
  EXPECT_EQ(ruleOf(state), directoryRule);
  EXPECT_EQ(ruleOf(state + "\\sub"), directoryRule);
  EXPECT_EQ(ruleOf(state + "\\a"), fileRule);
  EXPECT_EQ(ruleOf(state + "\\sub\\x"), fileRule);
  EXPECT_EQ(fake.stateObjects.openHandles, 0);
}

TEST_F(StateProtectionTest, AncestorHandlesStayOpenWhileEntriesAreVisited) {
  fake.files.addDirectory(state + "\\sub");
  fake.files.addFile(state + "\\sub\\x", "x");
  int openWhenLockingDeepest = -1;
  fake.stateObjects.fault = [&](const std::string& op, const std::string& path) {
    if (op == "lock" && path == state + "\\sub\\x") {
      openWhenLockingDeepest = fake.stateObjects.openHandles;
    }
    return Error();
  };
  ASSERT_FALSE(secureStateTree(platform, state).failed());
  EXPECT_EQ(openWhenLockingDeepest, 2);
  EXPECT_EQ(fake.stateObjects.openHandles, 0);
}

TEST_F(StateProtectionTest, ReparsePointStopsTheWalkBeforeLaterEntries) {
  fake.files.addDirectory(state);
  for (const char* name : {"c", "b", "a"}) fake.files.addFile(state + "\\" + name, "x");
  fake.files.find(state + "\\b")->extraAttributes = fileAttributeReparsePoint;

  EXPECT_EQ(secureStateTree(platform, state).text(),
            "service state contains an unsafe reparse point");
  EXPECT_EQ(eventsOf(fake.events, {"lock"}),
            (Events{"lock " + state, "lock " + state + "\\a", "lock " + state + "\\b"}));
  EXPECT_EQ(eventsOf(fake.events, {"protect"}),
            (Events{"protect " + state, "protect " + state + "\\a"}));
  EXPECT_EQ(ruleOf(state + "\\b"), "");
  EXPECT_EQ(ruleOf(state + "\\c"), "");
  EXPECT_EQ(fake.stateObjects.openHandles, 0);
}

// A tree as deep as a program of the user might leave: one directory per
// level, a file at the bottom.
constexpr int deepLevels = 5000;

std::string deepDirectory(const std::string& top) {
  std::string path = top;
  for (int level = 0; level < deepLevels; ++level) path += "\\d";
  return path;
}

// The walk keeps its order and its open handles however deep the tree is,
// on a stack far smaller than one call per level would need.
TEST_F(StateProtectionTest, DeepTreeIsWalkedInOrderWithEveryAncestorOpen) {
  const std::string bottom = deepDirectory(state);
  fake.files.addDirectory(bottom);
  fake.files.addFile(bottom + "\\f", "x");
  fake.files.addFile(state + "\\z", "x");  // after the whole chain
  int openWhenLockingBottom = -1;
  fake.stateObjects.fault = [&](const std::string& op, const std::string& path) {
    if (op == "lock" && path == bottom + "\\f") openWhenLockingBottom = fake.stateObjects.openHandles;
    return Error();
  };

  Error error;
  testing::runWithStack(testing::smallStack, [&] { error = secureStateTree(platform, state); });

  ASSERT_FALSE(error) << error.text();
  EXPECT_EQ(openWhenLockingBottom, deepLevels + 1);
  EXPECT_EQ(fake.stateObjects.openHandles, 0);
  const Events locks = eventsOf(fake.events, {"lock"});
  ASSERT_EQ(locks.size(), static_cast<std::size_t>(deepLevels + 3));
  std::string expected = state;
  for (int level = 0; level <= deepLevels; ++level) {
    ASSERT_EQ(locks[level], "lock " + expected) << "level " << level;
    expected += "\\d";
  }
  EXPECT_EQ(locks[deepLevels + 1], "lock " + bottom + "\\f");
  EXPECT_EQ(locks[deepLevels + 2], "lock " + state + "\\z");
  EXPECT_EQ(ruleOf(bottom), directoryRule);
  EXPECT_EQ(ruleOf(bottom + "\\f"), fileRule);
  EXPECT_EQ(ruleOf(state + "\\z"), fileRule);
}

TEST_F(StateProtectionTest, RefusalAtTheBottomOfADeepTreeEndsTheWalk) {
  const std::string bottom = deepDirectory(state);
  fake.files.addDirectory(bottom);
  fake.files.addFile(bottom + "\\f", "x");
  fake.files.find(bottom + "\\f")->numberOfLinks = 2;
  fake.files.addFile(state + "\\z", "x");

  Error error;
  testing::runWithStack(testing::smallStack, [&] { error = secureStateTree(platform, state); });

  EXPECT_EQ(error.text(), "service state contains an unsafe hard link");
  EXPECT_EQ(ruleOf(bottom), directoryRule);
  EXPECT_EQ(ruleOf(bottom + "\\f"), "");
  EXPECT_EQ(ruleOf(state + "\\z"), "");
  EXPECT_EQ(eventsOf(fake.events, {"lock"}).back(), "lock " + bottom + "\\f");
  EXPECT_EQ(fake.stateObjects.openHandles, 0);
}

TEST_F(StateProtectionTest, NonRecursiveCallLeavesEntriesUntouched) {
  fake.files.addDirectory(state);
  fake.files.addFile(state + "\\a", "x");
  ASSERT_FALSE(secureStateObject(platform, state, false).failed());
  EXPECT_EQ(ruleOf(state), directoryRule);
  EXPECT_EQ(ruleOf(state + "\\a"), "");
  EXPECT_TRUE(eventsOf(fake.events, {"list"}).empty());
}

TEST_F(StateProtectionTest, FileWithRecursiveTrueGetsTheFileRuleAlone) {
  fake.files.addDirectory(state);
  fake.files.addFile(state + "\\update.json", "{}");
  ASSERT_FALSE(secureStateTree(platform, state + "\\update.json").failed());
  EXPECT_EQ(ruleOf(state + "\\update.json"), fileRule);
  EXPECT_EQ(ruleOf(state), "");
  EXPECT_TRUE(eventsOf(fake.events, {"list"}).empty());
}

TEST_F(StateProtectionTest, EmptyDirectoryGetsTheDirectoryRuleAndNothingElse) {
  fake.files.addDirectory(state);
  ASSERT_FALSE(secureStateTree(platform, state).failed());
  EXPECT_EQ(ruleOf(state), directoryRule);
  EXPECT_EQ(eventsOf(fake.events, {"lock", "list", "protect"}),
            (Events{"lock " + state, "protect " + state, "list " + state}));
}

TEST_F(StateProtectionTest, TrailingBackslashIsKeptAndDoubledInEntryPaths) {
  fake.files.addDirectory(state);
  fake.files.addFile(state + "\\a", "x");
  ASSERT_FALSE(secureStateTree(platform, state + "\\").failed());
  EXPECT_EQ(eventsOf(fake.events, {"lock"}),
            (Events{"lock " + state + "\\", "lock " + state + "\\\\a"}));
  EXPECT_EQ(ruleOf(state + "\\a"), fileRule);
}

TEST_F(StateProtectionTest, DirectoryIsCreatedThenProtectedButNotItsNewParents) {
  const std::string enrollment = "C:\\ProgramData\\DrovanixDesk\\Enrollment";
  ASSERT_FALSE(secureStateDirectory(platform, enrollment).failed());
  ASSERT_TRUE(fake.files.exists(enrollment));
  EXPECT_EQ(fake.files.find(enrollment)->mode, 0700u);
  EXPECT_EQ(ruleOf(enrollment), directoryRule);
  EXPECT_EQ(ruleOf("C:\\ProgramData\\DrovanixDesk"), "");
  EXPECT_EQ(eventsOf(fake.events, {"mkdir", "lock"}),
            (Events{"mkdir " + enrollment, "lock " + enrollment}));
}

TEST_F(StateProtectionTest, ExistingDirectoryIsUsedAndItsTreeProtected) {
  fake.files.addDirectory(state);
  fake.files.addFile(state + "\\a", "x");
  ASSERT_FALSE(secureStateDirectory(platform, state).failed());
  EXPECT_EQ(ruleOf(state + "\\a"), fileRule);
  EXPECT_EQ(fake.files.find(state + "\\a")->content, "x");
}

TEST_F(StateProtectionTest, DirectoryCreationFailureIsReportedBeforeAnyLock) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
  };
  const Case cases[] = {
      {"file in the way", [](FakePlatform& f) { f.files.addFile(state, "not a directory"); }},
      {"mkdir refused",
       [](FakePlatform& f) {
         f.files.fault = [](const std::string& op, const std::string& path) {
           return op == "mkdir" ? Error("mkdir " + path + ": Access is denied.") : Error();
         };
       }},
  };
  for (const Case& c : cases) {
    FakePlatform f;
    c.arrange(f);
    EXPECT_EQ(secureStateDirectory(f.platform(), state).text(),
              "could not create service state directory")
        << c.name;
    EXPECT_TRUE(eventsOf(f.events, {"lock"}).empty()) << c.name;
  }
}

}  // namespace
}  // namespace drovanix
