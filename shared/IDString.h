#pragma once
// The text store data.zxi: the main program's free texts (refuel notes, reminder texts), each an
// entry "id;text", scrambled with a one-byte key behind an 88-byte head and an identification code.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BinaryFile.h"
#include "Records.h"

namespace zx {

// The identification code that marks a store written with our key.
inline constexpr std::string_view IdentCode = "KT4WM";

class TIDStrings {
 public:
  // Called when a file's identification code does not match; the agent tells the user, the
  // plug-in stays silent.
  using WrongCodeHandler = std::function<void()>;

  TIDStrings(NativePath FileName, std::int32_t ScrambleKey, bool LoadOnCreate, const TProgramSignature& Signature,
             WrongCodeHandler onWrongCode = {});

  // Replaces the entries by those of the file. A missing, unreadable or foreign file leaves the
  // store empty; nothing is raised.
  void LoadFromFile(const NativePath& FileName);

  // The index of the first entry whose id equals Id, or -1.
  int IndexOfId(std::int32_t Id) const;
  // The text of the first entry whose id equals Id, or the empty text.
  std::string TextOf(std::int32_t Id) const;

  // The id of an entry: -1 without a semicolon, 0 when the part before it is not an integer.
  static std::int32_t ParseId(std::string_view Entry);
  // Everything after the first semicolon; empty without one.
  static std::string TextPart(std::string_view Entry);
  std::string Unscramble(std::string Data) const;
  static std::string BytesToText(const std::uint8_t* buffer, std::uint16_t count);

  // The number of entries, and one entry unscrambled.
  std::size_t Count() const { return entries_.size(); }
  std::string Item(std::size_t index) const;
  // Every entry unscrambled, in file order, made when asked for: the programs ask for single texts.
  std::vector<std::string> Items() const;

  std::int32_t HeaderValue() const { return headerValue_; }
  std::int32_t ScrambleKey() const { return scrambleKey_; }
  bool LoadOnCreate() const { return loadOnCreate_; }
  const NativePath& FileName() const { return fileName_; }
  const TProgramSignature& Signature() const { return signature_; }

 private:
  void Clear();
  // Bytes of the store unscrambled.
  std::string Unscrambled(std::size_t at, std::size_t count) const;

  // The entries as the file holds them, still scrambled: a text is unscrambled when it is asked
  // for, so that a load costs little more than reading the file.
  std::unique_ptr<char[]> bytes_;
  // Where each entry lies in bytes_, and where in it its first semicolon is.
  struct Place {
    std::size_t at;
    std::uint16_t length;
    std::uint16_t semicolon;  // kNoSemicolon without one: an entry's last byte is at 65534
  };
  static constexpr std::uint16_t kNoSemicolon = 0xFFFF;
  std::vector<Place> entries_;
  std::int32_t headerValue_ = 1;
  std::int32_t scrambleKey_;
  bool loadOnCreate_;
  NativePath fileName_;
  TProgramSignature signature_;
  WrongCodeHandler onWrongCode_;
  // Built at load, so a lookup does not scan the store: the index of the first entry of each id,
  // in a table for the ids that the data files can name (0 to 65535) and a map for any other.
  std::vector<std::int32_t> firstOfSmallId_;
  std::unordered_map<std::int32_t, int> firstOfOtherId_;
};

}  // namespace zx
