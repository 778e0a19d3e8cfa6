/*
 * Keeps one capture stream open between recordings. Begin reopens the stream only when it is
 * closed, filled or stopped, then attaches the sink through the gate. End detaches the sink and
 * either closes the stream at once or sets close_at_ for the closer thread, which waits on
 * changed_ and closes the stream once that time passes. All state is guarded by mutex_, and
 * CloseStream expects the lock to be held. The destructor sets quitting_ and closes the stream
 * before joining the closer thread.
 */
#include "outside/speech_service/warm_capture.h"

#include <glog/logging.h>

namespace speech {

// closer_ is declared last, so its thread starts only after the mutex, condition variable and
// flags it reads are built.
WarmCapture::WarmCapture(std::unique_ptr<CaptureStream> stream, std::chrono::milliseconds keep_open)
    : stream_(std::move(stream)), keep_open_(keep_open), closer_(&WarmCapture::CloseWhenUnused, this) {}

WarmCapture::~WarmCapture() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        gate_.Detach();
        recording_ = false;
        CloseStream("shutting down");
    }
    // Notified after the lock is released, so the closer thread wakes, sees quitting_ and returns,
    // which lets join finish.
    changed_.notify_all();
    closer_.join();
}

bool WarmCapture::Begin(RecordingBuffer* sink, std::string* error) {
    std::lock_guard lock(mutex_);
    // A Begin with no End before it first detaches the earlier sink, so samples never go to two
    // buffers.
    gate_.Detach();
    recording_ = false;
    close_at_.reset();
    // A recording that filled up has stopped the stream, so it is closed here and opened afresh
    // below.
    const bool filled = gate_.TakeFilled();
    if (open_ && (filled || !stream_->Running())) CloseStream("it had stopped by itself");
    if (!open_) {
        const auto asked = Clock::now();
        int rate = stream_->Open(&gate_, error);
        // On failure open_ stays false, error carries Open's cause, and the sink is neither reset
        // nor attached.
        if (rate <= 0) return false;
        open_ = true;
        rate_ = rate;
        ++opened_;
        LOG(INFO) << "opened " << stream_->Describe() << " at " << rate << " Hz in "
                  << std::chrono::duration<double, std::milli>(Clock::now() - asked).count() << " ms";
    } else {
        VLOG(1) << "recording from " << stream_->Describe() << ", kept open since the last recording";
    }
    // No delivery reaches the sink before Attach, so resetting it here races with nothing.
    sink->Reset(rate_);
    gate_.Attach(sink);
    recording_ = true;
    return true;
}

void WarmCapture::End() {
    {
        std::lock_guard lock(mutex_);
        gate_.Detach();
        // A second End, or an End after a failed Begin, stops here.
        if (!recording_) return;
        recording_ = false;
        const bool filled = gate_.TakeFilled();
        if (!open_) return;
        // Checked in order: a keep-open of zero or less closes first, then a filled recording,
        // then a stream that stopped by itself; only a running, unfilled stream is kept open.
        if (keep_open_.count() <= 0) {
            CloseStream("nothing keeps it open");
            return;
        }
        if (filled) {
            CloseStream("the recording filled up, which stops it");
            return;
        }
        if (!stream_->Running()) {
            CloseStream("it had stopped by itself");
            return;
        }
        // With keep_open 5000 ms, an End at time T lets the closer thread close the stream at T+5
        // s, unless a Begin resets close_at_ first.
        close_at_ = Clock::now() + keep_open_;
    }
    changed_.notify_all();
}

void WarmCapture::CloseWhenUnused() {
    std::unique_lock lock(mutex_);
    while (!quitting_) {
        if (!close_at_) {
            // With nothing scheduled it waits without a deadline until End or the destructor
            // notifies.
            changed_.wait(lock);
            continue;
        }
        const Clock::time_point deadline = *close_at_;
        if (Clock::now() < deadline) {
            changed_.wait_until(lock, deadline);
            continue;  // a Begin may have taken the stream meanwhile, or a later End moved the time
        }
        // CloseStream resets close_at_, so the next pass goes back to the untimed wait.
        CloseStream("unused for its keep-open time");
    }
}

void WarmCapture::CloseStream(const char* why) {
    close_at_.reset();
    if (!open_) return;
    stream_->Close();
    open_ = false;
    LOG(INFO) << "closed " << stream_->Describe() << ": " << why << " (" << gate_.dropped_samples()
              << " samples dropped while no recording ran, since the start)";
}

std::string WarmCapture::Describe() const {
    const auto ms = keep_open_.count();
    if (ms <= 0) return stream_->Describe();
    // 5000 ms reads as "5 s", 1500 ms as "1500 ms".
    const std::string time = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return stream_->Describe() + ", kept open " + time + " after each recording";
}

int WarmCapture::streams_opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

bool WarmCapture::stream_open() const {
    std::lock_guard lock(mutex_);
    return open_;
}

}  // namespace speech
