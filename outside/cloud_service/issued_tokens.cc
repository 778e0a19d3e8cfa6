/*
 * Records tokens under one mutex: a set answers lookups, and a deque keeps arrival order so the
 * oldest can be evicted.
 */
#include "outside/cloud_service/issued_tokens.h"

namespace cloud {

IssuedTokens::IssuedTokens(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

void IssuedTokens::Add(std::string token) {
    std::lock_guard lock(mutex_);
    // A duplicate returns here, so it neither refreshes its age nor counts twice.
    if (!held_.insert(token).second) return;
    order_.push_back(std::move(token));
    if (order_.size() <= capacity_) return;
    held_.erase(order_.front());
    order_.pop_front();
}

bool IssuedTokens::Issued(std::string_view token) const {
    std::lock_guard lock(mutex_);
    return held_.find(token) != held_.end();
}

}  // namespace cloud
