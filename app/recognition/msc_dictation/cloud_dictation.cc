/*
 * Runs the msc dictation controller on a login thread of its own, started once and ended by the
 * destructor.
 */
#include "app/recognition/msc_dictation/cloud_dictation.h"

#include <glog/logging.h>

#include <system_error>

namespace parlomo {

CloudDictation::CloudDictation(ResultOperations& results, KeyUpReport key_up_report, MscCalls& msc,
                               WaveInSystem& wave_in)
    : controller_(msc, wave_in, results, std::move(key_up_report)) {}

CloudDictation::~CloudDictation() {
    // With no thread started there is nothing to wait for; otherwise the quit command lets the
    // controller's loop end before the join.
    if (!login_thread_.joinable()) return;
    controller_.SetCommand('q');
    login_thread_.join();
}

bool CloudDictation::Start(const int* language_index) {
    if (login_thread_.joinable()) return true;
    const int* index = nullptr;
    if (language_index != nullptr) {
        language_index_ = *language_index;
        // The thread gets this member's address, not the caller's variable, so later changes by
        // the caller are not seen.
        index = &language_index_;
    }
    try {
        login_thread_ = std::thread([this, index] { controller_.RunLoginThread(index); });
    } catch (const std::system_error& e) {
        LOG(WARNING) << "cannot start the msc login thread: " << e.what();
        return false;
    }
    return true;
}

}  // namespace parlomo
