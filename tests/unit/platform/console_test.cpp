/*
 * Tests the password prompt when standard input is a pipe instead of a terminal. PipedStdin swaps
 * descriptor 0 for a pipe holding prepared text, and its destructor puts the old input back.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace qel::platform {
namespace {

// Puts the text behind standard input for the life of the object.
class PipedStdin {
 public:
  // The text is written before anyone reads, so it must fit into the pipe's buffer or the write
  // would block. The write end is then closed so that readers reach end of file.
  explicit PipedStdin(const std::string& text) : saved_(::dup(STDIN_FILENO)) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    ::close(fds[1]);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
  }
  ~PipedStdin() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  // Reads the descriptor directly, so input that readPassword had buffered ahead would be missing
  // here.
  std::string rest() {
    std::string text;
    char c;
    while (::read(STDIN_FILENO, &c, 1) == 1) text += c;
    return text;
  }

 private:
  int saved_;
};

TEST(ReadPassword, ReadsOneLineFromInputThatIsNoTerminal) {
  {
    PipedStdin in("s3cret\r\nnext answer\n");
    EXPECT_EQ(*readPassword(), "s3cret");
    EXPECT_EQ(in.rest(), "next answer\n");  // nothing beyond the line was taken
  }
  {
    PipedStdin in("no line feed");
    EXPECT_EQ(*readPassword(), "no line feed");
  }
  {
    // End of input before any character is an error, unlike an empty line or a last line without a
    // line feed.
    PipedStdin in("");
    auto result = readPassword();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "EOF");
  }
}

}  // namespace
}  // namespace qel::platform
