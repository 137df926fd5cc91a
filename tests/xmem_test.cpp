/*
 * Compresses generated and on-disk data, decodes it again and compares the bytes, then checks the
 * framing, block choice, Huffman lengths and error codes on the way. The generators give
 * repeatable input from fixed seeds, `Compress` and `Decompress` wrap the buffer calls with
 * capacity and bounds checks, and `ReadChunks` with `BlockHeaderAtChunk` parse the stream
 * independently of the decoder. Streams the encoder would not write come from `ChunkBuilder`,
 * which lays down bits by hand, or from editing an encoded stream. Many tests keep one `Contexts`
 * pair for several inputs, so they also check that a finished or failed call leaves nothing behind
 * that changes the next.
 */
#include "xmem/xmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "tests/test_support.h"
#include "xmem/bit_writer.h"
#include "xmem/huffman_decoder.h"
#include "xmem/huffman_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
// 2 to the 15th, the smallest window the tests create successfully, and equal to the 32768 bytes
// that a full chunk decodes to.
constexpr uint32_t kSmallWindow = 32768;
// 2 to the 17th, which is also the window used when a context is created without a parameter
// record.
constexpr uint32_t kLargeWindow = 131072;

// A compressor and a decompressor made with the same parameters and destroyed together. The pair
// owns both, so the raw pointers handed to the helpers must not outlive it.
struct Contexts {
  explicit Contexts(uint32_t windowSize, uint32_t flags = 0) {
    CodecParameters parameters{flags, windowSize, 0};
    // Nonzero flags are accepted for decoding only, so a pair made with stream mode serves to
    // decode and its stream has to come from another compressor. The check is an EXPECT because
    // the ASSERT forms return from the function and cannot be used in a constructor.
    EXPECT_EQ(CreateCompressionContext(0, &parameters, 0, &compressor), flags ? kXMemNotImplemented : kXMemOk);
    EXPECT_EQ(CreateDecompressionContext(0, &parameters, 0, &decompressor), kXMemOk);
  }
  ~Contexts() {
    DestroyContext(compressor);
    DestroyContext(decompressor);
  }
  XMemContext* compressor = nullptr;
  XMemContext* decompressor = nullptr;
};

// Compresses in one call and returns exactly the bytes written. `size` carries the capacity in and
// the stream length out; empty input ends with length 0 and so an empty vector.
Bytes Compress(XMemContext* context, const Bytes& input) {
  // Room for data that does not shrink: an eighth more than the input plus 64 bytes for headers
  // and trailer. 70000 input bytes get 70000 + 8750 + 64 = 78814.
  Bytes stream(input.size() + input.size() / 8 + 64);
  size_t size = stream.size();
  EXPECT_EQ(CompressBuffer(context, stream.data(), &size, input.data(), input.size()), kXMemOk);
  stream.resize(size);
  return stream;
}

// Uses a new context for each call, so the result serves as a reference for streams made by a
// context that has already been used.
Bytes Compress(uint32_t windowSize, const Bytes& input) {
  Contexts contexts(windowSize);
  return Compress(contexts.compressor, input);
}

// What a decoding call reported and produced. After a failure `bytes` still holds the part counted
// as written, which lets tests check that it is a correct prefix.
struct Decoded {
  uint32_t status;
  Bytes bytes;
};

// Decodes into a destination of `capacity` bytes followed by guard bytes that must
// stay untouched.
Decoded Decompress(XMemContext* context, const Bytes& stream, size_t capacity) {
  constexpr size_t kGuard = 64;
  // The guard bytes hold a fixed pattern, so a write beyond `capacity` shows as a changed byte
  // even though it still lands in memory the vector owns.
  Bytes destination(capacity + kGuard, 0xA5);
  size_t size = capacity;
  uint32_t status = DecompressBuffer(context, destination.data(), &size, stream.data(), stream.size());
  for (size_t i = capacity; i < destination.size(); ++i)
    EXPECT_EQ(destination[i], 0xA5) << "written past the destination at " << i;
  EXPECT_LE(size, capacity);
  // The smaller of the two keeps guard bytes out of the result if the call reports more than the
  // capacity.
  destination.resize(std::min(size, capacity));
  return {status, destination};
}

Decoded Decompress(uint32_t windowSize, const Bytes& stream, size_t capacity) {
  Contexts contexts(windowSize);
  return Decompress(contexts.decompressor, stream, capacity);
}

// One chunk as found in the stream. `dataSize` leaves out the header, so the next chunk starts at
// `dataOffset + dataSize`.
struct Chunk {
  size_t headerSize;
  uint32_t decodedLength;
  size_t dataOffset;
  size_t dataSize;
};

// Splits a stream into its chunks; fails the test on a malformed layout.
std::vector<Chunk> ReadChunks(const Bytes& stream) {
  // An empty stream has no final chunk and counts as a failure here, so callers must deal with
  // empty input before they ask for chunks.
  std::vector<Chunk> chunks;
  size_t position = 0;
  while (position < stream.size()) {
    // A leading 0xFF selects the five-byte header of the final chunk. A two-byte header therefore
    // can't have 0xFF as its high byte, which limits its size to 0xFEFF, or 65279.
    if (stream[position] == 0xFF) {
      EXPECT_LE(position + 5, stream.size());
      // Both lengths are stored high byte first: FF 00 08 00 16 means 8 decoded bytes from 22
      // bytes of data.
      uint32_t decoded = (stream[position + 1] << 8) | stream[position + 2];
      size_t size = (stream[position + 3] << 8) | stream[position + 4];
      chunks.push_back({5, decoded, position + 5, size});
      position += 5 + size;
      EXPECT_EQ(stream.size(), position + 5) << "the final chunk is followed by the trailer only";
      for (size_t i = position; i < stream.size(); ++i) EXPECT_EQ(stream[i], 0);
      return chunks;
    }
    size_t size = (stream[position] << 8) | stream[position + 1];
    EXPECT_GE(size, 1u);
    // The short header has no room for a decoded length; it stands for a full frame of 32768
    // bytes.
    chunks.push_back({2, 32768, position + 2, size});
    position += 2 + size;
  }
  ADD_FAILURE() << "no final chunk";
  return chunks;
}

