// Control ids of the model panel (class ZelModelPanel) and of its provider
// rows area, which the panel's tests find the controls by.
#pragma once

#include <cstddef>

namespace zel {

inline constexpr int kModelRefreshButton = 7001;
inline constexpr int kModelSaveButton = 7002;
inline constexpr int kModelStatusLine = 7003;
inline constexpr int kModelHeaderLabel = 7004;
inline constexpr int kModelRowsArea = 7005; // the scrolling area holding the provider rows
inline constexpr int kModelRowsBar = 7006;  // its scroll bar (a child of the area)

// The controls of function row r (0 … 4).
constexpr int modelFunctionLabelId(std::size_t r) {
    return 7010 + static_cast<int>(r);
}
constexpr int modelPrimaryBoxId(std::size_t r) {
    return 7020 + static_cast<int>(r);
}
constexpr int modelFallbackBoxId(std::size_t r) {
    return 7030 + static_cast<int>(r);
}
constexpr int modelAssignmentBoxId(std::size_t r) {
    return 7040 + static_cast<int>(r);
}

// The controls of the provider row in array slot i, children of the rows area.
enum class ModelRowPart { Off, Name, Description, Health, Priority };
inline constexpr int kModelRowPartCount = 5;
constexpr int modelRowControlId(std::size_t slot, ModelRowPart part) {
    return 8000 + static_cast<int>(slot) * kModelRowPartCount + static_cast<int>(part);
}

} // namespace zel
