#include "tests/unit/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "core/command_line.h"
#include "tests/unit/p256_keys.h"

namespace drovanix::testing {
namespace {

constexpr const char* fileNotFound = "The system cannot find the file specified.";
constexpr const char* pathNotFound = "The system cannot find the path specified.";

// Windows accepts doubled separators and a trailing one; the fake keeps one
// spelling per object.
std::string normalise(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  while (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

std::string parentOf(const std::string& path) {
  auto slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isBelow(const std::string& path, const std::string& directory) {
  return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         path[directory.size()] == '\\';
}

Error fileError(const std::string& operation, const std::string& path, const char* message,
                ErrorKind kind = ErrorKind::other) {
  return Error(operation + " " + path + ": " + message, kind);
}

}  // namespace

// ---------------------------------------------------------------- files

class FakeInputFile final : public InputFile {
 public:
  FakeInputFile(FakeFileSystem& files, std::string path, Bytes content)
      : files_(files), path_(std::move(path)), content_(std::move(content)) {}

  Result<std::int64_t> size() override {
    if (Error e = files_.check("size", path_)) return e;
    return static_cast<std::int64_t>(content_.size());
  }
  Error seek(std::int64_t offset) override {
    if (Error e = files_.check("seek", path_)) return e;
    position_ = static_cast<std::size_t>(offset);
    return {};
  }
  Result<Bytes> read(std::size_t count) override {
    ++files_.readCalls;
    files_.largestRead = std::max(files_.largestRead, count);
    if (Error e = files_.check("read", path_)) return e;
    if (position_ + count > content_.size()) return Error("unexpected EOF");
    Bytes out = content_.substr(position_, count);
    position_ += count;
    return out;
  }

 private:
  FakeFileSystem& files_;
  std::string path_;
  Bytes content_;
  std::size_t position_ = 0;
};

// The image file is an input file that knows the object it was opened on.
class FakeImageFile final : public ImageFile {
 public:
  FakeImageFile(FakeFileSystem& files, const std::string& path, std::shared_ptr<FakeNode> node)
      : files_(files), path_(path), node_(std::move(node)), content_(files, path, node_->content) {}

  Result<std::int64_t> size() override { return content_.size(); }
  Error seek(std::int64_t offset) override { return content_.seek(offset); }
  Result<Bytes> read(std::size_t count) override { return content_.read(count); }

  Result<bool> isRunningImage() override {
    files_.events_.push_back("identify " + path_);
    if (Error e = files_.check("identify", path_)) return e;
    return node_ == files_.runningImage;
  }
  Result<std::uint32_t> verifySignature() override {
    ++files_.signatureChecks;
    files_.events_.push_back("verify-signature " + path_);
    if (Error e = files_.check("verify-signature", path_)) return e;
    return files_.signatureStatus;
  }

 private:
  FakeFileSystem& files_;
  std::string path_;
  std::shared_ptr<FakeNode> node_;
  FakeInputFile content_;
};

// Writes reach the file object it was opened on, whatever its name is now.
class FakeOutputFile final : public OutputFile {
 public:
  FakeOutputFile(FakeFileSystem& files, std::string path, std::shared_ptr<FakeNode> node)
      : files_(files), path_(std::move(path)), node_(std::move(node)) {}

  Error write(ByteView data) override {
    if (Error e = files_.check("write", path_)) return e;
    node_->content.append(data);
    return {};
  }
  Error close() override {
    closed_ = true;
    files_.events_.push_back("close " + path_);
    return files_.check("close", path_);
  }
  ~FakeOutputFile() override {
    if (!closed_) files_.events_.push_back("close " + path_);
  }
  // Like the handles they stand for, closed once: never copied.
  FakeOutputFile(const FakeOutputFile&) = delete;
  FakeOutputFile& operator=(const FakeOutputFile&) = delete;

 private:
  FakeFileSystem& files_;
  std::string path_;
  std::shared_ptr<FakeNode> node_;
  bool closed_ = false;
};

FakeFileSystem::FakeFileSystem(EventLog& events) : events_(events) {
  for (const char* directory : {"C:\\", "C:\\Apps", "C:\\Users", "C:\\Users\\me",
                                "C:\\Users\\me\\AppData", "C:\\Users\\me\\AppData\\Local",
                                "C:\\Users\\me\\AppData\\Local\\Temp", "C:\\ProgramData"}) {
    make(directory).directory = true;
  }
}

FakeNode& FakeFileSystem::make(const std::string& path) {
  std::shared_ptr<FakeNode>& node = nodes_[normalise(path)];
  if (!node) node = std::make_shared<FakeNode>();
  return *node;
}

Error FakeFileSystem::check(const std::string& operation, const std::string& path) const {
  return fault ? fault(operation, normalise(path)) : Error();
}

Error FakeFileSystem::needParentDirectory(const std::string& operation, const std::string& path) {
  const FakeNode* parent = find(parentOf(normalise(path)));
  if (parent == nullptr || !parent->directory) {
    return fileError(operation, path, pathNotFound, ErrorKind::notFound);
  }
  return {};
}

Result<std::string> FakeFileSystem::executablePath() {
  if (Error e = check("executable", executable)) return e;
  return executable;
}

Result<std::string> FakeFileSystem::temporaryDirectory() {
  if (Error e = check("temp", temp)) return e;
  return temp;
}

Result<std::string> FakeFileSystem::programDataDirectory() {
  if (!programData) return Error("Element not found.");
  return *programData;
}

Result<std::unique_ptr<InputFile>> FakeFileSystem::openForReading(const std::string& path) {
  events_.push_back("open " + path);
  if (Error e = check("open", path)) return e;
  const FakeNode* node = find(path);
  if (node == nullptr) return fileError("open", path, fileNotFound, ErrorKind::notFound);
  return std::unique_ptr<InputFile>(std::make_unique<FakeInputFile>(*this, normalise(path), node->content));
}

Result<std::unique_ptr<ImageFile>> FakeFileSystem::openImageFile(const std::string& path) {
  events_.push_back("open " + path);
  if (Error e = check("open", path)) return e;
  std::shared_ptr<FakeNode> node = object(path);
  if (node == nullptr) return fileError("open", path, fileNotFound, ErrorKind::notFound);
  return std::unique_ptr<ImageFile>(
      std::make_unique<FakeImageFile>(*this, normalise(path), std::move(node)));
}

Result<Bytes> FakeFileSystem::readFile(const std::string& path) {
  events_.push_back("read " + path);
  if (Error e = check("read", path)) return e;
  const FakeNode* node = find(path);
  if (node == nullptr) return fileError("open", path, fileNotFound, ErrorKind::notFound);
  if (node->directory) return fileError("read", path, "Incorrect function.");
  return node->content;
}

Error FakeFileSystem::writeFile(const std::string& path, ByteView data, FileMode mode) {
  events_.push_back("write " + path);
  if (Error e = check("open", path)) return e;
  if (exists(path)) return fileError("open", path, "The file exists.", ErrorKind::alreadyExists);
  if (Error e = needParentDirectory("open", path)) return e;
  FakeNode& node = make(path);
  node.mode = mode;
  if (Error e = check("write", path)) return e;  // the new file stays, empty
  node.content.assign(data);
  return check("close", path);
}

Result<std::unique_ptr<OutputFile>> FakeFileSystem::createExclusive(const std::string& path,
                                                                    FileMode mode) {
  events_.push_back("create " + path);
  if (Error e = check("create", path)) return e;
  if (exists(path)) return fileError("open", path, "The file exists.", ErrorKind::alreadyExists);
  if (Error e = needParentDirectory("open", path)) return e;
  make(path).mode = mode;
  return std::unique_ptr<OutputFile>(
      std::make_unique<FakeOutputFile>(*this, normalise(path), nodes_.at(normalise(path))));
}

Error FakeFileSystem::removeFile(const std::string& path) {
  events_.push_back("remove " + path);
  if (Error e = check("remove", path)) return e;
  if (!exists(path)) return fileError("remove", path, fileNotFound, ErrorKind::notFound);
  if (pathsUnder(path).size() > 1) return fileError("remove", path, "The directory is not empty.");
  nodes_.erase(normalise(path));
  return {};
}

Error FakeFileSystem::moveEntry(const std::string& from, const std::string& to) {
  events_.push_back("move " + from + " " + to);
  if (Error e = check("move", from)) return e;
  if (!exists(from)) return fileError("rename", from, fileNotFound, ErrorKind::notFound);
  if (exists(to)) {
    return fileError("rename", from, "Cannot create a file when that file already exists.",
                     ErrorKind::alreadyExists);
  }
  if (Error e = needParentDirectory("rename", to)) return e;
  // The entry and everything below it keep their objects under the new name.
  const std::string source = normalise(from);
  const std::string target = normalise(to);
  for (const std::string& moved : pathsUnder(source)) {
    nodes_[target + moved.substr(source.size())] = nodes_.at(moved);
    nodes_.erase(moved);
  }
  return {};
}

Error FakeFileSystem::replaceFile(const std::string& from, const std::string& to) {
  events_.push_back("replace " + from + " " + to);
  if (Error e = check("replace", to)) return e;
  if (!exists(from)) return fileError("replace", to, fileNotFound, ErrorKind::notFound);
  if (const FakeNode* old = find(to); old != nullptr && old->directory) {
    return fileError("replace", to, "Access is denied.");
  }
  // The old object lives on for whoever still holds it.
  nodes_[normalise(to)] = nodes_.at(normalise(from));
  nodes_.erase(normalise(from));
  return {};
}

Result<std::string> FakeFileSystem::createTemporaryDirectory(const std::string& prefix) {
  if (Error e = check("mkdtemp", prefix)) return e;
  std::string base = normalise(temp);
  const FakeNode* parent = find(base);
  if (parent == nullptr || !parent->directory) {
    return fileError("mkdir", base + "\\" + prefix + "*", pathNotFound, ErrorKind::notFound);
  }
  std::string path;
  do {
    path = base + "\\" + prefix + std::to_string(nextTemporary_++);
  } while (exists(path));
  make(path).directory = true;
  make(path).mode = 0700;
  events_.push_back("mkdtemp " + path);
  return path;
}

Error FakeFileSystem::removeTree(const std::string& path) {
  events_.push_back("remove-tree " + path);
  if (Error e = check("remove-tree", path)) return e;
  std::string target = normalise(path);
  std::erase_if(nodes_, [&](const auto& entry) {
    return entry.first == target || isBelow(entry.first, target);
  });
  return {};
}

Result<FileStatus> FakeFileSystem::statNoFollow(const std::string& path) {
  events_.push_back("stat " + path);
  if (Error e = check("stat", path)) return e;
  const FakeNode* node = find(path);
  if (node == nullptr) return fileError("lstat", path, fileNotFound, ErrorKind::notFound);
  return FileStatus{node->directory};
}

Result<std::vector<std::string>> FakeFileSystem::listDirectory(const std::string& path) {
  events_.push_back("list " + path);
  if (Error e = check("list", path)) return e;
  std::string target = normalise(path);
  const FakeNode* node = find(target);
  if (node == nullptr || !node->directory) {
    return fileError("open", path, pathNotFound, ErrorKind::notFound);
  }
  // Everything below the directory sorts together; a child's own entries
  // all sort before its name followed by the character after '\\', so each
  // child's subtree is stepped over at once and a deep tree lists quickly.
  const std::string prefix = target + '\\';
  std::vector<std::string> names;
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);) {
    const std::size_t separator = it->first.find('\\', prefix.size());
    if (separator == std::string::npos) {
      names.push_back(it->first.substr(prefix.size()));
      ++it;
    } else {
      it = nodes_.lower_bound(it->first.substr(0, separator) + static_cast<char>('\\' + 1));
    }
  }
  // Directory listings come in no particular order.
  std::reverse(names.begin(), names.end());
  return names;
}

void FakeFileSystem::addFile(const std::string& path, Bytes content) {
  FakeNode& node = make(path);
  node.content = std::move(content);
  node.mode = 0600;
}

void FakeFileSystem::addDirectory(const std::string& path) {
  for (std::string at = normalise(path); !at.empty() && !exists(at); at = parentOf(at)) {
    make(at).directory = true;
  }
}

bool FakeFileSystem::exists(const std::string& path) const {
  return nodes_.count(normalise(path)) != 0;
}

FakeNode* FakeFileSystem::find(const std::string& path) { return object(path).get(); }

std::shared_ptr<FakeNode> FakeFileSystem::object(const std::string& path) {
  auto it = nodes_.find(normalise(path));
  return it == nodes_.end() ? nullptr : it->second;
}

std::vector<std::string> FakeFileSystem::pathsUnder(const std::string& path) const {
  std::string target = normalise(path);
  std::vector<std::string> found;
  for (const auto& [entry, unused] : nodes_) {
    if (entry == target || isBelow(entry, target)) found.push_back(entry);
  }
  return found;
}

// ------------------------------------------------------------ processes

Result<std::uint32_t> FakeProcesses::run(const std::string& program,
                                         const std::string& commandLine,
                                         const std::string& workingDirectory) {
  ToolCall call{program, commandLine, parseCommandLine(commandLine)};
  events_.push_back("run " + program);
  runs.push_back(call);
  return onRun ? onRun(call, workingDirectory) : Result<std::uint32_t>(0u);
}

CapturedRun FakeProcesses::runCaptured(const std::string& program,
                                       const std::string& commandLine) {
  ToolCall call{program, commandLine, parseCommandLine(commandLine)};
  std::string line = "tool";
  for (std::size_t i = 1; i < call.arguments.size(); ++i) line += " " + call.arguments[i];
  events_.push_back(line);
  toolRuns.push_back(call);
  return onTool ? onTool(call) : CapturedRun{"", 0u};
}

Result<std::string> FakeProcesses::systemToolPath(const std::string& tool) {
  if (std::find(missingTools.begin(), missingTools.end(), tool) != missingTools.end()) {
    return Error("GetFileAttributes C:\\Windows\\system32\\" + tool + ": " + fileNotFound,
                 ErrorKind::notFound);
  }
  return "C:\\Windows\\system32\\" + tool;
}

// ------------------------------------------------------------- services

class FakeService final : public Service {
 public:
  FakeService(FakeServices& services, std::string name)
      : services_(services), name_(std::move(name)) {
    ++services_.openHandles;
  }
  ~FakeService() override {
    --services_.openHandles;
    services_.events_.push_back("close-service " + name_);
  }
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  Result<std::uint32_t> queryState() override {
    services_.events_.push_back("query " + name_);
    FakeServiceState& service = services_.services.at(name_);
    ++service.queries;
    if (Error e = services_.check("query", name_)) return e;
    return services_.currentState(service);
  }
  Error requestStop() override {
    services_.events_.push_back("stop " + name_);
    if (Error e = services_.check("stop", name_)) return e;
    FakeServiceState& service = services_.services.at(name_);
    service.stopRequestedAt = services_.clock_.now();
    return {};
  }

