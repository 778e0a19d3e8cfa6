/*
 * Builds the signed translation request URL and reads the translation out of a reply, telling
 * error replies, which give "", from malformed ones, which give nullopt.
 */
#include "app/text/translation_request.h"

#include "app/text/json_reply.h"
#include "app/text/md5_hex.h"
#include "app/text/url_encode.h"
#include "platform/text_codec.h"

#include <glog/logging.h>
#include <memory>

namespace parlomo {

std::u16string TranslationUrl(std::u16string_view base, std::u16string_view text, std::u16string_view from,
                              std::u16string_view to) {
    // The signature hashes the UTF-8 bytes as they are, while the query carries their
    // percent-encoded form; hashing the encoded form would give a different sign.
    std::string utf8 = Utf16ToUtf8(std::u16string(text));
    std::string sign = Md5Hex(std::string(kTranslationAppId) + utf8 + kTranslationSalt + kTranslationKey);
    std::u16string url(base);
    url += kTranslationPath;
    url += u"?q=" + UrlEncodeUtf8(text);
    url += u"&from=" + std::u16string(from);
    url += u"&to=" + std::u16string(to);
    url += u"&appid=" + Utf8ToUtf16(kTranslationAppId);
    url += u"&salt=" + Utf8ToUtf16(kTranslationSalt);
    url += u"&sign=" + Utf8ToUtf16(sign);
    return url;
}

std::optional<std::u16string> TranslationFromReply(std::string_view reply) {
    Json::Value root;
    std::string errors;
    if (!ParseJsonReply(reply, &root, &errors)) {
        LOG(ERROR) << "translation reply is not JSON: " << errors;
        return std::nullopt;
    }
    // A reply that parses to null, such as a bare null, counts as empty rather than malformed.
    if (root.isNull()) return std::u16string();
    if (!root.isObject()) {
        LOG(ERROR) << "translation reply is not an object";
        return std::nullopt;
    }
    const Json::Value& results = root["trans_result"];
    // Each null step returns "" and each wrong type returns nullopt: {"trans_result":[]} gives "",
    // while {"trans_result":[5]} gives nullopt.
    if (results.isNull()) return std::u16string();  // the service's error reply
    if (!results.isArray()) {
        LOG(ERROR) << "translation reply: trans_result is not a list";
        return std::nullopt;
    }
    if (results.empty()) return std::u16string();
    const Json::Value& first = results[0];
    if (first.isNull()) return std::u16string();
    if (!first.isObject()) {
        LOG(ERROR) << "translation reply: trans_result[0] is not an object";
        return std::nullopt;
    }
    const Json::Value& dst = first["dst"];
    if (dst.isNull()) return std::u16string();
    if (!dst.isString()) {
        LOG(ERROR) << "translation reply: dst is not a text";
        return std::nullopt;
    }
    return Utf8ToUtf16(dst.asString());
}

}  // namespace parlomo
