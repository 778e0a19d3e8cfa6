/*
 * Runs one recognition on two single-channel sessions at once, one local and one cloud, and picks
 * one result. Start splits a "first#second" configuration, requires one local and one cloud part,
 * starts both sessions, each with a worker thread, and publishes the pair under a packed id. Recog
 * feeds audio to both; a call without audio becomes Fetch, which wakes both workers to fetch
 * results and decides by scores and two timeouts, cancelling the channel not chosen. Each data
 * item's mutex guards its result, flags and session; the handler's mutex guards only the record
 * map; result_event lets workers wake a waiting Fetch.
 */
#include "sdk/asr/asr_double_channel_handler.h"

#include <chrono>
#include <cstring>
#include <new>

#include "sdk/asr/asr_sdk.h"
#include "sdk/asr/asr_session.h"
#include "sdk/common/recog_result_copy.h"
#include "sdk/common/config_map.h"
#include "sdk/common/vu_log.h"

namespace kwo {

namespace {

// A steady clock, so only differences between two readings are used.
long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// `value` is left unchanged when the key is missing or not an integer, so the record's defaults
// stand.
void ReadIntOption(const ConfigMap& map, const char* key, int* value) {
    const std::string* text = FindConfigValue(map, key);
    int number = 0;
    if (text != nullptr && ParseConfigInt(*text, &number)) *value = number;
}

enum ChannelKind { kNoKind, kLocalKind, kCloudKind };

// Checks one part of a double-channel configuration and tells its kind.
int ChannelKindOf(const std::string& part, ChannelKind* kind) {
    // Checked in order: parseable, realtime set, capkey present, capkey containing ".local." or
    // ".cloud."; a capkey containing both counts as local.
    ConfigMap map;
    if (!ParseConfig(part.c_str(), &map)) return KWO_ERR_CONFIG_INVALID;
    if (!ConfigIsYes(map, "realtime")) return KWO_ERR_NOT_SUPPORTED;
    const std::string* capkey = FindConfigValue(map, "capkey");
    if (capkey == nullptr) return KWO_ERR_CAPKEY_MISSING;
    if (capkey->find(".local.") != std::string::npos) {
        *kind = kLocalKind;
    } else if (capkey->find(".cloud.") != std::string::npos) {
        *kind = kCloudKind;
    } else {
        return KWO_ERR_CONFIG_INVALID;
    }
    return KWO_SUCCESS;
}

// Moves a stored result to the caller (the caller's record is empty).
void MoveResult(AsrRecogResult* from, AsrRecogResult* to) {
    *to = *from;
    // Clearing the source hands the items to the caller, so freeing the stored result later frees
    // nothing.
    from->items = nullptr;
    from->count = 0;
}

bool HasScoreAtLeast(const AsrDoubleChannelHandlerDataItem& item, long long minimum) {
    // Only the top item's score counts; with a minimum of 1, any positive score of a ready result
    // passes.
    return item.ready && item.result.count > 0 && item.result.items != nullptr &&
           static_cast<long long>(item.result.items[0].score) >= minimum;
}

}  // namespace

int AsrDoubleChannelHandlerDataItem::StartChannel() {
    KWO_LOG(kLogTrace, "[%s][%s] Channel Start Session, Config:%s", kTagCommon,
            "AsrDoubleChannelHandlerDataItem::Start", config.c_str());
    int id = -1;
    int rc = core->StartSessionSingleChannel(config.c_str(), &id);
    if (rc != 0) return rc;
    {
        std::lock_guard<std::mutex> lock(mutex);
        session_id = id;
        session = core->FindSession(id);  // nobody else knows the id yet
    }
    // Started after the session is stored, so the thread's first fetch finds it.
    thread = std::thread(&AsrDoubleChannelHandlerDataItem::TaskThreadFunc, this);
    return KWO_SUCCESS;
}

std::shared_ptr<AsrSession> AsrDoubleChannelHandlerDataItem::Session() {
    std::lock_guard<std::mutex> lock(mutex);
    return session;
}

void AsrDoubleChannelHandlerDataItem::TaskThreadFunc() {
    while (true) {
        // Each wake fetches once; a 100 ms timeout only checks `stop`.
        bool woke = wake.Wait(100);
        uint64_t my_generation = 0;
        std::shared_ptr<AsrSession> channel;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stop) return;
            if (!woke) continue;
            // The generation is noted so a Fetch started during this fetch can make its result be
            // discarded.
            my_generation = generation;
            FreeRecogResultItems(&result);
            ready = false;
            channel = session;
        }
        AsrRecogResult fetched{nullptr, 0};
        // A call without audio asks the engine for its result; it runs outside the lock so Cancel
        // and StopChannel are not held up.
        int rc = core->RecogSingleChannel(channel, nullptr, 0, nullptr, nullptr, &fetched);
        // The thread drops its reference before waiting again, so it does not keep a stopped
        // session alive.
        channel.reset();
        std::lock_guard<std::mutex> lock(mutex);
        if (my_generation != generation) {
            FreeRecogResultItems(&fetched);  // a newer fetch is under way
            continue;
        }
        result = fetched;
        result_code = rc;
        ready = true;
        // `waiting` is armed by Fetch and cleared after one signal, so each Fetch is woken once by
        // this item.
        if (waiting != nullptr) {
            waiting->Set();
            waiting = nullptr;
        }
    }
}

