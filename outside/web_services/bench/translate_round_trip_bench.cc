// Prints the time of translating one ten-word English sentence into Spanish two ways, in
// the same run, as medians:
//   reference  the bare Apertium pipeline: `apertium -u eng-spa` with the text on its input;
//   service    a signed translation request to a running web_services over HTTP on loopback,
//              timed from sending the request to the parsed reply (signature check, the
//              same Apertium pipeline as a child program, JSON).
// usage: web_services_bench [runs]   (default 20)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "outside/web_services/child_pipe.h"
#include "outside/web_services/tests/web_test_client.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

constexpr char kSentence[] = "The weather is very nice today and we walk outside";

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    testsupport::TempDir dir;

    std::vector<double> bare;
    std::string bare_text;
    for (int i = 0; i < runs; ++i) {
        auto begun = Clock::now();
        web::ChildResult run = web::RunChild({"apertium", "-u", "eng-spa"}, kSentence, std::chrono::seconds(60), 1 << 20);
        bare.push_back(Milliseconds(Clock::now() - begun));
        if (run.outcome != web::ChildOutcome::kExited || run.exit_status != 0) {
            std::fprintf(stderr, "apertium failed: %s %s\n", run.cause.c_str(), run.error_output.c_str());
            return 1;
        }
        bare_text = run.output;
    }

    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "web_services").string();
    const std::filesystem::path log = dir / "web.log";
    testsupport::ChildProcess service({program, "--port", "0", "--db", (dir / "reports.sqlite").string()}, {},
                                      log.string());
    std::smatch match;
    std::string text;
    if (!testsupport::WaitUntil(
            [&] {
                text = testsupport::ReadFile(log);
                return std::regex_search(text, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
            },
            std::chrono::seconds(30))) {
        std::fprintf(stderr, "web_services did not start:\n%s\n", text.c_str());
        return 1;
    }
    const int port = std::stoi(match[1]);
    const std::string path = webtest::TranslatePath(kSentence, "en", "spa");
    std::vector<double> trips;
    std::string reply;
    for (int i = 0; i < runs; ++i) {
        auto begun = Clock::now();
        auto [status, body] = webtest::Post(port, path);
        Json::Value json = webtest::ParseJson(body);
        trips.push_back(Milliseconds(Clock::now() - begun));
        if (status != 200 || !json["trans_result"].isArray()) {
            std::fprintf(stderr, "the service answered %d: %s\n", status, body.c_str());
            return 1;
        }
        reply = json["trans_result"][0]["dst"].asString();
    }

    const double bare_median = Median(bare), trip_median = Median(trips);
    std::printf("\"%s\" (10 words) en -> spa, %d runs each, medians\n", kSentence, runs);
    std::printf("%-44s %10.1f ms\n", "reference: bare apertium -u eng-spa", bare_median);
    std::printf("%-44s %10.1f ms\n", "service: signed request over HTTP, JSON reply", trip_median);
    std::printf("service overhead: %.1f ms\n", trip_median - bare_median);
    std::printf("reference: %s\nservice:   %s\n", bare_text.c_str(), reply.c_str());
    return 0;
}
