// The round trip as a property: for seeded random plain files (sizes around
// the block limits, names short and long with blanks, "\", ":", leading and
// repeated dots and UTF-8), key files (1 byte, small, around a block and its
// multiples, larger than the plain files) and patterns (a literal name,
// "*.ext", "?" forms, a directory part), every file that kestrix enciphers
// comes back byte for byte through dekestrix as "$" and its name. Files under
// 128 bytes are refused, and a run whose first match is one creates nothing.
//
// The seed is fixed; KESTRIX_PROPERTY_SEED=<number> runs other cases. A
// failing case prints the seed and everything the case is made of.
#include "RunSupport.h"

#include <fnmatch.h>
#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr uint64_t kDefaultSeed = 0x4b657374726978; // "Kestrix"
constexpr int kCaseCount = 40;
constexpr uint64_t kMinimumDataSize = 128;

uint64_t PropertySeed() {
  const char *text = std::getenv("KESTRIX_PROPERTY_SEED");
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : kDefaultSeed;
}

// splitmix64: the same numbers from a seed with every compiler and library.
class Random {
public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t bound) { return Next() % bound; }
  uint64_t Between(uint64_t low, uint64_t high) { return low + Below(high - low + 1); }
  template <typename T> const T &Pick(const std::vector<T> &items) {
    return items[static_cast<size_t>(Below(items.size()))];
  }
  std::string Bytes(size_t size) {
    std::string bytes(size, '\0');
    for (char &byte : bytes)
      byte = static_cast<char>(Next() >> 56);
    return bytes;
  }

private:
  uint64_t state_;
};

struct PlainFile {
  std::string name;
  std::string bytes;
};

struct PropertyCase {
  uint64_t seed;
  int index;
  std::string directory; // "" or a relative path ending in "/"
  std::vector<PlainFile> files;
  std::string pattern; // the last component of the argument
  PlainFile key;       // kestrix.exe, in the current directory: a file like any other

  std::string Argument() const { return directory + pattern; }
  bool InCurrentDirectory() const { return directory.empty() || directory == "./"; }
};

// ---------------------------------------------------------------------------
// Generation.

const std::vector<std::string> kOddCharacters = {" ", "\\", ":", "-", "_", "#", "%", "&", "+", ",",
                                                 ";", "=",  "@", "!", "'", "(", ")", "{", "}", "^"};
const std::vector<std::string> kUtf8Characters = {"é", "ß", "Ж", "日本", "ü", "€"};
const std::vector<std::string> kExtensions = {"",        ".txt",  ".TXT",   ".dat", ".a.b",
                                              ".tar.gz", ".日本", ". x",    ".",    "..x",
                                              ".e:x",    ".b\\s", ".cpt.x", ".CPTx"};
const std::vector<std::string> kDirectories = {"sub/", "./", "odd dir:x\\y/", "a/b.c/",
                                               "deep/é ü/"};

std::string NameCharacter(Random &random) {
  uint64_t kind = random.Below(20);
  if (kind < 14) {
    const char *alphanumeric = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    return std::string(1, alphanumeric[random.Below(62)]);
  }
  if (kind < 17)
    return random.Pick(kOddCharacters);
  if (kind < 19)
    return random.Pick(kUtf8Characters);
  return ".";
}

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name that the encryptor may take and whose "$" form and default output
// name both fit a directory entry.
std::string FileName(Random &random) {
  for (;;) {
    uint64_t kind = random.Below(20);
    const auto length = static_cast<size_t>(kind < 15   ? random.Between(1, 8)
                                            : kind < 19 ? random.Between(9, 40)
                                                        : random.Between(150, 240));
    std::string name = random.Below(10) == 0 ? "." : "";
    std::string stem;
    while (stem.size() < length)
      stem += NameCharacter(random);
    name += stem + random.Pick(kExtensions);
    if (name != "." && name != ".." && name.size() <= 254 &&
        DefaultOutputName(name).size() <= 255 && !EndsWith(name, ".cpt") && !EndsWith(name, ".CPT"))
      return name;
  }
}

// Biased towards the sizes where the block loops turn: the short-block limit,
// the block size and its multiples, each also shifted by the name header.
uint64_t PlainSize(Random &random, size_t nameLength) {
  const uint64_t header = 1 + nameLength;
  const std::vector<uint64_t> boundaries = {127,   128,   129,   4999,  5000,  5001,  14999, 15000,
                                            15001, 29999, 30000, 30001, 45000, 60000, 75000, 90000};
  const uint64_t shift = random.Below(3); // -1, 0 or +1
  switch (random.Below(10)) {
  case 0:
    return random.Below(kMinimumDataSize);
  case 1:
  case 2:
  case 3:
    return random.Pick(boundaries) + shift - 1;
  case 4: // the encryptor's first block count around the short-block limit
    return kShortBlockLimit + shift - 1 - header;
  case 5: // the enciphered size around a multiple of the block size, or past it by the limit
    return kBlockSize * random.Between(1, 6) + (random.Below(2) == 0 ? 0 : kShortBlockLimit) +
           shift - 1 - header;
  default:
    return random.Below(100001);
  }
}

