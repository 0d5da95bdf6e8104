// An in-memory Windows for the unit tests: files, child programs, services,
// state objects, elevation, crypto and a clock that only moves when the code
// under test sleeps. Every fake records what it was asked to do in one shared
// event log, so tests can check the order of steps across concerns.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/platform.h"

namespace drovanix::testing {

using namespace std::chrono_literals;

// "op argument" lines, in the order the platform saw them.
using EventLog = std::vector<std::string>;

// Lets a test fail one platform operation: given the operation name and its
// path (or service name), a failed Error makes the operation fail with it.
using FaultHook = std::function<Error(const std::string& operation, const std::string& subject)>;

class FakeClock final : public Clock {
 public:
  TimePoint now() override { return now_; }
  void sleep(Duration duration) override {
    sleeps.push_back(duration);
    now_ += duration;
  }
  // Time since the fake was made.
  Duration elapsed() const { return now_ - TimePoint{}; }

  std::vector<Duration> sleeps;

 private:
  TimePoint now_{};
};

// Owners as the state objects report them.
inline constexpr const char* administratorsOwner = "S-1-5-32-544";
inline constexpr const char* localSystemOwner = "S-1-5-18";
inline constexpr const char* userOwner = "S-1-5-21-3623811015-3361044348-30300820-1013";

// One file object. The file system maps names to objects; a handle keeps
// reaching its object when the name is moved or replaced.
struct FakeNode {
  bool directory = false;
  Bytes content;
  FileMode mode = 0;
  // What the state-object fake reports for it. Objects that a test puts in
  // place are taken to have been made by an administrator.
  std::uint32_t extraAttributes = 0;
  std::uint32_t numberOfLinks = 1;
  std::uint32_t fileType = fileTypeDisk;
  std::string owner = administratorsOwner;
  std::string appliedRule;  // the SDDL last applied through a state object
};

class FakeFileSystem final : public FileSystem {
 public:
  explicit FakeFileSystem(EventLog& events);

  Result<std::string> executablePath() override;
  Result<std::string> temporaryDirectory() override;
  Result<std::string> programDataDirectory() override;
  Result<std::unique_ptr<InputFile>> openForReading(const std::string& path) override;
  Result<std::unique_ptr<ImageFile>> openImageFile(const std::string& path) override;
  Result<Bytes> readFile(const std::string& path) override;
  Error writeFile(const std::string& path, ByteView data, FileMode mode) override;
  Result<std::unique_ptr<OutputFile>> createExclusive(const std::string& path,
                                                      FileMode mode) override;
  Error removeFile(const std::string& path) override;
  Error moveEntry(const std::string& from, const std::string& to) override;
  Error replaceFile(const std::string& from, const std::string& to) override;
  Result<std::string> createTemporaryDirectory(const std::string& prefix) override;
  Error removeTree(const std::string& path) override;
  Result<FileStatus> statNoFollow(const std::string& path) override;
  Result<std::vector<std::string>> listDirectory(const std::string& path) override;

  // Test set-up and inspection. Paths are kept without trailing separators.
  void addFile(const std::string& path, Bytes content);
  void addDirectory(const std::string& path);
  bool exists(const std::string& path) const;
  FakeNode* find(const std::string& path);
  // The object `path` names now, as a handle opened on it would hold it.
  std::shared_ptr<FakeNode> object(const std::string& path);
  // Every path at or below `path`.
  std::vector<std::string> pathsUnder(const std::string& path) const;

  std::string executable = "C:\\Apps\\drovanix-quick-support.exe";
  std::string temp = "C:\\Users\\me\\AppData\\Local\\Temp\\";  // as GetTempPathW gives it
  std::optional<std::string> programData = "C:\\ProgramData";
  // The file object the running image was loaded from; an image file is
  // the running image when it was opened on this object.
  std::shared_ptr<FakeNode> runningImage;
  // What WinVerifyTrust says of any image file, and how often it was asked.
  std::uint32_t signatureStatus = 0;
  int signatureChecks = 0;
  // Operations also "identify" and "verify-signature" of an image file.
  FaultHook fault;
  int readCalls = 0;  // reads through files opened with openForReading
  std::size_t largestRead = 0;

 private:
  friend class FakeInputFile;
  friend class FakeImageFile;
  friend class FakeOutputFile;
  Error check(const std::string& operation, const std::string& path) const;
  Error needParentDirectory(const std::string& operation, const std::string& path);
  // The object at `path`, made empty when there is none.
  FakeNode& make(const std::string& path);

