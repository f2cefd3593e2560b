// The bytes vorhost serve keeps and sends as they are: their ETags, their gzip form, and how a
// request's Accept-Encoding and If-None-Match are read.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Inflated.h"
#include "ServedContent.h"

namespace {

// Repeats numbered lines until there are at least size bytes, then cuts to exactly size, so the
// last line may be partial. The row number starts over every 1000 lines while the children index
// goes on, which leaves much repetition for gzip to shrink.
std::string Text(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i)
    text +=
        "const row" + std::to_string(i % 1000) + " = tree.children(" + std::to_string(i) + ");\n";
  text.resize(size);
  return text;
}

// The fixed seed gives the same bytes in each run. Keeping the low byte of each draw leaves no
// pattern for gzip to use, so the compressed form comes out larger than the input.
std::string Noise(size_t size) {
  std::mt19937 random(7);
  std::string noise(size, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  return noise;
}

TEST(ServedContentEncoding, GzipIsTakenWhenNamedOrStarredWithoutQZero) {
  struct Case {
    const char* acceptEncoding;
    bool gzip;
  };
  // Names are compared whole and without regard to case: "GZip" counts, "gzipped" does not. A q
  // value that cannot be read refuses gzip just as q=0 does, and an empty header asks for nothing.
  const Case cases[] = {
      {"gzip", true},
      {"gzip, deflate, br", true},
      {"br, gzip", true},
      {"GZip", true},
      {"x-gzip", true},
      {" gzip ;q=0.5", true},
      {"deflate, gzip;q=1.0", true},
      {"*", true},
      {"br, *", true},
      {"", false},
      {"br", false},
      {"identity", false},
      {"deflate", false},
      {"gzipped", false},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"gzip;Q=0", false},
      {"gzip;q=bad", false},
      {"*;q=0", false},
      {"gzip;q=0, *", false},  // named, it wins over the star
      {"br;q=1, gzip;q=0", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.gzip, ServedContent::AcceptsGzip(c.acceptEncoding)) << c.acceptEncoding;
}

TEST(ServedContentTags, IfNoneMatchNamesEitherFormOrAny) {
  ServedContent content(Text(5000), "text/javascript");
  const std::string tag = content.Tag();
  const std::string gzipped = content.GzippedTag();
  // The table below leans on these checks: the two tags must differ for its rows to test both
  // forms, and the substr row removes the quotes from both ends.
  ASSERT_NE(tag, gzipped);
  ASSERT_EQ('"', tag.front());
  ASSERT_EQ('"', tag.back());
  struct Case {
    std::string ifNoneMatch;
    bool matched;
  };
  // The last rows are near misses: the tag without its quotes, with a byte after the closing
  // quote, and with a lower-case weak prefix, which is case-sensitive.
  const Case cases[] = {
      {tag, true},
      {gzipped, true},
      {"W/" + tag, true},
      {"\"other\", " + tag, true},
      {"\"other\"," + gzipped + ",\"more\"", true},
      {"*", true},
      {"", false},
      {"\"other\"", false},
      {tag.substr(1, tag.size() - 2), false},
      {tag + "x", false},
      {"w/" + tag, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.matched, content.MatchedBy(c.ifNoneMatch)) << c.ifNoneMatch;
}

TEST(ServedContentTags, TheTagFollowsEveryByte) {
  const std::string text = Text(3000);
  std::string changed = text;
  // Flips one bit and leaves the length alone, so a tag made from the size or from the ends of the
  // text would fail here.
  changed[1234] ^= 1;
  const std::vector<std::string> variants = {text, changed, text + " ", text.substr(1), ""};
  std::vector<std::string> tags;
  for (const std::string& bytes : variants)
    tags.push_back(ServedContent(bytes, "text/plain").Tag());
  // Compares each pair once: five variants give ten pairs.
  for (size_t a = 0; a < tags.size(); ++a)
    for (size_t b = a + 1; b < tags.size(); ++b) EXPECT_NE(tags[a], tags[b]) << a << " " << b;
  // The same bytes have the same tag, in this run as in the next: it is their hash, whatever
  // their type.
  EXPECT_EQ(tags[0], ServedContent(text, "application/json").Tag());
}

TEST(ServedContentGzip, TheGzipFormInflatesToTheBytesAndIsMadeOnce) {
  struct Case {
    const char* what;
    std::string bytes;
    bool smaller;  // compressing helps: there is a gzip form
  };
  const Case cases[] = {
      {"a script", Text(200000), true}, {"large, compressed faster", Text(6 << 20), true},
      {"one byte", "x", false},         {"nothing", "", false},
      {"noise", Noise(100000), false},
  };
  for (const Case& c : cases) {
    ServedContent content(c.bytes, "text/plain");
    std::string gzip;
    // Gzip must give a valid stream for input that does not shrink as well, so this comes before
    // the split on smaller.
    ASSERT_TRUE(ServedContent::Gzip(c.bytes, &gzip)) << c.what;
    EXPECT_EQ(c.bytes, Inflated(gzip)) << c.what;
    // An empty string is how Gzipped says there is no form worth sending. For "x" the gzip header
    // and trailer alone take 18 bytes.
    if (!c.smaller) {
      EXPECT_TRUE(content.Gzipped().empty()) << c.what;
      continue;
    }
    ASSERT_FALSE(content.Gzipped().empty()) << c.what;
    EXPECT_LT(content.Gzipped().size(), c.bytes.size()) << c.what;
    EXPECT_EQ(c.bytes, Inflated(content.Gzipped())) << c.what;
  }
}

TEST(ServedContentGzip, ThreadsAskingAtOnceShareOneForm) {
  ServedContent content(Text(1 << 20), "text/javascript");
  std::vector<const std::string*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of a vector that is already full size, so no lock is
  // needed. The index is captured by value because the loop goes on changing it.
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = &content.Gzipped(); });
  for (std::thread& thread : threads) thread.join();
  // Compares addresses, not contents: two equal copies made by two threads would fail.
  for (const std::string* form : seen) EXPECT_EQ(&content.Gzipped(), form);
  EXPECT_EQ(content.Bytes(), Inflated(content.Gzipped()));
}

}  // namespace
