#pragma once
// The exchanges with the local speech service on 127.0.0.1:2225. Each one connects, sends
// one command, reads at most one reply and closes; each runs on a thread of its own, which
// the caller starts. None of them throws; a service that is not there makes an exchange
// end quietly (the main window's own timer covers a missing result).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/tcp_client.h"

namespace parlomo {

class ResultOperations;

inline constexpr char kSpeechServiceHost[] = "localhost";
inline constexpr char kSpeechServicePort[] = "2225";

// The connection of one exchange, made on the exchange's stack and closed with it.
class CTcpClient : public TcpClient {
public:
    CTcpClient() : TcpClient(kSpeechServiceHost, kSpeechServicePort) {}
};
using CSocketConnector = SocketConnector;

// "start|<code>": the voice key went down. Up to 100 bytes of reply are logged.
void RunStartExchange(const std::string& code);

// "stop|<token>|<code>": the voice key came up after a long enough hold. The reply is
// handled against the press token current when it arrives (`current_token`), so the
// answer to an older press is dropped.
void RunStopExchange(int64_t press_token, const std::string& code,
                     const std::function<int64_t()>& current_token, ResultOperations& window);

// "stop_quick": the voice key came up too soon; no reply is read.
void RunStopQuickExchange();

// "<code>": the language was set. Up to 100 bytes of reply are logged.
void RunSetLanguageExchange(const std::string& code);

// The stop command for a press at calendar second `press_token`: the token's low 32 bits
// as unsigned decimal.
std::string StopCommand(int64_t press_token, const std::string& code);

}  // namespace parlomo
