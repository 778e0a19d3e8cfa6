// Prints the real-time factor (processing seconds / audio seconds; lower is faster) of
// recognizing one spoken sample three ways, in the same run, with wall and CPU time:
//   reference  the bare shared recognizer (PocketSphinx) on the 16 kHz samples, loaded;
//   one-shot   one POST /recognise of the whole audio to a running cloud_service on
//              loopback; CPU is the service process's, from /proc;
//   real time  the audio as 9600-byte pieces, each posted once the one before is answered
//              (partial results included), then the empty last piece; timed from the first
//              piece to the final reply, and the final reply alone.
// usage: cloud_service_bench [WAVE file] [runs]   (default: sentences made by espeak-ng)
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "outside/cloud_service/request_auth.h"
#include "outside/digest/md5_hex.h"
#include "bench/spoken_sample.h"
#include "outside/speech_recognizer/recognizer.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double OwnCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// User and system time of process `pid` so far.
double CpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string Text(const std::string& xml) {
    std::smatch match;
    return std::regex_search(xml, match, std::regex("<Text>([^<]*)</Text>")) ? match[1].str() : "";
}

// One signed POST /recognise; the reply body, empty when there was none.
std::string Post(httplib::Client& client, const std::string& config, const std::string& body) {
    const std::string date = cloud::FormatRequestDate(std::chrono::system_clock::now());
    httplib::Headers headers = {{"x-app-key", "bench"},
                                {"x-request-date", date},
                                {"x-session-key", digest::Md5Hex(date + "bench-key")},
                                {"x-task-config", config}};
    auto result = client.Post("/recognise", headers, body, "application/octet-stream");
    return result ? result->body : "";
}

struct Measure {
    std::vector<double> wall, cpu, final_wall;
    std::string heard;
};

void Row(const char* name, const std::vector<double>& wall, const std::vector<double>& cpu, double audio) {
    const double w = bench::Median(wall), c = bench::Median(cpu);
    std::printf("%-40s %9.3f %9.3f %8.3f %8.3f\n", name, w, c, w / audio, c / audio);
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir dir;
    bench::SpokenSample sample;
    if (!bench::LoadSpokenSample(argc, argv, dir.path(), &sample)) return 1;
    const std::vector<int16_t>& samples = sample.samples;
    const int runs = sample.runs;
    const double audio_seconds = sample.seconds;
    const std::string pcm(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);

    std::unique_ptr<speech::Recognizer> recognizer = bench::LoadEnglishRecognizer();
    if (!recognizer) return 1;
    Measure bare;
    for (int i = 0; i < runs; ++i) {
        const double cpu = OwnCpuSeconds();
        auto begun = Clock::now();
        bare.heard = recognizer->Recognize(samples).text;
        bare.wall.push_back(Seconds(Clock::now() - begun));
        bare.cpu.push_back(OwnCpuSeconds() - cpu);
    }

    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "cloud_service").string();
    const std::filesystem::path log = dir / "service.log";
    // The service takes its accounts from a file only its user can read.
    const std::filesystem::path accounts = dir / "accounts";
    testsupport::WriteFile(accounts, "bench:bench-key\n");
    std::filesystem::permissions(accounts, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    testsupport::ChildProcess service({program, "--port", "0", "--accounts", accounts.string()}, {}, log.string());
    std::smatch match;
    std::string text;
    if (!testsupport::WaitUntil(
            [&] {
                std::ifstream in(log);
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                return std::regex_search(text, match, std::regex(R"((^|\n)listening on 127\.0\.0\.1:(\d+)\n)")) &&
                       text.find("] loaded ") != std::string::npos;
            },
            std::chrono::seconds(120))) {
        std::fprintf(stderr, "cloud_service did not start\n");
        return 1;
    }
    httplib::Client client("127.0.0.1", std::stoi(match[2]));
    client.set_read_timeout(60, 0);
    const std::string one_shot_config = "capkey=asr.cloud.freetalk,audioformat=pcm16k16bit,index=-1,identify=1";
    Post(client, one_shot_config, pcm);  // warms both sides; not timed

    Measure one_shot;
    for (int i = 0; i < runs; ++i) {
        const double cpu = CpuSecondsOf(service.pid());
        auto begun = Clock::now();
        one_shot.heard = Text(Post(client, one_shot_config, pcm));
        one_shot.wall.push_back(Seconds(Clock::now() - begun));
        one_shot.cpu.push_back(CpuSecondsOf(service.pid()) - cpu);
    }

    Measure real_time;
    for (int i = 0; i < runs; ++i) {
        const std::string config = "capkey=asr.cloud.freetalk,audioformat=pcm16k16bit,realtime=yes,identify=bench" +
                                   std::to_string(i) + ",index=";
        const double cpu = CpuSecondsOf(service.pid());
        auto begun = Clock::now();
        int number = 0;
        for (size_t at = 0; at < pcm.size(); at += 9600) Post(client, config + std::to_string(++number), pcm.substr(at, 9600));
        auto last = Clock::now();
        real_time.heard = Text(Post(client, config + std::to_string(-(number + 1)), ""));
        real_time.final_wall.push_back(Seconds(Clock::now() - last));
        real_time.wall.push_back(Seconds(Clock::now() - begun));
        real_time.cpu.push_back(CpuSecondsOf(service.pid()) - cpu);
    }

    std::printf("audio: %.2f s of 16 kHz speech, %d runs each, medians; RTF = seconds / audio seconds\n",
                audio_seconds, runs);
    std::printf("%-40s %9s %9s %8s %8s\n", "", "wall s", "CPU s", "wall RTF", "CPU RTF");
    Row("reference: bare recognizer", bare.wall, bare.cpu, audio_seconds);
    Row("one-shot: POST /recognise", one_shot.wall, one_shot.cpu, audio_seconds);
    Row("real time: pieces and the last one", real_time.wall, real_time.cpu, audio_seconds);
    std::printf("real time, the last piece's reply alone: %.3f s\n", bench::Median(real_time.final_wall));
    std::printf("reference heard: %s\none-shot answered: %s\nreal time answered: %s\n", bare.heard.c_str(),
                one_shot.heard.c_str(), real_time.heard.c_str());
    return 0;
}
