// The speech-model catalogue and the models folder, through
// "whisper_list_models" as the page calls it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/app_dirs.hpp"
#include "support/headless_app.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace ombrix;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Each test gets a scratch folder and an app that has no AppDirs until use_data_dir registers
// them; ReportsAFolderThatCannotBeHad relies on that. `h` is declared after `data`, so the app is
// destroyed first.
class WhisperCatalogue : public ::testing::Test {
 protected:
  void use_data_dir(const fs::path& dir) {
    h.app.states().manage(std::make_shared<fw::AppDirs>(fw::AppDirs{dir / "config", dir}));
  }
  fs::path models() const { return data.path() / "models"; }
  void file_of(const std::string& name, std::uintmax_t size) {
    fs::create_directories(models());
    // resize_file needs an existing file, so an empty one is made first.
    std::ofstream(models() / name).close();
    fs::resize_file(models() / name, size);  // sparse: no disk used
  }
  Json list() {
    auto answer = h.outcome("whisper_list_models");
    EXPECT_TRUE(answer.has_value());
    // A failed call gives a null Json, so the failure is recorded without dereferencing an empty
    // answer.
    return answer ? *answer : Json();
  }
  std::vector<bool> downloaded() {
    std::vector<bool> out;
    for (const auto& m : list()) out.push_back(m.at("is_downloaded").get<bool>());
    return out;
  }

  test::ScratchDir data;
  test::HeadlessApp h;
};

TEST_F(WhisperCatalogue, ListsTheSevenModelsInOrderAndMakesTheFolder) {
  // Neither folder exists yet, so the parents must be made too.
  use_data_dir(data.path() / "fresh" / "nested");
  const auto dir = data.path() / "fresh" / "nested" / "models";
  Json models = list();
  EXPECT_TRUE(fs::is_directory(dir));
  // Fatal, since models[0] and models[6] are read below.
  ASSERT_EQ(models.size(), 7u);

  std::vector<std::string> ids, keys;
  for (const auto& m : models) ids.push_back(m.at("id"));
  EXPECT_THAT(ids, ElementsAre("base.en", "base", "small.en", "small", "medium.en", "medium", "large-v3"));
  // The expected order isn't alphabetical, so this fails if the JSON object sorts its keys.
  for (auto it = models[0].begin(); it != models[0].end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, ElementsAre("id", "name", "description", "size_bytes", "size_label", "download_url", "filename",
                                "is_downloaded"));
  // The address is taken from the answer itself; its start and end are checked in the loop below.
  EXPECT_EQ(models[0].dump(),
            R"({"id":"base.en","name":"Base English","description":"Fast, good accuracy for English. ~140MB",)"
            R"("size_bytes":140000000,"size_label":"~140MB","download_url":")" +
                models[0].at("download_url").get<std::string>() +
                R"(","filename":"ggml-base.en.bin","is_downloaded":false})");
  // Too large for a signed 32-bit integer, and it must print in plain digits.
  EXPECT_EQ(models[6].at("size_bytes").dump(), "3000000000");
  for (const auto& m : models) {
    const std::string url = m.at("download_url"), file = m.at("filename"), id = m.at("id");
    EXPECT_THAT(url, StartsWith("https://"));
    EXPECT_TRUE(url.ends_with("/resolve/main/" + file)) << url;
    EXPECT_EQ(file, "ggml-" + id + ".bin");
    EXPECT_FALSE(m.at("is_downloaded").get<bool>());
  }
}

// The size is not compared with the catalogue's: 1 byte makes base count as downloaded, 0 bytes
// leave base.en out.
TEST_F(WhisperCatalogue, AModelIsDownloadedWhenItsFileHasBytes) {
  use_data_dir(data.path());
  file_of("ggml-base.en.bin", 0);
  file_of("ggml-base.bin", 1);
  file_of("ggml-large-v3.bin", 3000000000);
  file_of("ggml-medium.bin", 10);
  file_of("ggml-tiny.bin", 5);        // in no catalogue entry
  file_of("ggml-small.bin.part", 5);  // a download in progress
  // Links are followed: small.en points to nothing and is missing, medium.en leads to the one byte
  // of base.
  fs::create_symlink(models() / "gone.bin", models() / "ggml-small.en.bin");
  fs::create_symlink(models() / "ggml-base.bin", models() / "ggml-medium.en.bin");
  EXPECT_THAT(downloaded(), ElementsAre(false, true, false, false, true, true, true));
}

TEST_F(WhisperCatalogue, ReportsAFolderThatCannotBeHad) {
  EXPECT_EQ(h.call("whisper_list_models"), "error: Failed to get app data directory: unknown path");
  std::ofstream(data.path() / "plain-file").close();
  // A file stands where the data folder should be, so models can't be created below it; loading
  // fails with the same words.
  use_data_dir(data.path() / "plain-file");
  EXPECT_EQ(h.call("whisper_list_models"), "error: Failed to create models directory: Not a directory");
  EXPECT_EQ(h.call("whisper_load_model", {{"modelId", "base.en"}}),
            "error: Failed to create models directory: Not a directory");
}

}  // namespace
