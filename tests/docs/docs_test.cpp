// The README, the developer's guide and the manual pages held against the
// tree and the programs: the README keeps the sysop's order and glosses every
// Japanese text that the sources print, the developer's material lives in
// docs/DEVELOPING.md, every link leads somewhere, the manual pages describe
// both console modes, and the examples a sysop copies run on a sample host.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/host_tree.h"
#include "tests/support/test_support.h"
#include "tools/host_writer.h"

#ifndef MIRUN_SOURCE_DIR
#error "MIRUN_SOURCE_DIR must name the source tree"
#endif

namespace fs = std::filesystem;

namespace {

const fs::path kSource = MIRUN_SOURCE_DIR;

std::string ReadSource(const fs::path& relative) {
  std::ifstream in(kSource / relative, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << relative;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs of blanks and line ends as one blank, for phrases that a page may
// break anywhere.
std::string Flattened(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------- Markdown

struct Heading {
  int level = 0;
  std::string text;
};

// The lines of a Markdown text outside its fenced code blocks.
std::vector<std::string> ProseLines(const std::string& markdown) {
  std::vector<std::string> lines;
  std::istringstream in(markdown);
  std::string line;
  bool fenced = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (!fenced) lines.push_back(line);
  }
  return lines;
}

std::vector<Heading> Headings(const std::string& markdown) {
  std::vector<Heading> headings;
  for (const std::string& line : ProseLines(markdown)) {
    std::size_t level = line.find_first_not_of('#');
    if (level == 0 || level == std::string::npos || line[level] != ' ') continue;
    headings.push_back({static_cast<int>(level), line.substr(level + 1)});
  }
  return headings;
}

// Whether a character beyond ASCII, in UTF-8 at text[at], is punctuation of
// Japanese text (、。「」（）：・ and their kind), which an anchor drops.
bool JapanesePunctuationAt(std::string_view text, std::size_t at) {
  if (at + 3 > text.size()) return false;
  unsigned b0 = static_cast<unsigned char>(text[at]);
  unsigned b1 = static_cast<unsigned char>(text[at + 1]);
  unsigned b2 = static_cast<unsigned char>(text[at + 2]);
  if ((b0 & 0xF0) != 0xE0) return false;
  unsigned code = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
  bool symbols = code >= 0x3000 && code <= 0x303F && (code < 0x3005 || code > 0x3007);  // not 々〆〇
  bool general = code >= 0x2000 && code <= 0x206F;
  bool fullwidth = (code >= 0xFF01 && code <= 0xFF0F) || (code >= 0xFF1A && code <= 0xFF20) ||
                   (code >= 0xFF3B && code <= 0xFF40 && code != 0xFF3F) || (code >= 0xFF5B && code <= 0xFF65);
  return symbols || general || fullwidth || code == 0x30FB;
}

// The anchor that a Markdown renderer gives a heading: lower case, blanks as
// "-", punctuation dropped (Japanese punctuation too), other letters beyond
// ASCII kept.
std::string Anchor(std::string_view heading) {
  std::string anchor;
  for (std::size_t at = 0; at < heading.size(); ++at) {
    char c = heading[at];
    unsigned char b = static_cast<unsigned char>(c);
    if (JapanesePunctuationAt(heading, at)) {
      at += 2;
    } else if (b >= 0x80 || std::isalnum(b) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(b));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

// The targets of the inline links [text](target) of the prose.
std::vector<std::string> LinkTargets(const std::string& markdown) {
  std::vector<std::string> targets;
  for (const std::string& line : ProseLines(markdown)) {
    for (std::size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
      std::size_t end = line.find(')', at + 2);
      if (end == std::string::npos) continue;
      targets.push_back(line.substr(at + 2, end - at - 2));
    }
  }
  return targets;
}

// ------------------------------------------------------------------- roff

// The text of one section (.SH NAME) of a manual page, up to the next one.
std::string ManSection(const std::string& page, std::string_view name) {
  std::string head = ".SH " + std::string(name) + "\n";
  std::size_t start = page.find(head);
  if (start == std::string::npos) return "";
  start += head.size();
  std::size_t end = page.find("\n.SH ", start);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// A character given by its code point, in UTF-8.
std::string Utf8Of(unsigned code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// Whether text[at] begins an escape \[uXXXX] of a character.
bool UnicodeEscapeAt(std::string_view text, std::size_t at) {
  return text.compare(at, 3, "\\[u") == 0 && at + 8 <= text.size() && text[at + 7] == ']' &&
         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at + 3),
                     text.begin() + static_cast<std::ptrdiff_t>(at + 7),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The escapes of a text line turned into what a reader sees, from left to
// right: \[uXXXX] as its character (the English pages write their Japanese
// texts so), the font changes and \c, \&, \% dropped, the named characters
// that the pages use as themselves.
std::string RoffShown(std::string_view line) {
  static const std::vector<std::pair<std::string_view, std::string_view>> kEscapes = {
      {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\(aq", "'"}, {"\\(rs", "\\"},
      {"\\(lq", "\""}, {"\\(rq", "\""}, {"\\(en", "-"}, {"\\(bu", "*"}, {"\\-", "-"}, {"\\e", "\\"},
      {"\\&", ""}, {"\\%", ""}, {"\\c", ""}, {"\\ ", " "}, {"\\~", " "}};
  std::string shown;
  for (std::size_t at = 0; at < line.size();) {
    if (UnicodeEscapeAt(line, at)) {
      shown += Utf8Of(static_cast<unsigned>(std::stoul(std::string(line.substr(at + 3, 4)), nullptr, 16)));
      at += 8;
      continue;
    }
    auto escape = std::find_if(kEscapes.begin(), kEscapes.end(),
                               [&](const auto& e) { return line.compare(at, e.first.size(), e.first) == 0; });
    if (escape != kEscapes.end()) {
      shown += escape->second;
      at += escape->first.size();
    } else {
      shown += line[at++];
    }
  }
  return shown;
}

// The lines of the example blocks (.EX to .EE) of a section, with the escapes
// that the pages use in them turned into what a reader types.
std::vector<std::string> ExampleLines(const std::string& section) {
  std::vector<std::string> lines;
  std::istringstream in(section);
  std::string line;
  bool inExample = false;
  while (std::getline(in, line)) {
    if (line == ".EX") {
      inExample = true;
    } else if (line == ".EE") {
      inExample = false;
    } else if (inExample) {
      lines.push_back(RoffShown(line));
    }
  }
  return lines;
}

// -------------------------------------------------------------- C++ texts

struct SourceText {
  std::string file;
  int line = 0;
  std::string bytes;  // as the program writes it, Shift-JIS
};

// Appends one escape sequence of a literal at text[at] (the backslash).
std::size_t DecodeEscape(std::string_view text, std::size_t at, std::string& out) {
  char kind = text[at + 1];
  if (kind == 'x') {
    std::size_t end = at + 2;
    unsigned value = 0;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) {
      value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, text[end]), nullptr, 16));
      ++end;
    }
    out += static_cast<char>(value & 0xFF);
    return end;
  }
  static const std::map<char, char> kSimple = {{'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'0', '\0'}};
  auto simple = kSimple.find(kind);
  out += simple != kSimple.end() ? simple->second : kind;
  return at + 2;
}

// The string literals of a C++ source (adjacent ones joined, comments and
// character literals passed over) that hold a byte beyond ASCII.
std::vector<SourceText> NonAsciiLiterals(const std::string& file, const std::string& code) {
  std::vector<SourceText> texts;
  std::vector<SourceText> all;
  bool joinNext = false;
  for (std::size_t at = 0; at < code.size();) {
    if (code.compare(at, 2, "//") == 0) {
      at = code.find('\n', at);
    } else if (code.compare(at, 2, "/*") == 0) {
      at = code.find("*/", at) + 2;
    } else if (std::isspace(static_cast<unsigned char>(code[at]))) {
      ++at;
      continue;
    } else if (code[at] == '"') {
      std::string bytes;
      std::size_t end = at + 1;
      while (code[end] != '"') {
        if (code[end] == '\\') {
          end = DecodeEscape(code, end, bytes);
        } else {
          bytes += code[end++];
        }
      }
      int line = 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
      if (joinNext) all.back().bytes += bytes;
      else all.push_back({file, line, bytes});
      joinNext = true;
      at = end + 1;
      continue;
    } else if (code[at] == '\'') {
      std::size_t end = at + 1;
      while (code[end] != '\'') end += code[end] == '\\' ? 2 : 1;
      at = end + 1;
    } else {
      ++at;
    }
    if (at == std::string::npos) break;
    joinNext = false;
  }
  for (SourceText& text : all) {
    bool beyondAscii = std::any_of(text.bytes.begin(), text.bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (beyondAscii) texts.push_back(std::move(text));
  }
  return texts;
}

// The programs' sources, relative to the source tree, in order; without the
// --help texts (their own documentation) unless `withHelp`.
std::vector<std::string> ProgramSources(bool withHelp) {
  std::vector<std::string> files;
  for (const char* directory : {"platform", "records", "hostcfg", "filemaint", "filemaint/inspect", "usertools"}) {
    for (const auto& entry : fs::directory_iterator(kSource / directory)) {
      std::string name = entry.path().filename().string();
      bool code = entry.path().extension() == ".cpp" || entry.path().extension() == ".h";
      bool help = name.find("usage") != std::string::npos || name.rfind("program_info", 0) == 0;
      if (entry.is_regular_file() && code && (withHelp || !help)) {
        files.push_back(fs::relative(entry.path(), kSource).string());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every console text beyond ASCII in the programs' sources, in UTF-8, except
// the --help texts.
std::vector<SourceText> ProgramTexts() {
  std::vector<SourceText> texts;
  for (const std::string& file : ProgramSources(false)) {
    for (SourceText& text : NonAsciiLiterals(file, ReadSource(file))) {
      text.bytes = ToUtf8(text.bytes);
      texts.push_back(std::move(text));
    }
  }
  return texts;
}

std::string Trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// ------------------------------------------------------------- shell runs

struct ShellRun {
  int status = -1;
  std::string output;
  std::string errors;
};

// Runs a shell script in a clean environment (only PATH, with the built
// programs first, and the variables given), in `cwd`.
ShellRun RunShell(const ScratchDir& scratch, const fs::path& script, const std::vector<std::string>& env,
                  const fs::path& cwd, const std::string& arguments = "") {
  fs::path out = scratch / "shell.out";
  fs::path err = scratch / "shell.err";
  std::string command = "cd '" + cwd.string() + "' && env -i PATH='" + ProgramPath("").parent_path().string() +
                        ":/usr/bin:/bin'";
  for (const std::string& variable : env) command += " '" + variable + "'";
  command += " sh '" + script.string() + "' " + arguments + " >'" + out.string() + "' 2>'" + err.string() + "'";
  int status = std::system(command.c_str());
  ShellRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadText(out);
  run.errors = ReadText(err);
  return run;
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

fs::path MakeSampleHost(const ScratchDir& scratch) {
  fs::path host = scratch / "bbs";
  RunResult made = RunMakeSampleHost(host);
  EXPECT_EQ(made.exitCode, 0) << made.output << made.errors;
  return host;
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[at]);
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

const std::vector<std::string> kLocales = {"LC_ALL=C", "LC_ALL=C.UTF-8"};
const std::vector<std::string> kManPages = {"filemaint", "entryinst", "entrylist", "lastid"};

// ------------------------------------------------------------------ tests

TEST(Docs, ReadmeSectionsComeInTheSysopsOrder) {
  // Each step of a sysop's first hour, in the order it is met: every one a
  // section of its own (the beginning of its heading), and none before the
  // one it needs.
  const std::vector<std::string> order = {
      "Installing",
      "Telling the programs where the host is",
      "Who to run them as",
      "Backup and undo",
      "The programs, their menus and prompts",
      "Auditing the boards from cron",
      "Messages, diagnostics and exit statuses",
      "What the programs guarantee",
      "For developers",
  };
  std::vector<Heading> headings = Headings(ReadSource("README.md"));
  std::vector<std::string> sections;
  for (const Heading& heading : headings) {
    if (heading.level == 2) sections.push_back(heading.text);
  }
  std::size_t last = 0;
  bool first = true;
  for (const std::string& wanted : order) {
    auto found = std::find_if(sections.begin(), sections.end(),
                              [&](const std::string& s) { return s.rfind(wanted, 0) == 0; });
    ASSERT_NE(found, sections.end()) << "README.md has no section \"" << wanted << "...\"";
    std::size_t index = static_cast<std::size_t>(found - sections.begin());
    EXPECT_TRUE(first || index > last) << "README.md: \"" << *found << "\" comes too early";
    last = index;
    first = false;
  }
  // The developers' pointer is the last section.
  EXPECT_EQ(sections.back(), "For developers");
}

// What only who builds or changes the programs needs, and the sysop's guides
// leave to the developer's guide.
const std::vector<const char*> kDeveloperMarkers = {
    "MIRUN_SANITIZE", "MIRUN_STATIC_CXX_RUNTIME", "MIRUN_BENCHMARKS", "tests/bench/", "bench_run", "run_fuzz.sh",
    "fault_shim", "LD_PRELOAD", "MIRUN STEP PLAN", "FNV-1a", "sjis_literal.sh", "check_package.sh", "per 1,000 users"};

TEST(Docs, DeveloperMaterialLivesInTheDevelopersGuide) {
  const std::string readme = ReadSource("README.md");
  const std::string guide = ReadSource("docs/DEVELOPING.md");
  for (const char* marker : kDeveloperMarkers) {
    EXPECT_EQ(readme.find(marker), std::string::npos) << "README.md still holds developer material: " << marker;
    EXPECT_NE(guide.find(marker), std::string::npos) << "docs/DEVELOPING.md lacks " << marker;
  }
  for (const char* heading : {"The source tree", "Build options", "Benchmarks", "Fuzzing", "The plan file"}) {
    std::vector<Heading> headings = Headings(guide);
    EXPECT_TRUE(std::any_of(headings.begin(), headings.end(), [&](const Heading& h) { return h.text == heading; }))
        << "docs/DEVELOPING.md has no section \"" << heading << "\"";
  }
  std::vector<std::string> links = LinkTargets(readme);
  EXPECT_TRUE(std::any_of(links.begin(), links.end(),
                          [](const std::string& t) { return t.rfind("docs/DEVELOPING.md", 0) == 0; }))
      << "README.md does not link to docs/DEVELOPING.md";
}

TEST(Docs, DevelopersGuideNamesWhatTheTreeHolds) {
  const std::string guide = ReadSource("docs/DEVELOPING.md");
  std::vector<std::string> names;
  // The build options of CMakeLists.txt: option(NAME ...) and set(NAME ... CACHE ...).
  std::istringstream cmake(ReadSource("CMakeLists.txt"));
  for (std::string line; std::getline(cmake, line);) {
    bool option = line.rfind("option(MIRUN_", 0) == 0;
    bool cached = line.rfind("set(MIRUN_", 0) == 0 && line.find(" CACHE ") != std::string::npos;
    if (!option && !cached) continue;
    std::size_t start = line.find('(') + 1;
    names.push_back("`" + line.substr(start, line.find(' ', start) - start) + "`");
  }
  EXPECT_GE(names.size(), 4u) << "the options of CMakeLists.txt were not found";
  // The benchmark scripts, the fuzz targets and the tools' scripts.
  for (const auto& entry : fs::directory_iterator(kSource / "tests/bench")) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".sh" && name != "bench_common.sh") names.push_back("tests/bench/" + name);
  }
  for (const auto& entry : fs::directory_iterator(kSource / "tests/fuzz")) {
    std::string name = entry.path().filename().string();
    const std::string suffix = "_fuzz.cpp";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back("`" + name.substr(0, name.size() - suffix.size()) + "`");
    }
  }
  for (const auto& entry : fs::directory_iterator(kSource / "tools")) {
    if (entry.path().extension() == ".sh") names.push_back(entry.path().filename().string());
  }
  // The top of the source tree.
  for (const char* directory : {"`platform/`", "`records/`", "`hostcfg/`", "`filemaint/`", "`filemaint/inspect/`",
                                "`usertools/`", "`tools/`", "`tests/`", "`docs/`", "`.ci/run`"}) {
    names.push_back(directory);
  }
  for (const std::string& name : names) {
    EXPECT_NE(guide.find(name), std::string::npos) << "docs/DEVELOPING.md does not name " << name;
  }
}

TEST(Docs, LinksLeadToFilesAndSectionsThatExist) {
  for (const fs::path& document : {fs::path("README.md"), fs::path("docs/DEVELOPING.md"), fs::path("README.ja.md")}) {
    const std::string text = ReadSource(document);
    std::vector<std::string> targets = LinkTargets(text);
    for (const std::string& target : targets) {
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      std::size_t hash = target.find('#');
      std::string file = target.substr(0, hash);
      fs::path linked = file.empty() ? document : (document.parent_path() / file).lexically_normal();
      ASSERT_TRUE(fs::exists(kSource / linked)) << document << " links to " << target << ", which does not exist";
      if (hash == std::string::npos) continue;
      std::string anchor = target.substr(hash + 1);
      std::vector<Heading> headings = Headings(ReadSource(linked));
      EXPECT_TRUE(std::any_of(headings.begin(), headings.end(),
                              [&](const Heading& h) { return Anchor(h.text) == anchor; }))
          << document << " links to " << target << ": " << linked << " has no such section";
    }
  }
}

// Checks that a README shows every Japanese text that the sources print and
// the English texts that a sysop meets.
void CheckShowsEveryProgramText(const std::string& readmeFile) {
  const std::string readme = ReadSource(readmeFile);
  std::vector<SourceText> texts = ProgramTexts();
  // The sources hold some fifty such texts: far fewer means that they were
  // not found, not that they are glossed.
  ASSERT_GE(texts.size(), 50u) << "the console texts of the sources were not found";
  for (const SourceText& text : texts) {
    std::string shown = Trimmed(text.bytes);
    EXPECT_NE(readme.find(shown), std::string::npos)
        << readmeFile << " does not show the text \"" << shown << "\" (" << text.file << ":" << text.line << ")";
  }
  // The English texts that a sysop meets, which the sources hold as they are.
  std::string sources;
  for (const std::string& file : ProgramSources(true)) sources += ReadSource(file);
  for (const char* text : {"Number too large: ", "Wait...", "LHA Packed file.", "*.EXE File.", "*.COM File.",
                           "Text or unknown.", "<First 80bytes>", " (File mode)...", " Level : ", "ENTRY LIST ",
                           "Runtime error "}) {
    EXPECT_NE(sources.find(text), std::string::npos) << "the sources no longer write \"" << text << "\"";
    EXPECT_NE(readme.find(Trimmed(text)), std::string::npos) << readmeFile << " does not show \"" << text << "\"";
  }
}

TEST(Docs, ReadmeGlossesEveryJapaneseTextTheProgramsPrint) { CheckShowsEveryProgramText("README.md"); }

TEST(JapaneseReadme, ShowsEveryJapaneseTextTheProgramsPrint) { CheckShowsEveryProgramText("README.ja.md"); }

// The code spans `...` of a Markdown text's prose; of the first cells of its
// tables only, with `firstCells`.
std::set<std::string> CodeSpans(const std::string& markdown, bool firstCells) {
  std::set<std::string> spans;
  for (const std::string& line : ProseLines(markdown)) {
    std::string_view text = line;
    if (firstCells) {
      if (line.rfind("| ", 0) != 0) continue;
      text = text.substr(0, text.find(" | "));
    }
    for (std::size_t open = text.find('`'); open != std::string_view::npos; open = text.find('`', open)) {
      std::size_t close = text.find('`', open + 1);
      if (close == std::string_view::npos) break;
      spans.insert(std::string(text.substr(open + 1, close - open - 1)));
      open = close + 1;
    }
  }
  return spans;
}

TEST(JapaneseReadme, FollowsTheReadmesHeadingsLevelForLevel) {
  std::vector<Heading> english = Headings(ReadSource("README.md"));
  std::vector<Heading> japanese = Headings(ReadSource("README.ja.md"));
  ASSERT_GE(english.size(), 20u) << "the README's headings were not found";
  std::vector<int> englishLevels;
  std::vector<int> japaneseLevels;
  for (const Heading& h : english) englishLevels.push_back(h.level);
  for (const Heading& h : japanese) japaneseLevels.push_back(h.level);
  EXPECT_EQ(japaneseLevels, englishLevels) << "README.ja.md does not have a section for each section of README.md";
  // The commands are the same: the programs' names and the switches in the
  // headings (`filemaint --check`).
  for (std::size_t i = 0; i < std::min(english.size(), japanese.size()); ++i) {
    for (const std::string& span : CodeSpans(english[i].text, false)) {
      EXPECT_NE(japanese[i].text.find("`" + span + "`"), std::string::npos)
          << "README.ja.md: \"" << japanese[i].text << "\" does not name " << span << " as \"" << english[i].text
          << "\" does";
    }
  }
}

TEST(JapaneseReadme, IsLinkedFromTheTopOfTheReadmeAndLinksBack) {
  // The link stands in the first lines, where a reader looks.
  auto linksNearTheTop = [](const std::string& document, const std::string& target) {
    std::istringstream in(ReadSource(document));
    std::string top;
    std::string line;
    for (int i = 0; i < 5 && std::getline(in, line); ++i) top += line + "\n";
    std::vector<std::string> targets = LinkTargets(top);
    return std::find(targets.begin(), targets.end(), target) != targets.end();
  };
  EXPECT_TRUE(linksNearTheTop("README.md", "README.ja.md")) << "README.md does not link to README.ja.md at its top";
  EXPECT_TRUE(linksNearTheTop("README.ja.md", "README.md")) << "README.ja.md does not link to README.md at its top";
}

TEST(JapaneseReadme, QuotesTheTextsOfItsTablesAsTheReadmeDoes) {
  const std::string english = ReadSource("README.md");
  const std::string japanese = ReadSource("README.ja.md");
  std::set<std::string> englishSpans = CodeSpans(english, false);
  std::set<std::string> japaneseSpans = CodeSpans(japanese, false);
  // Every text that a table of README.ja.md quotes is quoted so by the
  // README, and every text that a table of the README glosses is quoted by
  // README.ja.md.
  std::set<std::string> japaneseQuoted = CodeSpans(japanese, true);
  std::set<std::string> englishQuoted = CodeSpans(english, true);
  ASSERT_GE(englishQuoted.size(), 60u) << "the README's tables were not found";
  for (const std::string& text : japaneseQuoted) {
    EXPECT_TRUE(englishSpans.count(text)) << "README.ja.md quotes `" << text << "`, which README.md does not";
  }
  for (const std::string& text : englishQuoted) {
    EXPECT_TRUE(japaneseSpans.count(text)) << "README.ja.md does not quote `" << text << "` as README.md does";
  }
}

// The sections of a Markdown text, each from its heading (outside fenced
// blocks) to the next one; the text before the first heading is the first.
std::vector<std::string> MarkdownSections(const std::string& markdown) {
  std::vector<std::string> sections(1);
  std::istringstream in(markdown);
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    std::size_t level = line.find_first_not_of('#');
    bool heading = !fenced && level != 0 && level != std::string::npos && line[level] == ' ';
    if (heading) sections.emplace_back();
    sections.back() += line + "\n";
  }
  return sections;
}

// The words of a README's code span that README.ja.md writes otherwise: its
// placeholders.
const std::map<std::string, std::string> kTranslatedWords = {{"--word", "--単語"}};

TEST(JapaneseReadme, NamesWhatEachSectionOfTheReadmeQuotes) {
  // Every word of every code span of a section of the README (a command, a
  // file, a text, a status) stands in the same section of README.ja.md, so
  // that a paragraph added to the README is not left out of its translation.
  std::vector<std::string> english = MarkdownSections(ReadSource("README.md"));
  std::vector<std::string> japanese = MarkdownSections(ReadSource("README.ja.md"));
  ASSERT_EQ(japanese.size(), english.size()) << "README.ja.md does not have the README's sections";
  std::size_t words = 0;
  for (std::size_t i = 0; i < english.size(); ++i) {
    std::string heading = english[i].substr(0, english[i].find('\n'));
    for (const std::string& span : CodeSpans(english[i], false)) {
      std::istringstream in(span);
      for (std::string word; in >> word;) {
        ++words;
        auto translated = kTranslatedWords.find(word);
        const std::string& wanted = translated == kTranslatedWords.end() ? word : translated->second;
        EXPECT_NE(japanese[i].find(wanted), std::string::npos)
            << "README.ja.md: the section of \"" << heading << "\" does not write " << wanted << " of `" << span
            << "`";
      }
    }
  }
  EXPECT_GE(words, 500u) << "the README's code spans were not found";
}

TEST(JapaneseReadme, KeepsTheDeveloperMaterialInTheDevelopersGuide) {
  const std::string readme = ReadSource("README.ja.md");
  for (const char* marker : kDeveloperMarkers) {
    EXPECT_EQ(readme.find(marker), std::string::npos) << "README.ja.md holds developer material: " << marker;
  }
  std::vector<std::string> links = LinkTargets(readme);
  EXPECT_TRUE(std::any_of(links.begin(), links.end(),
                          [](const std::string& t) { return t.rfind("docs/DEVELOPING.md", 0) == 0; }))
      << "README.ja.md does not link to docs/DEVELOPING.md";
}

TEST(Docs, ManPagesDescribeBothConsoleModesInTheirNotes) {
  for (const std::string& page : kManPages) {
    std::string notes = Flattened(ManSection(ReadSource("docs/" + page + ".1"), "NOTES"));
    for (const char* words : {"CP932 mode", "UTF-8 mode", "MIRUN_CONSOLE", "LC_ALL", "not installed",
                              "CR LF", "standard error"}) {
      EXPECT_NE(notes.find(words), std::string::npos) << page << ".1: NOTES do not say \"" << words << "\"";
    }
    std::string diagnostics = ManSection(ReadSource("docs/" + page + ".1"), "DIAGNOSTICS");
    EXPECT_NE(diagnostics.find("standard error"), std::string::npos) << page << ".1 has no DIAGNOSTICS";
    std::string status = ManSection(ReadSource("docs/" + page + ".1"), "EXIT STATUS");
    EXPECT_NE(status.find(".B 2\n"), std::string::npos) << page << ".1: EXIT STATUS lacks status 2";
  }
}

TEST(Docs, NoDocumentKeepsAStatementThatIsNoLongerTrue) {
  struct Stale {
    const char* document;
    const char* phrase;
  };
  const std::vector<Stale> stale = {
      {"README.md", "nothing to standard error"},
      {"README.md", "Unset, the stamps are shown in UTC"},
      {"README.md", "a name the zone database does not know gives UTC"},
      {"docs/DEVELOPING.md", "nothing to standard error"},
      {"docs/filemaint.1", "Unset or empty: UTC."},
      {"docs/filemaint.1", "a name that the zone database does not know gives UTC"},
      {"docs/entryinst.1", "A list file that exists but cannot be opened for reading and writing counts as absent."},
      {"docs/entryinst.1", "Parameters other than the two below, and these two beside any other parameter, are ignored."},
      {"docs/lastid.1", "Parameters other than the two below, and these two beside any other parameter, are ignored."},
      {"README.md", "or it cannot be opened for reading and writing (read-only, no permission). Nothing changed."},
      {"README.md", "`IDS.BBS` missing or not openable gives no output and status 1"},
  };
  for (const std::string& page : kManPages) {
    std::string text = Flattened(ReadSource("docs/" + page + ".1"));
    EXPECT_EQ(text.find("Shift-JIS, lines ended by CR LF, all on"), std::string::npos)
        << page << ".1 says Shift-JIS and CR LF for every locale";
  }
  for (const Stale& entry : stale) {
    EXPECT_EQ(Flattened(ReadSource(entry.document)).find(entry.phrase), std::string::npos)
        << entry.document << " still says: " << entry.phrase;
  }
}

// ------------------------------------------------------- Japanese pages

// The Japanese name of each section of the English pages. A Japanese page has
// the sections of its English page, in the same order, so that a change of one
// maps onto the other.
const std::map<std::string, std::string> kJapaneseSections = {
    {"NAME", "名前"},
    {"SYNOPSIS", "書式"},
    {"DESCRIPTION", "説明"},
    {"OPTIONS", "オプション"},
    {"FILES", "ファイル"},
    {"ENVIRONMENT", "環境変数"},
    {"EXIT STATUS", "終了ステータス"},
    {"DIAGNOSTICS", "診断"},
    {"NOTES", "注意"},
    {"RUNS CUT SHORT AND TWO RUNS AT ONCE", "中断された実行と同時の実行"},
    {"EXAMPLES", "例"},
    {"SEE ALSO", "関連項目"},
    {"Delete and tidy", "削除と整理"},
    {"Move", "移動"},
    {"Review", "照合"},
    {"Listings and keys", "一覧表示とキー操作"},
    {"Audit", "\"\\-\\-check による照合\""},
};

std::string JapanesePage(const std::string& page) { return ReadSource("docs/ja/" + page + ".1"); }

// The headings of a manual page in order: ".SH NAME", ".SS Move" ...
std::vector<std::string> ManHeadings(const std::string& page) {
  std::vector<std::string> headings;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0) headings.push_back(line);
  }
  return headings;
}

// The tags of the tagged paragraphs (.TP, .TQ) of a section, as written.
std::vector<std::string> ParagraphTags(const std::string& section) {
  std::vector<std::string> tags;
  std::istringstream in(section);
  std::string previous;
  for (std::string line; std::getline(in, line); previous = line) {
    if (previous == ".TP" || previous == ".TQ") tags.push_back(line);
  }
  return tags;
}

// A page as a reader sees its words: the comments left out, every other line
// with its escapes turned into their text.
std::string PageShown(const std::string& page) {
  std::string shown;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".\\\"", 0) == 0 || line.rfind("'\\\"", 0) == 0) continue;
    shown += RoffShown(line) + "\n";
  }
  return shown;
}

bool WordByte(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return b < 0x80 && (std::isalnum(b) || c == '_');
}

// Whether a name may start at text[at]: at the start, or after a byte that
// cannot be part of a word (a blank, punctuation, a Japanese character).
bool NameStartsAt(std::string_view text, std::size_t at) {
  if (at == 0) return true;
  char before = text[at - 1];
  return !WordByte(before) && before != '-' && before != '/' && before != '.' && before != '\\';
}

// The options that a text names: --word, -word and the host's switches /A.
std::set<std::string> OptionNames(std::string_view text) {
  std::set<std::string> names;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((text[at] != '-' && text[at] != '/') || !NameStartsAt(text, at)) continue;
    std::size_t start = at;
    std::size_t end = at + 1;
    if (text[at] == '-' && end < text.size() && text[end] == '-') ++end;
    if (end >= text.size() || !std::isalpha(static_cast<unsigned char>(text[end]))) continue;
    if (text[at] == '/' && !std::isupper(static_cast<unsigned char>(text[end]))) continue;
    while (end < text.size() && (std::isalpha(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    if (end < text.size() && WordByte(text[end])) continue;  // -f3, /BBS1: not an option
    names.insert(std::string(text.substr(start, end - start)));
    at = end - 1;
  }
  return names;
}

// The environment variables that a text names: upper-case names with "_"
// (MIRUN_CONSOLE, MIRUN_DRIVE_, LC_ALL) and the host's own.
std::set<std::string> VariableNames(std::string_view text) {
  std::set<std::string> names;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!std::isupper(static_cast<unsigned char>(text[at])) || !NameStartsAt(text, at)) continue;
    std::size_t end = at;
    while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) ||
                                 std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
      ++end;
    }
    std::string name(text.substr(at, end - at));
    bool wordEnds = end == text.size() || !WordByte(text[end]);
    bool known = name == "BBSMES" || name == "BBSTXT" || name == "TZ" || name == "LANG";
    if (wordEnds && (name.find('_') != std::string::npos || known)) names.insert(name);
    at = end;
  }
  return names;
}

// The names of the host's files and their companions that a text names:
// IDS.BBS, files03.bak, define.cfg, ids.$$$ ...
std::set<std::string> FileNames(std::string_view text) {
  static const std::vector<std::string> kExtensions = {".bbs", ".bak", ".cfg", ".lst", ".bin", ".txt",
                                                       ".pln", ".$$$", ".$cp", ".new"};
  std::set<std::string> names;
  for (std::size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', dot + 1)) {
    std::size_t start = dot;
    while (start > 0 && (WordByte(text[start - 1]) || text[start - 1] == '$')) --start;
    if (start == dot) continue;
    for (const std::string& extension : kExtensions) {
      std::size_t end = dot + extension.size();
      if (end > text.size()) continue;
      std::string found(text.substr(dot, extension.size()));
      std::transform(found.begin(), found.end(), found.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      });
      if (found == extension && (end == text.size() || !WordByte(text[end]))) {
        names.insert(std::string(text.substr(start, end - start)));
      }
    }
  }
  return names;
}

// The numbers of a text, as words of their own (17, 254; not the 8 of
// "x86" or of "FILE0008").
std::set<std::string> Numbers(std::string_view text) {
  std::set<std::string> numbers;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(text[at])) || (at > 0 && WordByte(text[at - 1]))) continue;
    std::size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == text.size() || !WordByte(text[end])) numbers.insert(std::string(text.substr(at, end - at)));
    at = end;
  }
  return numbers;
}

