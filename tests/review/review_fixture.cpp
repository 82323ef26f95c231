#include "tests/review/review_fixture.h"

#include <cstdint>

#include "hostcfg/byte_fields.h"

namespace review_test {

std::string Number4(long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%04ld", n);
  return text;
}

namespace {

std::string Hex(std::uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

const std::string kDumpRule = std::string(47, '-') + " " + std::string(16, '-') + "\n";
const std::string kListingRule = "--------------  --------  -------- -------- --------\n";

}  // namespace

Bytes TinyArchive() {
  Bytes bytes(40, 0);
  const std::string name = "README.TXT";
  bytes[0] = 22 + static_cast<std::uint8_t>(name.size());  // header size after its first 2 bytes
  const std::string method = "-lh0-";
  for (std::size_t i = 0; i < method.size(); ++i) bytes[2 + i] = static_cast<std::uint8_t>(method[i]);
  StoreU32(bytes, 7, 5);                                    // packed size
  StoreU32(bytes, 11, 5);                                   // original size
  StoreU32(bytes, 15, 0x1E81u << 16 | 0x4820u);             // 95-04-01 09:01:00
  bytes[19] = 0x20;                                         // attribute
  bytes[20] = 0;                                            // level
  bytes[21] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) bytes[22 + i] = static_cast<std::uint8_t>(name[i]);
  StoreU16(bytes, 32, 0x1234);                              // CRC
  const std::string data = "hello";
  for (std::size_t i = 0; i < data.size(); ++i) bytes[34 + i] = static_cast<std::uint8_t>(data[i]);
  bytes[39] = 0;                                            // end marker
  return bytes;
}

std::string TextAnalysis() {
  std::string out = "\nText or unknown.\n<First 80bytes>" + std::string(34, ' ') + "Character\n" +
                    kDumpRule;
  for (std::size_t row = 0; row < kTextData.size(); row += 16) {
    std::string hex;
    std::string chars;
    for (std::size_t j = 0; j < 16; ++j) {
      if (row + j < kTextData.size()) {
        auto b = static_cast<std::uint8_t>(kTextData[row + j]);
        hex += Hex(b) + " ";
        chars += b < 0x20 ? '.' : static_cast<char>(b);
      } else {
        hex += "   ";
      }
    }
    out += hex + chars + "\n";
  }
  return out + kDumpRule;
}

std::string ArchiveAnalysis() {
  return "\nLHA Packed file.\n  Name          Original    Packed  Date     Time\n" + kListingRule +
         "README.TXT     " + "        5" + "         5" + " 95-04-01 09:01:00 \n" + kListingRule;
}

std::string Session(std::string_view review) {
  std::string text(kBanner);
  text += "\n";
  text += kMenu;
  text += "\n";
  text += kBoardAsk;
  text += review;
  text += "\n";
  text += kMenu;
  text += "\n";
  return Console(text);
}

std::string DataName(long n, std::string_view directory) {
  return std::string(directory) + "FILE" + Number4(n) + ".BIN";
}

std::string EntryLine(long i, std::string_view nameUtf8, std::string_view shown,
                      std::string_view directory) {
  std::size_t length = ToSjis(nameUtf8).size();
  std::string line = Number4(i) + " " + std::string(shown.empty() ? nameUtf8 : shown);
  if (length < 13) line += std::string(13 - length, ' ');
  return line + DataName(i, directory);
}

void ReviewHost::SetUp() {
  fs::create_directories(host);
  fs::create_directories(board / "MESS");
  WriteBytesToFile(host / "define.cfg", DefineBytes(8, 0));
  WriteBytesToFile(host / "channel.cfg", ChannelBytes());
  WriteBytesToFile(host / "boards.cfg", BoardBytes("MAIN", 0, 0, ""));
  WriteBoards({{"Files", "F01\\", "FILES    "}});
}

void ReviewHost::WriteBoards(const std::vector<BoardFields>& boards) {
  Bytes bytes;
  for (const BoardFields& b : boards) Append(bytes, BoardBytes(b.title, 0, 0, b.directory, b.shortName));
  WriteBytesToFile(host / "fboards.cfg", bytes);
}

void ReviewHost::WriteList(const Bytes& bytes, int boardNumber) {
  char name[16];
  std::snprintf(name, sizeof name, "files%02d.bbs", boardNumber);
  WriteBytesToFile(work / name, bytes);
}

Bytes ReviewHost::ReadList(int boardNumber) const {
  char name[16];
  std::snprintf(name, sizeof name, "files%02d.bbs", boardNumber);
  return ReadBytesFromFile(work / name);
}

fs::path ReviewHost::DataPath(long n) const { return board / ("FILE" + Number4(n) + ".BIN"); }

fs::path ReviewHost::DescriptionPath(long n) const {
  return board / "MESS" / ("MESS" + Number4(n) + ".TXT");
}

void ReviewHost::PutData(long n, std::string_view content) const {
  WriteTextToFile(DataPath(n), content);
}

void ReviewHost::PutData(long n, const Bytes& content) const {
  WriteBytesToFile(DataPath(n), content);
}

void ReviewHost::PutDescription(long n) const {
  WriteTextToFile(DescriptionPath(n), "description " + Number4(n) + "\r\n");
}

RunResult ReviewHost::Run(const RunOptions& options) const {
  RunOptions run = options;
  run.cwd = work;
  run.env.emplace("BBSMES", host.string() + "/");
  run.env.emplace("BBSTXT", host.string() + "/");
  RunResult result = RunProgram("filemaint", run);
  EXPECT_EQ(result.errors, "");  // nothing ever goes to standard error
  EXPECT_EQ(result.signal, 0);
  return result;
}

RunResult ReviewHost::Review(std::string_view answers, const std::vector<std::string>& args,
                             const std::map<std::string, std::optional<std::string>>& env) const {
  RunOptions options;
  options.args = args;
  options.env = env;
  options.input = "3\n1\n" + std::string(answers) + "0\n";
  return Run(options);
}

Bytes MarkedDeleted(Bytes list, const std::vector<long>& numbers) {
  for (long n : numbers) {
    std::size_t at = static_cast<std::size_t>(n - 1) * kFileEntrySize;
    list.at(at + kFileName) = 1;
    list.at(at + kFileName + 1) = '!';
  }
  return list;
}

FileEntry Entry(std::string_view nameSjis, std::int32_t size, unsigned seed) {
  FileEntryFields fields;
  fields.fileName = std::string(nameSjis);
  fields.info = "USER01";
  fields.size = size;
  return MakeFileEntry(fields, seed);
}

}  // namespace review_test