void AsrDoubleChannelHandlerDataItem::Cancel() {
    // The engine is cancelled outside the lock, then any stored result is discarded.
    if (std::shared_ptr<AsrSession> channel = Session()) core->TaskCancelSingleChannel(channel);
    std::lock_guard<std::mutex> lock(mutex);
    FreeRecogResultItems(&result);
    ready = false;
}

void AsrDoubleChannelHandlerDataItem::StopChannel() {
    int id = -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Makes the worker return at its next wake and makes a waiting Fetch return
        // KWO_ERR_SESSION_INVALID.
        stop = true;
        waiting = nullptr;
        id = session_id;
        session_id = -1;
        // Later calls find no session; calls already holding it are waited for by the stop.
        session.reset();
    }
    // Woken now so the worker sees `stop` at once rather than within 100 ms.
    wake.Set();
    if (owner != nullptr) owner->result_event.Set();  // a fetch under way gives up
    // Stopped before the thread is joined: the stop cancels the thread's fetch, so the
    // join does not wait for a slow engine.
    if (id >= 0) core->StopSessionSingleChannel(id);
    // Not joinable when the thread never started, so an unstarted item can be stopped.
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> lock(mutex);
    FreeRecogResultItems(&result);
}

AsrDoubleChannelHandler::~AsrDoubleChannelHandler() {
    std::map<int, std::shared_ptr<AsrDoubleChannelRecord>> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The map is taken out under the lock and the channels stopped outside it, as StopChannel
        // joins threads.
        left.swap(records_);
    }
    for (auto& [id, record] : left) {
        record->local.StopChannel();
        record->cloud.StopChannel();
    }
}

int AsrDoubleChannelHandler::Start(const char* config, int* id) {
    constexpr const char* kMethod = "AsrDoubleChannelHandler::Start";
    std::string text(config);
    // Without '#', find returns npos, npos + 1 wraps to 0 and both parts are the whole text; both
    // then have one kind and Start returns KWO_ERR_CONFIG_INVALID.
    size_t hash = text.find('#');
    std::string first = text.substr(0, hash);
    std::string second = text.substr(hash + 1);
    ChannelKind first_kind = kNoKind, second_kind = kNoKind;
    int rc = ChannelKindOf(first, &first_kind);
    if (rc == 0) rc = ChannelKindOf(second, &second_kind);
    if (rc != 0) return rc;
    if (first_kind == second_kind) return KWO_ERR_CONFIG_INVALID;

    std::shared_ptr<AsrDoubleChannelRecord> record(new (std::nothrow) AsrDoubleChannelRecord);
    if (!record) return KWO_ERR_NO_MEMORY;
    ConfigMap first_map;
    // The four options are read only from the first part, whichever kind it is.
    ParseConfig(first.c_str(), &first_map);
    ReadIntOption(first_map, "minScoreHigh", &record->min_score_high);
    ReadIntOption(first_map, "minScoreLow", &record->min_score_low);
    ReadIntOption(first_map, "timeoutFirst", &record->timeout_first);
    ReadIntOption(first_map, "timeoutSecond", &record->timeout_second);
    // Core and owner are set before either thread starts.
    for (AsrDoubleChannelHandlerDataItem* item : {&record->local, &record->cloud}) {
        item->core = core_;
        item->owner = record.get();
    }
    record->local.config = first_kind == kLocalKind ? first : second;
    record->cloud.config = first_kind == kLocalKind ? second : first;
    for (AsrDoubleChannelHandlerDataItem* item : {&record->local, &record->cloud}) {
        KWO_LOG(kLogTrace, "[%s][%s] Channel Config:%s", kTagCommon, kMethod,
                item->config.c_str());
    }
    rc = record->local.StartChannel();
    // If the cloud channel fails, the already started local channel is stopped and the record is
    // dropped unpublished.
    if (rc != 0) return rc;
    rc = record->cloud.StartChannel();
    if (rc != 0) {
        record->local.StopChannel();
        return rc;
    }

    std::lock_guard<std::mutex> lock(mutex_);
    int candidate = 0;
    // Read by this thread alone until the record is published below.
    const int local_id = record->local.session_id;
    const int cloud_id = record->cloud.session_id;
    do {
        // The counter cycles 1 to 4096; counter 5 with local id 2 and cloud id 3 gives 5*65536 +
        // 2*256 + 3 = 328195. A taken id moves on to the next counter value.
        counter_ = counter_ >= 4096 ? 1 : counter_ + 1;
        candidate = counter_ * 65536 + local_id * 256 + cloud_id;
    } while (records_.count(candidate) != 0);
    records_[candidate] = record;
    *id = candidate;
    return KWO_SUCCESS;
}

