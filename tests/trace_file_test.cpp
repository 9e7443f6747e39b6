#include "lookup/trace_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ardelink::detail {
namespace {

namespace fs = std::filesystem;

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
  fs::current_path(before);
  EXPECT_EQ(fs::path(folder), fs::canonical(dir_));
}

TEST_F(TraceFileTest, FolderIsRootWhenTheCurrentDirectoryIsGone) {
  const fs::path before = fs::current_path();
  const fs::path gone = dir_ / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  const std::string folder = TraceFolder();
  fs::current_path(before);
  EXPECT_EQ(folder, "/");
}

TEST_F(TraceFileTest, LinesInCodePage932WithCrLf) {
  TraceFile file;
  file.Open(path_, false);
  ASSERT_TRUE(file.IsOpen());
  file.WriteLine(u"ネット 1.2.3.4");
  file.WriteLine(u"");
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadBytes(path_), "\x83\x6C\x83\x62\x83\x67 1.2.3.4\r\n\r\n");
}

TEST_F(TraceFileTest, CreatedAnewOrAppended) {
  TraceFile file;
  file.Open(path_, false);
  file.WriteLine(u"first");
  file.Close();
  file.Open(path_, true);
  file.WriteLine(u"second");
  file.Close();
  EXPECT_EQ(ReadBytes(path_), "first\r\nsecond\r\n");
  file.Open(path_, false);
  file.WriteLine(u"third");
  file.Close();
  EXPECT_EQ(ReadBytes(path_), "third\r\n");
}

TEST_F(TraceFileTest, AFileThatCannotBeOpenedIsSilentlySkipped) {
  TraceFile file;
  file.Open((dir_ / "missing" / "WhoisTrace.txt").string(), true);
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
    threads.emplace_back([&, t] {
      TraceFile file;
      file.Open(path_, true);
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
    ASSERT_EQ(line.size(), 302u) << "line " << count;
    EXPECT_EQ(line.substr(1, 300), std::string(300, 'x'));
    EXPECT_EQ(line.back(), '\r');
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace ardelink::detail
