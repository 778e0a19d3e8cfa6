#pragma once
// Sound-card input with the buffer discipline of a waveform-input driver: the caller lends
// the device buffers, the device fills them in the order they were added and gives each
// one back through the listener, and the caller adds it again to keep recording. Two
// backends sit behind it: the system's capture devices (PortAudio) and a device that plays
// a WAVE file at the pace of a real one, for tests and demonstrations.
//
// Threads: every device method may be called from any thread. The listener runs on a
// thread of the device's own, one message at a time and in order; from there it may call
// Prepare, Unprepare and AddBuffer, but not Start, Stop, Reset or Close (they wait for
// that thread). The capture callback of the backend never runs the listener itself.
#include <cstdint>
#include <memory>
#include <string>

namespace parlomo {

// Results, numbered as the waveform-input drivers number them so that callers can pass a
// failure on as "-n".
enum WaveInResult : int {
    kWaveInOk = 0,
    kWaveInError = 1,           // unspecified failure of the backend
    kWaveInBadDeviceId = 2,     // no device with that id
    kWaveInAllocated = 4,       // the device is in use
    kWaveInInvalidHandle = 5,   // the device has ended (see WaveInMessage::kClose)
    kWaveInNoDriver = 6,        // the sound system could not be started
    kWaveInNoMemory = 7,
    kWaveInInvalidParam = 11,   // null buffer, zero length
    kWaveInBadFormat = 32,      // the device cannot record this format
    kWaveInStillPlaying = 33,   // buffers are still queued
    kWaveInUnprepared = 34,     // the buffer was not prepared
};

// The system's default input device.
constexpr int kWaveMapper = -1;

// Linear PCM, interleaved, little-endian.
struct WaveFormat {
    std::uint32_t samples_per_sec = 16000;
    std::uint16_t channels = 1;
    std::uint16_t bits_per_sample = 16;
};

// Flags of a WaveBuffer, kept by the device.
constexpr std::uint32_t kWaveBufferDone = 0x01;      // filled (or given back) by the device
constexpr std::uint32_t kWaveBufferPrepared = 0x02;  // between Prepare and Unprepare
constexpr std::uint32_t kWaveBufferInQueue = 0x10;   // between AddBuffer and its return

// A buffer lent to the device. The caller owns the memory; it must stay valid while the
// buffer is prepared.
struct WaveBuffer {
    char* data = nullptr;
    std::uint32_t length = 0;          // bytes the device may fill
    std::uint32_t bytes_recorded = 0;  // set by the device before giving the buffer back
    std::uintptr_t user = 0;           // the caller's own; the device never touches it
    // kWaveBuffer* bits. The device changes them from its own threads while the buffer is
    // lent, so read and change them only through WaveBufferFlags and ChangeWaveBufferFlags
    // (wave_in_buffer_flags.h), never plainly.
    std::uint32_t flags = 0;
};

enum class WaveInMessage {
    kOpen,   // once, when Open succeeded (buffer: null)
    kData,   // a buffer given back, full or cut short by Stop, Reset or the end of the source
    kClose,  // once, when the device closed or its source ended (buffer: null)
};

class WaveInListener {
public:
    virtual ~WaveInListener() = default;
    virtual void OnWaveIn(WaveInMessage message, WaveBuffer* buffer) = 0;
};

// An open device. Destroying it closes it as Close does, after giving back every queued
// buffer as Reset does.
class WaveInDevice {
public:
    virtual ~WaveInDevice() = default;

    // Marks the buffer prepared; kWaveInInvalidParam for a null buffer or data or a length
    // of 0. Unprepare gives kWaveInStillPlaying while the buffer is queued.
    virtual int Prepare(WaveBuffer* buffer) = 0;
    virtual int Unprepare(WaveBuffer* buffer) = 0;

    // Queues a prepared buffer (kWaveInUnprepared otherwise); it is filled once the device
    // is started. kWaveInInvalidHandle once the source has ended.
    virtual int AddBuffer(WaveBuffer* buffer) = 0;

    // Starts or resumes recording into the queued buffers. Audio that arrives while no
    // buffer is queued is lost, as with a real device.
    virtual int Start() = 0;

    // Pauses recording; the buffer being filled is given back with what it holds, the
    // others stay queued.
    virtual int Stop() = 0;

    // Stops recording and gives back every queued buffer (the one being filled with what it
    // holds, the others empty). The buffers come back through the listener, possibly after
    // Reset returned.
    virtual int Reset() = 0;

    // kWaveInStillPlaying while buffers are queued. Otherwise waits until every buffer
    // given back has reached the listener, reports kClose and ends the listener's thread;
    // the device accepts nothing more afterwards. Once the source has ended (kClose already
    // reported) it only returns kWaveInOk.
    virtual int Close() = 0;
};

// The input devices of the machine.
class WaveInSystem {
public:
    virtual ~WaveInSystem() = default;

    // Number of input devices; ids run from 0 to the count minus one.
    virtual std::uint32_t DeviceCount() = 0;

    // Opens `device_id` (or kWaveMapper) for `format`. On success `*device` holds the open
    // device and the listener has been (or is about to be) told kOpen. The listener must
    // outlive the device.
    virtual int Open(int device_id, const WaveFormat& format, WaveInListener* listener,
                     std::unique_ptr<WaveInDevice>* device) = 0;

    // The cause of the last failed Open in words, for the caller's log; empty when none.
    virtual std::string LastError() const = 0;
};

// The machine's capture devices through PortAudio; or, when the environment variable named
// `wav_variable` holds a path, one device (id 0) that plays that WAVE file in real time,
// converted to the format asked for, and at its end gives back its buffers and reports
// kClose like a device that went away. A file that cannot be read makes Open fail with
// kWaveInNoDriver. Nothing here logs: the cause of the last failure is in LastError.
std::unique_ptr<WaveInSystem> MakeWaveInSystem(const char* wav_variable);

}  // namespace parlomo