std::shared_ptr<AsrDoubleChannelRecord> AsrDoubleChannelHandler::Find(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = records_.find(id);
    // A shared pointer, so a record stays alive for a caller even when Stop removes it meanwhile.
    return found == records_.end() ? nullptr : found->second;
}

int AsrDoubleChannelHandler::Recog(int id, const void* voice, uint32_t length,
                                   const char* config, AsrRecogResult* result) {
    constexpr const char* kMethod = "AsrDoubleChannelHandler::Recog";
    std::shared_ptr<AsrDoubleChannelRecord> record = Find(id);
    if (!record) return KWO_ERR_SESSION_INVALID;
    if (voice == nullptr || length == 0) return Fetch(*record, result);

    std::string local_config, cloud_config;
    const char* local_part = nullptr;
    const char* cloud_part = nullptr;
    // With '#' each channel gets its own part; without it both get the whole text; with no config
    // both get null.
    if (config != nullptr) {
        const char* hash = std::strchr(config, '#');
        local_config = hash ? std::string(config, hash) : std::string(config);
        cloud_config = hash ? std::string(hash + 1) : std::string(config);
        local_part = local_config.c_str();
        cloud_part = cloud_config.c_str();
    }
    AsrRecogResult unused{nullptr, 0};
    int local_rc = core_->RecogSingleChannel(record->local.Session(), voice, length, local_part,
                                             nullptr, &unused);
    // Intermediate results of feeding audio are discarded.
    FreeRecogResultItems(&unused);
    if (local_rc != 0 && local_rc != KWO_PROGRESS_CONTINUE &&
        local_rc != KWO_PROGRESS_END_OF_SPEECH) {
        KWO_LOG(kLogWarning, "[%s][%s] Local Recog Failed:%d", kTagCommon, kMethod, local_rc);
    }
    int cloud_rc = core_->RecogSingleChannel(record->cloud.Session(), voice, length, cloud_part,
                                             nullptr, &unused);
    FreeRecogResultItems(&unused);
    if (cloud_rc != 0 && cloud_rc != KWO_PROGRESS_CONTINUE &&
        cloud_rc != KWO_PROGRESS_END_OF_SPEECH) {
        KWO_LOG(kLogWarning, "[%s][%s] Cloud Recog Failed:%d", kTagCommon, kMethod, cloud_rc);
    }
    // Only the local code is returned; a cloud failure is just logged.
    return local_rc;
}

