// The include layers of the product's sources. From the bottom: platform (the
// DOS services over Linux) and records (the record byte maps), which need
// nothing else; hostcfg (the configuration load); filemaint/inspect (the file
// readers, which need no configuration); the programs filemaint and
// usertools, which never include each other; tools, which build host trees
// from the records and include no program. Each quoted include of a source
// in one of these folders must name a header of a folder below it or of its
// own; the build gives each library the include path of those folders only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef MIRUN_SOURCE_DIR
#error "MIRUN_SOURCE_DIR must name the source tree"
#endif

namespace fs = std::filesystem;

namespace {

// Each folder of the product and the folders its sources may include.
const std::map<std::string, std::vector<std::string>, std::less<>> kLayers = {
    {"platform", {"platform"}},
    {"records", {"records"}},
    {"hostcfg", {"platform", "records", "hostcfg"}},
    {"filemaint/inspect", {"platform", "records", "filemaint/inspect"}},
    {"filemaint", {"platform", "records", "hostcfg", "filemaint/inspect", "filemaint"}},
    {"usertools", {"platform", "records", "hostcfg", "usertools"}},
    {"tools", {"platform", "records", "hostcfg", "tools"}},
};

// The folder of the layers that a path ("filemaint/inspect/dump.h") lies in,
// the deepest one; empty when it lies in none.
std::string FolderOf(std::string_view path) {
  std::string folder;
  for (const auto& [name, allowed] : kLayers) {
    if (path.size() > name.size() && path.starts_with(name) && path[name.size()] == '/' &&
        name.size() > folder.size()) {
      folder = name;
    }
  }
  return folder;
}

// What a source's include goes against, or empty when it keeps the layers.
std::string Fault(std::string_view source, std::string_view included) {
  std::string from = FolderOf(source);
  std::string to = FolderOf(included);
  if (to.empty()) return "names no folder of the layers";
  const std::vector<std::string>& allowed = kLayers.at(from);
  if (std::find(allowed.begin(), allowed.end(), to) != allowed.end()) return {};
  return from + " may not include " + to;
}

// "file:line: #include "x": why" for each include of `text` (the source
// `source`, relative to the tree) that goes against the layers; `seen`
// counts the includes read.
std::vector<std::string> Faults(const std::string& source, const std::string& text, std::size_t* seen = nullptr) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]*)")re");
  std::vector<std::string> faults;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::smatch match;
    if (!std::regex_search(line, match, kInclude)) continue;
    if (seen != nullptr) ++*seen;
    std::string why = Fault(source, match[1].str());
    if (!why.empty()) {
      faults.push_back(source + ":" + std::to_string(number) + ": #include \"" + match[1].str() + "\": " + why);
    }
  }
  return faults;
}

fs::path TreeChecked() {
  const char* tree = std::getenv("MIRUN_LAYER_TREE");
  return tree != nullptr && *tree != '\0' ? fs::path(tree) : fs::path(MIRUN_SOURCE_DIR);
}

bool IsSource(const fs::path& path) {
  return path.extension() == ".cpp" || path.extension() == ".h" || path.extension() == ".c";
}

TEST(IncludeLayers, TheProductsSourcesKeepThem) {
  const fs::path tree = TreeChecked();
  std::vector<std::string> faults;
  std::size_t sources = 0;
  std::size_t includes = 0;
  for (const auto& [folder, allowed] : kLayers) {
    if (!fs::is_directory(tree / folder)) {
      ADD_FAILURE() << "no folder " << (tree / folder);
      continue;
    }
    for (const auto& entry : fs::recursive_directory_iterator(tree / folder)) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      std::string source = fs::relative(entry.path(), tree).generic_string();
      if (FolderOf(source) != folder) continue;  // a deeper folder's, checked under its own
      std::ifstream in(entry.path(), std::ios::binary);
      ASSERT_TRUE(in) << "cannot read " << entry.path();
      std::stringstream text;
      text << in.rdbuf();
      ++sources;
      for (std::string& fault : Faults(source, text.str(), &includes)) faults.push_back(std::move(fault));
    }
  }
  EXPECT_GT(sources, 100u) << "the sources of " << tree << " were not found";
  EXPECT_GT(includes, sources);
  std::string listed;
  for (const std::string& fault : faults) listed += fault + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " includes against the layers in " << tree << ":\n" << listed;
}

// The rule itself, on includes that keep it and on each kind that breaks it.
TEST(IncludeLayers, RuleTable) {
  struct Case {
    const char* source;
    const char* included;
    bool keeps;
  };
  const Case cases[] = {
      {"platform/dos_file.cpp", "platform/dos_names.h", true},
      {"platform/dos_file.cpp", "hostcfg/host_config.h", false},
      {"platform/dos_file.cpp", "records/file_entry.h", false},
      {"records/file_entry.h", "records/byte_fields.h", true},
      {"records/file_entry.h", "platform/sjis.h", false},
      {"hostcfg/host_config.cpp", "records/config_records.h", true},
      {"hostcfg/host_config.cpp", "filemaint/state.h", false},
      {"filemaint/inspect/lha_reader.cpp", "records/byte_fields.h", true},
      {"filemaint/inspect/lha_reader.cpp", "hostcfg/host_config.h", false},
      {"filemaint/inspect/dump.cpp", "filemaint/state.h", false},
      {"filemaint/review.cpp", "filemaint/inspect/analyse.h", true},
      {"filemaint/review.cpp", "hostcfg/host_config.h", true},
      {"filemaint/review.cpp", "usertools/user_file.h", false},
      {"usertools/entryinst.cpp", "filemaint/file_list.h", false},
      {"usertools/entryinst.cpp", "filemaint/inspect/analyse.h", false},
      {"usertools/entryinst.cpp", "records/user_record.h", true},
      {"tools/host_writer.h", "records/user_record.h", true},
      {"tools/host_writer.h", "usertools/user_file.h", false},
      {"tools/make_sample_host.cpp", "filemaint/file_list.h", false},
      {"tools/make_sample_host.cpp", "platform/number_text.h", true},
      {"platform/sjis.cpp", "sjis.h", false},
      {"platform/sjis.cpp", "tests/support/test_support.h", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> faults = Faults(c.source, std::string("#include \"") + c.included + "\"\n");
    EXPECT_EQ(faults.empty(), c.keeps) << c.source << " including " << c.included;
  }
  // Spacing in the directive is no way around it; an angle include is no
  // header of the tree.
  EXPECT_EQ(Faults("platform/a.cpp", "  #  include \"hostcfg/host_config.h\"\n").size(), 1u);
  EXPECT_TRUE(Faults("platform/a.cpp", "#include <hostcfg/host_config.h>\n").empty());
  EXPECT_EQ(Faults("platform/a.cpp", "int x;\n#include \"platform/b.h\"\n#include \"hostcfg/c.h\"\n"),
            (std::vector<std::string>{"platform/a.cpp:3: #include \"hostcfg/c.h\": platform may not include hostcfg"}));
}

}  // namespace