// The Japanese texts of an English page: each run of \[uXXXX] escapes
// outside its comments.
std::vector<std::string> EscapedJapanese(const std::string& page) {
  std::vector<std::string> texts;
  for (std::size_t at = page.find("\\[u"); at != std::string::npos; at = page.find("\\[u", at)) {
    std::size_t lineStart = page.rfind('\n', at) + 1;  // npos + 1 is 0
    if (page.compare(lineStart, 3, ".\\\"") == 0) {
      at += 3;
      continue;
    }
    std::size_t end = at;
    while (UnicodeEscapeAt(page, end)) end += 8;
    if (end == at) {
      at += 3;
      continue;
    }
    texts.push_back(RoffShown(page.substr(at, end - at)));
    at = end;
  }
  return texts;
}

bool StartsWithAny(std::string_view text, const std::vector<std::string_view>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.rfind(p, 0) == 0; });
}

bool EndsWithAny(std::string_view text, const std::vector<std::string_view>& suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view s) {
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
  });
}

// The places of a Japanese page where groff would put a blank that Japanese
// does not have: a line end (which groff takes for a blank) between two
// Japanese characters, after 、 or 。 or a closing bracket, or before one of
// them or an opening bracket. Such a line ends in \c. Lines in examples and
// the tags of tagged paragraphs stand on lines of their own.
std::vector<std::string> StrayBlanks(const std::string& page) {
  static const std::vector<std::string_view> kNoBlankAfter = {"、", "。", "）", "」", "』", "：", "；", "，"};
  static const std::vector<std::string_view> kNoBlankBefore = {"、", "。", "）", "」", "』", "：", "；", "，", "（", "「"};
  static const std::vector<std::string_view> kFontMacros = {".B ", ".I ", ".BR ", ".RB ", ".IR ",
                                                           ".RI ", ".BI ", ".IB "};
  std::vector<std::string> lines;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::string> places;
  bool inExample = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string& next = lines[i + 1];
    if (line == ".EX") inExample = true;
    if (line == ".EE") inExample = false;
    bool tag = i > 0 && (lines[i - 1] == ".TP" || lines[i - 1] == ".TQ");
    auto isText = [](const std::string& l) { return !l.empty() && l[0] != '.' && l[0] != '\''; };
    auto isWords = [&](const std::string& l) { return isText(l) || StartsWithAny(l, kFontMacros); };
    if (inExample || tag || !isWords(line) || !isWords(next) || EndsWithAny(line, {"\\c"})) continue;
    bool japaneseEnd = static_cast<unsigned char>(line.back()) >= 0x80;
    bool japaneseStart = isText(next) && static_cast<unsigned char>(next[0]) >= 0x80;
    if ((japaneseEnd && japaneseStart && isText(line)) || EndsWithAny(line, kNoBlankAfter) ||
        (isText(next) && StartsWithAny(next, kNoBlankBefore))) {
      places.push_back("line " + std::to_string(i + 1) + ": " + line);
    }
  }
  return places;
}

