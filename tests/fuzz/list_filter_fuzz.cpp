// The lists' filter and the export's CSV over any text a server could send:
// the rows found for a query are exactly those whose folded first or second
// line holds the folded query (checked against a plain search), and a CSV
// cell read back as RFC 4180 reads it gives the text again, guarded.
#include "core/text.h"
#include "ui/lists/csv_export.h"
#include "ui/lists/list_filter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == at) {
            parts.push_back(text.substr(from, i - from));
            from = i + 1;
        }
    return parts;
}

// A cell as a spreadsheet reads it back: the quotes taken off, doubled ones halved.
std::string unquoted(const std::string& cell) {
    if (cell.size() < 2 || cell.front() != '"') return cell;
    std::string out;
    for (std::size_t i = 1; i + 1 < cell.size(); ++i) {
        out += cell[i];
        if (cell[i] == '"') ++i;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Lines separated by \x01, the last piece the query typed.
    std::vector<std::string_view> parts = split(text, '\x01');
    const std::wstring typed = toWide(parts.back());
    parts.pop_back();
    std::vector<ListRow> rows;
    for (std::size_t i = 0; i < parts.size(); i += 2)
        rows.push_back(
            {"k", toWide(parts[i]), i + 1 < parts.size() ? toWide(parts[i + 1]) : L"", ""});

    const ListFilterIndex index = buildFilterIndex(rows);
    const std::string query = filterQuery(typed);
    const std::vector<std::size_t> found = filterRows(index, query);
    std::vector<std::size_t> expected;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string line1, line2;
        appendFolded(rows[r].line1, line1);
        appendFolded(rows[r].line2, line2);
        if (query.empty() || line1.find(query) != std::string::npos ||
            line2.find(query) != std::string::npos)
            expected.push_back(r);
    }
    if (found != expected) std::abort();

    const std::string raw(parts.empty() ? std::string_view() : parts.front());
    const std::string cell = csvCell(raw);
    const bool guarded =
        !raw.empty() && std::string_view("=+-@\t\r").find(raw[0]) != std::string_view::npos;
    if (unquoted(cell) != (guarded ? "'" : "") + raw) std::abort();
    return 0;
}
