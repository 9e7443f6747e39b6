/*
 * Checks TraceFile on a real file system: Open creates, empties or refuses the file, WriteLine
 * turns UTF-16 text into code page 932 with CR LF, and Close ends the use. A refusal shows as
 * IsOpen being false with the reason in error(), and later writes are dropped. The size bound
 * given to Open is measured against the file rather than one object's own writes, so several
 * objects on one path count together. The tests work in a temporary folder of their own and
 * compare the bytes left on disk.
 */
#include "lookup/trace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"

namespace ardelink::detail {
namespace {

namespace fs = std::filesystem;

// 64 MiB, far above the largest file written under it: 8 threads x 200 lines x 303 bytes = 484,800
// bytes.
constexpr std::size_t kNoLimit = std::size_t{64} << 20;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class TraceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "trace_file_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = TracePath(dir_.string());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path dir_;
  std::string path_;
};

TEST(TracePathTest, JoinsWithOneSlash) {
  EXPECT_EQ(TracePath("/"), "/WhoisTrace.txt");
  EXPECT_EQ(TracePath("/var/tmp"), "/var/tmp/WhoisTrace.txt");
  EXPECT_EQ(TracePath("/var/tmp/"), "/var/tmp/WhoisTrace.txt");
}

TEST_F(TraceFileTest, FolderIsTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const std::string folder = TraceFolder();
  // The current directory belongs to the whole process, so it is put back before a check can fail.
  fs::current_path(before);
  EXPECT_EQ(fs::path(folder), fs::canonical(dir_));
}

TEST_F(TraceFileTest, FolderIsRootWhenTheCurrentDirectoryIsGone) {
  const fs::path before = fs::current_path();
  const fs::path gone = dir_ / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  // Linux lets an empty folder go while a process stands in it; asking for the current directory
  // then fails.
  fs::remove(gone);
  const std::string folder = TraceFolder();
  fs::current_path(before);
  EXPECT_EQ(folder, "/");
}

TEST_F(TraceFileTest, LinesInCodePage932WithCrLf) {
  TraceFile file;
  file.Open(path_, false, kNoLimit);
  ASSERT_TRUE(file.IsOpen());
  file.WriteLine(u"ネット 1.2.3.4");
  file.WriteLine(u"");
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // The three katakana take two bytes apiece, and the empty line leaves a bare CR LF.
  EXPECT_EQ(ReadBytes(path_), "\x83\x6C\x83\x62\x83\x67 1.2.3.4\r\n\r\n");
}

TEST_F(TraceFileTest, CreatedAnewOrAppended) {
  TraceFile file;
  file.Open(path_, false, kNoLimit);
  file.WriteLine(u"first");
  file.Close();
  file.Open(path_, true, kNoLimit);
  file.WriteLine(u"second");
  file.Close();
  EXPECT_EQ(ReadBytes(path_), "first\r\nsecond\r\n");
  file.Open(path_, false, kNoLimit);
  file.WriteLine(u"third");
  file.Close();
  EXPECT_EQ(ReadBytes(path_), "third\r\n");
}

TEST_F(TraceFileTest, AFileThatCannotBeOpenedIsSilentlySkipped) {
  TraceFile file;
  file.Open((dir_ / "missing" / "WhoisTrace.txt").string(), true, kNoLimit);
  EXPECT_FALSE(file.IsOpen());
  file.WriteLine(u"nothing happens");
  file.Close();
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(TraceFileTest, ThreadsSharingTheFileWriteWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  const std::u16string long_tail(300, u'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Every thread opens its own TraceFile, so lines have to stay whole between objects and not
    // merely within one. t is captured by value because the loop goes on changing it.
    threads.emplace_back([&, t] {
      TraceFile file;
      file.Open(path_, true, kNoLimit);
      const std::u16string line = std::u16string(1, static_cast<char16_t>(u'a' + t)) + long_tail;
      for (int i = 0; i < kLines; ++i) file.WriteLine(line);
    });
  }
  for (auto& thread : threads) thread.join();

  std::istringstream in(ReadBytes(path_));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    // getline takes the LF away: 1 letter + 300 x + CR = 302. Two mixed lines would break the
    // length or put a letter among the x's.
    ASSERT_EQ(line.size(), 302u) << "line " << count;
    EXPECT_EQ(line.substr(1, 300), std::string(300, 'x'));
    EXPECT_EQ(line.back(), '\r');
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(TraceFileTest, NewFileHasModeSixHundredUnderTheUmask) {
  // A file made with mode 0666 would come out as 0644 under this mask, so 0600 has to come from
  // Open itself. The mask is process-wide and is restored at once.
  const mode_t previous = ::umask(022);
  TraceFile file;
  file.Open(path_, false, kNoLimit);
  ::umask(previous);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.error(), "");
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// What others may put in a shared folder under the trace file's name.
struct PlantedCase {
  const char* name;
  void (*plant)(const fs::path& trace, const fs::path& target);
  const char* problem;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedTraceName : public TraceFileTest,
                         public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedTraceName, IsNeitherFollowedNorWrittenNorWaitedFor) {
  const fs::path target = dir_ / "bashrc";
  { std::ofstream(target) << "keep me\n"; }
  GetParam().plant(path_, target);
  // Both modes are tried, since truncating on open would do harm before a single line is written.
  for (const bool append : {false, true}) {
    const auto start = std::chrono::steady_clock::now();
    TraceFile file;
    file.Open(path_, append, kNoLimit);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.error(), path_ + ": " + GetParam().problem);
    file.WriteLine(u"server text");
  }
  EXPECT_EQ(ReadBytes(target), "keep me\n");
  EXPECT_FALSE(fs::exists(target.string() + ".new"));  // a dangling link makes nothing
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlantedTraceName,
    ::testing::Values(
        PlantedCase{"SymbolicLink",
                    [](const fs::path& trace, const fs::path& target) {
                      fs::create_symlink(target, trace);
                    },
                    "a symbolic link"},
        PlantedCase{"DanglingLink",
                    [](const fs::path& trace, const fs::path& target) {
                      // The link points at a name that does not exist, where an open that follows
                      // links and may create would make the file.
                      fs::create_symlink(target.string() + ".new", trace);
                    },
                    "a symbolic link"},
        PlantedCase{"Fifo",
                    [](const fs::path& trace, const fs::path&) {
                      ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
                    },
                    "not a regular file"},
        PlantedCase{"Folder",
                    [](const fs::path& trace, const fs::path&) { fs::create_directory(trace); },
                    "Is a directory"},
        PlantedCase{"HardLink",
                    [](const fs::path& trace, const fs::path& target) {
                      fs::create_hard_link(target, trace);
                    },
                    "has more than one name (a hard link)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceFileTest, ControlsOfRegistryTextAreWrittenVisibly) {
  TraceFile file;
  file.Open(path_, false, kNoLimit);
  file.WriteLine(u"descr: \x1b[2J\x1b]0;title\x07 \u009b");
  file.Close();
  EXPECT_EQ(ReadBytes(path_), "descr: \\x1b[2J\\x1b]0;title\\a \\u009b\r\n");
}

// Feeds the rule a hand-made status, so the owner case needs no root. The mode stays zero and is
// still accepted, so the file type is not judged by RefusedFile.
TEST(TraceFileRule, OnlyTheUsersOwnFileWithOneNameIsWritten) {
  struct stat status {};
  status.st_uid = 1000;
  status.st_nlink = 1;
  EXPECT_EQ(RefusedFile(status, 1000), "");
  // Root gets no exception: user 0 is refused a file of user 1000.
  EXPECT_EQ(RefusedFile(status, 0), "belongs to another user");
  status.st_nlink = 2;
  EXPECT_EQ(RefusedFile(status, 1000), "has more than one name (a hard link)");
}

// As root in a shared sticky folder: another user's file, even one anybody
// may write, is not root's trace.
TEST_F(TraceFileTest, AnotherUsersFileIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  { std::ofstream(path_) << "theirs\n"; }
  ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
  for (const bool append : {false, true}) {
    TraceFile file;
    file.Open(path_, append, kNoLimit);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.error(), path_ + ": belongs to another user");
    file.WriteLine(u"server text");
  }
  EXPECT_EQ(ReadBytes(path_), "theirs\n");
}

TEST_F(TraceFileTest, FifoWithAReaderIsNotWrittenEither) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  // With a reader present an open for writing would succeed, so the refusal must come from the
  // file type. O_NONBLOCK lets this end open without a writer.
  const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TraceFile file;
  file.Open(path_, false, kNoLimit);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.error(), path_ + ": not a regular file");
  char byte;
  // 0 means end of file; had Open kept a descriptor, the non-blocking read would return -1 with
  // EAGAIN.
  EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing was written, no writer left
  ::close(reader);
}

TEST_F(TraceFileTest, LinesPastTheBoundAreLeftOutWithOneLineSayingSo) {
  const std::string limit_line = EncodeCp932(TraceLimitLine()) + "\r\n";
  // Room for 100 bytes of lines beside the notice: two lines make 80, the third would make 120 and
  // brings the notice instead.
  const std::size_t limit = 100 + limit_line.size();
  TraceFile file;
  file.Open(path_, false, limit);
  const std::u16string line(38, u'x');  // 40 bytes with CR LF
  for (int i = 0; i < 5; ++i) file.WriteLine(line);
  // These 7 bytes would still fit (80 + 7 = 87), yet once the notice is written later lines stay
  // out, so nothing follows the point where the trace was cut.
  file.WriteLine(u"short");
  file.Close();
  const std::string bytes = ReadBytes(path_);
  EXPECT_EQ(bytes, std::string(38, 'x') + "\r\n" + std::string(38, 'x') + "\r\n" + limit_line);
  EXPECT_LE(bytes.size(), limit);

  // Appending to the full file adds nothing, not even a second notice.
  file.Open(path_, true, limit);
  file.WriteLine(u"more");
  file.Close();
  EXPECT_EQ(ReadBytes(path_), bytes);
  // Started anew, the file takes lines again.
  file.Open(path_, false, limit);
  file.WriteLine(u"again");
  file.Close();
  EXPECT_EQ(ReadBytes(path_), "again\r\n");
}

TEST_F(TraceFileTest, LookupsSharingTheFileShareItsBound) {
  const std::size_t limit = 1000;
  TraceFile first;
  TraceFile second;
  first.Open(path_, false, limit);
  second.Open(path_, true, limit);
  // 98 + 2 = 100 bytes a line. Nine lines make 900; a tenth would fill the 1000 and leave no room
  // for the notice, so the notice comes next. With separate counts the two objects would together
  // go past the limit.
  const std::u16string line(98, u'y');
  for (int i = 0; i < 20; ++i) {
    first.WriteLine(line);
    second.WriteLine(line);
  }
  first.Close();
  second.Close();
  const std::string bytes = ReadBytes(path_);
  EXPECT_LE(bytes.size(), limit);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 10);  // nine lines and the notice
}

TEST_F(TraceFileTest, StartingTheFileAnewLeavesOthersTheirBound) {
  TraceFile wide;
  wide.Open(path_, true, kNoLimit);
  wide.WriteLine(u"before");
  // Opened with no room at all, as the file is started anew before a run.
  TraceFile narrow;
  narrow.Open(path_, false, 0);
  narrow.Close();
  // wide still has its own bound, and its line lands at the new end of the file, offset 0. Writing
  // at the old offset, 8 bytes after "before" and CR LF, would leave a gap of zero bytes.
  wide.WriteLine(u"kept");
  wide.Close();
  EXPECT_EQ(ReadBytes(path_), "kept\r\n");
}

}  // namespace
}  // namespace ardelink::detail
