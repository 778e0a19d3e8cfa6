/*
 * Turns SIGTERM, SIGINT and SIGHUP into a quit of the Qt event loop through a self-pipe: the
 * handler only writes the signal number as one byte, and a socket notifier on the read end,
 * running in the loop, logs the bytes and quits.
 */
#include "ui/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <glog/logging.h>
#include <unistd.h>

namespace ui {
namespace {

// The write end of the self-pipe: all a signal handler may touch.
int g_signal_pipe_write = -1;

void OnTerminationSignal(int signal_number) {
    // errno is saved and restored because write may change it under the interrupted code.
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signal_number);
    (void)!write(g_signal_pipe_write, &byte, 1);
    errno = saved;
}

}  // namespace

bool QuitEventLoopOnTerminationSignals() {
    // A second call finds the pipe already made and succeeds at once.
    if (g_signal_pipe_write >= 0) return true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        LOG(ERROR) << "ui: termination signals need a Qt application";
        return false;
    }
    int fds[2];
    // Non-blocking, so a full pipe makes the handler's write fail instead of blocking inside the
    // handler.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        LOG(ERROR) << "ui: cannot make the signal pipe: " << std::strerror(errno);
        return false;
    }
    g_signal_pipe_write = fds[1];
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [fd = fds[0]] {
        // Reads until the pipe is empty, so several signals lead to one quit.
        unsigned char byte = 0;
        while (read(fd, &byte, 1) == 1) LOG(WARNING) << "signal " << int(byte) << " received: closing";
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(s, &action, nullptr) != 0) {
            LOG(ERROR) << "ui: cannot handle signal " << s << ": " << std::strerror(errno);
            return false;
        }
    }
    return true;
}

void QuitEventLoop(int exit_code) {
    if (QCoreApplication::instance()) QCoreApplication::exit(exit_code);
}

}  // namespace ui
