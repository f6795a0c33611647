// Downloads land in the download folder under a name of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/gtk/downloads.hpp"

namespace fs = std::filesystem;
using ombrix::fw::reserve_download_file;
using ombrix::fw::safe_download_name;

TEST(Downloads, SuggestedNamesBecomePlainFileNames) {
  struct Case {
    const char* suggested;
    const char* name;
  };
  // Folders are cut off at either kind of slash, then leading dots go: "../../.bashrc" becomes
  // ".bashrc" and then "bashrc". Control characters are dropped, as are dots and spaces at the
  // end. When nothing remains the name is "download".
  const Case cases[] = {
      {"hello__world_.md", "hello__world_.md"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\evil.md", "evil.md"},
      {"..", "download"},
      {"", "download"},
      {"a\nb\x01.md", "ab.md"},
      {"notes. ", "notes"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_download_name(c.suggested), c.name) << c.suggested;
}

class DownloadFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart. Removing the folder first
    // clears what an earlier process with the same id may have left.
    dir = fs::temp_directory_path() / ("ombrix-downloads-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Downloads");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(DownloadFolder, NumbersNamesAndNeverOpensAnExistingFileOrLink) {
  auto folder = dir / "Downloads";
  { std::ofstream(folder / "chat.md") << "keep me"; }
  // A link whose target does not exist. A check that follows links would call this name free, and
  // opening it for writing would create a file outside the folder.
  fs::create_symlink(dir / "outside.md", folder / "chat (1).md");

  // chat.md is a file and "chat (1).md" a link, so 2 is the first free number.
  auto first = reserve_download_file(folder, "chat.md");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, folder / "chat (2).md");
  // The folder part is dropped and the name becomes chat.md again. It gets 3 because reserving a
  // name also creates its file, so 2 is now taken.
  auto second = reserve_download_file(folder, "../chat.md");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, folder / "chat (3).md");
  auto plain = reserve_download_file(folder, "README");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, folder / "README");
  // Without an extension the number goes at the very end.
  EXPECT_EQ(reserve_download_file(folder, "README").value(), folder / "README (1)");

  std::ifstream kept(folder / "chat.md");
  std::string text((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(text, "keep me");
  // The link's target still does not exist, so nothing was written through it.
  EXPECT_FALSE(fs::exists(dir / "outside.md"));
  for (auto& entry : fs::directory_iterator(dir))
    EXPECT_TRUE(entry.path() == folder || entry.path().filename() == "Downloads");
}

TEST_F(DownloadFolder, AMissingFolderIsReportedNotCreatedElsewhere) {
  auto r = reserve_download_file(dir / "absent", "a.md");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Failed to create"), std::string::npos);
}

TEST(Downloads, OnlyOurPagesBlobsAreTakenAsDownloads) {
  // The slash at the end is what stops "localhost.evil": without it that host would match as a
  // mere prefix. The blob: scheme is required as well.
  constexpr std::string_view kPages = "ombrix://localhost/";
  EXPECT_TRUE(ombrix::fw::is_own_blob("blob:ombrix://localhost/6f1c2a9e-1111-4222-8333-944455556666", kPages));
  EXPECT_FALSE(ombrix::fw::is_own_blob("blob:https://example.com/6f1c2a9e", kPages));
  EXPECT_FALSE(ombrix::fw::is_own_blob("blob:ombrix://localhost.evil/6f1c2a9e", kPages));
  EXPECT_FALSE(ombrix::fw::is_own_blob("https://example.com/file.md", kPages));
  EXPECT_FALSE(ombrix::fw::is_own_blob("data:text/markdown,hi", kPages));
}
