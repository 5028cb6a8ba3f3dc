#include "DataJson.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "BinaryFile.h"
#include "Cp1250.h"
#include "DataWriter.h"
#include "DateTime.h"
#include "IDString.h"
#include "MainProgram.h"
#include "Profile.h"
#include "ReminderFile.h"
#include "TConst.h"
#include "Tool.h"
#include "VehicleLog.h"
#include "ZxError.h"

namespace zx::tool {

namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr const char* kTriggerNames[] = {"ByOdometer", "ByDate", "ByOdometerOrDate"};

std::string Utf8(std::string_view ansi) { return Cp1250ToUtf8(ansi); }

// ---- dump ----------------------------------------------------------------------------------

// The Version of the file's head, or null for a file too short to have one.
ojson HeadVersion(const fs::path& file) {
  BinaryFile f(file);
  TProgramSignature head;
  if (!f || f.Size() < sizeof head) return nullptr;
  f.ReadExact(&head, sizeof head);
  return Utf8(head.Version.view());
}

ojson DumpLog(const fs::path& file) {
  auto log = std::make_unique<VehicleLogTables>();
  LoadVehicleLog(*log, file);
  ojson vehicles = ojson::array(), refuels = ojson::array();
  for (int v = 1; v <= log->VehicleCount; ++v) {
    const auto& r = log->Vehicles[v];
    vehicles.push_back({{"name", Utf8(r.Name.view())}, {"key", Utf8(r.Key.view())}});
  }
  for (int k = 1; k <= log->RefuelCount; ++k) {
    const auto& r = log->Refuels[k];
    refuels.push_back({{"day", r.Day},
                       {"month", r.Month},
                       {"year", r.Year},
                       {"odometer", r.Odometer},
                       {"litres", double{r.Litres}},  // copied: packed fields may be misaligned
                       {"price", double{r.Price}},
                       {"vehicleKey", Utf8(r.VehicleKey.view())},
                       {"noteId", r.NoteId}});
  }
  ojson out;
  out["version"] = HeadVersion(file);
  out["vehicles"] = vehicles;
  out["refuels"] = refuels;
  return out;
}

ojson DumpReminders(const fs::path& file) {
  auto table = std::make_unique<ReminderTables>();
  LoadReminders(*table, file);
  ojson reminders = ojson::array();
  for (int i = 1; i <= table->ReminderCount; ++i) {
    const auto& r = table->Reminders[i];
    ojson item;
    item["vehicleKey"] = Utf8(r.VehicleKey.view());
    item["trigger"] = r.Trigger < 3 ? ojson(kTriggerNames[r.Trigger]) : ojson(r.Trigger);
    item["odometerLimit"] = r.OdometerLimit;
    const double dateLimit = r.DateLimit;
    item["dateLimit"] = std::isfinite(dateLimit) ? ojson(dateLimit) : ojson();
    auto local = DateTimeText(dateLimit);
    item["dateLimitLocal"] = local ? ojson(*local) : ojson();
    item["textId"] = r.TextId;
    reminders.push_back(item);
  }
  ojson out;
  out["version"] = HeadVersion(file);
  out["reminders"] = reminders;
  return out;
}

ojson DumpStore(const fs::path& file) {
  bool wrongCode = false;
  TIDStrings store(file, kScrambleKey, true, ProgramSignature, [&] { wrongCode = true; });
  ojson entries = ojson::array();
  for (const auto& item : store.Items()) {
    std::int32_t id = TIDStrings::ParseId(item);
    std::string text = TIDStrings::TextPart(item);
    if (item == std::to_string(id) + ";" + text)
      entries.push_back({{"id", id}, {"text", Utf8(text)}});
    else  // not in the main program's own form: keep the entry as it stands
      entries.push_back({{"raw", Utf8(item)}, {"id", id}, {"text", Utf8(text)}});
  }
  ojson out;
  out["version"] = HeadVersion(file);
  out["identCodeValid"] = !wrongCode;
  out["headerValue"] = store.HeaderValue();
  out["entries"] = entries;
  return out;
}

ojson DumpSettings(const fs::path& file) {
  IniFile ini(file);
  return {{std::string(kActualKey), ini.ReadInteger(kSettingsSection, kActualKey, 1)},
          {std::string(kTankMethodKey), ini.ReadInteger(kSettingsSection, kTankMethodKey, 0)}};
}

// ---- build ---------------------------------------------------------------------------------

// A JSON value with the place it stands at, for error messages.
struct Node {
  const json& value;
  std::string place;

  [[noreturn]] void Fail(const std::string& why) const { throw UsageError{place + ": " + why}; }

  Node operator[](const std::string& key) const {
    if (!value.is_object() || !value.contains(key)) Fail("\"" + key + "\" is missing");
    return {value.at(key), place + "/" + key};
  }
  bool Has(const std::string& key) const {
    return value.is_object() && value.contains(key) && !value.at(key).is_null();
  }

