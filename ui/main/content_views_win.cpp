#include "ui/main/content_views_win.h"

#include "core/text.h"
#include "ui/admin/admin_rows.h"
#include "ui/admin/model_panel_win.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/lists/lists_and_chats_win.h"
#include "ui/post_win.h"
#include "ui/rdp/rdp_panel_win.h"

namespace zel {

namespace {

class ChatView final : public ContentView {
  public:
    explicit ChatView(HWND frame) : frame_(frame), panel_(createChatPanel(frame)) {}
    // The view goes with the frame, just before its panel is destroyed:
    // results still queued for the panel would be lost with it, unfreed.
    ~ChatView() override {
        if (panel_ && IsWindow(panel_)) releaseQueued(panel_);
    }
    ChatView(const ChatView&) = delete;
    ChatView& operator=(const ChatView&) = delete;
    HWND window() const override { return panel_; }
    void open(const std::string&) override {
        openGroup(panel_);
        if (FrameState* f = frameStateOf(frame_)) conversationShown(*f, {"group", "", ""});
    }
    void refresh(const std::string&) override { loadHistory(panel_); }

  private:
    HWND frame_;
    HWND panel_;
};

class ListView final : public ContentView {
  public:
    ListView(HWND frame, bool administrator)
        : frame_(frame), administrator_(administrator), panel_(createListPanel(frame)) {}
    HWND window() const override { return panel_; }
    void open(const std::string& sectionId) override {
        const ListButton button = listButtonFor(sectionId, administrator_);
        setListButton(panel_, toWide(button.text), button.shown);
        setListExport(panel_,
                      administrator_ ? adminExportColumns(sectionId) : std::vector<std::string>());
        // A list opens at its top and unfiltered, whatever the previous one showed.
        clearListFilter(panel_);
        setListRows(panel_, {});
        // Contacts and rooms show their unread counts.
        const std::string section = administrator_ ? std::string() : sectionId;
        if (section == "contacts" || section == "rooms")
            setListRowBadge(panel_, [frame = frame_, section](const ListRow& row) {
                const FrameState* f = frameStateOf(frame);
                return f ? f->unread.count(unreadKeyOfRow(section, row)) : 0;
            });
        else
            setListRowBadge(panel_, nullptr);
        loadSection(frame_, sectionViewFor(sectionId, administrator_) == SectionView::AdminList,
                    sectionId);
    }
    void refresh(const std::string& currentId) override {
        loadSection(frame_, sectionViewFor(currentId, administrator_) == SectionView::AdminList,
                    currentId);
    }

  private:
    HWND frame_;
    bool administrator_;
    HWND panel_;
};

} // namespace

std::unique_ptr<ContentView> makeBuiltInView(HWND frame, SectionView kind, bool administrator) {
    switch (kind) {
    case SectionView::GroupChat:
        return std::make_unique<ChatView>(frame);
    // Both kinds share one class because ListView works out for each section whether it is an
    // administration list.
    case SectionView::UserList:
    case SectionView::AdminList:
        return std::make_unique<ListView>(frame, administrator);
    case SectionView::ModelConfig:
        return makeModelConfigView(frame);
    case SectionView::OwnRemoteDesktop:
        return makeRdpView(frame);
    default:
        return nullptr;
    }
}

} // namespace zel
