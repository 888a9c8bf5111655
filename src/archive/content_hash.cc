#include "archive/content_hash.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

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
  if (bytes.empty()) return;  // an empty store may have no memory at all
  length_ += bytes.size();
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  if (pending_size_ != 0) {
    size_t take = std::min(n, 8 - pending_size_);
    std::memcpy(pending_ + pending_size_, p, take);
    pending_size_ += take;
    p += take;
    n -= take;
    if (pending_size_ < 8) return;
    take_word(load_u64(pending_));
    pending_size_ = 0;
  }
  // Four words in a row leave each lane fed once, the first lane the first
  // word: four independent chains the processor can run side by side.
  if (n >= 32) {
    uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    for (; n >= 32; p += 32, n -= 32) {
      a = diffuse(a ^ load_u64(p));
      b = diffuse(b ^ load_u64(p + 8));
      c = diffuse(c ^ load_u64(p + 16));
      d = diffuse(d ^ load_u64(p + 24));
    }
    lanes_[0] = a;
    lanes_[1] = b;
    lanes_[2] = c;
    lanes_[3] = d;
  }
  for (; n >= 8; p += 8, n -= 8) take_word(load_u64(p));
  pending_size_ = n;
  if (n != 0) std::memcpy(pending_, p, n);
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

static_assert(std::endian::native == std::endian::little, "stores are hashed as they lie in memory");

// A store of bytes or of 16- and 32-bit values: its count, then its values
// little-endian, which on this host is the memory it lies in.
template <class T>
void hash_store(ContentHasher& h, std::span<const T> values) {
  static_assert(std::has_unique_object_representations_v<T>);
  h.write_u64(values.size());
  h.write({reinterpret_cast<const uint8_t*>(values.data()), values.size_bytes()});
}
template <class T>
void hash_store(ContentHasher& h, const std::vector<T>& values) {
  hash_store(h, std::span<const T>(values));
}
void hash_store(ContentHasher& h, std::string_view s) {
  hash_store(h, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// Side-map entries hash as node id and identity id, six bytes, without the
// two bytes of padding they carry in memory; packed a run at a time.
void hash_side_map(ContentHasher& h, std::span<const dom::SideMapEntry> entries) {
  h.write_u64(entries.size());
  constexpr size_t kRun = 64;
  uint8_t packed[kRun * 6];
  for (size_t at = 0; at < entries.size(); at += kRun) {
    size_t n = std::min(kRun, entries.size() - at);
    for (size_t i = 0; i < n; ++i) {
      store_u32(packed + 6 * i, entries[at + i].node);
      store_u16(packed + 6 * i + 4, entries[at + i].identity);
    }
    h.write({packed, 6 * n});
  }
}

}  // namespace

uint64_t content_hash(const dom::DomDocument& doc) {
  static_assert(sizeof(dom::AttrEntry) == 4, "an attribute entry hashes as its name then its value id");
  ContentHasher h;
  h.write_u8(doc.nodes.wide() ? 1 : 0);
  hash_store(h, doc.nodes.bytes());
  hash_store(h, doc.attrs.values.heap.ends);
  hash_store(h, doc.attrs.values.heap.bytes);
  hash_store(h, doc.attrs.values.index());
  hash_store(h, doc.attrs.entries);
  hash_store(h, doc.attrs.entry_index());
  hash_store(h, doc.attrs.runs);
  hash_store(h, doc.identities.heap.ends);
  hash_store(h, doc.identities.heap.bytes);
  hash_store(h, doc.identities.index());
  hash_store(h, doc.class_runs);
  hash_store(h, doc.ext_tags.table);
  hash_side_map(h, doc.ext_tags.side_map);
  hash_store(h, doc.text);
  return h.finish();
}

}  // namespace sorvane::archive
