// The account file of the SDK recorder client: how its lines are read, which of them count,
// and what the installer is told when the file is missing or incomplete.
#include "app/recognition/sdk_recorder/account_info.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace parlomo {
namespace {

// The four values a file can set, gathered so that one case compares them all.
struct Values {
    std::string app_key, developer_key, cloud_url, cap_key;
};

// Uses the two-argument ParseAccountText, which does not collect refused keys; the fixed path
// fields are not compared here.
Values Parsed(const std::string& text) {
    AccountInfo account;
    ParseAccountText(text, &account);
    return {account.app_key, account.developer_key, account.cloud_url, account.cap_key};
}

TEST(AccountText, LinesGiveTheFourValues) {
    struct Case {
        const char* what;
        const char* text;
        Values expected;
    };
    const Case cases[] = {
        {"plain", "appKey=a1\ndeveloperKey=d1\ncloudUrl=http://127.0.0.1:9/\ncapKey=asr.cloud.freetalk\n",
         {"a1", "d1", "http://127.0.0.1:9/", "asr.cloud.freetalk"}},
        {"blanks around the line and around =, CRLF, no final newline",
         " \tappKey \t=  a1 \r\n\r\n\t developerKey= d1\t\r\ncloudUrl =u\r\n  capKey\t=\tc ",
         {"a1", "d1", "u", "c"}},
        {"blanks inside a value stay", "appKey = a b  c \n", {"a b  c", "", "", ""}},
        {"a comment holding a key", "#appKey=hidden\nappKey=shown\n#cloudUrl=x\n", {"shown", "", "", ""}},
        {"a comment after leading blanks", "   \t# developerKey=hidden\n", {"", "", "", ""}},
        {"# later in a line is not a comment", "appKey=a#1\n", {"a#1", "", "", ""}},
        {"a value ends at its own =", "cloudUrl=http://h/?a=b\ncapKey = x = y\n",
         {"", "", "http://h/?a", "x"}},
        {"an empty piece after = is the value", "appKey==b\n", {"", "", "", ""}},
        {"keys without regard to case", "APPKEY=a\ndeveloperkey=d\nCloudURL=u\ncApKeY=c\n",
         {"a", "d", "u", "c"}},
        {"a key without = or value is empty",
         "appKey=a\nappKey\ndeveloperKey=d\ndeveloperKey=\n", {"", "", "", ""}},
        {"a later line wins", "capKey=first\ncapKey=second\n", {"", "", "", "second"}},
        {"unknown keys and keyless lines are ignored",
         "region=eu\n=orphan\nappKeys=x\nauthPath=/elsewhere\nappKey=a\n", {"a", "", "", ""}},
        {"nothing", "", {"", "", "", ""}},
    };
    // SCOPED_TRACE labels any failure with the case's description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Values got = Parsed(c.text);
        EXPECT_EQ(got.app_key, c.expected.app_key);
        EXPECT_EQ(got.developer_key, c.expected.developer_key);
        EXPECT_EQ(got.cloud_url, c.expected.cloud_url);
        EXPECT_EQ(got.cap_key, c.expected.cap_key);
    }
}