// The fields that open a block: three bits of type, then 24 bits of length in decoded bytes. The
// length may exceed a frame, as a block can run on through later chunks.
struct BlockHeader {
  uint32_t type;
  uint32_t length;
};

// The header of the block that opens a chunk (the stream's first chunk starts with the
// translation bit).
BlockHeader BlockHeaderAtChunk(const Bytes& stream, const Chunk& chunk, bool firstChunk) {
  // Joins the first two 16-bit words, each stored low byte first, with the earlier word on top,
  // because bits are taken from the top of each word. The result is meaningful only when a block
  // really starts with this chunk.
  uint64_t bits = 0;
  for (size_t word = 0; word < 2; ++word)
    bits = (bits << 16) | stream[chunk.dataOffset + 2 * word] | (stream[chunk.dataOffset + 2 * word + 1] << 8);
  // Places the type just below what comes before it. In the first chunk the shift is 32 - 1 - 3 =
  // 28, so the type is in bits 28 to 30 and the length in bits 4 to 27; in later chunks both sit
  // one bit higher.
  int shift = 32 - (firstChunk ? 1 : 0) - 3;
  return {static_cast<uint32_t>(bits >> shift) & 7, static_cast<uint32_t>(bits >> (shift - 24)) & 0xFFFFFF};
}

// Strings words together until there are enough bytes, then cuts the last word to fit. The same
// seed gives the same text, and the few words repeat often enough to compress well.
Bytes Text(size_t count, uint32_t seed) {
  static const char* const kWords[] = {"archive", "entry ",  "the ", "texture", " of ",  "stream",
                                       "chunk",   "window ", "and ", "block\n", "match", ", "};
  std::mt19937 random(seed);
  Bytes text;
  while (text.size() < count) {
    // The modulus must equal the number of words in the table.
    const char* word = kWords[random() % 12];
    text.insert(text.end(), word, word + std::strlen(word));
  }
  text.resize(count);
  return text;
}

// 8-byte records, most copied from earlier records: matches at distances that are
// multiples of 8, which aligned-offset blocks code best.
Bytes Records(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < count) {
    size_t records = bytes.size() / 8;
    // The first five records are random so that there is something to copy; after that three in
    // four are copies on average.
    if (records > 4 && random() % 4 != 0) {
      // Picks one of the latest 2000 records at most, so the distance runs from 8 to 16000 bytes
      // and stays inside even the small window. With five records the index is 1 to 4, giving
      // offsets 8 to 32.
      size_t from = (records - 1 - random() % std::min<size_t>(records - 1, 2000)) * 8;
      for (int i = 0; i < 8; ++i) bytes.push_back(bytes[from + i]);
    } else {
      for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(random()));
    }
  }
  bytes.resize(count);
  return bytes;
}

Bytes Concatenate(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// Executables and libraries of this machine, when present.
Bytes MachineFile(std::initializer_list<const char*> candidates, size_t limit) {
  // Takes the first candidate that exists and cuts it to `limit`. When none exists the result is
  // empty, and tests treat that corpus entry like the empty one rather than failing.
  for (const char* candidate : candidates) {
    if (!std::filesystem::is_regular_file(candidate)) continue;
    Bytes bytes = ReadBytes(candidate);
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
  }
  return {};
}

struct CorpusEntry {
  std::string name;
  Bytes bytes;
};

// Builds the inputs once, on first use, and shares them between tests. The sizes around 32768 and
// 65537 sit on frame edges, where the last chunk is just short of full, exactly full or a single
// byte.
const std::vector<CorpusEntry>& Corpus() {
  static const std::vector<CorpusEntry> corpus = [] {
    // The first candidate is the running test program itself on Linux, so this data differs from
    // build to build and only its round trip can be checked, not an exact stream.
    Bytes executable = MachineFile({"/proc/self/exe", "/usr/bin/bash", "/bin/sh"}, 1500000);
    Bytes library = MachineFile({"/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib/x86_64-linux-gnu/libc.so.6",
                                 "/usr/lib/x86_64-linux-gnu/libstdc++.so.6"},
                                1000000);
    std::vector<CorpusEntry> entries = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"32767 text", Text(32767, 1)},
        {"32768 text", Text(32768, 2)},
        {"32769 random", RandomBytes(32769, 3)},
        {"65537 text", Text(65537, 4)},
        {"zeros", Bytes(200000, 0)},
        {"random", RandomBytes(100001, 5)},
        {"text", Text(300000, 6)},
        {"records", Records(150000, 7)},
        {"executable", executable},
        {"library", library},
        {"mixed", Concatenate({Text(400000, 8), RandomBytes(70001, 9), executable, Bytes(50000, 0x90),
                               Records(300000, 10), library, Text(200001, 11)})},
        // Kinds of data changing inside frames: blocks, stored ones too, end mid-chunk.
        {"changing", Concatenate({Text(16384, 30), RandomBytes(9000, 31), Records(20000, 32), Text(30001, 33),
                                  RandomBytes(5000, 34), Text(40000, 35)})},
    };
    return entries;
  }();
  return corpus;
}

// Call before leaving the working folder: a relative source path is taken from there.
std::filesystem::path CabinetScript() {
  // Goes up from this source file to the folder above `tests`, then into `scripts`.
  return std::filesystem::absolute(std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts" /
                                   "xmem-cab.py");
}

// --- Streams made by another encoder -------------------------------------------------

TEST(XMemDecoder, DecodesStreamsOfAnotherEncoderExactly) {
  const std::filesystem::path folder = TestDataFolder() / "lzx";
  // The files are optional, so their absence skips the test instead of failing it.
  if (TestDataFolder().empty() || !std::filesystem::is_directory(folder)) GTEST_SKIP() << "no test data";
  struct Case {
    const char* name;
    uint32_t windowSize;
  };
  for (const Case& c : {Case{"text-w15", 1u << 15}, Case{"mixed-w18", 1u << 18}}) {
    SCOPED_TRACE(c.name);
    const Bytes stream = ReadBytes(folder / (std::string(c.name) + ".xmem"));
    const Bytes expected = ReadBytes(folder / (std::string(c.name) + ".out"));
    // The capacity is exactly the expected length, so the decoder has no spare room to write into.
    Decoded decoded = Decompress(c.windowSize, stream, expected.size());
    EXPECT_EQ(decoded.status, kXMemOk);
    EXPECT_EQ(decoded.bytes, expected);
  }
}

