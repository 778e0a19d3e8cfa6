#pragma once
// The suites' side of the web services: requests over real HTTP on loopback, signed as
// Parlomo signs them, and replies parsed as JSON.
#include <httplib.h>
#include <json/json.h>

#include <string>
#include <utility>
#include <vector>

namespace webtest {

// Percent-encodes every byte except the unreserved ASCII characters.
std::string Encode(const std::string& text);

// "key=value&…" with each value encoded, in the order given.
std::string Query(const std::vector<std::pair<std::string, std::string>>& pairs);

// The translation path and query for `q`, signed with `appid` and `key`.
std::string TranslatePath(const std::string& q, const std::string& from, const std::string& to,
                          const std::string& appid = "58272785326917170", const std::string& key = "Lr7TbW2qYd4NxE9sKa3P");

// The question-answer path and query for `question`.
std::string QuestionPath(const std::string& question, const std::string& language = "en");

// Posts an empty form body to `path` on 127.0.0.1:`port`, as Parlomo's requests do (with
// its client header). Returns the status (-1 when no reply came) and the body.
std::pair<int, std::string> Post(int port, const std::string& path);

// One request of `method` with exactly the `headers` given (and an empty body for POST):
// the status (-1 when no reply came) and the body.
std::pair<int, std::string> Send(int port, const std::string& method, const std::string& path,
                                 const std::vector<std::pair<std::string, std::string>>& headers);

// Parses a reply; a null value when it is not JSON.
Json::Value ParseJson(const std::string& body);

}  // namespace webtest
