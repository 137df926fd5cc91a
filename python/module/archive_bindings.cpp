// Archives read and written entry by entry, and the XMem stream their Xbox 360 entries use.
// Every call that reads or writes data lets go of the interpreter's lock.
#include <brindle/archive.h>
#include <brindle/xmem.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>

#include "python/module/bindings.h"
#include "python/module/python_bytes.h"
#include "python/module/python_lines.h"

namespace py = pybind11;
using namespace brindle;

namespace {

// The reader's lines reach its sink for as long as it is open, so the two live together.
class Reader {
 public:
  static std::unique_ptr<Reader> OpenPath(const std::string& path, const ReadOptions& options) {
    // Open calls this lambda only after the Reader has made its sink, so the address handed to
    // ArcReader belongs to the object that is returned.
    return Open([&](MessageSink* sink) { return ArcReader::Open(path, options, sink); });
  }
  static std::unique_ptr<Reader> OpenBytes(const py::bytes& bytes, const ReadOptions& options) {
    // Taken while the interpreter's lock is held, because the lambda runs without it. The bytes
    // argument keeps the memory alive for the length of the call.
    const std::span<const uint8_t> data = BytesOf(bytes);
    return Open([&](MessageSink* sink) { return ArcReader::Open(data, options, sink); });
  }

  Platform ArchivePlatform() const { return reader_->ArchivePlatform(); }
  uint32_t Version() const { return reader_->Version(); }
  const std::vector<ArcRecord>& Records() const { return reader_->Records(); }

  // Read and ReadStored have the same signature in ArcReader, so a member pointer picks one and
  // ReadWith does the rest.
  py::bytes Read(const ArcRecord& record) { return ReadWith(&ArcReader::Read, record); }
  py::bytes ReadStored(const ArcRecord& record) { return ReadWith(&ArcReader::ReadStored, record); }

  py::tuple Extract(const ExtractOptions& options) {
    const RunSummary summary = Unlocked([&] { return reader_->Extract(options); });
    // Any error line collected raises brindle.Error here, so the counts are returned only when
    // there was none.
    lines_->RaiseOnErrors();
    return py::make_tuple(summary.errors, summary.warnings);
  }

  std::vector<std::string> Test(int workers) {
    // Entries that fail are the result of this call, not an exception: their lines come back as a
    // list, and IssueWarnings drops the copies the sink may have collected.
    std::vector<std::string> failures = Unlocked([&] { return reader_->Test(workers); });
    lines_->IssueWarnings();
    for (std::string& failure : failures) failure = WithoutLineEnd(failure);
    return failures;
  }

 private:
  // Private, so a Reader comes only from Open, which fills reader_ before anyone can call a method
  // that dereferences it.
  Reader() : lines_(std::make_unique<PythonLines>()) {}

  template <class Opening>
  static std::unique_ptr<Reader> Open(Opening opening) {
    // std::make_unique can't reach the private constructor, hence the plain new.
    auto reader = std::unique_ptr<Reader>(new Reader());
    // The sink is passed by address, which stays the same because PythonLines sits on the heap.
    Result<ArcReader> opened = Unlocked([&] { return opening(reader->lines_.get()); });
    // An archive can open with an error line (a table cut short): it is refused all the same.
    reader->lines_->RaiseOnErrors();
    // Reached when no error line was collected; a failed result still raises here with the error
    // it carries.
    reader->reader_ = std::make_unique<ArcReader>(ValueOrRaise(std::move(opened)));
    return reader;
  }

  using ReadCall = Result<std::vector<uint8_t>> (ArcReader::*)(const ArcRecord&) const;
  py::bytes ReadWith(ReadCall call, const ArcRecord& record) {
    // Only the library call runs unlocked. Issuing warnings and building the bytes object touch
    // Python, so they wait until the lock is held again.
    Result<std::vector<uint8_t>> bytes = Unlocked([&] { return ((*reader_).*call)(record); });
    lines_->IssueWarnings();
    return ToPython(ValueOrRaise(std::move(bytes)));
  }

  // Declared before reader_, so it is destroyed after it: members go in reverse order, and the
  // reader never outlives its sink.
  std::unique_ptr<PythonLines> lines_;
  std::unique_ptr<ArcReader> reader_;
};

// Builds one archive through Add, AddFile and Finish, each of which goes through Call. The
// constructor throws if the archive can't be created, so a Writer that exists has a writer_.
class Writer {
 public:
  Writer(const std::string& path, const ArchiveTarget& target, Game game) : lines_(std::make_unique<PythonLines>()) {
    Result<ArcWriter> created = ArcWriter::Create(path, target, game, lines_.get());
    // Issued before the result is checked, so warnings are shown even when creation fails.
    lines_->IssueWarnings();
    writer_ = std::make_unique<ArcWriter>(ValueOrRaise(std::move(created)));
  }

