/*
 * Builds the request paths a test sends to the web services and delivers them over loopback HTTP.
 * TranslatePath and QuestionPath assemble their queries through Query, which percent-encodes each
 * value with Encode. TranslatePath also signs with the MD5 hex of appid, q, salt and key
 * concatenated in that order, the same string the translation endpoint recomputes. Post and Send
 * return the status and body, and ParseJson turns that body into a JSON value.
 */
#include "outside/web_services/tests/web_test_client.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "outside/digest/md5_hex.h"

namespace webtest {

std::string Encode(const std::string& text) {
    std::string encoded;
    for (unsigned char c : text) {
        // Bytes are tested one at a time as unsigned char, so each byte of a multibyte UTF-8
        // character is escaped on its own: "é" becomes "%c3%a9" and a space becomes "%20".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", c);
            encoded += hex;
        }
    }
    return encoded;
}

std::string Query(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string query;
    // Only values are encoded; keys go in as given, so they must already be query-safe. The "&"
    // goes before every pair but the first.
    for (const auto& [key, value] : pairs) query += (query.empty() ? "" : "&") + key + "=" + Encode(value);
    return query;
}

std::string TranslatePath(const std::string& q, const std::string& from, const std::string& to, const std::string& appid,
                          const std::string& key) {
    const std::string salt = "1873204519";
    return "/api/trans/vip/translate?" + Query({{"q", q},
                                                {"from", from},
                                                {"to", to},
                                                {"appid", appid},
                                                {"salt", salt},
                                                {"sign", digest::Md5Hex(appid + q + salt + key)}});
}

std::string QuestionPath(const std::string& question, const std::string& language) {
    return "/qalu/saapi.json?" +
           Query({{"question", question}, {"engineid", "2be19b75f5313456c5756612c7b16e75"}, {"language", language}});
}

std::pair<int, std::string> Post(int port, const std::string& path) {
    return Send(port, "POST", path, {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Parlomo", "1"}});
}

std::pair<int, std::string> Send(int port, const std::string& method, const std::string& path,
                                 const std::vector<std::pair<std::string, std::string>>& headers) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(30, 0);
    client.set_read_timeout(60, 0);
    httplib::Request request;
    request.method = method;
    request.path = path;
    for (const auto& [name, value] : headers) request.headers.emplace(name, value);
    // A body only where one is sent; without a Content-Type the library sends none.
    if (method == "POST") request.body = "";
    auto reply = client.send(request);
    // A failed exchange comes back as status -1 with an empty body, which no HTTP status can be.
    if (!reply) return {-1, ""};
    return {reply->status, reply->body};
}

Json::Value ParseJson(const std::string& body) {
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // A parse failure gives a null value, the same as a body holding the JSON literal null. The
    // error text is dropped.
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors)) return Json::Value();
    return root;
}

}  // namespace webtest
