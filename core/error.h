// Errors are values: success, or one line of English text with an optional
// cause. Only the text ever leaves the process (through the error log); the
// kind lets callers recognise a few platform conditions without parsing text.
#pragma once

#include <memory>
#include <string>

namespace drovanix {

enum class ErrorKind {
  other,
  notFound,               // a file, directory or path element does not exist
  alreadyExists,          // exclusive creation found the file in place
  serviceDoesNotExist,    // the service control manager knows no such service
};

class [[nodiscard]] Error {
 public:
  // Success.
  Error() = default;

  // A failure with its own text.
  explicit Error(std::string text, ErrorKind kind = ErrorKind::other);
  // The same for a fixed text; built out of line, so that the many places
  // that fail with one stay small.
  explicit Error(const char* text, ErrorKind kind = ErrorKind::other);

  // A failure that wraps `cause`: its text reads "prefix: <cause text>".
  Error(const std::string& prefix, Error cause);
  Error(const char* prefix, Error cause);

  // A failure that keeps `cause` but words its own text, for messages that
  // quote the cause somewhere other than at the end.
  static Error withCause(std::string text, Error cause);

  bool failed() const noexcept { return failed_; }
  explicit operator bool() const noexcept { return failed_; }

  const std::string& text() const noexcept { return text_; }
  const Error* cause() const noexcept { return cause_.get(); }

  // True when this error or any error in its cause chain has `kind`.
  bool is(ErrorKind kind) const noexcept;

 private:
  bool failed_ = false;
  std::string text_;
  ErrorKind kind_ = ErrorKind::other;
  std::shared_ptr<const Error> cause_;
};

}  // namespace drovanix
