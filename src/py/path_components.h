// Whether two paths are written alike once spelling differences that never
// change the file named are set aside. Nothing is resolved: no path is made
// absolute and no link or ".." is followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::py {

// The components of a path: a platform prefix (a drive or a network share on
// Windows), the root, then the names between separators. Repeated separators
// count as one, a trailing one is ignored, and a "." is dropped except as the
// very first component of a relative path ("./a" keeps it, "a/./b" does not).
std::vector<std::string_view> path_components(std::string_view path);

// Equal component lists, compared exactly (case-sensitive): "a//b" and "a/./b"
// equal "a/b", while "out" and "./out" differ.
bool same_path_components(std::string_view a, std::string_view b);

}  // namespace sorvane::py
