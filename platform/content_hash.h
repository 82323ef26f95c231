// The content of a file as a plan knows it: its size and a 64-bit hash of its
// bytes (XXH3-64), so that a step and its recovery can tell the file they read
// or wrote from any other that stands under the same name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/dos_file.h"

struct FileContent {
  std::int64_t size = -1;  // -1: not known
  std::uint64_t hash = 0;
  bool Known() const { return size >= 0; }
  bool operator==(const FileContent&) const = default;
};

// The content of bytes held in memory.
FileContent ContentOfBytes(std::span<const std::uint8_t> bytes);
// The content of bytes with `region` laid over them at `offset` (the file a
// write leaves; bytes beyond the old end are added).
FileContent ContentWithRegion(std::span<const std::uint8_t> bytes, std::int64_t offset,
                              std::span<const std::uint8_t> region);
// The content of an open file from its first byte to its end, read in blocks
// (the file's position does not move): 0 or the DOS code of a failed read.
int ContentOfFile(DosFile& file, FileContent& content);
// The same with `region` laid over the file's bytes at `offset`.
int ContentOfFileWithRegion(DosFile& file, std::int64_t offset, std::span<const std::uint8_t> region,
                            FileContent& content);

// A content taken in pieces, as the bytes pass.
struct ContentStreamState;
struct ContentStream {
  ContentStreamState* state = nullptr;
  ContentStream();
  ~ContentStream();
  ContentStream(const ContentStream&) = delete;
  ContentStream& operator=(const ContentStream&) = delete;
};
void AddContent(ContentStream& stream, std::span<const std::uint8_t> bytes);
// The content of the bytes added so far.
FileContent StreamedContent(const ContentStream& stream);

// "size=810,xxh3=0123456789abcdef", as plans and messages show a content.
std::string ContentText(const FileContent& content);
