// The in-memory builder's admission rules and every refusal text of the
// builder and the writer: schema order, rows, duplicates, the metadata row
// count and the document limit.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/buffered_builder.h"
#include "archive/errors.h"
#include "archive_fixture.h"
#include "writer_readback.h"

namespace sorvane::archive {
namespace {

using readback::ScratchDir;

// Every document in these tests is the same tiny parsed page, so only the keys tell documents
// apart.
dom::DomDocument page() { return fixture::parse_or_die("<p>x</p>"); }

// Three fields of three different types: a row must carry exactly three values, and the type
// refusal below uses the second field, 'n', which is an int.
const MetaSchema kSchema = {{"name", MetaType::kStr}, {"n", MetaType::kInt}, {"ok", MetaType::kBool}};

// One value per field, in schema order and of the matching type; this is the row that is accepted.
MetaRow good_row() { return {MetaValue(std::string_view("x")), MetaValue(int64_t{1}), MetaValue(true)}; }

// Requires a failed status that carries an ArchiveError with this kind and this exact payload. An
// ASSERT inside a helper returns only from the helper, so when the status has no ArchiveError the
// kind and payload checks are skipped and the empty optional is never read.
void expect_error(const Status& status, ArchiveErrorKind kind, const std::string& payload) {
  ASSERT_FALSE(status.ok());
  std::optional<ArchiveError> e = archive_error_of(status);
  ASSERT_TRUE(e.has_value()) << status.message();
  EXPECT_EQ(e->kind(), kind) << status.message();
  EXPECT_EQ(e->payload(), payload);
}

// Every refusal of an add or a schema declaration, each on a fresh builder
// prepared by `setup`; the refused document leaves nothing pending.
struct RefusalCase {
  const char* name;
  // When true, kSchema is declared on the fresh builder before anything else is done to it.
  bool declare_schema;
  bool add_first;  // one document pending before the call
  // The single operation that is expected to be refused with kValidate.
  std::function<Status(BufferedBuilder&)> call;
  // The bare refusal text, without the prefix that the status message adds (see
  // DisplayFormOfARefusal).
  std::string payload;
};

// Each case gets a new builder, so one refusal cannot change what a later case sees.
TEST(WriterBuilder, RefusalTexts) {
  const std::vector<RefusalCase> cases = {
      {"schema after a document", false, true, [](BufferedBuilder& b) { return set_meta_schema(b, kSchema); },
       "metadata schema must be declared before the first document"},
      {"schema after a document, replacing one", true, true,
       [](BufferedBuilder& b) { return set_meta_schema(b, kSchema); },
       "metadata schema must be declared before the first document"},
      {"row without a schema", false, false,
       [](BufferedBuilder& b) { return builder_add_with_meta(b, "k", page(), good_row()); },
       "no metadata schema declared (set_meta_schema first)"},
      {"row too short", true, false,
       [](BufferedBuilder& b) {
         // Two values against three fields; std::nullopt stands for a null value, so the count
         // alone is what gets refused.
         return builder_add_with_meta(b, "k", page(), {MetaValue(std::string_view("x")), std::nullopt});
       },
       "metadata row has 2 values, schema has 3 fields"},
      {"value of another type", true, false,
       [](BufferedBuilder& b) {
         // The leading null passes the type check, so the refusal falls on field 'n' and names the
         // declared type and the given type.
         return builder_add_with_meta(b, "k", page(), {std::nullopt, MetaValue(true), MetaValue(true)});
       },
       "metadata field 'n' is int, got bool"},
  };
  for (const RefusalCase& c : cases) {
    // All the cases share one loop body, so the case name tags any failure.
    SCOPED_TRACE(c.name);
    BufferedBuilder builder;
    if (c.declare_schema) {
      ASSERT_TRUE(set_meta_schema(builder, kSchema).ok());
    }
    if (c.add_first) builder_add(builder, "first", page());
    // This is 0, or 1 when add_first is set; it lets the check after the call show that the
    // refused call neither added nor removed a pending document.
    const size_t pending = builder.pending_count();
    expect_error(c.call(builder), ArchiveErrorKind::kValidate, c.payload);
    EXPECT_EQ(builder.pending_count(), pending);
  }
}

TEST(WriterBuilder, DisplayFormOfARefusal) {
  BufferedBuilder builder;
  // No schema is declared, so the add is refused; the display form is "Failed to validate archive:
  // " followed by the payload.
  Status s = builder_add_with_meta(builder, "k", page(), good_row());
  EXPECT_EQ(s.message(), "Failed to validate archive: no metadata schema declared (set_meta_schema first)");
}

TEST(WriterBuilder, DuplicateIsDroppedBeforeItsRowIsLookedAt) {
  BufferedBuilder builder;
  ASSERT_TRUE(set_meta_schema(builder, kSchema).ok());
  ASSERT_TRUE(builder_add_with_meta(builder, "k", page(), good_row()).ok());
  // A bad row under a pending key succeeds and drops both.
  EXPECT_TRUE(builder_add_with_meta(builder, "k", page(), {MetaValue(true)}).ok());
  // Only the first "k" document is still pending.
  EXPECT_EQ(builder.pending_count(), 1u);
}

TEST(WriterBuilder, RefusedRowLeavesTheKeyFree) {
  BufferedBuilder builder;
  ASSERT_TRUE(set_meta_schema(builder, kSchema).ok());
  // A one-value row against three fields is refused, and the refused add does not claim "k", so
  // the next add under "k" counts as new and is not dropped as a duplicate.
  EXPECT_FALSE(builder_add_with_meta(builder, "k", page(), {MetaValue(true)}).ok());
  EXPECT_TRUE(builder_add_with_meta(builder, "k", page(), good_row()).ok());
  EXPECT_EQ(builder.pending_count(), 1u);
}

TEST(WriterBuilder, SchemaMayBeReplacedBeforeTheFirstDocument) {
  ScratchDir dir;
  BufferedBuilder builder;
  ASSERT_TRUE(set_meta_schema(builder, kSchema).ok());
  // The second declaration replaces the first instead of extending it, which leaves a single
  // field.
  ASSERT_TRUE(set_meta_schema(builder, {{"only", MetaType::kFloat}}).ok());
  ASSERT_EQ(builder.meta_schema()->size(), 1u);
  // Added without a row: the all-null row of the schema's width.
  builder_add(builder, "k", page());
  const std::string path = dir.file("a.sorvane");
  ASSERT_TRUE(write_new_archive(std::move(builder), path).ok());
  std::optional<readback::ReadBack> a;
  ASSERT_NO_FATAL_FAILURE(readback::read_back(path, a));
  ASSERT_TRUE(a->meta.has_value());
  // None of kSchema's fields reach the file; only the replacement schema is written.
  EXPECT_EQ(a->meta->names, std::vector<std::string>{"only"});
  EXPECT_EQ(a->meta->columns[0].validity, std::vector<uint8_t>{0});
}

TEST(WriterBuilder, MetadataRowsMustMatchTheDocuments) {
  ScratchDir dir;
  const std::string path = dir.file("rows.sorvane");
  Result<ArchiveWriter> writer = create_archive_writer(path);
  ASSERT_TRUE(writer.ok());
  // The metadata table is built apart from the writer and holds one row, while two documents are
  // added below.
  MetaTableBuilder meta = new_meta_builder({{"n", MetaType::kInt}});
  ASSERT_TRUE(append_meta_row(meta, {MetaValue(int64_t{1})}).ok());
  // Nothing here compares rows with documents; the mismatch is reported only by finish_archive.
  set_meta_columns(*writer, finish_meta_columns(std::move(meta)));
  for (const char* key : {"a", "b"}) ASSERT_TRUE(writer_add_parsed(*writer, prepare_document(key, page())).ok());
  expect_error(finish_archive(std::move(writer).value()), ArchiveErrorKind::kValidate,
               "metadata table has 1 rows, archive has 2 documents");
  // The failed build leaves nothing behind.
  EXPECT_TRUE(readback::dir_entries(dir.path()).empty());
}

TEST(WriterBuilder, DocumentLimitRefusesBeforeWriting) {
  ScratchDir dir;
  const std::string path = dir.file("limit.sorvane");
  Result<ArchiveWriter> writer = create_archive_writer(path);
  ASSERT_TRUE(writer.ok());
  // A limit of 2 lets the test reach the limit without adding the real number of documents.
  writer->set_document_limit_for_testing(2);
  for (const char* key : {"a", "b"}) ASSERT_TRUE(writer_add_parsed(*writer, prepare_document(key, page())).ok());
  // Taken after the two accepted adds, so that the check after the refusal shows the refused add
  // wrote no bytes.
  const uint64_t position = writer->position();
  // A duplicate is still just dropped at the limit.
  Result<bool> dup = writer_add_parsed(*writer, prepare_document("a", page()));
  ASSERT_TRUE(dup.ok());
  // false means the document was dropped as a duplicate, with no error, even at the limit: the
  // duplicate check runs before the limit check.
  EXPECT_FALSE(*dup);
  Result<bool> refused = writer_add_parsed(*writer, prepare_document("c", page()));
  ASSERT_FALSE(refused.ok());
  // This refusal is of kind kSerialize, unlike the kValidate refusals of the builder.
  expect_error(refused.status(), ArchiveErrorKind::kSerialize, "archive cannot hold more than 2 documents");
  EXPECT_EQ(writer->position(), position);
  EXPECT_EQ(writer->document_count(), 2u);
  EXPECT_FALSE(writer->contains_key("c"));
  // The refusal does not spoil the writer: it still finishes, and the file holds only the two
  // accepted documents.
  ASSERT_TRUE(finish_archive(std::move(writer).value()).ok());
  std::optional<readback::ReadBack> a;
  ASSERT_NO_FATAL_FAILURE(readback::read_back(path, a));
  EXPECT_EQ(a->docs.size(), 2u);
}

}  // namespace
}  // namespace sorvane::archive
