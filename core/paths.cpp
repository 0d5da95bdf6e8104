#include "core/paths.h"

#include <vector>

namespace drovanix {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the part that cleaning must leave alone: a drive ("C:") or the
// "\\server\share" of a UNC path (which also covers "\\?\C:" long paths).
std::size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) return 2;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    std::size_t serverEnd = 2;
    while (serverEnd < path.size() && !isSeparator(path[serverEnd])) ++serverEnd;
    if (serverEnd == path.size()) return path.size();
    std::size_t shareEnd = serverEnd + 1;
    while (shareEnd < path.size() && !isSeparator(path[shareEnd])) ++shareEnd;
    return shareEnd;
  }
  return 0;
}

std::string withBackslashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// The elements after the volume, with "." dropped and ".." resolved against
// the element before it; a rooted path cannot climb above its root.
std::vector<std::string_view> cleanElements(std::string_view rest, bool rooted) {
  std::vector<std::string_view> elements;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view element = rest.substr(start, end - start);
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);
      }
    } else if (!element.empty() && element != ".") {
      elements.push_back(element);
    }
    start = end + 1;
  }
  return elements;
}

std::string cleanPath(std::string_view path) {
  const std::size_t volume = volumeLength(path);
  const std::string_view rest = path.substr(volume);
  const bool rooted = !rest.empty() && isSeparator(rest.front());

  std::string cleaned = withBackslashes(path.substr(0, volume));
  if (rooted) cleaned += '\\';
  bool first = true;
  for (std::string_view element : cleanElements(rest, rooted)) {
    if (!first) cleaned += '\\';
    cleaned += element;
    first = false;
  }
  if (first && !rooted && volume == 0) cleaned = ".";
  return cleaned;
}

}  // namespace

std::string joinPath(std::string_view directory, std::string_view name) {
  if (directory.empty() && name.empty()) return {};
  if (directory.empty()) return cleanPath(name);
  if (name.empty()) return cleanPath(directory);
  // A bare drive names the drive's current directory, not its root: "C:" and
  // "x" make "C:x".
  if (volumeLength(directory) == 2 && directory.size() == 2) {
    return cleanPath(std::string(directory) + std::string(name));
  }
  return cleanPath(std::string(directory) + "\\" + std::string(name));
}

}  // namespace drovanix
