// The text store on any bytes, with the system's key and with key 0: it never raises, and the
// index answers every lookup exactly as the scan over the entries does.
#include "FuzzFile.h"
#include "IDString.h"
#include "MainProgram.h"
#include "TConst.h"

namespace {

void Check(const zx::TIDStrings& store, const std::vector<std::string>& items, std::int32_t id) {
  int linear = -1;
  for (std::size_t i = 0; i < items.size() && linear < 0; ++i)
    if (zx::TIDStrings::ParseId(items[i]) == id) linear = static_cast<int>(i);
  if (store.IndexOfId(id) != linear) __builtin_trap();
  if (store.TextOf(id) != (linear < 0 ? "" : zx::TIDStrings::TextPart(items[static_cast<std::size_t>(linear)])))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& path = zx::fuzz::WriteInput("data.zxi", data, size);
  for (int key : {zx::kScrambleKey, 0}) {
    bool wrongCode = false;
    zx::TIDStrings store(path, key, true, zx::ProgramSignature, [&] { wrongCode = true; });
    const std::vector<std::string> items = store.Items();
    if (wrongCode && !items.empty()) __builtin_trap();
    for (const auto& item : items) Check(store, items, zx::TIDStrings::ParseId(item));
    for (std::int32_t id : {-1, 0, 1, 2, 65535, 65536}) Check(store, items, id);
  }
  return 0;
}
