#pragma once
// The result tokens this run of the service handed out, so that /ConfirmResult can tell
// a confirmation of one of its replies from anything else. Bounded: the oldest token is
// forgotten when a new one would pass the capacity.
#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace cloud {

// A client confirms the reply it has just read; ten thousand replies back is long ago.
inline constexpr size_t kTokensKept = 10000;

class IssuedTokens {
public:
    explicit IssuedTokens(size_t capacity = kTokensKept);

    // Safe from several threads at once.
    void Add(std::string token);
    bool Issued(std::string_view token) const;

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<std::string> order_;  // oldest first
    std::set<std::string, std::less<>> held_;
};

}  // namespace cloud
