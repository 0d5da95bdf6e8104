// Protection of state objects through the real Windows adapter, read back
// from the objects with GetSecurityInfo.
//
// Wine 8 accepts SetSecurityInfo on files and directories but keeps nothing
// of it: GetSecurityInfo answers with an owner and DACL derived from the Unix
// permissions. Where the platform does not keep what was set (found by a
// probe, not by asking for Wine), the cases still check the outcome of the
// call and are then skipped before the read-back, saying why.
//
// Not covered here: a reparse point in the way (including a directory a, b,
// c whose b is a link). Wine cannot make one that the adapter sees:
// CreateSymbolicLinkW reports success but leaves nothing that can be opened,
// and a Unix symbolic link shows no FILE_ATTRIBUTE_REPARSE_POINT through
// GetFileInformationByHandle. The unit tests cover those cases with the fake
// platform.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/state_protection.h"
#include "tests/windows/moved_aside.h"
#include "tests/windows/scratch_directory.h"
#include "tests/windows/wide_text.h"
#include "windows/unique_handle.h"
#include "windows/windows_platform.h"

namespace drovanix::wintest {
namespace {

constexpr char administrators[] = "S-1-5-32-544";
constexpr char localSystem[] = "S-1-5-18";
constexpr BYTE inheritedByFilesAndDirectories = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

struct AccessEntry {
  std::string trustee;  // SID text
  ACCESS_MASK mask = 0;
  BYTE type = 0;
  BYTE flags = 0;
  bool operator==(const AccessEntry&) const = default;
};

void PrintTo(const AccessEntry& entry, std::ostream* out) {
  *out << "{" << entry.trustee << " type " << int(entry.type) << " mask 0x" << std::hex << entry.mask
       << " flags 0x" << int(entry.flags) << std::dec << "}";
}

struct SecurityFacts {
  std::string owner;
  bool daclProtected = false;
  std::vector<AccessEntry> entries;
  bool operator==(const SecurityFacts&) const = default;
};

void PrintTo(const SecurityFacts& facts, std::ostream* out) {
  *out << "owner " << facts.owner << (facts.daclProtected ? ", protected DACL " : ", inheriting DACL ")
       << testing::PrintToString(facts.entries);
}

std::string sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return "(none)";
  std::string result = narrow(text);
  LocalFree(text);
  return result;
}

// Owner and DACL of the object at `path`, read through a handle of its own.
std::optional<SecurityFacts> readSecurity(const std::wstring& path) {
  HANDLE object = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (object == INVALID_HANDLE_VALUE) return std::nullopt;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       &owner, nullptr, &dacl, nullptr, &descriptor);
  CloseHandle(object);
  if (status != ERROR_SUCCESS) return std::nullopt;

  SecurityFacts facts;
  facts.owner = sidText(owner);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  facts.daclProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) break;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    facts.entries.push_back({sidText(const_cast<DWORD*>(&allowed->SidStart)), allowed->Mask, allowed->Header.AceType,
                             allowed->Header.AceFlags});
  }
  LocalFree(descriptor);
  return facts;
}

// What the directory rule and the file rule give: Administrators as owner,
// no inheritance from the parent, full access for LocalSystem and
// Administrators and no one else.
SecurityFacts protectedFacts(BYTE inheritance) {
  return {administrators,
          true,
          {{localSystem, FILE_ALL_ACCESS, ACCESS_ALLOWED_ACE_TYPE, inheritance},
           {administrators, FILE_ALL_ACCESS, ACCESS_ALLOWED_ACE_TYPE, inheritance}}};
}
const SecurityFacts protectedDirectory = protectedFacts(inheritedByFilesAndDirectories);
const SecurityFacts protectedFile = protectedFacts(0);

// Sets a protected DACL on a file of its own and looks whether it reads back.
bool probeFileSecurityIsKept() {
  ScratchDirectory scratch;
  std::wstring probe = scratch.path() + L"\\probe";
  if (!writeWholeFile(probe, "probe")) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)", SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  SetNamedSecurityInfoW(probe.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  const std::optional<SecurityFacts> facts = readSecurity(probe);
  return facts && facts->daclProtected && facts->entries.size() == 1;
}

bool platformKeepsFileSecurity() {
  static const bool kept = probeFileSecurityIsKept();
  return kept;
}

#define SKIP_READ_BACK_UNLESS_SECURITY_IS_KEPT()                                                    \
  if (!platformKeepsFileSecurity())                                                                \
  GTEST_SKIP() << "the call's outcome was checked; this platform keeps no file security to read back"

class SecureStateObject : public testing::Test {
 protected:
  std::wstring makeFile(const std::wstring& name) {
    const std::wstring path = scratch_.path() + L"\\" + name;
    EXPECT_TRUE(writeWholeFile(path, "state"));
    return path;
  }
  std::wstring makeSubdirectory(const std::wstring& name) {
    const std::wstring path = scratch_.path() + L"\\" + name;
    EXPECT_TRUE(makeDirectory(path));
    return path;
  }
  Error secure(const std::wstring& path, bool recursive) {
    return secureStateObject(platform_, narrow(path), recursive);
  }

