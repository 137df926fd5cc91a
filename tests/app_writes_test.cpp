// How every file a run writes gets onto the disk: under a temporary name of the run's own,
// never through a link or onto a FIFO, and in place only when complete; runs that meet at one
// file, disks that fill, and leftovers of stopped runs. Through the real executable, as the
// run's process id names its temporary files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/archive_builder.h"
#include "tests/run_command.h"
#include "tests/test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kBrindle = BRINDLE_EXE;

// The files of the example archive (a GMD, a TEX, an XFS), packed for PC with the RE6 table.
void MakeExampleArchive() {
  const fs::path resources = fs::path(kBrindle).parent_path().parent_path() / "tests" / "example_resources";
  ASSERT_EQ(RunShell(resources.string() + " example > /dev/null && " + kBrindle +
                     " -c -pc -re6 example > /dev/null && rm -r example log.txt"),
            0);
}

// What a run writes at a name: a file of the user's, a file of the pack folder that is rebuilt
// (passed over with a warning when it is not a plain file), log.txt, or a temporary file of a
// name of its own.
enum class Written { Output, Packed, Log, NamedTemporary };

// One place a run writes a file: the run, what is run before it, and the file's name.
struct WriteSite {
  const char* file;     // relative to the run's folder, with slashes
  const char* prepare;  // brindle options run first, or empty
  const char* run;      // brindle options
  Written written;
};

#define EXTRACT "-x -pc -re6 -gmd -tex -xfs -txt example.arc"
#define PACK "-c -pc -re6 -gmd -tex -xfs -txt example"
const WriteSite kSites[] = {
    {"example/message/greetings.gmd", "", EXTRACT, Written::Output},
    {"example/message/greetings.txt", "", EXTRACT, Written::Output},
    {"example/ui/logo.dds", "", EXTRACT, Written::Output},
    {"example/ui/logo.txt", "", EXTRACT, Written::Output},
    {"example/param/enemy.sdl.xml", "", EXTRACT, Written::Output},
    {"example.arc.txt", "", EXTRACT, Written::Output},
    {"example.arc.verbose.txt", "", "-l -re6 example.arc", Written::Output},
    {"log.txt", "", "-l -re6 example.arc", Written::Log},
    {"example/ui/logo.tex", EXTRACT, PACK, Written::Packed},
    {"example/message/greetings.gmd", EXTRACT, PACK, Written::Packed},
    {"example/message/greetings.new", EXTRACT, PACK, Written::NamedTemporary},
    {"example/param/enemy.sdl", EXTRACT, PACK, Written::Packed},
    {"example.arc", EXTRACT, PACK, Written::Output},
};
#undef EXTRACT
#undef PACK

// Where the plant goes: the final name, or a temporary name, which the shell that becomes
// the run (its $$ is the run's process id) names before it starts brindle.
enum class Place { Final, RunTemporary, SharedTemporary };
enum class Plant { Link, Fifo };

std::string PlantedName(const std::string& file, Place place) {
  if (place == Place::Final) return file;
  return file + (place == Place::RunTemporary ? ".$$.brindle-tmp" : ".brindle-tmp");
}

std::string Describe(const WriteSite& site, Place place, Plant plant) {
  const char* places[] = {"final name", "the run's temporary", "a temporary of no run"};
  return std::string(plant == Plant::Link ? "a link" : "a FIFO") + " at " + places[int(place)] + " of " + site.file +
         " (brindle " + site.run + ")";
}

}  // namespace

