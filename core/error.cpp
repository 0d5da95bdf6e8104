#include "core/error.h"

#include <utility>

namespace drovanix {

Error::Error(std::string text, ErrorKind kind)
    : failed_(true), text_(std::move(text)), kind_(kind) {}

Error::Error(const char* text, ErrorKind kind) : Error(std::string(text), kind) {}

Error::Error(const char* prefix, Error cause) : Error(std::string(prefix), std::move(cause)) {}

Error::Error(const std::string& prefix, Error cause)
    : failed_(true),
      text_(prefix + ": " + cause.text()),
      cause_(std::make_shared<const Error>(std::move(cause))) {}

Error Error::withCause(std::string text, Error cause) {
  Error error(std::move(text));
  error.cause_ = std::make_shared<const Error>(std::move(cause));
  return error;
}

bool Error::is(ErrorKind kind) const noexcept {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->kind_ == kind) return true;
  }
  return false;
}

}  // namespace drovanix
