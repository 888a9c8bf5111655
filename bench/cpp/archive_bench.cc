// Archive throughput of the C++ core over a folder of pages. Reports the
// median of several rounds in MB/s of input HTML and pages/s.
//
//   archive_bench <folder> [rounds] [build|write|count|text]
//
// "build" is what a Python user's ArchiveBuilder costs: every page parsed,
// prepared and admitted, then the whole archive written through its
// temporary file and renamed into place. "write" is the writing alone, over
// pages parsed and admitted beforehand (the builder keeps each admitted page
// in its stored form, so this is the copying out of stored bytes, the sort
// index and the tables). Both also report the archive's size per input
// byte. "count" counts a[href] in each page parsed and in each archived
// document opened from the written archive; "text" parses each page against
// decoding each archived document's whole text; both side by side in one run.
// "append" streams the same pages, parsed beforehand, into an existing
// archive in place (open, add, commit with its syncs) next to a fresh build
// of them (admit, write, rename).
// Naming one task runs only that one, so a profiler sees only its work.
// Archives go to a scratch folder under the system's temporary directory.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "archive/append.h"
#include "archive/archive_document.h"
#include "archive/buffered_builder.h"
#include "archive/mapped_archive.h"
#include "css/owned.h"
#include "css/select.h"
#include "bench_support.h"
#include "dom/parse.h"

namespace fs = std::filesystem;
using sorvane::archive::BufferedBuilder;

namespace {

using sorvane::bench::fail;
using sorvane::bench::median_seconds;
using sorvane::bench::Page;
using sorvane::bench::report;

sorvane::dom::DomDocument parse_or_die(const std::string& html) {
  auto doc = sorvane::dom::parse_document(html);
  if (!doc.ok()) fail("a page failed to parse", doc.status());
  return std::move(doc).value();
}

BufferedBuilder builder_of(const std::vector<Page>& pages) {
  BufferedBuilder builder;
  for (const Page& p : pages) sorvane::archive::builder_add(builder, p.name, parse_or_die(p.html));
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
  double s = median_seconds(b.rounds, [&] { write_or_die(builder_of(b.pages), b.archive_path()); });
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

// A median time, and the sum over all documents of what the timed work
// measured, so both sides of a comparison can be checked to agree.
struct Measured {
  double seconds = 0;
  uint64_t total = 0;
};

// `measure` of every page, parsed.
template <class Measure>
Measured time_parsed(const Bench& b, Measure measure) {
  Measured m;
  m.seconds = median_seconds(b.rounds, [&] {
    m.total = 0;
    for (const Page& p : b.pages) m.total += measure(parse_or_die(p.html));
  });
  return m;
}

// `measure` of every document of `archive`, opened.
template <class Measure>
Measured time_archived(const Bench& b, const sorvane::archive::ArchiveRef& archive, Measure measure) {
  Measured m;
  m.seconds = median_seconds(b.rounds, [&] {
    m.total = 0;
    for (uint64_t i = 0; i < archive->doc_count(); ++i) m.total += measure(open_or_die(archive, i));
  });
  return m;
}

// How a comparison names itself: in the error when the two sides measured
// different totals, and in its three report lines.
struct Comparison {
  const char* what;
  const char* parsed_noun;
  const char* archived_noun;
  const char* parsed_task;
  const char* archived_task;
  const char* ratio_task;
};

void report_comparison(const Bench& b, const Comparison& c, const Measured& parsed, const Measured& archived) {
  if (parsed.total != archived.total) {
    std::fprintf(stderr, "%s: %llu %s, %llu %s\n", c.what, static_cast<unsigned long long>(parsed.total),
                 c.parsed_noun, static_cast<unsigned long long>(archived.total), c.archived_noun);
    std::exit(1);
  }
  report(c.parsed_task, parsed.seconds, b.input_bytes, b.pages.size());
  report(c.archived_task, archived.seconds, b.input_bytes, b.pages.size());
  report_ratio(c.ratio_task, parsed.seconds, archived.seconds);
}

// Counting a[href] per page: parsing each page against opening each
// archived document, which reads no text and decodes nothing.
void count_task(const Bench& b) {
  auto selector = sorvane::css::compile_owned_selector("a[href]");
  if (!selector.ok()) fail("a[href] does not compile", selector.status());
  const sorvane::css::SelectorList& list = selector->list();
  Measured parsed = time_parsed(b, [&](const sorvane::dom::DomDocument& doc) {
    return sorvane::css::count_matches(list, sorvane::dom::dom_view_from_document(doc), 0);
  });
  Measured archived = time_archived(b, written_archive(b), [&](const sorvane::archive::ArchiveDocument& doc) {
    return sorvane::css::count_matches(list, sorvane::archive::document_dom_view(doc), 0);
  });
  report_comparison(
      b, {"a[href]", "parsed", "archived", "parse + count a[href]", "open + count a[href]", "archived count"}, parsed,
      archived);
}

// A page's whole text: parsing each page against decoding each archived
// document's frames into one buffer.
void text_task(const Bench& b) {
  Measured parsed = time_parsed(b, [](const sorvane::dom::DomDocument& doc) { return doc.text.size(); });
  Measured decoded = time_archived(b, written_archive(b), [](const sorvane::archive::ArchiveDocument& doc) {
    return sorvane::archive::document_string_source(doc).to_contiguous().size();
  });
  report_comparison(b, {"text", "bytes parsed", "decoded", "parse (text)", "open + decode text", "archived text"},
                    parsed, decoded);
}

std::vector<sorvane::dom::DomDocument> parsed_pages(const std::vector<Page>& pages) {
  std::vector<sorvane::dom::DomDocument> docs;
  for (const Page& p : pages) docs.push_back(parse_or_die(p.html));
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
  bench.pages = sorvane::bench::load_pages(argv[1]);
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
