/*
 * Splits a path into a platform prefix, a root marker and the names between separators, and
 * compares two paths by those lists. prefix_of finds a Windows drive or network share (empty
 * elsewhere), and path_components emits it, then one root separator, then the non-empty names. The
 * returned views point into the caller's string, so the list is valid only while that string
 * lives.
 */
#include "py/path_components.h"

namespace sorvane::py {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

// On Windows both backslash and slash count as separators; elsewhere only slash does.
bool is_separator(char c) { return kSeparators.find(c) != std::string_view::npos; }

// The platform prefix at the start of `path`, or an empty view.
std::string_view prefix_of(std::string_view path) {
#ifdef _WIN32
  // A drive: "C:".
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return path.substr(0, 2);
  }
  // A network share: "\\server\share".
  if (path.size() > 2 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2])) {
    // For \\srv\share\x, server_end is 5 and share_end 11, so the prefix is \\srv\share.
    size_t server_end = path.find_first_of(kSeparators, 2);
    // A server without a share: the whole path is the prefix.
    if (server_end == std::string_view::npos) return path;
    size_t share_end = path.find_first_of(kSeparators, server_end + 1);
    return path.substr(0, share_end == std::string_view::npos ? path.size() : share_end);
  }
#else
  (void)path;
#endif
  return {};
}

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  std::string_view prefix = prefix_of(path);
  if (!prefix.empty()) out.push_back(prefix);
  size_t at = prefix.size();
  const bool rooted = at < path.size() && is_separator(path[at]);
  if (rooted) out.push_back(kSeparators.substr(0, 1));  // "/" and "\\" are one root on Windows
  // True only for a relative path without prefix, so "./a" keeps its "." while "C:./a" and "/./a"
  // drop it.
  bool first = prefix.empty() && !rooted;
  while (at < path.size()) {
    size_t end = path.find_first_of(kSeparators, at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(at, end - at);
    // Empty names come from repeated separators and are skipped; "a//b/" yields "a" and "b", since
    // the trailing separator ends the loop.
    if (!name.empty() && (name != "." || first)) out.push_back(name);
    first = false;
    at = end + 1;
  }
  return out;
}

bool same_path_components(std::string_view a, std::string_view b) {
  // Element-wise and case-sensitive, so "A/b" and "a/b" differ.
  return path_components(a) == path_components(b);
}

}  // namespace sorvane::py
