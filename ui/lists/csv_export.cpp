#include "ui/lists/csv_export.h"

#include <cstdio>

namespace zel {

namespace {

bool startsAFormula(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

bool needsQuotes(std::string_view cell) {
    return cell.find_first_of(",\"\r\n") != std::string_view::npos;
}

} // namespace

std::string csvCell(std::string_view text) {
    std::string cell;
    if (!text.empty() && startsAFormula(text.front())) cell += '\'';
    cell += text;
    if (!needsQuotes(cell)) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void appendCsvLine(const std::vector<std::string>& cells, std::string& out) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        out += csvCell(cells[i]);
    }
    out += "\r\n";
}

std::string csvDocument(const std::vector<std::string>& header,
                        const std::vector<const std::vector<std::string>*>& records) {
    std::string out(kUtf8ByteOrderMark);
    appendCsvLine(header, out);
    for (const std::vector<std::string>* record : records)
        if (record) appendCsvLine(*record, out);
    return out;
}

std::wstring exportFileName(std::wstring_view title, int year, int month, int day) {
    std::wstring name;
    for (wchar_t c : title) {
        const bool bad = c < 0x20 || c == 0x7F ||
                         std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos;
        name += bad ? L'_' : c;
    }
    if (name.empty()) name = L"列表";
    wchar_t date[32];
    std::swprintf(date, sizeof date / sizeof date[0], L"-%04d-%02d-%02d.csv", year, month, day);
    return name + date;
}

} // namespace zel
