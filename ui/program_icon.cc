/*
 * Sets the application's window icon from an image found through ResolveResource: SetProgramIcon
 * always tries its image, EnsureProgramIcon only while no icon is set yet.
 */
#include "ui/program_icon.h"

#include <atomic>
#include <filesystem>

#include <glog/logging.h>
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "ui/paint_manager.h"

namespace ui {

bool SetProgramIcon(const std::u16string& image) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const std::filesystem::path file = CPaintManagerUI::ResolveResource(image);
    // QIcon reads its file lazily and is never null for a path: read it now to know.
    const QPixmap pixmap(QString::fromStdString(file.string()));
    if (pixmap.isNull()) {
        LOG(WARNING) << "ui: the program icon " << file << " cannot be read";
        return false;
    }
    QApplication::setWindowIcon(QIcon(pixmap));
    return true;
}

void EnsureProgramIcon() {
    // Once any icon is set, later calls return here without touching the file.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !QApplication::windowIcon().isNull()) return;
    // Static, so the warning appears once per process while loading is still tried at every call.
    static std::atomic<bool> warned{false};
    const std::filesystem::path file = CPaintManagerUI::ResolveResource(kProgramIconImage);
    const QPixmap pixmap(QString::fromStdString(file.string()));
    if (pixmap.isNull()) {
        if (!warned.exchange(true)) LOG(WARNING) << "ui: the program icon " << file << " cannot be read; windows show none";
        return;
    }
    QApplication::setWindowIcon(QIcon(pixmap));
}

}  // namespace ui
