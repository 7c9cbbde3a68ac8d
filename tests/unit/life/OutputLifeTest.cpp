// The output's life (platform/Output.cpp) over a fake of its system's steps:
// every failure branch of the creation, the publication, the discarding and
// the creation test leaves nothing open, held, marked or under a hidden
// name, names nothing it should not, and reports the failure that matters.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ErrorNumbers.h"
#include "platform/Output.h"
#include "tests/unit/life/FakeOwnFile.h"

namespace {

using fake::Step;
using sys::Creation;
using sys::EntryKind;

// The two differ in one field only. A regular file under the name always gets kFound, so a case
// that expects kOther has accepted a different file from the one now there.
const sys::FileId kFound{1, 7, 0, 0};
const sys::FileId kOther{1, 8, 0, 0};

// Picks the calls a case makes; the result column then belongs to the last of them that ran.
enum class Run {
  Create,        // TryCreateOutput alone; a created output is then discarded
  CreatePublish, // TryCreateOutput, then TryPublishOutput
  Probe,         // CreationTest
};

// The creation and expected columns have no effect in a Probe case, since CreationTest is given
// the name alone. Likewise failingStep and failingNumber count only when failing is true; the
// kNoFault rows fill them with OpenDirectory and 0.
struct LifeCase {
  const char *name;
  Run run;
  EntryKind kind;     // what stands under the name
  int replaceRefusal; // and why it may not be replaced
  Creation creation;
  sys::FileId expected;
  bool failing;
  Step failingStep;
  int failingNumber;
  int result;      // of the creation, or of the publication or the probe
  int published;   // names given
  // The "|" is no step: the test adds it once creation has succeeded. A Create or CreatePublish
  // log without it ends in a failed creation, and its last words are that creation's own cleaning
  // up.
  const char *log; // the steps taken, in order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LifeCase; without it a failure would print the bytes of the struct.
void PrintTo(const LifeCase &c, std::ostream *os) {
  *os << c.name;
}

constexpr bool kNoFault = false;
constexpr bool kFault = true;

// Two orders hold throughout: "remove" comes before "close", and "unmark" comes after the own file
// has been named or removed, so the mark stands as long as the hidden name does. In
// PublishedReplacing, the file found is the one expected, so "protections" follows "mark", and
// "name-replacing" needs no "remove" after it. In ReplaceRefusedNow the naming fails, and "remove"
// appears before "unmark". CloseFailsAfterTheName reports the failed close with published at 1:
// the name was given before the close and is not taken back.
const LifeCase kLifeCases[] = {
    // The creation.
    {"NewOnAFreeName",
     Run::Create,
     EntryKind::Missing,
     0,
     Creation::New,
     {},
     kNoFault,
     Step::OpenDirectory,
     0,
     0,
     0,
     "open-directory look make mark | remove unmark close close-directory"},
    {"NewOnATakenName",
     Run::Create,
     EntryKind::RegularFile,
     0,
     Creation::New,
     {},
     kNoFault,
     Step::OpenDirectory,
     0,
     sys::kErrorFileExists,
     0,
     "open-directory look close-directory"},
    {"ReplaceOfSomethingElse",
     Run::Create,
     EntryKind::Other,
     0,
     Creation::Replace,
     {},
     kNoFault,
     Step::OpenDirectory,
     0,
     sys::kErrorFileExists,
     0,
     "open-directory look close-directory"},
    {"ReplaceOfAnUnwritableFile",
     Run::Create,
     EntryKind::RegularFile,
     sys::kErrorAccessDenied,
     Creation::Replace,
     {},
     kNoFault,
     Step::OpenDirectory,
     0,
     sys::kErrorAccessDenied,
     0,
     "open-directory look close-directory"},
    {"ReplaceOfAnotherFileThanAccepted", Run::Create, EntryKind::RegularFile, 0, Creation::Replace,
     kOther, kNoFault, Step::OpenDirectory, 0, sys::kErrorFileExists, 0,
     "open-directory look close-directory"},
    {"DirectoryMissing",
     Run::Create,
     EntryKind::Missing,
     0,
     Creation::New,
     {},
     kFault,
     Step::OpenDirectory,
     sys::kErrorPathNotFound,
     sys::kErrorPathNotFound,
     0,
     "open-directory"},
    {"LookFails",
     Run::Create,
     EntryKind::Missing,
     0,
     Creation::New,
     {},
     kFault,
     Step::LookAtEntry,
     sys::kErrorInvalidName,
     sys::kErrorInvalidName,
     0,
     "open-directory look close-directory"},
    {"OwnFileRefused",
     Run::Create,
     EntryKind::Missing,
     0,
     Creation::New,
     {},
     kFault,
     Step::MakeOwnFile,
     sys::kErrorAccessDenied,
     sys::kErrorAccessDenied,
     0,
     "open-directory look make close-directory"},
    {"ProtectionsTakenMeanwhile", Run::Create, EntryKind::RegularFile, 0, Creation::Replace, kFound,
     kFault, Step::TakeProtections, sys::kErrorFileExists, sys::kErrorFileExists, 0,
     "open-directory look make mark protections remove unmark close close-directory"},
    // The publication.
    {"PublishedNew",
     Run::CreatePublish,
     EntryKind::Missing,
     0,
     Creation::New,
     {},
     kNoFault,
     Step::OpenDirectory,
     0,
     0,
     1,
     "open-directory look make mark | finish name-new unmark close close-directory"},
    {"PublishedReplacing", Run::CreatePublish, EntryKind::RegularFile, 0, Creation::Replace, kFound,
     kNoFault, Step::OpenDirectory, 0, 0, 1,
     "open-directory look make mark protections | finish name-replacing unmark close "
     "close-directory"},
    {"NewNameTakenMeanwhile",
     Run::CreatePublish,
     EntryKind::Missing,
     0,
     Creation::New,
     {},
     kFault,
     Step::NameNew,
     sys::kErrorFileExists,
     sys::kErrorFileExists,
     0,
     "open-directory look make mark | finish name-new remove unmark close close-directory"},
    {"NameTheFileSystemRefuses",
     Run::CreatePublish,
     EntryKind::Missing,
     0,
     Creation::New,
     {},
     kFault,
     Step::NameNew,
     sys::kErrorInvalidName,
     sys::kErrorInvalidName,
     0,
     "open-directory look make mark | finish name-new remove unmark close close-directory"},
    {"ReplaceRefusedNow",
     Run::CreatePublish,
     EntryKind::RegularFile,
     0,
     Creation::Replace,
     {},
     kFault,
     Step::NameReplacing,
     sys::kErrorCannotReplace,
     sys::kErrorCannotReplace,
     0,
     "open-directory look make mark protections | finish name-replacing remove unmark close "
     "close-directory"},
    {"CloseFailsAfterTheName",
     Run::CreatePublish,
     EntryKind::Missing,
     0,
     Creation::New,
     {},
     kFault,
     Step::CloseOwnFile,
     sys::kErrorHardware,
     sys::kErrorHardware,
     1,
     "open-directory look make mark | finish name-new unmark close close-directory"},
    // The creation test: it never names anything, and its probe goes at once.
    {"ProbeOfAFreeName",
     Run::Probe,
     EntryKind::Missing,
     0,
     Creation::New,
     {},
     kNoFault,
     Step::OpenDirectory,
     0,
     0,
     0,
     "open-directory look make remove close close-directory"},
    {"ProbeOfSomethingElse",
     Run::Probe,
     EntryKind::Other,
     0,
     Creation::New,
     {},
     kNoFault,
     Step::OpenDirectory,
     0,
     sys::kErrorFileExists,
     0,
     "open-directory look close-directory"},
    {"ProbeOfAFileThatCannotBeReplaced",
     Run::Probe,
     EntryKind::RegularFile,
     sys::kErrorCannotReplace,
     Creation::New,
     {},
     kNoFault,
     Step::OpenDirectory,
     0,
     sys::kErrorCannotReplace,
     0,
     "open-directory look close-directory"},
    {"ProbeInAClosedDirectory",
     Run::Probe,
     EntryKind::Missing,
     0,
     Creation::New,
     {},
     kFault,
     Step::MakeOwnFile,
     sys::kErrorAccessDenied,
     sys::kErrorAccessDenied,
     0,
     "open-directory look make close-directory"},
};

// The separator goes before each word but the first, so the result compares equal to a table entry
// with no space at either end; an empty log gives an empty string.
std::string Joined(const std::vector<std::string> &words) {
  std::string joined;
  for (const std::string &word : words)
    joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

class OutputLife : public testing::TestWithParam<LifeCase> {};

// Runs one row of the table. The row decides the result, the log and the number of names given;
// the checks on what is left over are the same for all rows, whether they succeed or fail.
TEST_P(OutputLife, LeavesNothingBehindAndReportsWhatMatters) {
  const LifeCase &c = GetParam();
  sys::NameState there;
  there.kind = c.kind;
  // Only a regular file has an identity to compare with c.expected; for the other kinds the id
  // stays at its default.
  there.id = c.kind == EntryKind::RegularFile ? kFound : sys::FileId{};
  there.replaceRefusal = c.replaceRefusal;
  // This has to come before FailAt, and it also clears the counts of the case before, since all
  // cases share one World.
  fake::Reset(there);
  if (c.failing)
    fake::FailAt(c.failingStep, c.failingNumber);
  fake::World &world = fake::TheWorld();

  int result = 0;
  if (c.run == Run::Probe) {
    result = sys::CreationTest("out.cpt");
    EXPECT_FALSE(world.marked) << "a probe is never marked: it goes within its hold";
  } else {
    sys::Output output;
    // After a failure here nothing more is called on output, so the counts checked at the end show
    // whether TryCreateOutput undid its own steps.
    result = sys::TryCreateOutput("out.cpt", c.creation, sys::File{}, output, c.expected);
    if (result == 0) {
      // Between creation and publication the output is open and marked, but no hold remains:
      // ending signals are not kept waiting while the contents are written.
      EXPECT_TRUE(world.marked);
      EXPECT_EQ(world.openDirectories, 1);
      EXPECT_EQ(world.openFiles, 1);
      EXPECT_EQ(world.holdDepth, 0);
      world.log.push_back("|");
      // Replaces the 0 of the creation, so c.result is compared with what the discard or the
      // publication returned.
      result = c.run == Run::Create ? sys::DiscardOutput(output)
                                    : sys::TryPublishOutput(output, sys::File{});
    }
  }
  EXPECT_EQ(result, c.result);
  // Compares the whole sequence, so a step that is added, left out or moved fails the case even
  // when the counts below still balance.
  EXPECT_EQ(Joined(world.log), c.log);
  EXPECT_EQ(world.published, c.published);
  EXPECT_EQ(world.openDirectories, 0) << "the output's directory is closed";
  EXPECT_EQ(world.openFiles, 0) << "the own file is closed";
  // Goes up when the own file is made and down when it is named or removed. In
  // NewNameTakenMeanwhile the make brings it to 1, the failed naming leaves it there, and the
  // removal brings it to 0.
  EXPECT_EQ(world.ownFilesLeft, 0) << "no own file stays under a hidden name";
  EXPECT_EQ(world.holdDepth, 0) << "every hold is released";
  EXPECT_FALSE(world.marked) << "nothing stays marked for an ending to remove";
  // Both flags start true and are only ever cleared, so one step outside a hold fails the case,
  // while a case that never gets as far as making or naming passes.
  EXPECT_TRUE(world.markedWithinHold) << "made and marked as one step";
  EXPECT_TRUE(world.namedWithinHold) << "named and unmarked as one step";
}

INSTANTIATE_TEST_SUITE_P(Steps, OutputLife, testing::ValuesIn(kLifeCases),
                         [](const testing::TestParamInfo<LifeCase> &param) {
                           // This becomes the last part of the test's name, so each name in the
                           // table must be unique and made of letters, digits and underscores
                           // only.
                           return std::string(param.param.name);
                         });

// No failure is set up and no name is looked up in a directory; what matters is that both calls
// succeed without a logged step.
TEST(OutputLifeStandard, StandardOutputIsWrittenAsItComesAndOnlyGivenUp) {
  fake::Reset(sys::NameState{});
  sys::Output output;
  ASSERT_EQ(sys::TryCreateOutput("", Creation::New, sys::File{}, output), 0);
  EXPECT_TRUE(output.file.standard);
  EXPECT_EQ(sys::TryPublishOutput(output, sys::File{}), 0);
  // Opening a directory, making, marking, naming, removing and closing each log a word, so an
  // empty log shows that none of them ran, not even a close of standard output.
  EXPECT_TRUE(fake::TheWorld().log.empty()) << Joined(fake::TheWorld().log);
}

} // namespace
