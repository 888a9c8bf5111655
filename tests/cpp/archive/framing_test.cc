// Header, trailer and the trailer search, archived strings and ArchiveError.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "archive/format.h"
#include "archive/header_trailer.h"
#include "common/le_bytes.h"
#include "archive/rel_layout.h"
#include "archive/section_builder.h"
#include "archive/tables.h"

namespace sorvane::archive {
namespace {

using Bytes = std::vector<uint8_t>;

void expect_error(const Status& s, ArchiveErrorKind kind, std::string_view payload) {
  ASSERT_FALSE(s.ok());
  std::optional<ArchiveError> e = archive_error_of(s);
  ASSERT_TRUE(e.has_value()) << s.message();
  EXPECT_EQ(archive_error_kind_name(e->kind()), archive_error_kind_name(kind));
  EXPECT_EQ(e->payload(), payload);
}

// The 16-byte header a new archive starts with, as a vector that cases can edit and truncate.
Bytes header_bytes() {
  FileHeader h = new_file_header();
  return Bytes(h.begin(), h.end());
}

// The trailer of an archive of zero documents.
Trailer empty_archive_trailer() {
  // Each region is {offset, length}. The three empty serialized tables take 16 bytes each, so they
  // sit at 16, 32 and 48, and the trailer follows at 64. The empty dictionary and metadata point
  // at 16 with length 0.
  Trailer t;
  t.doc_table = {16, 16};
  t.bundle_table = {32, 16};
  t.sort_index = {48, 16};
  t.dictionary = {16, 0};
  t.metadata = {16, 0};
  return t;
}

// Header, then the three empty tables in trailer order, then the trailer: 16 + 3×16 + 104 = 168
// bytes.
Bytes empty_archive() {
  Bytes file = header_bytes();
  // The dereferences assume that each serializer succeeds on an empty table.
  for (Result<Bytes> section : {serialize_doc_table({}), serialize_bundle_table({}), serialize_sort_index({})}) {
    file.insert(file.end(), section->begin(), section->end());
  }
  TrailerBytes t = build_trailer(empty_archive_trailer());
  file.insert(file.end(), t.begin(), t.end());
  return file;
}

// Writes the 6-byte encoding of position over the header's recovery offset field, and stops the
// test if the position cannot be encoded.
void set_recovery(Bytes& file, uint64_t position) {
  Result<std::array<uint8_t, 6>> r = encode_recovery_offset(position);
  ASSERT_TRUE(r.ok());
  std::memcpy(file.data() + kRecoveryOffsetAt, r->data(), 6);
}

// ---- header ----

TEST(Header, NewHeaderBytes) {
  // Eight magic bytes, version byte 12, endianness byte 0, then six zero bytes where no recovery
  // offset is set.
  const uint8_t expected[16] = {'S', 'O', 'R', 'V', 'A', 'N', 'E', '1', 12, 0, 0, 0, 0, 0, 0, 0};
  FileHeader h = new_file_header();
  EXPECT_EQ(0, std::memcmp(h.data(), expected, 16));
  EXPECT_TRUE(check_file_header(h).ok());
  EXPECT_FALSE(header_recovery_offset(h).has_value());
}

TEST(Header, CheckRefusals) {
  const std::string missing =
      "not a .sorvane file (missing magic \xE2\x80\x94 rebuild legacy archives from source HTML)";
  struct Case {
    const char* name;
    size_t length;
    size_t at;
    uint8_t value;
    std::string payload;
  } cases[] = {
      {"empty", 0, 0, 0, missing},
      {"fifteen bytes", 15, 0, 'S', missing},
      {"bad magic", 16, 7, '2', missing},
      {"version 11", 16, 8, 11, "unsupported .sorvane version 11 (this build reads/writes 12; rebuild from "
                                "source HTML or export with the original reader)"},
      {"big endian", 16, 9, 1, "unsupported endianness byte 1 (only little-endian is supported)"},
  };
  // Each case overwrites one byte before truncating. For lengths 0 and 15 the edit is cut away, so
  // only the length causes the refusal, which gives the same missing-magic text as a wrong magic
  // byte.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes h = header_bytes();
    if (c.at < h.size()) h[c.at] = c.value;
    h.resize(c.length);
    expect_error(check_file_header(h), ArchiveErrorKind::kHeader, c.payload);
  }
}

TEST(Header, RecoveryOffsetEncoding) {
  struct Case {
    uint64_t position;
    std::array<uint8_t, 6> bytes;
  } cases[] = {
      {1, {1, 0, 0, 0, 0, 0}},
      {0x123456789ABCull, {0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}},
      {(uint64_t{1} << 48) - 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  // Positions are six little-endian bytes, so the largest is 2^48 − 1. Copied into the header at
  // byte 10, the bytes must read back as the same position and still pass the header check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Result<std::array<uint8_t, 6>> r = encode_recovery_offset(c.position);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.bytes);
    Bytes h = header_bytes();
    std::memcpy(h.data() + 10, r->data(), 6);
    EXPECT_EQ(header_recovery_offset(h), c.position);
    EXPECT_TRUE(check_file_header(h).ok());
  }
  // 2^48 needs a seventh byte, so it is refused as a validation error rather than truncated.
  expect_error(encode_recovery_offset(uint64_t{1} << 48).status(), ArchiveErrorKind::kValidate,
               "archive too large for an in-place append recovery offset");
  // A buffer shorter than the header yields no offset instead of an error.
  EXPECT_FALSE(header_recovery_offset(Bytes(15, 0xFF)).has_value());
}

// ---- trailer ----

TEST(Trailer, BuildAndParse) {
  Trailer t = empty_archive_trailer();
  t.doc_count = 7;
  t.bundle_count = 3;
  TrailerBytes bytes = build_trailer(t);
  // The magic fills trailer bytes 96..103, and the document count sits at byte 80, after the five
  // 16-byte region pairs.
  EXPECT_EQ(0, std::memcmp(bytes.data() + 96, "SRVNFOOT", 8));
  EXPECT_EQ(load_u64(bytes.data() + 80), 7u);
  // 64 is the trailer's position: the bound that every region must end within.
  Result<Trailer> parsed = parse_trailer(bytes, 64);
  ASSERT_TRUE(parsed.ok()) << parsed.status().message();
  EXPECT_EQ(*parsed, t);
}

TEST(Trailer, ParseRefusals) {
  struct Case {
    const char* name;
    void (*edit)(Trailer&);
    bool break_magic;
    std::string payload;
  } cases[] = {
      {"magic", [](Trailer&) {}, true, "missing .sorvane footer magic (truncated or not an sorvane archive)"},
      {"doc table in header", [](Trailer& t) { t.doc_table.offset = 8; }, false,
       "doc table range lies outside the file"},
      {"metadata one past", [](Trailer& t) { t.metadata = {16, 49}; }, false,
       "metadata table range lies outside the file"},
      {"dictionary at 0", [](Trailer& t) { t.dictionary = {0, 0}; }, false,
       "dictionary region range lies outside the file"},
      {"bundle table wraps", [](Trailer& t) { t.bundle_table = {UINT64_MAX, 2}; }, false,
       "bundle table offset/len overflow"},
      {"first region decides",
       [](Trailer& t) {
         // Two bad regions at once: the error names the sort index, so it is checked before the
         // metadata.
         t.sort_index.offset = 0;
         t.metadata.offset = 0;
       },
       false, "sort index range lies outside the file"},
  };
  // With bound 64 and a 16-byte header, a region must start at 16 or later and end by 64. {16, 49}
  // ends at 65, offsets 8 and 0 fall inside the header, and UINT64_MAX + 2 overflows before any
  // bound applies.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trailer t = empty_archive_trailer();
    c.edit(t);
    TrailerBytes bytes = build_trailer(t);
    // Byte 100 lies within the magic at 96..103.
    if (c.break_magic) bytes[100] = 'X';
    expect_error(parse_trailer(bytes, 64).status(), ArchiveErrorKind::kValidate, c.payload);
  }
  Trailer counts = empty_archive_trailer();
  counts.doc_count = UINT64_MAX;  // counts are taken as they stand
  counts.metadata = {64, 0};      // a region may end exactly at the bound
  EXPECT_TRUE(parse_trailer(build_trailer(counts), 64).ok());
}

TEST(Trailer, EmptyArchiveIs168Bytes) {
  Bytes file = empty_archive();
  ASSERT_EQ(file.size(), 168u);
  // Bytes 9 through 63 (endianness, the unset recovery offset and the three empty tables) are all
  // zero.
  EXPECT_TRUE(std::all_of(file.begin() + 9, file.begin() + 64, [](uint8_t b) { return b == 0; }));
  const uint64_t pairs[10] = {16, 16, 32, 16, 48, 16, 16, 0, 16, 0};
  // The ten u64 values from byte 64 are the offset/length pairs for the doc table, bundle table,
  // sort index, dictionary and metadata, in that order.
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(load_u64(file.data() + 64 + 8 * i), pairs[i]) << i;
  Result<Trailer> t = read_trailer(file);
  ASSERT_TRUE(t.ok()) << t.status().message();
  EXPECT_EQ(*t, empty_archive_trailer());
}

TEST(Trailer, FileTooSmall) {
  Bytes file = header_bytes();
  // 119 bytes is one short of a 16-byte header plus a 104-byte trailer.
  file.resize(119, 0);
  expect_error(read_trailer(file).status(), ArchiveErrorKind::kValidate, "file too small to contain a trailer");
  // 120 bytes are looked at: a trailer right after the header whose regions are all empty.
  Trailer t;
  t.doc_table = t.bundle_table = t.sort_index = t.dictionary = t.metadata = {16, 0};
  file.resize(16);
  TrailerBytes bytes = build_trailer(t);
  file.insert(file.end(), bytes.begin(), bytes.end());
  EXPECT_TRUE(read_trailer(file).ok());
}

TEST(Trailer, RecoveryFallBack) {
  const std::string at_end_error = "missing .sorvane footer magic (truncated or not an sorvane archive)";
  struct Case {
    const char* name;
    uint64_t recovery;  // 0: none
    bool damage_old;
    bool found;
  } cases[] = {
      {"no recovery offset", 0, false, false},
      {"recovery to the old trailer", 64, false, true},
      {"old trailer damaged too", 64, true, false},
      {"recovery inside the header", 8, false, false},
      {"recovery too close to the end", 168 + 200 - 103, false, false},
  };
  // Each file is 168 + 200 = 368 bytes, and its last 104 bytes hold no magic, so only a usable
  // recovery offset lets read_trailer find the trailer at 64. The last case points at 265, where a
  // trailer would end at 369, one byte past the file. Every failed fall-back reports the error for
  // the trailer at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = empty_archive();
    file.resize(file.size() + 200, 0x5A);  // an append that never wrote its trailer
    if (c.recovery != 0) set_recovery(file, c.recovery);
    // The first byte of the old trailer's magic.
    if (c.damage_old) file[64 + 96] = 'x';
    Result<Trailer> t = read_trailer(file);
    if (c.found) {
      ASSERT_TRUE(t.ok()) << t.status().message();
      EXPECT_EQ(*t, empty_archive_trailer());
    } else {
      expect_error(t.status(), ArchiveErrorKind::kValidate, at_end_error);
    }
  }
}