// --- Round trips --------------------------------------------------------------------

TEST(XMemRoundTrip, EveryCorpusEntryDecodesToItselfWithFramingAsStated) {
  for (uint32_t windowSize : {kSmallWindow, kLargeWindow}) {
    // One pair serves the whole corpus, so matches or code lengths left over from one entry would
    // spoil the next.
    Contexts contexts(windowSize);
    for (const CorpusEntry& entry : Corpus()) {
      SCOPED_TRACE(entry.name + " window " + std::to_string(windowSize));
      const Bytes stream = Compress(contexts.compressor, entry.bytes);
      // Empty input gives no chunks and no trailer either, so there is nothing to split or decode.
      if (entry.bytes.empty()) {
        EXPECT_TRUE(stream.empty());
        continue;
      }
      std::vector<Chunk> chunks = ReadChunks(stream);
      // The frame count rounded up: 65537 bytes give (65537 + 32767) / 32768 = 3 chunks.
      EXPECT_EQ(chunks.size(), (entry.bytes.size() + 32767) / 32768);
      size_t decodedTotal = 0;
      for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].headerSize, i + 1 == chunks.size() ? 5u : 2u);
        // A larger size would put 0xFF in the first byte of a short header and be read as a final
        // chunk.
        EXPECT_LE(chunks[i].dataSize, 65279u);
        decodedTotal += chunks[i].decodedLength;
      }
      EXPECT_EQ(decodedTotal, entry.bytes.size());
      Decoded decoded = Decompress(contexts.decompressor, stream, entry.bytes.size());
      EXPECT_EQ(decoded.status, kXMemOk);
      EXPECT_TRUE(decoded.bytes == entry.bytes);
    }
  }
}

// Has an independent decoder read the chunks, so a mistake shared by the encoder and decoder here
// can't hide in a round trip.
TEST(XMemRoundTrip, CabextractDecodesOurChunksInACabinet) {
  if (!CommandWorks("cabextract --version") || !CommandWorks("python3 --version"))
    GTEST_SKIP() << "cabextract or python3 missing";
  // Taken before the scratch folder exists, because the shell steps below use bare file names and
  // run from there.
  const std::filesystem::path script = CabinetScript();
  ScratchFolder scratch;
  for (uint32_t windowSize : {kSmallWindow, kLargeWindow}) {
    SCOPED_TRACE(windowSize);
    Contexts contexts(windowSize);
    Bytes streams;
    Bytes expected;
    for (const CorpusEntry& entry : Corpus()) {
      if (entry.bytes.empty()) continue;
      const Bytes stream = Compress(contexts.compressor, entry.bytes);
      // The streams are joined whole, with final chunks and trailers, so the script has to step
      // from one stream to the next; the expected output is the plain inputs joined in the same
      // order.
      streams.insert(streams.end(), stream.begin(), stream.end());
      expected.insert(expected.end(), entry.bytes.begin(), entry.bytes.end());
    }
    WriteBytes(scratch.Path() / "corpus.xmem", streams);
    // The script takes the base-2 logarithm of the window: 32768 is 2 to the 15th and 131072 is 2
    // to the 17th.
    const int windowBits = windowSize == kSmallWindow ? 15 : 17;
    const std::string wrap =
        "python3 " + script.string() + " " + std::to_string(windowBits) + " corpus.cab corpus.xmem";
    ASSERT_EQ(RunShell(wrap), 0);
    ASSERT_EQ(RunShell("cabextract -q -p corpus.cab > corpus.out"), 0);
    EXPECT_TRUE(ReadBytes(scratch.Path() / "corpus.out") == expected);
  }
}

TEST(XMemRoundTrip, EveryWindowFromTwoToThe15thToTheTwentyFirst) {
  // Repeats at long distances use the high position slots of the larger windows.
  const Bytes far = Text(300000, 12);
  // The second copy of `far` lies 300000 + 1200000 = 1500000 bytes after the first. That is beyond
  // 2 to the 20th, 1048576, but within 2 to the 21st, 2097152.
  const Bytes input = Concatenate({far, RandomBytes(1200000, 13), far, Records(100000, 14)});
  for (int bits = 15; bits <= 21; ++bits) {
    SCOPED_TRACE(bits);
    Contexts contexts(1u << bits);
    const Bytes stream = Compress(contexts.compressor, input);
    Decoded decoded = Decompress(contexts.decompressor, stream, input.size());
    EXPECT_EQ(decoded.status, kXMemOk);
    EXPECT_TRUE(decoded.bytes == input);
    // Only the largest window reaches back that far. The input is 1900000 bytes, so the stream
    // must be shorter than 1750000.
    if (bits >= 21) {
      EXPECT_LT(stream.size(), input.size() - far.size() / 2) << "far repeat found";
    }
  }
}

// The stream does not record its window, and in LZX the window size sets the number of position
// slots and with it the size of the main tree. Callers must keep the two sides in step.
TEST(XMemRoundTrip, AStreamDecodesOnlyWithTheWindowItWasMadeWith) {
  const Bytes input = Concatenate({Text(100000, 15), Records(60000, 16)});
  for (auto [made, read] : {std::pair{kSmallWindow, kLargeWindow}, std::pair{kLargeWindow, kSmallWindow}}) {
    const Bytes stream = Compress(made, input);
    EXPECT_TRUE(Decompress(made, stream, input.size()).bytes == input);
    Decoded wrong = Decompress(read, stream, input.size());
    // Decoding with the wrong window may report an error or give different bytes; what must not
    // happen is a success with the right output.
    EXPECT_FALSE(wrong.status == kXMemOk && wrong.bytes == input);
  }
}

// --- Framing ------------------------------------------------------------------------

