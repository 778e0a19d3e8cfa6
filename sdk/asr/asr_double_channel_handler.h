#pragma once
// Double-channel sessions: a local and a cloud session fed the same audio, each fetching
// its result on its own task thread; the better result wins by score and time.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sdk/common/vu_event.h"
#include "sdk/include/kwo_asr.h"

namespace kwo {

class AsrSdk;
class AsrSession;
struct AsrDoubleChannelRecord;

// Calls on a channel go to the session object found at its start, never again by slot
// number: once the channel is stopped its slot may serve another caller's session.
struct AsrDoubleChannelHandlerDataItem {
    std::mutex mutex;
    CVuEvent wake;
    AsrSdk* core = nullptr;
    AsrDoubleChannelRecord* owner = nullptr;
    std::string config;
    int session_id = -1;            // set at start; guarded by mutex afterwards
    std::shared_ptr<AsrSession> session;  // null once stopped; guarded by mutex
    bool stop = false;              // guarded by mutex
    std::thread thread;
    CVuEvent* waiting = nullptr;    // signalled when a result is stored; guarded by mutex
    AsrRecogResult result{nullptr, 0};
    int result_code = 0;
    bool ready = false;
    // Which fetch the thread works for; a result of an older fetch is dropped.
    uint64_t generation = 0;

    int StartChannel();
    void TaskThreadFunc();
    // The channel's session, null once it is stopped.
    std::shared_ptr<AsrSession> Session();
    // Cancels the channel's task and frees its stored result.
    void Cancel();
    // Stops the channel session (which cancels a fetch under way), ends the thread and
    // frees the stored result.
    void StopChannel();
};

struct AsrDoubleChannelRecord {
    CVuEvent result_event;
    int min_score_high = 60;
    int min_score_low = 30;
    int timeout_first = 2000;
    int timeout_second = 6000;
    AsrDoubleChannelHandlerDataItem local;
    AsrDoubleChannelHandlerDataItem cloud;
};

class AsrDoubleChannelHandler {
public:
    explicit AsrDoubleChannelHandler(AsrSdk* core) : core_(core) {}
    ~AsrDoubleChannelHandler();

    static bool IsDoubleChannelId(int id) { return id >= 65536; }

    int Start(const char* config, int* id);
    int Recog(int id, const void* voice, uint32_t length, const char* config,
              AsrRecogResult* result);
    int Stop(int id);
    int Cancel(int id);

private:
    std::shared_ptr<AsrDoubleChannelRecord> Find(int id);
    int Fetch(AsrDoubleChannelRecord& record, AsrRecogResult* result);

    AsrSdk* core_;
    std::mutex mutex_;
    std::map<int, std::shared_ptr<AsrDoubleChannelRecord>> records_;
    int counter_ = 0;
};

}  // namespace kwo