// An archive file held in memory, read through the positioned interface.
class MemoryReader : public platform::PositionedReader {
 public:
  // Models the positioned reader over a vector: read_exact fills the whole buffer or fails with
  // kFileRead.
  explicit MemoryReader(Bytes bytes) : bytes_(std::move(bytes)) {}
  Result<uint64_t> length() override { return uint64_t{bytes_.size()}; }
  Status read_exact(uint64_t offset, std::span<uint8_t> out) override {
    // Written as a subtraction so that a huge offset plus the buffer size cannot wrap around and
    // pass the check.
    if (offset > bytes_.size() || bytes_.size() - offset < out.size()) {
      return archive_error(ArchiveErrorKind::kFileRead, std::string(kFillWholeBuffer));
    }
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return Status::ok_status();
  }

 private:
  Bytes bytes_;
};

TEST(Trailer, ThroughPositionedReader) {
  // Ten bytes cannot fill the header read, so the reader's own kFileRead error comes back
  // unchanged.
  MemoryReader short_file(Bytes(10, 0));
  expect_error(read_archive_trailer(short_file).status(), ArchiveErrorKind::kFileRead, kFillWholeBuffer);

  Bytes bad_version = empty_archive();
  // The header check refuses version 13 before any trailer is looked for.
  bad_version[8] = 13;
  MemoryReader bad(bad_version);
  EXPECT_EQ(archive_error_of(read_archive_trailer(bad).status())->kind(), ArchiveErrorKind::kHeader);

  // A header alone can be read but is too small to hold a trailer.
  Bytes header_only = header_bytes();
  MemoryReader tiny(header_only);
  expect_error(read_archive_trailer(tiny).status(), ArchiveErrorKind::kValidate,
               "file too small to contain a trailer");

  MemoryReader whole(empty_archive());
  Result<FoundTrailer> found = read_archive_trailer(whole);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->position, 64u);

  // 40 trailing zero bytes hide the trailer, and the recovery offset leads back to it at 64.
  Bytes interrupted = empty_archive();
  interrupted.resize(interrupted.size() + 40, 0);
  set_recovery(interrupted, 64);
  MemoryReader recovering(interrupted);
  found = read_archive_trailer(recovering);
  ASSERT_TRUE(found.ok()) << found.status().message();
  EXPECT_EQ(found->position, 64u);
  EXPECT_EQ(found->trailer, empty_archive_trailer());
}