TEST(XMemFraming, ChunkHeadersAtTheFrameEdges) {
  struct Case {
    size_t size;
    std::vector<uint32_t> decodedLengths;
  };
  for (const Case& c : {Case{1, {1}}, Case{32768, {32768}}, Case{32769, {32768, 1}}, Case{65536, {32768, 32768}},
                        Case{65537, {32768, 32768, 1}}}) {
    SCOPED_TRACE(c.size);
    const Bytes stream = Compress(kSmallWindow, Text(c.size, 17));
    std::vector<Chunk> chunks = ReadChunks(stream);
    ASSERT_EQ(chunks.size(), c.decodedLengths.size());
    // Starts with the trailer, so adding each header and its data must reach the stream length
    // with no bytes left unexplained.
    size_t length = 5;
    for (size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].decodedLength, c.decodedLengths[i]);
      length += chunks[i].headerSize + chunks[i].dataSize;
      // The input of a single byte is exempt. The one-byte last frame of the 32769 and 65537
      // inputs is not.
      if (c.size > 1) {
        EXPECT_EQ(chunks[i].dataSize % 2, 0u) << "compressed chunks end on a 16-bit word";
      }
    }
    EXPECT_EQ(stream.size(), length);
  }
  // With no input, null buffers are accepted and the capacity of 100 is replaced by the length 0.
  size_t size = 100;
  Contexts contexts(kSmallWindow);
  EXPECT_EQ(CompressBuffer(contexts.compressor, nullptr, &size, nullptr, 0), kXMemOk);
  EXPECT_EQ(size, 0u);
}

// A caller can learn the needed size from a failed call and try again. What fits is still written
// and must be the start of the full stream.
TEST(XMemFraming, TooSmallADestinationReportsTheFullLengthAndStaysInBounds) {
  const Bytes input = Text(70000, 18);
  const Bytes full = Compress(kSmallWindow, input);
  Contexts contexts(kSmallWindow);
  for (size_t capacity : {size_t{0}, size_t{1}, size_t{7}, full.size() / 2, full.size() - 1}) {
    SCOPED_TRACE(capacity);
    Bytes destination(capacity + 32, 0xA5);
    size_t size = capacity;
    // The same context is used after each failure, so this also shows that a failed call does not
    // disturb the next one.
    EXPECT_EQ(CompressBuffer(contexts.compressor, destination.data(), &size, input.data(), input.size()),
              kXMemDestinationTooSmall);
    EXPECT_EQ(size, full.size());
    EXPECT_TRUE(std::equal(destination.begin(), destination.begin() + capacity, full.begin()));
    for (size_t i = capacity; i < destination.size(); ++i) EXPECT_EQ(destination[i], 0xA5);
  }
}

// The appending call takes no capacity and must leave the existing bytes in front. Its output is
// compared with the buffer call on the same context, so the two entry points can't drift apart.
TEST(XMemFraming, AppendingGivesTheSameStreamAfterWhatTheVectorHeld) {
  const Bytes prefix = {1, 2, 3};
  // Empty, one byte, stored frames, and more than a round of frames of both kinds.
  for (const Bytes& input : {Bytes{}, Bytes{42}, RandomBytes(70000, 21),
                             Concatenate({Text(700000, 22), RandomBytes(500000, 23), Text(100001, 24)})}) {
    SCOPED_TRACE(input.size());
    Contexts contexts(kLargeWindow);
    Bytes appended = prefix;
    EXPECT_EQ(CompressAppending(contexts.compressor, input.data(), input.size(), appended), kXMemOk);
    EXPECT_EQ(appended, Concatenate({prefix, Compress(contexts.compressor, input)}));
  }
  // A context that can't compress leaves the vector as it was.
  const Bytes input = Text(1000, 25);
  Contexts contexts(kSmallWindow);
  // The cast gives both list elements one type, which the deduction of the loop's list needs.
  for (XMemContext* context : {static_cast<XMemContext*>(nullptr), contexts.decompressor}) {
    Bytes untouched = prefix;
    EXPECT_EQ(CompressAppending(context, input.data(), input.size(), untouched), kXMemFail);
    EXPECT_EQ(untouched, prefix);
  }
}

TEST(XMemFraming, BudgetRuleTrailerAndSlack) {
  const Bytes input = Concatenate({Text(40000, 19), RandomBytes(40000, 20)});
  const Bytes stream = Compress(kSmallWindow, input);
  Bytes withoutTrailer(stream.begin(), stream.end() - 5);
  Bytes withSlack = stream;
  // This source ends with 21 zero bytes after the final chunk, the one without trailer but with
  // slack has 16, and the bare one has none. The decoder must stop at the final chunk in all three
  // and not read zeros as another header.
  withSlack.resize(stream.size() + 16, 0);
  Bytes slackNoTrailer = withoutTrailer;
  slackNoTrailer.resize(withoutTrailer.size() + 16, 0);
  for (const Bytes* source : {&withoutTrailer, &withSlack, &slackNoTrailer}) {
    Decoded decoded = Decompress(kSmallWindow, *source, input.size());
    EXPECT_EQ(decoded.status, kXMemOk);
    EXPECT_TRUE(decoded.bytes == input);
  }
  // Five bytes or fewer leave nothing to decode.
  Decoded nothing = Decompress(kSmallWindow, Bytes(stream.begin(), stream.begin() + 5), input.size());
  // Only the lack of output is checked; the status of such a call is left open.
  EXPECT_TRUE(nothing.bytes.empty());
}

// Running out of room must be reported even when the capacity is a whole frame, as 32768 is, since
// more chunks follow.
TEST(XMemFraming, DecodingStopsAtTheDestinationCapacity) {
  const Bytes input = Text(100000, 21);
  const Bytes stream = Compress(kSmallWindow, input);
  for (size_t capacity : {size_t{0}, size_t{10}, size_t{32768}, size_t{50000}, input.size() - 1}) {
    SCOPED_TRACE(capacity);
    Decoded decoded = Decompress(kSmallWindow, stream, capacity);
    EXPECT_NE(decoded.status, kXMemOk);
    // Compares just the bytes reported as written, so the test doesn't fix how many arrive before
    // the failure, only that they are right.
    EXPECT_TRUE(std::equal(decoded.bytes.begin(), decoded.bytes.end(), input.begin()));
  }
}

