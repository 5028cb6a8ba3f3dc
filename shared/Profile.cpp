/*
 * Reads INI text into a map of sections, each a map of keys to values. Section and key names are
 * trimmed and ASCII-lowercased, and ReadString folds its arguments the same way, so lookups ignore
 * letter case. The file constructor reads the whole file and hands it to Parse, and FromText
 * parses given text. ReadInteger, shared by every ProfileReader, passes StrToIntDef the string
 * from ReadString (empty when the key is missing) together with the fallback.
 */
#include "Profile.h"

#include "IntParse.h"

namespace zx {

namespace {

std::string_view Trim(std::string_view s) {
  // Only these four count as blanks; trimming '\r' handles CRLF files, since lines are split on
  // '\n' alone.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Only A to Z change, so Windows-1250 letters beyond ASCII keep their case and match only exactly.
std::string Folded(std::string_view s) {
  std::string out(Trim(s));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::int32_t ProfileReader::ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const {
  return StrToIntDef(ReadString(section, key, ""), fallback);
}

IniFile::IniFile(const NativePath& path) {
  BinaryFile file(path);
  if (!file) return;
  try {
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    // ReadSome may deliver fewer bytes than the size, so the text is cut to what arrived.
    text.resize(file.ReadSome(text.data(), text.size()));
    Parse(text);
  } catch (const std::exception&) {
    // An unreadable file reads as empty.
  }
}

IniFile IniFile::FromText(std::string_view text) {
  IniFile ini;
  ini.Parse(text);
  return ini;
}

void IniFile::Parse(std::string_view text) {
  std::map<std::string, std::string>* current = nullptr;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // The last line may have no '\n', in which case the rest of the text is consumed.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    if (!line.empty() && line.front() == '[') {
      std::size_t close = line.find(']');
      // Without ']' the name runs to the line's end, so "[Main" names section "main", and "[ Main
      // ]x" names it "main" too.
      std::string name = Folded(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      current = &sections_[name];  // a repeated section adds to the first
      continue;
    }
    std::size_t eq = line.find('=');
    // Lines before the first section and lines without '=' are skipped; a ';' line is skipped only
    // when it holds no '=', otherwise it adds a key starting with ';'.
    if (current == nullptr || eq == std::string_view::npos) continue;
    std::string_view value = Trim(line.substr(eq + 1));
    // Only a matching pair is removed: "'abc'" gives abc, while "\"abc'" and a lone quote stay as
    // they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    current->emplace(Folded(line.substr(0, eq)), std::string(value));  // the first key wins
  }
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  auto s = sections_.find(Folded(section));
  if (s == sections_.end()) return std::string(fallback);
  auto k = s->second.find(Folded(key));
  return k == s->second.end() ? std::string(fallback) : k->second;
}

}  // namespace zx
