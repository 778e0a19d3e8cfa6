/*
 * Answers one translation request: it checks the parameters, the account and the signature, hands
 * the text to the Translator and turns the outcome into a JSON body plus a log line. Every refusal
 * goes through Error, which puts the code and message in the body and keeps the detail for the log
 * alone. The checks run in a fixed order, so a request with several faults gets the code of the
 * first one met.
 */
#include "outside/web_services/translation_api.h"

#include <algorithm>
#include <cctype>

#include "outside/web_services/json_text.h"
#include "outside/web_services/language_routes.h"
#include "outside/digest/md5_hex.h"
#include "outside/web_services/utf8_text.h"

namespace web {
namespace {

TranslateReply Error(const char* code, const char* message, std::string why) {
    Json::Value reply(Json::objectValue);
    reply["error_code"] = code;
    reply["error_msg"] = message;
    return {CompactJson(reply), std::string(code) + " " + message + ": " + why};
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Splits on '\n' alone and keeps empty pieces: "a\nb" gives ["a","b"], "a\n" gives ["a",""], and
// "" gives one empty line. A '\r' before a newline stays in its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

TranslateReply AnswerTranslate(const QueryParams& params, const TranslationAccount& account, Translator* translator) {
    static const char* const kRequired[] = {"q", "from", "to", "appid", "salt", "sign"};
    for (const char* key : kRequired) {
        auto value = Param(params, key);
        if (!value || value->empty())
            return Error("54000", "PARAM_FROM_TO_OR_Q_EMPTY", std::string("no ") + key + " in the request");
    }
    const std::string q = *Param(params, "q");
    const std::string from = *Param(params, "from");
    const std::string to = *Param(params, "to");
    const std::string appid = *Param(params, "appid");
    if (appid != account.appid) return Error("52003", "UNAUTHORIZED_USER", "unknown appid " + appid.substr(0, 40));
    const std::string expected = digest::Md5Hex(appid + q + *Param(params, "salt") + account.key);
    // An empty digest never matches, and the sign is lowercased first, so an uppercase hex
    // signature is accepted too.
    if (expected.empty() || Lower(*Param(params, "sign")) != expected)
        return Error("54001", "INVALID_SIGN", "the signature does not match");
    // Size and encoding are looked at only once the signature matches, so an unsigned oversized
    // request gets 54001, not 54002.
    if (q.size() > kMaxTranslateBytes)
        return Error("54002", "INVALID_QUERY", "q has " + std::to_string(q.size()) + " bytes");
    if (!IsValidUtf8(q)) return Error("54002", "INVALID_QUERY", "q is not UTF-8");
    // When both codes are unknown, the log names `from`, because it is tested first. Echoed values
    // are cut to 20 bytes, as the appid is cut to 40.
    if (!IsTableLanguage(from) || !IsTableLanguage(to))
        return Error("58001", "UNSUPPORTED_LANGUAGE_DIRECTION",
                     "unknown language " + (IsTableLanguage(from) ? to : from).substr(0, 20));

    Translation translation = translator->Translate(from, to, q);
    switch (translation.status) {
        case Translation::Status::kDone:
            break;
        case Translation::Status::kNoRoute:
            return Error("58001", "UNSUPPORTED_LANGUAGE_DIRECTION", translation.cause);
        case Translation::Status::kTimedOut:
            return Error("52001", "TIMEOUT", translation.cause);
        case Translation::Status::kFailed:
            return Error("52002", "SYSTEM_ERROR", translation.cause);
    }
    // One entry per line, as long as the translation kept the lines; otherwise one entry.
    std::vector<std::string> sources = Lines(q);
    std::vector<std::string> targets = Lines(translation.text);
    // If the line counts differ, the reply holds one entry with the whole source and the whole
    // translation. For example, q "a\nb" translated to "x y" gives one entry rather than pairing
    // the lines wrongly.
    if (sources.size() != targets.size()) {
        sources = {q};
        targets = {translation.text};
    }
    Json::Value reply(Json::objectValue);
    reply["from"] = from;
    reply["to"] = to;
    Json::Value& results = reply["trans_result"] = Json::Value(Json::arrayValue);
    for (size_t i = 0; i < sources.size(); ++i) {
        Json::Value entry(Json::objectValue);
        entry["src"] = sources[i];
        entry["dst"] = targets[i];
        results.append(entry);
    }
    return {CompactJson(reply), "translated " + std::to_string(q.size()) + " bytes " + from + " -> " + to};
}

}  // namespace web
