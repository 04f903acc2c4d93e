/*
 * Looks up, from a section id and the kind of login, what the main window offers: the navigation
 * entries, the view that fills the content area, the list's header button, the notice text and
 * what a refresh reloads. The functions keep no state and touch no window, so the id strings are
 * all that ties them together. An id added to sectionsFor but not to the other lookups ends in
 * their defaults: a notice, a hidden button and no reload.
 */
#include "ui/frame/sections.h"

namespace zel {

std::vector<SectionEntry> sectionsFor(bool administrator) {
    if (administrator) {
        return {
            {"servers", "服务器管理", "算力节点与直属设备"},
            {"online", "在线账号", ""},
            {"roster", "名单管理", ""},
            {"local", "本机服务", "进程托管"},
            {"live", "直播回放", ""},
            {"model", "模型配置", "五功能模型与优先级"},
            {"adminaccounts", "账号密码管理", "查看 / 重置密码"},
        };
    }
    return {
        {"group", "全局群聊", ""},
        {"contacts", "私聊", "在线同学"},
        {"rooms", "房间", "多人聊天"},
        {"tt", "日程", "我的课程"},
        {"ext", "外部消息", "钉钉 / 学习通 / 微信"},
        {"rdp", "远程桌面", ""},
        {"live", "直播回放", "录像回放"},
        {"account", "账号与设备", "密码 / 登录设备"},
    };
}

// The login is tested first because "live" stands in both menus: it gives AdminList to an
// administrator and UserList to a student. An id from the other login's menu, such as "rdp" for an
// administrator, ends in Notice.
SectionView sectionViewFor(std::string_view id, bool administrator) {
    if (administrator) {
        if (id == "servers" || id == "online" || id == "roster" || id == "live")
            return SectionView::AdminList;
        if (id == "local") return SectionView::LocalServices;
        if (id == "model") return SectionView::ModelConfig;
        if (id == "adminaccounts") return SectionView::AdminAccountDialog;
        return SectionView::Notice;
    }
    if (id == "group") return SectionView::GroupChat;
    if (id == "contacts" || id == "rooms" || id == "tt" || id == "ext" || id == "live")
        return SectionView::UserList;
    if (id == "rdp") return SectionView::OwnRemoteDesktop;
    if (id == "account") return SectionView::AccountDialog;
    return SectionView::Notice;
}

// A text comes back even for a section without the button: "contacts" gives "新建房间" with shown
// false, so go by shown and not by the text.
ListButton listButtonFor(std::string_view id, bool administrator) {
    if (administrator) return {id == "roster" ? "新建账号" : "添加成员", id == "roster"};
    return {id == "tt" ? "添加日程" : "新建房间", id == "rooms" || id == "tt"};
}

std::string sectionNotice(std::string_view title, std::string_view id) {
    std::string text = "【";
    text += title;
    text += "】\r\n\r\n";
    text += "此功能将在后续版本的控制台中接入，\r\n";
    text += "正在从旧版控制台逐个面板迁移：";
    text += id;
    return text;
}

// Also takes ids that are in neither menu: "p2p", "room" and "devrdp". The two account sections
// reload nothing.
RefreshAction refreshActionFor(std::string_view id, bool administrator) {
    if (id == "group" || id == "p2p" || id == "room") return RefreshAction::ChatHistory;
    if (id == "servers" || id == "online" || id == "roster" || id == "live")
        return administrator ? RefreshAction::AdminList : RefreshAction::UserList;
    if (id == "contacts" || id == "rooms" || id == "tt" || id == "ext")
        return RefreshAction::UserList;
    if (id == "local") return RefreshAction::LocalServicesStatus;
    if (id == "model") return RefreshAction::ModelConfig;
    if (id == "rdp") return RefreshAction::OwnRemoteDesktop;
    if (id == "devrdp") return RefreshAction::DeviceRemoteDesktop;
    return RefreshAction::Nothing;
}

bool matchButtonShown(std::string_view id, bool administrator) {
    return !administrator && id == "group";
}

} // namespace zel