  void Add(const std::string& entryPath, const py::bytes& contents) {
    // Needs the interpreter's lock, so it stays outside the step that Call runs unlocked.
    const std::span<const uint8_t> data = BytesOf(contents);
    Call([&] { return writer_->Add(entryPath, data); });
  }
  void AddFile(const std::string& entryPath, const std::string& filePath) {
    Call([&] { return writer_->AddFile(entryPath, filePath); });
  }
  void Finish() {
    Call([&] { return writer_->Finish(); });
  }

 private:
  template <class Step>
  void Call(Step step) {
    // The step's status is kept until the warnings are out; raising first would leave them in the
    // sink for the next call to issue.
    const Status status = Unlocked(step);
    lines_->IssueWarnings();
    RaiseOnFailure(status);
  }

  // Before writer_ for the same reason as in Reader: the sink has to be destroyed last.
  std::unique_ptr<PythonLines> lines_;
  std::unique_ptr<ArcWriter> writer_;
};

py::bytes Compress(const py::bytes& data, uint32_t window) {
  const std::span<const uint8_t> input = BytesOf(data);
  // The codec runs unlocked on the view taken above; raising on failure and copying into a Python
  // object happen under the lock.
  return ToPython(ValueOrRaise(Unlocked([&] { return XMemCompress(input, window); })));
}

py::bytes Decompress(const py::bytes& stream, std::size_t realSize, uint32_t window) {
  const std::span<const uint8_t> input = BytesOf(stream);
  return ToPython(ValueOrRaise(Unlocked([&] { return XMemDecompress(input, realSize, window); })));
}

}  // namespace

void BindArchives(py::module_& module) {
  py::enum_<EntryKind>(module, "EntryKind")
      .value("Raw", EntryKind::Raw)
      .value("Zlib", EntryKind::Zlib)
      .value("XMem", EntryKind::XMem);
  // No constructor is bound and the fields are read-only, so Python gets its records from a Reader
  // and can't alter them.
  py::class_<ArcRecord>(module, "ArcRecord")
      .def_readonly("index", &ArcRecord::index)
      .def_readonly("path", &ArcRecord::path)
      .def_readonly("name_part", &ArcRecord::namePart)
      .def_readonly("path_field", &ArcRecord::pathField)
      .def_readonly("type_hash", &ArcRecord::typeHash)
      .def_readonly("flags", &ArcRecord::flags)
      .def_readonly("real_size", &ArcRecord::realSize)
      .def_readonly("stored_size", &ArcRecord::storedSize)
      .def_readonly("kind", &ArcRecord::kind);
  // Without a bound constructor, the two open functions are the way in. Each use of records builds
  // a new list, but its items refer to the reader's own records, and reference_internal keeps the
  // Reader alive as long as one of them is held.
  py::class_<Reader>(module, "Reader")
      .def_static("open_path", &Reader::OpenPath, py::arg("path"), py::arg("options"))
      .def_static("open_bytes", &Reader::OpenBytes, py::arg("data"), py::arg("options"))
      .def_property_readonly("platform", &Reader::ArchivePlatform)
      .def_property_readonly("version", &Reader::Version)
      .def_property_readonly("records", &Reader::Records, py::return_value_policy::reference_internal)
      .def("read", &Reader::Read, py::arg("record"))
      .def("read_stored", &Reader::ReadStored, py::arg("record"))
      .def("test", &Reader::Test, py::arg("workers"))
      .def("extract", &Reader::Extract, py::arg("options"));
  py::class_<Writer>(module, "Writer")
      .def(py::init<const std::string&, const ArchiveTarget&, Game>(), py::arg("path"), py::arg("target"),
           py::arg("game"))
      .def("add", &Writer::Add, py::arg("path"), py::arg("data"))
      .def("add_file", &Writer::AddFile, py::arg("path"), py::arg("file"))
      .def("finish", &Writer::Finish);
  // A window of 0 selects the codec's default of 131072 bytes; both calls have to be given the
  // same window for a stream.
  module.def("xmem_compress", &Compress, py::arg("data"), py::arg("window") = 0);
  module.def("xmem_decompress", &Decompress, py::arg("stream"), py::arg("real_size"), py::arg("window") = 0);
}
