// The real launcher in quick-support mode and its answers to bad
// configurations, run under the test platform with the stand-in client.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "core/trailer.h"
#include "tests/windows/launcher_run.h"
#include "tests/windows/planted_libraries.h"
#include "tests/windows/standin_logs.h"
#include "tests/windows/wide_text.h"
#include "windows/unique_handle.h"

namespace drovanix::wintest {
namespace {

constexpr wchar_t standinLogVariable[] = L"DROVANIX_STANDIN_LOG";

// One line of the stand-in client's log.
struct ClientStart {
  std::wstring program;
  std::wstring workingDirectory;
  std::string argumentCount;
};

// Each line splits into program path, working directory and argument count; a line without exactly
// three fields fails the test but is skipped, so the other starts are still counted.
std::vector<ClientStart> clientStarts(const std::wstring& logFile) {
  std::vector<ClientStart> starts;
  for (const std::string& line : logLines(logFile)) {
    const std::vector<std::string> fields = splitOn(line, '\t');
    if (fields.size() != 3) {
      ADD_FAILURE() << "malformed stand-in log line: " << line;
      continue;
    }
    starts.push_back({widen(fields[0]), widen(fields[1]), fields[2]});
  }
  return starts;
}

// The launcher may hand long paths to Windows in the \\?\ form.
std::wstring withoutExtendedPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// Both split at the last backslash; for a path without one, npos + 1 wraps to 0 and substr(0,
// npos) keeps everything, so both return the whole path.
std::wstring parentOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }
std::wstring lastElementOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// Accepts the run directory prefix followed by at least one character, all of them digits:
// drovanix-rustdesk-4711 passes, drovanix-rustdesk- and drovanix-rustdesk-4a do not.
bool isRunDirectoryName(const std::wstring& name) {
  const std::wstring prefix = runDirectoryPrefix;
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::iswdigit(name[i])) return false;
  }
  return true;
}

// Pads a fixed quick-support name with alphabet characters until it is exactly `length` long;
// `length` must be at least 25, the prefix and extension together. For 200 the 28-character
// settings grow to 175, the first added being alphabet[28], 'c', so 21 + 175 + 4 = 200.
std::string quickSupportName(std::size_t length) {
  const std::string prefix = "rustdesk-qs-licensed-";
  const std::string extension = ".exe";
  std::string settings = "host=relay.example.test,key=";
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  while (settings.size() < length - prefix.size() - extension.size()) {
    settings += alphabet[settings.size() % alphabet.size()];
  }
  return prefix + settings + extension;
}

// Names the cases of a table by their label, in test names and messages.
template <class Case>
std::string labelOf(const testing::TestParamInfo<Case>& parameter) {
  // Used as the name generator of INSTANTIATE_TEST_SUITE_P, so each label becomes a test name
  // suffix and must be unique and made of letters, digits and underscores.
  return parameter.param.label;
}
// Shared by the PrintTo overloads so that gtest shows a failing case by its label.
template <class Case>
void printLabel(const Case& tableCase, std::ostream* out) {
  *out << tableCase.label;
}

struct ConfiguredName {
  const char* label;
  std::string name;
  bool beyondClassicPathLimit = false;  // program path over 260 characters
};

void PrintTo(const ConfiguredName& tableCase, std::ostream* out) { printLabel(tableCase, out); }

class QuickSupportRun : public testing::TestWithParam<ConfiguredName> {};