uint64_t KeySize(Random &random, uint64_t largestPlain) {
  switch (random.Below(9)) {
  case 0:
    return 1;
  case 1:
    return random.Between(2, 300);
  case 2:
    return random.Between(14999, 15001);
  case 3:
    return random.Between(29999, 30001);
  case 4:
    return 45000;
  case 5:
  case 6:
    return random.Between(300, 50000);
  default:
    return largestPlain + random.Between(1, 50000);
  }
}

// The names are UTF-8: a part of one starts and ends between characters.
bool InsideCharacter(const std::string &text, size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}
std::string WholeCharacters(const std::string &text, size_t from, size_t length) {
  size_t end = std::min(text.size(), from + length);
  while (InsideCharacter(text, from))
    --from;
  while (InsideCharacter(text, end))
    ++end;
  return text.substr(from, end - from);
}

// A pattern that matches the target name, in one of several forms.
std::string PatternFor(Random &random, const std::string &target) {
  switch (random.Below(7)) {
  case 1: { // "*.ext"
    size_t dot = target.rfind('.');
    if (dot != std::string::npos)
      return "*" + target.substr(dot);
    return target;
  }
  case 2: { // "?" in place of some ASCII characters
    std::string pattern = target;
    for (uint64_t count = random.Between(1, 3); count > 0; --count) {
      size_t at = static_cast<size_t>(random.Below(pattern.size()));
      if (static_cast<unsigned char>(pattern[at]) < 0x80)
        pattern[at] = '?';
    }
    return pattern;
  }
  case 3: // a leading part and "*"
    return WholeCharacters(target, 0, static_cast<size_t>(random.Between(1, 3))) + "*";
  case 4:
    return "*";
  case 5: { // "*", a part from the middle, "*"
    size_t from = static_cast<size_t>(random.Below(target.size()));
    return "*" + WholeCharacters(target, from, static_cast<size_t>(random.Between(1, 3))) + "*";
  }
  default:
    return target;
  }
}

PropertyCase MakeCase(uint64_t seed, int index) {
  Random random(seed ^ (0xD1B54A32D192ED03u * static_cast<uint64_t>(index + 1)));
  PropertyCase c{seed, index, {}, {}, {}, {"kestrix.exe", {}}};
  c.directory = random.Below(2) == 0 ? "" : random.Pick(kDirectories);
  std::set<std::string> taken;
  if (c.InCurrentDirectory())
    taken.insert("kestrix.exe");
  uint64_t largest = 0;
  for (uint64_t count = random.Between(1, 4); count > 0; --count) {
    std::string name = FileName(random);
    // Now and then the name part of an earlier file with another extension:
    // both take the same default output name, and the second one asks.
    if (!c.files.empty() && random.Below(3) == 0) {
      const std::string &earlier = random.Pick(c.files).name;
      name = earlier.substr(0, earlier.find('.')) + "." + FileName(random);
    }
    if (name.size() > 254 || !taken.insert(name).second)
      continue;
    uint64_t size = PlainSize(random, name.size());
    largest = std::max(largest, size);
    c.files.push_back({name, random.Bytes(static_cast<size_t>(size))});
  }
  c.pattern = PatternFor(random, random.Pick(c.files).name);
  c.key.bytes = random.Bytes(static_cast<size_t>(KeySize(random, largest)));
  return c;
}

std::string Describe(const PropertyCase &c) {
  std::ostringstream text;
  text << "seed " << c.seed << " (KESTRIX_PROPERTY_SEED=" << c.seed << "), case " << c.index
       << ": argument \"" << Printable(c.Argument()) << "\", key of " << c.key.bytes.size()
       << " bytes, files in \"" << Printable(c.directory) << "\":";
  for (const PlainFile &file : c.files) {
    text << "\n    \"" << Printable(file.name) << "\" (" << file.name.size() << "-byte name), "
         << file.bytes.size() << " bytes";
  }
  return text.str();
}

// ---------------------------------------------------------------------------
// What the runs must do.

struct Expected {
  std::string encryptorConsole;
  std::string answers; // typed at the prompts, in order
  // Each output name in the current directory and the plain file it holds.
  std::vector<std::pair<std::string, const PlainFile *>> outputs;
};

