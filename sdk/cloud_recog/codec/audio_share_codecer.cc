/*
 * Wraps a codec library that is loaded lazily, binding each of its seven functions the first time
 * that operation is called. Bound takes the object's mutex, loads the library through LoadLocked
 * when no handle exists, and resolves the symbol into its slot, so later calls go straight to the
 * bound pointer. A failed load or bind leaves the handle or slot null, clears the caller's
 * out-parameters and returns kCodecRefused; the next call tries again. The destructor frees the
 * handle if one was loaded.
 */
#include "sdk/cloud_recog/codec/audio_share_codecer.h"

#include <dlfcn.h>

#include "sdk/cloud_recog/cloud_log.h"
#include "sdk/common/library_loader.h"
#include "sdk/common/vu_log.h"

namespace kwo {

namespace {

// An address inside the library that holds this code, so that codec libraries are looked
// for beside it.
void Anchor() {}

// Each out-parameter is checked on its own, so either one may be null.
void ClearOut(char** out, unsigned int* out_len) {
    if (out != nullptr) *out = nullptr;
    if (out_len != nullptr) *out_len = 0;
}

}  // namespace

// For example, the name "opus" gives "libvuopus.so", and Bound later looks up symbols such as
// "kwo_opus_encode".
AudioShareodecer::AudioShareodecer(const std::string& name)
    : name_(name), library_file_("libvu" + name + ".so") {}

AudioShareodecer::~AudioShareodecer() {
    // When nothing was ever loaded, there is nothing to free.
    if (handle_ == nullptr) return;
    std::string reason;
    // A destructor cannot return an error, so a failed free is only logged.
    if (FreeLibrary(handle_, &reason) != 0) {
        KWO_LOG(kLogError, "[%s][%s] free library %s failed: %s", kTagCloud,
                "AudioShareodecer::~AudioShareodecer", library_file_.c_str(), reason.c_str());
    }
}

// The caller must hold mutex_. Returns true at once once a handle exists, so the library is opened
// at most once per object.
bool AudioShareodecer::LoadLocked(const char* method) {
    if (handle_ != nullptr) return true;
    std::string beside_reason;
    int error_number = 0;
    // The address of Anchor locates the holding library; its failure reason is kept so it can be
    // logged beside the fallback's reason.
    handle_ = LoadLibraryBeside(reinterpret_cast<const void*>(&Anchor), "vu" + name_,
                                &beside_reason, &error_number);
    if (handle_ == nullptr) {
        // The loader's ordinary search: a bare file name, no folder.
        dlerror();
        // RTLD_NOW resolves every symbol at load, so missing dependencies fail here rather than at
        // the first call. RTLD_LOCAL keeps the codec's symbols out of the global namespace.
        handle_ = dlopen(library_file_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* search_reason = dlerror();
            KWO_LOG(kLogError, "[%s][%s] load library %s failed", kTagCloud, method,
                    library_file_.c_str());
            // Logs both reasons together, the beside search first and the ordinary search second.
            KWO_LOG(kLogError, "[%s][%s] %s; %s", kTagCloud, method, beside_reason.c_str(),
                    search_reason != nullptr ? search_reason : "dlopen failed without a reason");
            return false;
        }
    }
    KWO_LOG(kLogInfo, "[%s][%s] load library %s success", kTagCloud, method,
            library_file_.c_str());
    return true;
}

template <typename Func>
bool AudioShareodecer::Bound(const char* method, const char* suffix, Func* slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The slot is checked under the lock, so threads that race on the first call bind it once.
    if (*slot != nullptr) return true;
    if (!LoadLocked(method)) return false;
    // For example, name "speex" with suffix "_encode" gives "kwo_speex_encode".
    std::string function = "kwo_" + name_ + suffix;
    *slot = reinterpret_cast<Func>(LibrarySymbol(handle_, function.c_str()));
    if (*slot == nullptr) {
        KWO_LOG(kLogError, "[%s][%s] %s has no function %s", kTagCloud, method,
                library_file_.c_str(), function.c_str());
    }
    return *slot != nullptr;
}

int AudioShareodecer::Encode(const char* pcm, unsigned int pcm_len, int sample_rate, int mode,
                             int quality, char** bitstream, unsigned int* bitstream_len) {
    if (!Bound("AudioShareodecer::can_encode", "_encode", &encode_)) {
        ClearOut(bitstream, bitstream_len);
        return kCodecRefused;
    }
    // Bound returned true, so encode_ is set and is called without the lock.
    return encode_(pcm, pcm_len, sample_rate, mode, quality, bitstream, bitstream_len);
}

int AudioShareodecer::Decode(const char* bitstream, unsigned int bitstream_len,
                             int sample_rate, char** pcm, unsigned int* pcm_len) {
    if (!Bound("AudioShareodecer::can_decode", "_decode", &decode_)) {
        ClearOut(pcm, pcm_len);
        return kCodecRefused;
    }
    return decode_(bitstream, bitstream_len, sample_rate, pcm, pcm_len);
}

int AudioShareodecer::EncodeStreamStart(int sample_rate, int mode, int quality,
                                        VuCodecStream** stream) {
    if (!Bound("AudioShareodecer::can_encode_stream_start", "_encode_start", &encode_start_)) {
        if (stream != nullptr) *stream = nullptr;
        return kCodecRefused;
    }
    return encode_start_(sample_rate, mode, quality, stream);
}

int AudioShareodecer::EncodeStreamEncode(VuCodecStream* stream, const char* pcm,
                                         unsigned int pcm_len, char** bitstream,
                                         unsigned int* bitstream_len) {
    if (!Bound("AudioShareodecer::can_encode_stream_encode", "_encode_stream",
               &encode_stream_)) {
        ClearOut(bitstream, bitstream_len);
        return kCodecRefused;
    }
    return encode_stream_(stream, pcm, pcm_len, bitstream, bitstream_len);
}

int AudioShareodecer::EncodeStreamEnd(VuCodecStream* stream, char** bitstream,
                                      unsigned int* bitstream_len) {
    if (!Bound("AudioShareodecer::can_encode_stream_end", "_encode_end", &encode_end_)) {
        ClearOut(bitstream, bitstream_len);
        return kCodecRefused;
    }
    return encode_end_(stream, bitstream, bitstream_len);
}

// Only this library can have made a non-null buffer, so it is loaded by then.
void AudioShareodecer::FreePcm(char* pcm) {
    // A null buffer returns without loading the library or binding anything.
    if (pcm != nullptr && Bound("AudioShareodecer::free_pcm", "_free_pcm", &free_pcm_)) {
        free_pcm_(pcm);
    }
}

void AudioShareodecer::FreeBitstream(char* bitstream) {
    if (bitstream != nullptr &&
        Bound("AudioShareodecer::free_bitstream", "_free_bitstream", &free_bitstream_)) {
        free_bitstream_(bitstream);
    }
}

}  // namespace kwo
