#include "platform/content_hash.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

constexpr std::size_t kHashBlock = 64 * 1024;

// A streaming hash over the file's bytes with a region laid over them.
struct RegionHasher {
  XXH3_state_t state;
  std::int64_t at = 0;  // bytes hashed so far
  std::int64_t offset = 0;
  std::span<const std::uint8_t> region;

  RegionHasher(std::int64_t regionOffset, std::span<const std::uint8_t> regionBytes)
      : offset(regionOffset), region(regionBytes) {
    XXH3_64bits_reset(&state);
  }
  // The next bytes of the file, `region` taking the place of those it covers.
  void Add(const std::uint8_t* bytes, std::size_t n) {
    std::int64_t end = at + static_cast<std::int64_t>(n);
    std::int64_t regionEnd = offset + static_cast<std::int64_t>(region.size());
    while (at < end) {
      if (at >= offset && at < regionEnd) {
        std::int64_t take = std::min(end, regionEnd) - at;
        XXH3_64bits_update(&state, region.data() + (at - offset), static_cast<std::size_t>(take));
        bytes += take;
        at += take;
      } else {
        std::int64_t stop = at < offset ? std::min(end, offset) : end;
        XXH3_64bits_update(&state, bytes, static_cast<std::size_t>(stop - at));
        bytes += stop - at;
        at = stop;
      }
    }
  }
  // The region's bytes beyond the file's end, then the content.
  FileContent Finish() {
    std::int64_t regionEnd = offset + static_cast<std::int64_t>(region.size());
    if (!region.empty() && regionEnd > at && offset <= at) {
      XXH3_64bits_update(&state, region.data() + (at - offset), static_cast<std::size_t>(regionEnd - at));
      at = regionEnd;
    }
    return {at, XXH3_64bits_digest(&state)};
  }
};

}  // namespace

FileContent ContentOfBytes(std::span<const std::uint8_t> bytes) {
  return {static_cast<std::int64_t>(bytes.size()), XXH3_64bits(bytes.data(), bytes.size())};
}

FileContent ContentWithRegion(std::span<const std::uint8_t> bytes, std::int64_t offset,
                              std::span<const std::uint8_t> region) {
  if (offset > static_cast<std::int64_t>(bytes.size())) {
    // A hole up to the region reads as zero bytes.
    std::vector<std::uint8_t> filled(bytes.begin(), bytes.end());
    filled.resize(static_cast<std::size_t>(offset), 0);
    return ContentWithRegion(filled, offset, region);
  }
  RegionHasher hasher(offset, region);
  hasher.Add(bytes.data(), bytes.size());
  return hasher.Finish();
}

int ContentOfFileWithRegion(DosFile& file, std::int64_t offset, std::span<const std::uint8_t> region,
                            FileContent& content) {
  RegionHasher hasher(offset, region);
  std::vector<std::uint8_t> block(kHashBlock);
  for (;;) {
    std::size_t got = 0;
    if (int error = ReadBytesAt(file, hasher.at, block.data(), block.size(), got); error != 0) return error;
    if (got == 0) break;
    hasher.Add(block.data(), got);
  }
  if (offset > hasher.at) {
    // A hole up to the region reads as zero bytes.
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>(offset - hasher.at), 0);
    hasher.Add(zeros.data(), zeros.size());
  }
  content = hasher.Finish();
  return 0;
}

int ContentOfFile(DosFile& file, FileContent& content) { return ContentOfFileWithRegion(file, 0, {}, content); }

struct ContentStreamState {
  XXH3_state_t hash;
  std::int64_t size = 0;
};

ContentStream::ContentStream() : state(new ContentStreamState) { XXH3_64bits_reset(&state->hash); }
ContentStream::~ContentStream() { delete state; }

void AddContent(ContentStream& stream, std::span<const std::uint8_t> bytes) {
  XXH3_64bits_update(&stream.state->hash, bytes.data(), bytes.size());
  stream.state->size += static_cast<std::int64_t>(bytes.size());
}

FileContent StreamedContent(const ContentStream& stream) {
  return {stream.state->size, XXH3_64bits_digest(&stream.state->hash)};
}

std::string ContentText(const FileContent& content) {
  char text[64];
  std::snprintf(text, sizeof text, "size=%lld,xxh3=%016llx", static_cast<long long>(content.size),
                static_cast<unsigned long long>(content.hash));
  return text;
}
