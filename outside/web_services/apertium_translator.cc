#include "outside/web_services/apertium_translator.h"

#include "outside/web_services/child_pipe.h"
#include "outside/web_services/language_routes.h"

namespace web {
namespace {

// Apertium's output is a little longer than its input at most; anything far beyond is a
// fault, not a translation.
constexpr size_t kMaxOutput = 1 << 20;

}  // namespace

ApertiumTranslator::ApertiumTranslator(std::string program, std::set<std::string> modes,
                                       std::chrono::milliseconds limit)
    : program_(std::move(program)), modes_(std::move(modes)), limit_(limit) {}

Translation ApertiumTranslator::Translate(std::string_view from, std::string_view to, const std::string& text) {
    Translation result;
    auto route = FindRoute(modes_, from, to);
    if (!route) {
        result.status = Translation::Status::kNoRoute;
        result.cause = "no installed Apertium mode translates " + std::string(from) + " into " + std::string(to);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit_;
    std::string current = text;
    for (const std::string& mode : *route) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.status = Translation::Status::kTimedOut;
            result.cause = "no time left for " + mode;
            return result;
        }
        // -u: unknown words as they are, without the asterisk that marks them.
        ChildResult run = RunChild({program_, "-u", mode}, current, left, kMaxOutput);
        if (run.outcome == ChildOutcome::kTimedOut) {
            result.status = Translation::Status::kTimedOut;
            result.cause = mode + ": " + run.cause;
            return result;
        }
        if (run.outcome != ChildOutcome::kExited || run.exit_status != 0) {
            result.status = Translation::Status::kFailed;
            result.cause = mode + ": " + (run.outcome == ChildOutcome::kExited
                                              ? "exit status " + std::to_string(run.exit_status) + ": " +
                                                    run.error_output.substr(0, 300)
                                              : run.cause);
            return result;
        }
        // The text goes in without a final line end, so one that comes out is Apertium's own.
        if (!current.empty() && current.back() != '\n' && !run.output.empty() && run.output.back() == '\n')
            run.output.pop_back();
        current = std::move(run.output);
    }
    result.status = Translation::Status::kDone;
    result.text = std::move(current);
    return result;
}

}  // namespace web
