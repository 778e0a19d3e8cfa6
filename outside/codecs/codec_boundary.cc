/*
 * Implements the exported codec calls once for any codec. Each call clears its outputs first, so
 * every failure leaves them null and zero. It then checks its arguments and drives a StreamEncoder
 * or a frame decoder made by the given CodecKind. The result is copied into a malloc'd buffer that
 * BoundaryFree releases. All exceptions are caught and turned into codes, bad_alloc into
 * kNoMemory. A stream handle comes from BoundaryEncodeStart, is fed by BoundaryEncodeStream and is
 * deleted by BoundaryEncodeEnd, whatever that returns.
 */
#include "outside/codecs/codec_boundary.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "outside/codecs/framed_stream.h"

// The opaque type the C header declares, defined here around the stream encoder so that C callers
// only hold a pointer.
struct VuCodecStream {
    explicit VuCodecStream(std::unique_ptr<vucodec::FrameEncoder> encoder, int sample_rate)
        : stream(std::move(encoder), sample_rate) {}
    vucodec::StreamEncoder stream;
};

namespace vucodec {

namespace {

template <typename T>
void Clear(T** out, unsigned int* out_len) {
    // Null out-pointers are skipped here; each caller decides afterwards what a null one means.
    if (out != nullptr) *out = nullptr;
    if (out_len != nullptr) *out_len = 0;
}

// Hands `bytes` to the caller in a malloc'd buffer (NULL when empty).
int GiveOut(const void* bytes, size_t size, char** out, unsigned int* out_len) {
    // Lengths cross the C boundary as unsigned int, so a larger result is refused rather than
    // truncated.
    if (size > std::numeric_limits<unsigned int>::max()) return kFailed;
    // An empty result leaves *out null and the length 0, as Clear set them.
    if (size > 0) {
        char* copy = static_cast<char*>(std::malloc(size));
        if (copy == nullptr) return kNoMemory;
        std::memcpy(copy, bytes, size);
        *out = copy;
    }
    *out_len = static_cast<unsigned int>(size);
    return kOk;
}

int StartStream(const CodecKind& kind, const CodecSettings& settings,
                std::unique_ptr<VuCodecStream>* stream) {
    int rc = CheckSettings(settings);
    if (rc != kOk) return rc;
    std::unique_ptr<FrameEncoder> encoder = kind.make_encoder(settings, &rc);
    // A factory that returns null but leaves kOk still produces a failure code.
    if (encoder == nullptr) return rc == kOk ? kFailed : rc;
    stream->reset(new VuCodecStream(std::move(encoder), settings.sample_rate));
    return kOk;
}

}  // namespace

int BoundaryEncode(const CodecKind& kind, const char* pcm, unsigned int pcm_len,
                   int sample_rate, int mode, int quality, char** bitstream,
                   unsigned int* bitstream_len) noexcept {
    Clear(bitstream, bitstream_len);
    // Whole-buffer PCM must have an even length because it is 16-bit samples; only the streaming
    // call accepts odd counts.
    if (pcm == nullptr || pcm_len == 0 || pcm_len % 2 != 0 || bitstream == nullptr ||
        bitstream_len == nullptr) {
        return kBadInput;
    }
    try {
        std::unique_ptr<VuCodecStream> stream;
        int rc = StartStream(kind, CodecSettings{sample_rate, mode, quality}, &stream);
        if (rc != kOk) return rc;
        std::string out;
        rc = stream->stream.Append(pcm, pcm_len, &out);
        // Finish pads the last partial frame with silence, so the result equals start, one stream
        // call and end on the same bytes.
        if (rc == kOk) rc = stream->stream.Finish(&out);
        if (rc != kOk) return rc;
        return GiveOut(out.data(), out.size(), bitstream, bitstream_len);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (...) {
        return kFailed;
    }
}

int BoundaryDecode(const CodecKind& kind, const char* bitstream, unsigned int bitstream_len,
                   int sample_rate, char** pcm, unsigned int* pcm_len) noexcept {
    Clear(pcm, pcm_len);
    if (bitstream == nullptr || bitstream_len == 0 || pcm == nullptr || pcm_len == nullptr) {
        return kBadInput;
    }
    // The rate is checked here because decoding has no CodecSettings to pass through
    // CheckSettings.
    if (sample_rate != 8000 && sample_rate != 16000) return kRefused;
    try {
        int rc = kOk;
        std::unique_ptr<FrameDecoder> decoder = kind.make_decoder(sample_rate, &rc);
        if (decoder == nullptr) return rc == kOk ? kFailed : rc;
        std::vector<int16_t> samples;
        rc = DecodeFramedStream(bitstream, bitstream_len, *decoder, &samples);
        if (rc != kOk) return rc;
        // Bytes are samples times two: one 16000 Hz frame gives 320 samples, or 640 bytes.
        return GiveOut(samples.data(), samples.size() * sizeof(int16_t), pcm, pcm_len);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (...) {
        return kFailed;
    }
}

int BoundaryEncodeStart(const CodecKind& kind, int sample_rate, int mode, int quality,
                        VuCodecStream** stream) noexcept {
    if (stream == nullptr) return kBadInput;
    *stream = nullptr;
    try {
        std::unique_ptr<VuCodecStream> made;
        int rc = StartStream(kind, CodecSettings{sample_rate, mode, quality}, &made);
        if (rc != kOk) return rc;
        *stream = made.release();
        return kOk;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (...) {
        return kFailed;
    }
}

int BoundaryEncodeStream(VuCodecStream* stream, const char* pcm, unsigned int pcm_len,
                         char** bitstream, unsigned int* bitstream_len) noexcept {
    Clear(bitstream, bitstream_len);
    // A null pcm is accepted with a zero length; such a call adds no audio and returns no bytes.
    if (stream == nullptr || (pcm == nullptr && pcm_len > 0) || bitstream == nullptr ||
        bitstream_len == nullptr) {
        return kBadInput;
    }
    try {
        std::string out;
        int rc = stream->stream.Append(pcm, pcm_len, &out);
        if (rc != kOk) return rc;
        return GiveOut(out.data(), out.size(), bitstream, bitstream_len);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (...) {
        return kFailed;
    }
}

int BoundaryEncodeEnd(VuCodecStream* stream, char** bitstream,
                      unsigned int* bitstream_len) noexcept {
    Clear(bitstream, bitstream_len);
    if (stream == nullptr) return kBadInput;
    // The stream is owned from here on, so it is freed on every return below, errors included.
    std::unique_ptr<VuCodecStream> owned(stream);
    if (bitstream == nullptr || bitstream_len == nullptr) return kOk;  // the tail is dropped
    try {
        std::string out;
        int rc = owned->stream.Finish(&out);
        if (rc != kOk) return rc;
        return GiveOut(out.data(), out.size(), bitstream, bitstream_len);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (...) {
        return kFailed;
    }
}

int BoundaryFree(char* buffer) noexcept {
    std::free(buffer);
    return kOk;
}

}  // namespace vucodec