TEST(JapaneseManPages, HaveTheSectionsOfTheEnglishPagesInTheirOrder) {
  for (const std::string& page : kManPages) {
    std::vector<std::string> english = ManHeadings(ReadSource("docs/" + page + ".1"));
    std::vector<std::string> japanese = ManHeadings(JapanesePage(page));
    ASSERT_GE(english.size(), 10u) << page << ".1: the headings were not found";
    std::vector<std::string> expected;
    for (const std::string& heading : english) {
      auto name = kJapaneseSections.find(heading.substr(4));
      ASSERT_NE(name, kJapaneseSections.end())
          << page << ".1: no Japanese name for the section \"" << heading << "\" (add one to kJapaneseSections)";
      expected.push_back(heading.substr(0, 4) + name->second);
    }
    EXPECT_EQ(japanese, expected) << "docs/ja/" << page << ".1 has other sections than docs/" << page << ".1";
  }
}

TEST(JapaneseManPages, TagTheOptionsFilesVariablesAndStatusesOfTheEnglishPages) {
  // The tagged paragraphs of these sections, their examples and the pages
  // they refer to are the same, tag for tag, in the same order.
  const std::vector<std::string> tagged = {"OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS"};
  for (const std::string& page : kManPages) {
    const std::string english = ReadSource("docs/" + page + ".1");
    const std::string japanese = JapanesePage(page);
    for (const std::string& section : tagged) {
      std::vector<std::string> tags = ParagraphTags(ManSection(english, section));
      EXPECT_FALSE(tags.empty()) << page << ".1: " << section << " has no tagged paragraph";
      EXPECT_EQ(ParagraphTags(ManSection(japanese, kJapaneseSections.at(section))), tags)
          << "docs/ja/" << page << ".1: " << kJapaneseSections.at(section) << " does not tag what " << section
          << " of docs/" << page << ".1 tags";
    }
    for (const char* section : {"EXAMPLES", "DIAGNOSTICS"}) {
      std::vector<std::string> lines = ExampleLines(ManSection(english, section));
      EXPECT_FALSE(lines.empty()) << page << ".1: " << section << " has no example";
      EXPECT_EQ(ExampleLines(ManSection(japanese, kJapaneseSections.at(section))), lines)
          << "docs/ja/" << page << ".1: the examples of " << kJapaneseSections.at(section) << " are not those of "
          << section;
    }
    EXPECT_EQ(ManSection(japanese, "関連項目"), ManSection(english, "SEE ALSO")) << page;
  }
}

