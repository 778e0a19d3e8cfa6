#pragma once
// Which grammars a decoder holds as searches, so that a grammar sent again and again is
// parsed once. Bounded: the grammar used longest ago makes room for a new one, and the
// caller removes its search from the decoder.
#include <cstddef>
#include <list>
#include <string>
#include <string_view>

namespace speech {

class GrammarSearches {
public:
    explicit GrammarSearches(size_t capacity);

    // The search name of `grammar` when held (it becomes the most recently used), else empty.
    std::string Find(std::string_view grammar);

    // A fresh search name for `grammar`, not yet held; Keep it once the decoder has it.
    std::string NewName();
    // Holds `grammar` under `name`. Returns the name of the search to drop from the decoder
    // to stay within the capacity, or empty.
    std::string Keep(std::string_view grammar, std::string name);

    size_t size() const { return held_.size(); }

private:
    struct Held {
        std::string grammar;
        std::string name;
    };
    const size_t capacity_;
    std::list<Held> held_;  // most recently used first
    unsigned long long names_ = 0;
};

}  // namespace speech
