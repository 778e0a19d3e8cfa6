/*
 * Both the "ok" click and any focus loss close with 1.
 */
#include "app/shell/pop_wnd.h"

namespace parlomo {

CPopWnd::CPopWnd() {
    BindNotify(ui::kNotifyClick, u"ok", [this](ui::TNotifyUI&) { Close(1); });
    BindNotify(ui::kNotifyKillFocus, [this](ui::TNotifyUI&) { Close(1); });
}

}  // namespace parlomo
