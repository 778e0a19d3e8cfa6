#pragma once
// The built libmsc.so opened with dlopen and its five entry points found by name, as the
// program binds it; and helpers to run sessions through it.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "outside/msc/include/msc_api.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/temp_dir.h"

namespace msctest {

struct MscBinding {
    decltype(&::MSPLogin) login = nullptr;
    decltype(&::QISRSessionBegin) session_begin = nullptr;
    decltype(&::QISRAudioWrite) audio_write = nullptr;
    decltype(&::QISRGetResult) get_result = nullptr;
    decltype(&::QISRSessionEnd) session_end = nullptr;
};

// The library as built, opened once per process. Throws std::runtime_error when it cannot
// be opened or lacks an entry point.
const MscBinding& BuiltLibrary();
// The path of the built library.
std::filesystem::path BuiltLibraryFile();

// A private copy of the library in `folder`, opened on its own: its state (login, open
// session) starts empty whatever other tests did. Never closed: the process ends first.
MscBinding FreshLibraryCopy(const testsupport::TempDir& folder);

// A session begun on `msc`, ended (with hint "normal") when the object goes away.
class Session {
public:
    Session(const MscBinding& msc, const char* params);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const char* id() const { return id_; }
    int begin_error() const { return begin_error_; }

    // Writes `pcm` in blocks of `block_bytes` (first status 1, then 2), stopping early at
    // endpoint 3; returns the first write error (0 when none). The last statuses are kept.
    int WriteBlocks(const sdktest::Pcm& pcm, size_t block_bytes);
    // The empty last block (status 4).
    int WriteLast();
    int endpoint() const { return endpoint_; }
    int recog() const { return recog_; }
    int writes() const { return writes_; }
    // The endpoint status each write returned, in order.
    const std::vector<int>& endpoints() const { return endpoints_; }

    struct Fetched {
        std::string text;  // every text returned, joined
        int error = 0;     // the error that ended the fetching, 0 when status 5 came cleanly
        int status = 0;    // the last recognition status
    };
    // Polls the result (wait time 0) until status 5 or an error, for at most `limit`
    // (generous: recognition on a busy machine takes seconds). Not a timing assertion: on
    // timeout the last status (2) is returned and the test fails on it.
    Fetched FetchAll(std::chrono::seconds limit = std::chrono::seconds(240));

private:
    const MscBinding& msc_;
    const char* id_ = nullptr;
    int begin_error_ = 0;
    int endpoint_ = 0;
    int recog_ = 0;
    int writes_ = 0;
    std::vector<int> endpoints_;
};

}  // namespace msctest
