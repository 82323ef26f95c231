// Makes the host that tests/bench/bench_entryinst.sh times entryinst on:
//   bench_entryinst DIR USERS
// 99 boards, 30 file boards and 10 DBSO boards; every other board has a list
// file (ENTRY.LST and EXCEPT.LST in turn) naming every third or fifth user;
// IDS.BBS holds USERS users.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/host_writer.h"

namespace {

namespace fs = std::filesystem;

// The lists and IDS.BBS both take their names from here, so a listed name matches a user's id
// exactly; number 42 gives "U0000042". Names keep eight characters up to 9999999 and grow beyond
// that, still within the buffer.
std::string UserName(long i) {
  char text[24];
  std::snprintf(text, sizeof text, "U%07ld", i);
  return text;
}

// Writes the board's directory and, for every other board, its list file.
void WriteBoardDirectory(const fs::path& host, const std::string& directory, int serial, long users) {
  // The directory is made before the early return, so a board without a list still has one, and
  // callers can put further files in it.
  fs::path dir = host / directory;
  fs::create_directories(dir);
  if (serial % 2 == 1) return;
  // Only even serials get this far: multiples of 4 get ENTRY.LST, the others EXCEPT.LST. Serial 2
  // excludes users 1, 6, 11 and so on; serial 4 admits users 1, 4, 7 and so on.
  bool inclusion = serial % 4 == 0;
  long step = inclusion ? 3 : 5;
  std::string list;
  for (long i = 1; i <= users; i += step) list += UserName(i) + "\r\n";
  WriteTextToFile(dir / (inclusion ? "ENTRY.LST" : "EXCEPT.LST"), list);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_entryinst DIR USERS\n");
    return 2;
  }
  fs::path host = argv[1];
  long users = std::atol(argv[2]);
  fs::create_directories(host);
  WriteBytesToFile(host / "define.cfg", DefineBytes(8, 0));
  WriteBytesToFile(host / "channel.cfg", ChannelBytes());
  // Runs on through all three kinds of board, so the alternation does not restart: boards 1 to 99
  // take serials 1 to 99, file boards 100 to 129 and DBSO boards 130 to 139.
  int serial = 0;
  Bytes boards;
  for (int k = 0; k <= 99; ++k) {
    std::string directory = "B" + TwoDigits(k);
    Append(boards, BoardBytes("Board " + TwoDigits(k), static_cast<std::int16_t>(k % 7), 9, directory + "\\"));
    // Board 0 is an extra record before the 99 counted boards. The fixed odd serial gives it no
    // list and leaves the counter alone, so board 1 still starts at serial 1.
    WriteBoardDirectory(host, directory, k == 0 ? 1 : ++serial, users);
  }
  WriteBytesToFile(host / "boards.cfg", boards);
  Bytes fileBoards;
  for (int k = 1; k <= 30; ++k) {
    std::string directory = "F" + TwoDigits(k);
    Append(fileBoards, BoardBytes("File board " + TwoDigits(k), static_cast<std::int16_t>(k % 5), 9,
                                  directory + "\\"));
    WriteBoardDirectory(host, directory, ++serial, users);
  }
  WriteBytesToFile(host / "fboards.cfg", fileBoards);
  Bytes dbso;
  for (int k = 1; k <= 10; ++k) {
    std::string directory = "D" + TwoDigits(k);
    Append(dbso, DbsoBytes("Dbso board " + TwoDigits(k), static_cast<std::int16_t>(k % 4), 9, directory + "\\"));
    WriteBoardDirectory(host, directory, ++serial, users);
    // Must follow WriteBoardDirectory, which creates the directory this file goes into.
    WriteBytesToFile(host / directory / ("DBSO" + TwoDigits(k) + ".CFG"), Bytes(kDbsoEntrySize * 4, 0));
  }
  WriteBytesToFile(host / "dbso.cfg", dbso);

  Bytes file;
  file.reserve(static_cast<std::size_t>(users) * kUserRecordSize);
  for (long i = 1; i <= users; ++i) {
    UserFields fields;
    fields.id = UserName(i);
    fields.level = static_cast<std::uint8_t>(i % 6);
    // Spreads the users evenly over boards 0 to 99, while the level cycles through 0 to 5: user
    // 250 gets board 50 and level 4.
    fields.boards = {static_cast<int>(i % 100)};
    UserRecord record = MakeUser(fields, static_cast<unsigned>(i));
    file.insert(file.end(), record.bytes.begin(), record.bytes.end());
  }
  WriteBytesToFile(host / "IDS.BBS", file);
  return 0;
}
