#pragma once
// Pictures of the program's windows as they are drawn: a window is shown without taking the
// focus (so that windows which close when they lose it stay up), drawn, grabbed into a PNG
// file and hidden again. Needs a running QApplication; UI thread only.
#include <filesystem>
#include <string>

namespace ui {
class WindowImplBase;
}

namespace parlomo {

// Shows `window` (created, with widgets), lets Qt lay it out and paint it, saves what it
// shows to `file` as PNG and hides it. False with the cause in `error` when the window has
// no widget, does not stay shown, or the file cannot be written.
bool SaveWindowImage(ui::WindowImplBase& window, const std::filesystem::path& file, std::string* error);

// True when `file` reads back as a PNG image that is not empty and not all one colour (a
// window that was never painted grabs as a plain rectangle). Otherwise false with why.
bool CheckWindowImage(const std::filesystem::path& file, std::string* error);

}  // namespace parlomo
