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

#include "ui/ui_thread.h"
#include "ui/utf_text.h"
#include "ui/window_impl_base.h"
#include "ui/window_message.h"

namespace ui {

namespace {

// One write with O_APPEND, so that lines from several processes never interleave.
bool AppendToLog(const char* path, const std::string& line) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        LOG(ERROR) << "ui: cannot open message log " << path << ": " << std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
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

int MessageBox(WindowImplBase* parent, std::u16string_view text, std::u16string_view caption) {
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
        PostToUiThread([text = std::u16string(text), caption = std::u16string(caption)] {
            MessageBox(nullptr, text, caption);
        });
        return IDOK;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdU16String(std::u16string(caption)),
                    QString::fromStdU16String(std::u16string(text)), QMessageBox::Ok,
                    parent ? parent->GetWidget() : nullptr);
    box.exec();
    return IDOK;
}

}  // namespace ui
