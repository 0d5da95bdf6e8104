#include "core/launcher.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/claim_nonce.h"
#include "core/json.h"
#include "core/launcher_config.h"
#include "core/trailer.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/test_images.h"

namespace drovanix {
namespace {

using testing::EventLog;
using testing::eventsOf;
using testing::FakePlatform;

const std::string errorLog = "C:\\Users\\me\\AppData\\Local\\Temp\\rustdesk-drovanix-error.txt";
const std::string quickName = "rustdesk-qs-licensed-c2V0dGluZ3M.exe";

void configureWithV1(FakePlatform& fake, const std::string& name) {
  testing::setRunningExecutable(fake, "MZ image" + testing::v1Trailer(name));
}

void configureWithV2(FakePlatform& fake, const LauncherConfig& config) {
  testing::setRunningExecutable(fake, "MZ image" + testing::v2Trailer(config));
}

// Every field distinct and valid for managed mode, including the two that
// managed mode never uses.
LauncherConfig managedConfig() {
  LauncherConfig config;
  config.mode = modeManaged;
  config.filename = "RustDesk-Licensed-host=id.example.exe";
  config.api = "https://enroll.example/api";
  config.token = std::string(40, 't') + "<&>";
  config.idServer = "id.example:21116";
  config.publicKey = "cHVibGljIGtleQ==";
  config.relayServer = "relay.example";
  config.deviceId = "device-7";
  config.keyFingerprint = std::string(64, 'a');
  return config;
}

LauncherConfig credentialsConfig() {
  LauncherConfig config = managedConfig();
  config.mode = modeCredentials;
  config.api = "https://creds.example";
  return config;
}

std::string logContent(FakePlatform& fake) {
  const testing::FakeNode* node = fake.files.find(errorLog);
  return node == nullptr ? std::string("<no log>") : node->content;
}

// ------------------------------------------------------------- dispatch

TEST(LaunchRustDeskTest, QuickSupportRunsTheConfiguredClient) {
  FakePlatform fake;
  configureWithV1(fake, quickName);
  EXPECT_FALSE(launchRustDesk(fake.platform()));
  ASSERT_EQ(fake.processes.runs.size(), 1u);
  EXPECT_TRUE(fake.processes.runs[0].program.ends_with("\\" + quickName));
  EXPECT_TRUE(eventsOf(fake.events, {"runas"}).empty());
}

TEST(LaunchRustDeskTest, InstallingModesPassTheElevationGateBeforeAnythingElse) {
  for (const LauncherConfig& config : {managedConfig(), credentialsConfig()}) {
    SCOPED_TRACE(config.mode);
    FakePlatform fake;
    fake.elevation.admin = false;
    configureWithV2(fake, config);
    EXPECT_FALSE(launchRustDesk(fake.platform()));
    EXPECT_EQ(eventsOf(fake.events, {"runas", "run", "tool", "write", "mkdir", "mkdtemp"}),
              EventLog{"runas C:\\Apps\\drovanix-quick-support.exe --managed-elevated"});
  }
}

// Which mode ran shows in the error of its own validation.
TEST(LaunchRustDeskTest, EachModeGetsItsOwnValidation) {
  struct Case {
    LauncherConfig config;
    std::string error;
  };
  LauncherConfig managedBadToken = managedConfig();
  managedBadToken.token = "short";
  LauncherConfig credentialsBadToken = credentialsConfig();
  credentialsBadToken.token = "short";
  for (const Case& c : {Case{managedBadToken, "managed installation token is invalid"},
                        Case{credentialsBadToken, "credential helper configuration is invalid"}}) {
    SCOPED_TRACE(c.config.mode);
    FakePlatform fake;
    configureWithV2(fake, c.config);
    Error error = launchRustDesk(fake.platform());
    ASSERT_TRUE(error);
    EXPECT_EQ(error.text(), c.error);
    EXPECT_TRUE(fake.processes.runs.empty());
  }
}

std::array<std::string, 6> enrollmentFields(const Bytes& document) {
  std::array<std::string, 6> values;
  std::string nonce;
  std::string noncePath;
  std::string msiPath;
  const std::array<JsonField, 9> fields{{{"api", &values[0]},
                                         {"token", &values[1]},
                                         {"nonce", &nonce},
                                         {"noncePath", &noncePath},
                                         {"filename", &values[2]},
                                         {"msiPath", &msiPath},
                                         {"idServer", &values[3]},
                                         {"publicKey", &values[4]},
                                         {"relayServer", &values[5]}}};
  EXPECT_FALSE(decodeJsonObject(document, fields));
  return values;
}

TEST(LaunchRustDeskTest, ManagedModeGetsTheRecordUnchanged) {
  FakePlatform fake;
  const LauncherConfig config = managedConfig();
  configureWithV2(fake, config);
  Error error = launchRustDesk(fake.platform());
  ASSERT_FALSE(error) << error.text();
  const testing::FakeNode* document =
      fake.files.find("C:\\ProgramData\\DrovanixDesk\\Enrollment\\enrollment.json");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(enrollmentFields(document->content),
            (std::array<std::string, 6>{config.api, config.token, config.filename, config.idServer,
                                        config.publicKey, config.relayServer}));
}

// The JSON rules name no depth limit: a member nested as deep as the trailer
// payload holds (over 8,000 levels) is skipped like any unknown member.
TEST(LaunchRustDeskTest, ManagedModeTakesAConfigurationNestedAsDeepAsThePayloadHolds) {
  const LauncherConfig config = managedConfig();
  Bytes json = encodeLauncherConfig(config);
  const std::size_t room = maxTrailerPayload - json.size() - std::string_view(R"("extra":,)").size();
  const std::size_t depth = room / 2;
  ASSERT_GT(depth, 8000u);
  json.insert(1, R"("extra":)" + std::string(depth, '[') + std::string(depth, ']') + ",");
  FakePlatform fake;
  testing::setRunningExecutable(fake, "MZ image" + testing::v2Trailer(json));

  Error error = launchRustDesk(fake.platform());

  ASSERT_FALSE(error) << error.text();
  const testing::FakeNode* document =
      fake.files.find("C:\\ProgramData\\DrovanixDesk\\Enrollment\\enrollment.json");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(enrollmentFields(document->content),
            (std::array<std::string, 6>{config.api, config.token, config.filename, config.idServer,
                                        config.publicKey, config.relayServer}));
}

TEST(LaunchRustDeskTest, CredentialsModeGetsTheRecordUnchanged) {
  FakePlatform fake;
  const LauncherConfig config = credentialsConfig();
  configureWithV2(fake, config);
  Error error = launchRustDesk(fake.platform());
  ASSERT_FALSE(error) << error.text();
  const testing::FakeNode* document =
      fake.files.find("C:\\ProgramData\\DrovanixDeskCredentials\\agent.json");
  ASSERT_NE(document, nullptr);
  std::string api, deviceId, keyFingerprint, nonce, token;
  const std::array<JsonField, 5> fields{{{"api", &api},
                                         {"deviceId", &deviceId},
                                         {"keyFingerprint", &keyFingerprint},
                                         {"nonce", &nonce},
                                         {"token", &token}}};
  ASSERT_FALSE(decodeJsonObject(document->content, fields));
  EXPECT_EQ(api, config.api);
  EXPECT_EQ(deviceId, config.deviceId);
  EXPECT_EQ(keyFingerprint, config.keyFingerprint);
  EXPECT_EQ(token, config.token);
}

TEST(LaunchRustDeskTest, ConfigurationErrorStopsBeforeAnyMode) {
  FakePlatform fake;
  fake.elevation.admin = false;
  LauncherConfig config = managedConfig();
  config.mode = "MANAGED";
  configureWithV2(fake, config);
  Error error = launchRustDesk(fake.platform());
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), "managed launcher configuration is invalid");
  EXPECT_TRUE(eventsOf(fake.events, {"runas", "run", "mkdtemp"}).empty());
}