// ---- archived strings ----

TEST(ArchivedString, Encodings) {
  struct Case {
    size_t length;
    std::vector<uint8_t> first_word;  // empty: inline
  } cases[] = {
      {0, {}},
      {5, {}},
      {16, {}},
      {17, {0x91, 0, 0, 0, 0, 0, 0, 0}},
      {64, {0x80, 0x01, 0, 0, 0, 0, 0, 0}},
      {100, {0xA4, 0x01, 0, 0, 0, 0, 0, 0}},
      {70'000, {0xB0, 0x45, 0x04, 0, 0, 0, 0, 0}},
  };
  // Strings of up to 16 bytes live in the 16-byte field itself, with the rest padded with 0xFF.
  // From 17 bytes on, the field holds an 8-byte word carrying the length, then a signed offset
  // from the field to the text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'k');
    // Distinct letters, so that the inline copy is checked byte by byte.
    if (c.length == 5) text = "hello";
    SectionBuilder b;
    Result<PlacedString> placed = b.add_string_text(text);
    ASSERT_TRUE(placed.ok());
    size_t root = b.begin_root(16);
    b.put_string(root, *placed);
    Bytes section = std::move(b).finish();
    const uint8_t* field = section.data() + root;
    if (c.first_word.empty()) {
      EXPECT_EQ(0, std::memcmp(field, text.data(), text.size()));
      for (size_t i = text.size(); i < 16; ++i) EXPECT_EQ(field[i], 0xFF);
    } else {
      EXPECT_EQ(Bytes(field, field + 8), c.first_word);
      EXPECT_EQ(load_i64(field + 8), -static_cast<int64_t>(root));  // the text starts at 0
    }
    // checked_string_at must read back both the inline and the out-of-line form.
    EXPECT_EQ(checked_string_at(section, root), text);
  }
}

