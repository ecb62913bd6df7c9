// Data tables and the default view's sort expressions.
#include <gtest/gtest.h>

#include "Engine/DataTable.h"

using Engine::DataTable;

TEST(DataTable, ColumnsRowsAndSortedViews) {
    DataTable dt;
    EXPECT_EQ(dt.AddColumn("name"), 0u);
    dt.AddColumn("a, b");
    dt.AddRow({"b", "2"});
    dt.AddRow({"a", "2"});
    dt.AddRow({"c", "1"});
    // An empty name gets a generated one, and rows that were there before the column get an empty
    // cell in it.
    EXPECT_EQ(dt.AddColumn(""), 2u);
    EXPECT_EQ(dt.Columns().back(), "Column1");
    EXPECT_EQ(dt.At(0, 2), "");
    EXPECT_THROW(dt.AddColumn("name"), std::invalid_argument);
    EXPECT_THROW(dt.AddRow({"too", "few"}), std::invalid_argument);
    EXPECT_THROW(dt.At(0, "none"), std::out_of_range);
    EXPECT_THROW(dt.At(9, 0), std::out_of_range);

    auto& view = dt.DefaultView();
    EXPECT_EQ(view.RowOrder(), (std::vector<size_t>{0, 1, 2}));
    view.SetSort("name");
    EXPECT_EQ(view.RowOrder(), (std::vector<size_t>{1, 0, 2}));
    // Brackets let a column name contain a comma. The second column holds 2, 2, 1, so row 2 comes
    // first; rows 0 and 1 tie, and name descending puts "b" before "a".
    view.SetSort("[a, b] ASC, name DESC");
    EXPECT_EQ(view.RowOrder(), (std::vector<size_t>{2, 0, 1}));
    EXPECT_THROW(view.SetSort("missing asc"), std::invalid_argument);
    EXPECT_THROW(view.SetSort("name sideways"), std::invalid_argument);
    EXPECT_EQ(view.Sort(), "[a, b] ASC, name DESC");  // a refused expression leaves the old one

    // The copy takes the view's sort with it.
    DataTable copy = dt;
    EXPECT_EQ(copy.DefaultView().RowOrder(), (std::vector<size_t>{2, 0, 1}));
    EXPECT_EQ(copy.Rows(), dt.Rows());
}