// The name the log is first written under, beside the log: the fake's
// random source gives the same bytes to every fresh platform.
std::string firstWrittenName() {
  FakePlatform fresh;
  return errorLog + "." + randomToken(fresh.platform(), 6).value();
}

// A launcher image without one of the payloads its mode writes (a broken
// build) fails before the mode starts: no elevation prompt, no directory,
// no file, no program run.
TEST(LaunchRustDeskTest, MissingPayloadFailsBeforeTheModeStarts) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> configure;
    ByteView Payloads::*missing;
    std::string error;
  };
  const auto quickSupport = [](FakePlatform& fake) { configureWithV1(fake, quickName); };
  const auto managed = [](FakePlatform& fake) { configureWithV2(fake, managedConfig()); };
  const auto credentials = [](FakePlatform& fake) { configureWithV2(fake, credentialsConfig()); };
  const Case cases[] = {
      {"quick support without the client", quickSupport, &Payloads::rustdeskExecutable,
       "embedded RustDesk client is missing"},
      {"managed without the helper service", managed, &Payloads::helperServiceExecutable,
       "embedded helper service program is missing"},
      {"managed without the installer package", managed, &Payloads::rustdeskMSI,
       "embedded RustDesk installer package is missing"},
      {"credentials without the helper service", credentials, &Payloads::helperServiceExecutable,
       "embedded helper service program is missing"},
  };
  for (const Case& c : cases) {
    for (const bool elevated : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (elevated ? ", elevated" : ", not elevated"));
      FakePlatform fake;
      fake.elevation.admin = elevated;
      c.configure(fake);
      fake.platform().payloads.*c.missing = ByteView();

      runLauncher(fake.platform());

      EXPECT_EQ(logContent(fake), c.error + "\n");
      EXPECT_EQ(eventsOf(fake.events, {"runas", "run", "tool", "write", "create", "mkdir", "mkdtemp", "lock"}),
                EventLog{"write " + firstWrittenName()});
    }
  }
}

