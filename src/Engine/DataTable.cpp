/*
 * Stores rows of text cells under named columns and computes a sorted order without moving the
 * rows. A view keeps only the sort text; Parse turns it into column indices and directions, and
 * RowOrder sorts a list of row indices by them. The table keeps every row as wide as the column
 * list when columns or rows are added, and the sort relies on that because it indexes cells
 * unchecked.
 */
#include "Engine/DataTable.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <stdexcept>

namespace Engine {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // tolower needs a value in the unsigned char range, so a negative char must be cast first.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::vector<DataView::Key> DataView::Parse(std::string_view sort) const {
    std::vector<Key> keys;
    // Each pass takes one key off the front. Blank text gives no keys, and a comma after the last
    // key is accepted.
    while (!Trim(sort).empty()) {
        sort = Trim(sort);
        std::string_view name;
        std::string_view rest;
        if (sort.front() == '[') {
            // A bracketed name may hold commas and spaces.
            size_t close = sort.find(']');
            if (close == std::string_view::npos) throw std::invalid_argument("Missing ']' in the sort expression.");
            name = sort.substr(1, close - 1);
            rest = sort.substr(close + 1);
            size_t comma = rest.find(',');
            // Without a comma the count is npos and substr takes everything that is left.
            std::string_view order = Trim(rest.substr(0, comma));
            sort = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            rest = order;
        } else {
            size_t comma = sort.find(',');
            std::string_view part = Trim(sort.substr(0, comma));
            sort = comma == std::string_view::npos ? std::string_view() : sort.substr(comma + 1);
            // Only a last word of ASC or DESC is split off, so "First Name" stays a whole name
            // while "First Name DESC" sorts that column downwards.
            size_t space = part.find_last_of(" \t");
            name = part;
            if (space != std::string_view::npos) {
                std::string_view order = part.substr(space + 1);
                if (EqualsIgnoreCase(order, "DESC") || EqualsIgnoreCase(order, "ASC")) {
                    name = Trim(part.substr(0, space));
                    rest = order;
                }
            }
        }
        // No order word means ascending. Other words get this far only after a bracketed name;
        // without brackets they remain part of the name and fail the column lookup.
        bool descending = false;
        if (EqualsIgnoreCase(rest, "DESC"))
            descending = true;
        else if (!rest.empty() && !EqualsIgnoreCase(rest, "ASC"))
            throw std::invalid_argument("Unknown sort order " + std::string(rest) + ".");
        size_t column = m_Table.ColumnIndex(name);
        if (column == DataTable::npos) throw std::invalid_argument("Cannot find column " + std::string(name) + ".");
        keys.push_back({column, descending});
    }
    return keys;
}

void DataView::SetSort(std::string sort) {
    // Run only for its exceptions: a bad expression throws before the stored one is replaced.
    Parse(sort);
    m_Sort = std::move(sort);
}

std::vector<std::size_t> DataView::RowOrder() const {
    std::vector<std::size_t> order(m_Table.RowCount());
    std::iota(order.begin(), order.end(), 0);
    // Parsed on each call, so the indices match the table's present columns.
    std::vector<Key> keys = Parse(m_Sort);
    if (keys.empty()) return order;
    const auto& rows = m_Table.Rows();
    // The first key that differs decides. Cells compare as text, so "10" comes before "9" when
    // ascending. Rows equal in all keys return false, and the stable sort leaves them in table
    // order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (const Key& k : keys) {
            int c = rows[a][k.column].compare(rows[b][k.column]);
            if (c != 0) return k.descending ? c > 0 : c < 0;
        }
        return false;
    });
    return order;
}

std::size_t DataTable::AddColumn(std::string name) {
    if (name.empty()) {
        // With "Column1" taken, an empty name becomes "Column2".
        for (int n = 1;; ++n) {
            std::string candidate = "Column" + std::to_string(n);
            if (ColumnIndex(candidate) == npos) {
                name = std::move(candidate);
                break;
            }
        }
    } else if (ColumnIndex(name) != npos) {
        throw std::invalid_argument("A column named '" + name + "' already belongs to this DataTable.");
    }
    m_Columns.push_back(std::move(name));
    // Existing rows grow by an empty cell to stay as wide as the column list.
    for (Row& row : m_Rows) row.emplace_back();
    return m_Columns.size() - 1;
}

std::size_t DataTable::ColumnIndex(std::string_view name) const {
    for (std::size_t i = 0; i < m_Columns.size(); ++i)
        if (m_Columns[i] == name) return i;
    return npos;
}

// The size builds a row of that many empty strings. The returned reference holds only until the
// row list reallocates, which a later AddRow may cause.
DataTable::Row& DataTable::AddRow() { return m_Rows.emplace_back(m_Columns.size()); }

DataTable::Row& DataTable::AddRow(Row cells) {
    if (cells.size() != m_Columns.size())
        throw std::invalid_argument("a row needs " + std::to_string(m_Columns.size()) + " cells, not " +
                                    std::to_string(cells.size()));
    return m_Rows.emplace_back(std::move(cells));
}

// at() checks both indices and throws std::out_of_range, unlike the plain indexing in RowOrder.
std::string& DataTable::At(std::size_t row, std::size_t column) { return m_Rows.at(row).at(column); }
const std::string& DataTable::At(std::size_t row, std::size_t column) const { return m_Rows.at(row).at(column); }
const std::string& DataTable::At(std::size_t row, std::string_view column) const {
    std::size_t index = ColumnIndex(column);
    if (index == npos) throw std::out_of_range("Column '" + std::string(column) + "' does not belong to table.");
    return m_Rows.at(row).at(index);
}

}  // namespace Engine
