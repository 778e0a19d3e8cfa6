#pragma once
// The file and folder pickers, Qt's. Each returns the chosen path, or nothing when the
// user cancels. UI thread only.
//
// Test mode: when the environment variable PARLOMO_PICK_RESULT is set, no picker is shown
// and its value is returned at once as the chosen path (UTF-8); an empty value means
// "cancelled". Without a Qt GUI application (and without the variable) the pickers return
// nothing at once.
#include <optional>
#include <string>
#include <vector>

namespace ui {

class WindowImplBase;

struct FileFilter {
    std::u16string description;  // "Exe file(*.exe)"
    std::u16string pattern;      // "*.exe"; patterns separated by ';' or ' '
};

// The pickers' filter lines for `filters`, "description (patterns)" each, as Qt reads them.
// The pattern "*.*", which means every file where the filters come from, becomes "*": here it
// would list only names with a dot, and programs seldom have one.
std::vector<std::u16string> NameFilters(const std::vector<FileFilter>& filters);

std::optional<std::u16string> BrowseForFolder(WindowImplBase* owner, const std::u16string& title);

// Only existing files can be chosen. `initial_folder` is used when it exists. The picker and
// its filters carry the program's icon and NameFilters(filters).
std::optional<std::u16string> OpenFileDialog(WindowImplBase* owner, const std::vector<FileFilter>& filters,
                                             const std::u16string& initial_folder);

}  // namespace ui
