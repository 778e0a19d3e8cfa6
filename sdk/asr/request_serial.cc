/*
 * Hands out request serial numbers from one counter shared by the whole process, taking a lock for
 * each call and returning 0 after 59999.
 */
#include "sdk/asr/request_serial.h"

#include <mutex>

namespace kwo {

int NextRequestSerialNumber() {
    static std::mutex mutex;
    static int counter = 0;
    std::lock_guard<std::mutex> lock(mutex);
    ++counter;
    if (counter > 59999) counter = 0;
    return counter;
}

}  // namespace kwo
