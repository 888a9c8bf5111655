// Writing a bundle's string block straight to the archive file, piece by
// piece, with the same bytes serialize_bundle_strings builds in memory.
#pragma once

#include "archive/buffered_file_writer.h"
#include "archive/bundle_strings.h"
#include "common/status.h"

namespace sorvane::archive {

Status write_bundle_strings(BufferedFileWriter& out, const BundleStrings& block);

}  // namespace sorvane::archive
