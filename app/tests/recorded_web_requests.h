#pragma once
// WebRequests that only write down each URL and keep its `done`, so that a test answers
// when it chooses (on its own thread, the window's UI thread in the headless suites).
#include "app/text/web_requests.h"

#include <string>
#include <vector>

namespace parlomo::testing {

class RecordedWebRequests : public WebRequests {
public:
    struct Request {
        std::u16string url;
        Done done;
    };
    void Post(const std::u16string& url, Done done) override { requests_.push_back({url, std::move(done)}); }
    const std::vector<Request>& all() const { return requests_; }
    // Answers the last request.
    void Answer(bool ok, const std::string& reply) {
        if (!requests_.empty() && requests_.back().done) requests_.back().done(ok, reply);
    }

private:
    std::vector<Request> requests_;
};

}  // namespace parlomo::testing
