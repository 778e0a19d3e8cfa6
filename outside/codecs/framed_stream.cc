/*
 * Frames encoded audio. StreamEncoder collects PCM bytes until a whole 20 ms frame is waiting,
 * encodes it with the codec's FrameEncoder and writes the packet behind a 2-byte big-endian
 * length. DecodeFramedStream walks the same layout and passes each packet to a FrameDecoder.
 */
#include "outside/codecs/framed_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vucodec {

int CheckSettings(const CodecSettings& settings) {
    if (settings.sample_rate != 8000 && settings.sample_rate != 16000) return kRefused;
    if (settings.mode < 0 || settings.mode > 10) return kRefused;
    if (settings.quality < 0 || settings.quality > 10) return kRefused;
    return kOk;
}

StreamEncoder::StreamEncoder(std::unique_ptr<FrameEncoder> encoder, int sample_rate)
    : encoder_(std::move(encoder)),
      frame_bytes_(static_cast<size_t>(FrameSamples(sample_rate)) * 2),
      samples_(static_cast<size_t>(FrameSamples(sample_rate))) {
    waiting_.reserve(frame_bytes_);
}

int StreamEncoder::Append(const char* pcm, size_t size, std::string* out) {
    while (size > 0) {
        // Takes only what the current frame still needs, so waiting_ never exceeds frame_bytes_.
        // For example, 1000 bytes at 16000 Hz encode one frame and leave 360 bytes waiting.
        size_t take = std::min(size, frame_bytes_ - waiting_.size());
        waiting_.append(pcm, take);
        pcm += take;
        size -= take;
        if (waiting_.size() == frame_bytes_) {
            int rc = EncodeWaitingFrame(out);
            if (rc != kOk) return rc;
        }
    }
    return kOk;
}

int StreamEncoder::Finish(std::string* out) {
    if (waiting_.empty()) return kOk;
    waiting_.resize(frame_bytes_, '\0');
    return EncodeWaitingFrame(out);
}

int StreamEncoder::EncodeWaitingFrame(std::string* out) {
    // The frame is copied into an int16_t buffer so the codec gets whole samples; the bytes are
    // read in host byte order.
    std::memcpy(samples_.data(), waiting_.data(), frame_bytes_);
    waiting_.clear();
    int rc = encoder_->EncodeFrame(samples_.data(), &packet_);
    if (rc != kOk) return rc;
    // The 2-byte length holds only 1 to 65535, so an empty packet or a larger one cannot be
    // framed.
    if (packet_.empty() || packet_.size() > 0xFFFF) return kFailed;
    out->push_back(static_cast<char>(packet_.size() >> 8));
    out->push_back(static_cast<char>(packet_.size() & 0xFF));
    out->append(reinterpret_cast<const char*>(packet_.data()), packet_.size());
    return kOk;
}

int DecodeFramedStream(const char* data, size_t size, FrameDecoder& decoder,
                       std::vector<int16_t>* pcm) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t at = 0;
    while (at < size) {
        // A single byte left over cannot hold a length, so a stream that is cut short is refused.
        if (size - at < 2) return kBadInput;
        size_t length = (static_cast<size_t>(bytes[at]) << 8) | bytes[at + 1];
        at += 2;
        if (length == 0 || length > size - at) return kBadInput;
        int rc = decoder.DecodeFrame(bytes + at, length, pcm);
        if (rc != kOk) return rc;
        at += length;
    }
    return kOk;
}

}  // namespace vucodec
