#include "tests/review/review_fixture.h"

#include <cstdint>
#include <cstdio>

#include "tools/lha_builder.h"

namespace review_test {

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
  LhaMember member;
  member.level = 0;
  member.method = "-lh0-";
  member.name = "README.TXT";
  member.data = {'h', 'e', 'l', 'l', 'o'};
  member.stamp = DosStamp(1995, 4, 1, 9, 1, 0);
  return ArchiveBytes({member});
}

std::string TextAnalysis() {
  std::string out = "\nText or unknown.\n<First 80bytes>" + std::string(34, ' ') + "Character\n" +
                    kDumpRule;
  for (std::size_t row = 0; row < kTextData.size(); row += 16) {
    std::string hex;
    std::string chars;
    for (std::size_t j = 0; j < 16; ++j) {
      if (row + j < kTextData.size()) {
        // Without the unsigned type a byte of 80h or more could be negative and would pass as a
        // control character below.
        auto b = static_cast<std::uint8_t>(kTextData[row + j]);
        hex += Hex(b) + " ";
        chars += b < 0x20 ? '.' : static_cast<char>(b);
      } else {
        // Blanks keep the character column at 48: the 14 bytes of kTextData fill 42 columns and
        // two gaps add 6.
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

std::string ReviewSession(std::string_view review) {
  return Session(std::string(kBoardAsk) + std::string(review));
}

std::string DataName(long n, std::string_view directory) {
  return std::string(directory) + StoredDataName(n);
}

std::string EntryLine(long i, std::string_view nameUtf8, std::string_view shown,
                      std::string_view directory) {
  std::size_t length = ToSjis(nameUtf8).size();
  std::string line = Number4(i) + " " + std::string(shown.empty() ? nameUtf8 : shown);
  // The test also keeps the unsigned subtraction from wrapping. ゲーム.LZH is 10 bytes in Shift-JIS
  // and gets 3 blanks; a name of 13 or more runs straight into the path.
  if (length < 13) line += std::string(13 - length, ' ');
  return line + DataName(i, directory);
}

RunResult ReviewHost::Review(std::string_view answers, const std::vector<std::string>& args,
                             const std::map<std::string, std::optional<std::string>>& env,
                             std::string_view errors) const {
  return Run("3\n1\n" + std::string(answers) + "0\n", args, env, errors);
}

Bytes DeletedEntries(long count) {
  const FileEntry deleted = Entry("!", 1);
  Bytes list;
  list.reserve(static_cast<std::size_t>(count) * kFileEntrySize);
  for (long i = 0; i < count; ++i) list.insert(list.end(), deleted.bytes.begin(), deleted.bytes.end());
  return list;
}

Bytes MarkedDeleted(Bytes list, const std::vector<long>& numbers) {
  for (long n : numbers) {
    // Record numbers start at 1, so record 5 begins after four whole entries. A number beyond the
    // list makes at() throw.
    std::size_t at = static_cast<std::size_t>(n - 1) * kFileEntrySize;
    // The length byte becomes 1 and only the first character is replaced; the old name's remaining
    // bytes stay and take part in the comparison.
    list.at(at + kFileName) = 1;
    list.at(at + kFileName + 1) = '!';
  }
  return list;
}

}  // namespace review_test
