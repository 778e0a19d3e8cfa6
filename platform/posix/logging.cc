#include "platform/logging.h"

#include <glog/logging.h>
#include <string>

#include "platform/program_paths.h"

namespace parlomo {
namespace {

std::string LogFolder() {
    if (ProgramFolderWritable()) return kLogFolder;
    // An installed program: its log is state of the user who runs it.
    const std::string state = UserStateFolder();
    return state.empty() ? std::string(kLogFolder) : state;
}

}  // namespace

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
    const std::string folder = LogFolder();
    FLAGS_log_dir = folder;
    // glog writes nothing into a folder that does not exist, and says so nowhere.
    // The user's state folders are private to them, as the base folder rules ask.
    SysStatus made = MakeFolders(folder, folder == kLogFolder ? 0755 : 0700);
    if (!made) {
        FLAGS_logtostderr = true;
        return SysStatus::Failed("can't create the log folder: " + made.message, made.error_code);
    }
    return SysStatus::Ok();
}

void FlushLogs() { google::FlushLogFiles(google::GLOG_INFO); }

}  // namespace parlomo
