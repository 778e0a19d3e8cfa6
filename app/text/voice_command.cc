/*
 * Finds what a recognized command opens. Command words are stored as escaped keys in the settings:
 * exact lookups read one key from each of three sections, while expression lookups undo the
 * escapes of every key, wrap it as an anchored expression and take the first match in each
 * section. The question-answer path builds a request URL and classifies its reply, and
 * IsWebAddress limits a target named by the service to http and https.
 */
#include "app/text/voice_command.h"

#include "app/text/json_reply.h"
#include "app/text/url_encode.h"
#include "app/text/wide_escape.h"
#include "platform/profile_store.h"
#include "platform/text_codec.h"

#include <cctype>
#include <glog/logging.h>
#include <memory>
#include <regex>

namespace parlomo {
namespace {

// Exact lookups try file first and expression lookups try website first; the order of the results
// follows these arrays.
constexpr const char16_t* kExactOrder[] = {u"file", u"website", u"Folder"};
constexpr const char16_t* kExpressionOrder[] = {u"website", u"file", u"Folder"};

}  // namespace

std::u16string StoredCommandWord(std::u16string_view word) {
    std::string escaped = EscapeWide(word);
    std::u16string stored;
    stored.reserve(escaped.size());
    // Casting through unsigned char makes the bytes 0x80 to 0xFF the units U+0080 to U+00FF
    // instead of negative values.
    for (char byte : escaped) stored.push_back(static_cast<unsigned char>(byte));
    return stored;
}

std::u16string ReadableCommandWord(std::u16string_view stored) {
    // Reverses StoredCommandWord: it narrows the key, undoes the escapes and widens the result
    // back.
    return NarrowToUtf16(UnescapeWide(Utf16ToNarrow(std::u16string(stored))));
}

std::vector<std::u16string> ExactCommandTargets(const ProfileStore& profile, const std::string& settings_path,
                                                std::u16string_view text) {
    std::vector<std::u16string> targets;
    if (text.empty()) return targets;
    for (const char16_t* section : kExactOrder) {
        // A missing key yields the empty default, which is then left out.
        std::u16string target = profile.GetString(settings_path, section, text, u"");
        if (!target.empty()) targets.push_back(std::move(target));
    }
    return targets;
}

bool CommandWordMatches(std::u16string_view word, const std::string& result_text) {
    // The parentheses keep an alternation inside the anchors: "notepad|editor" becomes
    // "^(notepad|editor)$", which rejects "my editor", whereas without them "editor$" alone would
    // match it.
    std::string expression = "^(" + UnescapeWide(Utf16ToNarrow(std::u16string(word))) + ")$";
    try {
        // An invalid word throws std::regex_error here, caught below; with the anchors,
        // regex_search succeeds only on a match of the whole text.
        std::regex pattern(expression, std::regex::ECMAScript);
        return std::regex_search(result_text, pattern);
    } catch (const std::regex_error& e) {
        // The user's own words stay out of the log unless asked for.
        LOG(WARNING) << "command word of " << word.size() << " characters skipped, not a valid expression ("
                     << e.what() << ")";
        VLOG(1) << "the command word skipped: " << expression;
        return false;
    }
}

std::vector<std::u16string> ExpressionCommandTargets(const ProfileStore& profile, const std::string& settings_path,
                                                     const std::string& result_text) {
    std::vector<std::u16string> targets;
    for (const char16_t* section : kExpressionOrder) {
        for (const std::u16string& entry : profile.GetSection(settings_path, section)) {
            // Entries are "key=value" strings split at the first "="; an entry without one is
            // skipped.
            size_t equals = entry.find(u'=');
            if (equals == std::u16string::npos) continue;
            if (!CommandWordMatches(std::u16string_view(entry).substr(0, equals), result_text)) continue;
            targets.push_back(entry.substr(equals + 1));
            // Only the first matching entry of each section contributes.
            break;
        }
    }
    return targets;
}

std::u16string QuestionUrl(std::u16string_view base, std::u16string_view text, int language_index) {
    std::u16string url(base);
    url += kQuestionPath;
    url += u"?question=" + UrlEncodeUtf8(text);
    url += u"&engineid=" + Utf8ToUtf16(kQuestionEngineId);
    // Index 0 asks in English; every other index, valid or not, asks in "cn".
    url += language_index == 0 ? u"&language=en" : u"&language=cn";
    return url;
}

std::u16string WebSearchUrl(std::u16string_view base, std::u16string_view text) {
    return std::u16string(base) + u"/search?q=" + UrlEncodeUtf8(text) + u"&ie=UTF-8";
}

QuestionAnswer ReadQuestionReply(std::string_view reply) {
    Json::Value root;
    std::string errors;
    if (!ParseJsonReply(reply, &root, &errors)) {
        LOG(ERROR) << "question-answer reply is not JSON: " << errors;
        // A default QuestionAnswer is Nothing with an empty target.
        return {};
    }
    try {
        const Json::Value& rc = root["rc"];
        // A missing rc is null, so it ends here just as a numeric one does.
        if (!rc.isString()) return {QuestionAnswer::NoResult, {}};
        if (rc.asString() != "0") return {QuestionAnswer::WebSearch, {}};
        // Indexing a level of the wrong type, such as an object where a list is expected, or a
        // top-level list, throws Json::LogicError; asString turns a number into its text (7 gives
        // "7") and throws on a list.
        const Json::Value& value = root["semantic"][0]["pars"][0]["value"];
        return {QuestionAnswer::Open, value.asString()};
    } catch (const Json::LogicError& e) {
        LOG(WARNING) << "question-answer reply of an unexpected shape: " << e.what();
        return {QuestionAnswer::WebSearch, {}};
    }
}

bool IsWebAddress(std::string_view target) {
    auto starts = [target](std::string_view scheme) {
        if (target.size() <= scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(target[i])) != scheme[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

}  // namespace parlomo
