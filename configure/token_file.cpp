#include "configure/token_file.h"

#include <string>

#include "configure/files.h"

namespace drovanix::configure {

namespace {

constexpr const char* standardInputName = "-";

// Standard input is read as a small file is: no more than a token could
// need, however much is piped in.
Result<std::string> readStandardInput(std::istream& in) {
  std::string content;
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    content.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (content.size() > largestSmallFile) {
      return Error("standard input holds more than " + std::to_string(largestSmallFile) +
                   " bytes");
    }
  }
  if (in.bad()) return Error("standard input could not be read");
  return content;
}

Result<std::string> readSource(const std::string& source, std::istream& standardInput) {
  if (source != standardInputName) return readWholeFile(source);
  return readStandardInput(standardInput);
}

void dropFinalLineBreak(std::string& text) {
  if (text.ends_with("\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with('\n')) {
    text.pop_back();
  }
}

}  // namespace

Result<std::string> readTokenFile(const std::string& source, std::istream& standardInput) {
  Result<std::string> token = readSource(source, standardInput);
  if (!token.ok()) return Error("--token-file " + source, token.error());
  dropFinalLineBreak(token.value());
  if (token.value().empty()) return Error("--token-file " + source + ": holds no token");
  return token;
}

}  // namespace drovanix::configure
