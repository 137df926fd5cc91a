#include "engine/archive_writer.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "arc/container.h"
#include "common/fs.h"

namespace {

// Most payloads are a few kilobytes, and every write costs a call into the system: small
// ones are gathered and written a megabyte at a time, and kept ones copied so.
constexpr std::size_t kGatheredBytes = 1 << 20;
// Payloads waiting for the writing thread are no longer counted by the workers' budget.
constexpr std::size_t kQueuedBytes = 4 * kGatheredBytes;
// The archive is handed to the disk as it is written rather than left to pile up in memory
// and be flushed all at once by the rename that puts it in place (which ext4 does, within the
// rename, when it replaces a file).
constexpr uint64_t kHandedToDiskBytes = 8 * kGatheredBytes;

}  // namespace

ArchiveWriter::ArchiveWriter(std::FILE* stream, std::size_t count, uint32_t dataStart, Platform platform,
                             int32_t version, UnchangedEntries* oldArchive, std::vector<StoredRange> expected)
    : stream_(stream),
      oldArchive_(oldArchive),
      expected_(oldArchive ? std::move(expected) : std::vector<StoredRange>()),
      header_(dataStart, 0),
      platform_(platform),
      offset_(dataStart) {
  EncodeArcHeader(header_.data(), platform, static_cast<uint16_t>(version), static_cast<uint16_t>(count));
  WriteBytes(header_.data(), header_.size());
  // Where no thread can be started, Add writes on the calling thread, and nothing goes ahead.
  try {
    thread_ = std::thread(&ArchiveWriter::Run, this);
  } catch (const std::system_error&) {
    expected_.clear();
  }
}

ArchiveWriter::~ArchiveWriter() { Drain(); }

void ArchiveWriter::Add(std::size_t index, WrittenEntry& entry) {
  const uint32_t storedSize = entry.StoredSize();
  EncodeArcRecord(header_.data() + kArcHeaderSize + kArcRecordSize * index, entry.pathField, entry.typeHash, storedSize,
                  entry.realSize, offset_, platform_, entry.flags);
  const uint32_t position = offset_;
  offset_ += storedSize;
  if (expectationsHeld_ && index < expected_.size()) {
    const StoredRange& expected = expected_[index];
    if (entry.kept && entry.kept->position == expected.position && entry.kept->size == expected.size) return;
    expectationsHeld_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    goBackTo_ = position;
  }
  Payload payload{std::move(entry.bytes), entry.kept};
  if (!thread_.joinable()) return Write(payload);
  // What a kept entry waits with is a position, not its bytes.
  const std::size_t bytes = payload.bytes.size();
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return queuedBytes_ == 0 || queuedBytes_ + bytes <= kQueuedBytes; });
  queuedBytes_ += bytes;
  queue_.push_back(std::move(payload));
  queued_.notify_one();
}

void ArchiveWriter::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
  }
  Drain();
}

void ArchiveWriter::Drain() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    queued_.notify_one();
  }
  thread_.join();
}

bool ArchiveWriter::Finish() {
  Drain();
  WriteGathered();
  CopyKept();
  // Data copied ahead past the end the entries came to is cut off.
  written_ = written_ && writtenEnd_ == offset_ && (furthest_ == writtenEnd_ || TruncateFile(stream_, writtenEnd_));
  written_ =
      written_ && SeekFile(stream_, 0) && std::fwrite(header_.data(), 1, header_.size(), stream_) == header_.size();
  return written_;
}

void ArchiveWriter::Run() {
  CopyExpected();
  WriteQueued();
}

void ArchiveWriter::CopyExpected() {
  std::size_t next = 0;
  while (next < expected_.size()) {
    uint64_t limit = UINT64_MAX;  // where the first entry that kept something else begins
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (abandoned_) return;
      if (goBackTo_) limit = *goBackTo_;
    }
    if (writtenEnd_ >= limit) return;
    // A run of entries lying end to end in the old archive, of about a megabyte, not past the limit.
    keptAt_ = expected_[next].position;
    keptSize_ = 0;
    while (next < expected_.size() && expected_[next].position == keptAt_ + keptSize_ && keptSize_ < kGatheredBytes &&
           writtenEnd_ + keptSize_ + expected_[next].size <= limit)
      keptSize_ += expected_[next++].size;
    CopyKept();
  }
}

void ArchiveWriter::WriteQueued() {
  bool wentBack = false;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return ended_ || !queue_.empty(); });
    if (abandoned_ || queue_.empty()) return;
    Payload payload = std::move(queue_.front());
    queue_.pop_front();
    // The first payload after an entry kept something else than expected goes where that entry begins.
    const bool goBack = !wentBack && goBackTo_.has_value();
    const uint64_t position = goBack ? *goBackTo_ : writtenEnd_;
    lock.unlock();
    if (goBack && writtenEnd_ != position) {
      written_ = written_ && SeekFile(stream_, position);
      writtenEnd_ = position;
      handedToDisk_ = std::min(handedToDisk_, writtenEnd_);
    }
    wentBack = wentBack || goBack;
    Write(payload);
    const std::size_t size = payload.bytes.size();
    std::vector<uint8_t>().swap(payload.bytes);
    lock.lock();
    queuedBytes_ -= size;
    room_.notify_one();
  }
}

void ArchiveWriter::Write(const Payload& payload) {
  if (payload.kept && payload.kept->size != 0) {
    WriteGathered();
    if (keptSize_ != 0 && payload.kept->position != keptAt_ + keptSize_) CopyKept();
    if (keptSize_ == 0) keptAt_ = payload.kept->position;
    keptSize_ += payload.kept->size;
    if (keptSize_ >= kGatheredBytes) CopyKept();
    return;
  }
  CopyKept();
  const std::size_t size = payload.bytes.size();
  if (gathered_.size() + size > kGatheredBytes) WriteGathered();
  if (size >= kGatheredBytes)
    WriteBytes(payload.bytes.data(), size);
  else
    gathered_.insert(gathered_.end(), payload.bytes.begin(), payload.bytes.end());
}

void ArchiveWriter::WriteGathered() {
  WriteBytes(gathered_.data(), gathered_.size());
  gathered_.clear();
}

void ArchiveWriter::CopyKept() {
  if (keptSize_ == 0) return;
  written_ = written_ && oldArchive_ && oldArchive_->CopyStoredData(keptAt_, keptSize_, stream_);
  Written(keptSize_);
  keptSize_ = 0;
}

void ArchiveWriter::WriteBytes(const void* data, std::size_t size) {
  written_ = written_ && (size == 0 || std::fwrite(data, 1, size, stream_) == size);
  Written(size);
}

void ArchiveWriter::Written(uint64_t size) {
  writtenEnd_ += size;
  furthest_ = std::max(furthest_, writtenEnd_);
  if (writtenEnd_ - handedToDisk_ < kHandedToDiskBytes) return;
  StartWritingToDisk(stream_, handedToDisk_, writtenEnd_ - handedToDisk_);
  handedToDisk_ = writtenEnd_;
}