// The client must have run once under exactly the configured name, from and in a fresh
// digit-suffixed run directory inside the sandbox's temporary directory, with one argument, and
// the temporary directory must be empty afterwards.
TEST_P(QuickSupportRun, RunsTheClientUnderItsNameInAFreshDirectoryAndLeavesNothing) {
  const std::string& name = GetParam().name;
  LauncherSandbox sandbox(quickSupportTrailer(name));
  const std::wstring log = sandbox.logFile(L"client.log");

  const LauncherOutcome outcome = sandbox.run({{standinLogVariable, log}});

  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_FALSE(outcome.errorLog) << *outcome.errorLog;
  // The message is built only when the expectation fails, so front() is reached only with a
  // nonempty list; the same holds for *outcome.errorLog above.
  EXPECT_TRUE(outcome.temporaryEntries.empty()) << narrow(outcome.temporaryEntries.front());
  const std::vector<ClientStart> starts = clientStarts(log);
  ASSERT_EQ(starts.size(), 1u);
  const std::wstring program = withoutExtendedPrefix(starts[0].program);
  const std::wstring runDirectory = parentOf(program);
  EXPECT_EQ(narrow(lastElementOf(program)), name);
  EXPECT_TRUE(isRunDirectoryName(lastElementOf(runDirectory))) << narrow(runDirectory);
  EXPECT_EQ(parentOf(runDirectory), sandbox.temporaryDirectory());
  EXPECT_EQ(withoutExtendedPrefix(starts[0].workingDirectory), runDirectory);
  EXPECT_EQ(starts[0].argumentCount, "1");
  // Only the 200-character name is certain to push the program path past the classic 260-character
  // limit, once the temporary and run directories stand in front of it.
  if (GetParam().beyondClassicPathLimit) {
    EXPECT_GT(program.size(), 260u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, QuickSupportRun,
    testing::Values(ConfiguredName{"Plain", "rustdesk-qs-licensed-host=relay.example.test,key=abc.exe"},
                    ConfiguredName{"InCapitals", "RUSTDESK-QS-LICENSED-HOST=RELAY.EXAMPLE.TEST.EXE"},
                    ConfiguredName{"TwoHundredBytes", quickSupportName(200), true}),
    labelOf<ConfiguredName>);

// A launcher runs from the folder it was downloaded to; a library a web page
// dropped there earlier must not run inside it. (bcrypt, which it uses in
// every run, was once imported statically, and so loaded from there.)
TEST(QuickSupportBesidePlantedLibraries, LoadsNoneOfThem) {
  // The markers are planted for the launcher's own file name, so the native-first overrides apply
  // to it, and an empty load log means it loaded none of the copies beside it.
  LauncherSandbox sandbox(quickSupportTrailer("rustdesk-qs-licensed-host=relay.example.test.exe"));
  const PlantedLibraries planted(sandbox.directory(), launcherFileName, sandbox.logFile(L"loads.log"));
  std::map<std::wstring, std::wstring> environment = planted.environment();
  environment[standinLogVariable] = sandbox.logFile(L"client.log");

  const LauncherOutcome outcome = sandbox.run(environment);

  EXPECT_FALSE(outcome.errorLog) << *outcome.errorLog;
  EXPECT_EQ(clientStarts(sandbox.logFile(L"client.log")).size(), 1u);
  EXPECT_EQ(planted.loads(), std::vector<std::string>{});
}

// Whatever the launcher inherited, from whoever started it, stays with it:
// the client gets its standard streams and nothing else.
TEST(QuickSupportClient, HoldsNoHandleTheLauncherInherited) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const windows::UniqueKernelHandle inherited(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
  ASSERT_TRUE(inherited);
  LauncherSandbox sandbox(quickSupportTrailer("rustdesk-qs-licensed-host=relay.example.test.exe"));
  const std::wstring handleLog = sandbox.logFile(L"handle.log");
  const std::wstring handleValue =
      std::to_wstring(reinterpret_cast<std::uintptr_t>(inherited.get()));

  const LauncherOutcome outcome = sandbox.run(
      {{L"DROVANIX_STANDIN_HANDLE", handleValue}, {L"DROVANIX_STANDIN_HANDLE_LOG", handleLog}}, true);

  EXPECT_FALSE(outcome.errorLog) << *outcome.errorLog;
  EXPECT_EQ(logLines(handleLog), std::vector<std::string>{"closed"});
}

struct FailingClient {
  const char* label;
  const wchar_t* exitStatus;
  const char* errorLog;
};

void PrintTo(const FailingClient& tableCase, std::ostream* out) { printLabel(tableCase, out); }

class QuickSupportFailingClient : public testing::TestWithParam<FailingClient> {};

TEST_P(QuickSupportFailingClient, LogsTheExitStatusAndRemovesTheRunDirectory) {
  LauncherSandbox sandbox(quickSupportTrailer("rustdesk-qs-licensed-failing.exe"));
  const std::wstring log = sandbox.logFile(L"client.log");

  const LauncherOutcome outcome =
      sandbox.run({{standinLogVariable, log}, {L"DROVANIX_STANDIN_EXIT", GetParam().exitStatus}});

  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(clientStarts(log).size(), 1u);
  EXPECT_EQ(outcome.errorLog, std::optional<std::string>(GetParam().errorLog));
  EXPECT_EQ(outcome.temporaryEntries, std::vector<std::wstring>{errorLogName});
}

// As these cases expect, a status is logged in decimal or, for 0xC0000005, in lower-case
// hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    ExitStatuses, QuickSupportFailingClient,
    testing::Values(FailingClient{"One", L"1", "start RustDesk: exit status 1\n"},
                    FailingClient{"AccessViolation", L"0xC0000005", "start RustDesk: exit status 0xc0000005\n"}),
    labelOf<FailingClient>);

// Encodes a length as four bytes, least significant first: 0x01020304 gives 04 03 02 01, and 0
// gives four zero bytes.
Bytes lengthField(std::uint32_t length) {
  Bytes field(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) field[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return field;
}

struct BadConfiguration {
  const char* label;
  Bytes appended;
  const char* errorLog;
};

void PrintTo(const BadConfiguration& tableCase, std::ostream* out) { printLabel(tableCase, out); }

class LauncherConfigurationError : public testing::TestWithParam<BadConfiguration> {};

// Every bad configuration must leave exit code 0, the expected error log as its only line, that
// log as the only entry in the temporary directory, and no client start.
TEST_P(LauncherConfigurationError, IsTheOnlyLineOfTheErrorLogAndNoClientRuns) {
  LauncherSandbox sandbox(GetParam().appended);
  const std::wstring log = sandbox.logFile(L"client.log");

  const LauncherOutcome outcome = sandbox.run({{standinLogVariable, log}});

  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(outcome.errorLog, std::optional<std::string>(GetParam().errorLog));
  EXPECT_EQ(outcome.temporaryEntries, std::vector<std::wstring>{errorLogName});
  EXPECT_TRUE(clientStarts(log).empty());
}

// NoTrailer appends nothing, leaving the launcher as built; V2LengthZero puts a zero length field
// before the V2 magic with no payload; the V1 case names a file the launcher rejects; the last
// case is a V2 document whose mode is not managed.
INSTANTIATE_TEST_SUITE_P(
    Trailers, LauncherConfigurationError,
    testing::Values(
        BadConfiguration{"NoTrailer", "", "launcher configuration is missing\n"},
        BadConfiguration{"V2LengthZero", lengthField(0) + Bytes(trailerMagicV2),
                         "launcher configuration length is invalid\n"},
        BadConfiguration{"V1NameOfAnotherProgram", encodeTrailer("notepad.exe", trailerMagicV1),
                         "configured RustDesk filename is invalid\n"},
        BadConfiguration{"V2ModeQuickSupport",
                         encodeTrailer(R"({"mode":"quick-support","filename":"rustdesk-qs-licensed-x.exe"})",
                                       trailerMagicV2),
                         "managed launcher configuration is invalid\n"}),
    labelOf<BadConfiguration>);

}  // namespace
}  // namespace drovanix::wintest