int AsrDoubleChannelHandler::Fetch(AsrDoubleChannelRecord& record, AsrRecogResult* result) {
    constexpr const char* kMethod = "AsrDoubleChannelHandler::Recog";
    AsrDoubleChannelHandlerDataItem& local = record.local;
    AsrDoubleChannelHandlerDataItem& cloud = record.cloud;
    // Reset before arming so a signal left from an earlier Fetch cannot end the first wait early.
    record.result_event.Reset();
    for (AsrDoubleChannelHandlerDataItem* item : {&local, &cloud}) {
        std::lock_guard<std::mutex> lock(item->mutex);
        // A new generation makes a fetch still under way discard its result; `waiting` tells the
        // worker whom to signal.
        ++item->generation;
        FreeRecogResultItems(&item->result);
        item->ready = false;
        item->waiting = &record.result_event;
    }
    local.wake.Set();
    cloud.wake.Set();
    KWO_LOG(kLogTrace, "[%s][%s] Waiting for result...", kTagCommon, kMethod);
    const long long start = NowMs();
    int rc = KWO_SUCCESS;

    while (true) {
        long long used = NowMs() - start;
        KWO_LOG(kLogTrace, "[%s][%s] Waiting for result handle, usedTime:%ld", kTagCommon,
                kMethod, static_cast<long>(used));
        // Both locks in a fixed order (local, then cloud) so the decision sees one state.
        std::unique_lock<std::mutex> local_lock(local.mutex);
        std::unique_lock<std::mutex> cloud_lock(cloud.mutex);
        int cancel = 0;  // 1 cancel cloud, 2 cancel local, 3 cancel both
        bool finished = true;
        // Tried in order: local at least min_score_high wins at once; after timeout_first or once
        // local is ready, any positive cloud score wins; after timeout_second or with both ready,
        // a ready local is taken only at min_score_low or above, else nothing; otherwise wait.
        // E.g. local ready with 45 below a high mark of 60 and cloud not ready: Fetch waits for
        // cloud or timeout_second.
        if (local.stop || cloud.stop) {
            // Stopped from another thread meanwhile: no result will come.
            rc = KWO_ERR_SESSION_INVALID;
        } else if (HasScoreAtLeast(local, record.min_score_high)) {
            KWO_LOG(kLogInfo, "[%s][%s] resScore:%d, usedTime:%d Local", kTagCommon, kMethod,
                    static_cast<int>(local.result.items[0].score), static_cast<int>(used));
            MoveResult(&local.result, result);
            cancel = 1;
        } else if ((used >= record.timeout_first || local.ready) && HasScoreAtLeast(cloud, 1)) {
            KWO_LOG(kLogInfo, "[%s][%s] resScore:%d, usedTime:%d Cloud", kTagCommon, kMethod,
                    static_cast<int>(cloud.result.items[0].score), static_cast<int>(used));
            MoveResult(&cloud.result, result);
            cancel = 2;
        } else if (used >= record.timeout_second || (local.ready && cloud.ready)) {
            if (local.ready) {
                if (HasScoreAtLeast(local, record.min_score_low)) {
                    KWO_LOG(kLogInfo, "[%s][%s] resScore:%d, usedTime:%d TimeOut", kTagCommon,
                            kMethod, static_cast<int>(local.result.items[0].score),
                            static_cast<int>(used));
                    MoveResult(&local.result, result);
                }
                // A ready local below min_score_low leaves the caller's result empty while rc
                // stays KWO_SUCCESS.
                cancel = 1;
            } else {
                KWO_LOG(kLogInfo, "[%s][%s] Out Time, Reject Recog", kTagCommon, kMethod);
                cancel = 3;
            }
        } else {
            finished = false;
        }
        if (finished) {
            // Disarmed under both locks, so no worker signals the event after the decision.
            local.waiting = nullptr;
            cloud.waiting = nullptr;
        }
        cloud_lock.unlock();
        local_lock.unlock();
        if (finished) {
            // Cancel takes the item's mutex, so it runs only after both locks are released.
            if (cancel & 1) cloud.Cancel();
            if (cancel & 2) local.Cancel();
            break;
        }
        // Waits until the next timeout: with timeout_first 500 and 120 ms used, 380 ms; a worker's
        // signal ends the wait sooner.
        long long wait = used < record.timeout_first ? record.timeout_first - used
                                                     : record.timeout_second - used;
        record.result_event.Wait(static_cast<int>(wait > 0 ? wait : 0));
    }
    // Frees whatever the unchosen channel stored meanwhile.
    for (AsrDoubleChannelHandlerDataItem* item : {&local, &cloud}) {
        std::lock_guard<std::mutex> lock(item->mutex);
        FreeRecogResultItems(&item->result);
    }
    return rc;
}

int AsrDoubleChannelHandler::Cancel(int id) {
    std::shared_ptr<AsrDoubleChannelRecord> record = Find(id);
    if (!record) return KWO_ERR_SESSION_INVALID;
    // Both channels' work is cancelled, but the record stays usable.
    record->local.Cancel();
    record->cloud.Cancel();
    return KWO_SUCCESS;
}

int AsrDoubleChannelHandler::Stop(int id) {
    std::shared_ptr<AsrDoubleChannelRecord> record;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = records_.find(id);
        if (found == records_.end()) return KWO_ERR_SESSION_INVALID;
        record = found->second;
        // Erased before stopping, so no later Find reaches it; the stops run outside the lock as
        // they join threads.
        records_.erase(found);
    }
    record->local.StopChannel();
    record->cloud.StopChannel();
    return KWO_SUCCESS;
}

}  // namespace kwo
