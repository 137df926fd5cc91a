// What a payload codec call gives: how it ended and how many bytes it made.
#pragma once
#include <cstddef>

enum class CodecStatus {
  Ok,
  DataError,    // a corrupt stream, or one that ends before the real size
  BufferError,  // the stream goes on past the room given (its first bytes are kept)
  OutOfMemory,  // the codec's state could not be allocated
};

struct CodecResult {
  CodecStatus status = CodecStatus::Ok;
  std::size_t length = 0;  // the stream's length, or the bytes expanded
  // Of an expansion that ended cleanly: the stored bytes after the stream's end. Only zlib
  // streams tell where they end; an XMem stream's chunks give 0.
  std::size_t unusedBytes = 0;
};