 private:
  FakeServices& services_;
  std::string name_;
};

class FakeServiceControlManager final : public ServiceControlManager {
 public:
  explicit FakeServiceControlManager(FakeServices& services) : services_(services) {
    ++services_.openHandles;
  }
  ~FakeServiceControlManager() override {
    --services_.openHandles;
    services_.events_.push_back("close-manager");
  }
  FakeServiceControlManager(const FakeServiceControlManager&) = delete;
  FakeServiceControlManager& operator=(const FakeServiceControlManager&) = delete;

  Result<std::unique_ptr<Service>> openService(const std::string& name) override {
    services_.events_.push_back("open-service " + name);
    if (Error e = services_.check("open-service", name)) return e;
    if (services_.services.count(name) == 0) {
      return Error("The specified service does not exist as an installed service.",
                   ErrorKind::serviceDoesNotExist);
    }
    return std::unique_ptr<Service>(std::make_unique<FakeService>(services_, name));
  }

 private:
  FakeServices& services_;
};

Error FakeServices::check(const std::string& operation, const std::string& name) const {
  return fault ? fault(operation, name) : Error();
}

std::uint32_t FakeServices::currentState(FakeServiceState& service) {
  if (service.stopRequestedAt && service.stopsAfter &&
      clock_.now() >= *service.stopRequestedAt + *service.stopsAfter) {
    service.state = serviceStopped;
  }
  return service.state;
}

Result<std::unique_ptr<ServiceControlManager>> FakeServices::openManager() {
  events_.push_back("open-manager");
  if (Error e = check("open-manager", "")) return e;
  return std::unique_ptr<ServiceControlManager>(std::make_unique<FakeServiceControlManager>(*this));
}

// --------------------------------------------------------- state objects

// Like a handle, it reaches the object it was opened on, whatever its name
// is now.
class FakeStateObject final : public StateObject {
 public:
  FakeStateObject(FakeStateObjects& objects, std::string path, std::shared_ptr<FakeNode> node)
      : objects_(objects), path_(std::move(path)), node_(std::move(node)) {
    ++objects_.openHandles;
  }
  ~FakeStateObject() override { --objects_.openHandles; }
  FakeStateObject(const FakeStateObject&) = delete;
  FakeStateObject& operator=(const FakeStateObject&) = delete;

