#pragma once
// The usage record files in authpath, each opened on its first line and kept open until
// Close: a cloud engine appends a line per request, and opening the file for every one of
// them cost more than the request itself. Every line is flushed as it is appended, so a
// reader sees it at once and nothing is lost when the process ends without Close.
//
// Not thread-safe: the caller serialises the calls (kwo_sys holds its state lock).
#include <cstdio>
#include <string>
#include <vector>

namespace kwo_sys {

class RecordFiles {
public:
    RecordFiles() = default;
    ~RecordFiles();
    RecordFiles(const RecordFiles&) = delete;
    RecordFiles& operator=(const RecordFiles&) = delete;

    // Appends `line` and a line break to `folder`/`file_name`; false when the file cannot be
    // opened or written.
    bool Append(const std::string& folder, const char* file_name, const std::string& line);
    // Closes every file; the next Append opens its file again (in the folder it names).
    void Close();

private:
    struct File {
        std::string folder;
        std::string name;
        std::FILE* file = nullptr;
    };
    // A handful at most; found by the caller's two names, so that no path is composed for a
    // line whose file is already open.
    std::vector<File> files_;
};

}  // namespace kwo_sys
