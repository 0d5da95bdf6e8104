// How the configure tool treats the files it is given, on real files in a
// scratch directory: what it refuses to read or to replace, and how it
// writes the copy.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "configure/files.h"
#include "configure/native_file.h"
#include "configure/tool.h"
#include "core/trailer.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/test_images.h"

namespace drovanix::configure {
namespace {

namespace fs = std::filesystem;
using testing::quickSupportConfig;

const Bytes& launcherImage = testing::smallLauncherImage();
const std::string quickName = "rustdesk-qs-licensed-c2V0dGluZ3M.exe";

class ConfigureFileKindsTest : public testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    writeBytes("launcher.exe", launcherImage);
  }

  WriteRequest request(const std::string& input, const std::string& output) const {
    WriteRequest out;
    out.input = input;
    out.output = output;
    out.config = quickSupportConfig(quickName);
    return out;
  }

  void makeFifo(const std::string& name) const {
    ASSERT_EQ(mkfifo(path(name).c_str(), 0600), 0) << name;
  }

  // A file of `size` bytes that takes no room on the disk.
  void makeSparse(const std::string& name, std::uintmax_t size) const {
    writeBytes(name, "MZ");
    fs::resize_file(directory_ / name, size);
  }
};

// ------------------------------------------------------------------ inputs

struct InputCase {
  std::string name;
  std::string input;  // a name in the scratch directory, or an absolute path
  std::string error;  // after "read <input>: "
};

class RefusedInputTest : public ConfigureFileKindsTest,
                         public ::testing::WithParamInterface<InputCase> {
 protected:
  void SetUp() override {
    ConfigureFileKindsTest::SetUp();
    fs::create_directory(directory_ / "directory");
    makeFifo("fifo");
    fs::create_symlink(directory_ / "fifo", directory_ / "link-to-fifo");
    makeSparse("past-4-GiB.exe", largestLauncherFile + 1);
    makeSparse("5-GiB.exe", std::uintmax_t{5} << 30);
  }

  std::string inputPath() const {
    const std::string& input = GetParam().input;
    return input.starts_with("/") ? input : path(input);
  }
};

// Each is refused from what the file system says of it, before a byte is
// read: a pipe without a writer or /dev/zero would otherwise never end, and
// the large files would not fit in memory.
TEST_P(RefusedInputTest, IsRefusedBeforeReadingAndNothingIsWritten) {
  const std::vector<std::string> before = entries();
  Error error = writeConfiguredCopy(request(inputPath(), path("copy.exe")));
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), "read " + inputPath() + ": " + GetParam().error);
  EXPECT_EQ(entries(), before);
}

TEST_P(RefusedInputTest, ShowRefusesItWithOneLine) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  const std::vector<std::string> arguments = {"--show", inputPath()};
  EXPECT_EQ(runConfigureTool(arguments, in, out, err), exitFailure);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "drovanix-configure: read " + inputPath() + ": " + GetParam().error + "\n");
}

