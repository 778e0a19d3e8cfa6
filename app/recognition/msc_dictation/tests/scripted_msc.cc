/*
 * A fake of the msc calls for tests. Every call takes mutex_ and appends its line to calls_
 * through Add, which wakes WaitFor. SessionBegin opens a numbered session. AudioWrite and
 * GetResult take their replies from the queues the test filled beforehand. SessionEnd clears the
 * open session, and any write, fetch or end naming another id counts as stray. The test reads
 * calls() or waits from its own thread.
 */
#include "app/recognition/msc_dictation/tests/scripted_msc.h"

namespace parlomo::testing {

void ScriptedMsc::QueueWrite(WriteReply reply) {
    std::lock_guard lock(mutex_);
    writes_.push_back(reply);
}

void ScriptedMsc::SetLastWrite(WriteReply reply) {
    std::lock_guard lock(mutex_);
    last_write_ = reply;
}

void ScriptedMsc::QueueFetch(FetchReply reply) {
    std::lock_guard lock(mutex_);
    fetches_.push_back(std::move(reply));
}

// The caller holds mutex_, so a WaitFor predicate cannot run between the push and the notify.
void ScriptedMsc::Add(std::string call) {
    calls_.push_back(std::move(call));
    changed_.notify_all();
}

int ScriptedMsc::Login(const char*, const char*, const char* params) {
    std::lock_guard lock(mutex_);
    Add(std::string("login ") + (params ? params : "(null)"));
    return login_result;
}

const char* ScriptedMsc::SessionBegin(const char*, const char* params, int* error_code) {
    std::lock_guard lock(mutex_);
    Add(std::string("begin ") + (params ? params : "(null)"));
    *error_code = begin_error;
    // A failed begin leaves session_ as it was and does not advance the session count.
    if (begin_error != MSC_SUCCESS) return nullptr;
    // Only successful begins count, so they get "session-1", "session-2" and so on over the
    // object's life.
    session_ = "session-" + std::to_string(++sessions_);
    return session_.c_str();
}

int ScriptedMsc::AudioWrite(const char* session_id, const void*, unsigned int length, int audio_status,
                            int* endpoint_status, int* recog_status) {
    std::lock_guard lock(mutex_);
    // A null id counts as stray without being compared; otherwise std::string compares the text.
    if (session_id == nullptr || session_ != session_id) ++stray_;
    Add("write " + std::to_string(length) + " " + std::to_string(audio_status));
    WriteReply reply;
    // The last write always gets last_write_ and leaves the queue alone, so unused queued replies
    // carry over to the next session.
    if (audio_status == MSC_AUDIO_SAMPLE_LAST) {
        reply = last_write_;
    } else if (!writes_.empty()) {
        reply = writes_.front();
        writes_.pop_front();
    }
    *endpoint_status = reply.endpoint_status;
    *recog_status = reply.recog_status;
    return reply.rc;
}

const char* ScriptedMsc::GetResult(const char* session_id, int* recog_status, int, int* error_code) {
    std::lock_guard lock(mutex_);
    if (session_id == nullptr || session_ != session_id) ++stray_;
    Add("fetch");
    FetchReply reply;
    if (!fetches_.empty()) {
        reply = fetches_.front();
        fetches_.pop_front();
    }
    *recog_status = reply.recog_status;
    *error_code = reply.error;
    // A reply without text leaves result_ holding the earlier text.
    if (!reply.text) return nullptr;
    result_ = *reply.text;
    return result_.c_str();
}

int ScriptedMsc::SessionEnd(const char* session_id, const char* hints) {
    std::lock_guard lock(mutex_);
    if (session_id == nullptr || session_ != session_id) ++stray_;
    Add(std::string("end ") + (hints ? hints : "(null)"));
    // From here on, writes and fetches naming the ended session are counted as stray.
    session_.clear();
    return MSC_SUCCESS;
}

std::vector<std::string> ScriptedMsc::calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool ScriptedMsc::WaitFor(const std::string& call) {
    std::unique_lock lock(mutex_);
    // The predicate also sees calls made before WaitFor, so these match at once; it returns false
    // after 30 s without a match.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
        for (const std::string& c : calls_)
            if (c == call) return true;
        return false;
    });
}

int ScriptedMsc::stray_calls() {
    std::lock_guard lock(mutex_);
    return stray_;
}

}  // namespace parlomo::testing
