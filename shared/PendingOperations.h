#pragma once
// The operations Windows carries out at its next start: the multi-string value
// PendingFileRenameOperations under the Session Manager key. It holds pairs of strings, the source
// and the destination (empty: delete the source), each NUL-terminated, in UTF-16; an empty source
// ends the list. A program put in place again must not be taken by an operation someone left for
// its earlier copy: such operations are removed, every other one stays as it is stored.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

struct PendingOperation {
  std::u16string source, destination;  // as stored, without their NULs
  std::size_t offset = 0, size = 0;    // its bytes in the value, both NULs included
};

// The complete operations of a value's bytes, in order. Anything after the last complete one (the
// list's end, an odd byte, a string cut short) belongs to no operation.
std::vector<PendingOperation> ParsePendingOperations(std::string_view value);

// The path an operation's source names: without the "\??\" of an NT path.
std::u16string_view PendingSourcePath(std::u16string_view source);

// The value without the operations whose source path `drop` answers true for; everything else
// byte for byte, in order. None when nothing is dropped: the value stays as it is.
std::optional<std::string> WithoutPendingOperations(std::string_view value,
                                                    const std::function<bool(std::u16string_view path)>& drop);

// Whether a value holds nothing but NULs (the list's end): one to delete rather than write.
bool NothingPending(std::string_view value);

}  // namespace zx