Expected Expect(const PropertyCase &c) {
  Expected expected;
  const std::string argument = c.Argument();
  if (argument == "*.*") {
    expected.encryptorConsole = "Command prompt error";
    return expected;
  }
  // The search: regular files of the directory whose names match, in byte order.
  std::vector<const PlainFile *> matches;
  std::vector<const PlainFile *> candidates;
  for (const PlainFile &file : c.files)
    candidates.push_back(&file);
  if (c.InCurrentDirectory())
    candidates.push_back(&c.key);
  // fnmatch in a UTF-8 locale: "?" takes one character of these names.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  EXPECT_NE(utf8, static_cast<locale_t>(0)) << "no C.UTF-8 locale";
  locale_t before = uselocale(utf8 != static_cast<locale_t>(0) ? utf8 : LC_GLOBAL_LOCALE);
  for (const PlainFile *file : candidates)
    if (fnmatch(c.pattern.c_str(), file->name.c_str(), FNM_NOESCAPE) == 0)
      matches.push_back(file);
  uselocale(before);
  if (utf8 != static_cast<locale_t>(0))
    freelocale(utf8);
  std::sort(matches.begin(), matches.end(),
            [](const PlainFile *a, const PlainFile *b) { return a->name < b->name; });
  if (matches.front()->bytes.size() < kMinimumDataSize) {
    expected.encryptorConsole = argument + " had no data.\nCommand prompt error";
    return expected;
  }
  std::set<std::string> existing;
  int answer = 0;
  for (const PlainFile *match : matches) {
    const std::string &data = match->bytes;
    if (data.size() < kMinimumDataSize) {
      expected.encryptorConsole += match->name + " had no data.\n";
      continue;
    }
    std::string output = DefaultOutputName(match->name);
    if (existing.count(output) != 0) {
      expected.encryptorConsole += PromptFor(output);
      output = "~answer" + std::to_string(++answer) + ".cpt";
      expected.answers += output + "\n";
    }
    existing.insert(output);
    expected.encryptorConsole +=
        "\nEncrypting " + match->name + "\n" + EncryptorProgress(data.size(), match->name.size());
    expected.outputs.emplace_back(output, match);
  }
  return expected;
}

class RandomRoundTrip : public testing::TestWithParam<int> {};

TEST_P(RandomRoundTrip, EveryEncipheredFileComesBackIdentical) {
  const PropertyCase c = MakeCase(PropertySeed(), GetParam());
  SCOPED_TRACE(Describe(c));
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write(c.key.name, c.key.bytes);
  if (!c.directory.empty())
    sandbox.MakeDirectory(c.directory);
  for (const PlainFile &file : c.files)
    placed.Write(c.directory + file.name, file.bytes);
  const std::vector<std::string> before = sandbox.List();
  const Expected expected = Expect(c);

  std::vector<Action> answers;
  if (!expected.answers.empty())
    answers.push_back(Send(expected.answers));
  RunResult enciphering =
      sandbox.Run(kEncryptor, {c.Argument()}, RunOptions(Mode::NoTerminal, answers));
  ASSERT_TRUE(ConsoleShows(enciphering, Mode::NoTerminal, expected.encryptorConsole))
      << "kestrix \"" << Printable(c.Argument()) << "\"";
  std::vector<std::string> names = before;
  for (const auto &[output, plain] : expected.outputs)
    names.push_back(output);
  ASSERT_TRUE(DirectoryHoldsNames(sandbox, names)) << "after kestrix";
  if (expected.outputs.empty()) {
    EXPECT_TRUE(placed.Unchanged());
    return;
  }

  // Every output back at once, in byte order of the output names.
  std::vector<std::pair<std::string, const PlainFile *>> outputs = expected.outputs;
  std::sort(outputs.begin(), outputs.end());
  std::string console;
  for (const auto &[output, plain] : outputs) {
    console += "\nDecrypting " + output + "\n" +
               DecryptorProgress(1 + plain->name.size() + plain->bytes.size());
    names.push_back("$" + plain->name);
  }
  RunResult deciphering = sandbox.Run(kDecryptor, {"*.cpt"}, RunOptions(Mode::NoTerminal));
  EXPECT_TRUE(ConsoleShows(deciphering, Mode::NoTerminal, console)) << "dekestrix \"*.cpt\"";
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, names)) << "after dekestrix";
  for (const auto &[output, plain] : outputs) {
    EXPECT_TRUE(FileHolds(sandbox, "$" + plain->name, plain->bytes))
        << "restored from " << Printable(output);
  }
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(RoundTripProperty, RandomRoundTrip, testing::Range(0, kCaseCount),
                         [](const auto &p) {
                           std::string number = std::to_string(p.param);
                           return "Case" +
                                  std::string(2 - std::min<size_t>(2, number.size()), '0') + number;
                         });

} // namespace
} // namespace e2e
