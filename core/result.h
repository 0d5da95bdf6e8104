// A value or an error, never both.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "core/error.h"

namespace drovanix {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {  // NOLINT(google-explicit-constructor)
    assert(std::get<Error>(state_).failed());
  }

  bool ok() const noexcept { return std::holds_alternative<T>(state_); }

  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }

  // The failure; success (an empty error) when ok().
  Error error() const { return ok() ? Error() : std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace drovanix
