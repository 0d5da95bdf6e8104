// The JSON reader and writer shared by every document the launcher reads or
// writes (the configuration trailer, "update.json", "enrollment.json",
// "agent.json").
//
// Reading: exactly one JSON value with optional white space around it; an
// empty document, a byte-order mark, trailing text or any syntax error fails.
// Object members are matched to fields exactly first, otherwise under simple
// Unicode case folding. Unknown members are skipped, a repeated member is
// decoded again (the last one wins), null leaves a field unchanged, a member
// of the wrong JSON type fails, and invalid UTF-8 in a string becomes U+FFFD.
//
// Writing: compact, no white space and no final line break; '"' and '\\'
// escaped, \b \t \n \f \r as such, other controls and '<' '>' '&' U+2028
// U+2029 as \u00xx / \u2028 / \u2029, invalid UTF-8 bytes as U+FFFD.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/bytes.h"
#include "core/error.h"

namespace drovanix {

// One field of a record that an object's members are decoded into.
struct JsonField {
  std::string_view name;
  std::variant<std::string*, bool*> target;
};

// Decodes `document` into `fields`. A top-level null leaves every field
// unchanged; any other top-level value than an object fails.
Error decodeJsonObject(ByteView document, std::span<const JsonField> fields);

// An object whose members are written in the order given.
Bytes encodeJsonObject(std::span<const std::pair<std::string_view, std::string_view>> members);

// One JSON string literal, quotes included.
Bytes encodeJsonString(std::string_view text);

}  // namespace drovanix
