// What the last push from a branch to a remote was told: whether the server's answer took it
// to the review flow with the push limit on. Only a hint, kept in the repository's git folder:
// it lets the next such push list the server's refs from its start instead of after the
// answer. Nothing is decided on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel::repository {

inline constexpr std::string_view kReviewHintFile = "QEL_REVIEW_FLOW";

class ReviewHint {
 public:
  // gitDir: the repository's git folder; without one nothing is read or kept.
  ReviewHint(const std::optional<std::string>& gitDir, const std::string& remote, const std::string& branch);

  // Whether the last answer for this branch and remote took the review flow and counted.
  bool Expected() const { return expected_; }
  // Keeps the answer for the next push; the file is written only when the answer changed.
  void Remember(bool countedReviewFlow) const;

 private:
  std::string path_;  // empty: nowhere to keep it
  std::string entry_;
  std::string kept_;
  bool expected_ = false;
};

}  // namespace qel::repository
