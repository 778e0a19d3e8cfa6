/*
 * Wraps Qt's file and folder dialogs. Each picker first checks the test-mode environment answer,
 * then gives up when no widget application exists, and only then shows the Qt dialog over the
 * owner's widget. Chosen turns Qt's empty-string cancel into an empty optional, and a chosen path
 * into native separators. NameFilters rewrites filter descriptions into the filter syntax Qt
 * reads.
 */
#include "ui/file_dialogs.h"

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStringList>

#include "ui/program_icon.h"
#include "ui/utf_text.h"
#include "ui/window_impl_base.h"

namespace ui {

namespace {

// The test-mode answer, when that mode is on.
std::optional<std::optional<std::u16string>> TestAnswer() {
    // An empty outer optional means the variable is unset and the real dialog runs. An empty inner
    // optional means it is set but empty, i.e. cancelled. Otherwise its UTF-8 value is the answer.
    const char* answer = std::getenv("PARLOMO_PICK_RESULT");
    if (!answer) return std::nullopt;
    if (!*answer) return std::optional<std::u16string>();
    return std::optional<std::u16string>(FromUtf8(answer));
}

// A bare QCoreApplication cannot show widgets, so only a QApplication instance counts.
bool CanShow() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QWidget* OwnerWidget(WindowImplBase* owner) { return owner ? owner->GetWidget() : nullptr; }

std::optional<std::u16string> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    // Qt returns forward slashes; on Windows these become backslashes.
    return QDir::toNativeSeparators(path).toStdU16String();
}

}  // namespace

std::optional<std::u16string> BrowseForFolder(WindowImplBase* owner, const std::u16string& title) {
    if (auto answer = TestAnswer()) return *answer;
    if (!CanShow()) return std::nullopt;
    EnsureProgramIcon();
    return Chosen(QFileDialog::getExistingDirectory(OwnerWidget(owner), QString::fromStdU16String(title)));
}

std::vector<std::u16string> NameFilters(const std::vector<FileFilter>& filters) {
    std::vector<std::u16string> lines;
    lines.reserve(filters.size());
    for (const auto& f : filters) {
        // Qt reads the patterns from the parentheses; a description that carries its own
        // pattern ("all file(*.*)") is kept as it is, but for the pattern itself.
        QString description = QString::fromStdU16String(f.description);
        // Example: {"Exe file", "*.exe;*.dll"} becomes "Exe file (*.exe;*.dll)". The split on ';'
        // and ' ' below then rejoins it as "Exe file (*.exe *.dll)".
        QString line = description.contains(QLatin1Char('('))
                           ? description
                           : description + " (" + QString::fromStdU16String(f.pattern) + ")";
        const qsizetype open = line.lastIndexOf(QLatin1Char('('));
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        // Only the last parenthesis pair is rewritten. A line with no ')' after its last '(' is
        // passed on unchanged.
        if (open >= 0 && close > open) {
            QStringList patterns = line.mid(open + 1, close - open - 1).split(QRegularExpression("[; ]"), Qt::SkipEmptyParts);
            for (QString& pattern : patterns)
                if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
            line = line.left(open + 1) + patterns.join(QLatin1Char(' ')) + line.mid(close);
        }
        lines.push_back(line.toStdU16String());
    }
    return lines;
}

std::optional<std::u16string> OpenFileDialog(WindowImplBase* owner, const std::vector<FileFilter>& filters,
                                             const std::u16string& initial_folder) {
    if (auto answer = TestAnswer()) return *answer;
    if (!CanShow()) return std::nullopt;
    EnsureProgramIcon();
    QStringList names;
    for (const std::u16string& line : NameFilters(filters)) names << QString::fromStdU16String(line);
    QString folder = QString::fromStdU16String(initial_folder);
    // A missing folder is cleared so Qt picks its own start folder. The filter lines are joined
    // with ";;", the separator Qt expects between filters.
    if (!QDir(folder).exists()) folder.clear();
    return Chosen(QFileDialog::getOpenFileName(OwnerWidget(owner), QString(), folder, names.join(";;")));
}

}  // namespace ui
