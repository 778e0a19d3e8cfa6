// libFuzzer target for the replies of the web services: the translation service's and the
// question-answer service's, as they arrive over the network. The first byte picks the
// reader (bit 0) and the locale (bit 1: UTF-8 or ASCII). Checks the answers hold together:
// only an Open answer names a target.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <glog/logging.h>

#include "app/text/translation_request.h"
#include "app/text/voice_command.h"

using namespace parlomo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        FLAGS_minloglevel = 3;  // the readers log every refused reply
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    std::setlocale(LC_ALL, (data[0] & 2) ? "C.UTF-8" : "C");
    std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        (void)TranslationFromReply(reply);
    } else {
        QuestionAnswer answer = ReadQuestionReply(reply);
        if (answer.kind != QuestionAnswer::Open && !answer.target.empty()) std::abort();
        (void)IsWebAddress(answer.target);
    }
    return 0;
}
