#include "app/text/web_requests.h"

namespace parlomo {

void WebRequestClient::Post(const std::u16string& url, Done done) {
    workers_.Start([this, url, done = std::move(done)](std::stop_token stop) {
        std::string reply;
        bool ok = PostRequest(url, u"", reply, limits_, stop);
        if (!stop.stop_requested() && done) done(ok, reply);
    });
}

}  // namespace parlomo
