// Files a library call makes for its own use and takes away again: none of them is the
// user's.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// A new empty folder of this process's own under the system's temporary folder, as a
// backslash path; empty when none could be made.
std::string MakeScratchFolder();
// Removes the folder and everything in it.
void RemoveScratchFolder(const std::string& folder);

// The bytes in a file of a scratch folder's, open for reading like an archive file. Closing
// it takes the folder away.
class ScratchStream {
 public:
  ScratchStream() = default;
  ScratchStream(const ScratchStream&) = delete;
  ScratchStream& operator=(const ScratchStream&) = delete;
  ~ScratchStream() { Close(); }

  // False when the file could not be made or opened.
  bool Open(const uint8_t* data, std::size_t size);
  void Close();
  std::FILE* Stream() const { return stream_; }

 private:
  std::FILE* stream_ = nullptr;
  std::string folder_;
};
