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

// The anchor that a Markdown renderer gives a heading: lower case, blanks as
// "-", punctuation dropped, letters beyond ASCII kept.
std::string Anchor(std::string_view heading) {
  std::string anchor;
  for (char c : heading) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x80 || std::isalnum(b) || c == '-' || c == '_') {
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

// The lines of the example blocks (.EX to .EE) of a section, with the escapes
// that the pages use in them turned into what a reader types.
std::vector<std::string> ExampleLines(const std::string& section) {
  static const std::vector<std::pair<std::string, std::string>> kEscapes = {
      {"\\(aq", "'"}, {"\\(rs", "\\"}, {"\\-", "-"}, {"\\e", "\\"}, {"\\&", ""}};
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
      for (const auto& [escape, text] : kEscapes) {
        for (std::size_t at = line.find(escape); at != std::string::npos; at = line.find(escape, at + text.size())) {
          line.replace(at, escape.size(), text);
        }
      }
      lines.push_back(line);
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
  for (const char* directory : {"platform", "hostcfg", "filemaint", "filemaint/inspect", "usertools"}) {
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
  RunOptions options;
  options.args = {host.string()};
  RunResult made = RunProgram("make_sample_host", options);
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

TEST(Docs, DeveloperMaterialLivesInTheDevelopersGuide) {
  const std::string readme = ReadSource("README.md");
  const std::string guide = ReadSource("docs/DEVELOPING.md");
  // What only who builds or changes the programs needs.
  for (const char* marker : {"MIRUN_SANITIZE", "MIRUN_STATIC_CXX_RUNTIME", "MIRUN_BENCHMARKS", "tests/bench/",
                             "bench_run", "run_fuzz.sh", "fault_shim", "LD_PRELOAD", "MIRUN STEP PLAN",
                             "FNV-1a", "sjis_literal.sh", "check_package.sh", "per 1,000 users"}) {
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
  for (const char* directory : {"`platform/`", "`hostcfg/`", "`filemaint/`", "`filemaint/inspect/`",
                                "`usertools/`", "`tools/`", "`tests/`", "`docs/`", "`.ci/run`"}) {
    names.push_back(directory);
  }
  for (const std::string& name : names) {
    EXPECT_NE(guide.find(name), std::string::npos) << "docs/DEVELOPING.md does not name " << name;
  }
}

TEST(Docs, LinksLeadToFilesAndSectionsThatExist) {
  for (const fs::path& document : {fs::path("README.md"), fs::path("docs/DEVELOPING.md")}) {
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

TEST(Docs, ReadmeGlossesEveryJapaneseTextTheProgramsPrint) {
  const std::string readme = ReadSource("README.md");
  std::vector<SourceText> texts = ProgramTexts();
  // The sources hold some fifty such texts: far fewer means that they were
  // not found, not that they are glossed.
  ASSERT_GE(texts.size(), 50u) << "the console texts of the sources were not found";
  for (const SourceText& text : texts) {
    std::string shown = Trimmed(text.bytes);
    EXPECT_NE(readme.find(shown), std::string::npos)
        << "README.md does not show the text \"" << shown << "\" (" << text.file << ":" << text.line << ")";
  }
  // The English texts that a sysop meets, which the sources hold as they are.
  std::string sources;
  for (const std::string& file : ProgramSources(true)) sources += ReadSource(file);
  for (const char* text : {"Number too large: ", "Wait...", "LHA Packed file.", "*.EXE File.", "*.COM File.",
                           "Text or unknown.", "<First 80bytes>", " (File mode)...", " Level : ", "ENTRY LIST ",
                           "Runtime error "}) {
    EXPECT_NE(sources.find(text), std::string::npos) << "the sources no longer write \"" << text << "\"";
    EXPECT_NE(readme.find(Trimmed(text)), std::string::npos) << "README.md does not show \"" << text << "\"";
  }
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

TEST(Docs, EntrylistExampleWorksInBothConsoleModes) {
  std::vector<std::string> example = ExampleLines(ManSection(ReadSource("docs/entrylist.1"), "EXAMPLES"));
  ASSERT_FALSE(example.empty()) << "entrylist.1 has no example";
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

// The README's fenced block whose first line begins with `first`.
std::string ReadmeBlock(const std::string& first) {
  const std::string readme = ReadSource("README.md");
  std::size_t at = readme.find("```sh\n" + first);
  if (at == std::string::npos) return "";
  at += 6;
  return readme.substr(at, readme.find("```", at) - at);
}

TEST(Docs, ReadmeEnvFileAndWrapperRunTheProgramsOnAHost) {
  std::string envFile = ReadmeBlock("# /etc/default/mirun-maint");
  std::string wrapper = ReadmeBlock("#!/bin/sh");
  ASSERT_FALSE(envFile.empty()) << "README.md has no env file /etc/default/mirun-maint";
  ASSERT_NE(wrapper.find("/etc/default/mirun-maint"), std::string::npos) << "README.md has no wrapper";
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

}  // namespace