// --- Block types --------------------------------------------------------------------

TEST(XMemBlocks, EachBlockTypeIsChosenWhereItPays) {
  struct Case {
    const char* name;
    Bytes input;
    uint32_t firstBlockType;
  };
  const Case cases[] = {
      {"text", Text(60000, 22), 1}, {"records", Records(60000, 23), 2}, {"random", RandomBytes(60000, 24), 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = Compress(kSmallWindow, c.input);
    std::vector<Chunk> chunks = ReadChunks(stream);
    // For 60000 bytes the header in the first chunk must state all 60000, though that chunk
    // decodes to only 32768 of them.
    BlockHeader header = BlockHeaderAtChunk(stream, chunks[0], true);
    EXPECT_EQ(header.type, c.firstBlockType);
    // Like data in both frames makes one block that carries on into the second chunk.
    EXPECT_EQ(header.length, c.input.size());
    EXPECT_TRUE(Decompress(kSmallWindow, stream, c.input.size()).bytes == c.input);
  }
  // Data that changes inside a frame: the first block ends inside the first chunk.
  {
    // The data changes at 16384. The block may end up to 8192 bytes to either side of that, which
    // gives the limits 8192 and 24576 below.
    const Bytes input = Concatenate({Text(16384, 27), RandomBytes(16384, 28), Text(32768, 29)});
    const Bytes stream = Compress(kSmallWindow, input);
    const BlockHeader header = BlockHeaderAtChunk(stream, ReadChunks(stream)[0], true);
    EXPECT_EQ(header.type, 1u);
    EXPECT_GT(header.length, 8192u);
    EXPECT_LT(header.length, 24576u);
    EXPECT_TRUE(Decompress(kSmallWindow, stream, input.size()).bytes == input);
  }
  // Random bytes after text: a stored block starts with the frame that holds them.
  const Bytes input = Concatenate({Text(32768, 25), RandomBytes(40000, 26)});
  const Bytes stream = Compress(kSmallWindow, input);
  std::vector<Chunk> chunks = ReadChunks(stream);
  EXPECT_EQ(BlockHeaderAtChunk(stream, chunks[0], true).type, 1u);
  // The text fills the first frame exactly, so the stored block's header opens the second chunk,
  // where no translation bit comes before it.
  EXPECT_EQ(BlockHeaderAtChunk(stream, chunks[1], false).type, 3u);
  EXPECT_TRUE(Decompress(kSmallWindow, stream, input.size()).bytes == input);
}

// --- Hand-built streams -------------------------------------------------------------

// Builds one final chunk of LZX bits and raw bytes.
class ChunkBuilder {
 public:
  // The writer puts its output in `data_`, which is why `Stream` can take its length and contents
  // from there.
  ChunkBuilder() : writer_(data_) {}
  // Returns the builder so that calls can be chained on a temporary; this works because `Stream`
  // returns a vector of its own before the temporary goes away.
  ChunkBuilder& Bits(uint32_t value, int count) {
    writer_.Write(value, count);
    return *this;
  }
  // An uncompressed block: header, padding, R0..R2 = 1, raw bytes.
  ChunkBuilder& Stored(const std::string& bytes) {
    Bits(3, 3).Bits(static_cast<uint32_t>(bytes.size()), 24);
    // The raw part has to begin on a word boundary, so the bits left after the 28 of type and
    // length are filled first.
    writer_.PadForRawData();
    for (int r = 0; r < 3; ++r) {
      const uint8_t one[4] = {1, 0, 0, 0};
      writer_.WriteBytes(one, 4);
    }
    // No pad byte is added after an odd length; the next header follows the data directly.
    writer_.WriteBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return *this;
  }
  // Closes the bits on a whole word and wraps them as a final chunk; the last five bytes stay zero
  // as the trailer. `decodedLength` is written as given and not compared with the blocks, which is
  // how the tests make frames that disagree with their contents. Both lengths must fit in 16 bits.
  Bytes Stream(uint32_t decodedLength) {
    writer_.PadToWord();
    Bytes stream(5 + data_.size() + 5, 0);
    stream[0] = 0xFF;
    stream[1] = static_cast<uint8_t>(decodedLength >> 8);
    stream[2] = static_cast<uint8_t>(decodedLength);
    stream[3] = static_cast<uint8_t>(data_.size() >> 8);
    stream[4] = static_cast<uint8_t>(data_.size());
    std::copy(data_.begin(), data_.end(), stream.begin() + 5);
    return stream;
  }

 private:
  // Must be declared before `writer_`, because members are built in declaration order and the
  // writer is constructed from it.
  Bytes data_;
  lzx::BitWriter writer_;
};

TEST(XMemDecoder, OddStoredBlockIsFollowedDirectlyByTheNextHeader) {
  // The three bytes of the first block leave the second header at an odd offset. A decoder that
  // skipped to a word boundary there would lose its place.
  const Bytes stream = ChunkBuilder().Bits(0, 1).Stored("abc").Stored("defgh").Stream(8);
  Decoded decoded = Decompress(kSmallWindow, stream, 8);
  EXPECT_EQ(decoded.status, kXMemOk);
  EXPECT_EQ(std::string(decoded.bytes.begin(), decoded.bytes.end()), "abcdefgh");
}

TEST(XMemDecoder, ReversesCallTranslation) {
  const uint32_t size = 1000;
  // 0xE8 at 3 with 0x20 becomes 0x20 - 3; at 9 with -2 becomes -2 + size; at 15 with
  // 5000 (not below size) stays; at 20 with 1 becomes 1 - 20; the last ten bytes are
  // never translated.
  const std::string call("\xE8\x01\x00\x00\x00", 5);
  // The call bytes fall at 3, 9, 15, 20 and 25 of 35 bytes. The last one starts the final ten
  // bytes and must stay as it is, although its operand matches the one at 20. The lengths are
  // given because the strings contain zero bytes, which would otherwise end them.
  std::string frame = std::string("xyz\xE8\x20\x00\x00\x00", 8) + std::string("A\xE8\xFE\xFF\xFF\xFF", 6) +
                      std::string("B\xE8\x88\x13\x00\x00", 6) + call + call + "56789";
  // A set translation bit is followed by the 32-bit size, upper half first, before the first block
  // header.
  const Bytes stream = ChunkBuilder()
                           .Bits(1, 1)
                           .Bits(size >> 16, 16)
                           .Bits(size & 0xFFFF, 16)
                           .Stored(frame)
                           .Stream(static_cast<uint32_t>(frame.size()));
  Decoded decoded = Decompress(kSmallWindow, stream, frame.size());
  ASSERT_EQ(decoded.status, kXMemOk);
  std::string expected = frame;
  expected[4] = 0x1D;
  // -2 + 1000 = 998, or 0x3E6, stored low byte first.
  expected[10] = static_cast<char>(0xE6);
  expected[11] = 0x03;
  expected[12] = expected[13] = 0;
  // 1 - 20 = -19, or 0xFFFFFFED, stored low byte first.
  expected[21] = static_cast<char>(0xED);
  expected[22] = expected[23] = expected[24] = static_cast<char>(0xFF);
  EXPECT_EQ(std::string(decoded.bytes.begin(), decoded.bytes.end()), expected);
}

TEST(XMemDecoder, StreamModeCarriesStateFromOneCallToTheNext) {
  const Bytes input = Text(100000, 27);
  const Bytes stream = Compress(kSmallWindow, input);
  std::vector<Chunk> chunks = ReadChunks(stream);
  ASSERT_EQ(chunks.size(), 4u);
  // First call: the first chunk, with five bytes standing in for the trailer.
  size_t split = chunks[1].dataOffset - 2;
  Bytes first(stream.begin(), stream.begin() + split);
  first.insert(first.end(), 5, 0);
  Bytes rest(stream.begin() + split, stream.end());
  // The stream above comes from another context, as the compressor of this pair is refused in
  // stream mode.
  Contexts contexts(kSmallWindow, kXMemStreamMode);
  Decoded one = Decompress(contexts.decompressor, first, input.size());
  // Continues with the window, code lengths and open block that the first call left; `rest` opens
  // with a chunk that relies on them.
  Decoded two = Decompress(contexts.decompressor, rest, input.size());
  EXPECT_EQ(one.status, kXMemOk);
  EXPECT_EQ(two.status, kXMemOk);
  EXPECT_TRUE(Concatenate({one.bytes, two.bytes}) == input);
  // Without stream mode the second part cannot stand alone.
  Decoded alone = Decompress(kSmallWindow, rest, input.size());
  // An error or wrong bytes are both accepted. The expected tail starts at 32768 because the first
  // chunk covers one whole frame.
  EXPECT_FALSE(alone.status == kXMemOk && alone.bytes == Bytes(input.begin() + 32768, input.end()));
}

// Random bytes and then `repeated` more that repeat the last `distance`: the stream ends
// with long matches at that distance.
Bytes EndingInARepeat(uint32_t distance, size_t repeated, uint32_t seed) {
  Bytes bytes = RandomBytes(700, seed);
  // Each byte is taken from `distance` back, including bytes this loop has just added, so distance
  // 1 repeats the last random byte. The distance can't exceed the 700 bytes present at the start.
  for (size_t i = 0; i < repeated; ++i) bytes.push_back(bytes[bytes.size() - distance]);
  return bytes;
}

TEST(XMemDecoder, OutputDecodedInPlaceMatchesTheWindowsAtEveryEdge) {
  struct Case {
    std::string name;
    Bytes input;
  };
  std::vector<Case> cases = {
      {"matches back across frame edges", Text(100000, 40)},
      {"stored frame between compressed ones", Concatenate({Text(40000, 41), RandomBytes(40000, 42), Text(30000, 43)})},
      {"short last frame", Records(65537, 44)}};
  // Each distance class of the match copy, the destination ending right after the match.
  for (uint32_t distance : {1u, 2u, 3u, 5u, 7u, 8u, 12u, 16u, 31u, 300u})
    cases.push_back(
        {"ends in a repeat at distance " + std::to_string(distance), EndingInARepeat(distance, 600, distance)});
  // A plain context may decode straight into the destination, while the stream mode context below
  // goes through its window. Both must give the same bytes.
  Contexts whole(kSmallWindow);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Contexts streamed(kSmallWindow, kXMemStreamMode);  // never decodes in place
    const Bytes stream = Compress(whole.compressor, c.input);
    // With no spare room, a match copy that writes in wide steps has to stop exactly at the end.
    // The larger values leave space behind the output, and the guard check in `Decompress` covers
    // what lies beyond it.
    for (size_t spare : {size_t{0}, size_t{1}, size_t{31}, size_t{100}}) {
      SCOPED_TRACE(spare);
      Decoded inPlace = Decompress(whole.decompressor, stream, c.input.size() + spare);
      EXPECT_EQ(inPlace.status, kXMemOk);
      EXPECT_TRUE(inPlace.bytes == c.input);
    }
    Decoded inWindow = Decompress(streamed.decompressor, stream, c.input.size());
    EXPECT_EQ(inWindow.status, kXMemOk);
    EXPECT_TRUE(inWindow.bytes == c.input);
  }
}

