/*
 * Maps each archive error kind to a name, a display prefix and a Status code through one table
 * indexed by the kind's value. to_status packs the display text and the kind plus one into a
 * Status, and archive_error_of reverses that by reading the detail byte and stripping the prefix.
 * The I/O helpers build the payload texts for the two file kinds.
 */
#include "archive/errors.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace sorvane::archive {
namespace {

struct KindInfo {
  std::string_view name;
  std::string_view display_prefix;
  Code code;
};

// Entries must stay in the enum's order, since info() indexes this table by the kind's numeric
// value.
constexpr std::array<KindInfo, 7> kKinds = {{
    {"Parse", "Failed to parse HTML ", Code::kCapacity},
    {"Serialize", "Failed to serialize archive: ", Code::kInvalid},
    {"Deserialize", "Failed to deserialize archive: ", Code::kCorrupt},
    {"Header", "Invalid .sorvane header: ", Code::kCorrupt},
    {"Validate", "Failed to validate archive: ", Code::kCorrupt},
    {"FileRead", "Failed to read archive: ", Code::kIo},
    {"FileWrite", "Failed to write archive: ", Code::kIo},
}};

const KindInfo& info(ArchiveErrorKind kind) { return kKinds[static_cast<size_t>(kind)]; }

// The payload as a double-quoted literal with backslash escapes.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    // Read as unsigned so bytes of 0x80 and up are not negative and fall through to be copied
    // rather than escaped.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string_view archive_error_kind_name(ArchiveErrorKind kind) { return info(kind).name; }

// For example, Validate with payload "bad root" displays as "Failed to validate archive: bad
// root".
std::string ArchiveError::display() const {
  std::string out(info(kind_).display_prefix);
  out += payload_;
  return out;
}

// For example, Validate with payload a"b gives Validate("a\"b").
std::string ArchiveError::debug() const {
  std::string out(info(kind_).name);
  out += '(';
  out += quoted(payload_);
  out += ')';
  return out;
}

// The detail byte is the kind plus one, so 0 keeps meaning "no archive kind".
Status ArchiveError::to_status() const {
  return Status(info(kind_).code, display(), static_cast<uint8_t>(static_cast<uint8_t>(kind_) + 1));
}

Status archive_error(ArchiveErrorKind kind, std::string payload) {
  return ArchiveError(kind, std::move(payload)).to_status();
}

// Statuses that are ok, carry detail 0 or carry a detail above the table's seven kinds yield
// nothing.
std::optional<ArchiveError> archive_error_of(const Status& status) {
  const uint8_t detail = status.detail();
  if (status.ok() || detail == 0 || detail > kKinds.size()) return std::nullopt;
  const auto kind = static_cast<ArchiveErrorKind>(detail - 1);
  std::string_view message = status.message();
  // Strips the prefix by length alone; a message shorter than the prefix becomes empty instead of
  // underflowing.
  message.remove_prefix(std::min(message.size(), info(kind).display_prefix.size()));
  return ArchiveError(kind, std::string(message));
}

std::string io_error_text(IoOperation op, std::string_view path, std::string_view system_text) {
  // The verbs follow the order of IoOperation, since the operation's value indexes this array.
  static constexpr std::array<std::string_view, 8> kVerbs = {
      "failed to open file `",        "failed to create file `",         "failed to read from file `",
      "failed to seek in file `",     "failed to write to file `",       "failed to sync file `",
      "failed to set length of file `", "failed to set permissions of file `"};
  std::string out(kVerbs[static_cast<size_t>(op)]);
  out += path;
  out += "`: ";
  out += system_text;
  return out;
}

// Unlike io_error_text, the paths here are not wrapped in backticks.
std::string io_rename_error_text(std::string_view from, std::string_view to, std::string_view system_text) {
  std::string out = "failed to rename file from ";
  out += from;
  out += " to ";
  out += to;
  out += ": ";
  out += system_text;
  return out;
}

}  // namespace sorvane::archive
