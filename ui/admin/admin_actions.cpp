/*
 * Turns a row command into an AdminCommandPlan and does nothing else: it sends no request, opens
 * no window and keeps no state. adminCommandPlan picks the case, and three helpers build on each
 * other: post fills path, body and done message, dialog starts from post with an empty body, and
 * confirmed wraps a finished plan in a question. runAdminCommand then works through the plan in a
 * fixed order: question, dialog, request. The body functions only wrap the identifier the case
 * took from the row's key or tag.
 */
#include "ui/admin/admin_actions.h"

#include "core/json_writer.h"
#include "core/text.h"
#include "ui/messages.h"

namespace zel {

namespace {

// The default suits the roster commands. Plans for online accounts must pass MsgOnlineDone::id
// themselves, because runAdminCommand compares doneMessage with it to choose which message carries
// the result.
AdminCommandPlan post(std::string path, std::string body, unsigned done = MsgRosterDone::id) {
    AdminCommandPlan p;
    p.path = std::move(path);
    p.body = std::move(body);
    p.doneMessage = done;
    return p;
}

// Adds only the question; path, body and done message pass through unchanged. With line1 "Li" and
// key "1001", DeleteStudent asks "确认删除成员 Li（1001）？删除后不可恢复。". The views are copied into strings
// here, so a suffix joined on the spot need only last for the call.
AdminCommandPlan confirmed(AdminCommandPlan p, const ListRow& row, std::string_view prefix,
                           std::string_view suffix, std::string_view caption,
                           ConfirmIcon icon = ConfirmIcon::Warning) {
    p.confirm = AdminConfirm{std::string(prefix) + toUtf8(row.line1) + std::string(suffix),
                             std::string(caption), icon};
    return p;
}

// The empty body is a placeholder: bodyToSend builds the real one from the record the dialog
// returns. With edit false the plan's records stay default and are not handed to the dialog.
AdminCommandPlan dialog(RecordDialog kind, bool edit, std::string path) {
    AdminCommandPlan p = post(std::move(path), "");
    p.dialog = kind;
    p.editMode = edit;
    return p;
}

} // namespace

std::string sidBody(std::string_view sid) {
    return JsonObject().str("sid", sid).text();
}

// Bans of canteen windows, compute machines, students and accounts share one path. The category
// tells the first two apart, while students and accounts send the bare sidBody.
std::string categoryBanBody(std::string_view category, std::string_view sid) {
    return JsonObject().str("category", category).str("sid", sid).text();
}

std::string deviceBanBody(std::string_view name) {
    return JsonObject().str("category", "device").str("name", name).text();
}

std::string nodeStateBody(std::string_view id, bool disabled) {
    return JsonObject().str("id", id).boolean("disabled", disabled).text();
}

std::string deviceKickBody(std::string_view deviceId) {
    return JsonObject().str("deviceId", deviceId).text();
}

std::optional<AdminCommandPlan> adminCommandPlan(RowCommand command, const ListRow& row) {
    using C = RowCommand;
    // References into the row, so nothing is copied until a body or question is built. The
    // returned plan holds its own strings and doesn't depend on the row.
    const std::string& key = row.key;
    const std::string& tag = row.tag;
    switch (command) {
    // new records from the roster's header button
    case C::NewStudent:
        return dialog(RecordDialog::Student, false, "/admin/roster/add");
    case C::NewCanteen:
        return dialog(RecordDialog::Canteen, false, "/admin/canteen/add");
    case C::NewCompute:
        return dialog(RecordDialog::Compute, false, "/admin/compute/add");

    // students
    case C::EditStudent: {
        AdminCommandPlan p = dialog(RecordDialog::Student, true, "/admin/roster/update");
        p.student = studentRecordOfRow(row);
        return p;
    }
    case C::DeleteStudent:
        return confirmed(post("/admin/roster/delete", sidBody(key)), row, "确认删除成员 ",
                         "（" + key + "）？删除后不可恢复。", "名单管理");
    case C::BanStudent:
        return confirmed(post("/admin/ban", sidBody(key)), row, "确认封禁 ", "？该账号将被踢下线。",
                         "封禁账号");
    // Unbanning asks nothing, so the request starts as soon as the command is chosen.
    case C::UnbanStudent:
        return post("/admin/unban", sidBody(key));
    // The one plan with the question icon; the other confirmations keep the default warning icon.
    case C::PromoteToCompute:
        return confirmed(post("/admin/compute/promote", sidBody(key)), row, "确认把 ",
                         "（" + key + "）登记为算力机账号？\n学生身份保留，额外挂载算力角色。",
                         "转算力机", ConfirmIcon::Question);

    // canteen windows
    case C::EditCanteen: {
        AdminCommandPlan p = dialog(RecordDialog::Canteen, true, "/admin/canteen/update");
        p.canteen = canteenRecordOfRow(row);
        return p;
    }
    // A canteen's sid is field 1 of the tag, the same field canteenRecordOfRow reads, whereas
    // students and compute machines are identified by the row's key.
    case C::DeleteCanteen:
        return confirmed(post("/admin/canteen/delete", sidBody(tagField(tag, 1))), row,
                         "确认删除窗口 ", "？", "食堂窗口");
    case C::BanCanteen:
        return confirmed(post("/admin/ban", categoryBanBody("canteen", tagField(tag, 1))), row,
                         "确认封禁窗口 ", "？在线会话将被踢下线。", "封禁窗口");
    case C::UnbanCanteen:
        return post("/admin/unban", categoryBanBody("canteen", tagField(tag, 1)));

    // compute machines
    case C::EditCompute: {
        AdminCommandPlan p = dialog(RecordDialog::Compute, true, "/admin/compute/update");
        p.compute = computeRecordOfRow(row);
        return p;
    }
    case C::DeleteCompute:
        return confirmed(post("/admin/compute/delete", sidBody(key)), row, "确认删除算力机建档 ",
                         "？仅删除台账登记，不影响在线心跳。", "算力机");
    case C::BanCompute:
        return confirmed(post("/admin/ban", categoryBanBody("compute", key)), row,
                         "确认封禁算力机 ", "？在线会话将被踢下线。", "封禁算力机");
    case C::UnbanCompute:
        return post("/admin/unban", categoryBanBody("compute", key));
    case C::DisableNode:
        return post("/admin/compute/node", nodeStateBody(key, true));
    case C::EnableNode:
        return post("/admin/compute/node", nodeStateBody(key, false));

    // devices
    case C::KickDevice:
        // Kicking sends the device id from field 1, but the ban below sends the name from field 2,
        // so the two fields must not be swapped.
        return post("/admin/device/kick", deviceKickBody(tagField(tag, 1)));
    case C::BanDevice:
        return confirmed(post("/admin/ban", deviceBanBody(tagField(tag, 2))), row, "确认封禁设备 ",
                         "？该设备将无法再次注册。", "封禁设备");
    case C::UnbanDevice:
        return post("/admin/unban", deviceBanBody(tagField(tag, 2)));

    // online accounts
    case C::BanAccount:
        return confirmed(post("/admin/ban", sidBody(key), MsgOnlineDone::id), row, "确认封禁 ",
                         "？该账号将被踢下线。", "封禁账号");
    case C::UnbanAccount:
        return post("/admin/unban", sidBody(key), MsgOnlineDone::id);

    // Nothing here makes runAdminCommand return false. A RowCommand added without a case of its
    // own also ends up here.
    default:
        return std::nullopt;
    }
}

} // namespace zel
