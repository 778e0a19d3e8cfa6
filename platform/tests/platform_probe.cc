// A small program for the platform tests that need a second, real process:
//   platform_probe paths               prints ProgramFolder() and SettingsPath()
//   platform_probe lock NAME [HOLD_MS] tries the instance lock NAME and prints the outcome;
//                                      holds it HOLD_MS (default 0) when acquired
//   platform_probe log TEXT            sets up logging, logs TEXT at info level, flushes
//   platform_probe write-loop FILE     rewrites FILE through the profile store until killed
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glog/logging.h>
#include <string>
#include <thread>

#include "platform/instance_lock.h"
#include "platform/logging.h"
#include "platform/posix/file_profile_store.h"
#include "platform/program_paths.h"

using namespace parlomo;

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "paths") {
        std::printf("%s\n%s\n", ProgramFolder().c_str(), SettingsPath().c_str());
        return 0;
    }
    if (command == "lock" && argc > 2) {
        auto lock = MakeInstanceLock();
        SysStatus cause;
        InstanceLockResult result = lock->Acquire(argv[2], &cause);
        const char* text = result == InstanceLockResult::Acquired         ? "acquired"
                           : result == InstanceLockResult::AlreadyRunning ? "already running"
                                                                           : "failed";
        std::printf("%s%s%s\n", text, cause.ok ? "" : ": ", cause.message.c_str());
        std::fflush(stdout);
        if (result == InstanceLockResult::Acquired && argc > 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
        return result == InstanceLockResult::Acquired ? 0 : 1;
    }
    if (command == "log" && argc > 2) {
        SysStatus status = SetUpLogging(argv[0]);
        LOG(INFO) << argv[2];
        FlushLogs();
        std::printf("%s\n", status.ok ? "ok" : status.message.c_str());
        return status.ok ? 0 : 1;
    }
    if (command == "write-loop" && argc > 2) {
        FileProfileStore store;
        for (char16_t round = 0;; ++round) {
            // A whole version is 200000 times one letter, then "END".
            char16_t letter = u'a' + round % 26;
            store.Write(argv[2], u"data", u"body", std::u16string(200000, letter) + u"END");
        }
    }
    std::fprintf(stderr, "usage: platform_probe paths | lock NAME [HOLD_MS] | log TEXT | write-loop FILE\n");
    return 2;
}
