#pragma once
// An in-memory table: named columns in order, rows of text cells (one per column), and a default view that
// orders the rows by a sort expression ("name", "name ASC", "a DESC, b", "[a, b] ASC" for a name with commas or
// spaces). Main thread only.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class DataTable;

// The rows of a table in the order of a sort expression; the table's own rows keep their order.
class DataView {
public:
    explicit DataView(const DataTable& table) : m_Table(table) {}
    const std::string& Sort() const { return m_Sort; }
    // Throws std::invalid_argument for a key that names no column or an order other than ASC/DESC; the old
    // expression then stays.
    void SetSort(std::string sort);
    // Row indices of the table in view order (ordinal text comparison, ties in table order).
    std::vector<std::size_t> RowOrder() const;

private:
    struct Key {
        std::size_t column;
        bool descending;
    };
    std::vector<Key> Parse(std::string_view sort) const;

    const DataTable& m_Table;
    std::string m_Sort;
};

class DataTable {
public:
    using Row = std::vector<std::string>;

    DataTable() : m_View(*this) {}
    DataTable(const DataTable& other) : m_Columns(other.m_Columns), m_Rows(other.m_Rows), m_View(*this) {
        m_View.SetSort(other.m_View.Sort());
    }
    DataTable& operator=(const DataTable& other) {
        m_Columns = other.m_Columns;
        m_Rows = other.m_Rows;
        m_View.SetSort(other.m_View.Sort());
        return *this;
    }

    // Adds a text column at the end (existing rows get an empty cell) and gives its index. An empty name becomes
    // "Column1", "Column2", ... (the first one not taken); a name already present throws std::invalid_argument.
    std::size_t AddColumn(std::string name);
    const std::vector<std::string>& Columns() const { return m_Columns; }
    std::size_t ColumnCount() const { return m_Columns.size(); }
    // Index of the column with exactly this name, or npos.
    std::size_t ColumnIndex(std::string_view name) const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Adds a row of empty cells and gives it.
    Row& AddRow();
    // Adds a row; it must hold one cell per column (std::invalid_argument otherwise).
    Row& AddRow(Row cells);
    const std::vector<Row>& Rows() const { return m_Rows; }
    std::size_t RowCount() const { return m_Rows.size(); }
    // Cell access; out-of-range indices or unknown names throw std::out_of_range.
    std::string& At(std::size_t row, std::size_t column);
    const std::string& At(std::size_t row, std::size_t column) const;
    const std::string& At(std::size_t row, std::string_view column) const;

    DataView& DefaultView() { return m_View; }
    const DataView& DefaultView() const { return m_View; }

private:
    std::vector<std::string> m_Columns;
    std::vector<Row> m_Rows;
    DataView m_View;
};

}  // namespace Engine
