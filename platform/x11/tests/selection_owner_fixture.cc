#include "platform/x11/tests/selection_owner_fixture.h"

#include "platform/x11/tests/desktop_fixture.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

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
    process_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        "xclip", "-quiet", "-selection", selection, "-t", type, "-i", (dir_ / "content").string()});
    owns_ = PumpUntil([&] { return ReadForm(selection, type) == bytes; });
}

}  // namespace parlomo::x11::testing