// Only what a mode writes is required of the image.
TEST(LaunchRustDeskTest, PayloadsOfOtherModesAreNotRequired) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> configure;
    std::vector<ByteView Payloads::*> unused;
  };
  const Case cases[] = {
      {"quick support", [](FakePlatform& fake) { configureWithV1(fake, quickName); },
       {&Payloads::rustdeskMSI, &Payloads::helperServiceExecutable}},
      {"managed", [](FakePlatform& fake) { configureWithV2(fake, managedConfig()); },
       {&Payloads::rustdeskExecutable}},
      {"credentials", [](FakePlatform& fake) { configureWithV2(fake, credentialsConfig()); },
       {&Payloads::rustdeskExecutable, &Payloads::rustdeskMSI}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    c.configure(fake);
    for (ByteView Payloads::*unused : c.unused) fake.platform().payloads.*unused = ByteView();

    const Error error = launchRustDesk(fake.platform());

    EXPECT_FALSE(error) << error.text();
  }
}

// ------------------------------------------------------ the image's own file

// What a user can do while the elevation prompt shows the publisher's name:
// move the launcher aside and put another file at its path, even one with
// the same bytes. The elevated process runs the verified image but must
// not read the other file.
TEST(OwnImageTest, FileAtThePathThatIsNotTheRunningImageIsRefused) {
  struct Case {
    const char* name;
    std::function<Bytes(const Bytes& image)> putAtPath;
  };
  const Case cases[] = {
      {"another launcher's file",
       [](const Bytes&) { return "MZ other" + testing::v2Trailer(managedConfig()); }},
      {"a byte-identical copy", [](const Bytes& image) { return image; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    const Bytes image = "MZ image" + testing::v2Trailer(managedConfig());
    testing::setRunningExecutable(fake, image);
    const std::string aside = "C:\\Apps\\moved-aside.exe";
    ASSERT_FALSE(fake.files.moveEntry(fake.files.executable, aside));
    fake.files.addFile(fake.files.executable, c.putAtPath(image));

    runLauncher(fake.platform());

    EXPECT_EQ(logContent(fake), "launcher executable C:\\Apps\\drovanix-quick-support.exe is not "
                                "the file the running launcher was started from\n");
    EXPECT_EQ(fake.files.readCalls, 0);
    EXPECT_EQ(eventsOf(fake.events, {"open", "identify", "verify-signature", "runas", "run", "tool",
                                     "mkdir", "mkdtemp"}),
              (EventLog{"open " + fake.files.executable, "identify " + fake.files.executable}));
  }
}

TEST(OwnImageTest, ComparisonThatFailsStopsTheRun) {
  FakePlatform fake;
  configureWithV1(fake, quickName);
  fake.files.fault = [](const std::string& operation, const std::string& path) {
    return operation == "identify" ? Error("map " + path + ": Access is denied.") : Error();
  };
  runLauncher(fake.platform());
  EXPECT_EQ(logContent(fake),
            "compare launcher executable with the running image: map "
            "C:\\Apps\\drovanix-quick-support.exe: Access is denied.\n");
  EXPECT_TRUE(fake.processes.runs.empty());
}

// ------------------------------------------------------- the image's signature

constexpr std::uint32_t trustBadDigest = 0x80096010;

// An elevated run of a signed image checks the signature through the open
// file before it acts; a re-launch, an unsigned image and quick support do
// not ask for that hash of the whole file.
TEST(ImageSignatureTest, OnlyElevatedInstallingRunsOfASignedImageCheckIt) {
  struct Case {
    const char* name;
    Bytes trailer;
    bool signedImage;
    bool elevated;
    bool checked;
  };
  const Case cases[] = {
      {"managed, signed, elevated", testing::v2Trailer(managedConfig()), true, true, true},
      {"credentials, signed, elevated", testing::v2Trailer(credentialsConfig()), true, true, true},
      {"managed, signed, before the re-launch", testing::v2Trailer(managedConfig()), true, false,
       false},
      {"managed, unsigned, elevated", testing::v2Trailer(managedConfig()), false, true, false},
      {"quick support, signed, elevated", testing::v1Trailer(quickName), true, true, false},
  };
  for (const std::uint32_t status : {0u, trustBadDigest}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", WinVerifyTrust " + std::to_string(status));
      FakePlatform fake;
      fake.elevation.admin = c.elevated;
      fake.files.signatureStatus = status;
      const Bytes image = testing::smallLauncherImage() + c.trailer;
      testing::setRunningExecutable(fake, c.signedImage ? testing::signedImage(image) : image);

      runLauncher(fake.platform());

      EXPECT_EQ(fake.files.signatureChecks, c.checked ? 1 : 0);
      const bool refused = c.checked && status != 0;
      EXPECT_EQ(logContent(fake), refused ? "launcher signature is invalid (WinVerifyTrust "
                                            "0x80096010)\n"
                                          : "<no log>");
      // A refused run is over before the mode's first step.
      const EventLog acted = eventsOf(fake.events, {"runas", "run", "tool", "mkdir", "mkdtemp",
                                                    "mkdir-protected", "lock"});
      EXPECT_EQ(acted.empty(), refused);
    }
  }
}

