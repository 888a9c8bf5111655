// Archive throughput of the C++ core over a folder of pages. Reports the
// median of several rounds in MB/s of input HTML and pages/s.
//
//   archive_bench <folder> [rounds] [build|write|count|text]
//
// "build" is what a Python user's ArchiveBuilder costs: every page parsed,
// prepared and admitted, then the whole archive written through its
// temporary file and renamed into place. "write" is the writing alone, over
// pages parsed beforehand. Both also report the archive's size per input
// byte. "count" counts a[href] in each page parsed and in each archived
// document opened from the written archive; "text" parses each page against
// decoding each archived document's whole text; both side by side in one run.
// "append" streams the same pages, parsed beforehand, into an existing
// archive in place (open, add, commit with its syncs) next to a fresh build
// of them (admit, write, rename).
// Naming one task runs only that one, so a profiler sees only its work.
// Archives go to a scratch folder under the system's temporary directory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archive/append.h"
#include "archive/archive_document.h"
#include "archive/buffered_builder.h"
#include "archive/mapped_archive.h"
#include "css/owned.h"
#include "css/select.h"
#include "dom/parse.h"

namespace fs = std::filesystem;
using sorvane::archive::BufferedBuilder;

namespace {

struct Page {
  std::string name;
  std::string html;
};

std::vector<Page> load_pages(const char* folder) {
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

// Times `fn` over `rounds` rounds, each after its own untimed `setup`.
template <class Setup, class Fn>
double median_seconds(int rounds, Setup setup, Fn fn) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    auto input = setup();
    auto start = std::chrono::steady_clock::now();
    fn(std::move(input));
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void report(const char* task, double seconds, size_t bytes, size_t pages) {
  std::printf("%-22s %9.1f MB/s %9.0f pages/s  (median %.2f ms)\n", task, bytes / seconds / 1e6,
              pages / seconds, seconds * 1e3);
}

[[noreturn]] void fail(const char* what, const sorvane::Status& status) {
  std::fprintf(stderr, "%s: %s\n", what, std::string(status.message()).c_str());
  std::exit(1);
}

BufferedBuilder builder_of(const std::vector<Page>& pages) {
  BufferedBuilder builder;
  for (const Page& p : pages) {
    auto doc = sorvane::dom::parse_document(p.html);
    if (!doc.ok()) fail("a page failed to parse", doc.status());
    sorvane::archive::builder_add(builder, p.name, std::move(doc).value());
  }
  return builder;
}

void write_or_die(BufferedBuilder builder, const std::string& path) {
  sorvane::Status written = sorvane::archive::write_new_archive(std::move(builder), path);
  if (!written.ok()) fail("writing the archive failed", written);
}

struct Bench {
  std::vector<Page> pages;
  size_t input_bytes = 0;
  int rounds = 0;
  fs::path scratch;

  std::string archive_path() const { return (scratch / "bench.sorvane").string(); }
  void report_size() const {
    const double ratio = static_cast<double>(fs::file_size(archive_path())) / static_cast<double>(input_bytes);
    std::printf("%-22s %9.3f archive bytes per input byte\n", "", ratio);
  }
};

void build_task(const Bench& b) {
  double s = median_seconds(
      b.rounds, [] { return 0; },
      [&](int) { write_or_die(builder_of(b.pages), b.archive_path()); });
  report("build (parse + write)", s, b.input_bytes, b.pages.size());
  b.report_size();
}

void write_task(const Bench& b) {
  double s = median_seconds(
      b.rounds, [&] { return builder_of(b.pages); },
      [&](BufferedBuilder builder) { write_or_die(std::move(builder), b.archive_path()); });
  report("write", s, b.input_bytes, b.pages.size());
  b.report_size();
}

// The reader's side: the bench's archive written once, then opened.
sorvane::archive::ArchiveRef written_archive(const Bench& b) {
  write_or_die(builder_of(b.pages), b.archive_path());
  auto opened = sorvane::archive::open_mapped_archive(b.archive_path());
  if (!opened.ok()) fail("opening the archive failed", opened.status());
  return std::move(opened).value();
}

sorvane::archive::ArchiveDocument open_or_die(const sorvane::archive::ArchiveRef& a, uint64_t i) {
  auto doc = sorvane::archive::open_document(a, i);
  if (!doc.ok()) fail("opening a document failed", doc.status());
  return std::move(doc).value();
}

void report_ratio(const char* what, double slow, double fast) {
  std::printf("%-22s %9.1fx faster\n", what, slow / fast);
}

// Counting a[href] per page: parsing each page against opening each
// archived document, which reads no text and decodes nothing.
void count_task(const Bench& b) {
  auto selector = sorvane::css::compile_owned_selector("a[href]");
  if (!selector.ok()) fail("a[href] does not compile", selector.status());
  const sorvane::css::SelectorList& list = selector->list();
  uint64_t parsed_count = 0;
  double parse_s = median_seconds(
      b.rounds, [] { return 0; },
      [&](int) {
        parsed_count = 0;
        for (const Page& p : b.pages) {
          auto doc = sorvane::dom::parse_document(p.html);
          if (!doc.ok()) fail("a page failed to parse", doc.status());
          parsed_count += sorvane::css::count_matches(list, sorvane::dom::dom_view_from_document(*doc), 0);
        }
      });
  sorvane::archive::ArchiveRef archive = written_archive(b);
  uint64_t archived_count = 0;
  double archived_s = median_seconds(
      b.rounds, [] { return 0; },
      [&](int) {
        archived_count = 0;
        for (uint64_t i = 0; i < archive->doc_count(); ++i) {
          sorvane::archive::ArchiveDocument doc = open_or_die(archive, i);
          archived_count += sorvane::css::count_matches(list, sorvane::archive::document_dom_view(doc), 0);
        }
      });
  if (parsed_count != archived_count) {
    std::fprintf(stderr, "a[href]: %llu parsed, %llu archived\n", static_cast<unsigned long long>(parsed_count),
                 static_cast<unsigned long long>(archived_count));
    std::exit(1);
  }
  report("parse + count a[href]", parse_s, b.input_bytes, b.pages.size());
  report("open + count a[href]", archived_s, b.input_bytes, b.pages.size());
  report_ratio("archived count", parse_s, archived_s);
}

// A page's whole text: parsing each page against decoding each archived
// document's frames into one buffer.
void text_task(const Bench& b) {
  size_t parsed_bytes = 0;
  double parse_s = median_seconds(
      b.rounds, [] { return 0; },
      [&](int) {
        parsed_bytes = 0;
        for (const Page& p : b.pages) {
          auto doc = sorvane::dom::parse_document(p.html);
          if (!doc.ok()) fail("a page failed to parse", doc.status());
          parsed_bytes += doc->text.size();
        }
      });
  sorvane::archive::ArchiveRef archive = written_archive(b);
  size_t decoded_bytes = 0;
  double decode_s = median_seconds(
      b.rounds, [] { return 0; },
      [&](int) {
        decoded_bytes = 0;
        for (uint64_t i = 0; i < archive->doc_count(); ++i) {
          sorvane::archive::ArchiveDocument doc = open_or_die(archive, i);
          decoded_bytes += sorvane::archive::document_string_source(doc).to_contiguous().size();
        }
      });
  if (parsed_bytes != decoded_bytes) {
    std::fprintf(stderr, "text: %zu bytes parsed, %zu decoded\n", parsed_bytes, decoded_bytes);
    std::exit(1);
  }
  report("parse (text)", parse_s, b.input_bytes, b.pages.size());
  report("open + decode text", decode_s, b.input_bytes, b.pages.size());
  report_ratio("archived text", parse_s, decode_s);
}

std::vector<sorvane::dom::DomDocument> parsed_pages(const std::vector<Page>& pages) {
  std::vector<sorvane::dom::DomDocument> docs;
  for (const Page& p : pages) {
    auto doc = sorvane::dom::parse_document(p.html);
    if (!doc.ok()) fail("a page failed to parse", doc.status());
    docs.push_back(std::move(doc).value());
  }
  return docs;
}

// The same parsed pages written as a new archive and appended in place to an
// archive that already holds them under other keys.
void append_task(const Bench& b) {
  double fresh_s = median_seconds(
      b.rounds, [&] { return parsed_pages(b.pages); },
      [&](std::vector<sorvane::dom::DomDocument> docs) {
        BufferedBuilder builder;
        for (size_t i = 0; i < docs.size(); ++i) {
          sorvane::archive::builder_add(builder, b.pages[i].name, std::move(docs[i]));
        }
        write_or_die(std::move(builder), b.archive_path());
      });

  const std::string base = (b.scratch / "base.sorvane").string();
  BufferedBuilder base_builder = builder_of(b.pages);
  write_or_die(std::move(base_builder), base);
  double append_s = median_seconds(
      b.rounds,
      [&] {
        fs::copy_file(base, b.archive_path(), fs::copy_options::overwrite_existing);
        return parsed_pages(b.pages);
      },
      [&](std::vector<sorvane::dom::DomDocument> docs) {
        auto appender = sorvane::archive::append_archive_open(b.archive_path());
        if (!appender.ok()) fail("opening the archive for appending failed", appender.status());
        for (size_t i = 0; i < docs.size(); ++i) {
          auto added = sorvane::archive::writer_add(*appender, "appended/" + b.pages[i].name, std::move(docs[i]));
          if (!added.ok()) fail("appending a page failed", added.status());
        }
        sorvane::Status committed = sorvane::archive::finish_writer(std::move(appender).value());
        if (!committed.ok()) fail("committing the append failed", committed);
      });
  report("fresh build (write)", fresh_s, b.input_bytes, b.pages.size());
  report("append in place", append_s, b.input_bytes, b.pages.size());
  std::printf("%-22s %9.2fx the fresh build's time\n", "", append_s / fresh_s);
}

struct Task {
  const char* name;
  std::function<void(const Bench&)> run;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Task> tasks = {
      {"build", build_task}, {"write", write_task}, {"count", count_task}, {"text", text_task},
      {"append", append_task}};
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder of .html pages> [rounds] [", argv[0]);
    for (size_t i = 0; i < tasks.size(); ++i) std::fprintf(stderr, "%s%s", i ? "|" : "", tasks[i].name);
    std::fprintf(stderr, "]\n");
    return 2;
  }
  Bench bench;
  bench.rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string only = argc > 3 ? argv[3] : "";
  bench.pages = load_pages(argv[1]);
  for (const Page& p : bench.pages) bench.input_bytes += p.html.size();
  bench.scratch = fs::temp_directory_path() / ("sorvane_archive_bench_" + std::to_string(std::random_device{}()));
  fs::create_directories(bench.scratch);
  std::printf("%zu pages, %.1f MB, %d rounds, single-threaded run\n", bench.pages.size(), bench.input_bytes / 1e6,
              bench.rounds);

  bool ran = false;
  for (const Task& t : tasks) {
    if (!only.empty() && only != t.name) continue;
    t.run(bench);
    ran = true;
  }
  fs::remove_all(bench.scratch);
  if (!ran) {
    std::fprintf(stderr, "no task named %s\n", only.c_str());
    return 2;
  }
  return 0;
}
