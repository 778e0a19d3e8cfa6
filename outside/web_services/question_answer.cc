/*
 * Answers the question endpoint by recognising only requests to open a site and replying with that
 * site's address as JSON. AnswerQuestion first checks the engine id and the question's presence,
 * length and encoding. SiteToOpen then lowers and trims the question, strips one opening phrase
 * and the filler words around the name, and hands the rest to SiteAddress. Every refusal and the
 * one answer go through CompactJson, with a log line that holds the rc and a fixed message but not
 * the question.
 */
#include "outside/web_services/question_answer.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "outside/web_services/json_text.h"
#include "outside/web_services/site_table.h"
#include "outside/web_services/utf8_text.h"

namespace web {
namespace {

// Ways of asking to open a site, longest first so that "go to the" wins over "go to".
constexpr std::string_view kOpenPhrases[] = {
    "could you please open ", "can you please open ", "please take me to ", "could you open ",
    "can you open ",          "please navigate to ",  "please go to ",      "please open ",
    "take me to ",            "navigate to ",         "browse to ",         "show me ",
    "go to ",                 "goto ",                "open up ",           "open ",
    "visit ",                 "launch ",              "load ",              "打开",
    "访问",                   "进入",                 "去",
};

// Words around the site's name that do not change which site is meant.
constexpr std::string_view kLeadingWords[] = {"the "};
constexpr std::string_view kTrailingWords[] = {" website", " web site", " site", " page", " homepage", " for me",
                                               "网站", "官网"};

// Lowers byte by byte with std::tolower, which is how "Open Google" meets the all lower-case
// phrase table.
std::string Lower(std::string_view text) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Spaces around and the sentence's final marks ("." "!" "?" and their full-width forms).
std::string_view Trim(std::string_view text) {
    constexpr std::string_view kMarks[] = {"。", "！", "？", ".", "!", "?", " ", "\t", "\r", "\n"};
    // Repeats until a whole pass removes nothing, so stacked marks all go: in "open google?! " the
    // space goes in one pass, then "!" and "?" in the next.
    for (bool changed = true; changed && !text.empty();) {
        changed = false;
        for (std::string_view mark : kMarks) {
            if (EndsWith(text, mark)) {
                text.remove_suffix(mark.size());
                changed = true;
            }
            // The ASCII marks are cut only at the end; spaces and the full-width marks are cut at
            // both ends.
            if (StartsWith(text, mark) && mark != "." && mark != "!" && mark != "?") {
                text.remove_prefix(mark.size());
                changed = true;
            }
        }
    }
    return text;
}

std::optional<std::string> SiteToOpen(const std::string& question) {
    const std::string lower = Lower(question);
    std::string_view text = Trim(lower);
    for (std::string_view phrase : kOpenPhrases) {
        if (!StartsWith(text, phrase)) continue;
        // For "Please open the Google website!": the "!" is trimmed, "please open " matches, "the
        // " and " website" are stripped, and SiteAddress gets "google".
        std::string_view name = Trim(text.substr(phrase.size()));
        for (std::string_view word : kLeadingWords)
            if (StartsWith(name, word)) name.remove_prefix(word.size());
        for (std::string_view word : kTrailingWords)
            if (EndsWith(name, word) && name.size() > word.size()) name.remove_suffix(word.size());
        // The first matching phrase decides: later phrases are not tried, even when SiteAddress
        // finds nothing for this name.
        return SiteAddress(name);
    }
    return std::nullopt;
}

// The log line is built from the rc and the fixed message alone, for example "rc 4: no answer for
// this question".
QaReply Refusal(const char* rc, const char* message, const std::string& text) {
    Json::Value reply(Json::objectValue);
    reply["rc"] = rc;
    reply["text"] = text;
    reply["error"]["code"] = rc;
    reply["error"]["message"] = message;
    return {CompactJson(reply), std::string("rc ") + rc + ": " + message};
}

}  // namespace

QaReply AnswerQuestion(const QueryParams& params, const std::string& engine_id) {
    auto engine = Param(params, "engineid");
    // The engine id is checked first, so a wrong id gets rc 2 even when the question is empty.
    if (!engine || *engine != engine_id) return Refusal(kQaUnknownEngine, "unknown engine id", "");
    auto question = Param(params, "question");
    // A question made only of spaces and final marks counts as no question.
    if (!question || Trim(*question).empty()) return Refusal(kQaBadRequest, "no question", "");
    // Length is counted in bytes, before the UTF-8 check: 1000 bytes pass and 1001 are refused.
    if (question->size() > kMaxQuestionBytes) return Refusal(kQaBadRequest, "the question is too long", "");
    if (!IsValidUtf8(*question)) return Refusal(kQaBadRequest, "the question is not UTF-8", "");

    std::optional<std::string> address = SiteToOpen(*question);
    // Only this refusal echoes the question in "text"; the earlier ones send it empty.
    if (!address) return Refusal(kQaNotUnderstood, "no answer for this question", *question);
    Json::Value reply(Json::objectValue);
    reply["rc"] = "0";
    reply["text"] = *question;
    reply["service"] = "website";
    Json::Value par(Json::objectValue);
    par["name"] = "url";
    par["value"] = *address;
    Json::Value semantic(Json::objectValue);
    semantic["intent"] = "OPEN";
    semantic["pars"].append(par);
    reply["semantic"].append(semantic);
    reply["answer"]["text"] = *address;
    // The address would tell what the user asked for.
    return {CompactJson(reply), "rc 0: a site's address"};
}

}  // namespace web