  ScratchDirectory scratch_;
  windows::WindowsPlatform adapter_;
  Platform platform_ = adapter_.platform();
};

TEST_F(SecureStateObject, FileGetsTheFileRule) {
  const std::wstring file = makeFile(L"enrollment.json");

  const Error error = secure(file, false);

  EXPECT_FALSE(error) << error.text();
  SKIP_READ_BACK_UNLESS_SECURITY_IS_KEPT();
  EXPECT_EQ(readSecurity(file), protectedFile);
}

TEST_F(SecureStateObject, DirectoryAloneGetsTheInheritableRuleAndItsFilesStayAsTheyWere) {
  const std::wstring directory = makeSubdirectory(L"Enrollment");
  const std::wstring file = directory + L"\\rustdesk.msi";
  ASSERT_TRUE(writeWholeFile(file, "package"));
  const std::optional<SecurityFacts> fileBefore = readSecurity(file);
  ASSERT_TRUE(fileBefore);
  ASSERT_NE(*fileBefore, protectedFile) << "a new file already carries the rule; the check below proves nothing";

  const Error error = secure(directory, false);

  EXPECT_FALSE(error) << error.text();
  SKIP_READ_BACK_UNLESS_SECURITY_IS_KEPT();
  EXPECT_EQ(readSecurity(directory), protectedDirectory);
  EXPECT_EQ(readSecurity(file), fileBefore);
}

TEST_F(SecureStateObject, TreeGetsTheRuleOfEachKindAllTheWayDown) {
  const std::wstring top = makeSubdirectory(L"DrovanixDesk");
  const std::wstring nested = top + L"\\Enrollment";
  ASSERT_TRUE(makeDirectory(nested));
  ASSERT_TRUE(writeWholeFile(top + L"\\managed-install.nonce", "nonce"));
  ASSERT_TRUE(writeWholeFile(nested + L"\\enrollment.json", "{}"));

  const Error error = secureStateTree(platform_, narrow(top));

  EXPECT_FALSE(error) << error.text();
  SKIP_READ_BACK_UNLESS_SECURITY_IS_KEPT();
  EXPECT_EQ(readSecurity(top), protectedDirectory);
  EXPECT_EQ(readSecurity(nested), protectedDirectory);
  EXPECT_EQ(readSecurity(top + L"\\managed-install.nonce"), protectedFile);
  EXPECT_EQ(readSecurity(nested + L"\\enrollment.json"), protectedFile);
}