  Result<StateObjectInformation> information() override {
    if (objects_.fault) {
      if (Error e = objects_.fault("inspect", path_)) return e;
    }
    std::uint32_t attributes = node_->extraAttributes | (node_->directory ? fileAttributeDirectory : 0x20u);
    return StateObjectInformation{attributes, node_->numberOfLinks};
  }
  Result<std::uint32_t> fileType() override {
    if (objects_.fault) {
      if (Error e = objects_.fault("file-type", path_)) return e;
    }
    return node_->fileType;
  }
  Result<std::string> owner() override {
    if (objects_.fault) {
      if (Error e = objects_.fault("owner", path_)) return e;
    }
    return node_->owner;
  }
  ProtectionOutcome protect(const std::string& sddl) override {
    objects_.events_.push_back("protect " + path_);
    auto forced = objects_.protectOutcome.find(path_);
    if (forced != objects_.protectOutcome.end()) return forced->second;
    node_->appliedRule = sddl;
    node_->owner = administratorsOwner;  // both rules name Administrators as owner
    return ProtectionOutcome::applied;
  }

 private:
  FakeStateObjects& objects_;
  std::string path_;
  std::shared_ptr<FakeNode> node_;
};

Result<std::unique_ptr<StateObject>> FakeStateObjects::open(const std::string& path) {
  events_.push_back("lock " + path);
  if (fault) {
    if (Error e = fault("lock", path)) return e;
  }
  if (!files_.exists(path)) return Error(fileNotFound, ErrorKind::notFound);
  return std::unique_ptr<StateObject>(
      std::make_unique<FakeStateObject>(*this, normalise(path), files_.object(path)));
}

Error FakeStateObjects::createDirectory(const std::string& path, const std::string& sddl) {
  events_.push_back("mkdir-protected " + path);
  if (fault) {
    if (Error e = fault("mkdir-protected", path)) return e;
  }
  if (files_.exists(path)) {
    return Error("mkdir " + path + ": Cannot create a file when that file already exists.",
                 ErrorKind::alreadyExists);
  }
  const FakeNode* parent = files_.find(parentOf(normalise(path)));
  if (parent == nullptr || !parent->directory) {
    return Error("mkdir " + path + ": " + pathNotFound, ErrorKind::notFound);
  }
  files_.addDirectory(path);
  FakeNode& directory = *files_.find(path);
  directory.appliedRule = sddl;
  directory.owner = administratorsOwner;
  return {};
}

// ------------------------------------------------------------ elevation

ShellExecuteOutcome FakeElevation::runAsAdministrator(const std::string& program,
                                                      const std::string& parameters) {
  events_.push_back("runas " + program + " " + parameters);
  return shellExecute;
}

std::string FakeElevation::systemMessage(std::uint32_t code) {
  switch (code) {
    case 0: return "The operation completed successfully.";
    case 2: return fileNotFound;
    case 1223: return "The operation was canceled by the user.";
    default: return "system error " + std::to_string(code);
  }
}

// --------------------------------------------------------------- crypto

Result<Bytes> FakeCrypto::randomBytes(std::size_t count) {
  ++randomCalls;
  if (randomError) return randomError;
  Bytes out(count, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<char>((randomCalls * 131 + static_cast<int>(i) * 17) & 0xFF);
  }
  return out;
}

// The digest of the standard test vectors, and for anything else a
// deterministic stand-in that differs for different inputs.
Result<Sha256Digest> FakeCrypto::sha256(ByteView data) {
  static const std::map<std::string, std::string> known = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  Sha256Digest digest{};
  auto it = known.find(std::string(data));
  if (it != known.end()) {
    for (std::size_t i = 0; i < digest.size(); ++i) {
      digest[i] = static_cast<std::uint8_t>(std::stoi(it->second.substr(i * 2, 2), nullptr, 16));
    }
    return digest;
  }
  std::uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    for (char c : data) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
    hash = (hash ^ i) * 1099511628211ull;
    digest[i] = static_cast<std::uint8_t>(hash >> 56);
  }
  return digest;
}

Result<bool> FakeCrypto::verifyP256(ByteView publicKey, ByteView message, ByteView signature) {
  ++verifyCalls;
  if (verifyError) return verifyError;
  return verifyP256WithOpenSsl(publicKey, message, signature);
}

// ------------------------------------------------------------- platform

FakePlatform::FakePlatform()
    : platform_{files, processes, services, stateObjects, elevation, crypto, clock,
                Payloads{rustdeskExecutable, rustdeskMSI, helperServiceExecutable}, ByteView()} {}

EventLog eventsOf(const EventLog& events, const std::vector<std::string>& operations) {
  EventLog selected;
  for (const std::string& event : events) {
    std::string operation = event.substr(0, event.find(' '));
    if (std::find(operations.begin(), operations.end(), operation) != operations.end()) {
      selected.push_back(event);
    }
  }
  return selected;
}

}  // namespace drovanix::testing
