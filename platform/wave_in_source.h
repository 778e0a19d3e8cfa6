#pragma once
// What feeds a queued sound-input device: a capture stream, or a file played at the pace
// of one. The source writes into the device's sink from a thread of its own; the device
// drives it with the calls below.
#include <cstddef>

namespace parlomo {

// The device side, as a source sees it.
class WaveInSink {
public:
    // From the source's thread: copies audio into the queued buffers. Never blocks.
    virtual void Write(const char* bytes, std::size_t count) noexcept = 0;
    // Buffers queued and not yet given back.
    virtual std::size_t Queued() const noexcept = 0;
    // From the source's thread, holding none of its own locks: the source has nothing
    // more to play. The device gives back its buffers and reports kClose.
    virtual void SourceEnded() noexcept = 0;

protected:
    ~WaveInSink() = default;
};

// Calls come from the device one at a time, under its lock, except Shut.
class WaveInSource {
public:
    virtual ~WaveInSource() = default;

    // Begins (or resumes) writing; a WaveInResult.
    virtual int Start() noexcept = 0;
    // Returns once no Write runs and none will until the next Start.
    virtual void Pause() noexcept = 0;
    // A buffer was queued.
    virtual void BufferQueued() noexcept {}
    // Ends the source for good, after a Pause; called without the device's lock, since a
    // source that is just ending takes it (SourceEnded).
    virtual void Shut() noexcept = 0;
};

}  // namespace parlomo
