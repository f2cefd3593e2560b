// The page's files as vorhost serve reads them at start: what of a folder it takes (nothing that
// lies outside it, whatever links there), what each request path finds, and the media types.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "PageFiles.h"
#include "ServedContent.h"

namespace {

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next line runs. A file that exists is replaced.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A page folder with what a page has, and what it must not give away beside it:
//   page/index.html  page/app/main.js  page/app/empty.js  page/app/sub/ (no index)
//   page/.hidden  page/fifo  page/inside.js -> app/main.js  page/outside.txt -> ../secret.txt
//   page/outside-folder -> ../secrets  page/loop -> .  page/dangling -> nowhere
//   page/sibling -> ../page-secrets (a folder whose name begins with the page folder's)
//   page/sibling.txt -> ../page-secrets/key.txt
class PageFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    base_ = testing::TempDir() + "page-files-" + std::to_string(getpid());
    page_ = base_ + "/page";
    ASSERT_EQ(0, std::system(("rm -rf '" + base_ + "'").c_str()));
    for (const std::string& folder :
         {base_, page_, page_ + "/app", page_ + "/app/sub", base_ + "/secrets",
          base_ + "/page-secrets"})
      ASSERT_EQ(0, mkdir(folder.c_str(), 0700)) << folder;
    Write(page_ + "/index.html", "<!doctype html><title>page</title>");
    Write(page_ + "/app/main.js", std::string(3000, 'j'));
    Write(page_ + "/app/empty.js", "");
    Write(page_ + "/.hidden", "hidden");
    Write(base_ + "/secret.txt", "secret");
    Write(base_ + "/secrets/key.txt", "key");
    Write(base_ + "/page-secrets/key.txt", "sibling key");
    ASSERT_EQ(0, mkfifo((page_ + "/fifo").c_str(), 0600));
    ASSERT_EQ(0, symlink("app/main.js", (page_ + "/inside.js").c_str()));
    ASSERT_EQ(0, symlink("../secret.txt", (page_ + "/outside.txt").c_str()));
    ASSERT_EQ(0, symlink("../secrets", (page_ + "/outside-folder").c_str()));
    ASSERT_EQ(0, symlink(".", (page_ + "/loop").c_str()));
    ASSERT_EQ(0, symlink("nowhere", (page_ + "/dangling").c_str()));
    ASSERT_EQ(0, symlink("../page-secrets", (page_ + "/sibling").c_str()));
    ASSERT_EQ(0, symlink("../page-secrets/key.txt", (page_ + "/sibling.txt").c_str()));
  }
  void TearDown() override { std::system(("rm -rf '" + base_ + "'").c_str()); }

  std::string base_;
  std::string page_;
};

TEST_F(PageFilesTest, OnlyFilesInsideTheFolderAreTakenAndEachOnce) {
  PageFiles files;
  std::string error;
  ASSERT_TRUE(files.Load(page_, &error)) << error;
  struct Case {
    const char* path;
    const char* bytes;  // null: nothing is served there
  };
  const std::string script(3000, 'j');
  const Case cases[] = {
      {"/", "<!doctype html><title>page</title>"},
      {"/index.html", "<!doctype html><title>page</title>"},
      {"/app/main.js", script.c_str()},
      {"/inside.js", script.c_str()},
      {"/app/empty.js", ""},
      {"/outside.txt", nullptr},
      {"/outside-folder/key.txt", nullptr},
      {"/sibling/key.txt", nullptr},
      {"/sibling.txt", nullptr},
      {"/secret.txt", nullptr},
      {"/../secret.txt", nullptr},
      {"/app/../../secret.txt", nullptr},
      {"/.hidden", nullptr},
      {"/fifo", nullptr},
      {"/dangling", nullptr},
      {"/loop/index.html", nullptr},
      {"/app/", nullptr},
      {"/app", nullptr},
      {"/app/sub/", nullptr},
      {"index.html", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::shared_ptr<const ServedContent> file = files.Find(c.path);
    if (!c.bytes) {
      EXPECT_EQ(nullptr, file) << c.path;
      continue;
    }
    ASSERT_NE(nullptr, file) << c.path;
    EXPECT_EQ(c.bytes, file->Bytes()) << c.path;
  }
  EXPECT_EQ(4u, files.Count());
  EXPECT_EQ("text/javascript; charset=utf-8", files.Find("/app/main.js")->Type());

  // Read once: what changes on the disk afterwards is not served.
  Write(page_ + "/index.html", "changed");
  Write(page_ + "/late.js", "late");
  EXPECT_EQ("<!doctype html><title>page</title>", files.Find("/")->Bytes());
  EXPECT_EQ(nullptr, files.Find("/late.js"));
}

TEST_F(PageFilesTest, AFolderThatIsNoneIsRefused) {
  PageFiles files;
  std::string error;
  EXPECT_FALSE(files.Load(base_ + "/no-such-folder", &error));
  EXPECT_NE(std::string::npos, error.find("no-such-folder")) << error;
  // A load that failed leaves no files behind.
  EXPECT_EQ(0u, files.Count());
}

TEST(PageFilesTypes, TheTypeFollowsTheNamesEnding) {
  struct Case {
    const char* name;
    const char* type;
  };
  // The last ending decides: "main.js.bak" is no script and "three.module.mjs" is one. A name
  // without an ending, such as LICENSE, is plain text, and an ending that is not known gives plain
  // bytes.
  const Case cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"style.css", "text/css; charset=utf-8"},
      {"main.js", "text/javascript; charset=utf-8"},
      {"three.module.mjs", "text/javascript; charset=utf-8"},
      {"data.json", "application/json"},
      {"icon.svg", "image/svg+xml"},
      {"icon.png", "image/png"},
      {"model.glb", "model/gltf-binary"},
      {"LICENSE", "text/plain; charset=utf-8"},
      {"archive.tar.gz", "application/octet-stream"},
      {"main.js.bak", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type, PageFiles::TypeOf(c.name)) << c.name;
}

}  // namespace
