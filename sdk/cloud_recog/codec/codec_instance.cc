/*
 * Keeps one codec for each name behind a mutex. It makes the codec at the first request and
 * returns the same pointer afterwards.
 */
#include "sdk/cloud_recog/codec/codec_instance.h"

#include <new>

#include "sdk/cloud_recog/codec/audio_share_codecer.h"
#include "sdk/cloud_recog/codec/audio_static_codecer.h"

namespace kwo {

CodecInstance& CodecInstance::Process() {
    // This static is initialised once, even when first calls race.
    static CodecInstance instance;
    return instance;
}

AudioCodecerInterface* CodecInstance::GetCodec(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = codecs_.find(name);
    if (found != codecs_.end()) return found->second.get();
    // make_unique and map insertion can throw std::bad_alloc; it is caught and turned into null.
    try {
        std::unique_ptr<AudioCodecerInterface> codec = AudioStaticCodecer::Create(name);
        // For "alaw" and "ulaw", a null from Create can only mean a failed allocation, so those
        // names never fall back to a library. Nothing is stored, and the next request tries again.
        if (codec == nullptr && name != "alaw" && name != "ulaw") {
            codec = std::make_unique<AudioShareodecer>(name);
        }
        if (codec == nullptr) return nullptr;
        AudioCodecerInterface* kept = codec.get();
        codecs_.emplace(name, std::move(codec));
        return kept;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace kwo
