// parse(html): parses a page into a Document.
#include "dom/parse.h"
#include "py/convert.h"
#include "py/entry.h"
#include "py/functions.h"
#include "py/objects.h"

namespace sorvane::py {
namespace {

PyObject* parse_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"html"};
    static const Signature sig{"parse()", names, 1, 1, 1};
    Bound<1> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    CallText html;
    // If html is not text, the conversion fails and nothing is parsed.
    if (!convert_param("html", [&] { return to_text(a[0], &html); })) return nullptr;
    Result<dom::DomDocument> doc = dom::parse_document(html.view(), dom::InputEncoding::kValidUtf8);
    // raise_status maps an invalid or capacity status to ValueError, a corrupt or I/O status to
    // OSError, and any other status to the internal error.
    if (!doc.ok()) return raise_status(doc.status());
    DocumentContents contents;
    // Only parsed is filled; archived stays empty and key stays unset, which is why view() takes
    // the parsed branch for this document.
    contents.parsed = std::make_unique<dom::DomDocument>(std::move(doc).value());
    return new_document_object(std::move(contents));
  });
}

}  // namespace

PyMethodDef parse_function_def() {
  // The fast-call flags match the real signature of parse_entry, which as_method casts to the
  // generic method type.
  return {"parse", as_method(parse_entry), kFastCallFlags,
          "parse(html)\n--\n\nParse an HTML string into a Document."};
}

}  // namespace sorvane::py
