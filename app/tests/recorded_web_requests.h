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
        Done done;        // a Post
        Outcome outcome;  // a PostTellingWhy
    };
    void Post(const std::u16string& url, Done done) override { requests_.push_back({url, std::move(done), {}}); }
    void PostTellingWhy(const std::u16string& url, Outcome done) override {
        requests_.push_back({url, {}, std::move(done)});
    }
    const std::vector<Request>& all() const { return requests_; }
    // Answers the last request; a failure without a reason is PostFailure::Failed.
    void Answer(bool ok, const std::string& reply, PostFailure failure = PostFailure::None) {
        if (requests_.empty()) return;
        if (!ok && failure == PostFailure::None) failure = PostFailure::Failed;
        const Request& last = requests_.back();
        if (last.outcome) {
            last.outcome(ok, reply, failure);
        } else if (last.done) {
            last.done(ok, reply);
        }
    }

private:
    std::vector<Request> requests_;
};

}  // namespace parlomo::testing
