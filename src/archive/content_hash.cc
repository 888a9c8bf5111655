#include "archive/content_hash.h"

#include <algorithm>
#include <cstring>

#include "common/le_bytes.h"

namespace sorvane::archive {
namespace {

constexpr uint64_t kMultiplier = 0x6EED0E9DA4D94A4FULL;

uint64_t diffuse(uint64_t x) {
  x *= kMultiplier;
  x ^= (x >> 32) >> (x >> 60);
  x *= kMultiplier;
  return x;
}

}  // namespace

void ContentHasher::take_word(uint64_t w) {
  uint64_t mixed = diffuse(lanes_[0] ^ w);
  lanes_[0] = lanes_[1];
  lanes_[1] = lanes_[2];
  lanes_[2] = lanes_[3];
  lanes_[3] = mixed;
}

void ContentHasher::write(std::span<const uint8_t> bytes) {
  length_ += bytes.size();
  size_t i = 0;
  if (pending_size_ != 0) {
    size_t take = std::min(bytes.size(), 8 - pending_size_);
    std::memcpy(pending_ + pending_size_, bytes.data(), take);
    pending_size_ += take;
    i = take;
    if (pending_size_ < 8) return;
    take_word(load_u64(pending_));
    pending_size_ = 0;
  }
  for (; bytes.size() - i >= 8; i += 8) take_word(load_u64(bytes.data() + i));
  pending_size_ = bytes.size() - i;
  if (pending_size_ != 0) std::memcpy(pending_, bytes.data() + i, pending_size_);
}

void ContentHasher::write_u16(uint16_t v) {
  uint8_t b[2];
  store_u16(b, v);
  write(b);
}

void ContentHasher::write_u32(uint32_t v) {
  uint8_t b[4];
  store_u32(b, v);
  write(b);
}

void ContentHasher::write_u64(uint64_t v) {
  uint8_t b[8];
  store_u64(b, v);
  write(b);
}

uint64_t ContentHasher::finish() const {
  uint64_t a = lanes_[0];
  if (pending_size_ != 0) {
    uint64_t t = 0;
    for (size_t k = 0; k < pending_size_; ++k) t |= uint64_t{pending_[k]} << (8 * k);
    a = diffuse(a ^ t);
  }
  return diffuse(a ^ lanes_[1] ^ lanes_[2] ^ lanes_[3] ^ length_);
}

uint64_t content_hash_bytes(std::span<const uint8_t> bytes) {
  ContentHasher h;
  h.write(bytes);
  return h.finish();
}

namespace {

void hash_bytes(ContentHasher& h, std::string_view s) {
  h.write_u64(s.size());
  h.write({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}
void hash_bytes(ContentHasher& h, const std::vector<uint8_t>& v) {
  h.write_u64(v.size());
  h.write(v);
}
// `values`: a vector or span of 16- or 32-bit integers.
template <class Values>
void hash_values(ContentHasher& h, const Values& values) {
  using T = typename Values::value_type;
  h.write_u64(values.size());
  for (T v : values) {
    if constexpr (sizeof(T) == 2) {
      h.write_u16(v);
    } else {
      h.write_u32(v);
    }
  }
}

}  // namespace

uint64_t content_hash(const dom::DomDocument& doc) {
  ContentHasher h;
  h.write_u8(doc.nodes.wide() ? 1 : 0);
  hash_bytes(h, doc.nodes.bytes());
  hash_values(h, doc.attrs.values.heap.ends);
  hash_bytes(h, doc.attrs.values.heap.bytes);
  hash_values(h, doc.attrs.values.index());
  h.write_u64(doc.attrs.entries.size());
  for (const dom::AttrEntry& e : doc.attrs.entries) {
    h.write_u16(e.name);
    h.write_u16(e.value);
  }
  hash_values(h, doc.attrs.entry_index());
  hash_values(h, doc.attrs.runs);
  hash_values(h, doc.identities.heap.ends);
  hash_bytes(h, doc.identities.heap.bytes);
  hash_values(h, doc.identities.index());
  hash_values(h, doc.class_runs);
  hash_values(h, doc.ext_tags.table);
  h.write_u64(doc.ext_tags.side_map.size());
  for (const dom::SideMapEntry& e : doc.ext_tags.side_map) {
    h.write_u32(e.node);
    h.write_u16(e.identity);
  }
  hash_bytes(h, doc.text);
  return h.finish();
}

}  // namespace sorvane::archive
