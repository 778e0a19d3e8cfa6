/*
 * Takes a PNG picture of a created window and then verifies the file on disk. SaveWindowImage
 * shows the window, flushes Qt's pending events, grabs the widget and hides the window again
 * before saving. CheckWindowImage reads the file back and requires at least two different pixel
 * colours. Both report failure through `error` and need a running QApplication.
 */
#include "app/tools/window_shot.h"

#include "ui/window_impl_base.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace parlomo {
namespace {

QString ToQString(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

bool SaveWindowImage(ui::WindowImplBase& window, const std::filesystem::path& file, std::string* error) {
    QWidget* widget = window.GetWidget();
    if (!widget) {
        *error = "the window has no widget (not created, or no Qt application)";
        return false;
    }
    // From here on, the window is hidden again on every path.
    window.ShowWindow(true, false);
    // Showing posts the layout and polish work; grab() paints synchronously from there, so
    // no waiting on the display is needed.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Both the window's own state and the widget's are checked, since handling the events above
    // may have hidden either.
    if (!window.IsWindowVisible() || !widget->isVisible()) {
        *error = "the window did not stay shown";
        window.ShowWindow(false, false);
        return false;
    }
    QPixmap picture = widget->grab();
    // Hidden right after the grab and before the save, so a failed write still leaves it hidden.
    window.ShowWindow(false, false);
    QCoreApplication::processEvents();
    if (picture.isNull()) {
        *error = "the grab gave no picture";
        return false;
    }
    if (!picture.save(ToQString(file), "PNG")) {
        *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool CheckWindowImage(const std::filesystem::path& file, std::string* error) {
    QImageReader reader(ToQString(file), "png");
    QImage image = reader.read();
    if (image.isNull()) {
        *error = file.string() + " is not a readable PNG: " + reader.errorString().toStdString();
        return false;
    }
    if (image.width() < 1 || image.height() < 1) {
        *error = file.string() + " is empty";
        return false;
    }
    // Compares every pixel with the top-left one and stops at the first difference; a one-colour
    // 200 by 100 image makes all 20,000 comparisons before failing.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return true;
    *error = file.string() + " is one plain colour: nothing was drawn";
    return false;
}

}  // namespace parlomo