// The stream with its translation bit set and `size` after it: the first chunk's bits
// move on by two whole words, so the words after its first stay as they were.
Bytes WithCallTranslation(const Bytes& stream, uint32_t size) {
  const std::vector<Chunk> chunks = ReadChunks(stream);
  // Only a two-byte header is rebuilt below, so the stream must have more than one chunk.
  EXPECT_EQ(chunks[0].headerSize, 2u);
  const size_t start = chunks[0].dataOffset;
  const uint32_t firstWord = stream[start] | (stream[start + 1] << 8);
  EXPECT_EQ(firstWord >> 15, 0u) << "the encoder writes no translation";
  // The new bits are 1 for the flag, 32 for the size and the 15 that followed the old flag, 48 in
  // all. For a size of 1000000 the words are 0x8007, 0xA120 and the old first word unchanged,
  // since the lowest bit of the size is 0.
  const uint32_t words[3] = {0x8000 | (size >> 17), (size >> 1) & 0xFFFF, ((size & 1) << 15) | firstWord};
  // Two more words make the data four bytes longer, and the header must say so or the decoder
  // would look for the next chunk too early.
  const size_t length = chunks[0].dataSize + 4;
  Bytes translated = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  for (uint32_t word : words) {
    translated.push_back(static_cast<uint8_t>(word));
    translated.push_back(static_cast<uint8_t>(word >> 8));
  }
  translated.insert(translated.end(), stream.begin() + start + 2, stream.end());
  return translated;
}

