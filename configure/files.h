// Whole-file reading and all-or-nothing writing for the configure tool.
// Paths are UTF-8 text on every system.
#pragma once

#include <filesystem>
#include <string>

#include "core/bytes.h"
#include "core/error.h"
#include "core/result.h"

namespace drovanix::configure {

std::filesystem::path pathFromUtf8(const std::string& path);

Result<Bytes> readWholeFile(const std::string& path);

// True when both paths name one existing file, however they are spelled
// (relative or absolute, "..", a link, a second hard link).
bool isSameFile(const std::string& a, const std::string& b);

// Writes `content` beside `path` under a temporary name and renames it into
// place, so that `path` ends up either complete or as it was.
Error replaceFile(const std::string& path, ByteView content);

}  // namespace drovanix::configure
