/*
 * Shows message boxes and yes/no questions with QMessageBox after three checks in order: the
 * test-log variable, a missing QApplication, and a call off the UI thread. Each of these returns
 * at once; only a box shown on the UI thread blocks, in exec().
 */
#include "ui/message_box.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <glog/logging.h>
#include <QApplication>
#include <QMessageBox>

#include "ui/program_icon.h"
#include "ui/ui_thread.h"
#include "ui/utf_text.h"
#include "ui/window_impl_base.h"
#include "ui/window_message.h"

namespace ui {

namespace {

// One write with O_APPEND, so that lines from several processes never interleave.
bool AppendToLog(const char* path, const std::string& line) {
    // Mode 0600 applies only when the file is created; O_CLOEXEC keeps the descriptor out of child
    // processes.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        LOG(ERROR) << "ui: cannot open message log " << path << ": " << std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    // Partial writes continue from `done` and EINTR retries, while a zero-byte write counts as
    // failure so the loop cannot spin.
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            LOG(ERROR) << "ui: cannot write message log " << path << ": " << std::strerror(errno);
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

}  // namespace

int MessageBox(WindowImplBase* parent, std::u16string_view text, std::u16string_view caption, MessageIcon icon) {
    // Read at every call; an empty value counts as unset. A failed append is only logged, and no
    // box is shown either way.
    if (const char* log = std::getenv("PARLOMO_MESSAGE_LOG"); log && *log) {
        AppendToLog(log, ToUtf8(text) + "\n");
        return IDOK;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        LOG(WARNING) << "ui: message box without a display: " << ToUtf8(text);
        return IDOK;
    }
    if (!IsUiThread()) {
        LOG(ERROR) << "ui: message box requested off the UI thread; shown later: " << ToUtf8(text);
        // The lambda owns copies because the views may not outlive this call; the queued call runs
        // the checks again on the UI thread, with no parent window.
        PostToUiThread([text = std::u16string(text), caption = std::u16string(caption), icon] {
            MessageBox(nullptr, text, caption, icon);
        });
        return IDOK;
    }
    EnsureProgramIcon();
    QMessageBox box(icon == MessageIcon::kInformation ? QMessageBox::Information : QMessageBox::NoIcon, QString::fromStdU16String(std::u16string(caption)),
                    QString::fromStdU16String(std::u16string(text)), QMessageBox::Ok,
                    parent ? parent->GetWidget() : nullptr);
    box.exec();
    return IDOK;
}

int AskYesNo(WindowImplBase* parent, std::u16string_view text, std::u16string_view caption) {
    if (const char* log = std::getenv("PARLOMO_MESSAGE_LOG"); log && *log) {
        AppendToLog(log, ToUtf8(text) + "\n");
        const char* answer = std::getenv("PARLOMO_MESSAGE_ANSWER");
        // Only exactly "yes" gives IDYES; unset, "Yes" or anything else gives IDNO.
        return answer && std::strcmp(answer, "yes") == 0 ? IDYES : IDNO;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        LOG(WARNING) << "ui: question without a display, answered no: " << ToUtf8(text);
        return IDNO;
    }
    if (!IsUiThread()) {
        LOG(ERROR) << "ui: question asked off the UI thread, answered no: " << ToUtf8(text);
        // Unlike MessageBox the question is not queued, since the caller needs the answer now.
        return IDNO;
    }
    EnsureProgramIcon();
    QMessageBox box(QMessageBox::Question, QString::fromStdU16String(std::u16string(caption)),
                    QString::fromStdU16String(std::u16string(text)), QMessageBox::Yes | QMessageBox::No,
                    parent ? parent->GetWidget() : nullptr);
    box.setDefaultButton(QMessageBox::No);
    // Any result but Yes, closing the box included, maps to IDNO.
    return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
}

}  // namespace ui
