// The cloud service's replies as the engine meets them: one-shot judging with its letter-case
// rule, candidates and candnum, tokens and dialog context, real-time partial and final
// replies, continuous-mode segments delivered as JSON, bad input of every kind, and the log.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/cloud_recog/response/asr_response.h"
#include "sdk/common/recog_result_copy.h"
#include "sdk/include/kwo_sys.h"
#include "tests/support/temp_dir.h"

namespace {

using kwo::AsrResponse;
using kwo::RealTimeVerdict;
using namespace std::string_literals;

// Score is taken as a string, so cases can feed the parser non-numbers, signs and fractions.
std::string Candidate(const std::string& text, const std::string& score) {
    return "<Result><Text>" + text + "</Text><Score>" + score + "</Score></Result>";
}

// A reply with `count` candidates "c0", "c1", ... scored 100, 99, ...
std::string Candidates(int count) {
    // The count comes first; the cases below show results without a count are not read.
    std::string body = "<ResultCount>" + std::to_string(count) + "</ResultCount>";
    // Scores fall from 100, so twelve candidates score 100 down to 89.
    for (int i = 0; i < count; ++i) body += Candidate("c" + std::to_string(i), std::to_string(100 - i));
    return body;
}

// Any root would do: the cases show the root's name is not checked.
std::string Reply(const std::string& children) { return "<Response>" + children + "</Response>"; }

std::string Segment(int index, const std::string& text, int score = 50, int start = 0,
                    int end = 100) {
    return "<Segment><SegmentIndex>" + std::to_string(index) + "</SegmentIndex><Text>" + text +
           "</Text><Score>" + std::to_string(score) + "</Score><StartTime>" +
           std::to_string(start) + "</StartTime><EndTime>" + std::to_string(end) +
           "</EndTime></Segment>";
}

// A continuous-mode reply numbered `index` holding `segments`.
std::string SegmentReply(const char* code, int index, const std::vector<std::string>& segments) {
    // SegmentCount always equals the segments passed; mismatches are built by hand in the
    // bad-input cases.
    std::string body = std::string("<ResCode>") + code + "</ResCode><ResultIndex>" +
                       std::to_string(index) + "</ResultIndex><SegmentCount>" +
                       std::to_string(segments.size()) + "</SegmentCount>";
    for (const auto& segment : segments) body += segment;
    return Reply(body);
}

// The filled result as (score, text) pairs, freed at once.
struct Filled {
    int rc;
    std::vector<std::pair<uint32_t, std::string>> items;
    bool items_null;
};
Filled Fill(AsrResponse& response, uint32_t candnum, bool continuous = false) {
    // A non-null pointer and a count of 77 go in, so the test sees that FillResult writes both
    // fields, including a null pointer when it has no candidates.
    AsrRecogResult result{reinterpret_cast<AsrRecogResultItem*>(0x1), 77};  // overwritten
    // items_null is read before the freeing call, which may change the fields.
    Filled filled{response.FillResult(candnum, continuous, &result), {}, result.items == nullptr};
    for (uint32_t i = 0; i < result.count; ++i) {
        filled.items.emplace_back(result.items[i].score, result.items[i].text);
    }
    // Frees the malloc'ed items and texts, as the interface requires of every filled result.
    kwo::FreeRecogResultItems(&result);
    return filled;
}

// The segment texts of a delivered continuous-mode candidate, checking its JSON shape.
std::vector<std::string> SegmentTexts(const std::string& json) {
    std::vector<std::string> texts;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(json.c_str()), cJSON_Delete);
    EXPECT_TRUE(root != nullptr) << json;
    if (!root) return texts;
    const cJSON* count = cJSON_GetObjectItemCaseSensitive(root.get(), "SegmentCount");
    const cJSON* array = cJSON_GetObjectItemCaseSensitive(root.get(), "Segment");
    // The delivered candidate must be an object with a numeric SegmentCount and a Segment array.
    EXPECT_TRUE(cJSON_IsNumber(count) && cJSON_IsArray(array)) << json;
    if (!cJSON_IsNumber(count) || !cJSON_IsArray(array)) return texts;
    // The count printed must match the segments actually listed.
    EXPECT_EQ(count->valueint, cJSON_GetArraySize(array));
    const cJSON* segment = nullptr;
    cJSON_ArrayForEach(segment, array) {
        for (const char* name : {"SegmentIndex", "Score", "StartTime", "EndTime"}) {
            EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(segment, name))) << name;
        }
        const cJSON* text = cJSON_GetObjectItemCaseSensitive(segment, "Text");
        EXPECT_TRUE(cJSON_IsString(text));
        if (cJSON_IsString(text)) texts.push_back(text->valuestring);
    }
    return texts;
}

