#pragma once
// What the companion programs rely on from the main program Zavrometix.exe: its files, settings,
// windows and the scrambling key of its text store. Everything fixed by the main program lives here.

#include <string_view>

namespace zx {

inline constexpr std::string_view kMainProgramFile = "Zavrometix.exe";
inline constexpr std::string_view kPluginFile = "zx_excel.dll";
inline constexpr std::string_view kAgentFile = "zx_agent.exe";

inline constexpr std::string_view kLogFile = "data.zxt";
inline constexpr std::string_view kReminderFile = "data.zxu";
inline constexpr std::string_view kTextStoreFile = "data.zxi";
inline constexpr std::string_view kSettingsFile = "data.ini";

inline constexpr std::string_view kSettingsSection = "Common";
inline constexpr std::string_view kActualKey = "Actual";
inline constexpr std::string_view kTankMethodKey = "TankMethod";

inline constexpr std::string_view kUpdateList = "Updates\\~install.ini";
inline constexpr std::string_view kUpdateListSection = "Common";
inline constexpr std::string_view kUpdateCountKey = "Count";
inline constexpr std::string_view kUpdateEntrySectionPrefix = "File";
inline constexpr std::string_view kUpdateFullNameKey = "FullName";
inline constexpr std::string_view kUpdateInstallKey = "Install";

inline constexpr std::string_view kMainWindowClass = "ZX_Main";
inline constexpr std::string_view kUpdatePluginWindowClass = "TZXPlug_Update";
inline constexpr std::string_view kAgentWindowClass = "TForm1";

// The text store's scrambling key, shared with the main program that writes data.zxi.
inline constexpr int kScrambleKey = 0xA7;

// Records of the agent's tables and of the host's tables passed to the plug-in.
inline constexpr int kTableCapacity = 5000;

}  // namespace zx