TEST(XMemDecoder, LaterMatchesCopyCallsAsTheyWereBeforeTranslation) {
  // A call at 100 of a block repeated three times: the copies, in the first and second
  // frames, come from matches that reach back to the first.
  Bytes block = Text(20000, 45);
  // The generated text is plain ASCII, so the byte set at 100 is the only 0xE8 in each block.
  const uint32_t target = 0x1000;
  block[100] = 0xE8;
  StoreU32(block.data() + 101, target, false);
  const Bytes input = Concatenate({block, block, block});
  const Bytes stream = WithCallTranslation(Compress(kSmallWindow, input), 1000000);
  Bytes expected = input;
  // Each copy has its own position taken away: 4096 - 100 = 3996, 4096 - 20100 = -16004 and 4096 -
  // 40100 = -36004, the last two wrapping as unsigned. Translating the history that matches read
  // from would instead carry 3996 into the copies.
  for (uint32_t call : {100u, 20100u, 40100u}) StoreU32(expected.data() + call + 1, target - call, false);
  // Runs both ways of decoding, as each has to keep untranslated bytes for later matches.
  for (uint32_t flags : {0u, kXMemStreamMode}) {
    SCOPED_TRACE(flags);
    Contexts contexts(kSmallWindow, flags);
    Decoded decoded = Decompress(contexts.decompressor, stream, input.size());
    EXPECT_EQ(decoded.status, kXMemOk);
    EXPECT_TRUE(decoded.bytes == expected);
  }
}

// --- Bad input ----------------------------------------------------------------------

TEST(XMemDecoder, RejectsCorruptHandBuiltStreams) {
  // Pretree symbols 0 and 18 of length 1 each: 0 is code 0, 18 is code 1.
  auto pretreeZeroAndEighteen = [](ChunkBuilder& builder) {
    // Writes the twenty 4-bit lengths of a pretree. With two codes of one bit each, a symbol can
    // then be written as a single bit.
    for (int symbol = 0; symbol < 20; ++symbol) builder.Bits(symbol == 0 || symbol == 18 ? 1 : 0, 4);
  };
  struct Case {
    const char* name;
    Bytes stream;
  };
  std::vector<Case> cases;
  {
    ChunkBuilder b;
    // No translation, block type 1, 100 bytes: the header that the tree cases share.
    b.Bits(0, 1).Bits(1, 3).Bits(100, 24);
    for (int i = 0; i < 20; ++i) b.Bits(0, 4);  // empty pretree
    cases.push_back({"empty pretree", b.Stream(100)});
  }
  {
    ChunkBuilder b;
    b.Bits(0, 1).Bits(1, 3).Bits(100, 24);
    for (int i = 0; i < 20; ++i) b.Bits(1, 4);  // twenty codes of length 1
    cases.push_back({"over-full pretree", b.Stream(100)});
  }
  {
    ChunkBuilder b;
    b.Bits(0, 1).Bits(1, 3).Bits(100, 24);
    pretreeZeroAndEighteen(b);
    // Symbol 18 followed by 31 in five bits means 20 + 31 = 51 zero lengths. Six runs make 306,
    // while the literal group holds 256.
    for (int i = 0; i < 6; ++i) b.Bits(1, 1).Bits(31, 5);  // 6 x 51 zeros > 256
    cases.push_back({"zero run past the group", b.Stream(100)});
  }
  {
    ChunkBuilder b;
    b.Bits(0, 1).Bits(1, 3).Bits(100, 24);
    pretreeZeroAndEighteen(b);
    // Five runs give 255 zeros and the single symbol 0 after them fills the last place.
    for (int i = 0; i < 5; ++i) b.Bits(1, 1).Bits(31, 5);
    b.Bits(0, 1);  // 256 zero literal lengths: an empty main tree once the rest is zero
    pretreeZeroAndEighteen(b);
    for (int i = 0; i < 10; ++i) b.Bits(0, 1);
    cases.push_back({"empty main tree", b.Stream(100)});
  }
  cases.push_back({"block type 0", ChunkBuilder().Bits(0, 1).Bits(0, 3).Bits(10, 24).Stream(10)});
  cases.push_back({"block type 5", ChunkBuilder().Bits(0, 1).Bits(5, 3).Bits(10, 24).Stream(10)});
  // The chunk promises nine bytes but its only block holds six, so the decoder would need another
  // header.
  cases.push_back({"frame longer than its blocks", ChunkBuilder().Bits(0, 1).Stored("abcdef").Stream(9)});
  {
    Bytes stream = ChunkBuilder().Bits(0, 1).Stored("abcdef").Stream(6);
    stream[4] += 40;  // chunk length past the payload
    cases.push_back({"chunk past the payload", stream});
  }
  {
    Bytes stream = ChunkBuilder().Bits(0, 1).Stored("abcdef").Stream(6);
    // Makes the decoded length 0x9006, or 36870.
    stream[1] = 0x90;  // decoded length above 32768
    cases.push_back({"frame too long", stream});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The capacity of 40000 is above each decoded length claimed, so lack of room can't be what
    // causes the rejection.
    EXPECT_NE(Decompress(kSmallWindow, c.stream, 40000).status, kXMemOk);
  }
}

