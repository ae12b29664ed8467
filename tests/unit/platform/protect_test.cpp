/*
 * Seals and unseals secrets with a key kept in the home's .qel folder, and checks the text mark,
 * the error messages and the Base64 helpers beneath. Protecting makes the key on first use, while
 * unprotecting only reads it. The tests that need a key therefore hold a ScratchHome for their
 * whole run, so that each starts without one.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "platform/protect_text.hpp"
#include "support/protect_round_trip.hpp"
#include "support/scratch_dir.hpp"

namespace qel::platform {
namespace {

using testsupport::ScratchHome;

TEST(ProtectData, RoundTripWithAMarkedTextAndAPrivateKey) {
  ScratchHome home;
  ASSERT_NO_FATAL_FAILURE(testsupport::expectProtectRoundTrips("qel-protected:aesgcm1:"));
  // A fresh nonce every time: the same secret never looks the same twice.
  EXPECT_NE(*protectData("same"), *protectData("same"));
  std::string key = home.join(".qel/key");
  EXPECT_EQ(*fileMode(key), 0600);
  EXPECT_EQ(readFile(key)->size(), 32u);
  EXPECT_EQ(*fileMode(home.join(".qel")), 0700);
  EXPECT_EQ(*listDir(home.join(".qel")), std::vector<std::string>{"key"});
}

TEST(ProtectData, TamperedTextOrAnotherKeyIsAClearError) {
  ScratchHome home;
  std::string sealed = *protectData("password");
  std::string bytes = *protect::decode("aesgcm1", sealed);
  // Flips the lowest bit of the first, middle and last byte in turn. The result is encoded again,
  // so the mark and the Base64 stay valid and only the check of the content can refuse it.
  for (size_t at : {size_t(0), bytes.size() / 2, bytes.size() - 1}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    auto result = unprotectData(protect::encode("aesgcm1", changed));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "unprotect data: wrong key or damaged data");
  }
  struct Case {
    std::string text, message;
  };
  // The rows stop at different stages. QUJD is valid Base64 for the three bytes ABC, so the second
  // row passes the decoding that stops the first and gets another message.
  std::vector<Case> cases = {
      {"qel-protected:aesgcm1:%%%%", "protected data is damaged: invalid Base64 character"},
      {"qel-protected:aesgcm1:QUJD", "unprotect data: protected data is damaged"},
      {"qel-protected:dpapi1:QUJD", "unsupported protection scheme: dpapi1"},
      {"clear text", "data is not protected"},
  };
  for (const auto& c : cases) {
    auto result = unprotectData(c.text);
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().message(), c.message);
  }

  ASSERT_TRUE(removeFile(home.join(".qel/key")).has_value());
  auto lost = unprotectData(sealed);
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().message(), "protection key " + home.join(".qel/key") + " not found");
  EXPECT_FALSE(exists(home.join(".qel/key"))) << "unprotecting must not make a new key";
  ASSERT_TRUE(protectData("x").has_value());  // a new key
  // A key made after the loss is a different one, so text sealed earlier stays unreadable.
  EXPECT_FALSE(unprotectData(sealed).has_value());
}

TEST(ProtectData, ProcessesStartingTogetherAgreeOnOneKey) {
  ScratchHome home;
  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    // The home has no key yet, so the four children compete to create it.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto sealed = protectData("shared");
      // The child leaves through _exit, so it neither returns into the test runner nor runs
      // destructors copied from the parent. Its exit status is all the parent learns.
      bool ok = sealed && writeFile(home.join("out-" + std::to_string(i)), *sealed).has_value();
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The parent opens all four texts with the one key on disk; a child that had sealed with a key
  // of its own would show up here.
  for (int i = 0; i < 4; ++i) {
    auto back = unprotectData(*readFile(home.join("out-" + std::to_string(i))));
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, "shared");
  }
  EXPECT_EQ(listDir(home.join(".qel"))->size(), 1u);  // no key-* leftovers
}

TEST(ProtectData, MarkTellsProtectedFromClearText) {
  EXPECT_TRUE(isProtected("qel-protected:aesgcm1:AAAA"));
  // The mark alone decides: this counts as protected although unprotectData refuses the scheme
  // here.
  EXPECT_TRUE(isProtected("qel-protected:dpapi1:AAAA"));
  EXPECT_FALSE(isProtected("qel-protected"));
  EXPECT_FALSE(isProtected("hunter2"));
  EXPECT_FALSE(isProtected(""));
}

TEST(Base64, StandardAlphabetWithPadding) {
  struct Case {
    std::string bytes, text;
  };
  // The last row reaches the two symbols of the alphabet: fb ff splits into the six-bit values 62,
  // 63 and 60, which are `+`, `/` and `8`, plus one pad.
  std::vector<Case> cases = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff", "+/8="}};
  for (const auto& c : cases) {
    EXPECT_EQ(protect::base64Encode(c.bytes), c.text);
    EXPECT_EQ(*protect::base64Decode(c.text), c.bytes);
  }
  for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm 9v"}) EXPECT_FALSE(protect::base64Decode(bad).has_value()) << bad;
}

}  // namespace
}  // namespace qel::platform
