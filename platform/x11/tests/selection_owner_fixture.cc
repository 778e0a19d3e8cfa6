#include "platform/x11/tests/selection_owner_fixture.h"

#include "platform/x11/tests/desktop_fixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QObject>

#include <vector>

namespace parlomo::x11::testing {

std::string PngBytes() {
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 255));
    image.setPixelColor(3, 2, QColor(250, 0, 0, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string ReadForm(const char* selection, const std::string& type) {
    std::string bytes;
    if (RunPumping({"xclip", "-selection", selection, "-t", type, "-o"}, &bytes) != 0) return "(not offered)";
    return bytes;
}

ForeignOwner::ForeignOwner(const char* selection, const std::string& type, const std::string& bytes) {
    testsupport::WriteFile(dir_ / "content", bytes);
    // Qt takes a selection with the time of the last event it handled, and the display
    // server refuses a time older than xclip's copy: the event loop must hear of the copy
    // before this program writes again, as it does when a user copies before dictating.
    const QClipboard::Mode mode = std::string(selection) == "primary" ? QClipboard::Selection : QClipboard::Clipboard;
    bool heard = false;
    QObject context;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &context,
                     [&heard, mode](QClipboard::Mode changed) { heard = heard || changed == mode; });
    process_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        "xclip", "-quiet", "-selection", selection, "-t", type, "-i", (dir_ / "content").string()});
    owns_ = PumpUntil([&] { return heard && ReadForm(selection, type) == bytes; });
}

}  // namespace parlomo::x11::testing