const std::string notRegular = "is not a regular file; only a regular file will do";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedInputTest,
    ::testing::Values(
        InputCase{"Directory", "directory", "is a directory; only a regular file will do"},
        InputCase{"Fifo", "fifo", notRegular},
        InputCase{"LinkToFifo", "link-to-fifo", notRegular},
        InputCase{"DevZero", "/dev/zero", notRegular},
        InputCase{"DevNull", "/dev/null", notRegular},
        InputCase{"PastFourGiB", "past-4-GiB.exe",
                  "is 4096 MiB, larger than a launcher can be (4 GiB)"},
        InputCase{"FiveGiB", "5-GiB.exe", "is 5120 MiB, larger than a launcher can be (4 GiB)"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(ConfigureFileKindsTest, LinkToTheLauncherIsReadThrough) {
  fs::create_symlink(directory_ / "launcher.exe", directory_ / "link.exe");
  ASSERT_FALSE(writeConfiguredCopy(request(path("link.exe"), path("copy.exe"))));
  EXPECT_EQ(readBytes("copy.exe"), launcherImage + encodeTrailer(quickName, trailerMagicV1));
}

// Configuration and key files may come through a pipe, so their kind is not
// held against them, but their length is.
TEST_F(ConfigureFileKindsTest, ConfigurationFileIsReadWithinItsBound) {
  fs::create_directory(directory_ / "directory");
  writeBytes("large.json", Bytes(largestSmallFile + 1, ' '));
  struct Case {
    std::string file;
    std::string error;
  };
  const std::vector<Case> cases = {
      {path("directory"), "read " + path("directory") + ": is a directory; only a regular file will do"},
      {path("large.json"), "read " + path("large.json") +
                               ": is 1 MiB, larger than 1 MiB, more than a configuration or key needs"},
      {"/dev/zero", "read /dev/zero: holds more than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteRequest fromFile = request(path("launcher.exe"), path("copy.exe"));
    fromFile.configFile = c.file;
    Error error = writeConfiguredCopy(fromFile);
    ASSERT_TRUE(error);
    EXPECT_EQ(error.text(), c.error);
  }
  EXPECT_FALSE(fs::exists(directory_ / "copy.exe"));
}

// ----------------------------------------------------------------- outputs

struct OutputCase {
  std::string name;
  std::string output;  // a name in the scratch directory, or an absolute path
};

class RefusedOutputTest : public ConfigureFileKindsTest,
                          public ::testing::WithParamInterface<OutputCase> {
 protected:
  void SetUp() override {
    ConfigureFileKindsTest::SetUp();
    fs::create_directories(directory_ / "directory" / "inside");
    makeFifo("fifo");
    fs::create_symlink(directory_ / "fifo", directory_ / "link-to-fifo");
    fs::create_directory_symlink(directory_ / "directory", directory_ / "link-to-directory");
  }

  std::string outputPath() const {
    const std::string& output = GetParam().output;
    return output.starts_with("/") ? output : path(output);
  }

  static fs::file_type typeOf(const std::string& file) { return fs::symlink_status(file).type(); }
};

// As root, a rename onto /dev/null would replace the device node itself.
TEST_P(RefusedOutputTest, OnlyARegularFileIsReplaced) {
  const std::vector<std::string> before = entries();
  const fs::file_type type = typeOf(outputPath());
  Error error = writeConfiguredCopy(request(path("launcher.exe"), outputPath()));
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(),
            "--output " + outputPath() + " is not a regular file; only a regular file is replaced");
  EXPECT_EQ(typeOf(outputPath()), type);
  EXPECT_EQ(entries(), before);
  EXPECT_TRUE(fs::is_directory(directory_ / "directory" / "inside"));
}

// The same holds for replaceFile on its own, which checks again just before
// it writes.
TEST_P(RefusedOutputTest, ReplaceFileRefusesItToo) {
  const std::vector<std::string> before = entries();
  Error error = replaceFile(outputPath(), "content");
  ASSERT_TRUE(error);
  EXPECT_TRUE(error.text().starts_with("replace " + outputPath() + ": ")) << error.text();
  EXPECT_EQ(entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedOutputTest,
                         ::testing::Values(OutputCase{"Directory", "directory"},
                                           OutputCase{"LinkToDirectory", "link-to-directory"},
                                           OutputCase{"Fifo", "fifo"},
                                           OutputCase{"LinkToFifo", "link-to-fifo"},
                                           OutputCase{"DevNull", "/dev/null"}),
                         [](const auto& testCase) { return testCase.param.name; });

// A link to a regular file, or to nothing, gives way to the copy; the file
// it led to stays as it was.
TEST_F(ConfigureFileKindsTest, LinkAtTheOutputIsReplacedAndItsTargetKept) {
  writeBytes("target.exe", "old target");
  fs::create_symlink(directory_ / "target.exe", directory_ / "copy.exe");
  fs::create_symlink(directory_ / "absent.exe", directory_ / "dangling.exe");
  for (const char* output : {"copy.exe", "dangling.exe"}) {
    SCOPED_TRACE(output);
    ASSERT_FALSE(writeConfiguredCopy(request(path("launcher.exe"), path(output))));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory_ / output)));
    EXPECT_EQ(readBytes(output), launcherImage + encodeTrailer(quickName, trailerMagicV1));
  }
  EXPECT_EQ(readBytes("target.exe"), "old target");
  EXPECT_EQ(entries(), (std::vector<std::string>{"copy.exe", "dangling.exe", "launcher.exe",
                                                 "target.exe"}));
}

