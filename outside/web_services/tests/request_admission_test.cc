// Which requests the web services take for Parlomo's (or the user's tools') and which for a
// web page's, decided on the request's headers alone.
#include <gtest/gtest.h>

#include "outside/web_services/request_admission.h"

namespace {

using web::RequestVerdict;
using Header = std::optional<std::string_view>;

TEST(RequestAdmission, RefusesWhatAPageCanSendAndTakesParlomosRequests) {
    const Header none;
    const struct {
        const char* name;
        web::RequestFacts facts;
        RequestVerdict verdict;
        const char* cause;
    } cases[] = {
        // Parlomo: an empty form body posted with its header.
        {"Parlomo's post", {"POST", true, none, "application/x-www-form-urlencoded", "1"}, RequestVerdict::kAccepted, ""},
        {"Parlomo's get", {"GET", true, none, none, "1"}, RequestVerdict::kAccepted, ""},
        {"the update site", {"GET", false, none, none, none}, RequestVerdict::kAccepted, ""},
        {"the update site's head", {"HEAD", false, none, none, none}, RequestVerdict::kAccepted, ""},
        // A page: Origin gives it away whatever else it carries.
        {"a page's post", {"POST", true, "https://example.org", "application/json", "1"}, RequestVerdict::kFromPage,
         "Origin header"},
        {"a page's file", {"GET", false, "null", none, none}, RequestVerdict::kFromPage, "Origin header"},
        {"an empty Origin", {"GET", true, "", none, "1"}, RequestVerdict::kFromPage, "Origin header"},
        // Bodies a form sends, in any spelling, and none at all.
        {"form", {"POST", true, none, "application/x-www-form-urlencoded", none}, RequestVerdict::kFormContentType,
         "a POST of application/x-www-form-urlencoded and no X-Parlomo header"},
        {"multipart", {"POST", true, none, "Multipart/Form-Data; boundary=x", none}, RequestVerdict::kFormContentType,
         "a POST of multipart/form-data"},
        {"text", {"PUT", false, none, " text/plain ;charset=utf-8", none}, RequestVerdict::kFormContentType,
         "a PUT of text/plain"},
        {"no type", {"POST", true, none, none, none}, RequestVerdict::kFormContentType, "a POST without a content type"},
        {"another header value", {"POST", true, none, "text/plain", "yes"}, RequestVerdict::kFormContentType,
         "a POST of text/plain"},
        // An endpoint asked without the header: an image or a link of a page can do that.
        {"a page's image", {"GET", true, none, none, none}, RequestVerdict::kNoClientHeader, "no X-Parlomo header"},
        {"json without the header", {"POST", true, none, "application/json", none}, RequestVerdict::kNoClientHeader,
         "no X-Parlomo header"},
        {"a type that only looks like a form", {"POST", false, none, "text/plainer", none}, RequestVerdict::kAccepted,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cause;
        EXPECT_EQ(web::CheckRequest(c.facts, &cause), c.verdict);
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
        EXPECT_EQ(cause.empty(), c.verdict == RequestVerdict::kAccepted) << cause;
        // The cause is logged: it never repeats what the page wrote into Origin.
        EXPECT_EQ(cause.find("example.org"), std::string::npos) << cause;
    }
}

}  // namespace