TEST(ImageSignatureTest, CheckThatFailsStopsTheRunBeforeItActs) {
  FakePlatform fake;
  testing::setRunningExecutable(fake, testing::signedImage(testing::smallLauncherImage() +
                                                           testing::v2Trailer(managedConfig())));
  fake.files.fault = [](const std::string& operation, const std::string&) {
    return operation == "verify-signature"
               ? Error("load WinVerifyTrust: The specified module could not be found.")
               : Error();
  };
  runLauncher(fake.platform());
  EXPECT_EQ(logContent(fake),
            "verify launcher signature: load WinVerifyTrust: The specified module could not be "
            "found.\n");
  EXPECT_TRUE(eventsOf(fake.events, {"tool", "mkdir", "mkdir-protected", "lock"}).empty());
}

// ------------------------------------------------------------ error log

TEST(RunLauncherTest, MissingConfigurationIsLogged) {
  FakePlatform fake;
  testing::setRunningExecutable(fake, "MZ image without a trailer");
  runLauncher(fake.platform());
  EXPECT_EQ(logContent(fake), "launcher configuration is missing\n");
  EXPECT_EQ(fake.files.find(errorLog)->mode, documentFileMode);
  // Joined to the temporary directory's trailing backslash without doubling it.
  EXPECT_EQ(eventsOf(fake.events, {"remove", "write", "replace"}),
            (EventLog{"write " + firstWrittenName(), "replace " + firstWrittenName() + " " + errorLog}));
  EXPECT_EQ(fake.files.pathsUnder("C:\\Users\\me\\AppData\\Local\\Temp"),
            (std::vector<std::string>{"C:\\Users\\me\\AppData\\Local\\Temp", errorLog}));
}

TEST(RunLauncherTest, ModeErrorIsLoggedWithoutAPrefix) {
  FakePlatform fake;
  configureWithV1(fake, quickName);
  fake.processes.onRun = [](const testing::ToolCall&, const std::string&) {
    return Result<std::uint32_t>(1u);
  };
  runLauncher(fake.platform());
  EXPECT_EQ(logContent(fake), "start RustDesk: exit status 1\n");
}

TEST(RunLauncherTest, SuccessLeavesAnEarlierLogUntouched) {
  FakePlatform fake;
  configureWithV1(fake, quickName);
  fake.files.addFile(errorLog, "an earlier failure\n");
  runLauncher(fake.platform());
  EXPECT_EQ(logContent(fake), "an earlier failure\n");
  EXPECT_EQ(eventsOf(fake.events, {"write"}).size(), 1u);  // the client, not the log
  EXPECT_TRUE(eventsOf(fake.events, {"remove", "replace"}).empty());
}

TEST(WriteErrorLogTest, ReplacesTheWholeFileWithTheTextAndOneLineFeed) {
  FakePlatform fake;
  fake.files.addFile(errorLog, "a much longer text from an earlier run\r\nsecond line\n");
  writeErrorLog(fake.platform(), Error("register enrollment service: exit status 1 (a\nb; )"));
  EXPECT_EQ(logContent(fake), "register enrollment service: exit status 1 (a\nb; )\n");
}

