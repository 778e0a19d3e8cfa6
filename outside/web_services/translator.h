#pragma once
// What the translation endpoint needs of a translation engine.
#include <string>
#include <string_view>

namespace web {

struct Translation {
    enum class Status {
        kDone,      // `text` holds the translation
        kNoRoute,   // the engine cannot translate this pair
        kTimedOut,  // the engine took longer than its limit
        kFailed,    // the engine failed; `cause` says why
    };
    Status status = Status::kFailed;
    std::string text;
    std::string cause;
};

class Translator {
public:
    virtual ~Translator() = default;
    // Translates UTF-8 `text` between two codes of the translation table. May be called
    // from several threads at once.
    virtual Translation Translate(std::string_view from, std::string_view to, const std::string& text) = 0;
};

}  // namespace web
