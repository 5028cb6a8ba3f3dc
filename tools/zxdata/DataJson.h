#pragma once
// The data files of a directory as JSON, both ways: what the programs read from them (dump), and
// the files written from the same shape (build). docs/data-json.md describes the shape.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zx::tool {

// What the companion programs read from the files in dir; a missing file is null. Reading does not
// create a missing log file, unlike the agent.
nlohmann::ordered_json DumpDirectory(const std::filesystem::path& dir);

// JSON laid out for people: one line per record (an object or array of plain values), nested
// objects and arrays of records indented by two spaces; ends with a line break.
std::string FormatJson(const nlohmann::ordered_json& value);

// The byte images of the files that the input describes, by file name. Bad input raises
// UsageError naming the place, e.g. "data.zxt/refuels/2/odometer: ...".
std::vector<std::pair<std::string, std::string>> BuildFiles(const nlohmann::json& input);

}  // namespace zx::tool
