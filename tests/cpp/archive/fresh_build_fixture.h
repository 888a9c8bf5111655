// Small fresh builds and what they leave on disk, for the tests of the fresh
// build's file handling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/buffered_builder.h"
#include "archive/errors.h"
#include "archive_fixture.h"
#include "writer_readback.h"

namespace sorvane::archive::fresh_build {

// `docs` documents keyed `<word><i>`.
inline BufferedBuilder small_builder(int docs, const std::string& word) {
  BufferedBuilder builder;
  for (int i = 0; i < docs; ++i) {
    builder_add(builder, word + std::to_string(i),
                fixture::parse_or_die("<p>" + word + " " + std::to_string(i) + "</p>"));
  }
  return builder;
}

inline std::vector<uint8_t> file_bytes(const std::string& path) {
  readback::FileBytes f(path);
  return {f.bytes().begin(), f.bytes().end()};
}

// The kind of an archive error; kParse (which no write produces) for any
// other status.
inline ArchiveErrorKind kind_of(const Status& s) {
  std::optional<ArchiveError> e = archive_error_of(s);
  return e ? e->kind() : ArchiveErrorKind::kParse;
}

}  // namespace sorvane::archive::fresh_build