class Response : public ::testing::Test {
protected:
    void SetUp() override {
        // A temporary directory serves as both the log and auth path. The LogLines test relies on
        // loglevel 5 writing trace-level lines to kwo_sdk.log.
        std::string config = "appKey=app,loglevel=5,logfilepath=" + dir_.path().string() +
                             ",authpath=" + dir_.path().string();
        ASSERT_EQ(kwo_init(config.c_str()), 0);
    }
    // Releases the SDK after each test, so the next test starts from a fresh init.
    void TearDown() override { kwo_release(); }
    std::string Log() { return testsupport::ReadFile(dir_ / "kwo_sdk.log"); }

    testsupport::TempDir dir_;
    // Shared by tests that run one sequence; table-driven tests build a fresh AsrResponse per
    // case.
    AsrResponse response_;
};

struct CommitCase {
    const char* what;
    std::string body;
    int code;
    // Expected number of candidates after a fill with candnum 10.
    size_t candidates;  // with candnum 10
    const char* first_text;
    uint32_t first_score;
};

TEST_F(Response, CommitRepliesAreJudgedAndRead) {
    // 1 MiB text, to show that large texts pass through whole.
    const std::string huge(1 << 20, 'x');
    // The cases show these rules: a text ResCode is compared ignoring case but not trimmed. A
    // numeric res_code is trimmed, and a ResCode takes precedence over it. A missing code or a bad
    // number is unreadable (10), any other code is a refusal (11). ResultCount absent or 0 yields
    // no candidates. Scores must be whole unsigned 32-bit numbers, one leading plus allowed.
    const CommitCase cases[] = {
        {"three candidates", Reply("<ResCode>Success</ResCode>" + Candidates(3)), 0, 3, "c0", 100},
        {"twelve give ten", Reply("<ResCode>Success</ResCode>" + Candidates(12)), 0, 10, "c0", 100},
        {"letter case ignored", Reply("<ResCode>success</ResCode>" + Candidates(1)), 0, 1, "c0", 100},
        {"upper case", Reply("<ResCode>SUCCESS</ResCode>" + Candidates(1)), 0, 1, "c0", 100},
        {"numeric success", Reply("<res_code>0</res_code>" + Candidates(2)), 0, 2, "c0", 100},
        {"numeric with blanks", Reply("<res_code> 0 </res_code>"), 0, 0, nullptr, 0},
        {"refused", Reply("<ResCode>AppKeyInvalid</ResCode>" + Candidates(2)), 11, 0, nullptr, 0},
        {"near miss", Reply("<ResCode>Succes</ResCode>"), 11, 0, nullptr, 0},
        {"not trimmed", Reply("<ResCode> Success</ResCode>"), 11, 0, nullptr, 0},
        {"empty code", Reply("<ResCode></ResCode>"), 11, 0, nullptr, 0},
        {"InProgress is no final", Reply("<ResCode>InProgress</ResCode>"), 11, 0, nullptr, 0},
        {"numeric refusal", Reply("<res_code>3</res_code>"), 11, 0, nullptr, 0},
        {"text code wins", Reply("<ResCode>Busy</ResCode><res_code>0</res_code>"), 11, 0, nullptr, 0},
        {"numeric code not a number", Reply("<res_code>zero</res_code>"), 10, 0, nullptr, 0},
        {"numeric code huge", Reply("<res_code>99999999999</res_code>"), 10, 0, nullptr, 0},
        {"no code at all", Reply(Candidates(1)), 10, 0, nullptr, 0},
        {"declaration first", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Reply("<ResCode>Success</ResCode>" + Candidates(2)), 0, 2, "c0", 100},
        {"root name not checked", "<x><ResCode>Success</ResCode>" + Candidates(1) + "</x>", 0, 1, "c0", 100},
        {"count 0 ignores results", Reply("<ResCode>Success</ResCode><ResultCount>0</ResultCount>" + Candidate("a", "1")), 0, 0, nullptr, 0},
        {"no count, no candidates", Reply("<ResCode>Success</ResCode>" + Candidate("a", "1")), 0, 0, nullptr, 0},
        {"count larger than results", Reply("<ResCode>Success</ResCode><ResultCount>5</ResultCount>" + Candidate("a", "1")), 0, 1, "a", 1},
        {"count without results", Reply("<ResCode>Success</ResCode><ResultCount>2</ResultCount>"), 10, 0, nullptr, 0},
        {"count not a number", Reply("<ResCode>Success</ResCode><ResultCount>two</ResultCount>" + Candidate("a", "1")), 10, 0, nullptr, 0},
        {"count negative", Reply("<ResCode>Success</ResCode><ResultCount>-1</ResultCount>" + Candidate("a", "1")), 10, 0, nullptr, 0},
        {"count huge", Reply("<ResCode>Success</ResCode><ResultCount>99999999999999999999</ResultCount>" + Candidate("a", "1")), 10, 0, nullptr, 0},
        {"score not a number", Reply("<ResCode>Success</ResCode><ResultCount>1</ResultCount>" + Candidate("a", "high")), 10, 0, nullptr, 0},
        {"score negative", Reply("<ResCode>Success</ResCode><ResultCount>1</ResultCount>" + Candidate("a", "-1")), 10, 0, nullptr, 0},
        {"score above 32 bits", Reply("<ResCode>Success</ResCode><ResultCount>1</ResultCount>" + Candidate("a", "4294967296")), 10, 0, nullptr, 0},
        {"score largest", Reply("<ResCode>Success</ResCode><ResultCount>1</ResultCount>" + Candidate("a", "+4294967295")), 0, 1, "a", 4294967295u},
        {"score with a sign pair", Reply("<ResCode>Success</ResCode><ResultCount>1</ResultCount>" + Candidate("a", "+-1")), 10, 0, nullptr, 0},
        {"score fraction", Reply("<ResCode>Success</ResCode><ResultCount>1</ResultCount>" + Candidate("a", "1.5")), 10, 0, nullptr, 0},
        {"parts missing", Reply("<ResCode>Success</ResCode><ResultCount>1</ResultCount><Result/>"), 0, 1, "", 0},
        {"entities and CDATA", Reply("<ResCode>Success</ResCode><ResultCount>2</ResultCount>" + Candidate("a &amp; b", "3") + Candidate("<![CDATA[<i>]]>", "2")), 0, 2, "a & b", 3},
        {"huge text", Reply("<ResCode>Success</ResCode><ResultCount>1</ResultCount>" + Candidate(huge, "7")), 0, 1, huge.c_str(), 7},
        {"empty", "", 10, 0, nullptr, 0},
        {"not XML", "Service Unavailable", 10, 0, nullptr, 0},
        {"JSON", "{\"ResCode\":\"Success\"}", 10, 0, nullptr, 0},
        {"cut", "<Response><ResCode>Success</ResCode><ResultCount>1</Result", 10, 0, nullptr, 0},
        {"unclosed root", "<Response><ResCode>Success</ResCode>", 10, 0, nullptr, 0},
        {"declaration only", "<?xml version=\"1.0\"?>", 10, 0, nullptr, 0},
        {"two roots", Reply("<ResCode>Success</ResCode>") + "<Response/>", 10, 0, nullptr, 0},
        {"NUL inside", "<Response><ResCode>Suc\0cess</ResCode></Response>"s, 10, 0, nullptr, 0},
        {"only brackets", std::string(5000, '<'), 10, 0, nullptr, 0},
    };
    for (const CommitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh response per case, so no candidates or token carry over from an earlier case.
        AsrResponse response;
        EXPECT_EQ(response.ParseCommitReply(c.body), c.code);
        // Refused or unreadable replies are only judged; filling is checked for kept results
        // alone.
        if (c.code != 0) continue;
        Filled filled = Fill(response, 10);
        ASSERT_EQ(filled.rc, 0);
        ASSERT_EQ(filled.items.size(), c.candidates);
        // Items are null exactly when no candidate is kept.
        EXPECT_EQ(filled.items_null, c.candidates == 0);
        if (c.first_text != nullptr) {
            EXPECT_EQ(filled.items[0].second, c.first_text);
            EXPECT_EQ(filled.items[0].first, c.first_score);
        }
        // Only the "cN" cases with more than two candidates check the order of the rest.
        for (size_t i = 1; i < filled.items.size() && c.candidates > 2; ++i) {
            EXPECT_EQ(filled.items[i].second, "c" + std::to_string(i));  // document order
        }
    }
}

