// The question-answer endpoint's answers, as the program reads them: "rc", and for "0" the
// address in semantic[0].pars[0].value.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

#include "outside/web_services/question_answer.h"

namespace {

// kEngine goes to AnswerQuestion as its second argument and is also sent as the engineid
// parameter, so requests carrying it get past the engine check. Requests with no engineid or a
// different one are expected to answer kQaUnknownEngine.
constexpr char kEngine[] = "2be19b75f5313456c5756612c7b16e75";

// Runs one request through AnswerQuestion and parses the reply body as JSON. If the body does not
// parse, the test fails and prints the raw body, and the callers' field checks then fail as well.
// Every reply, whether accepted or refused, must also come with a log line.
Json::Value Ask(const web::QueryParams& params) {
    web::QaReply reply = web::AnswerQuestion(params, kEngine);
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(reply.body.data(), reply.body.data() + reply.body.size(), &root, &errors)) << reply.body;
    EXPECT_FALSE(reply.log_line.empty());
    return root;
}

// Builds the three parameters a client sends. The language defaults to "en".
Json::Value AskQuestion(const std::string& question, const char* language = "en") {
    return Ask({{"question", question}, {"engineid", kEngine}, {"language", language}});
}

TEST(QuestionAnswer, OpensWellKnownSitesAskedInManyWays) {
    const struct {
        const char* question;
        const char* language;
        const char* address;
    } cases[] = {
        {"open google", "en", "https://www.google.com"},
        {"Open Google.", "en", "https://www.google.com"},
        {"go to wikipedia", "en", "https://www.wikipedia.org"},
        {"Go to the Wikipedia website!", "en", "https://www.wikipedia.org"},
        {"please open youtube", "en", "https://www.youtube.com"},
        {"take me to stack overflow", "en", "https://stackoverflow.com"},
        {"visit www.github.com", "en", "https://github.com"},
        {"navigate to Google Maps", "en", "https://maps.google.com"},
        {"  open   reddit ?", "en", "https://www.reddit.com"},
        {"\xe6\x89\x93\xe5\xbc\x80\xe8\xb0\xb7\xe6\xad\x8c", "cn", "https://www.google.com"},  // 打开谷歌
        {"\xe6\x89\x93\xe5\xbc\x80 github\xe3\x80\x82", "cn", "https://github.com"},           // 打开 github。
        {"open google", "cn", "https://www.google.com"},  // either language is understood
    };
    for (const auto& c : cases) {
        Json::Value reply = AskQuestion(c.question, c.language);
        EXPECT_EQ(reply["rc"], "0") << c.question;
        // ASSERT ends the whole test at the first case that lacks a semantic array, since indexing
        // [0] into it would check nothing.
        ASSERT_TRUE(reply["semantic"].isArray()) << c.question;
        EXPECT_EQ(reply["semantic"][0]["pars"][0]["value"], c.address) << c.question;
    }
}

// The refusals fall into three codes. A question that parses but names no site to open gets
// kQaNotUnderstood. A question that is missing, only punctuation, too long or not UTF-8 gets
// kQaBadRequest. A missing or unknown engineid gets kQaUnknownEngine. No refusal may carry
// semantic, and each must carry error.message as a string.
TEST(QuestionAnswer, EveryOtherRequestAnswersAnRcOtherThanZero) {
    // Adding "open " makes the question 5 bytes longer than kMaxQuestionBytes; with a limit of 100
    // it would be 105 bytes, so the length check refuses it.
    const std::string long_question = "open " + std::string(web::kMaxQuestionBytes, 'g');
    const struct {
        web::QueryParams params;
        const char* rc;
    } cases[] = {
        {{{"question", "what time is it"}, {"engineid", kEngine}}, web::kQaNotUnderstood},
        {{{"question", "open the pod bay doors"}, {"engineid", kEngine}}, web::kQaNotUnderstood},
        {{{"question", "open"}, {"engineid", kEngine}}, web::kQaNotUnderstood},
        {{{"question", "google"}, {"engineid", kEngine}}, web::kQaNotUnderstood},  // no request to open
        {{{"question", "open notepad.exe"}, {"engineid", kEngine}}, web::kQaNotUnderstood},
        {{{"question", "open /bin/sh"}, {"engineid", kEngine}}, web::kQaNotUnderstood},
        {{{"engineid", kEngine}}, web::kQaBadRequest},
        {{{"question", " . "}, {"engineid", kEngine}}, web::kQaBadRequest},
        {{{"question", long_question}, {"engineid", kEngine}}, web::kQaBadRequest},
        {{{"question", "open \xff google"}, {"engineid", kEngine}}, web::kQaBadRequest},
        {{{"question", "open google"}}, web::kQaUnknownEngine},
        {{{"question", "open google"}, {"engineid", "0"}}, web::kQaUnknownEngine},
    };
    for (const auto& c : cases) {
        Json::Value reply = Ask(c.params);
        // The whole parameter map is printed, because some cases have no question key to show.
        EXPECT_EQ(reply["rc"], c.rc) << testing::PrintToString(c.params);
        EXPECT_FALSE(reply.isMember("semantic")) << testing::PrintToString(c.params);
        EXPECT_TRUE(reply["error"]["message"].isString());
    }
}

}  // namespace