  void OnlyKeys(std::initializer_list<const char*> allowed) const {
    if (!value.is_object()) Fail("an object is expected");
    for (const auto& [key, v] : value.items()) {
      bool known = false;
      for (const char* a : allowed) known = known || key == a;
      if (!known) Fail("unknown field \"" + key + "\"");
    }
  }

  std::vector<Node> Items() const {
    if (!value.is_array()) Fail("an array is expected");
    std::vector<Node> out;
    for (std::size_t i = 0; i < value.size(); ++i) out.push_back({value[i], place + "/" + std::to_string(i)});
    return out;
  }

  long long Integer(long long lo, long long hi) const {
    if (!value.is_number_integer()) Fail("an integer is expected");
    long long v = value.is_number_unsigned() && value.get<unsigned long long>() > 0x7FFFFFFFFFFFFFFFull
                      ? hi + 1
                      : value.get<long long>();
    if (v < lo || v > hi)
      Fail(std::to_string(v) + " is out of range " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
  }

  double Number() const {
    if (!value.is_number()) Fail("a number is expected");
    return value.get<double>();
  }

  // A text in Windows-1250 of at most maxBytes characters.
  std::string Text(std::size_t maxBytes) const {
    if (!value.is_string()) Fail("a text is expected");
    std::string ansi;
    try {
      ansi = Utf8ToCp1250(value.get<std::string>());
    } catch (const ZxError& e) {
      Fail(e.what());
    }
    if (ansi.size() > maxBytes)
      Fail("a text of " + std::to_string(ansi.size()) + " characters is longer than " + std::to_string(maxBytes));
    return ansi;
  }
};

TProgramSignature Head(const Node& n) {
  return SignatureWithVersion(n.Has("version") ? n["version"].Text(3) : std::string(ProgramSignature.Version.view()));
}

std::string BuildLog(const Node& n) {
  n.OnlyKeys({"version", "vehicles", "refuels"});
  std::vector<TVehicleRecord> vehicles;
  std::vector<TRefuelRecord> refuels;
  if (n.Has("vehicles"))
    for (const Node& v : n["vehicles"].Items()) {
      v.OnlyKeys({"name", "key"});
      vehicles.push_back(MakeVehicle(v["name"].Text(91), v["key"].Text(7)));
    }
  if (n.Has("refuels"))
    for (const Node& r : n["refuels"].Items()) {
      r.OnlyKeys({"day", "month", "year", "odometer", "litres", "price", "vehicleKey", "noteId"});
      refuels.push_back(
          MakeRefuel(r["vehicleKey"].Text(7), static_cast<std::uint32_t>(r["odometer"].Integer(0, 0xFFFFFFFFll)),
                     r["litres"].Number(), r["price"].Number(), static_cast<int>(r["day"].Integer(0, 255)),
                     static_cast<int>(r["month"].Integer(0, 255)), static_cast<int>(r["year"].Integer(0, 65535)),
                     r.Has("noteId") ? static_cast<std::uint16_t>(r["noteId"].Integer(0, 65535)) : 0));
    }
  if (vehicles.size() > 65535) n["vehicles"].Fail("more than 65535 vehicles");
  if (refuels.size() > 65535) n["refuels"].Fail("more than 65535 refuels");
  return WriteLog(Head(n), vehicles, refuels);
}

std::string BuildReminders(const Node& n) {
  n.OnlyKeys({"version", "reminders"});
  std::vector<TReminderRecord> reminders;
  if (n.Has("reminders"))
    for (const Node& r : n["reminders"].Items()) {
      r.OnlyKeys({"vehicleKey", "trigger", "odometerLimit", "dateLimit", "dateLimitLocal", "textId"});
      Node t = r["trigger"];
      long long trigger = -1;
      if (t.value.is_string()) {
        for (int i = 0; i < 3; ++i)
          if (t.value.get<std::string>() == kTriggerNames[i]) trigger = i;
        if (trigger < 0) t.Fail("unknown trigger \"" + t.value.get<std::string>() + "\"");
      } else {
        trigger = t.Integer(0, 255);
      }
      double date = std::numeric_limits<double>::quiet_NaN();
      if (r.Has("dateLimit")) {
        date = r["dateLimit"].Number();
      } else if (r.Has("dateLimitLocal")) {
        Node local = r["dateLimitLocal"];
        if (!local.value.is_string()) local.Fail("a date and time YYYY-MM-DDTHH:MM:SS is expected");
        auto parsed = ParseDateTime(local.value.get<std::string>());
        if (!parsed) local.Fail("a date and time YYYY-MM-DDTHH:MM:SS is expected");
        date = *parsed;
      }
      TReminderRecord rec = MakeReminder(
          r["vehicleKey"].Text(7), ReminderTrigger{},
          static_cast<std::int32_t>(r.Has("odometerLimit") ? r["odometerLimit"].Integer(INT32_MIN, INT32_MAX) : 0),
          date, static_cast<std::uint16_t>(r["textId"].Integer(0, 65535)));
      rec.Trigger = static_cast<std::uint8_t>(trigger);
      reminders.push_back(rec);
    }
  return WriteReminders(Head(n), reminders);
}

std::string BuildStore(const Node& n) {
  n.OnlyKeys({"version", "identCodeValid", "headerValue", "entries"});
  bool valid = !n.Has("identCodeValid") || [&] {
    Node v = n["identCodeValid"];
    if (!v.value.is_boolean()) v.Fail("true or false is expected");
    return v.value.get<bool>();
  }();
  std::int32_t headerValue =
      n.Has("headerValue") ? static_cast<std::int32_t>(n["headerValue"].Integer(INT32_MIN, INT32_MAX)) : 1;
  std::vector<std::string> entries;
  if (n.Has("entries"))
    for (const Node& e : n["entries"].Items()) {
      e.OnlyKeys({"raw", "id", "text"});
      if (e.Has("raw"))
        entries.push_back(e["raw"].Text(65535));
      else
        entries.push_back(std::to_string(e["id"].Integer(INT32_MIN, INT32_MAX)) + ";" + e["text"].Text(65535));
      if (entries.back().size() > 65535) e.Fail("an entry holds at most 65535 characters");
    }
  return WriteTextStore(Head(n), kScrambleKey, headerValue, entries, valid ? IdentCode : "?????");
}

std::string BuildSettings(const Node& n) {
  n.OnlyKeys({std::string(kActualKey).c_str(), std::string(kTankMethodKey).c_str()});
  std::string out = "[" + std::string(kSettingsSection) + "]\r\n";
  for (std::string_view key : {kActualKey, kTankMethodKey}) {
    std::string k(key);
    if (!n.Has(k)) continue;
    Node v = n[k];
    std::string value = v.value.is_string() ? v.Text(1000) : std::to_string(v.Integer(INT32_MIN, INT32_MAX));
    out += k + "=" + value + "\r\n";
  }
  return out;
}

}  // namespace

namespace {

bool IsFlat(const ojson& v) {
  if (!v.is_structured()) return true;
  for (const auto& item : v)
    if (item.is_structured()) return false;
  return true;
}

void Format(const ojson& v, int indent, std::string& out) {
  if (!v.is_structured()) {
    out += v.dump();
    return;
  }
  const bool object = v.is_object();
  if (v.empty()) {
    out += object ? "{}" : "[]";
    return;
  }
  if (IsFlat(v)) {
    out += object ? "{ " : "[ ";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it, first = false) {
      if (!first) out += ", ";
      if (object) out += ojson(it.key()).dump() + ": ";
      out += it->dump();
    }
    out += object ? " }" : " ]";
    return;
  }
  const std::string pad(indent + 2, ' ');
  out += object ? "{\n" : "[\n";
  bool first = true;
  for (auto it = v.begin(); it != v.end(); ++it, first = false) {
    if (!first) out += ",\n";
    out += pad;
    if (object) out += ojson(it.key()).dump() + ": ";
    Format(*it, indent + 2, out);
  }
  out += "\n" + std::string(indent, ' ') + (object ? "}" : "]");
}

}  // namespace

