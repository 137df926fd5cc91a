// What kind of stream an entry's stored bytes hold, told from their framing alone.
#pragma once
#include "engine/arc_file.h"

enum class StreamFraming { Neither, Zlib, XMem };

// XMem when the chunk headers, read from the start, add up to exactly the real size within
// the stored bytes; else Zlib when they begin with a zlib header; else Neither (data outside
// the archive included). Only the headers are read.
StreamFraming FramingOfStoredStream(const ArcFile& archive, const ArcEntry& entry);
