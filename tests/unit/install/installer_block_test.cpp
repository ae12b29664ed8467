/*
 * Covers the configuration block carried at the end of an installer file, from writing it to
 * turning it into a remote. The block is a marker followed by Base64 text that holds JSON. The
 * tests find the marker, read the payload behind it, decode that into an ExtraConfig and derive
 * protocol, host, port and credentials from its server address. The stamping test closes the
 * circle by sending freshly written blocks back through the same finder and parser.
 */
#include <gtest/gtest.h>

#include <string>

#include "install/installer_block.hpp"
#include "platform/platform.hpp"
#include "platform/protect_text.hpp"
#include "support/scratch_dir.hpp"

namespace qel::install {
namespace {

using platform::protect::base64Encode;
using testsupport::ScratchDir;

// The length matters to the stamping test: the payload starts marker.size() bytes, here 10, after
// the offset that findMarker returns.
TEST(InstallerMarker, HasNoFiller) {
  std::string marker = installerMarker();
  EXPECT_EQ(marker.find('@'), std::string::npos);
  EXPECT_EQ(marker.size(), 10u);
}

// With size 5000 the lowest offset examined is 5000 - 1023 = 3977. A marker at 3976 is missed even
// though most of its bytes lie inside the window, because its start is what counts.
TEST(FindMarker, SearchesOnlyTheLastKilobyteAndNeverOffsetZero) {
  const std::string marker = installerMarker();
  const uint64_t size = 5000;
  struct Case {
    uint64_t offset;  // where the marker starts in a file of `size` bytes
    bool found;
  };
  const Case cases[] = {
      {size - marker.size(), true},  // the marker is the very end
      {size - 1023, true},           // the lowest offset examined
      {size - 1024, false},          // one below: outside the window
      {2000, false},
  };
  for (const auto& c : cases) {
    std::string file(size, 'x');
    file.replace(c.offset, marker.size(), marker);
    auto found = findMarker(file, 0, size);
    EXPECT_EQ(found.has_value(), c.found) << c.offset;
    if (found && c.found) {
      EXPECT_EQ(*found, c.offset);
    }
    // Given only the tail of the file, the answer is the same.
    uint64_t start = size - 1023;
    // The second argument is the file offset of the first byte passed in, and results are offsets
    // in the whole file. A marker at index 0 of this tail is therefore reported as 3977, not as 0,
    // and it is accepted because its file offset is not zero.
    auto fromTail = findMarker(std::string_view(file).substr(start), start, size);
    EXPECT_EQ(fromTail, found) << c.offset;
  }

  // A small file: offset 0 is never examined, offset 1 is.
  std::string small = marker + "payload";
  EXPECT_EQ(findMarker(small, 0, small.size()), std::nullopt);
  small = "x" + small;
  EXPECT_EQ(findMarker(small, 0, small.size()), std::optional<uint64_t>(1));

  // Of two markers the one nearer the end wins.
  std::string two = std::string(100, 'x') + marker + "old" + marker + "new";
  // The first marker stands at 100 and the second at 100 + 10 + 3 = 113, the 3 being the length of
  // "old". Taking the last one keeps earlier marker bytes in the image from hiding the real block.
  EXPECT_EQ(findMarker(two, 0, two.size()), std::optional<uint64_t>(100 + marker.size() + 3));
}

// The payload comes back raw, line feeds included; dropping them is left to parseExtraConfig. A
// file without a marker gives ErrAppendConfigNotFound, while a file that cannot be read gives some
// other error, so a caller can tell an unstamped installer from a failed read.
TEST(ReadAppendedPayload, ReadsEverythingAfterTheMarker) {
  ScratchDir dir;
  std::string path = dir.join("installer");
  ASSERT_TRUE(platform::writeFile(path, std::string(4096, '\x7f') + installerMarker() + "QUJD\nREVG\n"));
  EXPECT_EQ(readAppendedPayload(path).value_or("none"), "QUJD\nREVG\n");

  ASSERT_TRUE(platform::writeFile(path, std::string(4096, '\x7f')));
  auto none = readAppendedPayload(path);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().is(ErrAppendConfigNotFound));
  EXPECT_EQ(none.error().message(), "append config not found in binary file");

