// Prints the CPU time this process spends per real-time request two ways, in the same run,
// against one loopback HTTP server that answers every request at once (InProgress for a
// piece, Success for the last one). The server is a child process, so its work is not
// counted; the request count is the server's.
//   plug-in  S sessions of asr.cloud.freetalk with realtime=yes through kwo_asr, fed
//            9600-byte pieces (300 ms of 16 kHz speech) at the audio's own pace by one
//            caller thread, then fetched: the pieces and each utterance's closing request;
//   bare     one libcurl multi loop on one thread posting the same number of bodies of the
//            same sizes (the closing one empty), S at a time over kept connections, at the
//            same pace.
// usage: cloud_recog_bench [pieces per utterance] [pace ms] [runs] [sessions...]
//        (default: 10 pieces, 300 ms, 3 runs, 64 and 256 sessions; the median run is shown)
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_sys.h"

namespace {

using Clock = std::chrono::steady_clock;

// One piece is 9600 bytes, that is 4800 16-bit samples, or 300 ms at 16 kHz; the bare client posts
// the same size, so both runs move the same bytes.
constexpr size_t kPieceBytes = 9600;

// Counts the CPU time of every thread of this process, which is why the server runs in a child
// process: its work stays out of both figures.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// ---- the loopback service, run in a child process ----

std::string Answer(const std::string& head) {
    // The closing request is told apart by a negative index in its head (the bare client sends
    // "index=-11" as its eleventh request); every other request gets InProgress.
    const bool last = head.find("index=-") != std::string::npos;
    const std::string body =
        last ? "<Response><ResCode>Success</ResCode><ResultToken>t</ResultToken><ResultCount>1"
               "</ResultCount><Result><Text>ok</Text><Score>90</Score></Result></Response>"
             : "<Response><ResCode>InProgress</ResCode><ResultIndex>1</ResultIndex></Response>";
    // The Content-Length framing lets the client reuse the connection for its next request.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Searches a lower-cased copy so that any header case matches, then reads the number from the
// original at the same offset, 17 being the length of "\r\ncontent-length:". With no such header
// the result is 0, a request without a body.
size_t ContentLength(const std::string& head) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    const size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

// `in` holds received bytes that do not yet form a whole request; `out` holds answers not yet
// sent.
struct Connection {
    std::string in;
    std::string out;
};

// Answers whole requests on `listen_fd` until the parent closes `control`; a byte on
// `control` asks for the number of requests answered so far.
[[noreturn]] void Serve(int listen_fd, int control) {
    alarm(3600);  // bounded even if the parent is gone without closing its end
    int poller = epoll_create1(0);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listen_fd;
    epoll_ctl(poller, EPOLL_CTL_ADD, listen_fd, &event);
    event.data.fd = control;
    epoll_ctl(poller, EPOLL_CTL_ADD, control, &event);
    // Keyed by descriptor: an entry is made on accept and erased on close.
    std::map<int, Connection> connections;
    unsigned long long answered = 0;
    // Sends whatever the socket takes now, then arms EPOLLOUT only while bytes remain, so a full
    // socket buffer wakes the loop once it drains.
    auto flush = [&](int fd, Connection& c) {
        while (!c.out.empty()) {
            ssize_t sent = send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (sent <= 0) break;
            c.out.erase(0, static_cast<size_t>(sent));
        }
        epoll_event e{};
        e.events = EPOLLIN | (c.out.empty() ? 0u : static_cast<unsigned>(EPOLLOUT));
        e.data.fd = fd;
        epoll_ctl(poller, EPOLL_CTL_MOD, fd, &e);
    };
    std::vector<epoll_event> ready(512);
    char chunk[65536];
    for (;;) {
        // Waits with no timeout; the only exits are the control socket closing or the alarm.
        int n = epoll_wait(poller, ready.data(), static_cast<int>(ready.size()), -1);
        for (int i = 0; i < n; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == control) {
                char ask = 0;
                // A zero or failed read means the parent closed its end; _exit leaves without
                // running the parent's inherited atexit handlers or flushing its stdio.
                if (read(control, &ask, 1) != 1) _exit(0);
                (void)!write(control, &answered, sizeof answered);
            } else if (fd == listen_fd) {
                // Accepts until the non-blocking listener has none left, since one readiness event
                // can stand for several pending connections.
                for (int client; (client = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
                    epoll_event e{};
                    e.events = EPOLLIN;
                    e.data.fd = client;
                    epoll_ctl(poller, EPOLL_CTL_ADD, client, &e);
                    connections[client];
                }
            } else {
                Connection& c = connections[fd];
                bool closed = false;
                // Reads until the socket would block. A return of 0, or an error other than
                // EAGAIN, marks the connection closed, but requests already buffered are still
                // parsed and counted before the descriptor is closed.
                if (ready[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                    for (;;) {
                        ssize_t got = recv(fd, chunk, sizeof chunk, 0);
                        if (got > 0) {
                            c.in.append(chunk, static_cast<size_t>(got));
                            continue;
                        }
                        closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                        break;
                    }
                }
                for (;;) {
                    // Consumes every whole buffered request. A head ending at offset 120 with
                    // Content-Length 9600 needs 120 + 4 + 9600 = 9724 bytes; anything shorter
                    // waits for a later read.
                    const size_t end = c.in.find("\r\n\r\n");
                    if (end == std::string::npos) break;
                    const std::string head = c.in.substr(0, end);
                    const size_t whole = end + 4 + ContentLength(head);
                    if (c.in.size() < whole) break;
                    c.out += Answer(head);
                    c.in.erase(0, whole);
                    ++answered;
                }
                if (closed) {
                    close(fd);
                    connections.erase(fd);
                } else {
                    flush(fd, c);
                }
            }
        }
    }
}

// The parent's handle on the child: its pid, the parent's end of the control socketpair, and the
// listener's port.
struct Service {
    pid_t pid = -1;
    int control = -1;
    int port = 0;

    // Asks with one byte and reads back the child's raw 8-byte count, which works because both
    // processes share the machine's byte order. A failed exchange gives 0.
    unsigned long long Answered() const {
        char ask = 'c';
        unsigned long long answered = 0;
        if (write(control, &ask, 1) != 1 || read(control, &answered, sizeof answered) != sizeof answered) {
            return 0;
        }
        return answered;
    }
};

// Forks the service; called before any thread exists.
bool StartService(Service* service) {
    // Binds to port 0 on loopback, so the kernel picks a free port, which getsockname then reads
    // back.
    int listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listen_fd, 1024) != 0 ||
        getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return false;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
    service->pid = fork();
    if (service->pid < 0) return false;
    // Serve never returns, so the child never reaches the parent's code below.
    if (service->pid == 0) {
        close(pair[0]);
        Serve(listen_fd, pair[1]);
    }
    // The child keeps the listener and pair[1], the parent only pair[0], so only the child accepts
    // connections.
    close(pair[1]);
    close(listen_fd);
    service->control = pair[0];
    service->port = ntohs(address.sin_port);
    return true;
}

// ---- the two clients ----

struct Run {
    // Holds this process's CPU seconds and the requests the server answered during one client run.
    // PerRequestMicros turns 0.5 s over 5,000 requests into 100 microseconds, and gives 0 when
    // nothing was answered.
    double cpu_seconds = 0;
    unsigned long long requests = 0;
    double PerRequestMicros() const { return requests == 0 ? 0 : cpu_seconds * 1e6 / requests; }
};

// One measurement's shape: sessions at once, pieces per utterance, the gap between pieces, and the
// service's base URL. main sets `sessions` anew for each row.
struct Plan {
    int sessions = 64;
    int pieces = 10;
    std::chrono::milliseconds pace{300};
    std::string url;
};

bool RunPlugin(const Plan& plan, const Service& service, const std::string& folder, Run* run) {
    // The authorisation and log paths point into the temporary folder that main creates and later
    // removes.
    const std::string config = "appKey=bench,developerKey=dev,cloudUrl=" + plan.url +
                               ",loglevel=0,authpath=" + folder + ",logfilepath=" + folder;
    if (kwo_init(config.c_str()) != 0 || kwo_asr_init("") != 0) {
        std::fprintf(stderr, "kwo_init or kwo_asr_init failed\n");
        return false;
    }
    bool ok = true;
    std::vector<int> ids;
    // The first session that fails to start ends the loop; `ids` keeps the ones that did start,
    // and they are still stopped at the end.
    for (int i = 0; i < plan.sessions && ok; ++i) {
        int id = -1;
        ok = kwo_asr_session_start("capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=no,"
                                   "audioformat=pcm16k16bit,candnum=1",
                                   &id) == 0;
        if (ok) ids.push_back(id);
    }
    if (!ok) std::fprintf(stderr, "session %zu did not start\n", ids.size());
    const std::string piece(kPieceBytes, '\x11');
    // Counts and CPU time are taken after the sessions have started, so session setup lies outside
    // the measured span.
    const unsigned long long before = service.Answered();
    const double cpu_before = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    for (int tick = 0; tick < plan.pieces && ok; ++tick) {
        // Waits for an absolute slot, start + tick × pace, so one slow tick does not delay the
        // later ones: at 300 ms, tick 3 is due 900 ms after start.
        std::this_thread::sleep_until(start + tick * plan.pace);
        for (int id : ids) {
            AsrRecogResult result{nullptr, 0};
            int rc = kwo_asr_recog(id, piece.data(), kPieceBytes, nullptr, nullptr, &result);
            kwo_asr_free_recog_result(&result);
            if (rc != KWO_PROGRESS_CONTINUE) {
                std::fprintf(stderr, "piece %d of session %d: %d\n", tick, id, rc);
                ok = false;
                break;
            }
        }
    }
    // Waits until the last piece's audio would have ended (3 s for 10 pieces at 300 ms) before
    // fetching, as a real-time speaker would.
    std::this_thread::sleep_until(start + plan.pieces * plan.pace);
    for (int id : ids) {
        if (!ok) break;
        AsrRecogResult result{nullptr, 0};
        // A call without audio fetches the utterance's result; only 0 counts as success here.
        int rc = kwo_asr_recog(id, nullptr, 0, nullptr, nullptr, &result);
        kwo_asr_free_recog_result(&result);
        if (rc != 0) {
            std::fprintf(stderr, "fetch of session %d: %d\n", id, rc);
            ok = false;
        }
    }
    run->cpu_seconds = ProcessCpuSeconds() - cpu_before;
    run->requests = service.Answered() - before;
    // Sessions and library state are released after the figures are taken, so that cost is not
    // counted; every run initialises the library again.
    for (int id : ids) kwo_asr_session_stop(id);
    kwo_asr_release();
    kwo_release();
    return ok;
}

// Drops the response body; returning the full size tells libcurl every byte was handled.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// One easy handle per session, reused for every request so its connection can be kept. `posted`
// counts the requests started; `busy` is true while one is in the multi handle.
struct BareClient {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    int posted = 0;
    bool busy = false;
};

bool RunBare(const Plan& plan, const Service& service, Run* run) {
    const std::string piece(kPieceBytes, '\x11');
    const std::string url = plan.url + "/recognise";
    CURLM* multi = curl_multi_init();
    std::vector<BareClient> clients(static_cast<size_t>(plan.sessions));
    for (BareClient& c : clients) c.easy = curl_easy_init();
    const int requests_each = plan.pieces + 1;  // the pieces and the closing request
    auto post = [&](BareClient& c) {
        // Requests are numbered from 1. The last one, pieces + 1, gets a negative index and an
        // empty body (index=-11 with 10 pieces), which the server answers as the closing request.
        const int number = ++c.posted;
        const bool last = number == requests_each;
        // The previous request's header list is freed only here, after that request has left the
        // multi handle; on the first request the list is null.
        curl_slist_free_all(c.headers);
        c.headers = curl_slist_append(nullptr, "Content-Type:application/octet-stream");
        // An empty "Expect:" stops libcurl from adding its own Expect header and waiting for an
        // interim answer before sending the body.
        c.headers = curl_slist_append(c.headers, "Expect:");
        c.headers = curl_slist_append(
            c.headers, ("x-task-config:index=" + std::to_string(last ? -number : number)).c_str());
        curl_easy_setopt(c.easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c.easy, CURLOPT_POST, 1L);
        // libcurl does not copy POSTFIELDS; `piece` lives for the whole run, so it outlasts every
        // request.
        curl_easy_setopt(c.easy, CURLOPT_POSTFIELDS, piece.data());
        curl_easy_setopt(c.easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(last ? 0 : kPieceBytes));
        curl_easy_setopt(c.easy, CURLOPT_HTTPHEADER, c.headers);
        curl_easy_setopt(c.easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c.easy, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(c.easy, CURLOPT_PRIVATE, &c);
        curl_multi_add_handle(multi, c.easy);
        c.busy = true;
    };
    bool ok = true;
    const unsigned long long before = service.Answered();
    const double cpu_before = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    // `due` is how many requests each client may have started so far: 1 at once, then one more per
    // pace, up to pieces + 1.
    for (int due = 1;; ) {
        const Clock::time_point now = Clock::now();
        while (due < requests_each && now >= start + due * plan.pace) ++due;
        bool all_done = true;
        for (BareClient& c : clients) {
            // A client starts at most one request per pass, and only once its previous one is
            // done. The loop ends when every client has finished all of its requests.
            if (!c.busy && c.posted < due) post(c);
            all_done = all_done && !c.busy && c.posted == requests_each;
        }
        if (all_done) break;
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            BareClient* c = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &c);
            // A failed transfer still frees its client, but `ok` ends the loop after this pass.
            if (message->data.result != CURLE_OK) {
                std::fprintf(stderr, "bare request: %s\n", curl_easy_strerror(message->data.result));
                ok = false;
            }
            curl_multi_remove_handle(multi, message->easy_handle);
            c->busy = false;
        }
        if (!ok) break;
        // Sleeps until the next request is due or libcurl sees socket activity, at most one
        // second. Once the last request is due the wait goes negative and clamps to 0, so the loop
        // polls without pausing until the transfers finish.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            start + due * plan.pace - Clock::now());
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::clamp<long long>(wait.count(), 0, 1000)),
                        nullptr);
    }
    run->cpu_seconds = ProcessCpuSeconds() - cpu_before;
    run->requests = service.Answered() - before;
    // Handles still in the multi handle after a failure are removed before cleanup.
    for (BareClient& c : clients) {
        if (c.busy) curl_multi_remove_handle(multi, c.easy);
        curl_easy_cleanup(c.easy);
        curl_slist_free_all(c.headers);
    }
    curl_multi_cleanup(multi);
    return ok;
}

