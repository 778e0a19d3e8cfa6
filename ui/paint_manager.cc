/*
 * Keeps one window's control tree and its notification targets, and holds the process-wide
 * resource folder. AttachRoot reports removal of the old tree and addition of the new one to the
 * observer; FindControl and GetOptionGroup search the tree depth-first; SendNotify fans a message
 * out to the registered notifiers. The static path functions turn layout paths into file paths.
 */
#include "ui/paint_manager.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "ui/controls.h"
#include "ui/utf_text.h"

namespace ui {

namespace {

// Function-local statics are created on first use, thread-safely, and shared by all managers.
std::mutex& ResourcePathMutex() {
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path& ResourcePathValue() {
    static std::filesystem::path path;
    return path;
}

// Pre-order: a control is tested before its children, and earlier children before later ones, so
// the first match in document order wins.
CControlUI* FindIn(CControlUI* control, std::u16string_view name) {
    if (!control) return nullptr;
    if (control->GetName() == name) return control;
    for (std::size_t i = 0; i < control->GetCount(); ++i) {
        if (CControlUI* found = FindIn(control->GetItemAt(i), name)) return found;
    }
    return nullptr;
}

void CollectGroup(CControlUI* control, std::u16string_view group, std::vector<COptionUI*>& out) {
    if (!control) return;
    if (auto* option = dynamic_cast<COptionUI*>(control); option && option->GetGroup() == group) {
        out.push_back(option);
    }
    for (std::size_t i = 0; i < control->GetCount(); ++i) CollectGroup(control->GetItemAt(i), group, out);
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

CPaintManagerUI::~CPaintManagerUI() {
    // The observer belongs to a view that may already be gone; the tree must not call it
    // while it is torn down.
    observer_ = nullptr;
}

void CPaintManagerUI::AttachRoot(std::unique_ptr<CControlUI> root) {
    // The observer hears of the removal while the old tree is still alive; the move assignment
    // below destroys it.
    if (root_ && observer_) observer_->OnControlRemoving(root_.get());
    root_ = std::move(root);
    if (root_) {
        // Attach runs before OnControlAdded, so the observer receives a tree that is already
        // attached.
        root_->Attach(this, nullptr);
        if (observer_) observer_->OnControlAdded(root_.get());
    }
}

CControlUI* CPaintManagerUI::FindControl(std::u16string_view name) const {
    // An empty name would match every unnamed control, so it finds nothing instead.
    if (name.empty()) return nullptr;
    return FindIn(root_.get(), name);
}

std::vector<COptionUI*> CPaintManagerUI::GetOptionGroup(std::u16string_view group) const {
    std::vector<COptionUI*> options;
    if (!group.empty()) CollectGroup(root_.get(), group, options);
    return options;
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    // Null and already registered notifiers are ignored, so a notifier gets each message once.
    if (notifier && std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) {
        notifiers_.push_back(notifier);
    }
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

void CPaintManagerUI::SendNotify(CControlUI* sender, std::string_view type, std::uint64_t wparam,
                                 std::int64_t lparam) {
    TNotifyUI msg{std::string(type), sender, wparam, lparam};
    // A handler may add or remove notifiers (e.g. close its window); walk a copy.
    const auto notifiers = notifiers_;
    for (INotifyUI* notifier : notifiers) {
        // A notifier removed by an earlier handler in this same call is skipped; all of them share
        // one msg, so a change one makes is seen by the next.
        if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) continue;
        notifier->Notify(msg);
    }
}

void CPaintManagerUI::SetResourcePath(const std::filesystem::path& path) {
    std::lock_guard lock(ResourcePathMutex());
    ResourcePathValue() = path;
}

std::filesystem::path CPaintManagerUI::GetResourcePath() {
    std::lock_guard lock(ResourcePathMutex());
    return ResourcePathValue();
}

std::filesystem::path CPaintManagerUI::GetInstancePath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read the working folder is used; appending "" gives the trailing
    // separator, so /opt/app/bin/prog becomes /opt/app/bin/.
    std::filesystem::path folder = ec ? std::filesystem::current_path(ec) : exe.parent_path();
    return folder / "";
}

std::filesystem::path CPaintManagerUI::ResolveResource(std::u16string_view path) {
    std::u16string normalized(path);
    std::replace(normalized.begin(), normalized.end(), u'\\', u'/');
    std::filesystem::path p(ToUtf8(normalized));
    // For "res\\Menu\\x.png" with no resource folder set and the program in /opt/app/bin/, the
    // result is /opt/app/bin/res/Menu/x.png; absolute and empty paths come back unchanged.
    if (p.is_absolute() || p.empty()) return p;
    std::filesystem::path base = GetResourcePath();
    if (base.empty()) base = GetInstancePath();
    return base / p;
}

}  // namespace ui
