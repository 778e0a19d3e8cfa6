#pragma once
// The exchanges with the local speech service, as the main window starts them. Each one is
// asynchronous: it returns at once, and its outcome reaches `done` on a worker thread of
// the implementation (never on the caller's thread), or never when the implementation is
// closing. `done` may be empty.
//
// The real implementation is SpeechServiceClient; tests of the window give it a double that
// records which exchange each press and release starts, with its token.
#include <cstdint>
#include <functional>
#include <string>

namespace parlomo {

enum class ExchangeStatus {
    // The command was sent; `reply` holds what came back before the service closed ("" when
    // nothing: `detail` then says how the connection ended; a reply cut by a failure or by
    // the size limit keeps what arrived and `detail` says so).
    Answered,
    NoService,       // nothing serves the port, or the connection failed
    ForeignService,  // the service on the port belongs to another user: nothing was sent
    Stalled,         // the command was sent but no reply came within the limit
};

struct ExchangeOutcome {
    ExchangeStatus status = ExchangeStatus::NoService;
    std::string reply;
    // Why, for the log and messages: the cause of a failure, the owner of a foreign service.
    std::string detail;
};

using ExchangeDone = std::function<void(const ExchangeOutcome&)>;

class SpeechServiceExchanges {
public:
    virtual ~SpeechServiceExchanges() = default;
    // "start|<code>": the voice key went down.
    virtual void Start(const std::string& code, ExchangeDone done) = 0;
    // "stop|<token>|<code>": the voice key came up after a long enough hold; the reply
    // carries the text for the press at calendar second `press_token`.
    virtual void Stop(int64_t press_token, const std::string& code, ExchangeDone done) = 0;
    // "stop_quick": the voice key came up too soon; no reply is read.
    virtual void StopQuick(ExchangeDone done) = 0;
    // "<code>": the recognition language was set.
    virtual void SetLanguage(const std::string& code, ExchangeDone done) = 0;
};

}  // namespace parlomo
