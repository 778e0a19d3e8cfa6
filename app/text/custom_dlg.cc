/*
 * Manages user command words kept in the settings file, with one section per target kind: folder,
 * file or website. Refresh rebuilds the list from those sections, and Add and DeleteSelected write
 * through profile_ and then call Refresh, so the list is reread from the file after each change.
 * OnClick sends each button name to its action. kind_ indexes kKindSections and kKindButtons
 * together; it picks the section Add writes to and the browser Scan opens.
 */
#include "app/text/custom_dlg.h"

#include "app/text/voice_command.h"
#include "platform/profile_store.h"
#include "platform/program_paths.h"
#include "platform/text_codec.h"
#include "ui/controls.h"
#include "ui/file_dialogs.h"
#include "ui/message_box.h"

#include <glog/logging.h>

namespace parlomo {
namespace {

// Both arrays are indexed by kind_ (0 folder, 1 file, 2 website), so their orders must match.
constexpr const char16_t* kKindSections[] = {u"Folder", u"file", u"website"};
constexpr const char16_t* kKindButtons[] = {u"OpenFileBtn", u"OpenAppBtn", u"WebBtn"};
// The list shows the sections in this order.
constexpr const char16_t* kListOrder[] = {u"website", u"file", u"Folder"};

}  // namespace

void CCustomDlg::InitWindow() { Refresh(); }

void CCustomDlg::Refresh() {
    auto* list = FindControl<ui::CListUI>(u"CustomList");
    if (!list) return;
    list->RemoveAll();
    row_count_ = 0;
    // Entries are read as "word=target" and lines without '=' are skipped. The columns are word,
    // section and target, and DeleteSelected reads columns 0 and 1 back.
    for (const char16_t* section : kListOrder) {
        for (const std::u16string& entry : profile_.GetSection(SettingsPath(), section)) {
            size_t equals = entry.find(u'=');
            if (equals == std::u16string::npos) continue;
            list->AddRow({ReadableCommandWord(std::u16string_view(entry).substr(0, equals)), section,
                          entry.substr(equals + 1)});
            ++row_count_;
        }
    }
}

void CCustomDlg::SelectKind(int kind) {
    // Without this return, picking the current kind would set its button selected and then at once
    // unselected.
    if (kind == kind_) return;
    if (ui::CControlUI* chosen = FindControl(kKindButtons[kind])) chosen->SetNormalImage(kKindSelectedImage);
    if (ui::CControlUI* previous = FindControl(kKindButtons[kind_])) previous->SetNormalImage(kKindImage);
    kind_ = kind;
}

std::u16string CCustomDlg::EditText(const char16_t* name) const {
    ui::CControlUI* edit = FindControl(name);
    return edit ? edit->GetText() : std::u16string();
}

void CCustomDlg::SetEditText(const char16_t* name, const std::u16string& text) {
    if (ui::CControlUI* edit = FindControl(name)) edit->SetText(text);
}

void CCustomDlg::Add() {
    std::u16string word = EditText(u"CommandWord");
    std::u16string target = EditText(u"Path");
    if (word.empty() || target.empty()) return;
    // Leading blanks and tabs are skipped first, so " [x" is refused as well.
    const size_t first = word.find_first_not_of(u" \t");
    if (first != std::u16string::npos && (word[first] == u'[' || word[first] == u';')) {
        // The settings file would read it back as a section header or a comment.
        LOG(WARNING) << "command word refused: it starts with '[' or ';'";
        ui::MessageBox(this, kCommandWordRefusedMessage, u"");
        return;
    }
    SysStatus written = profile_.Write(SettingsPath(), kKindSections[kind_], StoredCommandWord(word), target);
    if (!written) {
        LOG(ERROR) << "the command could not be stored: " << written.message;
        ui::MessageBox(this, kCommandNotStoredMessage, u"");
    }
    // This runs even when the write failed, so the list shows what the file holds either way.
    Refresh();
}

void CCustomDlg::DeleteSelected() {
    auto* list = FindControl<ui::CListUI>(u"CustomList");
    if (!list || list->GetCurSel() < 0) return;
    size_t row = static_cast<size_t>(list->GetCurSel());
    std::u16string word = list->GetItemText(row, 0);
    std::u16string section = list->GetItemText(row, 1);
    // Writing std::nullopt for the key removes the entry from the section named in column 1.
    SysStatus deleted = profile_.Write(SettingsPath(), section, StoredCommandWord(word), std::nullopt);
    if (!deleted) LOG(ERROR) << "the command could not be deleted: " << deleted.message;
    Refresh();
}

void CCustomDlg::Scan() {
    std::optional<std::u16string> chosen;
    // Kind 2 (website) opens no browser, and the Path field is left for typing.
    if (kind_ == 0) {
        chosen = ui::BrowseForFolder(this, u"Select the current directory");
    } else if (kind_ == 1) {
        // The user's home folder stands in for the programs folder of the original system.
        chosen = ui::OpenFileDialog(this, {{u"all file(*.*)", u"*.*"}, {u"Exe file(*.exe)", u"*.exe"}},
                                    Utf8ToUtf16(HomeFolder()));
    }
    if (chosen) SetEditText(u"Path", *chosen);
}

void CCustomDlg::OnClick(ui::TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::u16string name = msg.pSender->GetName();
    // Kind buttons are matched first, and a button's index in kKindButtons is its kind.
    for (int kind = 0; kind < 3; ++kind)
        if (name == kKindButtons[kind]) return SelectKind(kind);
    if (name == u"ScanBtn") {
        Scan();
    } else if (name == u"AddBtn") {
        Add();
    } else if (name == u"DeleteBtn") {
        DeleteSelected();
    } else if (name == u"ResetBtn") {
        SetEditText(u"Path", u"");
        SetEditText(u"CommandWord", u"");
    } else if (name == u"close") {
        // The close button ends the dialog with IDOK.
        Close(ui::IDOK);
    }
}

}  // namespace parlomo
