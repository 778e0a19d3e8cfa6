#pragma once
// Starting the program when the user logs on: the three operations on the log-on entry
// (it runs the program's full path with "-auto"), and the small window that turns it on or
// off with "Ok_btn" and "cancel_btn", offering only the one that applies.
//
// The object also serves without a window, as the holder of the three operations: the menu
// keeps one, the first-run dialog makes one when it needs it.
#include <memory>
#include <string>

#include "ui/window_impl_base.h"

namespace parlomo {

class AutoStartEntry;

// The entry's name among the user's entries, and the argument it starts the program with
// (start-up gives it no meaning of its own).
inline constexpr char kAutoStartEntryName[] = "ZoviroZovedovovu";
inline constexpr char kAutoStartArgument[] = "-auto";
inline constexpr char16_t kAutoStartSetMessage[] = u"已设置为开机启动";

class CAutoRestart : public ui::WindowImplBase {
public:
    CAutoRestart();
    ~CAutoRestart() override;

    std::u16string GetWindowClassName() const override { return u"ZoviroZovedovovu"; }
    std::u16string GetSkinFolder() override { return u"res"; }
    std::u16string GetSkinFile() override { return u"res/AutoRestart.xml"; }
    void InitWindow() override;
    void OnClick(ui::TNotifyUI& msg) override;

    // True when the entry now starts this program (its full path, " -auto"); false, logged,
    // when it cannot be written.
    bool RegisterAutoStart();
    // True when no entry is left (there may have been none); false, logged, when it cannot
    // be deleted.
    bool RemoveAutoStart();
    // True when an entry can be read, whatever program it names.
    bool IsAutoStartRegistered() const;

private:
    // Enables the button that applies: "cancel_btn" when registered, else "Ok_btn".
    void Offer(bool registered);

    std::unique_ptr<AutoStartEntry> entry_;
    ui::CControlUI* ok_btn_ = nullptr;
    ui::CControlUI* cancel_btn_ = nullptr;
};

}  // namespace parlomo
