/*
 * Writes an archive entry as one record line and reads it back. The path comes last and is
 * whatever remains once five parts are taken, so it needs no quoting. Reading checks the form of
 * each part before it accepts the line, and applies the same test of the path that CanBeRecorded
 * offers to writers.
 */
#include "engine/recorded_entries.h"

#include <charconv>

#include "arc/entry_paths.h"
#include "arc/registry.h"

namespace {

// The next blank-separated part of the text, which loses it and the blank after it.
std::string_view TakePart(std::string_view& text) {
  const std::size_t blank = text.find(' ');
  // With no blank left the part is all of the text, which then becomes empty; further calls give
  // empty parts, and ReadSize refuses those.
  const std::string_view part = text.substr(0, blank);
  text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  return part;
}

bool ReadSize(std::string_view text, uint32_t most, uint32_t& size) {
  // Ten digits hold the largest uint32_t, and even 9999999999 fits in the uint64_t, so the value
  // is compared with the limit before anything is cut off.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  size = static_cast<uint32_t>(value);
  return value <= most;
}

}  // namespace

// Built by hand rather than formatted, as a record may hold tens of thousands of lines.
std::string RecordedEntryText(const RecordedEntry& entry) {
  // A uint32_t has at most 10 digits, so to_chars can't run out of room.
  char size[12];
  std::string text = HashText(entry.name.typeHash);
  text.reserve(kContentHashDigits * 2 + 32 + entry.name.pathField.size());
  text += ' ';
  text.append(size, std::to_chars(size, size + sizeof size, entry.realSize).ptr);
  text += ' ';
  text += ContentHashText(entry.file);
  text += ' ';
  text.append(size, std::to_chars(size, size + sizeof size, entry.storedSize).ptr);
  text += ' ';
  text += ContentHashText(entry.stored);
  text += ' ';
  text += entry.name.pathField;
  return text;
}

bool CanBeRecorded(const RecordName& name) {
  const std::string& path = name.pathField;
  return !path.empty() && path.size() <= kArcPathSize && path.front() != ' ' && path.back() != ' ' &&
         path.front() != '\t' && path.back() != '\t' && !HasControlCharacter(path);
}

bool ReadRecordedEntryText(std::string_view text, RecordedEntry& entry) {
  // These are initialised from left to right, each call shortening the text for the next, so they
  // must stay in the order of the line.
  const std::string_view type = TakePart(text), realSize = TakePart(text), file = TakePart(text),
                         storedSize = TakePart(text), stored = TakePart(text);
  entry.name.pathField = text;
  if (!IsHashText(type) || !ReadSize(realSize, kMaxRealSize, entry.realSize) ||
      !ReadContentHashText(file, entry.file) || !ReadSize(storedSize, UINT32_MAX, entry.storedSize) ||
      !ReadContentHashText(stored, entry.stored))
    return false;
  entry.name.typeHash = HashFromText(type);
  return CanBeRecorded(entry.name);
}
