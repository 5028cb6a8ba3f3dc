#include "IDString.h"

#include <cstring>

#include "BinaryFile.h"
#include "IntParse.h"

namespace zx {

namespace {

constexpr std::uint64_t kHeadSize = sizeof(TProgramSignature) + IdentCode.size() + 4;  // 97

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
  items_.clear();
  firstIndex_.clear();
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

    // The entries are read in one go and cut from memory; the texts take as much room anyway.
    std::string rest(static_cast<std::size_t>(size - kHeadSize), '\0');
    rest.resize(file.ReadSome(rest.data(), rest.size()));
    std::string_view data = rest;
    while (!data.empty()) {
      std::uint16_t length;
      // An entry cut short by the end of the file is dropped; loading ends there.
      if (data.size() < sizeof length) break;
      std::memcpy(&length, data.data(), sizeof length);
      data.remove_prefix(sizeof length);
      if (data.size() < length) break;
      items_.push_back(Unscramble(BytesToText(reinterpret_cast<const std::uint8_t*>(data.data()), length)));
      data.remove_prefix(length);
      firstIndex_.emplace(ParseId(items_.back()), static_cast<int>(items_.size() - 1));
    }
  } catch (const std::exception&) {
    // A store that cannot be read is an empty store for the reader; whatever was read stays.
  }
}

int TIDStrings::IndexOfId(std::int32_t Id) const {
  auto found = firstIndex_.find(Id);
  return found == firstIndex_.end() ? -1 : found->second;
}

std::string TIDStrings::TextOf(std::int32_t Id) const {
  int index = IndexOfId(Id);
  return index >= 0 ? TextPart(items_[static_cast<std::size_t>(index)]) : std::string();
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
