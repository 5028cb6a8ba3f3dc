/*
 * Checks the virtual-store logic: which failing condition decides whether the main program's files
 * are redirected, how a path is matched against protected folders and mapped under
 * LOCALAPPDATA\VirtualStore, and where reads and creations resolve. It also checks how a manifest
 * is scanned for a requestedExecutionLevel element, and how compatibility layers and the PE header
 * are read. Most tests walk a table of cases from one fixed starting point, and SCOPED_TRACE
 * labels each case so a failure names it. Functions that take views are fed ExactCopy blocks, so
 * the ASan build catches any read past the given length.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>

#include "VirtualStore.h"

namespace zx {
namespace {

// Characters in a heap block of exactly their number, as the readers get them from a file or the
// registry: a read past either end leaves the block, which the ASan build reports, where a
// std::string's terminator would hide one past the end.
template <class Char>
class ExactCopy {
 public:
  // Allocates exactly size characters with no terminator. An empty view gives a zero-length array
  // and a view of size 0.
  explicit ExactCopy(std::basic_string_view<Char> text) : size_(text.size()), data_(new Char[text.size()]) {
    std::copy(text.begin(), text.end(), data_.get());
  }
  // Converts implicitly so the copy can be passed straight to functions that take a view. The view
  // points into data_, so it is valid only while this object lives.
  operator std::basic_string_view<Char>() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<Char[]> data_;
};

bool RequestsExecutionLevel(std::string_view manifest) {
  // The temporary ExactCopy lives until the end of the full expression, so the view stays valid
  // for the whole scan.
  return ManifestRequestsExecutionLevel(ExactCopy<char>(manifest));
}

// A virtualised main program on 64-bit Windows: every condition holds.
VirtualisationFacts Legacy() {
  // Fields not set here keep their defaults. Because the "all hold" case expects kVirtualised,
  // those defaults must leave virtualisation on.
  VirtualisationFacts f;
  f.folder = L"C:\\Program Files (x86)\\Zavrometix\\";
  f.uacExists = true;
  f.mainProgramFound = true;
  f.mainProgram32Bit = true;
  // The entries have no trailing separator. Matching works on whole components, so "Program Files
  // (x86)" needs its own entry and is not covered by "Program Files".
  f.protectedFolders = {L"C:\\Program Files", L"C:\\Program Files (x86)", L"C:\\ProgramData", L"C:\\Windows"};
  f.localAppData = L"C:\\Users\\Žluva\\AppData\\Local";
  return f;
}

// Where a case breaks several conditions, its expected value shows which check comes first.
// Clearing uacExists and mainProgramFound gives kNoUac, so the UAC check runs first. A requested
// execution level wins over UAC off, and UAC off wins over the policy being off.
TEST(VirtualStoreDecision, EachConditionThatFailsIsNamedTheFirstOneWins) {
  struct Case {
    const char* name;
    void (*change)(VirtualisationFacts&);
    Virtualisation expected;
  };
  const Case cases[] = {
      {"all hold", [](VirtualisationFacts&) {}, Virtualisation::kVirtualised},
      {"policy values 1", [](VirtualisationFacts& f) { f.enableLua = 1, f.enableVirtualization = 1; },
       Virtualisation::kVirtualised},
      {"any non-zero is on", [](VirtualisationFacts& f) { f.enableLua = 0x100, f.enableVirtualization = 7; },
       Virtualisation::kVirtualised},
      {"in ProgramData", [](VirtualisationFacts& f) { f.folder = L"c:\\programdata\\zx"; },
       Virtualisation::kVirtualised},
      {"the Windows folder itself", [](VirtualisationFacts& f) { f.folder = L"C:\\WINDOWS\\"; },
       Virtualisation::kVirtualised},
      {"before Vista", [](VirtualisationFacts& f) { f.uacExists = false, f.mainProgramFound = false; },
       Virtualisation::kNoUac},
      {"no main program", [](VirtualisationFacts& f) { f.mainProgramFound = false; }, Virtualisation::kNoMainProgram},
      {"64-bit main program", [](VirtualisationFacts& f) { f.mainProgram32Bit = false; }, Virtualisation::kNot32Bit},
      {"asInvoker and UAC off", [](VirtualisationFacts& f) { f.executionLevelRequested = true, f.enableLua = 0; },
       Virtualisation::kExecutionLevelRequested},
      {"own folder", [](VirtualisationFacts& f) { f.folder = L"C:\\Zavrometix\\"; },
       Virtualisation::kNotProtectedFolder},
      {"a longer name", [](VirtualisationFacts& f) { f.folder = L"C:\\Program Files Old\\Zavrometix"; },
       Virtualisation::kNotProtectedFolder},
      {"another drive", [](VirtualisationFacts& f) { f.folder = L"D:\\Program Files\\Zavrometix"; },
       Virtualisation::kNotProtectedFolder},
      {"a share", [](VirtualisationFacts& f) { f.folder = L"\\\\server\\C$\\Program Files\\Zavrometix"; },
       Virtualisation::kNotProtectedFolder},
      {"UAC off", [](VirtualisationFacts& f) { f.enableLua = 0; }, Virtualisation::kUacOff},
      {"UAC off, policy off", [](VirtualisationFacts& f) { f.enableLua = 0, f.enableVirtualization = 0; },
       Virtualisation::kUacOff},
      {"policy off", [](VirtualisationFacts& f) { f.enableVirtualization = 0; }, Virtualisation::kVirtualisationOff},
      {"run as administrator", [](VirtualisationFacts& f) { f.runAsAdministrator = true; },
       Virtualisation::kRunAsAdministrator},
      {"no LOCALAPPDATA", [](VirtualisationFacts& f) { f.localAppData.clear(); }, Virtualisation::kNoLocalAppData},
  };
  // Collects the expected decisions, so the final check proves the table reaches ten distinct
  // outcomes.
  std::set<Virtualisation> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so one case's change cannot leak into the next.
    VirtualisationFacts facts = Legacy();
    c.change(facts);
    EXPECT_EQ(DecideVirtualisation(facts), c.expected);
    // Every outcome that is reached must also have a non-empty description.
    EXPECT_FALSE(VirtualisationText(c.expected).empty());
    seen.insert(c.expected);
  }
  EXPECT_EQ(seen.size(), 10u) << "every decision is reached by some case";
}

TEST(VirtualStorePath, IsUnderFolderComparesWholeComponentsWithoutCase) {
  struct Case {
    const wchar_t* path;
    const wchar_t* folder;
    bool under;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Zavrometix\\data.zxt", L"C:\\Program Files", true},
      {L"c:/program files/zavrometix", L"C:\\PROGRAM FILES\\", true},
      {L"C:\\Program Files", L"C:\\Program Files\\", true},
      {L"C:\\Program Files\\\\Zavrometix\\", L"C:\\Program Files", true},
      {L"\\\\?\\C:\\Program Files\\Zavrometix", L"C:\\Program Files", true},
      {L"C:\\ŽLUVA\\x", L"c:\\žluva", true},
      // Both ends of the folded ranges, and the one sign inside them that is no letter.
      {L"C:\\à\\x", L"C:\\À", true},
      {L"C:\\þ\\x", L"C:\\Þ", true},
      {L"C:\\ā\\x", L"C:\\Ā", true},
      {L"C:\\ĺ\\x", L"C:\\Ĺ", true},
      {L"C:\\ň\\x", L"C:\\Ň", true},
      {L"C:\\ź\\x", L"C:\\Ź", true},
      {L"C:\\ž\\x", L"C:\\Ž", true},
      {L"C:\\÷\\x", L"C:\\×", false},
      // The drive alone in its long-path form.
      {L"C:\\x", L"\\\\?\\C:", true},
      {L"\\\\?\\C:", L"C:\\", true},
      {L"C:\\Program Files Old\\Zavrometix", L"C:\\Program Files", false},
      {L"C:\\Program Files (x86)\\Zavrometix", L"C:\\Program Files", false},
      {L"C:\\Program", L"C:\\Program Files", false},
      {L"D:\\Program Files\\Zavrometix", L"C:\\Program Files", false},
      {L"\\Program Files\\Zavrometix", L"C:\\Program Files", false},
      {L"Program Files\\Zavrometix", L"C:\\Program Files", false},
      {L"\\\\server\\share\\Program Files", L"C:\\Program Files", false},
      {L"C:\\Program Files\\x", L"", false},
  };
  for (const auto& c : cases) {
    // The trace prints path and folder together, so a failing row can be identified.
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path) + L" in " + c.folder));
    EXPECT_EQ(IsUnderFolder(c.path, c.folder), c.under);
  }
}

// The copy is local plus \VirtualStore plus the path's components after the drive, joined by
// single backslashes, with case kept as written. For example, "c:/program
// files/Zavrometix//Updates\~install.ini" with local "C:\L\" becomes "C:\L\VirtualStore\program
// files\Zavrometix\Updates\~install.ini". A drive root, a share, a rooted or relative path, or an
// empty path gives no copy. So does a drive character just outside A–Z or a–z.
TEST(VirtualStorePath, TheCopyIsThePathWithoutItsDriveUnderVirtualStore) {
  const std::wstring local = L"C:\\Users\\Žluva\\AppData\\Local";
  struct Case {
    const wchar_t* path;
    const wchar_t* local;
    std::optional<std::wstring> copy;
  };
  const Case cases[] = {
      {L"C:\\Program Files (x86)\\Zavrometix\\data.zxt", local.c_str(),
       local + L"\\VirtualStore\\Program Files (x86)\\Zavrometix\\data.zxt"},
      {L"c:/program files/Zavrometix//Updates\\~install.ini", L"C:\\L\\",
       L"C:\\L\\VirtualStore\\program files\\Zavrometix\\Updates\\~install.ini"},
      {L"\\\\?\\C:\\Windows\\x.ini", L"C:\\L", L"C:\\L\\VirtualStore\\Windows\\x.ini"},
      {L"C:\\Program Files\\Zavrometix\\", L"C:\\L", L"C:\\L\\VirtualStore\\Program Files\\Zavrometix"},
      // Every drive letter, and the signs beside the letters that are none.
      {L"A:\\x", L"C:\\L", L"C:\\L\\VirtualStore\\x"},
      {L"Z:\\x", L"C:\\L", L"C:\\L\\VirtualStore\\x"},
      {L"a:\\x", L"C:\\L", L"C:\\L\\VirtualStore\\x"},
      {L"z:\\x", L"C:\\L", L"C:\\L\\VirtualStore\\x"},
      {L"@:\\x", L"C:\\L", std::nullopt},
      {L"[:\\x", L"C:\\L", std::nullopt},
      {L"`:\\x", L"C:\\L", std::nullopt},
      {L"{:\\x", L"C:\\L", std::nullopt},
      {L"C:\\", L"C:\\L", std::nullopt},
      {L"\\\\server\\share\\data.zxt", L"C:\\L", std::nullopt},
      {L"\\Program Files\\data.zxt", L"C:\\L", std::nullopt},
      {L"data.zxt", L"C:\\L", std::nullopt},
      {L"", L"C:\\L", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    EXPECT_EQ(VirtualStorePath(c.path, c.local), c.copy);
  }
}

// Read takes the store copy only when virtualised and the copy exists. Create redirects any path
// in a protected folder whenever virtualised. ReadOrCreate takes the folder's file only when that
// alone exists, and otherwise the copy. The exists lambda reads the set by reference, so inserting
// into the set changes later answers.
TEST(VirtualStorePath, ReadTakesTheStoreCopyOnlyWhereOneExistsCreateGoesThereWhenVirtualised) {
  const std::wstring inFolder = L"C:\\Program Files (x86)\\Zavrometix\\data.zxt";
  const std::wstring copy =
      L"C:\\Users\\Žluva\\AppData\\Local\\VirtualStore\\Program Files (x86)\\Zavrometix\\data.zxt";
  const std::wstring elsewhere = L"D:\\Downloads\\setup.exe";
  std::set<std::wstring> existing;
  auto exists = [&](const std::wstring& p) { return existing.count(p) > 0; };

  const MainProgramFiles legacy(Legacy(), exists);
  ASSERT_TRUE(legacy.virtualised());
  EXPECT_EQ(legacy.Read(inFolder), inFolder) << "no copy: the folder's";
  EXPECT_EQ(legacy.Create(inFolder), copy);
  EXPECT_EQ(legacy.ReadOrCreate(inFolder), copy) << "in neither place: where the main program would create it";
  existing.insert(inFolder);
  EXPECT_EQ(legacy.ReadOrCreate(inFolder), inFolder) << "only in the folder: the folder's";
  EXPECT_EQ(legacy.Read(elsewhere), elsewhere);
  EXPECT_EQ(legacy.Create(elsewhere), elsewhere) << "outside the protected folders nothing is redirected";
  existing.insert(copy);
  EXPECT_EQ(legacy.Read(inFolder), copy);
  EXPECT_EQ(legacy.ReadOrCreate(inFolder), copy) << "in both places: the copy's";
  // A store copy of a path outside the protected folders is ignored, so Read still returns the
  // path itself.
  existing.insert(L"C:\\Users\\Žluva\\AppData\\Local\\VirtualStore\\Downloads\\setup.exe");
  EXPECT_EQ(legacy.Read(elsewhere), elsewhere);

  VirtualisationFacts modern = Legacy();
  // With an execution level requested the main program is not virtualised. Every call then returns
  // the folder's path, even though the store copy inserted above still exists.
  modern.executionLevelRequested = true;
  const MainProgramFiles invoker(modern, exists);
  EXPECT_EQ(invoker.Read(inFolder), inFolder) << "a copy that the main program does not see is not read";
  EXPECT_EQ(invoker.Create(inFolder), inFolder);
  EXPECT_EQ(invoker.ReadOrCreate(inFolder), inFolder);
  existing.erase(inFolder);
  // The folder's file is gone and the copy remains, yet the folder's path is still chosen, unlike
  // the virtualised case.
  EXPECT_EQ(invoker.ReadOrCreate(inFolder), inFolder);
  EXPECT_FALSE(invoker.StoreCopyOf(inFolder));
}

// Only a start tag whose name, after an optional prefix, is exactly requestedExecutionLevel in
// this case counts. It may be followed by a blank, slash, bracket or the end of input. Comments,
// CDATA, processing instructions, attributes, text and end tags hide the name. UTF-16 in either
// byte order, with or without a byte-order mark, is recognised too.
TEST(VirtualStoreManifest, OnlyARequestedExecutionLevelElementCounts) {
  const std::string trust =
      "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v2\"><security><requestedPrivileges>"
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/></requestedPrivileges></security>"
      "</trustInfo>";
  // Widens ASCII by pairing each byte with a zero byte, the zero first when bigEndian. When bom is
  // set, the matching byte-order mark is prepended.
  auto utf16 = [](const std::string& text, bool bigEndian, bool bom) {
    std::string out = bom ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : text) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
  };
  struct Case {
    const char* name;
    std::string manifest;
    bool requested;
  };
  const Case cases[] = {
      {"asInvoker", "<?xml version=\"1.0\"?><assembly>" + trust + "</assembly>", true},
      {"prefixed", "<asmv3:requestedExecutionLevel level='requireAdministrator'></asmv3:requestedExecutionLevel>",
       true},
      {"line break after the name", "<requestedExecutionLevel\r\n level=\"highestAvailable\"/>", true},
      {"bare", "<requestedExecutionLevel>", true},
      {"UTF-16 with mark", utf16(trust, false, true), true},
      {"UTF-16 without mark", utf16(trust, false, false), true},
      {"UTF-16 big-endian", utf16(trust, true, true), true},
      {"UTF-16 big-endian, the name at the very end", utf16("<requestedExecutionLevel", true, false), true},
      {"empty", "", false},
      {"no trust info", "<assembly><dependency/></assembly>", false},
      {"in a comment", "<!-- <requestedExecutionLevel level=\"asInvoker\"/> --><assembly/>", false},
      {"in CDATA", "<x><![CDATA[<requestedExecutionLevel/>]]></x>", false},
      {"in a processing instruction", "<?requestedExecutionLevel x?>", false},
      {"unclosed comment", "<!-- <requestedExecutionLevel/>", false},
      {"a longer name", "<requestedExecutionLevelX/><requestedExecutionLeve/>", false},
      {"as an attribute", "<x requestedExecutionLevel=\"asInvoker\"/>", false},
      {"as text", "<x>requestedExecutionLevel</x>", false},
      {"other case", "<RequestedExecutionLevel/>", false},
      {"an end tag", "</asmv3:requestedExecutionLevel>", false},
      {"a blank after the bracket", "< v3:requestedExecutionLevel/>", false},
      {"garbage", std::string("\x00\xFF<\x80requestedExecutionLevel", 27), false},
      {"lone angle bracket at the end", "<", false},
      {"no space before the next element", "<requestedExecutionLevel<x/>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RequestsExecutionLevel(c.manifest), c.requested);
  }
}

// The manifest comes from outside: any bytes, any size, read in one pass.
TEST(VirtualStoreManifest, AnyBytesOfAnySizeAreReadInOnePass) {
  // A unit repeated past 4 MiB, then the same text with a real element appended. foundAfterIt says
  // whether that element is still found after what the unit leaves open.
  struct Run {
    std::string unit;
    bool foundAfterIt;  // an element after the run
    const char* why;
  };
  const Run runs[] = {
      {"<", true, "each scan stops at the next bracket"},
      {"<a", true, "each name ends at the next bracket"},
      {"<!--x", false, "an unclosed comment holds the rest"},
      {"<?x", false, "so does an unclosed processing instruction"},
      {"<![CDATA[", false, "and unclosed character data"},
      {"\xFF\xFE<", false, "read as UTF-16, the ASCII after it is no text"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.why);
    std::string text;
    while (text.size() < (4u << 20)) text += r.unit;
    EXPECT_FALSE(ManifestRequestsExecutionLevel(text));
    EXPECT_EQ(ManifestRequestsExecutionLevel(text + "<requestedExecutionLevel/>"), r.foundAfterIt);
  }
  // The length is given explicitly because the 32 symbols include an embedded NUL. Every letter of
  // the element name is present, but a random run under 300 bytes is vanishingly unlikely to spell
  // it after a bracket.
  static constexpr std::string_view kAlphabet("<>/!?-[]:\0 requestedExecutionLvl", 32);
  // The fixed seed makes every run check the same 2000 inputs.
  std::mt19937 random(15);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 300, '\0');
    for (char& b : bytes) b = kAlphabet[random() % kAlphabet.size()];
    // Ends, reads nothing outside the bytes (the ASan build shows it), finds no element name
    // that is not there.
    EXPECT_FALSE(RequestsExecutionLevel(bytes));
  }
}

TEST(VirtualStoreFacts, LayersAndThePeHeader) {
  // A word matches when it is RUNASADMIN in any case, among blank-separated words. A leading ~ and
  // other layers around it don't matter, but a longer word like RUNASADMINX does not match.
  EXPECT_TRUE(LayersRunAsAdministrator(L"~ RUNASADMIN"));
  EXPECT_TRUE(LayersRunAsAdministrator(L"WINXPSP3  RunAsAdmin"));
  EXPECT_TRUE(LayersRunAsAdministrator(L"RUNASADMIN"));
  EXPECT_FALSE(LayersRunAsAdministrator(L"~ RUNASADMINX WIN7RTM"));
  EXPECT_FALSE(LayersRunAsAdministrator(L"RUNASINVOKER"));
  EXPECT_FALSE(LayersRunAsAdministrator(L""));
  // Blanks at the end: the value is read to its own end, not to a terminator.
  const wchar_t blanks[] = L"~    ";
  // Only "~ " is passed, so the blanks after it in the array must not be read.
  EXPECT_FALSE(LayersRunAsAdministrator(std::wstring_view(blanks, 2)));
  EXPECT_FALSE(LayersRunAsAdministrator(ExactCopy<wchar_t>(L"~ ")));
  EXPECT_TRUE(LayersRunAsAdministrator(ExactCopy<wchar_t>(L"~ RUNASADMIN  ")));

  // A minimal header: MZ at the start, and the 4-byte offset at 0x3C pointing to 0x80. There the
  // signature PE and two zero bytes are followed by the little-endian machine field at 0x84.
  std::string head(0x100, '\0');
  head[0] = 'M', head[1] = 'Z', head[0x3C] = '\x80';
  head.replace(0x80, 6, std::string("PE\0\0\x4C\x01", 6));
  EXPECT_EQ(PeMachine(head), kMachineI386);
  head[0x84] = '\x64', head[0x85] = '\x86';
  EXPECT_EQ(PeMachine(head), 0x8664);
  // 0x85 bytes keep one byte of the machine field, and 0x3F bytes leave the offset field
  // incomplete.
  EXPECT_EQ(PeMachine(head.substr(0, 0x85)), std::nullopt) << "cut inside the machine field";
  EXPECT_EQ(PeMachine(head.substr(0, 0x3F)), std::nullopt);
  std::string far = head;
  // The offset bytes become 80 00 00 7F, that is 0x7F000080, far past the 0x100 bytes.
  far[0x3F] = '\x7F';  // the signature's offset beyond the bytes
  EXPECT_EQ(PeMachine(far), std::nullopt);
  std::string notPe = head;
  notPe[0x81] = 'X';
  EXPECT_EQ(PeMachine(notPe), std::nullopt);
  std::string notMz = head;
  notMz[0] = 'X';
  EXPECT_EQ(PeMachine(notMz), std::nullopt);
  // The signature's offset takes all four of its bytes: 0x100 and beyond too.
  std::string high(0x200, '\0');
  // Bytes 00 01 at 0x3C give offset 0x100, which only a reader that combines more than the low
  // byte finds.
  high[0] = 'M', high[1] = 'Z', high[0x3D] = '\x01';
  high.replace(0x100, 6, std::string("PE\0\0\x4C\x01", 6));
  EXPECT_EQ(PeMachine(high), kMachineI386);
}

}  // namespace
}  // namespace zx