// Sorts the runs by time per request and takes the middle one: index 1 of 3, or index 2 of 4, the
// upper of the two middle runs.
Run Median(std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.PerRequestMicros() < b.PerRequestMicros();
    });
    return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    Service service;
    // Started first, before libcurl is initialised and before any thread exists.
    if (!StartService(&service)) {
        std::fprintf(stderr, "cannot start the loopback service\n");
        return 1;
    }
    Plan plan;
    plan.url = "http://127.0.0.1:" + std::to_string(service.port);
    // Arguments are clamped: pieces, runs and session counts to at least 1, the pace to at least 0
    // ms. A non-number reads as 0 and so becomes the minimum.
    if (argc > 1) plan.pieces = std::max(1, std::atoi(argv[1]));
    if (argc > 2) plan.pace = std::chrono::milliseconds(std::max(0, std::atoi(argv[2])));
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    std::vector<int> session_counts;
    for (int i = 4; i < argc; ++i) session_counts.push_back(std::max(1, std::atoi(argv[i])));
    if (session_counts.empty()) session_counts = {64, 256};

    // Two threads and a connection or more per session.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to the hard one; if that fails, the run goes on with the old limit.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char folder_template[] = "/tmp/cloud_recog_bench.XXXXXX";
    const char* folder = mkdtemp(folder_template);
    if (folder == nullptr) return 1;

    std::printf("%d pieces of %zu bytes per utterance, one every %lld ms, then the fetch; "
                "median of %d runs\n",
                plan.pieces, kPieceBytes, static_cast<long long>(plan.pace.count()), runs);
    std::printf("%8s %9s %16s %16s %7s\n", "sessions", "requests", "plug-in us/req",
                "bare us/req", "ratio");
    int status = 0;
    for (int sessions : session_counts) {
        plan.sessions = sessions;
        std::vector<Run> plugin_runs;
        std::vector<Run> bare_runs;
        // The first failed run ends the measuring; neither that row nor any later one is printed.
        for (int r = 0; r < runs && status == 0; ++r) {
            Run plugin;
            Run bare;
            // Alternated, so that neither always runs on a warmer machine.
            const bool plugin_first = r % 2 == 0;
            // With &&, a failing first client skips the second, whose Run stays at zeros.
            bool ok = plugin_first ? RunPlugin(plan, service, folder, &plugin) &&
                                         RunBare(plan, service, &bare)
                                   : RunBare(plan, service, &bare) &&
                                         RunPlugin(plan, service, folder, &plugin);
            if (!ok) status = 1;
            plugin_runs.push_back(plugin);
            bare_runs.push_back(bare);
        }
        if (status != 0) break;
        const Run plugin = Median(plugin_runs);
        const Run bare = Median(bare_runs);
        // The ratio is plug-in over bare, or 0 when the bare run took no measurable time.
        std::printf("%8d %9llu %16.1f %16.1f %7.2f\n", sessions, plugin.requests,
                    plugin.PerRequestMicros(), bare.PerRequestMicros(),
                    bare.PerRequestMicros() > 0 ? plugin.PerRequestMicros() / bare.PerRequestMicros()
                                                : 0.0);
        // The medians may come from different runs; when their request counts differ, the bare
        // count is printed on its own line.
        if (plugin.requests != bare.requests) {
            std::printf("%8s (bare posted %llu requests)\n", "", bare.requests);
        }
        std::fflush(stdout);
    }
    // Closing the control socket makes the child's next read return 0, so the child exits and
    // waitpid can reap it.
    close(service.control);
    waitpid(service.pid, nullptr, 0);
    std::filesystem::remove_all(folder);
    curl_global_cleanup();
    return status;
}