TEST_F(Response, DeeplyNestedReplyIsRefused) {
    std::string body;
    // Well-formed but 2000 levels deep; both parsing paths must reject it as unreadable rather
    // than read it.
    for (int i = 0; i < 2000; ++i) body += "<a>";
    for (int i = 0; i < 2000; ++i) body += "</a>";
    EXPECT_EQ(response_.ParseCommitReply(body), KWO_ERR_TRANSFER);
    EXPECT_EQ(response_.ParseRealTimeReply(body, false).code, KWO_ERR_TRANSFER);
}

// One reply is filled many times: filling does not use up the kept candidates.
TEST_F(Response, CandnumLimitsTheCandidates) {
    ASSERT_EQ(response_.ParseCommitReply(Reply("<ResCode>Success</ResCode>" + Candidates(12))), 0);
    // candnum 0 gives no items and a null pointer; candnum above 10, up to 4000000000, still gives
    // the ten kept.
    const struct {
        uint32_t candnum;
        size_t count;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {10, 10}, {11, 10}, {4000000000u, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candnum);
        Filled filled = Fill(response_, c.candnum);
        ASSERT_EQ(filled.rc, 0);
        ASSERT_EQ(filled.items.size(), c.count);
        EXPECT_EQ(filled.items_null, c.count == 0);
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(filled.items[i].first, 100 - i);
            EXPECT_EQ(filled.items[i].second, "c" + std::to_string(i));
        }
    }
}

