// The version file an update site serves, read as outside input: each line on its own.
#include "app/housekeeping/version_file.h"

#include <gtest/gtest.h>

#include <string>

namespace parlomo {
namespace {

// Leading spaces are skipped and trailing text ignored, as in " 3.5 beta" reading 3.5. A
// non-numeric start, including inf and nan, gives 0.
TEST(VersionFileTest, VersionNumbersReadAsDecimals) {
    const struct {
        const char* text;
        double version;
    } cases[] = {{"1.10", 1.1}, {"1.9", 1.9}, {"2", 2}, {" 3.5 beta", 3.5}, {"v2.0", 0}, {"", 0}, {"abc", 0},
                 {"inf", 0},    {"nan", 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ReadVersionNumber(c.text), c.version) << c.text;
    // 1.10 reads as the decimal 1.1, which is below 1.9.
    EXPECT_LT(ReadVersionNumber("1.10"), ReadVersionNumber("1.9")) << "numeric, not by parts";
}

TEST(VersionFileTest, EachLineIsCheckedOnItsOwn) {
    const std::string digest(64, 'a');
    // 88 base64 characters with two padding characters decode to 88 / 4 * 3 - 2 = 64 bytes, an
    // ed25519 signature.
    const std::string signature = "ed25519:" + std::string(86, 'A') + "==";
    const struct {
        const char* name;
        std::string text;
        double version;
        std::string version_text;
        std::string sha256;
        size_t signature_bytes;
    } cases[] = {
        {"all three lines", "2.5\n" + digest + "\n" + signature + "\n", 2.5, "2.5", digest, 64},
        {"CR LF, upper case", "2.5\r\n" + std::string(64, 'A') + "\r\n" + signature + "\r\n", 2.5, "2.5", digest, 64},
        {"the first nine characters", "1234567.891", 1234567.8, "1234567.8", "", 0},
        {"a version and nothing else", "2.5", 2.5, "2.5", "", 0},
        {"no version", "beta\n" + digest, 0, "", digest, 0},
        {"a digest too short", "2.5\n" + std::string(63, 'a'), 2.5, "2.5", "", 0},
        {"a digest with a non-hex digit", "2.5\n" + std::string(63, 'a') + "g", 2.5, "2.5", "", 0},
        {"no signature prefix", "2.5\n" + digest + "\n" + signature.substr(8), 2.5, "2.5", digest, 0},
        {"another scheme", "2.5\n" + digest + "\nrsa:" + signature.substr(8), 2.5, "2.5", digest, 0},
        {"a signature too short", "2.5\n" + digest + "\ned25519:" + std::string(84, 'A') + "==", 2.5, "2.5", digest, 0},
        {"no padding", "2.5\n" + digest + "\ned25519:" + std::string(88, 'A'), 2.5, "2.5", digest, 0},
        {"not base64", "2.5\n" + digest + "\ned25519:" + std::string(85, 'A') + "*==", 2.5, "2.5", digest, 0},
        {"longer than a version file", "2.5\n" + digest + "\n" + signature + "\n" + std::string(4000, '#'), 0, "", "",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PublishedVersion published = ParseVersionFile(c.text);
        EXPECT_DOUBLE_EQ(published.version, c.version);
        EXPECT_EQ(published.version_text, c.version_text);
        EXPECT_EQ(published.sha256, c.sha256);
        EXPECT_EQ(published.signature.size(), c.signature_bytes);
    }
}

}  // namespace
}  // namespace parlomo
