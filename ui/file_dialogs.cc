#include "ui/file_dialogs.h"

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "ui/utf_text.h"
#include "ui/window_impl_base.h"

namespace ui {

namespace {

// The test-mode answer, when that mode is on.
std::optional<std::optional<std::u16string>> TestAnswer() {
    const char* answer = std::getenv("PARLOMO_PICK_RESULT");
    if (!answer) return std::nullopt;
    if (!*answer) return std::optional<std::u16string>();
    return std::optional<std::u16string>(FromUtf8(answer));
}

bool CanShow() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QWidget* OwnerWidget(WindowImplBase* owner) { return owner ? owner->GetWidget() : nullptr; }

std::optional<std::u16string> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(path).toStdU16String();
}

}  // namespace

std::optional<std::u16string> BrowseForFolder(WindowImplBase* owner, const std::u16string& title) {
    if (auto answer = TestAnswer()) return *answer;
    if (!CanShow()) return std::nullopt;
    return Chosen(QFileDialog::getExistingDirectory(OwnerWidget(owner), QString::fromStdU16String(title)));
}

std::optional<std::u16string> OpenFileDialog(WindowImplBase* owner, const std::vector<FileFilter>& filters,
                                             const std::u16string& initial_folder) {
    if (auto answer = TestAnswer()) return *answer;
    if (!CanShow()) return std::nullopt;
    QStringList names;
    for (const auto& f : filters) {
        // Qt reads the patterns from the parentheses; a description that carries its own
        // pattern ("all file(*.*)") is kept as it is.
        QString description = QString::fromStdU16String(f.description);
        QString pattern = QString::fromStdU16String(f.pattern);
        names << (description.contains(QLatin1Char('(')) ? description : description + " (" + pattern + ")");
    }
    QString folder = QString::fromStdU16String(initial_folder);
    if (!QDir(folder).exists()) folder.clear();
    return Chosen(QFileDialog::getOpenFileName(OwnerWidget(owner), QString(), folder, names.join(";;")));
}

}  // namespace ui
