// The translation endpoint's checks and replies, with a translator double that records
// what reaches it (the real one is tested over HTTP in web_server_test.cc).
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

#include "outside/digest/md5_hex.h"
#include "outside/web_services/translation_api.h"

namespace {

// The account every AnswerTranslate call is given; Signed builds its signature from this same
// appid and key, so a request matches unless a case changes one of the signed parts.
const web::TranslationAccount kAccount{"111", "secret"};

// Translator double that returns the preset answer and records the call count, the language pair
// and the text it received, so tests can show that a refused request never reached translation.
class RecordingTranslator : public web::Translator {
public:
    web::Translation answer{web::Translation::Status::kDone, "traducido", ""};
    int calls = 0;
    std::string from, to, text;

    web::Translation Translate(std::string_view f, std::string_view t, const std::string& q) override {
        ++calls;
        from = f;
        to = t;
        text = q;
        return answer;
    }
};

// Builds the parameters a correct client sends, en to spa by default: sign is the MD5 hex of
// appid, q, salt and key joined in that order with a fixed salt, so changing q, salt or the key
// afterwards makes the signature mismatch.
web::QueryParams Signed(const std::string& q, const std::string& from = "en", const std::string& to = "spa") {
    const std::string salt = "1873204519";
    return {{"q", q},         {"from", from}, {"to", to}, {"appid", kAccount.appid}, {"salt", salt},
            {"sign", digest::Md5Hex(kAccount.appid + q + salt + kAccount.key)}};
}

// Parses a reply body as JSON; a body that is not JSON fails the test through EXPECT_TRUE but does
// not stop it.
Json::Value Parse(const std::string& body) {
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(body.data(), body.data() + body.size(), &root, &errors)) << body;
    return root;
}

TEST(TranslationApi, SignedRequestIsTranslated) {
    RecordingTranslator translator;
    web::TranslateReply reply = web::AnswerTranslate(Signed("hello & goodbye"), kAccount, &translator);
    Json::Value root = Parse(reply.body);
    EXPECT_EQ(root["from"], "en");
    EXPECT_EQ(root["to"], "spa");
    ASSERT_EQ(root["trans_result"].size(), 1u) << reply.body;
    EXPECT_EQ(root["trans_result"][0]["src"], "hello & goodbye");
    EXPECT_EQ(root["trans_result"][0]["dst"], "traducido");
    EXPECT_FALSE(root.isMember("error_code"));
    EXPECT_EQ(translator.text, "hello & goodbye");
    EXPECT_EQ(translator.from, "en");
    EXPECT_EQ(translator.to, "spa");
}