TEST(JapaneseManPages, NameEveryOptionStatusVariableAndFileTheEnglishPagesName) {
  for (const std::string& page : kManPages) {
    const std::string english = ReadSource("docs/" + page + ".1");
    const std::string japanese = JapanesePage(page);
    const std::string englishShown = PageShown(english);
    const std::string japaneseShown = PageShown(japanese);
    struct Kind {
      const char* what;
      std::set<std::string> (*names)(std::string_view);
      std::size_t atLeast;
    };
    for (const Kind& kind : {Kind{"option", OptionNames, 3}, Kind{"variable", VariableNames, 5},
                             Kind{"file", FileNames, 3}}) {
      std::set<std::string> named = kind.names(englishShown);
      EXPECT_GE(named.size(), kind.atLeast) << page << ".1: the " << kind.what << "s were not found";
      std::set<std::string> namedInJapanese = kind.names(japaneseShown);
      for (const std::string& name : named) {
        EXPECT_TRUE(namedInJapanese.count(name))
            << "docs/ja/" << page << ".1 does not name the " << kind.what << " " << name << " of docs/" << page
            << ".1";
      }
    }
    // Every number of EXIT STATUS: the statuses, and the codes of the error
    // report.
    std::set<std::string> statuses = Numbers(PageShown(ManSection(english, "EXIT STATUS")));
    EXPECT_GE(statuses.size(), 13u) << page << ".1: the exit statuses were not found";
    std::set<std::string> japaneseStatuses = Numbers(PageShown(ManSection(japanese, "終了ステータス")));
    for (const std::string& status : statuses) {
      EXPECT_TRUE(japaneseStatuses.count(status))
          << "docs/ja/" << page << ".1: 終了ステータス does not name " << status << " as EXIT STATUS does";
    }
  }
}

