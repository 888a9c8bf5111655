// The 64-bit content hash stored in every document record and doc table
// entry. Its definition is part of the file format: four lanes fed 8-byte
// little-endian words in turn, a short tail folded into the first lane, the
// length mixed in at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dom/document.h"

namespace sorvane::archive {

class ContentHasher {
 public:
  void write(std::span<const uint8_t> bytes);
  void write_u8(uint8_t v) { write({&v, 1}); }
  void write_u16(uint16_t v);
  void write_u32(uint32_t v);
  void write_u64(uint64_t v);
  uint64_t finish() const;

 private:
  void take_word(uint64_t w);

  uint64_t lanes_[4] = {0x16F11FE89B0D677CULL, 0xB480A793D8E6C86CULL, 0x6FE2E5AAF078EBC9ULL,
                        0x14F994A4C5259381ULL};
  uint8_t pending_[8] = {};
  size_t pending_size_ = 0;
  uint64_t length_ = 0;
};

uint64_t content_hash_bytes(std::span<const uint8_t> bytes);
// The hash of a compacted document's fifteen stores, its text included.
uint64_t content_hash(const dom::DomDocument& doc);

}  // namespace sorvane::archive
