/*
 * Loads the built library with dlopen and looks up its five entry points by name, storing them in
 * an MscBinding. BuiltLibrary keeps one process-wide binding that is opened on first use, while
 * FreshLibraryCopy copies the file into a folder and opens the copy under its own path. Session
 * runs one recognition session through a binding's function pointers: the constructor begins it,
 * WriteBlocks and WriteLast feed audio and record the endpoint and recognition status after each
 * write, FetchAll polls for the result, and the destructor ends the session. A Session keeps its
 * binding by reference, so the binding must outlive it.
 */
#include "outside/msc/tests/msc_binding.h"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace msctest {

namespace {

template <typename Function>
void Find(void* handle, const char* name, Function* out) {
    void* symbol = dlsym(handle, name);
    // The message names the missing entry point, so a library built without one fails at open time
    // rather than at its first call.
    if (symbol == nullptr) throw std::runtime_error(std::string("libmsc.so lacks ") + name);
    *out = reinterpret_cast<Function>(symbol);
}

MscBinding Open(const std::filesystem::path& file) {
    // RTLD_NOW resolves every symbol at load, so unresolved dependencies fail here; RTLD_LOCAL
    // keeps the library's symbols out of the scope used for later loads.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    MscBinding msc;
    Find(handle, "MSPLogin", &msc.login);
    Find(handle, "QISRSessionBegin", &msc.session_begin);
    Find(handle, "QISRAudioWrite", &msc.audio_write);
    Find(handle, "QISRGetResult", &msc.get_result);
    Find(handle, "QISRSessionEnd", &msc.session_end);
    return msc;
}

}  // namespace

std::filesystem::path BuiltLibraryFile() { return MSC_LIBRARY_FILE; }

const MscBinding& BuiltLibrary() {
    // This function-local static is initialised once, on first call; if Open throws, a later call
    // tries again.
    static const MscBinding msc = Open(BuiltLibraryFile());
    return msc;
}

MscBinding FreshLibraryCopy(const testsupport::TempDir& folder) {
    const std::filesystem::path copy = folder / "libmsc.so";
    // Overwriting lets a folder that already holds a copy be reused.
    std::filesystem::copy_file(BuiltLibraryFile(), copy, std::filesystem::copy_options::overwrite_existing);
    return Open(copy);
}

Session::Session(const MscBinding& msc, const char* params) : msc_(msc) {
    // On failure id_ stays null and the destructor then skips session_end.
    id_ = msc_.session_begin(nullptr, params, &begin_error_);
}

Session::~Session() {
    if (id_ != nullptr) msc_.session_end(id_, "normal");
}

int Session::WriteBlocks(const sdktest::Pcm& pcm, size_t block_bytes) {
    const char* bytes = sdktest::Bytes(pcm);
    const size_t total = sdktest::ByteCount(pcm);
    // The loop stops at the end of the audio or once the endpoint reports the end of speech, and
    // the final block may be short: 1000 bytes in blocks of 999 are written as 999 and then 1.
    for (size_t at = 0; at < total && endpoint_ != MSC_EP_AFTER_SPEECH; at += block_bytes) {
        const size_t length = std::min(block_bytes, total - at);
        // Status FIRST is chosen from writes_, not from `at`, so a second WriteBlocks call on the
        // same session continues with CONTINUE.
        const int status = writes_ == 0 ? MSC_AUDIO_SAMPLE_FIRST : MSC_AUDIO_SAMPLE_CONTINUE;
        const int error = msc_.audio_write(id_, bytes + at, static_cast<unsigned int>(length), status, &endpoint_,
                                           &recog_);
        // A failed write is still counted in writes_, but its endpoint is not added to endpoints_.
        ++writes_;
        if (error != 0) return error;
        endpoints_.push_back(endpoint_);
    }
    return 0;
}

int Session::WriteLast() {
    // Counted before the call, so a refused last block is counted too.
    ++writes_;
    const int error = msc_.audio_write(id_, nullptr, 0, MSC_AUDIO_SAMPLE_LAST, &endpoint_, &recog_);
    if (error == 0) endpoints_.push_back(endpoint_);
    return error;
}

Session::Fetched Session::FetchAll(std::chrono::seconds limit) {
    Fetched fetched;
    // Seeding with recog_ means a fetch that never runs still reports the status from the last
    // write.
    fetched.status = recog_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int error = 0;
        // Text from each call is appended, so pieces handed out across several polls join up in
        // order.
        const char* text = msc_.get_result(id_, &fetched.status, 0, &error);
        if (text != nullptr) fetched.text += text;
        if (error != 0) {
            fetched.error = error;
            return fetched;
        }
        if (fetched.status == MSC_REC_STATUS_COMPLETE) return fetched;
        // Polling, as the program does; the loop ends on the status, not on the clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fetched;
}

}  // namespace msctest