std::string FormatJson(const ojson& value) {
  std::string out;
  Format(value, 0, out);
  return out + "\n";
}

ojson DumpDirectory(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw UsageError{dir.u8string() + ": no such directory"};
  auto file = [&](std::string_view name) { return dir / std::string(name); };
  auto exists = [&](std::string_view name) { return fs::is_regular_file(file(name), ec); };
  auto dumpOne = [&](std::string_view name, ojson (*dump)(const fs::path&)) -> ojson {
    if (!exists(name)) return nullptr;
    try {
      return dump(file(name));
    } catch (const ZxError& e) {
      throw ZxError(std::string(name) + ": " + e.what());
    }
  };
  ojson out;
  out[std::string(kLogFile)] = dumpOne(kLogFile, DumpLog);
  out[std::string(kReminderFile)] = dumpOne(kReminderFile, DumpReminders);
  out[std::string(kTextStoreFile)] = dumpOne(kTextStoreFile, DumpStore);
  out[std::string(kSettingsFile)] = dumpOne(kSettingsFile, DumpSettings);
  return out;
}

std::vector<std::pair<std::string, std::string>> BuildFiles(const json& input) {
  Node root{input, "(top)"};
  if (!input.is_object()) root.Fail("an object with the data files is expected");
  struct Builder {
    std::string_view name;
    std::string (*build)(const Node&);
  } const builders[] = {{kLogFile, BuildLog},
                        {kReminderFile, BuildReminders},
                        {kTextStoreFile, BuildStore},
                        {kSettingsFile, BuildSettings}};
  for (const auto& [key, value] : input.items()) {
    bool known = false;
    for (const auto& b : builders) known = known || key == b.name;
    if (!known) root.Fail("unknown file \"" + key + "\"");
  }
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& b : builders) {
    std::string name(b.name);
    if (root.Has(name)) files.emplace_back(name, b.build(Node{input.at(name), name}));
  }
  return files;
}

}  // namespace zx::tool
