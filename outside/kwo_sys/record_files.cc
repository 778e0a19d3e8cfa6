#include "outside/kwo_sys/record_files.h"

#include <filesystem>

namespace kwo_sys {

RecordFiles::~RecordFiles() { Close(); }

bool RecordFiles::Append(const std::string& folder, const char* file_name,
                         const std::string& line) {
    const std::string path = (std::filesystem::path(folder) / file_name).string();
    std::FILE*& file = files_[path];
    if (file == nullptr) file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        files_.erase(path);
        return false;
    }
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
                         std::fputc('\n', file) != EOF && std::fflush(file) == 0;
    if (!written) {
        // A failed file is opened afresh next time rather than kept in an error state.
        std::fclose(file);
        files_.erase(path);
    }
    return written;
}

void RecordFiles::Close() {
    for (auto& [path, file] : files_) std::fclose(file);
    files_.clear();
}

}  // namespace kwo_sys
