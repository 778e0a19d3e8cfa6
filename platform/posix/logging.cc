#include "platform/logging.h"

#include <cerrno>
#include <glog/logging.h>
#include <string>

#include "platform/program_paths.h"

namespace parlomo {

std::string LogFolder() {
    if (ProgramFolderWritable()) return ProgramFolder() + kLogFolderName + "/";
    // An installed program: its log is state of the user who runs it.
    return UserStateFolder();
}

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
    FLAGS_logfile_mode = 0600;
    const std::string folder = LogFolder();
    if (folder.empty()) {
        FLAGS_logtostderr = true;
        return SysStatus::Failed("no folder for the log: the program folder is not writable and no home folder "
                                 "or XDG_STATE_HOME is known",
                                 ENOENT);
    }
    // glog writes nothing into a folder that does not exist, and says so nowhere.
    SysStatus made = MakePrivateFolder(folder);
    if (!made) {
        FLAGS_logtostderr = true;
        return SysStatus::Failed("can't use the log folder: " + made.message, made.error_code);
    }
    FLAGS_log_dir = folder.substr(0, folder.size() - 1);  // glog adds its own '/' 
    return SysStatus::Ok();
}

void FlushLogs() { google::FlushLogFiles(google::GLOG_INFO); }

}  // namespace parlomo