TEST_F(ConfigureFileKindsTest, OutputThroughALinkToTheInputIsRefused) {
  fs::create_symlink(directory_ / "launcher.exe", directory_ / "link.exe");
  Error error = writeConfiguredCopy(request(path("launcher.exe"), path("link.exe")));
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), "--output names the input file; write the copy to another file");
  EXPECT_EQ(readBytes("launcher.exe"), launcherImage);
  EXPECT_TRUE(fs::is_symlink(directory_ / "link.exe"));
}

// A copy replaced in place keeps the permissions its owner gave it (one
// kept private may hold a token); a new one gets those of any new file.
TEST_F(ConfigureFileKindsTest, CopyKeepsThePermissionsOfTheFileItReplaces) {
  const auto permissionsOf = [&](const char* name) {
    return fs::status(directory_ / name).permissions() & fs::perms::mask;
  };
  const mode_t mask = umask(022);
  writeBytes("private.exe", "old copy");
  fs::permissions(directory_ / "private.exe", fs::perms::owner_read | fs::perms::owner_write);
  writeBytes("shared.exe", "old copy");
  fs::permissions(directory_ / "shared.exe", fs::perms::all);
  for (const char* output : {"private.exe", "shared.exe", "new.exe"}) {
    ASSERT_FALSE(replaceFile(path(output), "new content")) << output;
  }
  umask(mask);
  EXPECT_EQ(permissionsOf("private.exe"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(permissionsOf("shared.exe"), fs::perms::all);
  EXPECT_EQ(permissionsOf("new.exe"), fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
}

// ------------------------------------------------------- the temporary file

// Whatever is planted at the name that the temporary file is to have, a
// link to a victim or to nowhere, makes the creation fail; nothing is
// written through it.
TEST_F(ConfigureFileKindsTest, NewFileIsNeverCreatedThroughAPlantedLink) {
  writeBytes("victim", "victim content");
  fs::create_symlink(directory_ / "victim", directory_ / "to-victim");
  fs::create_symlink(directory_ / "created-through-link", directory_ / "to-nowhere");
  for (const char* planted : {"to-victim", "to-nowhere", "victim"}) {
    SCOPED_TRACE(planted);
    Result<NativeFile> file = NativeFile::createNew(path(planted));
    ASSERT_FALSE(file.ok());
    EXPECT_TRUE(file.error().is(ErrorKind::alreadyExists)) << file.error().text();
  }
  EXPECT_EQ(readBytes("victim"), "victim content");
  EXPECT_FALSE(fs::exists(directory_ / "created-through-link"));
}

// The file-size limit makes writing fail part way, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  FileSizeLimit(FileSizeLimit&&) = delete;
  FileSizeLimit& operator=(FileSizeLimit&&) = delete;
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  void (*previousHandler_)(int);
  rlimit saved_{};
};

TEST_F(ConfigureFileKindsTest, FailedWriteLeavesTheOldOutputAndNoTemporaryFile) {
  writeBytes("copy.exe", "old copy");
  Error error;
  {
    FileSizeLimit limit(4096);
    error = replaceFile(path("copy.exe"), Bytes(100000, 'n'));
  }
  ASSERT_TRUE(error);
  EXPECT_TRUE(error.text().starts_with("write " + path("copy.exe") + ".tmp-")) << error.text();
  EXPECT_EQ(readBytes("copy.exe"), "old copy");
  EXPECT_EQ(entries(), (std::vector<std::string>{"copy.exe", "launcher.exe"}));
}

}  // namespace
}  // namespace drovanix::configure
