#pragma once
// The program's web requests as its windows start them: asynchronous, so that no window
// waits on the network. Each request's outcome reaches `done` on a worker thread of the
// implementation, or never when the implementation is closing. WebRequestClient is the
// real one; tests of the windows give a double that records the URLs.
#include <functional>
#include <string>

#include "app/text/post_request.h"
#include "ui/worker_pool.h"

namespace parlomo {

class WebRequests {
public:
    // `ok` and the reply as PostRequest gives them.
    using Done = std::function<void(bool ok, const std::string& reply)>;
    virtual ~WebRequests() = default;
    virtual void Post(const std::u16string& url, Done done) = 0;

    // The same, also saying why a request failed (PostFailure::None on success), so that
    // the caller can tell the user when another user's service answered. The default
    // knows no more than Post does: any failure is Failed.
    using Outcome = std::function<void(bool ok, const std::string& reply, PostFailure failure)>;
    virtual void PostTellingWhy(const std::u16string& url, Outcome done) {
        Post(url, [done = std::move(done)](bool ok, const std::string& reply) {
            if (done) done(ok, reply, ok ? PostFailure::None : PostFailure::Failed);
        });
    }
};

class WebRequestClient : public WebRequests {
public:
    explicit WebRequestClient(PostRequestLimits limits = {}) : limits_(std::move(limits)) {}
    // Gives up the requests still running and waits for them (about a second at most).
    ~WebRequestClient() override { workers_.StopAndJoin(); }
    void Post(const std::u16string& url, Done done) override;
    void PostTellingWhy(const std::u16string& url, Outcome done) override;

private:
    PostRequestLimits limits_;
    ui::WorkerPool workers_;  // last: its workers use the fields above
};

}  // namespace parlomo