TEST(ArchivedString, TooLongIsSerializeError) {
  SectionBuilder b;
  // Only the length is looked at before anything is copied.
  std::string_view huge(reinterpret_cast<const char*>(&b), size_t{1} << 62);
  Result<PlacedString> r = b.add_string_text(huge);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(archive_error_of(r.status())->kind(), ArchiveErrorKind::kSerialize);
}

// ---- errors ----

TEST(ArchiveErrorText, DisplayAndDebugForms) {
  struct Case {
    ArchiveErrorKind kind;
    std::string display;
    std::string debug;
  } cases[] = {
      {ArchiveErrorKind::kParse, "Failed to parse HTML x", "Parse(\"x\")"},
      {ArchiveErrorKind::kSerialize, "Failed to serialize archive: x", "Serialize(\"x\")"},
      {ArchiveErrorKind::kDeserialize, "Failed to deserialize archive: x", "Deserialize(\"x\")"},
      {ArchiveErrorKind::kHeader, "Invalid .sorvane header: x", "Header(\"x\")"},
      {ArchiveErrorKind::kValidate, "Failed to validate archive: x", "Validate(\"x\")"},
      {ArchiveErrorKind::kFileRead, "Failed to read archive: x", "FileRead(\"x\")"},
      {ArchiveErrorKind::kFileWrite, "Failed to write archive: x", "FileWrite(\"x\")"},
  };
  // Each kind's display form is its prefix followed by the payload, and it becomes the status
  // message. The debug form is Kind("payload"). archive_error_of must recover both the kind and
  // the payload from the status.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    ArchiveError e(c.kind, "x");
    EXPECT_EQ(e.display(), c.display);
    EXPECT_EQ(e.debug(), c.debug);
    Status s = e.to_status();
    EXPECT_EQ(s.message(), c.display);
    std::optional<ArchiveError> back = archive_error_of(s);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->kind(), c.kind);
    EXPECT_EQ(back->payload(), "x");
  }
  // The debug form escapes quotes as \" and a newline as \n.
  EXPECT_EQ(ArchiveError(ArchiveErrorKind::kValidate, "a \"q\"\n").debug(), "Validate(\"a \\\"q\\\"\\n\")");
  // A status built without an ArchiveError yields none.
  EXPECT_FALSE(archive_error_of(Status(Code::kInvalid, "plain")).has_value());
  // The kind travels as a code: a look-alike message is no archive error.
  EXPECT_FALSE(archive_error_of(Status(Code::kCorrupt, "Failed to validate archive: x")).has_value());
}

TEST(ArchiveErrorText, IoTexts) {
  struct Case {
    IoOperation op;
    std::string text;
  } cases[] = {
      {IoOperation::kOpen, "failed to open file `a.sorvane`: gone"},
      {IoOperation::kCreate, "failed to create file `a.sorvane`: gone"},
      {IoOperation::kRead, "failed to read from file `a.sorvane`: gone"},
      {IoOperation::kSeek, "failed to seek in file `a.sorvane`: gone"},
      {IoOperation::kWrite, "failed to write to file `a.sorvane`: gone"},
      {IoOperation::kSync, "failed to sync file `a.sorvane`: gone"},
      {IoOperation::kSetLength, "failed to set length of file `a.sorvane`: gone"},
  };
  // Each operation words its verb differently but keeps the shape "failed to … file `path`:
  // cause". Rename names both paths, without backticks.
  for (const Case& c : cases) EXPECT_EQ(io_error_text(c.op, "a.sorvane", "gone"), c.text);
  EXPECT_EQ(io_rename_error_text("a.tmp", "a", "busy"), "failed to rename file from a.tmp to a: busy");
}

}  // namespace
}  // namespace sorvane::archive
