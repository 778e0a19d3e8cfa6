/*
 * Runs each post on the client's worker pool and hands its outcome to the callback on that worker;
 * Post forwards to PostTellingWhy and drops the failure cause.
 */
#include "app/text/web_requests.h"

namespace parlomo {

void WebRequestClient::Post(const std::u16string& url, Done done) {
    PostTellingWhy(url, [done = std::move(done)](bool ok, const std::string& reply, PostFailure) {
        if (done) done(ok, reply);
    });
}

void WebRequestClient::PostTellingWhy(const std::u16string& url, Outcome done) {
    workers_.Start([this, url, done = std::move(done)](std::stop_token stop) {
        std::string reply;
        PostFailure failure = PostFailure::None;
        bool ok = PostRequest(url, u"", reply, limits_, stop, &failure);
        // Once a stop has been requested the callback is skipped, even if the post itself had
        // finished.
        if (!stop.stop_requested() && done) done(ok, reply, failure);
    });
}

}  // namespace parlomo
