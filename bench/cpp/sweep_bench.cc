// Sweep throughput: scan_count of a[href] over an archive of a folder's pages
// repeated to at least `docs` documents, on 1, 2, 4 and all processors, beside
// parsing each raw page and counting on one thread. Reports the median of
// several rounds in pages/s, and each worker count's speed-up over one.
//
//   sweep_bench <folder> [docs=10000] [rounds=5] [sweep]
//
// Naming "sweep" skips the parsing, so a profiler sees only the sweeps.
// The archive goes to a scratch folder under the system's temporary directory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/doc_record.h"
#include "archive/format.h"
#include "archive/mapped_archive.h"
#include "bench_support.h"
#include "css/owned.h"
#include "css/select.h"
#include "dom/parse.h"
#include "platform/cpu.h"
#include "sweep/sweep_queries.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSelector = "a[href]";

using sorvane::bench::fail;
using sorvane::bench::Page;

struct Timing {
  double wall_s;  // median over the rounds
  double cpu_s;   // processor time of all threads, median over the rounds
};

// On a machine shared with other work, the wall time of several workers
// depends on the processors left free; the processor time per page shows
// whether the workers themselves slow each other down.
template <class Fn>
Timing median_timing(int rounds, Fn fn) {
  std::vector<double> walls, cpus;
  for (int r = 0; r < rounds; ++r) {
    std::clock_t cpu_start = std::clock();
    auto start = std::chrono::steady_clock::now();
    fn();
    walls.push_back(sorvane::bench::seconds_since(start));
    cpus.push_back(static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
  }
  return {sorvane::bench::median(std::move(walls)), sorvane::bench::median(std::move(cpus))};
}

// The pages that parse, repeated under distinct keys until there are `docs`,
// streamed into an archive at `path`; the page of each document, in order.
std::vector<const Page*> write_repeated(const std::vector<Page>& pages, size_t docs, const std::string& path) {
  namespace archive = sorvane::archive;
  auto writer = archive::create_archive_writer(path);
  if (!writer.ok()) fail("creating the archive failed", writer.status());
  std::vector<const Page*> order;
  for (size_t round = 0; order.size() < docs; ++round) {
    size_t before = order.size();
    for (const Page& p : pages) {
      auto doc = sorvane::dom::parse_document(p.html);
      if (!doc.ok()) continue;
      std::string key = p.name + "#" + std::to_string(round);
      auto added = archive::writer_add_parsed(*writer, archive::prepare_document(std::move(key), std::move(doc).value()));
      if (!added.ok()) fail("adding a document failed", added.status());
      order.push_back(&p);
      if (order.size() % archive::kDocumentsPerBundle == 0) {
        sorvane::Status flushed = archive::flush_bundle(*writer);
        if (!flushed.ok()) fail("closing a bundle failed", flushed);
      }
      if (order.size() == docs) break;
    }
    if (order.size() == before) {
      std::fprintf(stderr, "no page of the folder parses\n");
      std::exit(1);
    }
  }
  sorvane::Status done = archive::finish_archive(std::move(writer).value());
  if (!done.ok()) fail("finishing the archive failed", done);
  return order;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [docs=10000] [rounds=5] [sweep]\n", argv[0]);
    return 2;
  }
  size_t docs = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000;
  int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  bool sweep_only = argc > 4 && std::string(argv[4]) == "sweep";
  std::vector<Page> pages = sorvane::bench::load_pages(argv[1]);
  if (pages.empty()) {
    std::fprintf(stderr, "no .html pages in %s\n", argv[1]);
    return 1;
  }
  fs::path scratch = fs::temp_directory_path() / "sorvane_sweep_bench";
  fs::create_directories(scratch);
  std::string path = (scratch / "bench.sorvane").string();
  std::vector<const Page*> order = write_repeated(pages, docs, path);

  auto opened = sorvane::archive::open_mapped_archive(path);
  if (!opened.ok()) fail("opening the archive failed", opened.status());
  sorvane::archive::ArchiveRef archive = std::move(opened).value();
  auto compiled = sorvane::css::compile_owned_selector(kSelector);
  if (!compiled.ok()) fail("compiling the selector failed", compiled.status());
  const sorvane::css::SelectorList& list = compiled->list();
  const double n = static_cast<double>(archive->doc_count());
  unsigned all = sorvane::platform::available_processors();
  std::printf("%zu documents (%zu distinct pages), %s, %u processors available, median of %d rounds\n",
              static_cast<size_t>(archive->doc_count()), pages.size(), kSelector, all, rounds);

  uint64_t parsed_count = 0;
  double parse_s = 0;
  if (!sweep_only) {
    parse_s = median_timing(rounds, [&] {
      parsed_count = 0;
      for (const Page* p : order) {
        auto doc = sorvane::dom::parse_document(p->html);
        parsed_count += sorvane::css::count_matches(list, sorvane::dom::dom_view_from_document(*doc), 0);
      }
    }).wall_s;
    std::printf("%-28s %10.0f pages/s  (median %.1f ms)\n", "parse + count, 1 thread", n / parse_s, parse_s * 1e3);
  }

  std::vector<unsigned> counts = {1, 2, 4};
  if (std::find(counts.begin(), counts.end(), all) == counts.end()) counts.push_back(all);
  double one_s = 0;
  for (unsigned p : counts) {
    uint64_t swept = 0;
    Timing t = median_timing(rounds, [&] {
      auto total = sorvane::sweep::sweep_scan_count(archive, list, std::nullopt, {p});
      if (!total.ok()) fail("the sweep failed", total.status());
      swept = *total;
    });
    double s = t.wall_s;
    if (!sweep_only && swept != parsed_count) {
      std::fprintf(stderr, "the sweep counted %llu, parsing %llu\n", static_cast<unsigned long long>(swept),
                   static_cast<unsigned long long>(parsed_count));
      return 1;
    }
    if (p == 1) one_s = s;
    std::string label = "scan_count, " + std::to_string(p) + (p == 1 ? " worker" : " workers");
    std::printf("%-28s %10.0f pages/s  (median %.1f ms, %.2fx one worker, %.1f us cpu/page", label.c_str(), n / s,
                s * 1e3, one_s / s, t.cpu_s / n * 1e6);
    if (!sweep_only) std::printf(", %.1fx parsing", parse_s / s);
    std::printf(")\n");
  }
  archive.reset();
  fs::remove_all(scratch);
  return 0;
}
