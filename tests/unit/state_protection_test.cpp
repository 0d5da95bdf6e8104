/*
 * Exercises the protection of service state against FakePlatform. The fake logs operations such as
 * lock, inspect, protect, list, move and mkdir-protected as events, and fault callbacks keyed by
 * operation and path make a chosen operation fail. secureStateObject protects one object, and
 * secureStateTree walks a directory depth first. secureStateDirectory first judges whether an
 * existing directory may be kept, moving an untrusted one aside and creating it anew. Tests check
 * the error text, the rule applied to each node, the order of events, and that openHandles is back
 * to zero.
 */
#include "core/state_protection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

// `platform` is declared after `fake` because members initialize in declaration order, so the
// reference binds to a constructed fake.
class StateProtectionTest : public ::testing::Test {
 protected:
  // Builds an error in the platform's "operation path: message" shape. No expected refusal text
  // contains it, so each refusal must carry its own text instead of the platform's.
  Error failOn(const std::string& operation, const std::string& path) {
    return Error(operation + " " + path + ": Access is denied.");
  }
  // Empty when no rule was applied. The path must exist in the fake, since the result of find is
  // dereferenced.
  std::string ruleOf(const std::string& path) { return fake.files.find(path)->appliedRule; }

  FakePlatform fake;
  Platform& platform = fake.platform();
};

// Each refusal names its step; the refused object keeps its old security and
// no handle stays open. The reparse-point case can only be shown here: Wine
// does not report the attribute through a handle opened on the link itself.
TEST_F(StateProtectionTest, EachRefusalHasItsOwnTextAndLeavesTheObjectUnchanged) {
  // `arrange` breaks one thing on a fresh fake, `path` is what gets secured, and `error` is the
  // exact text expected.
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
         // A failing lock gives the same text as a missing object. Failing inspection, in the next
         // case, has its own text.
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
         // A file whose type cannot be read is refused as unsafe rather than taken for a disk
         // file.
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
  // A fresh fake per case keeps arrangements and faults from leaking into the next case. Every
  // case secures with recursive set to true.
  for (const Case& c : cases) {
    FakePlatform f;
    f.files.addDirectory(state);
    f.files.addFile(file, "{}");
    c.arrange(f);
    Error result = secureStateObject(f.platform(), c.path, true);
    EXPECT_EQ(result.text(), c.error) << c.name;
    // The missing object has no node to check.
    if (const FakeNode* node = f.files.find(c.path)) {
      EXPECT_EQ(node->appliedRule, "") << c.name;
    }
    EXPECT_EQ(f.stateObjects.openHandles, 0) << c.name;
  }
}

TEST_F(StateProtectionTest, PathWithNulIsRefusedBeforeAnythingIsOpened) {
  fake.files.addDirectory(state);
  // The given length keeps the NUL, so the suffix is a NUL followed by x.
  const std::string path = state + std::string("\0x", 2);
  EXPECT_EQ(secureStateObject(platform, path, false).text(), "invalid service state path");
  EXPECT_TRUE(eventsOf(fake.events, {"lock"}).empty());
}

// Listing comes after protection: the directory keeps its rule although the walk fails, and its
// handle is closed.
TEST_F(StateProtectionTest, UnlistableDirectoryFailsAfterItWasProtected) {
  fake.files.addDirectory(state);
  fake.files.fault = [&](const std::string& op, const std::string& path) {
    return op == "list" ? failOn(op, path) : Error();
  };
  EXPECT_EQ(secureStateTree(platform, state).text(), "could not inspect service state directory");
  EXPECT_EQ(ruleOf(state), directoryRule);
  EXPECT_EQ(fake.stateObjects.openHandles, 0);
}

// Three links on a directory are accepted. For files, the cases with 0 and 2 links show that only
// exactly one is accepted.
TEST_F(StateProtectionTest, DirectoryIsNeverRefusedForItsLinkCount) {
  fake.files.addDirectory(state);
  fake.files.find(state)->numberOfLinks = 3;
  EXPECT_FALSE(secureStateObject(platform, state, false).failed());
  EXPECT_EQ(ruleOf(state), directoryRule);
}

// Names compare as bytes: B 0x42, Z 0x5a, _ 0x5f, a 0x61, sub (s is 0x73), then the UTF-8 é
// starting with 0xc3. Each directory is protected before its entries, and sub's entry comes before
// the next name after sub.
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

// The hook runs as the deepest file is locked. At that moment, state and sub are both still open.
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

// The entries are added as c, b, a but visited in byte order. b's reparse point refuses it after
// its lock, so a is protected, b is not, and c is never locked.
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