TEST(TranslationApi, UpperCaseSignatureCountsAsTheSame) {
    RecordingTranslator translator;
    web::QueryParams params = Signed("hello");
    // The char is cast to unsigned char because std::toupper on a negative char value is
    // undefined.
    for (char& c : params["sign"]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(Parse(web::AnswerTranslate(params, kAccount, &translator).body).isMember("trans_result"));
}

// The reply gives one trans_result entry per line only when the translation has as many lines as
// the source: "one\ntwo" with "uno\ndos" gives two pairs, while "uno dos" has one line against
// two, so a single entry holds the whole text.
TEST(TranslationApi, OneEntryPerLineWhenTheLinesSurvive) {
    RecordingTranslator translator;
    translator.answer.text = "uno\ndos";
    Json::Value root = Parse(web::AnswerTranslate(Signed("one\ntwo"), kAccount, &translator).body);
    ASSERT_EQ(root["trans_result"].size(), 2u);
    EXPECT_EQ(root["trans_result"][1]["src"], "two");
    EXPECT_EQ(root["trans_result"][1]["dst"], "dos");

    translator.answer.text = "uno dos";
    root = Parse(web::AnswerTranslate(Signed("one\ntwo"), kAccount, &translator).body);
    ASSERT_EQ(root["trans_result"].size(), 1u);
    EXPECT_EQ(root["trans_result"][0]["src"], "one\ntwo");
    EXPECT_EQ(root["trans_result"][0]["dst"], "uno dos");
}

// Every refusal must carry error_code and a string error_msg, no trans_result, a log line naming
// the code, and zero translator calls.
TEST(TranslationApi, RefusalsCarryTheirCodeAndNoTranslation) {
    auto without = [](const char* key) {
        web::QueryParams params = Signed("hello");
        params.erase(key);
        return params;
    };
    auto with = [](const char* key, const std::string& value) {
        web::QueryParams params = Signed("hello");
        params[key] = value;
        return params;
    };
    web::QueryParams other_key = Signed("hello");
    // Signed like Signed("hello") but with a different key, so all the parameters are present and
    // only the key behind the signature differs.
    other_key["sign"] = digest::Md5Hex(kAccount.appid + std::string("hello") + "1873204519" + "not-the-key");
    // Missing or empty parameters give 54000, an appid other than the account's gives 52003, any
    // signature mismatch (including one that is not hex) gives 54001, a text over
    // kMaxTranslateBytes or not UTF-8 gives 54002, and an unsupported language code, "auto" as a
    // target included, gives 58001.
    const struct {
        const char* name;
        web::QueryParams params;
        const char* code;
    } cases[] = {
        {"no q", without("q"), "54000"},
        {"empty q", with("q", ""), "54000"},
        {"no from", without("from"), "54000"},
        {"no to", without("to"), "54000"},
        {"no appid", without("appid"), "54000"},
        {"no salt", without("salt"), "54000"},
        {"no sign", without("sign"), "54000"},
        {"other appid", with("appid", "222"), "52003"},
        {"sign of another text", with("q", "hello!"), "54001"},
        {"sign with another key", other_key, "54001"},
        {"sign of another salt", with("salt", "1"), "54001"},
        {"garbage sign", with("sign", "zz"), "54001"},
        {"q too long", Signed(std::string(web::kMaxTranslateBytes + 1, 'a')), "54002"},
        {"q not UTF-8", Signed("caf\xe9"), "54002"},
        {"unknown source", Signed("hello", "xx", "spa"), "58001"},
        {"unknown target", Signed("hello", "en", "auto"), "58001"},
    };
    for (const auto& c : cases) {
        // A fresh double for each case, so calls counts only the request under test.
        RecordingTranslator translator;
        web::TranslateReply reply = web::AnswerTranslate(c.params, kAccount, &translator);
        Json::Value root = Parse(reply.body);
        EXPECT_EQ(root["error_code"], c.code) << c.name << ": " << reply.body;
        EXPECT_TRUE(root["error_msg"].isString()) << c.name;
        EXPECT_FALSE(root.isMember("trans_result")) << c.name;
        EXPECT_EQ(translator.calls, 0) << c.name << ": nothing is translated for a refused request";
        EXPECT_NE(reply.log_line.find(c.code), std::string::npos) << reply.log_line;
    }
}

// Each failure status of the translator maps to its own error code, and the translator's cause
// text must reach the log line.
TEST(TranslationApi, TranslatorFailuresBecomeErrorReplies) {
    const struct {
        web::Translation::Status status;
        const char* code;
    } cases[] = {
        {web::Translation::Status::kNoRoute, "58001"},
        {web::Translation::Status::kTimedOut, "52001"},
        {web::Translation::Status::kFailed, "52002"},
    };
    for (const auto& c : cases) {
        RecordingTranslator translator;
        translator.answer = {c.status, "", "the cause"};
        web::TranslateReply reply = web::AnswerTranslate(Signed("hello"), kAccount, &translator);
        Json::Value root = Parse(reply.body);
        EXPECT_EQ(root["error_code"], c.code) << reply.body;
        EXPECT_FALSE(root.isMember("trans_result"));
        EXPECT_NE(reply.log_line.find("the cause"), std::string::npos) << reply.log_line;
    }
}

}  // namespace