  auto missing = readAppendedPayload(dir.join("nothing-here"));
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().is(ErrAppendConfigNotFound));
}

// Keys match whatever their case ("Corvan", "SERVER"), and unknown keys are skipped whatever their
// value. Leniency ends at known keys: a number or a list where text belongs fails the whole
// payload.
TEST(ParseExtraConfig, DecodesLenientlyAndReportsBrokenPayloads) {
  auto extra = parseExtraConfig(base64Encode(
      R"({"Corvan":{"SERVER":"https://corvan.example.com","username":"alice","password":"s3cret","x":1},)"
      R"("plenar":{"server":"http://p"},"source":"plenar","unknown":[true]})"));
  ASSERT_TRUE(extra) << extra.error().message();
  ASSERT_TRUE(extra->Corvan);
  EXPECT_EQ(extra->Corvan->Server, "https://corvan.example.com");
  EXPECT_EQ(extra->Corvan->Username, "alice");
  EXPECT_EQ(extra->Corvan->Password, "s3cret");
  EXPECT_EQ(extra->Source, "plenar");

  // Line breaks in the Base64 text are ignored.
  std::string wrapped = base64Encode(R"({"source":"web","corvan":null})");
  // Position 8 falls between two groups of four Base64 characters, and the line feed added below
  // comes after the last group.
  wrapped.insert(8, "\r\n");
  wrapped += "\n";
  auto plain = parseExtraConfig(wrapped);
  ASSERT_TRUE(plain) << plain.error().message();
  // A null corvan counts as absent, not as an error, so callers must test the optional before
  // using it.
  EXPECT_FALSE(plain->Corvan);
  EXPECT_EQ(plain->Source, "web");

  // The first two entries fail as Base64, "QUJD=" because its group of four is already complete
  // and needs no padding. The others decode well and fail later, as JSON or because a value has
  // the wrong type.
  for (const std::string& bad : {std::string("not base64!"), std::string("QUJD="), base64Encode("not json"),
                                 base64Encode(R"({"corvan":"x"})"), base64Encode(R"({"source":1})"),
                                 base64Encode(R"({"corvan":{"server":["a"]}})"), base64Encode("[1]")}) {
    EXPECT_FALSE(parseExtraConfig(bad)) << bad;
  }
}

// The protocol is lowered to small letters but the host keeps its spelling. A missing port stays
// empty and is not filled in from the protocol. Path, query and the brackets of an IPv6 address
// are dropped.
TEST(ConvertRemote, TakesSchemeHostAndPortFromTheServerAddress) {
  struct Case {
    std::string server;
    std::string protocol, host, port;
  };
  const Case cases[] = {
      {"https://corvan.example.com", "https", "corvan.example.com", ""},
      {"https://corvan.example.com:8443/some/path?q=1", "https", "corvan.example.com", "8443"},
      {"HTTP://Corvan.Example.com:80", "http", "Corvan.Example.com", "80"},
      {"//corvan.example.com:8080", "http", "corvan.example.com", "8080"},
      {"corvan.example.com", "http", "corvan.example.com", ""},  // a bare host is an http address
      {"corvan.example.com:8443", "http", "corvan.example.com", "8443"},
      {"host:8080/x", "http", "host", "8080"},
      {"1host:80", "http", "1host", "80"},
      {"https://user:pw@[::1]:9000", "https", "::1", "9000"},
      {"https://[::1]", "https", "::1", ""},
  };
  for (const auto& c : cases) {
    platform::BufferStream out;
    ExtraConfig extra;
    extra.Corvan = HostInfo{c.server, "alice", "s3cret"};
    auto remote = convertRemote(extra, out);
    ASSERT_TRUE(remote) << c.server << ": " << remote.error().message();
    EXPECT_EQ(remote->Protocol, c.protocol) << c.server;
    EXPECT_EQ(remote->Host, c.host) << c.server;
    EXPECT_EQ(remote->Port, c.port) << c.server;
    // Credentials come from the HostInfo fields: even for the address holding "user:pw@" the name
    // stays "alice".
    EXPECT_EQ(remote->Username, "alice");
    EXPECT_EQ(remote->Password, "s3cret");
    EXPECT_EQ(remote->ApiVersion, "");
    // The stream is for failures only, so a successful conversion must leave it empty.
    EXPECT_EQ(out.data(), "");
  }
}

TEST(ConvertRemote, RefusesAMissingServerAndUnparsableAddresses) {
  platform::BufferStream out;
  auto none = convertRemote(ExtraConfig{}, out);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "corvan not defined in extra config");

  struct Case {
    std::string server;
    std::string error;
  };
  const Case cases[] = {
      {"https://host:abc", R"(parse "https://host:abc": invalid port ":abc" after host)"},
      {"://host", R"(parse "://host": missing protocol scheme)"},
      // An address without a host would make an entry that answers host-less credential
      // requests.
      {"", "the server address \"\" names no host"},
      {"https://", "the server address \"https://\" names no host"},
      {"mailto:x", R"(parse "http://mailto:x": invalid port ":x" after host)"},
      {"https://ho st", R"(parse "https://ho st": invalid character " " in host name)"},
      {"https://[::1", R"(parse "https://[::1": missing ']' in host)"},
      {"https://x\x01", R"(parse "https://x\x01": net/url: invalid control character in URL)"},
  };
  for (const auto& c : cases) {
    platform::BufferStream lines;
    ExtraConfig extra;
    extra.Corvan = HostInfo{c.server, "", ""};
    auto remote = convertRemote(extra, lines);
    ASSERT_FALSE(remote) << c.server;
    EXPECT_EQ(remote.error().message(), c.error);
    // A parse failure puts the same text in the stream line and in the returned error. A missing
    // host is worded differently in the two places, hence the two branches.
    if (c.error.find("names no host") != std::string::npos) {
      EXPECT_EQ(lines.data(), "err parse server '" + c.server + "': no host name\n");
    } else {
      EXPECT_EQ(lines.data(), "err parse server '" + c.server + "': " + c.error + "\n");
    }
  }
}

// Stamping must leave the image bytes untouched and put the marker directly behind them.
TEST(StampInstaller, AppendsABlockTheInstallerReadsBack) {
  std::string image(3000, '\x01');
  auto stamped = stampInstaller(image, R"({"corvan":{"server":"https://c.example.com","username":"u",)"
                                       R"("password":"p"},"source":"plenar"})");
  ASSERT_TRUE(stamped) << stamped.error().message();
  EXPECT_EQ(stamped->substr(0, image.size()), image);
  auto offset = findMarker(*stamped, 0, stamped->size());
  // The image is 3000 bytes long, so the marker is found at 3000 and the payload begins at 3010.
  ASSERT_EQ(offset, std::optional<uint64_t>(image.size()));
  auto extra = parseExtraConfig(stamped->substr(image.size() + installerMarker().size()));
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->Corvan->Server, "https://c.example.com");
  EXPECT_EQ(extra->Source, "plenar");

  // Stamping a stamped installer replaces its block.
  auto again = stampInstaller(*stamped, R"({"corvan":{"server":"https://d.example.com"}})");
  ASSERT_TRUE(again);
  // The start of the result is again image plus one marker, which shows that the old block was cut
  // off before the new one was added. Otherwise the file would grow with each stamping.
  EXPECT_EQ(again->substr(0, image.size() + installerMarker().size()),
            image + installerMarker());
  auto replaced = parseExtraConfig(again->substr(image.size() + installerMarker().size()));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->Corvan->Server, "https://d.example.com");

  // Stamping is stricter than parsing: "{}" and a null corvan are well-formed JSON but give no
  // remote, so they are refused before an installer is made from them.
  for (const char* refused : {"", "[]", "{}", R"({"corvan":null})", R"({"corvan":"https://x"})", "not json"}) {
    EXPECT_FALSE(stampInstaller(image, refused)) << refused;
  }
  // The 800 password characters alone need more than 1060 characters in Base64. The marker would
  // then start more than 1023 bytes before the end, where findMarker does not look, so stamping
  // has to refuse.
  auto tooLarge = stampInstaller(image, R"({"corvan":{"password":")" + std::string(800, 'p') + R"("}})");
  ASSERT_FALSE(tooLarge);
  EXPECT_NE(tooLarge.error().message().find("1023"), std::string::npos);
}

}  // namespace
}  // namespace qel::install
