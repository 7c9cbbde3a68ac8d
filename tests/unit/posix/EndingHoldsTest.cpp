// The holds of the ends nest: a hold inside a hold keeps every end out until
// the outermost release, which gives back the signal mask as it found it.
#include <csignal>
#include <gtest/gtest.h>

#include "platform/Ending.h"

namespace {

bool Blocked(int signal) {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, signal) == 1;
}

TEST(EndingHolds, NestUntilTheOutermostRelease) {
  sigset_t before;
  sigemptyset(&before);
  sigaddset(&before, SIGUSR2); // blocked by someone else beforehand
  sigprocmask(SIG_BLOCK, &before, nullptr);
  ASSERT_FALSE(Blocked(SIGTERM));

  sys::HoldEndingSignals();
  sys::HoldEndingSignals();
  EXPECT_TRUE(Blocked(SIGTERM));
  sys::ReleaseEndingSignals();
  EXPECT_TRUE(Blocked(SIGTERM)) << "the inner release let the ends through";
  sys::ReleaseEndingSignals();
  EXPECT_FALSE(Blocked(SIGTERM));
  EXPECT_TRUE(Blocked(SIGUSR2)) << "the release unblocked a signal it had not blocked";

  sigprocmask(SIG_UNBLOCK, &before, nullptr);
}

} // namespace
