// The floor packing is measured against: every core reads the next file and compresses it
// with libdeflate at level 6, each thread with its own compressor and stream buffer, and the
// stored payloads (the stream where it is smaller) are then written to one file in order.
#pragma once
#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// A file's payload as one codec stores it: compressed when that is smaller, as packing does.
struct Payload {
  std::vector<uint8_t> bytes;
  bool compressed = false;
};

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  std::fseek(file, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(std::ftell(file)));
  std::fseek(file, 0, SEEK_SET);
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
  std::fclose(file);
  return bytes;
}

// Compresses with libdeflate at level 6 into a buffer kept from file to file; the stream's length.
inline std::size_t LibdeflateCompress(libdeflate_compressor* compressor, const std::vector<uint8_t>& contents,
                                      std::vector<uint8_t>& buffer) {
  buffer.resize(std::max(buffer.size(), libdeflate_zlib_compress_bound(compressor, contents.size())));
  return libdeflate_zlib_compress(compressor, contents.data(), contents.size(), buffer.data(), buffer.size());
}

// The payload packing stores for a file: the stream when it is smaller.
inline Payload StoredPayload(const std::vector<uint8_t>& contents, const std::vector<uint8_t>& stream,
                             std::size_t length) {
  if (length >= contents.size()) return {contents, false};
  return {std::vector<uint8_t>(stream.begin(), stream.begin() + length), true};
}

inline unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// Runs body(thread, index) for every index below count on one plain thread per core, each
// taking the next index as it comes free.
template <typename Body>
void OnEveryCore(std::size_t count, Body body) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned thread = 0; thread < Cores(); ++thread)
    threads.emplace_back([&, thread] {
      for (std::size_t index; (index = next++) < count;) body(thread, index);
    });
  for (std::thread& thread : threads) thread.join();
}

// Packs the files at the native paths into output as the floor does.
inline void PackFloorOnEveryCore(const std::vector<std::string>& paths, const std::string& output) {
  std::vector<libdeflate_compressor*> compressors(Cores());
  for (libdeflate_compressor*& compressor : compressors) compressor = libdeflate_alloc_compressor(6);
  std::vector<Payload> payloads(paths.size());
  std::vector<std::vector<uint8_t>> streams(Cores());
  OnEveryCore(paths.size(), [&](unsigned thread, std::size_t index) {
    const std::vector<uint8_t> contents = ReadFile(paths[index]);
    const std::size_t length = LibdeflateCompress(compressors[thread], contents, streams[thread]);
    payloads[index] = StoredPayload(contents, streams[thread], length);
  });
  std::FILE* archive = std::fopen(output.c_str(), "wb");
  for (const Payload& payload : payloads) std::fwrite(payload.bytes.data(), 1, payload.bytes.size(), archive);
  std::fclose(archive);
  for (libdeflate_compressor* compressor : compressors) libdeflate_free_compressor(compressor);
}