// Appends deepLevels components named d, so the bottom lies 5000 directories below `top`.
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
  // This is expected to be 5001: the top and all 5000 nested directories are open when the bottom
  // file is locked.
  int openWhenLockingBottom = -1;
  fake.stateObjects.fault = [&](const std::string& op, const std::string& path) {
    if (op == "lock" && path == bottom + "\\f") openWhenLockingBottom = fake.stateObjects.openHandles;
    return Error();
  };

  Error error;
  // 256 KiB over 5000 levels leaves about 52 bytes per level. runWithStack joins the thread, so
  // `error` is set before it is read.
  testing::runWithStack(testing::smallStack, [&] { error = secureStateTree(platform, state); });

  ASSERT_FALSE(error) << error.text();
  EXPECT_EQ(openWhenLockingBottom, deepLevels + 1);
  EXPECT_EQ(fake.stateObjects.openHandles, 0);
  const Events locks = eventsOf(fake.events, {"lock"});
  // 5001 directories, plus the bottom file and z, make 5003 locks.
  ASSERT_EQ(locks.size(), static_cast<std::size_t>(deepLevels + 3));
  std::string expected = state;
  for (int level = 0; level <= deepLevels; ++level) {
    ASSERT_EQ(locks[level], "lock " + expected) << "level " << level;
    expected += "\\d";
  }
  EXPECT_EQ(locks[deepLevels + 1], "lock " + bottom + "\\f");
  // z is locked only after the whole chain, because d sorts before z and each directory is
  // finished before the next name.
  EXPECT_EQ(locks[deepLevels + 2], "lock " + state + "\\z");
  EXPECT_EQ(ruleOf(bottom), directoryRule);
  EXPECT_EQ(ruleOf(bottom + "\\f"), fileRule);
  EXPECT_EQ(ruleOf(state + "\\z"), fileRule);
}

// The bottom file's second link refuses it after the bottom directory was protected. z, later in
// order, is never protected.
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

// With recursive set to false, only the directory is protected and it is never listed.
TEST_F(StateProtectionTest, NonRecursiveCallLeavesEntriesUntouched) {
  fake.files.addDirectory(state);
  fake.files.addFile(state + "\\a", "x");
  ASSERT_FALSE(secureStateObject(platform, state, false).failed());
  EXPECT_EQ(ruleOf(state), directoryRule);
  EXPECT_EQ(ruleOf(state + "\\a"), "");
  EXPECT_TRUE(eventsOf(fake.events, {"list"}).empty());
}

// A file path given to the tree walk gets the file rule. Its parent is untouched and nothing is
// listed.
TEST_F(StateProtectionTest, FileWithRecursiveTrueGetsTheFileRuleAlone) {
  fake.files.addDirectory(state);
  fake.files.addFile(state + "\\update.json", "{}");
  ASSERT_FALSE(secureStateTree(platform, state + "\\update.json").failed());
  EXPECT_EQ(ruleOf(state + "\\update.json"), fileRule);
  EXPECT_EQ(ruleOf(state), "");
  EXPECT_TRUE(eventsOf(fake.events, {"list"}).empty());
}

// For an empty directory the order is lock, then protect, then list.
TEST_F(StateProtectionTest, EmptyDirectoryGetsTheDirectoryRuleAndNothingElse) {
  fake.files.addDirectory(state);
  ASSERT_FALSE(secureStateTree(platform, state).failed());
  EXPECT_EQ(ruleOf(state), directoryRule);
  EXPECT_EQ(eventsOf(fake.events, {"lock", "list", "protect"}),
            (Events{"lock " + state, "protect " + state, "list " + state}));
}

// The given path is used as is, and each entry path adds one more backslash. The fake still
// resolves that path to the same file, as the applied rule shows.
TEST_F(StateProtectionTest, TrailingBackslashIsKeptAndDoubledInEntryPaths) {
  fake.files.addDirectory(state);
  fake.files.addFile(state + "\\a", "x");
  ASSERT_FALSE(secureStateTree(platform, state + "\\").failed());
  EXPECT_EQ(eventsOf(fake.events, {"lock"}),
            (Events{"lock " + state + "\\", "lock " + state + "\\\\a"}));
  EXPECT_EQ(ruleOf(state + "\\a"), fileRule);
}

// The absent directory is created protected and owned by Administrators.
TEST_F(StateProtectionTest, MissingDirectoryIsCreatedWithItsRule) {
  ASSERT_FALSE(secureStateDirectory(platform, state).failed());
  ASSERT_TRUE(fake.files.exists(state));
  EXPECT_EQ(ruleOf(state), directoryRule);
  EXPECT_EQ(fake.files.find(state)->owner, testing::administratorsOwner);
  // The rule comes with the creation, not from a later pass.
  EXPECT_EQ(eventsOf(fake.events, {"mkdir-protected", "protect"}), (Events{"mkdir-protected " + state}));
}

