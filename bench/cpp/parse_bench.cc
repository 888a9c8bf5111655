// Throughput of the C++ core over a folder of pages: the tokenizer alone, the
// whole parse into a document, parse + query, and selection alone over parsed
// documents. Reports the median of several rounds in MB/s and pages/s, and the
// memory the parsed documents hold per input byte.
//
//   parse_bench <folder> [rounds] [tokenize|parse|query|select]
//
// "query" is what a Python user's parse + select_count("a[href]") costs in
// C++: the parse, the selector compiled and bound, the walk, and the free.
// Naming one task runs only that one, so a profiler sees only its work.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "css/owned.h"
#include "css/select.h"
#include "dom/dom_view.h"
#include "dom/parse.h"
#include "dom/tokenizer/tokenizer.h"

using sorvane::bench::median_seconds;
using sorvane::bench::report;
using sorvane::dom::html::Tag;
using sorvane::dom::html::TagAttribute;
using sorvane::dom::html::TokenSink;

namespace {

// Counts events so the tokenizer's work cannot be optimised away.
class CountingSink final : public TokenSink {
 public:
  void start_tag(const Tag& tag) override { count(tag); }
  void end_tag(const Tag& tag) override { count(tag); }
  void text(std::string_view t) override { bytes += t.size(); }
  void comment(std::string_view t) override { bytes += t.size(); }
  void doctype() override { ++events; }
  // As the tree builder: errors unasked for.
  bool wants_parse_errors() const override { return false; }
  size_t events = 0;
  size_t bytes = 0;

 private:
  void count(const Tag& tag) {
    events += 1 + tag.attributes.size();
    for (const TagAttribute& a : tag.attributes) bytes += a.value.size();
  }
};

template <class T>
size_t vector_bytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}
// The sorted indexes are built on first need; this builds them to count them.
size_t index_bytes(std::span<const uint16_t> index) { return index.size_bytes(); }

size_t heap_bytes(const sorvane::dom::StringHeap& h) { return vector_bytes(h.ends) + h.bytes.capacity(); }

// Bytes the document's stores have allocated (capacities, not sizes).
size_t document_bytes(const sorvane::dom::DomDocument& d) {
  return vector_bytes(d.nodes.bytes()) + heap_bytes(d.attrs.values.heap) + index_bytes(d.attrs.values.index()) +
         vector_bytes(d.attrs.entries) + index_bytes(d.attrs.entry_index()) + vector_bytes(d.attrs.runs) +
         heap_bytes(d.identities.heap) + index_bytes(d.identities.index()) + vector_bytes(d.class_runs) +
         vector_bytes(d.ext_tags.table) + vector_bytes(d.ext_tags.side_map) + d.text.capacity();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder of .html pages> [rounds] [tokenize|parse|query|select]\n", argv[0]);
    return 2;
  }
  int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  std::string only = argc > 3 ? argv[3] : "";
  std::vector<std::string> pages;
  for (sorvane::bench::Page& p : sorvane::bench::load_pages(argv[1])) pages.push_back(std::move(p.html));
  size_t total = 0;
  for (const auto& p : pages) total += p.size();
  std::printf("%zu pages, %.1f MB, %d rounds, %u hardware threads, single-threaded run\n", pages.size(),
              total / 1e6, rounds, std::thread::hardware_concurrency());
#if defined(__AVX2__)
  std::printf("compiled with AVX2\n");
#elif defined(__SSE2__)
  std::printf("compiled with SSE2\n");
#endif

  // Check the answer before timing: every page must parse.
  size_t nodes = 0;
  size_t held = 0;
  double worst_ratio = 0;
  for (const auto& p : pages) {
    auto doc = sorvane::dom::parse_document(p);
    if (!doc.ok()) {
      std::fprintf(stderr, "a page failed to parse: %s\n", std::string(doc.status().message()).c_str());
      return 1;
    }
    nodes += doc->nodes.node_count();
    size_t bytes = document_bytes(*doc);
    held += bytes;
    if (!p.empty()) worst_ratio = std::max(worst_ratio, static_cast<double>(bytes) / p.size());
  }
  std::printf("%zu nodes in all; documents hold %.2f bytes per input byte (worst page %.2f)\n", nodes,
              static_cast<double>(held) / total, worst_ratio);

  CountingSink sink;
  if (only.empty() || only == "tokenize") {
    double tokenize = median_seconds(rounds, [&] {
      for (const auto& p : pages) sorvane::dom::html::tokenize(p, sink);
    });
    report("tokenize", tokenize, total, pages.size());
    if (sink.events == 0) return 1;
  }
  if (only.empty() || only == "parse") {
    double parse = median_seconds(rounds, [&] {
      for (const auto& p : pages) {
        auto doc = sorvane::dom::parse_document(p);
        if (!doc.ok()) std::abort();
      }
    });
    report("parse_document", parse, total, pages.size());
  }
  if (only.empty() || only == "query") {
    uint64_t links = 0;
    double query = median_seconds(rounds, [&] {
      for (const auto& p : pages) {
        // Python hands over text that is valid UTF-8 already.
        auto doc = sorvane::dom::parse_document(p, sorvane::dom::InputEncoding::kValidUtf8);
        auto selector = sorvane::css::compile_owned_selector("a[href]");
        if (!doc.ok() || !selector.ok()) std::abort();
        links += sorvane::css::count_matches(selector->list(), sorvane::dom::dom_view_from_document(*doc), 0);
      }
    });
    report("parse + count a[href]", query, total, pages.size());
    if (links == 0) return 1;
  }
  if (only.empty() || only == "select") {
    // Selection alone, over documents parsed once, with selectors compiled once.
    std::vector<sorvane::dom::DomDocument> docs;
    for (const auto& p : pages) docs.push_back(std::move(sorvane::dom::parse_document(p)).value());
    for (const char* css : {"a[href]", "div p", "li:nth-child(2n+1)", "p.a, .b > span"}) {
      auto selector = sorvane::css::compile_owned_selector(css);
      if (!selector.ok()) std::abort();
      uint64_t matches = 0;
      double select = median_seconds(rounds, [&] {
        for (const auto& doc : docs) {
          matches += sorvane::css::count_matches(selector->list(), sorvane::dom::dom_view_from_document(doc), 0);
        }
      });
      std::string task = std::string("count ") + css;
      report(task.c_str(), select, total, pages.size());
      if (matches == 0 && css[0] == 'a') return 1;
    }
  }
  return 0;
}
