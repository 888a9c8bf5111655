// Sizes, offsets and magic numbers of the archive file. Every value here is
// written into files, so none of them may change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sorvane::archive {

// ---- file framing ----
inline constexpr size_t kHeaderSize = 16;
inline constexpr std::string_view kHeaderMagic = "SORVANE1";
inline constexpr uint8_t kFormatVersion = 12;
inline constexpr uint8_t kLittleEndianByte = 0;
inline constexpr size_t kRecoveryOffsetAt = 10;
inline constexpr uint64_t kRecoveryOffsetLimit = uint64_t{1} << 48;

inline constexpr size_t kTrailerSize = 104;
inline constexpr size_t kTrailerMagicAt = 96;
inline constexpr std::string_view kTrailerMagic = "SRVNFOOT";
// The smallest file that can hold a header and a trailer.
inline constexpr uint64_t kMinArchiveSize = kHeaderSize + kTrailerSize;

// ---- relative vectors and archived strings ----
inline constexpr size_t kRelVectorSize = 16;
inline constexpr size_t kArchivedStringSize = 16;
inline constexpr size_t kInlineStringMax = 16;
inline constexpr uint8_t kInlineFill = 0xFF;
// A string this long or longer cannot be encoded (its length needs 62 bits).
inline constexpr uint64_t kMaxStringLength = uint64_t{1} << 62;
// Roots and the records inside them are placed at multiples of this.
inline constexpr size_t kSectionAlign = 8;
// No array of a section may be larger than the largest signed 64-bit value.
inline constexpr uint64_t kMaxArrayBytes = (uint64_t{1} << 63) - 1;

// ---- root sizes ----
inline constexpr size_t kTableRootSize = 16;  // doc table, bundle table, sort index
inline constexpr size_t kMetaTableRootSize = 48;
inline constexpr size_t kBundleStringsRootSize = 64;
inline constexpr size_t kDocumentRecordRootSize = 264;

// ---- document record root ----
inline constexpr size_t kRecordKeyAt = 0;
inline constexpr size_t kRecordGraphemesAt = 16;
inline constexpr size_t kRecordHashAt = 24;
inline constexpr size_t kRecordDocumentAt = 32;

// ---- ArchivedDomDocument ----
inline constexpr size_t kArchivedDocumentSize = 232;
inline constexpr size_t kArchivedWideFlagAt = 0;
inline constexpr size_t kArchivedFirstVectorAt = 8;
inline constexpr size_t kArchivedVectorCount = 14;

// The fourteen vectors in field order; vector i lies at 8 + 16 * i.
enum class ArchivedVector : uint8_t {
  kNodeBytes,
  kAttrValueEnds,
  kAttrValueBytes,
  kAttrValueIndex,
  kAttrEntries,
  kAttrEntryIndex,
  kAttrRuns,
  kIdentityEnds,
  kIdentityBytes,
  kIdentityIndex,
  kClassRuns,
  kExtTagTable,
  kSideMap,
  kText,
};

struct ArrayLayout {
  uint8_t element_size;
  uint8_t align;
};

inline constexpr ArrayLayout kArchivedVectorLayouts[kArchivedVectorCount] = {
    {1, 1}, {4, 4}, {1, 1}, {2, 2}, {4, 2}, {2, 2}, {2, 2},
    {4, 4}, {1, 1}, {2, 2}, {2, 2}, {2, 2}, {8, 4}, {1, 1},
};

inline constexpr size_t archived_vector_at(ArchivedVector v) {
  return kArchivedFirstVectorAt + kRelVectorSize * static_cast<size_t>(v);
}

// ---- table elements ----
inline constexpr size_t kDocEntrySize = 48;
inline constexpr size_t kDocEntryKeyAt = 0;
inline constexpr size_t kDocEntryGraphemesAt = 16;
inline constexpr size_t kDocEntryHashAt = 24;
inline constexpr size_t kDocEntryOffsetAt = 32;
inline constexpr size_t kDocEntryLengthAt = 40;

inline constexpr size_t kBundleEntrySize = 24;
inline constexpr size_t kBundleEntryFirstAt = 0;
inline constexpr size_t kBundleEntryCountAt = 4;
inline constexpr size_t kBundleEntryOffsetAt = 8;
inline constexpr size_t kBundleEntryLengthAt = 16;

// ---- bundle string block root: four vectors ----
inline constexpr size_t kBlockTextAt = 0;
inline constexpr size_t kBlockCompEndsAt = 16;
inline constexpr size_t kBlockRawEndsAt = 32;
inline constexpr size_t kBlockDocFramesAt = 48;

// ---- string frames ----
inline constexpr uint32_t kFrameTargetBytes = 16'384;
inline constexpr int kCompressionLevel = 3;
inline constexpr uint32_t kDocumentsPerBundle = 1000;

}  // namespace sorvane::archive