TEST(XMemDecoder, DamagedStreamsFailCleanly) {
  const Bytes input = Concatenate({Text(50000, 28), Records(50000, 29), RandomBytes(20000, 30)});
  const Bytes stream = Compress(kSmallWindow, input);
  Contexts contexts(kSmallWindow);
  // Cut anywhere inside the chunk data: the stream can no longer be complete.
  for (size_t cut = 1; cut < stream.size() - 5; cut += stream.size() / 37) {
    Bytes truncated(stream.begin(), stream.begin() + cut);
    truncated.resize(cut + 16, 0);
    Decoded decoded = Decompress(contexts.decompressor, truncated, input.size());
    EXPECT_FALSE(decoded.status == kXMemOk && decoded.bytes == input) << "cut at " << cut;
  }
  // Damaged bytes: whatever comes out stays in bounds (checked by Decompress).
  std::mt19937 random(31);
  for (int trial = 0; trial < 200; ++trial) {
    Bytes damaged = stream;
    // Flips one to four single bits, at places that repeat from run to run because the seed is
    // fixed.
    for (int flips = 0; flips < 1 + trial % 4; ++flips) damaged[random() % damaged.size()] ^= 1 << (random() % 8);
    // The result is ignored, since some damage still decodes to something; the guard and size
    // checks inside the helper are the test.
    Decompress(contexts.decompressor, damaged, input.size());
  }
}

// --- Huffman codes ------------------------------------------------------------------

TEST(XMemHuffman, CodesAreCompleteAndWithinTheirLengthLimit) {
  struct Case {
    const char* name;
    std::vector<uint32_t> frequencies;
    int maxLength;
  };
  // Fibonacci weights give the deepest Huffman tree for their number of symbols, 39 levels for 40,
  // so the limit of 16 has to be enforced.
  std::vector<uint32_t> fibonacci = {1, 1};
  while (fibonacci.size() < 40) fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
  std::vector<uint32_t> sparse(496, 0);
  for (size_t i = 0; i < sparse.size(); i += 7) sparse[i] = static_cast<uint32_t>(1 + i * i);
  std::vector<uint32_t> pretree(20, 0);
  // Doubling weights would give 20 symbols a depth of 19, again over the limit of 15.
  for (size_t i = 0; i < pretree.size(); ++i) pretree[i] = 1u << i;
  const Case cases[] = {{"fibonacci, natural depth 39", fibonacci, 16},
                        {"sparse main tree", sparse, 16},
                        {"pretree of powers of two", pretree, 15},
                        {"aligned", {5, 0, 900, 3, 3, 1, 0, 70}, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int count = static_cast<int>(c.frequencies.size());
    std::vector<uint8_t> lengths(count);
    lzx::BuildCodeLengths(c.frequencies.data(), count, c.maxLength, lengths.data());
    // A code of length n takes 2^(16 - n) units, and a complete code adds up to exactly 65536.
    // Lengths 1, 2 and 2 give 32768 + 16384 + 16384. A smaller sum leaves bit patterns without a
    // symbol; a larger one means codes that clash.
    uint64_t kraft = 0;  // in units of 2^-16
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(lengths[i] == 0, c.frequencies[i] == 0) << "symbol " << i;
      EXPECT_LE(lengths[i], c.maxLength);
      if (lengths[i]) kraft += uint64_t{1} << (16 - lengths[i]);
      // Compares neighbours only, and skips an unused earlier symbol because its length of 0 means
      // no code rather than a short one.
      if (i > 0 && c.frequencies[i] > c.frequencies[i - 1] && c.frequencies[i - 1]) {
        EXPECT_LE(lengths[i], lengths[i - 1]) << "a more frequent symbol never gets a longer code";
      }
    }
    EXPECT_EQ(kraft, uint64_t{1} << 16);
    lzx::HuffmanDecoder<8> decoder(count);
    EXPECT_TRUE(decoder.Build(lengths.data()));
  }
  // One used symbol still makes a complete code; none makes an empty one.
  uint32_t one[8] = {0, 0, 0, 9, 0, 0, 0, 0};
  uint8_t lengths[8];
  lzx::BuildCodeLengths(one, 8, 7, lengths);
  EXPECT_EQ(lengths[3], 1);
  // A single code of length 1 would fill half the space, so one unused symbol gets length 1 as
  // well.
  EXPECT_EQ(std::count(lengths, lengths + 8, 1), 2);
  uint32_t none[8] = {};
  lzx::BuildCodeLengths(none, 8, 7, lengths);
  EXPECT_EQ(std::count(lengths, lengths + 8, 0), 8);
}

// --- Contexts -----------------------------------------------------------------------

TEST(XMemContexts, ParametersKindsAndDefaults) {
  XMemContext* context = nullptr;
  // One size that isn't a power of two, then 2 to the 14th and 2 to the 22nd, just outside the
  // accepted range of 15 to 21.
  for (uint32_t window : {12345u, 16384u, 1u << 22}) {
    CodecParameters parameters{0, window, 0};
    EXPECT_EQ(CreateCompressionContext(0, &parameters, 0, &context), kXMemFail);
    EXPECT_EQ(CreateDecompressionContext(0, &parameters, 0, &context), kXMemFail);
  }
  EXPECT_EQ(CreateCompressionContext(2, nullptr, 0, &context), kXMemFail);
  // No record means window 131072, and codec types 0 and 1 are the same.
  XMemContext* defaults = nullptr;
  ASSERT_EQ(CreateCompressionContext(1, nullptr, 0, &defaults), kXMemOk);
  // The text repeats at distance 50100, which is out of reach of a 32768 window but not of 131072,
  // so the comparison below can tell which window the default used.
  const Bytes input = Concatenate({Text(50000, 32), RandomBytes(100, 33), Text(50000, 32)});
  const Bytes stream = Compress(defaults, input);
  EXPECT_TRUE(stream == Compress(kLargeWindow, input));
  // A context of the wrong kind is refused.
  Bytes output(input.size());
  size_t size = output.size();
  // The stream and buffers are valid, so the kind of context is the only reason left to fail.
  EXPECT_EQ(DecompressBuffer(defaults, output.data(), &size, stream.data(), stream.size()), kXMemFail);
  DestroyContext(defaults);
}

}  // namespace
