/*
 * Tracks grammar texts and their decoder search names, most recently used first: Find moves a hit
 * to the front, and Keep adds at the front and evicts from the back.
 */
#include "outside/speech_recognizer/grammar_searches.h"

namespace speech {

// Zero becomes one, so the grammar just kept is never the one dropped.
GrammarSearches::GrammarSearches(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

std::string GrammarSearches::Find(std::string_view grammar) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (it->grammar != grammar) continue;
        held_.splice(held_.begin(), held_, it);
        return held_.front().name;
    }
    return {};
}

std::string GrammarSearches::NewName() { return "grammar-" + std::to_string(++names_); }

std::string GrammarSearches::Keep(std::string_view grammar, std::string name) {
    held_.push_front({std::string(grammar), std::move(name)});
    if (held_.size() <= capacity_) return {};
    std::string dropped = std::move(held_.back().name);
    held_.pop_back();
    return dropped;
}

}  // namespace speech
