#pragma once
// A loopback HTTP relay in front of the cloud service, for the double-channel suites: it
// passes each /recognise request on to the real service and its reply back, and can make
// the service late with its final answer — the reply to a one-shot request or to the last
// piece of a real-time utterance delayed, or held until the relay ends; replies to the
// other pieces pass at once — and give the service's candidates a confidence. The
// project's service scores every candidate 0, and the double-channel rules never take a
// cloud result whose first score is 0.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "tests/support/loopback_http_server.h"

namespace sdktest {

struct RelayBehaviour {
    int delay_ms = 0;         // the final reply waits this long before it goes back
    bool hold = false;        // the final reply goes back only when the relay ends
    unsigned score = 0;       // when not 0, every "<Score>0</Score>" becomes this score
};

class CloudRelay {
public:
    // Serves on a port of its own; requests go to the service at 127.0.0.1:`service_port`.
    CloudRelay(int service_port, RelayBehaviour behaviour);
    // Lets every held or delayed reply go (to clients that may have left) and stops.
    ~CloudRelay();
    CloudRelay(const CloudRelay&) = delete;
    CloudRelay& operator=(const CloudRelay&) = delete;

    // "http://127.0.0.1:<port>"
    std::string Url() const;
    // Requests the relay has passed on so far.
    int Forwarded();

private:
    void Relay(const httplib::Request& request, httplib::Response& response);

    const int service_port_;
    const RelayBehaviour behaviour_;
    std::mutex mutex_;
    std::condition_variable ending_;
    bool ended_ = false;
    int forwarded_ = 0;
    std::unique_ptr<testsupport::LoopbackHttpServer> server_;
};

}  // namespace sdktest