// A named pipe that the test serves while the case runs. Every client open
// takes one listening instance.
class PipeServer {
 public:
  PipeServer() : path_(L"\\\\.\\pipe\\drovanix-wintest-" + std::to_wstring(GetCurrentProcessId())) {
    for (HANDLE& instance : instances_) {
      instance = CreateNamedPipeW(path_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 512,
                                  512, 0, nullptr);
    }
  }
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;
  ~PipeServer() {
    for (HANDLE instance : instances_) {
      if (instance != INVALID_HANDLE_VALUE) CloseHandle(instance);
    }
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  HANDLE instances_[2] = {};
};

// Whether GetFileInformationByHandle answers for a client handle of the pipe.
bool pipeInformationIsReadable(const std::wstring& path) {
  HANDLE client = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (client == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information = {};
  const bool readable = GetFileInformationByHandle(client, &information) != 0;
  CloseHandle(client);
  return readable;
}

// Wine cannot read a pipe's information by handle, so there the pipe is
// refused one step earlier, before its file type is asked for. Either way it
// is never protected.
TEST_F(SecureStateObject, NamedPipeIsRefused) {
  PipeServer pipe;
  const bool inspectable = pipeInformationIsReadable(pipe.path());

  const Error error = secure(pipe.path(), false);

  EXPECT_EQ(error.text(), inspectable ? "service state contains an unsafe file" : "could not inspect service state");
}

struct RefusedObject {
  const char* label;
  // Makes the object in the scratch directory and returns its path.
  std::function<std::wstring(const std::wstring& scratch)> make;
  const char* error;
};

void PrintTo(const RefusedObject& refused, std::ostream* out) { *out << refused.label; }

class SecureStateObjectRefusal : public SecureStateObject, public testing::WithParamInterface<RefusedObject> {};

TEST_P(SecureStateObjectRefusal, FailsWithItsTextAndLeavesTheObjectAsItWas) {
  const std::wstring path = GetParam().make(scratch_.path());
  const std::optional<SecurityFacts> before = readSecurity(path);

  const Error error = secure(path, true);

  EXPECT_EQ(error.text(), GetParam().error);
  EXPECT_EQ(readSecurity(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, SecureStateObjectRefusal,
    testing::Values(
        RefusedObject{"FileWithASecondHardLink",
                      [](const std::wstring& scratch) {
                        const std::wstring file = scratch + L"\\agent.json";
                        writeWholeFile(file, "{}");
                        CreateHardLinkW((scratch + L"\\elsewhere.json").c_str(), file.c_str(), nullptr);
                        return file;
                      },
                      "service state contains an unsafe hard link"},
        RefusedObject{"MissingObject",
                      [](const std::wstring& scratch) { return scratch + L"\\missing"; },
                      "could not lock service state for inspection"}),
    [](const testing::TestParamInfo<RefusedObject>& parameter) { return std::string(parameter.param.label); });

TEST_F(SecureStateObject, HardLinkDeepInATreeStopsTheRecursion) {
  const std::wstring top = makeSubdirectory(L"DrovanixDeskCredentials");
  const std::wstring linked = top + L"\\agent.json";
  ASSERT_TRUE(writeWholeFile(linked, "{}"));
  ASSERT_TRUE(CreateHardLinkW((scratch_.path() + L"\\outside.json").c_str(), linked.c_str(), nullptr));

  const Error error = secureStateTree(platform_, narrow(top));

  EXPECT_EQ(error.text(), "service state contains an unsafe hard link");
  SKIP_READ_BACK_UNLESS_SECURITY_IS_KEPT();
  EXPECT_EQ(readSecurity(top), protectedDirectory) << "the directory comes before its entries";
}

TEST_F(SecureStateObject, DirectoryIsCreatedWithTheDirectoryRule) {
  const std::wstring directory = scratch_.path() + L"\\DrovanixDesk";

  const Error error = secureStateDirectory(platform_, narrow(directory));

  EXPECT_FALSE(error) << error.text();
  EXPECT_TRUE(directoryEntries(directory).empty());
  SKIP_READ_BACK_UNLESS_SECURITY_IS_KEPT();
  EXPECT_EQ(readSecurity(directory), protectedDirectory);
}

// A parent made on the way would carry whatever access its own parent
// passes on.
TEST_F(SecureStateObject, DirectoryWhoseParentIsMissingIsNotCreated) {
  const std::wstring directory = scratch_.path() + L"\\DrovanixDesk\\Enrollment";

  const Error error = secureStateDirectory(platform_, narrow(directory));

  EXPECT_EQ(error.text(), "could not create service state directory");
  EXPECT_FALSE(fileExists(scratch_.path() + L"\\DrovanixDesk"));
}

// Wine reports the current user as the owner of every object, so every
// directory found in place counts as prepared by a user and is moved aside;
// a directory owned by Administrators or LocalSystem, which is kept, can only
// be shown with the fake platform. A handle held on a file in the directory
// since before then reaches only the old file.
TEST_F(SecureStateObject, DirectoryFoundInPlaceIsMovedAsideWithItsFilesAndMadeAnew) {
  const std::wstring directory = makeSubdirectory(L"DrovanixDeskCredentials");
  ASSERT_TRUE(writeWholeFile(directory + L"\\version.dll", "MZ planted"));
  const windows::UniqueKernelHandle held(CreateFileW((directory + L"\\version.dll").c_str(), GENERIC_WRITE,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);

  const Error error = secureStateDirectory(platform_, narrow(directory));

  EXPECT_FALSE(error) << error.text();
  EXPECT_TRUE(directoryEntries(directory).empty());
  const std::vector<std::wstring> aside = movedAside(directory);
  ASSERT_EQ(aside.size(), 1u);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(held.get(), "MZ changed", 10, &written, nullptr));
  EXPECT_EQ(readWholeFile(aside[0] + L"\\version.dll"), "MZ changed");
  EXPECT_FALSE(fileExists(directory + L"\\version.dll"));
}

// A user who keeps the directory itself open, without letting it be
// renamed, keeps it from moving: it can neither be used nor replaced.
TEST_F(SecureStateObject, DirectoryHeldOpenIsNotMovedAndEndsTheRun) {
  const std::wstring directory = makeSubdirectory(L"DrovanixDesk");
  ASSERT_TRUE(writeWholeFile(directory + L"\\version.dll", "MZ planted"));
  const windows::UniqueKernelHandle held(CreateFileW(directory.c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(held);

  const Error error = secureStateDirectory(platform_, narrow(directory));

  EXPECT_EQ(error.text().rfind("could not move aside untrusted service state directory: rename " +
                                   narrow(directory) + ": ",
                               0),
            0u)
      << error.text();
  EXPECT_EQ(readWholeFile(directory + L"\\version.dll"), "MZ planted");
  EXPECT_TRUE(movedAside(directory).empty());
}

TEST_F(SecureStateObject, DirectoryWhereAFileStandsIsRefused) {
  const std::wstring file = makeFile(L"DrovanixDesk");

  const Error error = secureStateDirectory(platform_, narrow(file));

  EXPECT_EQ(error.text(), "could not create service state directory");
}

}  // namespace
}  // namespace drovanix::wintest
