#include "configure/token_file.h"

#include <iterator>

#include "configure/files.h"

namespace drovanix::configure {

namespace {

constexpr const char* standardInputName = "-";

Result<std::string> readSource(const std::string& source, std::istream& standardInput) {
  if (source != standardInputName) return readWholeFile(source);
  std::string content(std::istreambuf_iterator<char>(standardInput), {});
  if (standardInput.bad()) return Error("standard input could not be read");
  return content;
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
