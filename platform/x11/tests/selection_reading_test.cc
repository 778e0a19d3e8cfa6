// What the clipboard keeper makes of another program's answers, without a display: which
// forms it asks for, and what it keeps of each answer. (The same rules against real owners
// on a real X server are in clipboard_test.cc.)
#include "platform/x11/selection_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlomo::x11 {
namespace {

std::vector<std::string> Asked(const SelectionReading& reading) {
    // Next() only moves on with answers: refuse each to see the whole list.
    SelectionReading copy = reading;
    std::vector<std::string> asked;
    while (const SelectionReading::Request* request = copy.Next()) {
        asked.push_back(request->target + "=" + request->form);
        copy.Refused("listing");
    }
    return asked;
}

TEST(SelectionReading, AsksForEachContentFormOnceWithTheBestTextTarget) {
    struct {
        const char* name;
        std::vector<std::string> offered;
        std::vector<std::string> asked;
    } cases[] = {
        {"text in every encoding", {"TARGETS", "TIMESTAMP", "STRING", "UTF8_STRING", "TEXT", "text/html"},
         {"UTF8_STRING=text/plain", "text/html=text/html"}},
        {"Latin-1 only", {"TEXT", "STRING"}, {"STRING=text/plain"}},
        {"the hint first", {"image/png", "x-kde-passwordManagerHint", "MULTIPLE", "PIXMAP"},
         {"x-kde-passwordManagerHint=x-kde-passwordManagerHint", "image/png=image/png"}},
        {"repeats and nameless atoms", {"image/png", "", "image/png", "text/plain", "UTF8_STRING"},
         {"image/png=image/png", "UTF8_STRING=text/plain"}},
        {"nothing but questions", {"TARGETS", "SAVE_TARGETS", "application/x-qt-image"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionReading reading;
        reading.Targets(c.offered);
        EXPECT_EQ(Asked(reading), c.asked);
    }
    std::vector<std::string> many;
    for (int i = 0; i < 100; ++i) many.push_back("application/x-" + std::to_string(i));
    SelectionReading reading;
    reading.Targets(many);
    EXPECT_EQ(Asked(reading).size(), SelectionReading::kMaxForms);
}

TEST(SelectionReading, KeepsWhatIsBoundedAndTextAsUtf8) {
    const std::uint64_t over = SelectionReading::kFormLimit + 1;
    struct Answer {
        const char* type;
        int format;
        std::uint64_t size;       // as the server reports it before the bytes are read
        std::string bytes;        // read whole, or the pieces joined when incremental
        std::uint64_t announced;  // INCR only
    };
    struct {
        const char* name;
        std::vector<std::string> offered;
        Answer answer;
        ClipboardContent kept;
    } cases[] = {
        {"UTF-8 text", {"UTF8_STRING"}, {"UTF8_STRING", 8, 3, "\xc3\xa9t", 0}, {{{"text/plain", "\xc3\xa9t"}}}},
        {"Latin-1 text", {"STRING"}, {"STRING", 8, 2, "\xe9t", 0}, {{{"text/plain", "\xc3\xa9t"}}}},
        {"text in another type", {"TEXT"}, {"COMPOUND_TEXT", 8, 2, "ab", 0}, {}},
        {"not bytes", {"image/png"}, {"ATOM", 32, 8, "12345678", 0}, {}},
        {"too big to read", {"image/png"}, {"image/png", 8, over, "", 0}, {}},
        {"pieces", {"image/png"}, {"INCR", 32, 8, "abcdef", 6}, {{{"image/png", "abcdef"}}}},
        {"Latin-1 in pieces", {"STRING"}, {"INCR", 32, 8, "\xe9t", 2}, {{{"text/plain", "\xc3\xa9t"}}}},
        {"announced too big", {"image/png"}, {"INCR", 32, 8, "", over}, {}},
        {"empty", {"image/png"}, {"image/png", 8, 0, "", 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionReading reading;
        reading.Targets(c.offered);
        ASSERT_NE(reading.Next(), nullptr);
        switch (reading.Reply(c.answer.type, c.answer.format, c.answer.size)) {
            case SelectionReading::Read::kWhole: reading.Value(c.answer.bytes); break;
            case SelectionReading::Read::kIncremental:
                if (!reading.Incremental(c.answer.announced)) break;
                for (char byte : c.answer.bytes) {
                    const std::string piece(1, byte);
                    ASSERT_TRUE(reading.ChunkComing(c.offered[0] == "STRING" ? "STRING" : "image/png", 8, 1));
                    ASSERT_TRUE(reading.Chunk(piece));
                }
                EXPECT_TRUE(reading.ChunkComing("", 0, 0));
                EXPECT_FALSE(reading.Chunk({})) << "an empty piece ends the form";
                break;
            case SelectionReading::Read::kSkip: break;
        }
        EXPECT_EQ(reading.Next(), nullptr);
        EXPECT_EQ(reading.Content(), c.kept);
        EXPECT_EQ(reading.Summary().find(c.answer.bytes.empty() ? "\x01" : c.answer.bytes), std::string::npos)
            << "the log line names forms and sizes, never bytes: " << reading.Summary();
    }
}

TEST(SelectionReading, PiecesThatAddUpPastTheLimitAreRefused) {
    SelectionReading reading;
    reading.Targets({"application/x-big"});
    ASSERT_EQ(reading.Reply("INCR", 32, 8), SelectionReading::Read::kIncremental);
    ASSERT_TRUE(reading.Incremental(1));
    const std::string mib(1 << 20, 'x');
    std::uint64_t read = 0;
    while (reading.ChunkComing("application/x-big", 8, mib.size()) && reading.Chunk(mib)) read += mib.size();
    EXPECT_EQ(read, SelectionReading::kFormLimit);
    EXPECT_EQ(reading.Next(), nullptr);
    EXPECT_TRUE(reading.Content().forms.empty());
}

TEST(SelectionReading, APasswordKeepsNothingAndEndsTheReading) {
    struct {
        std::string hint;
        bool secret;
    } cases[] = {{"secret", true}, {std::string("secret\0", 7), true}, {"secret\n", true}, {"public", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        SelectionReading reading;
        reading.Targets({"UTF8_STRING", SelectionReading::kPasswordHint});
        ASSERT_EQ(reading.Next()->form, SelectionReading::kPasswordHint);
        const std::string& hint = c.hint;
        ASSERT_EQ(reading.Reply("UTF8_STRING", 8, hint.size()), SelectionReading::Read::kWhole);
        reading.Value(hint);
        EXPECT_EQ(reading.secret(), c.secret);
        if (c.secret) {
            EXPECT_EQ(reading.Next(), nullptr) << "nothing more is asked for";
        } else {
            ASSERT_NE(reading.Next(), nullptr);
            ASSERT_EQ(reading.Reply("UTF8_STRING", 8, 4), SelectionReading::Read::kWhole);
            reading.Value("text");
            EXPECT_EQ(reading.Content(), (ClipboardContent{{{"text/plain", "text"}}})) << "the hint is not kept";
        }
    }
}

}  // namespace
}  // namespace parlomo::x11