// What stands at the log's name may be the user's link to, or second name
// of, a file the user cannot write: the log is a new file renamed over that
// entry, so the file behind it is neither written nor removed.
TEST(WriteErrorLogTest, EntryAtTheLogsNameIsReplacedNotWrittenThrough) {
  FakePlatform fake;
  fake.files.addFile(errorLog, "the file a link leads to");
  const std::shared_ptr<testing::FakeNode> behind = fake.files.object(errorLog);
  writeErrorLog(fake.platform(), Error("launcher configuration is missing"));
  EXPECT_EQ(behind->content, "the file a link leads to");
  EXPECT_NE(fake.files.object(errorLog), behind);
  EXPECT_EQ(logContent(fake), "launcher configuration is missing\n");
  EXPECT_TRUE(eventsOf(fake.events, {"remove"}).empty());
}

// A log that cannot be replaced where it stands (read-only, on Windows)
// has its entry removed first.
TEST(WriteErrorLogTest, LogThatCannotBeReplacedIsRemovedFirst) {
  FakePlatform fake;
  fake.files.addFile(errorLog, "an earlier failure, read-only\n");
  bool refused = false;
  fake.files.fault = [&](const std::string& operation, const std::string& path) {
    if (operation != "replace" || refused) return Error();
    refused = true;
    return Error("replace " + path + ": Access is denied.");
  };
  writeErrorLog(fake.platform(), Error("launcher configuration is missing"));
  EXPECT_EQ(logContent(fake), "launcher configuration is missing\n");
  EXPECT_EQ(eventsOf(fake.events, {"remove"}), EventLog{"remove " + errorLog});
}

// Nothing is ever written through an entry that is in the way, and only a
// file the run made itself is removed: the log is skipped, as any log that
// cannot be written is.
TEST(WriteErrorLogTest, EntryInTheWayIsLeftAndTheLogSkipped) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    std::string kept;  // a file that must keep its content
  };
  const Case cases[] = {
      {"log neither replaceable nor removable",
       [](FakePlatform& f) {
         f.files.addFile(errorLog, "kept");
         f.files.fault = [](const std::string& operation, const std::string& path) {
           return operation == "replace" || (operation == "remove" && path == errorLog)
                      ? Error(operation + " " + path + ": Access is denied.")
                      : Error();
         };
       },
       errorLog},
      {"directory with an entry",
       [](FakePlatform& f) {
         f.files.addDirectory(errorLog);
         f.files.addFile(errorLog + "\\kept", "kept");
       },
       errorLog + "\\kept"},
      {"first name taken",
       [](FakePlatform& f) { f.files.addFile(firstWrittenName(), "kept"); },
       firstWrittenName()},
  };
  for (const Case& c : cases) {
    FakePlatform f;
    c.arrange(f);
    const std::vector<std::string> before = f.files.pathsUnder("C:\\Users\\me\\AppData\\Local\\Temp");
    writeErrorLog(f.platform(), Error("launcher configuration is missing"));
    EXPECT_EQ(f.files.pathsUnder("C:\\Users\\me\\AppData\\Local\\Temp"), before) << c.name;
    EXPECT_EQ(f.files.find(c.kept)->content, "kept") << c.name;
  }
}

TEST(WriteErrorLogTest, KeepsTheTextsBytes) {
  FakePlatform fake;
  const std::string text = "open C:\\Users\\J\xC3\xB6rg\\x: \xFF bad";
  writeErrorLog(fake.platform(), Error(text));
  EXPECT_EQ(logContent(fake), text + "\n");
}

TEST(WriteErrorLogTest, MissingTemporaryDirectoryIsIgnored) {
  FakePlatform fake;
  fake.files.temp = "C:\\Users\\gone\\Temp\\";
  writeErrorLog(fake.platform(), Error("launcher configuration is missing"));
  EXPECT_TRUE(fake.files.pathsUnder("C:\\Users\\gone").empty());
  EXPECT_EQ(eventsOf(fake.events, {"write", "replace"}).size(), 1u);
}

TEST(WriteErrorLogTest, UnknownTemporaryDirectoryWritesNothing) {
  FakePlatform fake;
  fake.files.fault = [](const std::string& operation, const std::string&) {
    return operation == "temp" ? Error("GetTempPath2W failed") : Error();
  };
  writeErrorLog(fake.platform(), Error("launcher configuration is missing"));
  EXPECT_TRUE(eventsOf(fake.events, {"remove", "write", "replace"}).empty());
}

}  // namespace
}  // namespace drovanix
