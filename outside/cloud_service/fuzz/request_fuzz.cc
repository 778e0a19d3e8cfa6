// The service's request parsing under libFuzzer: the first byte picks what the rest is
// fed to — the task configuration, the signature check, audio decoding, the grammar and
// context tails, the confirmation body and the dialog context alone, or the whole answer
// of /recognise and /ConfirmResult with a recognizer that only checks grammar outlines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outside/cloud_service/audio_decoding.h"
#include "outside/cloud_service/confirm_body.h"
#include "outside/cloud_service/confirm_result.h"
#include "outside/cloud_service/dialog_context.h"
#include "outside/cloud_service/grammar_body.h"
#include "outside/cloud_service/recognise.h"
#include "outside/cloud_service/request_auth.h"
#include "outside/cloud_service/task_config.h"
#include "outside/cloud_service/wordlist_grammar.h"
#include "outside/digest/md5_hex.h"
#include "outside/speech_recognizer/jsgf_outline.h"

namespace {

using Clock = std::chrono::system_clock;

const Clock::time_point kNow = Clock::from_time_t(1765600000);
const cloud::Accounts kAccounts = {{"app-1", "dev-secret-1"}};

// Hears the loudest sample's sign as one of two phrases; a grammar must pass the outline.
class OutlineRecognizer : public speech::Recognizer {
public:
    speech::Recognition Recognize(std::span<const int16_t> samples) override {
        if (samples.empty() || speech::IsSilent(samples)) return {speech::Recognition::Status::kNoSpeech, "", ""};
        return {speech::Recognition::Status::kText, samples[0] < 0 ? "open the door" : "call %me, \"now\" <&>", ""};
    }
    speech::GrammarRecognition RecognizeGrammar(std::span<const int16_t> samples, std::string_view jsgf) override {
        speech::GrammarRecognition result;
        result.grammar_accepted = speech::CheckJsgfOutline(jsgf, &result.grammar_error);
        if (result.grammar_accepted) result.heard = Recognize(samples);
        return result;
    }
    std::string Describe() const override { return "outline"; }
};

// The pieces of `text` between newlines, at most `count` (the last takes the rest).
std::vector<std::string_view> Lines(std::string_view text, size_t count) {
    std::vector<std::string_view> lines;
    while (lines.size() + 1 < count) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) break;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    lines.push_back(text);
    lines.resize(count);
    return lines;
}

struct Service {
    Service() {
        registry.AddModel("outline", [](std::string*) { return std::make_unique<OutlineRecognizer>(); });
        registry.Assign("english", "outline");
    }
    speech::RecognizerRegistry registry;
    cloud::RecogniseEndpoint recognise{kAccounts, &registry};
    cloud::ConfirmEndpoint confirm{kAccounts, recognise.issued_tokens()};
    std::string date = cloud::FormatRequestDate(kNow);
    std::string key = digest::Md5Hex(date + "dev-secret-1");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static Service* service = new Service;  // one per process, as in the service
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;
    switch (data[0] % 9) {
    case 0: {
        cloud::TaskConfig config;
        cloud::ParseTaskConfig(input, &config, &error);
        break;
    }
    case 1: {
        const auto lines = Lines(input, 3);
        cloud::CheckRequestAuth(kAccounts, lines[0], lines[1], lines[2], kNow);
        break;
    }
    case 2: {
        // "format\nbytes"
        const auto lines = Lines(input, 2);
        static kwo::CodecInstance codecs;
        std::vector<int16_t> samples;
        cloud::DecodeAudio(lines[0], lines[1], &codecs, &samples, &error);
        break;
    }
    case 3: {
        // "task configuration\nbody": the grammar and the dialog split of the same body.
        const auto lines = Lines(input, 2);
        cloud::TaskConfig config;
        if (!cloud::ParseTaskConfig(lines[0], &config, &error)) break;
        std::string_view audio;
        std::string jsgf;
        if (cloud::SplitGrammarBody(config, lines[1], &audio, &jsgf, &error) == cloud::GrammarBodyVerdict::kSplit &&
            audio.size() > lines[1].size())
            __builtin_trap();
        cloud::DialogTurn previous;
        if (cloud::SplitDialogBody(config, lines[1], &audio, &previous, &error) == cloud::DialogBodyVerdict::kSplit &&
            audio.size() > lines[1].size())
            __builtin_trap();
        break;
    }
    case 4: {
        cloud::ConfirmBody body;
        cloud::ParseConfirmBody(input, &body, &error);
        break;
    }
    case 5: {
        // What the service writes it reads back as it was.
        cloud::DialogTurn turn;
        if (cloud::ParseContext(input, &turn, &error)) {
            cloud::DialogTurn again;
            if (!cloud::ParseContext(cloud::FormatContext(turn), &again, &error) || again.turn != turn.turn ||
                again.heard != turn.heard)
                __builtin_trap();
        }
        break;
    }
    case 6: {
        std::string jsgf;
        if (cloud::WordListToJsgf(input, &jsgf, &error) && !speech::CheckJsgfOutline(jsgf, &error)) __builtin_trap();
        speech::CheckJsgfOutline(input, &error);
        break;
    }
    case 7: {
        // "task configuration\nbody", signed.
        const auto lines = Lines(input, 2);
        service->recognise.Answer({"app-1", service->date, service->key, lines[0], lines[1]}, kNow);
        break;
    }
    case 8: {
        // A confirmation of the last token issued, or of anything.
        service->recognise.Answer({"app-1", service->date, service->key, "capkey=asr.cloud.freetalk", "\x01\x80"}, kNow);
        service->confirm.Answer({"app-1", service->date, service->key, input}, kNow);
        break;
    }
    }
    return 0;
}
