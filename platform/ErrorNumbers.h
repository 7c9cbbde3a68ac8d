// The error numbers: what a failed operation returns (FileSystem.h, DirList.h),
// what the run-time error report shows and the exit status after it. A leaf,
// so that a system's file that needs a number does not take in the reporter.
#pragma once

namespace sys {

constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorTooManyFiles = 4;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorInvalidHandle = 6;
// The status that ends every directory search, the DOS code for "no more
// files": the runs see the same end of a search on every system.
constexpr int kNoMoreFiles = 18;
// Another program holds the file open and shares it with no reader (Windows).
constexpr int kErrorSharingViolation = 32;
// Another program has locked the part of the file that a read reached
// (Windows' byte-range locks, which mail stores and databases take).
constexpr int kErrorLockViolation = 33;
// A name that TryCreateOutput or TryPublishOutput found other than it was
// told to expect: taken since it was free, or no longer a regular file.
constexpr int kErrorFileExists = 80;
// A file that the system would not let this user replace (a sticky
// directory, a file held open without delete sharing): the match is refused.
constexpr int kErrorCannotReplace = 82;
constexpr int kErrorFileNotOpen = 103;
// Every failure that has no number of its own.
constexpr int kErrorOther = 100;
constexpr int kErrorDiskWrite = 101;
// A name the system cannot have: not text it takes, too long, or one its
// file system refuses (NTFS: "a:b"); an output under it refuses its match.
constexpr int kErrorInvalidName = 123;
constexpr int kErrorHardware = 162;

} // namespace sys