TEST(JapaneseManPages, ExtractTheNamesOfAText) {
  // The extraction that keeps the pages in step, on the forms the pages use.
  EXPECT_EQ(OptionNames("引数（--dry-run や -h など）、/Axyz は /A、cut -d' ' -f3、Ctrl-C、JST-9、/srv/bbs、-4"),
            (std::set<std::string>{"--dry-run", "-h", "/Axyz", "/A", "-d"}));
  EXPECT_EQ(VariableNames("MIRUN_DRIVE_ X、MIRUN_CONSOLE=UTF-8（LC_ALL、LANG）、BBSMES が TZ の CR LF と DOS"),
            (std::set<std::string>{"MIRUN_DRIVE_", "MIRUN_CONSOLE", "LC_ALL", "LANG", "BBSMES", "TZ"}));
  EXPECT_EQ(FileNames("IDS.BBS の ids.$$$ と files03.bak、C:\\BBS\\define.cfg、files nn .bbs、UTF-8 の a.out"),
            (std::set<std::string>{"IDS.BBS", "ids.$$$", "files03.bak", "define.cfg"}));
  EXPECT_EQ(Numbers("2 ファイルがない、17 同じ装置ではない、FILE0008.BIN と x86"),
            (std::set<std::string>{"2", "17"}));
  EXPECT_EQ(RoffShown("\\fB\\-\\-check\\fP \\(rsc\\(rse \\[u30D5]\\[u30A1]\\&."), "--check \\c\\e ファ.");
}

