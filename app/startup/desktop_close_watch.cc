#include "app/startup/desktop_close_watch.h"

#include "ui/window_impl_base.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace parlomo {

// Sees the window's close event before the window layer turns it into hiding.
class DesktopCloseWatch::Filter : public QObject {
public:
    explicit Filter(std::function<void()> on_close_request) : on_close_request_(std::move(on_close_request)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) on_close_request_();
        return false;
    }

private:
    std::function<void()> on_close_request_;
};

DesktopCloseWatch::DesktopCloseWatch(ui::WindowImplBase& window, std::function<void()> on_close_request) {
    QWidget* widget = window.GetWidget();
    if (!widget) return;
    filter_ = std::make_unique<Filter>(std::move(on_close_request));
    widget->installEventFilter(filter_.get());
}

// A destroyed filter drops out of the widget's filters by itself.
DesktopCloseWatch::~DesktopCloseWatch() = default;

}  // namespace parlomo
