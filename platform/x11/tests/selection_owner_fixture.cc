#include "platform/x11/tests/selection_owner_fixture.h"

#include "platform/x11/tests/desktop_fixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>

#include <filesystem>
#include <vector>

namespace parlomo::x11::testing {

namespace fs = std::filesystem;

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

namespace {

// Holds the selection from this program until Qt's time of the last event is recent enough
// for the display server to accept it (see ForeignOwner); false when it never is.
bool HoldHere(QClipboard::Mode mode) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return PumpUntil([&] {
        clipboard->setText(QStringLiteral("before another program's copy"), mode);
        return mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    });
}

}  // namespace

HostileOwner::HostileOwner(const std::string& mode) {
    const bool held = HoldHere(QClipboard::Clipboard);
    const fs::path output = dir_ / "owner.out";
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{QCoreApplication::applicationDirPath().toStdString() + "/hostile_selection_owner",
                                 mode},
        std::vector<std::string>{}, output.string());
    owns_ = held && PumpUntil([&] {
        return testsupport::ReadFile(output) == "ready\n" && !QGuiApplication::clipboard()->ownsClipboard();
    });
}

ForeignOwner::ForeignOwner(const char* selection, const std::string& type, const std::string& bytes) {
    testsupport::WriteFile(dir_ / "content", bytes);
    // Qt takes a selection with the time of the last event it handled, and the display
    // server refuses a time older than the last copy: this program must have heard of
    // xclip's copy before it writes again, as it has when a user copies before dictating.
    // So this program holds the selection first (retried until Qt's time is recent
    // enough), and xclip's copy is known here once Qt has handled losing it, which also
    // brings Qt's time up to the copy's.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QClipboard::Mode mode = std::string(selection) == "primary" ? QClipboard::Selection : QClipboard::Clipboard;
    auto owned_here = [clipboard, mode] {
        return mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    };
    const bool held = PumpUntil([&] {
        clipboard->setText(QStringLiteral("before another program's copy"), mode);
        return owned_here();
    });
    process_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        "xclip", "-quiet", "-selection", selection, "-t", type, "-i", (dir_ / "content").string()});
    owns_ = held && PumpUntil([&] { return !owned_here() && ReadForm(selection, type) == bytes; });
}

}  // namespace parlomo::x11::testing
