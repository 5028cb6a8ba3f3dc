/*
 * Reads a value made of pairs of NUL-terminated UTF-16 strings, source then destination, ended by
 * an empty source, and rewrites it without chosen pairs. ParsePendingOperations records each
 * pair's byte offset and size, so WithoutPendingOperations can copy the kept pairs unchanged.
 */
#include "PendingOperations.h"

namespace zx {

namespace {

constexpr std::u16string_view kNtPrefix = u"\\??\\";

// The UTF-16 string from byte `offset` to its NUL: the offset after the NUL, or none when the value
// ends first.
std::optional<std::size_t> ReadString(std::string_view value, std::size_t offset, std::u16string& text) {
  text.clear();
  for (; offset + 1 < value.size(); offset += 2) {
    // Code units are read low byte first; a lone last byte is never read.
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(value[offset]) |
                                            static_cast<unsigned char>(value[offset + 1]) << 8);
    if (unit == 0) return offset + 2;
    text += unit;
  }
  return std::nullopt;
}

}  // namespace

std::vector<PendingOperation> ParsePendingOperations(std::string_view value) {
  std::vector<PendingOperation> operations;
  std::size_t offset = 0;
  for (;;) {
    PendingOperation operation;
    operation.offset = offset;
    const auto afterSource = ReadString(value, offset, operation.source);
    // An empty source ends the list, and a pair cut short by the end of the value is not returned;
    // an empty destination is kept.
    if (!afterSource || operation.source.empty()) break;
    const auto afterDestination = ReadString(value, *afterSource, operation.destination);
    if (!afterDestination) break;
    offset = *afterDestination;
    operation.size = offset - operation.offset;
    operations.push_back(std::move(operation));
  }
  return operations;
}

std::u16string_view PendingSourcePath(std::u16string_view source) {
  if (source.substr(0, kNtPrefix.size()) == kNtPrefix) source.remove_prefix(kNtPrefix.size());
  return source;
}

std::optional<std::string> WithoutPendingOperations(std::string_view value,
                                                    const std::function<bool(std::u16string_view path)>& drop) {
  std::string kept;
  bool dropped = false;
  std::size_t end = 0;
  for (const PendingOperation& operation : ParsePendingOperations(value)) {
    end = operation.offset + operation.size;
    if (drop(PendingSourcePath(operation.source)))
      dropped = true;
    else
      kept.append(value.substr(operation.offset, operation.size));
  }
  // When nothing was dropped, no value is returned, so the caller can leave the value as it is.
  // Otherwise the bytes after the last pair, the terminator included, follow the kept pairs.
  if (!dropped) return std::nullopt;
  kept.append(value.substr(end));
  return kept;
}

// True for an empty value or one made only of NUL bytes.
bool NothingPending(std::string_view value) { return value.find_first_not_of('\0') == std::string_view::npos; }

}  // namespace zx