// A directory that Administrators or LocalSystem own is kept with what it
// holds, and judged and protected through one handle.
TEST_F(StateProtectionTest, TrustedDirectoryIsKeptAndProtectedThroughTheHandleThatJudgedIt) {
  // For both trusted owners, entries are protected in byte order (m before u), and nothing is
  // moved or made.
  for (const char* owner : {testing::administratorsOwner, testing::localSystemOwner}) {
    FakePlatform f;
    f.files.addDirectory(state);
    f.files.find(state)->owner = owner;
    f.files.addFile(state + "\\update.json", "{}");
    f.files.addFile(state + "\\managed-install-x.nonce", "nonce\n");

    ASSERT_FALSE(secureStateDirectory(f.platform(), state).failed()) << owner;

    EXPECT_EQ(f.files.find(state + "\\update.json")->content, "{}") << owner;
    EXPECT_EQ(f.files.find(state + "\\managed-install-x.nonce")->content, "nonce\n") << owner;
    EXPECT_EQ(f.files.find(state + "\\update.json")->appliedRule, fileRule) << owner;
    EXPECT_EQ(eventsOf(f.events, {"lock", "protect", "move", "mkdir", "mkdir-protected"}),
              (Events{"lock " + state, "protect " + state, "lock " + state + "\\managed-install-x.nonce",
                      "protect " + state + "\\managed-install-x.nonce", "lock " + state + "\\update.json",
                      "protect " + state + "\\update.json"}))
        << owner;
    EXPECT_EQ(f.stateObjects.openHandles, 0) << owner;
  }
}

// With directoryAlone, only the directory gets its rule, and its entries are never listed.
TEST_F(StateProtectionTest, TrustedDirectoryAloneLeavesItsEntriesUntouched) {
  fake.files.addDirectory(state);
  fake.files.addFile(state + "\\a", "x");
  ASSERT_FALSE(secureStateDirectory(platform, state, StateDirectoryScope::directoryAlone).failed());
  EXPECT_EQ(ruleOf(state), directoryRule);
  EXPECT_EQ(ruleOf(state + "\\a"), "");
  EXPECT_TRUE(eventsOf(fake.events, {"list"}).empty());
}

// What the launcher cannot trust is never adopted: it goes aside with
// everything in it, and the directory is made anew, protected from its
// creation. A handle held on the old directory or a file in it reaches the
// old object only. Wine cannot show these cases: it reports every owner as
// the current user and shows no reparse point through a handle.
TEST_F(StateProtectionTest, UntrustedDirectoryIsMovedAsideAndMadeAnew) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
  };
  const Case cases[] = {
      {"owned by a user", [](FakePlatform& f) { f.files.find(state)->owner = testing::userOwner; }},
      {"junction owned by Administrators",
       [](FakePlatform& f) { f.files.find(state)->extraAttributes = fileAttributeReparsePoint; }},
      {"owner unreadable",
       [](FakePlatform& f) {
         f.stateObjects.fault = [](const std::string& op, const std::string&) {
           return op == "owner" ? Error("Access is denied.") : Error();
         };
       }},
      {"information unreadable",
       [](FakePlatform& f) {
         f.stateObjects.fault = [](const std::string& op, const std::string&) {
           return op == "inspect" ? Error("Access is denied.") : Error();
         };
       }},
      {"cannot be opened for inspection",
       [](FakePlatform& f) {
         f.stateObjects.fault = [](const std::string& op, const std::string& path) {
           return op == "lock" && path == state ? Error("Access is denied.") : Error();
         };
       }},
  };
  for (const Case& c : cases) {
    FakePlatform f;
    f.files.addDirectory(state);
    // Owned by Administrators, so only each case's arrangement makes the directory untrusted.
    f.files.find(state)->owner = testing::administratorsOwner;
    f.files.addFile(state + "\\planted.dll", "MZ planted");
    const std::shared_ptr<FakeNode> heldDirectory = f.files.object(state);
    const std::shared_ptr<FakeNode> heldFile = f.files.object(state + "\\planted.dll");
    c.arrange(f);

    const Error error = secureStateDirectory(f.platform(), state);

    // Every case must succeed by replacing the directory. This includes the one whose lock fails,
    // which secureStateObject refuses.
    EXPECT_FALSE(error) << c.name << ": " << error.text();
    const Events moves = eventsOf(f.events, {"move"});
    ASSERT_EQ(moves.size(), 1u) << c.name;
    // The move event ends with the destination path, taken after the last space.
    const std::string aside = moves[0].substr(moves[0].rfind(' ') + 1);
    // ".untrusted-" is 11 characters. The 8 that follow are what six random bytes give in base64
    // without padding, and only the URL-safe base64 alphabet may appear.
    EXPECT_EQ(aside.substr(0, state.size() + 11), state + ".untrusted-") << c.name;
    EXPECT_EQ(aside.size(), state.size() + 11 + 8) << c.name;  // six random bytes
    EXPECT_EQ(aside.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", state.size() + 11),
              std::string::npos)
        << c.name;
    // The held objects now sit under the aside name, so the same nodes were renamed, not copied.
    EXPECT_EQ(f.files.object(aside), heldDirectory) << c.name;
    EXPECT_EQ(f.files.object(aside + "\\planted.dll"), heldFile) << c.name;
    EXPECT_EQ(heldFile->appliedRule, "") << c.name;

    // Only the new, empty directory remains at the path. It is a different object with the
    // directory rule and an Administrators owner, and no protect event ran.
    EXPECT_EQ(f.files.pathsUnder(state), (std::vector<std::string>{state})) << c.name;
    EXPECT_NE(f.files.object(state), heldDirectory) << c.name;
    EXPECT_EQ(f.files.find(state)->appliedRule, directoryRule) << c.name;
    EXPECT_EQ(f.files.find(state)->owner, testing::administratorsOwner) << c.name;
    EXPECT_TRUE(eventsOf(f.events, {"protect"}).empty()) << c.name;
    EXPECT_EQ(f.stateObjects.openHandles, 0) << c.name;
  }
}

