#include "outside/kwo_sys/interned_text.h"

#include <mutex>
#include <unordered_set>

namespace kwo_sys {

namespace {

struct InternedTexts {
    std::mutex mutex;
    std::unordered_set<std::string> texts;  // elements never move once inserted
};

InternedTexts& Texts() {
    // Never destroyed: a text may be read from other libraries' static destructors.
    static InternedTexts* texts = new InternedTexts;
    return *texts;
}

}  // namespace

const char* InternText(const std::string& text) {
    InternedTexts& interned = Texts();
    std::lock_guard<std::mutex> lock(interned.mutex);
    return interned.texts.insert(text).first->c_str();
}

}  // namespace kwo_sys