TEST(JapaneseManPages, QuoteTheJapaneseTextsOfTheEnglishPages) {
  std::size_t quoted = 0;
  for (const std::string& page : kManPages) {
    const std::string japanese = PageShown(JapanesePage(page));
    for (const std::string& text : EscapedJapanese(ReadSource("docs/" + page + ".1"))) {
      ++quoted;
      EXPECT_NE(japanese.find(text), std::string::npos)
          << "docs/ja/" << page << ".1 does not quote \"" << text << "\" as docs/" << page << ".1 does";
    }
  }
  // filemaint.1 quotes the audit's findings and summaries.
  EXPECT_GE(quoted, 20u) << "the Japanese texts of the English pages were not found";
}

// The sections and subsections of a manual page by name (".SH NOTES" and
// ".SS Move" give NOTES and Move), each up to the next heading of either kind.
std::map<std::string, std::string> ManParts(const std::string& page) {
  std::map<std::string, std::string> parts;
  std::string* current = nullptr;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0) {
      current = &parts[line.substr(4)];
    } else if (current != nullptr) {
      *current += line + "\n";
    }
  }
  return parts;
}

// The arguments of a macro line: words, or texts in double quotes.
std::vector<std::string> MacroArguments(std::string_view rest) {
  std::vector<std::string> arguments;
  for (std::size_t at = 0; at < rest.size();) {
    if (rest[at] == ' ') {
      ++at;
    } else if (rest[at] == '"') {
      std::size_t end = rest.find('"', at + 1);
      if (end == std::string_view::npos) end = rest.size();
      arguments.emplace_back(rest.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      std::size_t end = std::min(rest.find(' ', at), rest.size());
      arguments.emplace_back(rest.substr(at, end - at));
      at = end;
    }
  }
  return arguments;
}

// The words that a section of a page sets in bold, as a reader sees them: the
// arguments of .B, the bold ones of .BR, .RB, .BI and .IB, and \fB...
// inline. Only those without a blank and beyond-ASCII character count (a
// name, a file, a command word; not a sentence), without the punctuation
// after them.
std::vector<std::string> BoldWords(const std::string& section) {
  std::vector<std::string> bold;
  std::istringstream in(section);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".\\\"", 0) == 0) continue;
    std::size_t blank = line.find(' ');
    std::string macro = line.substr(0, blank);
    if (blank != std::string::npos && (macro == ".B" || macro == ".BR" || macro == ".RB" || macro == ".BI" ||
                                       macro == ".IB")) {
      std::vector<std::string> arguments = MacroArguments(std::string_view(line).substr(blank + 1));
      if (macro == ".B") {
        std::string joined;
        for (const std::string& a : arguments) joined += (joined.empty() ? "" : " ") + a;
        bold.push_back(joined);
      } else {
        for (std::size_t i = macro[1] == 'B' ? 0 : 1; i < arguments.size(); i += 2) bold.push_back(arguments[i]);
      }
    }
    for (std::size_t at = line.find("\\fB"); at != std::string::npos; at = line.find("\\fB", at + 3)) {
      std::size_t end = at + 3;
      while (end < line.size() && !(line.compare(end, 2, "\\f") == 0 && end + 2 < line.size() &&
                                    std::string_view("RIP").find(line[end + 2]) != std::string_view::npos)) {
        ++end;
      }
      bold.push_back(line.substr(at + 3, end - at - 3));
    }
  }
  std::vector<std::string> words;
  for (const std::string& text : bold) {
    std::string word = Trimmed(RoffShown(text));
    while (!word.empty() && std::string_view(".,;:\"").find(word.back()) != std::string_view::npos) word.pop_back();
    bool ascii = std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!word.empty() && ascii && word.find(' ') == std::string::npos) words.push_back(word);
  }
  return words;
}