// A link or FIFO planted at any file a run writes, at its final name or at a temporary name:
// nothing outside the run's folder changes, nothing waits, and a name that can't be written
// is said; a leftover at the run's own temporary name is removed, not written through.
TEST(FileWrites, NoFileIsWrittenThroughALinkOrOntoAFifo) {
  ScratchFolder scratch;
  MakeExampleArchive();
  const fs::path outside = scratch.Path() / "outside";
  for (const WriteSite& site : kSites)
    for (const Place place : {Place::Final, Place::RunTemporary, Place::SharedTemporary})
      for (const Plant plant : {Plant::Link, Plant::Fifo}) {
        const std::string what = Describe(site, place, plant);
        fs::remove_all("run");
        fs::remove_all(outside);
        fs::create_directories("run");
        fs::create_directories(outside);
        WriteText(outside / "victim.txt", "outside");
        fs::copy_file("example.arc", "run/example.arc");
        if (*site.prepare) {
          ASSERT_EQ(RunShell("cd run && " + kBrindle + " " + site.prepare + " > /dev/null"), 0);
        }
        fs::create_directories((fs::path("run") / site.file).parent_path());
        const std::string planted = PlantedName(site.file, place);
        const std::string plantCommand =
            plant == Plant::Link ? "ln -s '" + (outside / "victim.txt").string() + "'" : std::string("mkfifo");
        // The shell becomes brindle, so $$ is the run's process id.
        const std::string removed = place == Place::Final ? "rm -f '" + std::string(site.file) + "' && " : "";
        const int status = RunShell("cd run && " + removed + "timeout 20 sh -c '" + plantCommand + " \"" + planted +
                                    "\" && exec " + kBrindle + " " + site.run + "' > ../console.txt 2>&1");
        const std::string console = ReadText("console.txt");
        EXPECT_NE(status, 124) << what << ": the run hung\n" << console;
        EXPECT_EQ(ReadText(outside / "victim.txt"), "outside") << what;
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << what;
        const fs::path file = fs::path("run") / site.file;
        if (place != Place::Final || site.written == Written::NamedTemporary) {
          // A leftover: removed, or passed over.
          EXPECT_EQ(status, 0) << what << "\n" << console;
          if (site.written == Written::Output || site.written == Written::Packed) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << what;
          }
        } else {
          // Refused: what was planted is left as it was, and the run says so.
          EXPECT_EQ(fs::is_symlink(file), plant == Plant::Link) << what;
          EXPECT_EQ(fs::is_fifo(fs::symlink_status(file)), plant == Plant::Fifo) << what;
          const char* said = site.written == Written::Log      ? "Couldn't open log.txt for writing.\n"
                             : site.written == Written::Packed ? "Warning: "
                                                               : "Error: ";
          EXPECT_TRUE(Contains(console, said)) << what << "\n" << console;
          EXPECT_EQ(status, site.written == Written::Output ? 1 : 0) << what << "\n" << console;
        }
      }
}

// A companion of the pack folder that is a link (made after the folder was extracted, as one
// could be swapped in after the folder is listed) is not read: nothing from outside the folder
// reaches the archive.
TEST(FileWrites, NothingInAPackFolderIsReadThroughALink) {
  ScratchFolder scratch;
  MakeExampleArchive();
  ASSERT_EQ(RunShell(kBrindle + " -x -pc -re6 -tex example.arc > /dev/null"), 0);
  const std::vector<uint8_t> tex = ReadBytes("example/ui/logo.tex");
  std::vector<uint8_t> image = ReadBytes("example/ui/logo.dds");
  image.back() ^= 0xFF;
  WriteBytes("outside/logo.dds", image);
  fs::remove("example/ui/logo.dds");
  ASSERT_TRUE(MakeLink("../../outside/logo.dds", "example/ui/logo.dds"));
  const CommandResult result = RunCommand({"-c", "-pc", "-re6", "-tex", "example"});
  EXPECT_TRUE(Contains(result.console, "Error: Couldn't open example\\ui\\logo.dds for reading.\n")) << result.console;
  EXPECT_FALSE(Contains(result.console, "Updated example\\ui\\logo.tex")) << result.console;
  EXPECT_EQ(ReadBytes("example/ui/logo.tex"), tex);
  EXPECT_EQ(ReadBytes("outside/logo.dds"), image);
}