  EventLog& events_;
  std::map<std::string, std::shared_ptr<FakeNode>> nodes_;
  int nextTemporary_ = 1000;
};

struct ToolCall {
  std::string program;
  std::string commandLine;
  std::vector<std::string> arguments;  // the command line split again, program first
};

class FakeProcesses final : public Processes {
 public:
  explicit FakeProcesses(EventLog& events) : events_(events) {}

  Result<std::uint32_t> run(const std::string& program, const std::string& commandLine,
                            const std::string& workingDirectory) override;
  CapturedRun runCaptured(const std::string& program, const std::string& commandLine) override;
  Result<std::string> systemToolPath(const std::string& tool) override;

  // What a started program does; defaults: exit 0, no output.
  std::function<Result<std::uint32_t>(const ToolCall& call, const std::string& workingDirectory)>
      onRun;
  std::function<CapturedRun(const ToolCall& call)> onTool;
  std::vector<std::string> missingTools;
  std::vector<ToolCall> runs;
  std::vector<ToolCall> toolRuns;

 private:
  EventLog& events_;
};

struct FakeServiceState {
  std::uint32_t state = serviceRunning;
  // How long after the stop request the service reports stopped; nullopt:
  // never.
  std::optional<Clock::Duration> stopsAfter = Clock::Duration{0};
  std::optional<Clock::TimePoint> stopRequestedAt;
  int queries = 0;
};

class FakeServices final : public Services {
 public:
  FakeServices(EventLog& events, FakeClock& clock) : events_(events), clock_(clock) {}

  Result<std::unique_ptr<ServiceControlManager>> openManager() override;

  std::map<std::string, FakeServiceState> services;
  // Operations: "open-manager", "open-service", "query", "stop".
  FaultHook fault;
  int openHandles = 0;

 private:
  friend class FakeServiceControlManager;
  friend class FakeService;
  Error check(const std::string& operation, const std::string& name) const;
  std::uint32_t currentState(FakeServiceState& service);

  EventLog& events_;
  FakeClock& clock_;
};

// State objects are the fake file system's nodes.
class FakeStateObjects final : public StateObjects {
 public:
  FakeStateObjects(EventLog& events, FakeFileSystem& files) : events_(events), files_(files) {}

  Result<std::unique_ptr<StateObject>> open(const std::string& path) override;
  Error createDirectory(const std::string& path, const std::string& sddl) override;

  // Operations: "lock", "inspect", "file-type", "owner", "mkdir-protected".
  FaultHook fault;
  // Forces the outcome of protect() for a path.
  std::map<std::string, ProtectionOutcome> protectOutcome;
  int openHandles = 0;

 private:
  friend class FakeStateObject;
  EventLog& events_;
  FakeFileSystem& files_;
};

class FakeElevation final : public Elevation {
 public:
  explicit FakeElevation(EventLog& events) : events_(events) {}

  bool isUserAnAdmin() override { return admin; }
  std::vector<std::string> arguments() override { return commandLineArguments; }
  ShellExecuteOutcome runAsAdministrator(const std::string& program,
                                         const std::string& parameters) override;
  std::string systemMessage(std::uint32_t code) override;

  bool admin = true;
  std::vector<std::string> commandLineArguments = {"C:\\Apps\\drovanix-quick-support.exe"};
  ShellExecuteOutcome shellExecute{42, 0};

 private:
  EventLog& events_;
};

class FakeCrypto final : public Crypto {
 public:
  Result<Bytes> randomBytes(std::size_t count) override;
  Result<Sha256Digest> sha256(ByteView data) override;
  // Checks for real, with OpenSSL.
  Result<bool> verifyP256(ByteView publicKey, ByteView message, ByteView signature) override;

  Error randomError;
  int randomCalls = 0;
  Error verifyError;
  int verifyCalls = 0;
};

class FakePlatform {
 public:
  FakePlatform();
  ~FakePlatform() = default;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  Platform& platform() { return platform_; }

  EventLog events;
  FakeClock clock;
  FakeFileSystem files{events};
  FakeProcesses processes{events};
  FakeServices services{events, clock};
  FakeStateObjects stateObjects{events, files};
  FakeElevation elevation{events};
  FakeCrypto crypto;
  Bytes rustdeskExecutable = "MZ client payload";
  Bytes rustdeskMSI = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 installer payload";
  Bytes helperServiceExecutable = "MZ helper service payload";

 private:
  Platform platform_;
};

// Events whose operation is one of `operations`, in order.
EventLog eventsOf(const EventLog& events, const std::vector<std::string>& operations);

}  // namespace drovanix::testing