TEST(JapaneseManPages, SetInEachSectionWhatTheEnglishSectionSetsInBold) {
  // A name that a section of an English page sets in bold (a file, a command,
  // a switch, a section referred to) stands in the same section of its
  // Japanese page, so that a paragraph added to the English page is not left
  // out of its translation.
  std::size_t checked = 0;
  for (const std::string& page : kManPages) {
    std::map<std::string, std::string> english = ManParts(ReadSource("docs/" + page + ".1"));
    std::map<std::string, std::string> japanese = ManParts(JapanesePage(page));
    for (const auto& [name, text] : english) {
      auto japaneseName = kJapaneseSections.find(name);
      ASSERT_NE(japaneseName, kJapaneseSections.end()) << page << ".1: no Japanese name for \"" << name << "\"";
      const std::string shown = PageShown(japanese[japaneseName->second]);
      for (const std::string& word : BoldWords(text)) {
        ++checked;
        // A section referred to by its name is referred to by its Japanese name.
        auto section = kJapaneseSections.find(word);
        std::string wanted = word;
        if (section != kJapaneseSections.end()) {
          wanted = RoffShown(section->second);
          wanted.erase(std::remove(wanted.begin(), wanted.end(), '"'), wanted.end());
        }
        EXPECT_NE(shown.find(wanted), std::string::npos)
            << "docs/ja/" << page << ".1: " << japaneseName->second << " does not write " << wanted << ", which "
            << name << " of docs/" << page << ".1 sets in bold";
      }
    }
  }
  EXPECT_GE(checked, 300u) << "the bold words of the English pages were not found";
  // The extraction, on the forms the pages use.
  EXPECT_EQ(BoldWords(".B ids.pln\n.BR files01.bak ),\n.RB ( MIRUNPRB.$P1 ,\n.BI files nn .$$$\\fR,\\fP\n"
                      ".IB dir FILE\n.B \"stat \\-c %s\"\nthe \\fB\\-\\-quiet\\fP and \\fB+a\\fR.\n"
                      ".\\\" .B comment\n.B \\[u30D5]\n"),
            (std::vector<std::string>{"ids.pln", "files01.bak", "MIRUNPRB.$P1", "files", ".$$$", "FILE", "--quiet",
                                      "+a"}));
}

