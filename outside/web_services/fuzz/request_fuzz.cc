// libFuzzer target for what decides on a request from outside: its headers (who may have
// sent it) and its values (the endpoints' checks of their keys), so that no request, from a
// page or from another program, crashes the service or is taken for Parlomo's by mistake.
// The first byte picks:
//   bits 0-1: the method, GET, POST, HEAD or PUT;
//   bit 2:    an endpoint (else a file);
//   bits 3-5: which of Origin, Content-Type and the client header the request carries.
// The rest is, split at the first three line ends: the values of those three headers, and
// a query ("key=value&..."), answered as a translation and as a question.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/web_services/question_answer.h"
#include "outside/web_services/request_admission.h"
#include "outside/web_services/translation_api.h"

namespace {

// Translates into the text as it came: the checks before and the reply after are what count.
class EchoTranslator : public web::Translator {
public:
    web::Translation Translate(std::string_view, std::string_view, const std::string& text) override {
        web::Translation result;
        result.status = web::Translation::Status::kDone;
        result.text = text;
        return result;
    }
};

std::string_view NextLine(std::string_view* rest) {
    const size_t end = rest->find('\n');
    std::string_view line = rest->substr(0, end);
    *rest = end == std::string_view::npos ? std::string_view() : rest->substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t options = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view origin = NextLine(&rest);
    const std::string_view content_type = NextLine(&rest);
    const std::string_view client = NextLine(&rest);
    const std::string_view query = rest;

    constexpr std::string_view kMethods[] = {"GET", "POST", "HEAD", "PUT"};
    web::RequestFacts facts;
    facts.method = kMethods[options & 3];
    facts.endpoint = (options & 4) != 0;
    if (options & 8) facts.origin = origin;
    if (options & 16) facts.content_type = content_type;
    if (options & 32) facts.client_header = client;
    std::string cause;
    const web::RequestVerdict verdict = web::CheckRequest(facts, &cause);
    if ((verdict == web::RequestVerdict::kAccepted) != cause.empty()) __builtin_trap();
    // Whatever else it carries, a request naming a page is a page's.
    if (facts.origin && verdict != web::RequestVerdict::kFromPage) __builtin_trap();
    // An endpoint is never served to a request without Parlomo's header.
    if (facts.endpoint && verdict == web::RequestVerdict::kAccepted && facts.client_header != "1") __builtin_trap();
    // The cause is logged: it never carries what the request wrote into Origin, so it is the
    // same whatever the Origin says.
    if (facts.origin) {
        web::RequestFacts other = facts;
        other.origin = std::string_view("o");
        std::string other_cause;
        web::CheckRequest(other, &other_cause);
        if (other_cause != cause) __builtin_trap();
    }
    const std::string type = web::MediaType(content_type);
    if (web::MediaType(type) != type) __builtin_trap();

    web::QueryParams params;
    std::string_view pairs = query;
    while (!pairs.empty()) {
        const size_t end = pairs.find('&');
        const std::string_view pair = pairs.substr(0, end);
        pairs = end == std::string_view::npos ? std::string_view() : pairs.substr(end + 1);
        const size_t equals = pair.find('=');
        params.emplace(std::string(pair.substr(0, equals)),
                       equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1)));
    }
    EchoTranslator translator;
    web::TranslateReply translated = web::AnswerTranslate(params, web::TranslationAccount{}, &translator);
    if (translated.body.empty() || translated.log_line.empty()) __builtin_trap();
    web::QaReply answered = web::AnswerQuestion(params, "2be19b75f5313456c5756612c7b16e75");
    if (answered.body.empty() || answered.log_line.empty()) __builtin_trap();
    return 0;
}
