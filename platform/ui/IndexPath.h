// A row's address in a table: its section and its row within the section.
#pragma once

#include <string>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    constexpr IndexPath() = default;
    constexpr IndexPath(int sectionIndex, int rowIndex) : section(sectionIndex), row(rowIndex) {}
    // The platform's spelling: the row first.
    static constexpr IndexPath forRow(int rowIndex, int sectionIndex) { return IndexPath(sectionIndex, rowIndex); }

    constexpr bool operator==(const IndexPath& o) const { return section == o.section && row == o.row; }
    constexpr bool operator!=(const IndexPath& o) const { return !(*this == o); }
    constexpr bool operator<(const IndexPath& o) const {
        return section != o.section ? section < o.section : row < o.row;
    }
    constexpr bool operator>(const IndexPath& o) const { return o < *this; }
    constexpr bool operator<=(const IndexPath& o) const { return !(o < *this); }
    constexpr bool operator>=(const IndexPath& o) const { return !(*this < o); }

    // "[section, row]".
    std::string toString() const {
        std::string out(1, '[');
        return out.append(std::to_string(section)).append(", ").append(std::to_string(row)).append("]");
    }
};

}  // namespace ui