TEST(JapaneseManPages, JoinJapaneseLinesWithoutAStrayBlank) {
  for (const std::string& page : kManPages) {
    for (const std::string& place : StrayBlanks(JapanesePage(page))) {
      ADD_FAILURE() << "docs/ja/" << page << ".1, " << place
                    << "\n  groff puts a blank at this line end; end the line with \\c";
    }
  }
  // The check itself, on the cases it knows.
  EXPECT_EQ(StrayBlanks("一文目。\n二文目。\n").size(), 1u);
  EXPECT_EQ(StrayBlanks("一文目。\\c\n二文目\n.B IDS.BBS\nがない\n").size(), 0u);
  EXPECT_EQ(StrayBlanks("ファイル\n.B IDS.BBS\n（読み取り専用）\n").size(), 1u);
  EXPECT_EQ(StrayBlanks(".TP\n.B 0\n正常終了。\n.EX\nあ。\nい\n.EE\n").size(), 0u);
}

TEST(JapaneseManPages, DescribeBothConsoleModesInTheirNotes) {
  for (const std::string& page : kManPages) {
    const std::string japanese = JapanesePage(page);
    std::string notes = PageShown(ManSection(japanese, "注意"));
    for (const char* words : {"CP932 モード", "UTF-8 モード", "MIRUN_CONSOLE", "LC_ALL", "インストールされていない",
                              "CR LF", "標準エラー出力"}) {
      EXPECT_NE(notes.find(words), std::string::npos) << "docs/ja/" << page << ".1: 注意 does not say " << words;
    }
    EXPECT_NE(ManSection(japanese, "診断").find("標準エラー出力"), std::string::npos) << page;
    // The header, as the build configures it, and the Japanese line breaks.
    std::string title = page;
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(japanese.find("\n.TH " + title + " 1 \"\" \"mirun-maint @PROJECT_VERSION@\" "), std::string::npos)
        << "docs/ja/" << page << ".1 has no header with the version";
    EXPECT_NE(japanese.find("\n.if \\n(.g .mso ja.tmac\n"), std::string::npos)
        << "docs/ja/" << page << ".1 does not load ja.tmac, which lets groff break Japanese lines";
    EXPECT_EQ(japanese.rfind("'\\\" -*- coding: UTF-8 -*-\n", 0), 0u)
        << "docs/ja/" << page << ".1 does not begin with its coding line";
    EXPECT_TRUE(ValidUtf8(japanese)) << "docs/ja/" << page << ".1 is not UTF-8";
  }
}

// Runs the examples of an entrylist page (its section `examples`) on a
// sample host, in both locales.
void CheckEntrylistExample(const std::string& file, const std::string& examples) {
  std::vector<std::string> example = ExampleLines(ManSection(ReadSource(file), examples));
  ASSERT_FALSE(example.empty()) << file << " has no example";
  ScratchDir scratch;
  fs::path host = MakeSampleHost(scratch);
  // The page's host is /srv/bbs; the pager shows the text as it is.
  std::string script = "set -e\nless() { cat \"$@\"; }\n";
  for (const std::string& line : example) script += Replaced(line, "/srv/bbs", host.string()) + "\n";
  WriteFile(scratch / "example.sh", script);
  for (const std::string& locale : kLocales) {
    ShellRun run = RunShell(scratch, scratch / "example.sh", {locale}, scratch.path());
    EXPECT_EQ(run.status, 0) << locale << "\n" << script << run.errors;
    EXPECT_TRUE(ValidUtf8(run.output)) << locale << ": what the example shows is no UTF-8 text";
    EXPECT_EQ(run.output.find('\r'), std::string::npos) << locale << ": CR LF on a UTF-8 terminal";
    for (const char* shown : {"ENTRY LIST ", "o : エントリーされ、レベルが満たされおり、利用可能", " Level : "}) {
      EXPECT_NE(run.output.find(shown), std::string::npos) << locale << ": the example does not show " << shown;
    }
  }
}

TEST(Docs, EntrylistExampleWorksInBothConsoleModes) { CheckEntrylistExample("docs/entrylist.1", "EXAMPLES"); }

TEST(JapaneseManPages, EntrylistExampleWorksInBothConsoleModes) {
  CheckEntrylistExample("docs/ja/entrylist.1", "例");
}


// The fenced block of a README whose first line begins with `first`.
std::string ReadmeBlock(const std::string& readmeFile, const std::string& first) {
  const std::string readme = ReadSource(readmeFile);
  std::size_t at = readme.find("```sh\n" + first);
  if (at == std::string::npos) return "";
  at += 6;
  return readme.substr(at, readme.find("```", at) - at);
}

// Runs the env file and the wrapper of a README on a sample host.
void CheckEnvFileAndWrapper(const std::string& readme) {
  std::string envFile = ReadmeBlock(readme, "# /etc/default/mirun-maint");
  std::string wrapper = ReadmeBlock(readme, "#!/bin/sh");
  ASSERT_FALSE(envFile.empty()) << readme << " has no env file /etc/default/mirun-maint";
  ASSERT_NE(wrapper.find("/etc/default/mirun-maint"), std::string::npos) << readme << " has no wrapper";
  ScratchDir scratch;
  fs::path host = MakeSampleHost(scratch);
  WriteFile(scratch / "mirun-maint", Replaced(envFile, "/srv/bbs", host.string()));
  WriteFile(scratch / "bbs-wrapper", Replaced(wrapper, "/etc/default/mirun-maint", (scratch / "mirun-maint").string()));
  fs::create_directory(scratch / "elsewhere");
  // From another directory: the wrapper finds the host, its configuration
  // (given with backslashes) and its user file.
  for (const std::string& locale : kLocales) {
    ShellRun listed = RunShell(scratch, scratch / "bbs-wrapper", {locale, "MIRUN_CONSOLE=UTF-8"}, scratch / "elsewhere",
                               "entrylist -B");
    EXPECT_EQ(listed.status, 0) << listed.output << listed.errors;
    EXPECT_NE(listed.output.find(" Level : "), std::string::npos) << listed.output << listed.errors;
    ShellRun audited = RunShell(scratch, scratch / "bbs-wrapper", {locale, "MIRUN_CONSOLE=UTF-8"}, scratch / "elsewhere",
                                "filemaint --check --quiet");
    EXPECT_EQ(audited.status, 1) << audited.output << audited.errors;
    EXPECT_NE(audited.output.find("01 0003 C:\\BBS\\F01\\FILE0003.BIN "), std::string::npos) << audited.output;
  }
}

TEST(Docs, ReadmeEnvFileAndWrapperRunTheProgramsOnAHost) { CheckEnvFileAndWrapper("README.md"); }

TEST(JapaneseReadme, EnvFileAndWrapperRunTheProgramsOnAHost) { CheckEnvFileAndWrapper("README.ja.md"); }

}  // namespace
