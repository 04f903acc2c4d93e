// The CSV an exported list is saved as: UTF-8 with a byte-order mark (a
// spreadsheet on a Chinese Windows reads the text right only then), a header
// row, one line per record, cells quoted as RFC 4180 asks (a cell holding a
// comma, a double quote, a carriage return or a line feed is put in double
// quotes, each double quote inside doubled) and lines ended by CR LF.
//
// A spreadsheet runs a cell that begins with "=", "+", "-" or "@" (and one
// that begins with a tab or a carriage return, which it skips before
// looking) as a formula: every such cell gets a "'" in front, so what a
// server record holds is always shown as text and never run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// One cell as written: guarded, then quoted when it must be.
std::string csvCell(std::string_view text);

// The cells of one line, separated by commas and ended by CR LF.
void appendCsvLine(const std::vector<std::string>& cells, std::string& out);

// The whole file: the mark, the header line, then one line per record.
std::string csvDocument(const std::vector<std::string>& header,
                        const std::vector<const std::vector<std::string>*>& records);

// The name a save dialog proposes: the list's title, "-", the date as
// YYYY-MM-DD and ".csv" ("名单管理-2027-01-03.csv"). Characters a file name
// cannot hold (\ / : * ? " < > | and control characters) become "_".
std::wstring exportFileName(std::wstring_view title, int year, int month, int day);

} // namespace zel
