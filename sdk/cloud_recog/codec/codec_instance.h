#pragma once
// The codecs by name. "alaw" and "ulaw" are built in; any other name is an outside library
// bound at first use (AudioShareodecer). A codec is made at the first request for its name
// and kept while the registry lives; the process keeps one registry for all sessions, so
// each library is loaded once.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/cloud_recog/codec/audio_codecer_interface.h"

namespace kwo {

class CodecInstance {
public:
    CodecInstance() = default;
    CodecInstance(const CodecInstance&) = delete;
    CodecInstance& operator=(const CodecInstance&) = delete;

    // The process's registry, made at first use and kept until the process (or the plug-in
    // library that holds it) goes away.
    static CodecInstance& Process();

    // The codec for `name`, valid while this registry lives; null only when it could not be
    // allocated.
    AudioCodecerInterface* GetCodec(const std::string& name);

private:
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<AudioCodecerInterface>> codecs_;
};

}  // namespace kwo
