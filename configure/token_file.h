// The API token read from a file or standard input, so that it stays off
// the command line, where other users of the machine can see it.
#pragma once

#include <istream>
#include <string>

#include "core/result.h"

namespace drovanix::configure {

// The content of the file `source`, or of `standardInput` for "-", less one
// final line break (LF or CR LF) as an editor or `echo` leaves it. An empty
// token fails.
Result<std::string> readTokenFile(const std::string& source, std::istream& standardInput);

}  // namespace drovanix::configure
