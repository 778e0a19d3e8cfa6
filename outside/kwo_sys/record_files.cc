/*
 * Keeps one open FILE for each folder and file name pair. Each file is opened on its first Append;
 * every line is written with its line break and then flushed. A write failure closes and forgets
 * that entry, so the next Append reopens it, and Close closes them all.
 */
#include "outside/kwo_sys/record_files.h"

#include "outside/stand_in/private_files.h"

#include <algorithm>
#include <filesystem>

namespace kwo_sys {

RecordFiles::~RecordFiles() { Close(); }

bool RecordFiles::Append(const std::string& folder, const char* file_name,
                         const std::string& line) {
    // Both names must match, so the same file name under a new authpath opens a separate file.
    auto open = std::find_if(files_.begin(), files_.end(), [&](const File& f) {
        return f.name == file_name && f.folder == folder;
    });
    if (open == files_.end()) {
        const std::string path = (std::filesystem::path(folder) / file_name).string();
        std::FILE* file = standin::OpenPrivateFile(path, true);
        if (file == nullptr) return false;
        files_.push_back({folder, file_name, file});
        open = files_.end() - 1;
    }
    std::FILE* file = open->file;
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
                         std::fputc('\n', file) != EOF && std::fflush(file) == 0;
    if (!written) {
        // A failed file is opened afresh next time rather than kept in an error state.
        std::fclose(file);
        files_.erase(open);
    }
    return written;
}

void RecordFiles::Close() {
    for (File& f : files_) std::fclose(f.file);
    files_.clear();
}

}  // namespace kwo_sys
