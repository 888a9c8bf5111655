// What the C++ benches share: the pages of a corpus folder, median timings
// and the lines they print.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/status.h"

namespace sorvane::bench {

struct Page {
  std::string name;  // the file name
  std::string html;
};

// The folder's .html files, in name order.
inline std::vector<Page> load_pages(const char* folder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> paths;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".html") paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Page> pages;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    pages.push_back({p.filename().string(), s.str()});
  }
  return pages;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Times `fn` over `rounds` rounds, each after its own untimed `setup`, whose
// result `fn` takes.
template <class Setup, class Fn>
double median_seconds(int rounds, Setup setup, Fn fn) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    auto input = setup();
    auto start = std::chrono::steady_clock::now();
    fn(std::move(input));
    times.push_back(seconds_since(start));
  }
  return median(std::move(times));
}

template <class Fn>
double median_seconds(int rounds, Fn fn) {
  return median_seconds(rounds, [] { return 0; }, [&](int) { fn(); });
}

inline void report(const char* task, double seconds, size_t bytes, size_t pages) {
  std::printf("%-22s %9.1f MB/s %9.0f pages/s  (median %.2f ms)\n", task, bytes / seconds / 1e6,
              pages / seconds, seconds * 1e3);
}

[[noreturn]] inline void fail(const char* what, const Status& status) {
  std::fprintf(stderr, "%s: %s\n", what, std::string(status.message()).c_str());
  std::exit(1);
}

}  // namespace sorvane::bench
