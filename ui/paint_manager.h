#pragma once
// One window's control tree: owns the root, finds controls by name, passes their
// notifications to the window and their changes to the layer that draws them. Also holds
// the process-wide resource folder from which layouts and images are loaded.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/control.h"
#include "ui/notify.h"

namespace ui {

class COptionUI;

// Watches a tree for the drawing layer. Called on the UI thread, right after the change.
class ControlObserver {
public:
    virtual ~ControlObserver() = default;
    virtual void OnControlChanged(CControlUI* control, ControlChange what) = 0;
    // `control` (with any children) was added to a shown tree.
    virtual void OnControlAdded(CControlUI* control) = 0;
    // `control` (with its children) is about to be destroyed.
    virtual void OnControlRemoving(CControlUI* control) = 0;
};

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Replaces the tree (the old one is destroyed).
    void AttachRoot(std::unique_ptr<CControlUI> root);
    CControlUI* GetRoot() const { return root_.get(); }

    // The first control in document order with this name, or nullptr.
    CControlUI* FindControl(std::u16string_view name) const;
    // The same, as the class the caller expects; nullptr when it is of another class.
    template <typename T>
    T* FindControlAs(std::u16string_view name) const {
        return dynamic_cast<T*>(FindControl(name));
    }
    // The options of one group, in document order.
    std::vector<COptionUI*> GetOptionGroup(std::u16string_view group) const;

    void AddNotifier(INotifyUI* notifier);
    void RemoveNotifier(INotifyUI* notifier);
    // Hands a notification from `sender` to every notifier, synchronously.
    void SendNotify(CControlUI* sender, std::string_view type, std::uint64_t wparam = 0,
                    std::int64_t lparam = 0);

    void SetObserver(ControlObserver* observer) { observer_ = observer; }
    ControlObserver* GetObserver() const { return observer_; }

    // Process-wide folder that skin files and image paths are relative to (thread-safe).
    // Empty until set; windows then fall back to the program folder + their skin folder.
    static void SetResourcePath(const std::filesystem::path& path);
    static std::filesystem::path GetResourcePath();
    // The folder of the running program, with a trailing separator.
    static std::filesystem::path GetInstancePath();
    // A path as written in a layout or by the program ("res\\Menu\\x.png") made usable:
    // backslashes become separators; a relative path is taken from the resource folder.
    static std::filesystem::path ResolveResource(std::u16string_view path);

private:
    std::unique_ptr<CControlUI> root_;
    std::vector<INotifyUI*> notifiers_;
    ControlObserver* observer_ = nullptr;
};

}  // namespace ui
