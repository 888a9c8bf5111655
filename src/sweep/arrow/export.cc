/*
 * Hands schemas and arrays out as C Data Interface structures. Each exported structure's
 * private_data points at a heap node that holds shared references plus the child structures and
 * pointer arrays the C structure points into; its release deletes that node and nulls release. A
 * node is built completely under a unique_ptr before `out` is written. A record batch becomes a
 * struct array whose children are exported columns, and a parent node's destructor releases each
 * child the consumer has not taken.
 */
#include "sweep/arrow/export.h"

#include <memory>
#include <utility>
#include <vector>

namespace sorvane::arrow {
namespace {

// Where an empty buffer points: consumers may require a non-null address for
// every buffer but the validity. Constant-initialised and never destroyed,
// so a release after static destruction has begun still finds it.
alignas(64) constexpr uint8_t kNoBytes[64] = {};

const void* buffer_address(const BufferPtr& buffer) {
  // An absent buffer or one with a null data pointer gets the shared empty block.
  if (!buffer || buffer->data() == nullptr) return kNoBytes;
  return buffer->data();
}

// ---- schemas ----

struct ExportedField {
  // Each field child holds its own schema reference, so its name stays valid if the child is moved
  // out and the parent released.
  SchemaPtr schema;  // keeps the name alive
};

struct ExportedSchema {
  SchemaPtr schema;
  std::vector<ArrowSchema> children;
  std::vector<ArrowSchema*> child_pointers;

  // A child moved out by the consumer has a null release and is skipped.
  ~ExportedSchema() {
    for (ArrowSchema& child : children) {
      if (child.release != nullptr) child.release(&child);
    }
  }
};

void release_field(ArrowSchema* schema) {
  // A second release of the same structure does nothing.
  if (schema == nullptr || schema->release == nullptr) return;
  delete static_cast<ExportedField*>(schema->private_data);
  schema->release = nullptr;
  schema->private_data = nullptr;
}

void release_schema(ArrowSchema* schema) {
  if (schema == nullptr || schema->release == nullptr) return;
  delete static_cast<ExportedSchema*>(schema->private_data);  // releases the children left in it
  schema->release = nullptr;
  schema->private_data = nullptr;
}

// ---- arrays ----

struct ExportedArray {
  ArrayPtr array;  // keeps the buffers alive; null for a struct
  // Validity, then offsets or values, then the utf8 values; the C structure's buffers points at
  // this array.
  const void* buffers[3] = {nullptr, nullptr, nullptr};
  std::vector<ArrowArray> children;
  // Addresses into children; taken only once children has stopped growing.
  std::vector<ArrowArray*> child_pointers;

  ~ExportedArray() {
    for (ArrowArray& child : children) {
      if (child.release != nullptr) child.release(&child);
    }
  }
};

void release_array(ArrowArray* array) {
  if (array == nullptr || array->release == nullptr) return;
  delete static_cast<ExportedArray*>(array->private_data);
  array->release = nullptr;
  array->private_data = nullptr;
}

// Children are exported into `node` one by one, each released by node's
// destructor if a later one fails.
void fill_array(ArrowArray* out, std::unique_ptr<ExportedArray> node, int64_t length, int64_t null_count,
                int64_t n_buffers) {
  // Nothing below allocates, so ownership passes to out->private_data without a leak path.
  ExportedArray* data = node.release();
  *out = ArrowArray{};
  out->length = length;
  out->null_count = null_count;
  out->offset = 0;
  out->n_buffers = n_buffers;
  out->n_children = static_cast<int64_t>(data->children.size());
  out->buffers = data->buffers;
  // A node without children exports a null children pointer.
  out->children = data->child_pointers.empty() ? nullptr : data->child_pointers.data();
  out->dictionary = nullptr;
  out->release = release_array;
  out->private_data = data;
}

}  // namespace

void export_schema(const SchemaPtr& schema, ArrowSchema* out) {
  auto node = std::make_unique<ExportedSchema>();
  node->schema = schema;
  const std::vector<Field>& fields = schema->fields;
  // field_data is released into the child before push_back, so a reallocating push_back that threw
  // would leak it; the reserve rules that out.
  node->children.reserve(fields.size());
  node->child_pointers.reserve(fields.size());
  for (const Field& field : fields) {
    auto field_data = std::make_unique<ExportedField>(ExportedField{schema});
    ArrowSchema child{};
    child.format = type_format(field.type);
    // Points into the schema's field string, kept alive by the ExportedField reference.
    child.name = field.name.c_str();
    child.metadata = nullptr;
    child.flags = field.nullable ? ARROW_FLAG_NULLABLE : 0;
    child.n_children = 0;
    child.children = nullptr;
    child.dictionary = nullptr;
    child.release = release_field;
    child.private_data = field_data.release();
    node->children.push_back(child);  // capacity reserved: cannot throw
  }
  for (ArrowSchema& child : node->children) node->child_pointers.push_back(&child);

  ExportedSchema* data = node.release();
  *out = ArrowSchema{};
  out->format = kStructFormat;
  // An empty name, not a null one.
  out->name = "";
  out->metadata = nullptr;
  out->flags = 0;
  out->n_children = static_cast<int64_t>(data->children.size());
  out->children = data->child_pointers.empty() ? nullptr : data->child_pointers.data();
  out->dictionary = nullptr;
  out->release = release_schema;
  out->private_data = data;
}

void export_array(const ArrayPtr& array, ArrowArray* out) {
  auto node = std::make_unique<ExportedArray>();
  node->array = array;
  // A validity address only for an array with nulls; otherwise buffer 0 is null.
  const void* validity = array->validity() ? buffer_address(array->validity()) : nullptr;
  int64_t n_buffers = 2;
  node->buffers[0] = validity;
  // Utf8 exports three buffers, the other types two.
  if (array->type() == Type::kUtf8) {
    node->buffers[1] = buffer_address(array->offsets());
    node->buffers[2] = buffer_address(array->values());
    n_buffers = 3;
  } else {
    node->buffers[1] = buffer_address(array->values());
  }
  fill_array(out, std::move(node), array->length(), array->null_count(), n_buffers);
}

void export_record_batch(const RecordBatch& batch, ArrowArray* out) {
  auto node = std::make_unique<ExportedArray>();
  const std::vector<ArrayPtr>& columns = batch.columns();
  node->children.reserve(columns.size());
  node->child_pointers.reserve(columns.size());
  for (const ArrayPtr& column : columns) {
    ArrowArray child{};
    // If this throws, child is untouched and node's destructor releases the columns already
    // exported.
    export_array(column, &child);
    node->children.push_back(child);  // capacity reserved: cannot throw
  }
  for (ArrowArray& child : node->children) node->child_pointers.push_back(&child);
  // One buffer, the null validity, and a null count of 0.
  fill_array(out, std::move(node), batch.num_rows(), 0, 1);
}

}  // namespace sorvane::arrow
