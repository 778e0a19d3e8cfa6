#pragma once
// The program's icon on every window it shows. Qt gives a top-level window, a message box or
// a picker without an icon of its own the application's window icon, so the icon is set once
// for the whole application (process-wide by design: there is one application). Windows,
// message boxes and pickers of this layer call EnsureProgramIcon() before they show, so the
// program's logo is there by default without the program asking.
#include <string>

namespace ui {

// The default icon, a path as CPaintManagerUI::ResolveResource takes it (relative to the
// resource folder).
inline constexpr char16_t kProgramIconImage[] = u"res/logo.png";

// Makes `image` (a path as ResolveResource takes it) the application's window icon. Returns
// false, logged with the file, when there is no QApplication or the image cannot be read;
// the icon is left as it was then. UI thread only.
bool SetProgramIcon(const std::u16string& image);

// Sets kProgramIconImage as the application's window icon unless the application already has
// one. A missing image is logged once and tried again at the next call. UI thread only.
void EnsureProgramIcon();

}  // namespace ui