// Each value is joined into "appKey=...,developerKey=...,cloudUrl=...": a "," would start a
// key of the file's choosing (a log path, another cloud), a NUL would cut the string there.
TEST(AccountText, ValuesThatWouldAddSettingsAreRefused) {
    struct Case {
        const char* what;
        std::string text;
        Values expected;
        std::vector<std::string> refused;
    };
    // The NUL case builds the string with an explicit length of 26 so the embedded "\0" is kept;
    // the literal alone would stop there. A refused line empties the key even when an earlier line
    // set it. Refused names come out in their canonical spelling even for "APPKEY".
    const Case cases[] = {
        {"a comma adds a key", "appKey=a,logfilepath=/tmp/x\ndeveloperKey=d\n", {"", "d", "", ""}, {"appKey"}},
        {"a comma alone", "cloudUrl=,\n", {"", "", "", ""}, {"cloudUrl"}},
        {"a NUL cuts the string", std::string("developerKey=d\0x\ncapKey=c\n", 26), {"", "", "", "c"},
         {"developerKey"}},
        {"a refused later line empties the earlier value", "capKey=good\ncapKey=bad,loglevel=0\n",
         {"", "", "", ""}, {"capKey"}},
        {"a good later line after a refused one", "appKey=x,y\nappKey=z\n", {"z", "", "", ""}, {"appKey"}},
        {"unknown keys are not refused", "region=a,b\n", {"", "", "", ""}, {}},
        {"a comma in a comment", "#appKey=a,b\n", {"", "", "", ""}, {}},
        {"every key", "APPKEY=1,\ndeveloperkey=,2\ncloudURL=h,\ncapkey=,\n", {"", "", "", ""},
         {"appKey", "developerKey", "cloudUrl", "capKey"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AccountInfo account;
        std::vector<std::string> refused;
        // The three-argument form also collects the refused keys, in file order.
        ParseAccountText(c.text, &account, &refused);
        EXPECT_EQ(account.app_key, c.expected.app_key);
        EXPECT_EQ(account.developer_key, c.expected.developer_key);
        EXPECT_EQ(account.cloud_url, c.expected.cloud_url);
        EXPECT_EQ(account.cap_key, c.expected.cap_key);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(AccountFile, ARefusedValueIsNamedAndTheAccountNotRead) {
    testsupport::TempDir dir;
    const std::string path = (dir / "AccountInfo.txt").string();
    testsupport::WriteFile(path, "appKey=a\ndeveloperKey=d\ncloudUrl=http://h/,authpath=/tmp\ncapKey=c\n");
    AccountInfo account;
    std::ostringstream console;
    std::vector<std::string> refused;
    // One refused value fails the whole read, even though the other three values are usable.
    EXPECT_FALSE(ReadAccountFile(path, &account, console, &refused));
    EXPECT_EQ(refused, std::vector<std::string>{"cloudUrl"});
    // A newline, a tab and spaces, which the console message puts before each continuation part.
    const std::string pad = "\n\t                ";
    // The refusal message comes first, then the general failure message. That message lists the
    // app key, developer key, cloud url and cap key in that order, with the refused cloudUrl shown
    // empty.
    EXPECT_EQ(console.str(),
              "account info: the value of cloudUrl holds a \",\" or a NUL, which would add settings of its own; it is "
              "refused\nget account info failed " +
                  pad + "account info(a,d,,c) " + pad +
                  "some record info may be missed,               please check the file " + path + "!\n");
}

// Path keys in the file are ignored; these fields always hold the fixed defaults.
TEST(AccountText, FixedFieldsComeFromNoFile) {
    AccountInfo account;
    ParseAccountText("authPath=/a\nlogFilePath=/b\ndataPath=/c\ntestDataPath=/d\n", &account);
    EXPECT_EQ(account.auth_path, "./");
    EXPECT_EQ(account.log_file_path, "./");
    EXPECT_EQ(account.data_path, "./data");
    EXPECT_EQ(account.test_data_path, "./testdata");
}

TEST(AccountFile, ReadsOnlyACompleteFileAndTellsTheConsoleWhy) {
    testsupport::TempDir dir;
    const std::string missing = (dir / "AccountInfo.txt").string();
    const std::string complete = (dir / "complete.txt").string();
    const std::string no_url = (dir / "no_url.txt").string();
    const std::string empty_key = (dir / "empty_key.txt").string();
    testsupport::WriteFile(complete, "appKey=a\r\ndeveloperKey=d\r\ncloudUrl=u\r\ncapKey=c\r\n");
    testsupport::WriteFile(no_url, "appKey=a\ndeveloperKey=d\n#cloudUrl=u\ncapKey=c\n");
    // "developerKey= " trims to an empty value, so this file counts as incomplete.
    testsupport::WriteFile(empty_key, "appKey=a\ndeveloperKey= \ncloudUrl=u\ncapKey=c\n");
    const std::string pad = "\n\t                ";
    struct Case {
        std::string path;
        bool read;
        std::string console;
    };
    // A missing file gives a message naming the path. An incomplete file prints the four values it
    // read, so an empty one shows as ",,".
    const Case cases[] = {
        {complete, true, ""},
        {missing, false, "get account info failed \n\t may be the file " + missing + " not exist!\n"},
        {no_url, false,
         "get account info failed " + pad + "account info(a,d,,c) " + pad +
             "some record info may be missed,               please check the file " + no_url + "!\n"},
        {empty_key, false,
         "get account info failed " + pad + "account info(a,,u,c) " + pad +
             "some record info may be missed,               please check the file " + empty_key + "!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AccountInfo account;
        std::ostringstream console;
        // A complete file prints nothing to the console.
        EXPECT_EQ(ReadAccountFile(c.path, &account, console), c.read);
        EXPECT_EQ(console.str(), c.console);
        // Values are checked only after a successful read; they show that the CRLF endings left no
        // "\r" in them.
        if (c.read) {
            EXPECT_EQ(account.app_key, "a");
            EXPECT_EQ(account.cap_key, "c");
        }
    }
}

}  // namespace
}  // namespace parlomo
