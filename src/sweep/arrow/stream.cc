#include "sweep/arrow/stream.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "sweep/arrow/error.h"
#include "sweep/arrow/export.h"

namespace sorvane::arrow {
namespace {

struct ExportedStream {
  SchemaPtr schema;
  std::vector<RecordBatch> batches;
  size_t next = 0;
  std::string last_error;  // empty when the last call succeeded
};

ExportedStream& stream_data(ArrowArrayStream* stream) { return *static_cast<ExportedStream*>(stream->private_data); }

// Runs one export into a callback's errno result. The failure texts are
// short enough to need no allocation when stored.
template <class Export>
int run_export(ExportedStream& data, Export&& export_fn) {
  try {
    export_fn();
    data.last_error.clear();
    return 0;
  } catch (const std::bad_alloc&) {
    data.last_error = "out of memory";
    return ENOMEM;
  } catch (...) {
    data.last_error = "export failed";
    return EIO;
  }
}

int stream_get_schema(ArrowArrayStream* stream, ArrowSchema* out) {
  ExportedStream& data = stream_data(stream);
  return run_export(data, [&] { export_schema(data.schema, out); });
}

int stream_get_next(ArrowArrayStream* stream, ArrowArray* out) {
  ExportedStream& data = stream_data(stream);
  if (data.next >= data.batches.size()) {
    *out = ArrowArray{};  // release null: the end of the stream
    data.last_error.clear();
    return 0;
  }
  const int rc = run_export(data, [&] { export_record_batch(data.batches[data.next], out); });
  if (rc == 0) {
    // The exported array holds its own references; drop the stream's.
    RecordBatch done = std::move(data.batches[data.next]);
    ++data.next;
  }
  return rc;
}

const char* stream_get_last_error(ArrowArrayStream* stream) {
  const ExportedStream& data = stream_data(stream);
  return data.last_error.empty() ? nullptr : data.last_error.c_str();
}

void stream_release(ArrowArrayStream* stream) {
  if (stream == nullptr || stream->release == nullptr) return;
  delete static_cast<ExportedStream*>(stream->private_data);
  stream->release = nullptr;
  stream->private_data = nullptr;
}

}  // namespace

Status export_batch_stream(SchemaPtr schema, std::vector<RecordBatch> batches, ArrowArrayStream* out) {
  if (!schema) return invalid_argument_error("batch stream without a schema");
  for (const RecordBatch& batch : batches) {
    if (batch.schema() != schema && !(*batch.schema() == *schema)) {
      return invalid_argument_error("batch stream: a record batch's schema differs from the stream's");
    }
  }
  auto data = std::make_unique<ExportedStream>();
  data->schema = std::move(schema);
  data->batches = std::move(batches);
  // Ownership moves into the structure last, after every allocation.
  *out = ArrowArrayStream{};
  out->get_schema = stream_get_schema;
  out->get_next = stream_get_next;
  out->get_last_error = stream_get_last_error;
  out->release = stream_release;
  out->private_data = data.release();
  return Status::ok_status();
}

}  // namespace sorvane::arrow