TEST_F(StateProtectionTest, UntrustedDirectoryThatCannotBeMovedEndsTheRunUntouched) {
  fake.files.addDirectory(state);
  fake.files.find(state)->owner = testing::userOwner;
  fake.files.addFile(state + "\\agent.json", "{}");
  const std::shared_ptr<FakeNode> held = fake.files.object(state);
  fake.files.fault = [](const std::string& op, const std::string& path) {
    return op == "move" ? Error("rename " + path + ": The process cannot access the file because it is "
                                "being used by another process.")
                        : Error();
  };

  // A failed move gives the fixed prefix plus the platform's text. Nothing at the path changes: it
  // is the same object with the same content, no rule and the user owner.
  EXPECT_EQ(secureStateDirectory(platform, state).text(),
            "could not move aside untrusted service state directory: rename " + state +
                ": The process cannot access the file because it is being used by another process.");
  EXPECT_EQ(fake.files.object(state), held);
  EXPECT_EQ(fake.files.find(state + "\\agent.json")->content, "{}");
  EXPECT_EQ(ruleOf(state), "");
  EXPECT_EQ(fake.files.find(state)->owner, testing::userOwner);
  EXPECT_TRUE(eventsOf(fake.events, {"mkdir-protected", "protect"}).empty());
}

TEST_F(StateProtectionTest, NoRandomNameForTheMoveEndsTheRunUntouched) {
  fake.files.addDirectory(state);
  fake.files.find(state)->owner = testing::userOwner;
  fake.crypto.randomError = Error("Provider could not perform the action.");
  // Without random bytes for the aside name, the run ends before any move or creation.
  EXPECT_EQ(secureStateDirectory(platform, state).text(),
            "could not move aside untrusted service state directory: Provider could not perform the "
            "action.");
  EXPECT_TRUE(eventsOf(fake.events, {"move", "mkdir-protected"}).empty());
}

// Each way of failing to create the directory yields exactly the text the caller passed, and no
// protect event runs.
TEST_F(StateProtectionTest, DirectoryCreationFailureHasTheCallersText) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
  };
  const Case cases[] = {
      {"file in the way", [](FakePlatform& f) { f.files.addFile(state, "not a directory"); }},
      // A parent made here would pass on whatever access its own parent
      // gives; the launcher makes the outer state directory first.
      {"parent missing", [](FakePlatform& f) { ASSERT_FALSE(f.files.removeFile("C:\\ProgramData")); }},
      {"directory not made",
       [](FakePlatform& f) {
         // The protected creation itself fails.
         f.stateObjects.fault = [](const std::string& op, const std::string& path) {
           return op == "mkdir-protected" ? Error("mkdir " + path + ": Access is denied.") : Error();
         };
       }},
      {"name taken again after the move",
       [](FakePlatform& f) {
         f.files.addDirectory(state);
         f.files.find(state)->owner = testing::userOwner;
         // The hook puts a directory at the path as the protected creation runs. The name is thus
         // taken again after the untrusted directory was moved aside.
         f.stateObjects.fault = [&f](const std::string& op, const std::string& path) {
           if (op == "mkdir-protected") f.files.addDirectory(path);
           return Error();
         };
       }},
  };
  for (const Case& c : cases) {
    // Two texts show that the result comes from the caller's argument, not from the failure.
    for (const char* creationFailure :
         {"could not create service state directory", "could not create helper directory"}) {
      FakePlatform f;
      c.arrange(f);
      EXPECT_EQ(secureStateDirectory(f.platform(), state, StateDirectoryScope::wholeTree,
                                     creationFailure)
                    .text(),
                creationFailure)
          << c.name;
      EXPECT_TRUE(eventsOf(f.events, {"protect"}).empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace drovanix
