// The ArrowResult class: an immutable list of record batches that readers
// take over through __arrow_c_stream__, without copying any buffer.
#include "py/arrow_result.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "py/entry.h"
#include "py/py_ref.h"
#include "py/quoted_text.h"
#include "py/type_support.h"
#include "sweep/arrow/stream.h"

namespace sorvane::py {
namespace {

constexpr const char* kStreamCapsuleName = "arrow_array_stream";

const ArrowResultContents& contents_of(PyObject* self) {
  return reinterpret_cast<ArrowResultObject*>(self)->contents;
}

// The row total, or nothing when it does not fit a Py_ssize_t.
std::optional<Py_ssize_t> total_rows(const ArrowResultContents& c) {
  const uint64_t max = static_cast<uint64_t>(std::numeric_limits<Py_ssize_t>::max());
  uint64_t total = 0;
  for (const arrow::RecordBatch& batch : c.batches) {
    const uint64_t rows = static_cast<uint64_t>(batch.num_rows());
    if (rows > max - total) return std::nullopt;
    total += rows;
  }
  return static_cast<Py_ssize_t>(total);
}

Py_ssize_t arrow_result_len(PyObject* self) {
  return guarded(Py_ssize_t{-1}, [&]() -> Py_ssize_t {
    std::optional<Py_ssize_t> rows = total_rows(contents_of(self));
    if (!rows) {
      PyErr_SetNone(PyExc_OverflowError);
      return -1;
    }
    return *rows;
  });
}

PyObject* arrow_result_repr(PyObject* self) {
  return entry([&]() -> PyObject* {
    const ArrowResultContents& c = contents_of(self);
    // Summed as unsigned 64-bit: a repr never fails on a huge total.
    uint64_t rows = 0;
    for (const arrow::RecordBatch& batch : c.batches) rows += static_cast<uint64_t>(batch.num_rows());
    std::vector<std::string> names;
    names.reserve(c.schema->fields.size());
    for (const arrow::Field& field : c.schema->fields) names.push_back(field.name);
    return new_str("<sorvane.ArrowResult rows=" + std::to_string(rows) + " columns=" + quoted_list(names) +
                   " batches=" + std::to_string(c.batches.size()) + ">");
  });
}

// Runs when the capsule goes away: a stream that no reader took over (its
// release still set) is released here; the block is ours either way.
void release_stream_capsule(PyObject* capsule) {
  auto* stream = static_cast<ArrowArrayStream*>(PyCapsule_GetPointer(capsule, kStreamCapsuleName));
  if (stream == nullptr) {
    PyErr_Clear();  // cannot happen for our own capsules; never leak an error from a destructor
    return;
  }
  if (stream->release != nullptr) stream->release(stream);
  delete stream;
}

PyObject* arrow_c_stream(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"requested_schema"};
    static const Signature sig{"ArrowResult.__arrow_c_stream__()", names, 1, 1, 0};
    Bound<1> a{};
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    // The requested schema is held for the call and never read: the scan
    // fixed the schema.
    PyRef requested = PyRef::borrow(a[0]);
    const ArrowResultContents& c = contents_of(self);
    auto stream = std::make_unique<ArrowArrayStream>();
    // The copy shares every buffer: only references are taken.
    Status exported = arrow::export_batch_stream(c.schema, c.batches, stream.get());
    if (!exported.ok()) return raise_internal(exported.message());
    PyObject* capsule = PyCapsule_New(stream.get(), kStreamCapsuleName, release_stream_capsule);
    if (capsule == nullptr) {
      // No capsule owns the stream, so nothing else would ever release it.
      stream->release(stream.get());
      return nullptr;
    }
    stream.release();  // the capsule owns the block now
    return capsule;
  });
}

PyMethodDef methods[] = {
    {"__arrow_c_stream__", as_method(arrow_c_stream), kFastCallFlags,
     "__arrow_c_stream__($self, requested_schema=None)\n--\n\n"
     "Export the table as an Arrow C stream in a PyCapsule named \"arrow_array_stream\".\n\n"
     "requested_schema is accepted and ignored: the schema is fixed by the scan."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<ArrowResultObject>)},
    {Py_mp_length, reinterpret_cast<void*>(arrow_result_len)},
    {Py_tp_repr, reinterpret_cast<void*>(arrow_result_repr)},
    {Py_tp_methods, methods},
    {Py_tp_doc, const_cast<char*>("A columnar result exported over the Arrow PyCapsule stream interface.")},
    {0, nullptr},
};

PyType_Spec type_spec = {
    "sorvane.ArrowResult",
    sizeof(ArrowResultObject),
    0,
    kClassWithoutConstructorFlags,
    slots,
};

}  // namespace

PyTypeObject* arrow_result_type() {
  static PyTypeObject* type = nullptr;
  return cached_type(type, type_spec);
}

PyObject* new_arrow_result_object(std::vector<arrow::RecordBatch> batches, arrow::SchemaPtr schema) {
  return reinterpret_cast<PyObject*>(
      new_object<ArrowResultObject>(arrow_result_type(), ArrowResultContents{std::move(batches), std::move(schema)}));
}

}  // namespace sorvane::py
