/*
 * Tests IniConfig, an INI reader with a DEFAULT section and %(name)s interpolation. read_string
 * and read load text, and get, sections, has_section and has_option query it. The tests cover the
 * format's rules case by case and the KeyError for a missing section or key. They check that parse
 * and interpolation errors name the file, line or option but never echo the value text, that
 * expansion is capped in size and in work, and that several texts or files merge key by key.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tessera/core/errors.hpp"
#include "tessera/fetching/ini_config.hpp"

using tessera::KeyError;
using tessera::ValueError;
using tessera::fetching::IniConfig;

namespace {

// The source name "default.conf" is the one that appears in the expected parse-error messages
// below.
IniConfig parse(const std::string& text) {
  IniConfig config;
  config.read_string(text, "default.conf");
  return config;
}

TEST(IniConfig, ReadsValuesByTheRulesOfTheFormat) {
  struct Case {
    const char* label;
    const char* text;
    const char* section;
    const char* key;
    const char* expected;
  };
  // In "continuation line" the indented lines join the value with newlines, the blank line between
  // them stays as an empty line, and trailing blank lines are dropped, giving "one\ntwo\n\nthree".
  // In "nested interpolation" c expands b, which expands a, giving "1" + "2" + "3".
  const Case cases[] = {
      {"plain", "[db]\nHOST = 10.0.0.1\n", "db", "HOST", "10.0.0.1"},
      {"keys ignore case", "[db]\nhost=a\n", "db", "HoSt", "a"},
      {"colon delimiter, blanks stripped", "[db]\n  PORT :   1521  \n", "db", "port", "1521"},
      {"value keeps '=' and ':'", "[db]\nURL = sqlite:///a=b.db\n", "db", "url", "sqlite:///a=b.db"},
      {"empty value", "[db]\nPASSWORD =\n", "db", "password", ""},
      {"DEFAULT fallback", "[DEFAULT]\nPORT = 1521\n[db]\nHOST = h\n", "db", "PORT", "1521"},
      {"section beats DEFAULT", "[DEFAULT]\nPORT = 1\n[db]\nPORT = 2\n", "db", "PORT", "2"},
      {"interpolation", "[db]\nhost = h1\nTNSNAME = %(HOST)s/orcl\n", "db", "tnsname", "h1/orcl"},
      {"interpolation from DEFAULT", "[DEFAULT]\nbase = /srv\n[db]\nurl = sqlite://%(base)s/x.db\n", "db", "url",
       "sqlite:///srv/x.db"},
      {"nested interpolation", "[db]\na = 1\nb = %(a)s2\nc = %(b)s3\n", "db", "c", "123"},
      {"doubled percent", "[db]\nPASSWORD = 100%%sure\n", "db", "password", "100%sure"},
      {"comments and blank lines", "# top\n[db]\n; note\n\n  # indented\nHOST = h\n", "db", "host", "h"},
      {"no inline comments", "[db]\nHOST = h # not a comment\n", "db", "host", "h # not a comment"},
      {"continuation line", "[db]\nNOTE = one\n  two\n\n  three\n\n", "db", "note", "one\ntwo\n\nthree"},
      {"CR-LF and byte-order mark", "\xEF\xBB\xBF[db]\r\nHOST = h\r\n", "db", "host", "h"},
      {"section name kept verbatim", "[my db]\nHOST = h\n", "my db", "host", "h"},
      {"UTF-8 values", "[站点]\nHOST = 郯城\n", "站点", "host", "郯城"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const IniConfig config = parse(c.text);
    EXPECT_EQ(config.get(c.section, c.key), c.expected);
  }
}

TEST(IniConfig, SectionsAreCaseSensitiveAndDefaultIsNotOne) {
  const IniConfig config = parse("[DEFAULT]\nPORT = 1\n[Prod]\nHOST = a\n[test]\nHOST = b\n");
  // DEFAULT is not listed as a section, and sections come back in file order with their case kept.
  EXPECT_EQ(config.sections(), (std::vector<std::string>{"Prod", "test"}));
  EXPECT_TRUE(config.has_section("Prod"));
  EXPECT_FALSE(config.has_section("prod"));
  EXPECT_FALSE(config.has_section("DEFAULT"));
  EXPECT_TRUE(config.has_option("test", "port"));  // through DEFAULT
  EXPECT_FALSE(config.has_option("test", "user"));
  EXPECT_FALSE(config.has_option("missing", "port"));
  EXPECT_TRUE(parse("[DEFAULT]\nPORT = 1\n").sections().empty());
}

TEST(IniConfig, MissingSectionOrKeyIsAKeyErrorNamingIt) {
  const IniConfig config = parse("[db]\nHOST = h\n");
  try {
    (void)config.get("db", "TNSNAME");
    FAIL() << "no error";
  } catch (const KeyError& e) {
    // TNSNAME is requested but reported as 'tnsname', so keys are lowercased before the lookup and
    // in the message.
    EXPECT_STREQ(e.what(), "No option 'tnsname' in section: 'db'");
    EXPECT_EQ(e.key(), "tnsname");
  }
  EXPECT_THROW((void)config.get("other", "HOST"), KeyError);
}

TEST(IniConfig, ParseErrorsNameFileAndLineButNoValue) {
  struct Case {
    const char* label;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"key before the first section", "HOST = secret-host\n[db]\n",
       "File contains no section headers.\nfile: 'default.conf', line: 1"},
      {"duplicate section", "[db]\nHOST = a\n\n[db]\n",
       "While reading from 'default.conf' [line  4]: section 'db' already exists"},
      {"duplicate key in another case", "[db]\nHOST = a\nhost = b\n",
       "While reading from 'default.conf' [line  3]: option 'host' in section 'db' already exists"},
      {"line without delimiter", "[db]\nPASSWORD s3cret\n= x\n",
       "Source contains parsing errors: 'default.conf'\n\t[line  2] neither a section header nor a key line"
       "\n\t[line  3] neither a section header nor a key line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      (void)parse(c.text);
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(IniConfig, BadInterpolationFailsOnReadWithoutQuotingTheValue) {
  struct Case {
    const char* label;
    const char* value;
  };
  const Case cases[] = {
      {"lone percent", "ab%cd-secret"},
      {"percent at the end", "secret%"},
      {"reference without s", "%(host)x-secret"},
      {"unclosed reference", "%(host-secret"},
      {"unknown reference", "%(nowhere)s-secret"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Parsing succeeds; the bad PASSWORD value fails only when get is called. Each value contains
    // "secret", which lets the check below prove the value is not quoted.
    const IniConfig config = parse(std::string("[db]\nhost = h\nPASSWORD = ") + c.value + "\n");
    EXPECT_EQ(config.get("db", "host"), "h");  // other keys stay readable
    try {
      (void)config.get("db", "PASSWORD");
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("'password'"), std::string::npos) << message;
      EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    }
  }
  // A reference loop ends at the depth limit instead of recursing forever.
  EXPECT_THROW((void)parse("[db]\na = %(b)s\nb = %(a)s\n").get("db", "a"), ValueError);
}

// "[db]" with a0 = base and each a<k> = `fanout` references to a<k-1>, up to a<levels>.
std::string nested_references(const std::string& base, int fanout, int levels) {
  // nested_references("x", 2, 2) gives "[db]\na0 = x\na1 = %(a0)s%(a0)s\na2 = %(a1)s%(a1)s\n", so
  // a<k> expands to fanout^k copies of base.
  std::string text = "[db]\na0 = " + base + "\n";
  for (int k = 1; k <= levels; ++k) {
    text += "a" + std::to_string(k) + " = ";
    for (int i = 0; i < fanout; ++i) text += "%(a" + std::to_string(k - 1) + ")s";
    text += "\n";
  }
  return text;
}

TEST(IniConfig, InterpolationIsCappedInLengthAndWork) {
  // Nine levels under the depth limit: 8^9 copies of 16 bytes would be 2 GiB of text;
  // 16^9 references to an empty value would take hours while writing nothing.
  struct Case {
    const char* label;
    std::string base;
    int fanout;
  };
  const Case cases[] = {{"gigabytes of text", "secret-16-bytes!", 8}, {"endless empty references", "", 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = nested_references(c.base, c.fanout, 9);
    // ASSERT stops this case early if the input text itself were large, which would defeat the
    // point of the test.
    ASSERT_LT(text.size(), 1500u);  // the file stays small
    try {
      (void)parse(text).get("db", "a9");
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("option 'a9' in section 'db'"), std::string::npos) << message;
      // The error must state the limit (65536) and name the option, without showing any expanded
      // text or raw reference.
      EXPECT_NE(message.find("65536"), std::string::npos) << message;
      EXPECT_EQ(message.find("secret"), std::string::npos) << message;
      EXPECT_EQ(message.find("%("), std::string::npos) << message;
    }
  }
  // Below the cap nesting still works: 8 x 8 x 1000 bytes = 64000, plus 72 references.
  const IniConfig config = parse(nested_references(std::string(1000, 'x'), 8, 3));
  EXPECT_EQ(config.get("db", "a2"), std::string(64000, 'x'));
  // a3 would be 8 × 64000 = 512000 bytes, which is over the cap, so it fails while a2 still reads.
  EXPECT_THROW((void)config.get("db", "a3"), ValueError);
}

TEST(IniConfig, LaterTextsWinKeyByKeyAndDuplicatesAcrossTextsMerge) {
  IniConfig config;
  config.read_string("[db]\nHOST = a\nPORT = 1\n[only_first]\nX = 1\n", "first");
  config.read_string("[db]\nPORT = 2\n", "second");
  EXPECT_EQ(config.get("db", "HOST"), "a");
  // The later text overrides PORT only; HOST and the section only_first remain from the first
  // text.
  EXPECT_EQ(config.get("db", "PORT"), "2");
  EXPECT_EQ(config.sections(), (std::vector<std::string>{"db", "only_first"}));

  // A text that fails to parse adds nothing.
  EXPECT_THROW(config.read_string("[db]\nPORT = 3\nPORT = 4\n", "third"), ValueError);
  // The third text fails on its duplicate PORT, and its PORT = 3 is not merged either.
  EXPECT_EQ(config.get("db", "PORT"), "2");
}

TEST(IniConfig, ReadSkipsMissingFilesAndReportsTheOthers) {
  // The process id in the directory name keeps concurrent test runs from sharing files.
  const auto dir = std::filesystem::temp_directory_path() / ("tessera-ini-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto present = dir / "present.conf";
  std::ofstream(present) << "[db]\nHOST = h\n";
  const std::vector<std::filesystem::path> files = {dir / "absent.conf", present};
  IniConfig config;
  // read returns only the files it actually parsed; the absent file is skipped without an error.
  EXPECT_EQ(config.read(files), std::vector<std::filesystem::path>{present});
  EXPECT_EQ(config.get("db", "host"), "h");

  // Rewriting the file with a key before any section makes it unparsable, and the error must
  // include the file's path.
  std::ofstream(present) << "HOST = h\n";
  try {
    IniConfig fresh;
    fresh.read(files);
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_NE(std::string(e.what()).find(present.string()), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
