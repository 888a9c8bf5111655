// Parses every .html page of a folder and prints, per page, its node count
// and the size of its text.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dom/parse.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder of .html pages>\n", argv[0]);
    return 2;
  }
  // With an error_code the directory iterator reports an unreadable folder through ec instead of
  // throwing, so the loop yields no pages and the check after it reports the failure.
  std::error_code ec;
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(argv[1], ec)) {
    if (entry.path().extension() == ".html") pages.push_back(entry.path());
  }
  if (ec) {
    std::fprintf(stderr, "cannot read %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  // Directory order is unspecified, so sorting gives name order.
  std::sort(pages.begin(), pages.end());
  int failures = 0;
  for (const fs::path& page : pages) {
    std::ifstream in(page, std::ios::binary);
    std::ostringstream html;
    html << in.rdbuf();
    auto doc = sorvane::dom::parse_document(html.str());
    // A page that fails to parse prints its status message in place of counts and is tallied, but
    // the remaining pages are still parsed.
    if (!doc.ok()) {
      std::printf("%-28s %s\n", page.filename().string().c_str(),
                  std::string(doc.status().message()).c_str());
      ++failures;
      continue;
    }
    std::printf("%-28s %8u nodes %10zu bytes of text\n", page.filename().string().c_str(),
                doc->nodes.node_count(), doc->text.size());
  }
  // Exits 1 when any page failed to parse, even if all others succeeded.
  return failures == 0 ? 0 : 1;
}