TEST_F(Response, TokenAndContextAreKept) {
    // Cases run on one response_, so each successful reply replaces the token and context.
    // "neither" follows a case with a context and expects both to be empty.
    const struct {
        const char* what;
        std::string children;
        const char* token;
        const char* context;
    } cases[] = {
        {"token", "<ResultToken>tok-1</ResultToken>", "tok-1", ""},
        {"old token name", "<Result_Token>tok-2</Result_Token>", "tok-2", ""},
        {"new name wins", "<Result_Token>old</Result_Token><ResultToken>new</ResultToken>", "new", ""},
        {"dialog context", "<ResultToken>t</ResultToken><Context>weather;city=Paris</Context>", "t",
         "weather;city=Paris"},
        {"neither", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One candidate is added so every reply here is a plain success.
        ASSERT_EQ(response_.ParseCommitReply(Reply("<ResCode>Success</ResCode>" + c.children + Candidates(1))), 0);
        EXPECT_EQ(response_.ResultToken(), c.token);
        EXPECT_EQ(response_.Context(), c.context);
    }
    // A reply that fails leaves what the last good one said: the confirmation still has it.
    ASSERT_EQ(response_.ParseCommitReply(Reply("<ResCode>Success</ResCode><ResultToken>keep</ResultToken>")), 0);
    // The count "x" makes this reply unreadable after its token was seen; the stored token must
    // stay "keep".
    EXPECT_EQ(response_.ParseCommitReply(Reply("<ResCode>Success</ResCode><ResultToken>bad</ResultToken>"
                                               "<ResultCount>x</ResultCount>")), KWO_ERR_TRANSFER);
    EXPECT_EQ(response_.ResultToken(), "keep");
}

struct RealTimeStep {
    std::string body;
    bool signal;
    int code;
    // Text of the single candidate expected after the step.
    const char* first_text;  // candidates afterwards; nullptr: none
};

TEST_F(Response, RealTimeRepliesInOrder) {
    // The real-time path is stricter than the commit path: ResCode must be exactly "Success" or
    // "InProgress". A numeric res_code or no code at all is a refusal (11), not unreadable. A late
    // partial after the final changes nothing and does not signal. Failures always signal, so the
    // fetch wakes.
    const struct {
        const char* what;
        std::vector<RealTimeStep> steps;
    } cases[] = {
        {"partial then final then late partial",
         {{Reply("<ResCode>InProgress</ResCode><ResultIndex>1</ResultIndex><ResultCount>1</ResultCount>" + Candidate("hel", "30")), false, 0, "hel"},
          {Reply("<ResCode>Success</ResCode><ResultIndex>3</ResultIndex><ResultToken>tok</ResultToken><ResultCount>1</ResultCount>" + Candidate("hello world", "88")), true, 0, "hello world"},
          {Reply("<ResCode>InProgress</ResCode><ResultIndex>2</ResultIndex><ResultCount>1</ResultCount>" + Candidate("hello", "50")), false, 0, "hello world"}}},
        {"exact case only", {{Reply("<ResCode>success</ResCode>" + Candidates(1)), true, 11, nullptr}}},
        {"in progress, other case", {{Reply("<ResCode>inprogress</ResCode>"), true, 11, nullptr}}},
        {"refused", {{Reply("<ResCode>Overload</ResCode>"), true, 11, nullptr}}},
        {"numeric code not taken", {{Reply("<res_code>0</res_code>" + Candidates(1)), true, 11, nullptr}}},
        {"no code", {{Reply(Candidates(1)), true, 11, nullptr}}},
        {"empty", {{"", true, 10, nullptr}}},
        {"not XML", {{"502 Bad Gateway", true, 10, nullptr}}},
        {"cut", {{"<Response><ResCode>Success</ResCode><Resu", true, 10, nullptr}}},
        {"bad count in partial", {{Reply("<ResCode>InProgress</ResCode><ResultCount>many</ResultCount>"), true, 10, nullptr}}},
        {"missing result in final", {{Reply("<ResCode>Success</ResCode><ResultCount>1</ResultCount>"), true, 10, nullptr}}},
        {"bad reply index", {{Reply("<ResCode>Success</ResCode><ResultIndex>3rd</ResultIndex>" + Candidates(1)), true, 10, nullptr}}},
        {"final without candidates", {{Reply("<ResCode>Success</ResCode><ResultCount>0</ResultCount>"), true, 0, nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AsrResponse response;
        // A fresh response holds nothing finished.
        EXPECT_FALSE(response.HoldsFinishedResult());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const RealTimeStep& step = c.steps[i];
            // False selects candidate mode rather than segments.
            RealTimeVerdict verdict = response.ParseRealTimeReply(step.body, false);
            EXPECT_EQ(verdict.signal, step.signal);
            EXPECT_EQ(verdict.code, step.code);
            // Steps that fail are checked only for their verdict.
            if (step.code != 0) continue;
            Filled filled = Fill(response, 10);
            ASSERT_EQ(filled.rc, 0);
            if (step.first_text == nullptr) {
                EXPECT_TRUE(filled.items.empty());
            } else {
                ASSERT_EQ(filled.items.size(), 1u);
                EXPECT_EQ(filled.items[0].second, step.first_text);
            }
            // Holds stays true once the final reply arrived, also for the late partial after it.
            EXPECT_EQ(response.HoldsFinishedResult(), step.signal || i > 0);
        }
    }
}

TEST_F(Response, FinalRealTimeReplyKeepsTokenAndIndex) {
    // Partial reply: its token is already kept, but nothing counts as finished.
    response_.ParseRealTimeReply(Reply("<ResCode>InProgress</ResCode><ResultIndex>1</ResultIndex><ResultToken>p</ResultToken>"), false);
    EXPECT_EQ(response_.ResultToken(), "p");
    EXPECT_FALSE(response_.HoldsFinishedResult());
    RealTimeVerdict verdict = response_.ParseRealTimeReply(
        Reply("<ResCode>Success</ResCode><ResultIndex>4</ResultIndex><Result_Token>f</Result_Token>" + Candidates(2)), false);
    EXPECT_TRUE(verdict.signal);
    EXPECT_EQ(verdict.code, 0);
    EXPECT_EQ(response_.ResultToken(), "f");
    EXPECT_EQ(response_.ResultIndex(), 4);
    EXPECT_TRUE(response_.HoldsFinishedResult());
}

TEST_F(Response, ContinuousSegmentsAreDeliveredOnceWhenFinished) {
    // Segment 0 is finished once reply 3 brings only segment 1. Reply 4's copy of segment 0 is
    // ignored as already delivered. The final reply 5 finishes segments 1 and 2. The late reply 4
    // is older than the final one and is dropped entirely.
    const struct {
        std::string body;
        bool signal;
        std::vector<std::string> delivered;
    } steps[] = {
        {SegmentReply("InProgress", 1, {Segment(0, "good")}), false, {}},
        // Both segments are still in the newest reply: neither is known to be final.
        {SegmentReply("InProgress", 2, {Segment(0, "good morning"), Segment(1, "how")}), false, {}},
        // The service moved on: segment 0 stopped coming.
        {SegmentReply("InProgress", 3, {Segment(1, "how are")}), true, {"good morning"}},
        // Delivered segments never come back, even when a reply repeats them.
        {SegmentReply("InProgress", 4, {Segment(0, "GOOD MORNING"), Segment(1, "how are you")}), false, {}},
        {SegmentReply("Success", 5, {Segment(1, "how are you"), Segment(2, "bye")}), true,
         {"how are you", "bye"}},
        {SegmentReply("InProgress", 4, {Segment(3, "late")}), false, {}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        RealTimeVerdict verdict = response_.ParseRealTimeReply(steps[i].body, true);
        EXPECT_EQ(verdict.signal, steps[i].signal);
        EXPECT_EQ(verdict.code, 0);
        // After the final reply, Holds stays true even when nothing is left to deliver.
        EXPECT_EQ(response_.HoldsFinishedResult(), steps[i].signal || i >= 4);
        // candnum 1 is enough: continuous mode delivers a single JSON candidate.
        Filled filled = Fill(response_, 1, true);
        ASSERT_EQ(filled.rc, 0);
        if (steps[i].delivered.empty()) {
            EXPECT_TRUE(filled.items.empty());
            EXPECT_TRUE(filled.items_null);
            continue;
        }
        ASSERT_EQ(filled.items.size(), 1u);
        // Continuous candidates always carry score 0.
        EXPECT_EQ(filled.items[0].first, 0u);
        EXPECT_EQ(SegmentTexts(filled.items[0].second), steps[i].delivered);
    }
}

TEST_F(Response, ContinuousRepliesOutOfOrder) {
    // Reply 3 overtook reply 2: the older copy of segment 0 must not replace the newer one.
    response_.ParseRealTimeReply(SegmentReply("InProgress", 3, {Segment(0, "newer"), Segment(1, "x")}), true);
    response_.ParseRealTimeReply(SegmentReply("InProgress", 2, {Segment(0, "older")}), true);
    // Reply 4 brings segment 1 in a later reply than segment 0's reply 3, which makes segment 0
    // finished.
    response_.ParseRealTimeReply(SegmentReply("InProgress", 4, {Segment(1, "x y")}), true);
    Filled filled = Fill(response_, 10, true);
    ASSERT_EQ(filled.items.size(), 1u);
    EXPECT_EQ(SegmentTexts(filled.items[0].second), std::vector<std::string>{"newer"});
}

TEST_F(Response, ContinuousDeliveryFollowsIndexesAndSkipsGaps) {
    // The segments arrive out of order with gaps; the final reply delivers them in index order,
    // skipping the missing indexes.
    response_.ParseRealTimeReply(SegmentReply("Success", 1, {Segment(7, "b"), Segment(2, "a"), Segment(9, "c")}), true);
    Filled filled = Fill(response_, 10, true);
    ASSERT_EQ(filled.items.size(), 1u);
    EXPECT_EQ(SegmentTexts(filled.items[0].second), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Response, ContinuousJsonIsTheLibrarysFormattedPrint) {
    response_.ParseRealTimeReply(
        SegmentReply("Success", 5, {Segment(0, "good &amp; \"morning\"", 82, 0, 1200)}), true);
    Filled filled = Fill(response_, 10, true);
    ASSERT_EQ(filled.items.size(), 1u);
    // The entity is decoded by the XML side and the quotes escaped by cJSON's print, with tabs and
    // newlines as its formatted output.
    EXPECT_EQ(filled.items[0].second,
              "{\n\t\"SegmentCount\":\t1,\n\t\"Segment\":\t[{\n"
              "\t\t\t\"SegmentIndex\":\t0,\n\t\t\t\"Text\":\t\"good & \\\"morning\\\"\",\n"
              "\t\t\t\"Score\":\t82,\n\t\t\t\"StartTime\":\t0,\n\t\t\t\"EndTime\":\t1200\n"
              "\t\t}]\n}");
}

TEST_F(Response, ContinuousBadInput) {
    // Every failure signals. The final reply signals even with no segments, a partial with none
    // does not. Negative or above-32-bit indexes, non-numeric times and a fractional count are
    // unreadable, but index 2147483647 is accepted.
    const struct {
        const char* what;
        std::string body;
        bool signal;
        int code;
    } cases[] = {
        {"final without segments", SegmentReply("Success", 2, {}), true, 0},
        {"partial without segments", SegmentReply("InProgress", 2, {}), false, 0},
        {"count without segments", Reply("<ResCode>InProgress</ResCode><SegmentCount>3</SegmentCount>"), true, 10},
        {"negative index", SegmentReply("InProgress", 1, {Segment(-1, "a")}), true, 10},
        {"times not numbers", Reply("<ResCode>InProgress</ResCode><SegmentCount>1</SegmentCount><Segment><SegmentIndex>0</SegmentIndex><StartTime>soon</StartTime></Segment>"), true, 10},
        {"count wrong type", Reply("<ResCode>Success</ResCode><SegmentCount>1.0</SegmentCount>" + Segment(0, "a")), true, 10},
        {"huge index", Reply("<ResCode>InProgress</ResCode><SegmentCount>1</SegmentCount><Segment><SegmentIndex>2147483648</SegmentIndex></Segment>"), true, 10},
        {"largest index", Reply("<ResCode>Success</ResCode><SegmentCount>1</SegmentCount><Segment><SegmentIndex>2147483647</SegmentIndex></Segment>"), true, 0},
        {"lower case", SegmentReply("success", 1, {Segment(0, "a")}), true, 11},
        {"not XML", "<<<", true, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AsrResponse response;
        RealTimeVerdict verdict = response.ParseRealTimeReply(c.body, true);
        EXPECT_EQ(verdict.signal, c.signal);
        EXPECT_EQ(verdict.code, c.code);
        // Filling succeeds whether or not the reply was accepted.
        Filled filled = Fill(response, 10, true);
        EXPECT_EQ(filled.rc, 0);
        // Delivering twice past the largest index must not wrap around.
        Filled again = Fill(response, 10, true);
        EXPECT_TRUE(again.items.empty());
    }
}

TEST_F(Response, CancelAndClear) {
    // Fills both the candidate side and the segment side, so Clear is checked against each.
    ASSERT_EQ(response_.ParseCommitReply(Reply("<ResCode>Success</ResCode><ResultToken>t</ResultToken><Context>c</Context>" + Candidates(2))), 0);
    response_.ParseRealTimeReply(SegmentReply("InProgress", 1, {Segment(0, "a"), Segment(1, "b")}), true);
    EXPECT_FALSE(response_.Cancelled());
    response_.Cancel();
    EXPECT_TRUE(response_.Cancelled());
    // Clear also lifts the cancel.
    response_.Clear();
    EXPECT_FALSE(response_.Cancelled());
    EXPECT_FALSE(response_.HoldsFinishedResult());
    EXPECT_EQ(response_.ResultToken(), "");
    EXPECT_EQ(response_.Context(), "");
    EXPECT_EQ(response_.ResultIndex(), 0);
    // The commit reply's candidates are gone after Clear.
    EXPECT_TRUE(Fill(response_, 10).items.empty());
    // Segment numbering starts afresh: a new utterance's segment 0 is delivered.
    response_.ParseRealTimeReply(SegmentReply("Success", 1, {Segment(0, "again")}), true);
    Filled filled = Fill(response_, 10, true);
    ASSERT_EQ(filled.items.size(), 1u);
    EXPECT_EQ(SegmentTexts(filled.items[0].second), std::vector<std::string>{"again"});
}

TEST_F(Response, LogLines) {
    // Three bodies: a success, a refusal and an unreadable partial (bad count), so each log path
    // is taken.
    const std::string ok = Reply("<ResCode>Success</ResCode>" + Candidates(1));
    const std::string refused = Reply("<ResCode>Denied</ResCode>");
    const std::string unreadable = Reply("<ResCode>InProgress</ResCode><ResultCount>x</ResultCount>");
    response_.ParseCommitReply(ok);
    response_.ParseCommitReply(refused);
    response_.ParseRealTimeReply(refused, false);
    response_.ParseRealTimeReply(unreadable, false);
    const std::string log = Log();
    const std::string commit = "[kwo_asr_cloud][AsrResponse::ParseCommitReply]";
    const std::string realtime = "[kwo_asr_cloud][AsrResponse::ParseRealTimeReply]";
    for (const std::string& line : {
             // Expected substrings: entry and exit of the commit parse, the logged body, and the
             // refusal and unreadable codes. On the real-time side: the raw reply, its length at
             // the error level and the full text at the trace level, from both the verdict and the
             // result update.
             commit + "Enter", commit + "Leave",
             commit + " Post 's http Parse :(" + ok + ")",
             commit + " FAILED(11:",
             realtime + " http response[" + refused + "]",
             // The reply carries what was heard: its length at the error level, the reply
             // itself only at the trace level this log runs at.
             realtime + " http Parse error: " + std::to_string(refused.size()) + " bytes",
             realtime + " http Parse error: [" + refused + "]",
             "[kwo_asr_cloud][AsrResponse::UpdateFromResponse] http Parse error: " +
                 std::to_string(unreadable.size()) + " bytes",
             "[kwo_asr_cloud][AsrResponse::UpdateFromResponse] http Parse error: [" + unreadable + "]",
             realtime + " http result init from response failed",
             realtime + " FAILED(10:"}) {
        // Each line need only appear somewhere in the log, in any order.
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

TEST_F(Response, RepliesFromAnotherThreadWhileTheCallerFetches) {
    // The transfer thread delivers partial replies and then the final one while the caller
    // polls and fills; the caller stops only on the final result, whatever the interleaving.
    std::thread transfer([this] {
        // Two hundred partials, each with three candidates, race the caller's fills.
        for (int i = 1; i <= 200; ++i) {
            response_.ParseRealTimeReply(
                Reply("<ResCode>InProgress</ResCode><ResultIndex>" + std::to_string(i) +
                      "</ResultIndex>" + Candidates(3)), false);
        }
        // Index 201 must end up as ResultIndex once the final reply is in.
        response_.ParseRealTimeReply(Reply("<ResCode>Success</ResCode><ResultIndex>201</ResultIndex>"
                                           "<ResultCount>1</ResultCount>" + Candidate("done", "9")), false);
    });
    // The loop ends only when the final reply is kept, however the two threads interleave.
    while (!response_.HoldsFinishedResult()) {
        Filled partial = Fill(response_, 10);
        EXPECT_EQ(partial.rc, 0);
        // Never a mixture: nothing yet, a whole partial reply, or the final one.
        bool whole = partial.items.empty() ||
                     (partial.items.size() == 3u && partial.items[2].second == "c2") ||
                     (partial.items.size() == 1u && partial.items[0].second == "done");
        EXPECT_TRUE(whole);
        std::this_thread::yield();
    }
    // Joined before the last checks, so the final reply is sure to be kept.
    transfer.join();
    Filled filled = Fill(response_, 10);
    ASSERT_EQ(filled.items.size(), 1u);
    EXPECT_EQ(filled.items[0].second, "done");
    EXPECT_EQ(response_.ResultIndex(), 201);
}

}  // namespace
