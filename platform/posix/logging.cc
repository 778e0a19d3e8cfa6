#include "platform/logging.h"

#include <cerrno>
#include <glog/logging.h>
#include <string>
#include <sys/stat.h>

#include "platform/program_paths.h"

namespace parlomo {

SysStatus SetUpLogging(const char* fallback_argv0) {
    if (!google::IsGoogleLoggingInitialized()) {
        // glog keeps the pointer it is given: the path must outlive the process's logging.
        static const std::string program = [&] {
            std::string path = ProgramPath();
            return path.empty() && fallback_argv0 ? std::string(fallback_argv0) : path;
        }();
        google::InitGoogleLogging(program.c_str());
    }
    FLAGS_minloglevel = 0;
    FLAGS_logbufsecs = 1024;
    FLAGS_log_dir = kLogFolder;
    // glog writes nothing into a folder that does not exist, and says so nowhere.
    if (mkdir(kLogFolder, 0755) != 0 && errno != EEXIST) {
        int error = errno;
        FLAGS_logtostderr = true;
        return SysStatus::Failed(DescribeError("can't create log folder ./log", error), error);
    }
    return SysStatus::Ok();
}

void FlushLogs() { google::FlushLogFiles(google::GLOG_INFO); }

}  // namespace parlomo
