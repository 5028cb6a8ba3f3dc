#include "IDString.h"

#include <cstring>

#include "BinaryFile.h"
#include "IntParse.h"

namespace zx {

namespace {

constexpr std::uint64_t kHeadSize = sizeof(TProgramSignature) + IdentCode.size() + 4;  // 97
// The ids that the data files can name: a refuel's note and a reminder's text are 16-bit numbers.
constexpr std::size_t kSmallIds = 65536;

}  // namespace

TIDStrings::TIDStrings(NativePath FileName, std::int32_t ScrambleKey, bool LoadOnCreate,
                       const TProgramSignature& Signature, WrongCodeHandler onWrongCode)
    : scrambleKey_(ScrambleKey),
      loadOnCreate_(LoadOnCreate),
      fileName_(std::move(FileName)),
      signature_(Signature),
      onWrongCode_(std::move(onWrongCode)) {
  if (loadOnCreate_) LoadFromFile(fileName_);
}

void TIDStrings::Clear() {
  bytes_.reset();
  entries_.clear();
  firstOfSmallId_.clear();
  firstOfOtherId_.clear();
  headerValue_ = 1;
}

void TIDStrings::LoadFromFile(const NativePath& FileName) {
  Clear();
  BinaryFile file(FileName);
  if (!file) return;
  try {
    std::uint64_t size = file.Size();
    if (size <= kHeadSize) return;

    file.ReadExact(&signature_, sizeof signature_);
    std::uint8_t code[IdentCode.size()];
    file.ReadExact(code, sizeof code);
    if (Unscramble(BytesToText(code, sizeof code)) != IdentCode) {
      if (onWrongCode_) onWrongCode_();
      return;
    }
    std::int32_t header;
    file.ReadExact(&header, sizeof header);
    headerValue_ = header;

    // The entries are read in one go and indexed where they lie; only each id is unscrambled now.
    const auto wanted = static_cast<std::size_t>(size - kHeadSize);
    bytes_.reset(new char[wanted]);
    const std::size_t got = file.ReadSome(bytes_.get(), wanted);
    firstOfSmallId_.assign(kSmallIds, -1);
    const auto key = static_cast<char>(scrambleKey_ & 0xFF);
    const auto semicolon = static_cast<char>(';' ^ key);  // found among the scrambled bytes
    std::string idPart;
    std::size_t at = 0;
    while (got - at >= sizeof(std::uint16_t)) {
      std::uint16_t length;
      std::memcpy(&length, bytes_.get() + at, sizeof length);
      at += sizeof length;
      // An entry cut short by the end of the file is dropped; loading ends there.
      if (got - at < length) break;
      const char* text = bytes_.get() + at;
      std::int32_t id = -1;
      const auto* found = static_cast<const char*>(std::memchr(text, semicolon, length));
      if (found) {
        // The main program's own ids are plain decimal digits, read here as the rule reads them;
        // any other form goes through the rule itself.
        const auto digits = static_cast<std::size_t>(found - text);
        std::int32_t value = 0;
        std::size_t i = 0;
        for (; i < digits && digits <= 9; ++i) {
          const auto c = static_cast<unsigned char>(text[i] ^ key);
          if (c < '0' || c > '9') break;
          value = value * 10 + (c - '0');
        }
        if (i == digits) {  // no digits at all reads as 0, as the rule reads an empty id
          id = value;
        } else {
          idPart.assign(text, found);
          if (key != 0)
            for (char& c : idPart) c ^= key;
          id = StrToIntDef(idPart, 0);
        }
      }
      const auto index = static_cast<int>(entries_.size());
      entries_.push_back({at, length, found ? static_cast<std::uint16_t>(found - text) : kNoSemicolon});
      if (id >= 0 && static_cast<std::size_t>(id) < kSmallIds) {
        if (firstOfSmallId_[static_cast<std::size_t>(id)] < 0) firstOfSmallId_[static_cast<std::size_t>(id)] = index;
      } else {
        firstOfOtherId_.emplace(id, index);
      }
      at += length;
    }
  } catch (const std::exception&) {
    // A store that cannot be read is an empty store for the reader; whatever was read stays.
  }
}

std::string TIDStrings::Unscrambled(std::size_t at, std::size_t count) const {
  std::string text(bytes_.get() + at, count);
  const auto key = static_cast<unsigned char>(scrambleKey_ & 0xFF);
  if (key == 0) return text;
  // Eight bytes at a time: a lookup costs no more than a copy of its text.
  const std::uint64_t keys = 0x0101010101010101ull * key;
  char* p = text.data();
  std::size_t i = 0;
  for (; i + sizeof keys <= count; i += sizeof keys) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    word ^= keys;
    std::memcpy(p + i, &word, sizeof word);
  }
  for (; i < count; ++i) p[i] = static_cast<char>(p[i] ^ key);
  return text;
}

std::string TIDStrings::Item(std::size_t index) const {
  const Place& entry = entries_[index];
  return Unscrambled(entry.at, entry.length);
}

std::vector<std::string> TIDStrings::Items() const {
  std::vector<std::string> items;
  items.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) items.push_back(Item(i));
  return items;
}

int TIDStrings::IndexOfId(std::int32_t Id) const {
  if (Id >= 0 && static_cast<std::size_t>(Id) < firstOfSmallId_.size())
    return firstOfSmallId_[static_cast<std::size_t>(Id)];
  auto found = firstOfOtherId_.find(Id);
  return found == firstOfOtherId_.end() ? -1 : found->second;
}

std::string TIDStrings::TextOf(std::int32_t Id) const {
  const int index = IndexOfId(Id);
  if (index < 0) return std::string();
  const Place& entry = entries_[static_cast<std::size_t>(index)];
  if (entry.semicolon == kNoSemicolon) return std::string();
  return Unscrambled(entry.at + entry.semicolon + 1u, entry.length - entry.semicolon - 1u);
}

std::int32_t TIDStrings::ParseId(std::string_view Entry) {
  std::size_t semicolon = Entry.find(';');
  if (semicolon == std::string_view::npos) return -1;
  return StrToIntDef(Entry.substr(0, semicolon), 0);
}

std::string TIDStrings::TextPart(std::string_view Entry) {
  std::size_t semicolon = Entry.find(';');
  return semicolon == std::string_view::npos ? std::string() : std::string(Entry.substr(semicolon + 1));
}

std::string TIDStrings::Unscramble(std::string Data) const {
  const auto key = static_cast<char>(scrambleKey_ & 0xFF);
  if (key != 0)
    for (char& c : Data) c ^= key;
  return Data;
}

std::string TIDStrings::BytesToText(const std::uint8_t* buffer, std::uint16_t count) {
  return std::string(reinterpret_cast<const char*>(buffer), count);
}

}  // namespace zx
