// The holds of the ends nest on one thread, and keep every other thread (the
// control handler's) out until the outermost release. A thread that held
// twice would wait on itself for good with a lock taken per hold: the nested
// holds run on a thread of their own, which the test waits for a bounded time.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/Ending.h"

namespace {

struct Events {
  HANDLE innerReleased = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE releaseOuter = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Events() {
    CloseHandle(innerReleased);
    CloseHandle(releaseOuter);
  }
};

DWORD WINAPI HoldTwice(LPVOID argument) {
  auto *events = static_cast<Events *>(argument);
  sys::HoldEndingSignals();
  sys::HoldEndingSignals();
  sys::ReleaseEndingSignals();
  SetEvent(events->innerReleased);
  WaitForSingleObject(events->releaseOuter, INFINITE);
  sys::ReleaseEndingSignals();
  return 0;
}

DWORD WINAPI HoldOnce(LPVOID) {
  sys::HoldEndingSignals();
  sys::ReleaseEndingSignals();
  return 0;
}

constexpr DWORD kLongEnough = 60000;

TEST(EndingHolds, NestOnOneThreadAndKeepOthersOut) {
  Events events;
  HANDLE holder = CreateThread(nullptr, 0, HoldTwice, &events, 0, nullptr);
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(WaitForSingleObject(events.innerReleased, kLongEnough), WAIT_OBJECT_0)
      << "a second hold on the same thread never returned";

  HANDLE other = CreateThread(nullptr, 0, HoldOnce, nullptr, 0, nullptr);
  ASSERT_NE(other, nullptr);
  // Only a wrong hold lets the other thread through: a correct one always
  // keeps it waiting, however slow the machine.
  EXPECT_EQ(WaitForSingleObject(other, 200), static_cast<DWORD>(WAIT_TIMEOUT))
      << "another thread got past the outer hold after the inner release";
  SetEvent(events.releaseOuter);
  EXPECT_EQ(WaitForSingleObject(other, kLongEnough), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(holder, kLongEnough), WAIT_OBJECT_0);
  CloseHandle(other);
  CloseHandle(holder);
}

} // namespace
