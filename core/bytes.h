// Byte strings. File contents, payloads and tool output are raw bytes; texts
// are UTF-8. Both travel as std::string so that they compose without copies
// of their own kind.
#pragma once

#include <string>
#include <string_view>

namespace drovanix {

using Bytes = std::string;
using ByteView = std::string_view;

}  // namespace drovanix