namespace {

pid_t StartBrindle(const std::vector<std::string>& arguments, const std::string& console) {
  std::vector<std::string> words = {kBrindle};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, kBrindle.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A temporary file in the working folder that is not among the known ones (name and inode),
// waited for; empty after 20 seconds.
std::string AwaitNewTemporary(std::set<std::pair<std::string, ino_t>>& known) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    for (const fs::directory_entry& item : fs::directory_iterator(".")) {
      const std::string name = item.path().filename().string();
      struct stat status;
      if (name.size() < 12 || name.substr(name.size() - 12) != ".brindle-tmp" || stat(name.c_str(), &status) != 0)
        continue;
      if (known.insert({name, status.st_ino}).second) return name;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return {};
}

}  // namespace

// Two packs of one folder at once, the first stopped between creating its archive's temporary
// file and renaming it, the second stopped likewise, the first then finishing: whatever the
// order, the archive is one complete archive.
TEST(FileWrites, TwoPacksOfOneArchiveEachRenameTheirOwnFile) {
  ScratchFolder scratch;
  for (uint32_t i = 0; i < 24; ++i) WriteBytes("big/f" + std::to_string(i) + ".00000001", RandomBytes(1 << 20, i));
  ASSERT_EQ(RunShell(kBrindle + " -c -pc big > /dev/null"), 0);
  const std::vector<std::string> pack = {"-c", "-pc", "-fresh", "-j", "1", "big"};
  std::set<std::pair<std::string, ino_t>> known;

  const pid_t first = StartBrindle(pack, "first.txt");
  ASSERT_GT(first, 0);
  const std::string firstTemporary = AwaitNewTemporary(known);
  kill(first, SIGSTOP);
  const pid_t second = StartBrindle(pack, "second.txt");
  ASSERT_GT(second, 0);
  const std::string secondTemporary = AwaitNewTemporary(known);
  kill(second, SIGSTOP);
  EXPECT_FALSE(firstTemporary.empty());
  EXPECT_FALSE(secondTemporary.empty());
  EXPECT_NE(firstTemporary, secondTemporary);

  kill(first, SIGCONT);
  EXPECT_EQ(WaitFor(first), 0) << ReadText("first.txt");
  EXPECT_EQ(RunShell(kBrindle + " -t big.arc > test.txt"), 0) << ReadText("test.txt");
  kill(second, SIGCONT);
  EXPECT_EQ(WaitFor(second), 0) << ReadText("second.txt");
  EXPECT_EQ(RunShell(kBrindle + " -t big.arc > test.txt"), 0) << ReadText("test.txt");
  for (const fs::directory_entry& item : fs::directory_iterator("."))
    EXPECT_EQ(item.path().string().find(".brindle-tmp"), std::string::npos) << item.path();
}

// The order file replaces the user's only once extraction is done and it is wholly written:
// a disk that fills while it is written, or an archive that is not one, leaves it as it was.
TEST(FileWrites, AnOrderFileNotWrittenWhollyLeavesTheOldOne) {
  ScratchFolder scratch;
  std::vector<TestEntry> entries;
  for (int i = 0; i < 60; ++i) entries.push_back({"folder\\with\\a\\long\\name\\entry" + std::to_string(i), 1, {'x'}});
  WriteBytes("a.arc", BuildArchive(entries, false));
  WriteText("a.arc.txt", "the user's order\r\n");
  // The entries fit under the limit, their order file does not; the console goes through a
  // pipe, beyond the limit.
  RunShell("(trap '' XFSZ; ulimit -f 2; " + kBrindle + " -x -pc -txt a.arc) | cat > console.txt");
  std::string console = ReadText("console.txt");
  EXPECT_TRUE(Contains(console, "Error: Couldn't write a.arc.txt. An older file of that name is left as it was.\n"))
      << console;
  EXPECT_FALSE(Contains(console, "Wrote file order")) << console;
  EXPECT_EQ(ReadText("a.arc.txt"), "the user's order\r\n");
  EXPECT_TRUE(fs::is_regular_file("a/folder/with/a/long/name/entry59.00000001"));

  WriteText("b.arc", "not an archive at all");
  WriteText("b.arc.txt", "the user's order\r\n");
  const CommandResult result = RunCommand({"-x", "-pc", "-txt", "b.arc"});
  EXPECT_EQ(result.status, 1) << result.console;
  EXPECT_EQ(ReadText("b.arc.txt"), "the user's order\r\n");
  for (const fs::directory_entry& item : fs::directory_iterator("."))
    EXPECT_EQ(item.path().string().find(".brindle-tmp"), std::string::npos) << item.path();
}

// An order file that gives no file to pack is an error, not an empty archive over the old one.
TEST(FileWrites, AnOrderFileWithoutAPackableFileKeepsTheArchive) {
  ScratchFolder scratch;
  WriteText("p/a.00000001", "a");
  ASSERT_EQ(RunCommand({"-c", "-pc", "p"}).status, 0);
  const std::vector<uint8_t> archive = ReadBytes("p.arc");
  for (const char* order : {"", "\r\n\r\n", "..\\outside.00000001\r\nmissing.00000001\r\n"}) {
    WriteText("p.arc.txt", order);
    const CommandResult result = RunCommand({"-c", "-pc", "-txt", "p"});
    EXPECT_EQ(result.status, 1) << order;
    EXPECT_TRUE(Contains(result.console, "Error: p.arc.txt names no file that can be packed. Nothing was packed.\n"))
        << result.console;
    EXPECT_EQ(ReadBytes("p.arc"), archive) << order;
  }
}

// Temporary files are never packed; a leftover of a run that no longer runs is removed by the
// next run writing its file, one of a run still going is left alone.
TEST(FileWrites, LeftoversOfStoppedRunsGoAndThoseOfLiveRunsStay) {
  ScratchFolder scratch;
  WriteText("p/a.00000001", "a");
  WriteText("p/b.00000001.4242.brindle-tmp", "being written");
  WriteText("p/notes.brindle-tmp", "left");
  const pid_t gone = StartBrindle({"-h"}, "help.txt");
  ASSERT_GT(gone, 0);
  WaitFor(gone);
  const std::string stale = "p.arc." + std::to_string(gone) + ".brindle-tmp";
  const std::string live = "p.arc." + std::to_string(getppid()) + ".brindle-tmp";
  WriteText(stale, "a stopped run's");
  WriteText(live, "a live run's");

  CommandResult result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files.")) << result.console;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(ReadText(live), "a live run's");

  WriteText("p.arc.txt", "a.00000001\r\nb.00000001.4242.brindle-tmp\r\n");
  result = RunCommand({"-c", "-pc", "-txt", "p"});
  EXPECT_TRUE(Contains(result.console,
                       "Error: Skipping b.00000001.4242.brindle-tmp from the file order: it is a file being written, "
                       "or left by a stopped run.\n"))
      << result.console;
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files.")) << result.console;
}

#endif
