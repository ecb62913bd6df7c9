// CSV tables: the saved bytes, a save and load that changes nothing, and the errors of bad files.
#include <gtest/gtest.h>

#include "FrameworkAOT/Utility/CSVFileHelper.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

using Engine::DataTable;
using Norvane::CSVFileHelper;

namespace {

// Checks the CSV helper by saving tables into a temporary folder and comparing the raw bytes, or
// by loading files and comparing columns, rows and sort order. Saved files start with the UTF-8
// byte order mark held in this constant, and loading accepts text with or without it. Failed saves
// and malformed files must end in an exception of a definite type.
const std::string kBom = "\xEF\xBB\xBF";

TEST(CSVFileHelper, SavesQuotedCellsOnlyWhereNeeded) {
    ZKTest::TempDir dir;
    DataTable dt;
    dt.AddColumn("a");
    dt.AddColumn("b");
    dt.AddRow({"1", "x,y"});
    // Quotes inside a cell are doubled and the whole cell is quoted, so say "hi" becomes "say
    // ""hi""". The empty cell needs no quotes and leaves nothing after the comma.
    dt.AddRow({"say \"hi\"", ""});
    dt.AddRow({"two\nlines", "cr\r"});
    // The test never creates the out folder itself, so the save has to cope with a missing parent
    // folder.
    std::string path = (dir / "out" / "t.csv").string();
    CSVFileHelper::SaveCSV(dt, path);
    EXPECT_EQ(ZKTest::ReadFile(path),
              kBom + "a,b\n1,\"x,y\"\n\"say \"\"hi\"\"\",\n\"two\nlines\",\"cr\r\"\n");

    // Saving again replaces the whole file.
    DataTable small;
    // A table without rows still writes its header line.
    small.AddColumn("only");
    CSVFileHelper::SaveCSV(small, path);
    EXPECT_EQ(ZKTest::ReadFile(path), kBom + "only\n");
}

TEST(CSVFileHelper, ASaveThatFailsLeavesTheOldFile) {
    ZKTest::TempDir dir;
    std::string path = (dir / "t.csv").string();
    DataTable small;
    small.AddColumn("old");
    CSVFileHelper::SaveCSV(small, path);
    DataTable big;
    big.AddColumn("wide");
    // Each row takes 20 characters and a line feed, so 2000 rows come to 42000 bytes, far beyond
    // the limit set below.
    for (int i = 0; i < 2000; ++i) big.AddRow({std::string(20, 'x')});
    {
        // The limit object lives only inside this block, so the check of the old file runs after
        // it is gone.
        ZKTest::FileSizeLimit limit(4096);  // a full disk after 4 KiB
        ASSERT_TRUE(limit.Ok());
        EXPECT_THROW(CSVFileHelper::SaveCSV(big, path), std::runtime_error);
    }
    EXPECT_EQ(ZKTest::ReadFile(path), kBom + "old\n");
}

TEST(CSVFileHelper, ATableSurvivesSaveAndLoadUnchanged) {
    ZKTest::TempDir dir;
    DataTable dt;
    for (const char* name : {"id", "name, full", "note"}) dt.AddColumn(name);
    // The cells cover what a reader can easily lose: doubled quotes, line breaks of both kinds,
    // cells of commas only, outer quotes, a trailing space, empty cells and non-ASCII text.
    const std::vector<std::vector<std::string>> rows = {
        {"3", "Zoë \"Z\" Smith", "line one\nline two"},
        {"1", "", ""},
        {"2", ",,,", "\"\""},
        {"", "crlf\r\ninside", "trailing space "},
        {"10", "\"quoted at both ends\"", "中文,逗号"},
    };
    for (const auto& r : rows) dt.AddRow(r);
    std::string path = (dir / "t.csv").string();
    CSVFileHelper::SaveCSV(dt, path);

    DataTable back = CSVFileHelper::OpenCSV(path);
    EXPECT_EQ(back.Columns(), dt.Columns());
    ASSERT_EQ(back.RowCount(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(back.Rows()[i], rows[i]) << i;
    // Rows stay in file order; the default view sorts by the first column.
    EXPECT_EQ(back.DefaultView().Sort(), "id asc");
    // Ids sort as text: "" (row 3), "1" (row 1), "10" (row 4), "2" (row 2), "3" (row 0). A numeric
    // sort would put "10" last.
    EXPECT_EQ(back.DefaultView().RowOrder(), (std::vector<size_t>{3, 1, 4, 2, 0}));

    // A second round trip gives the same bytes.
    std::string again = (dir / "again.csv").string();
    CSVFileHelper::SaveCSV(back, again);
    EXPECT_EQ(ZKTest::ReadFile(again), ZKTest::ReadFile(path));
}

TEST(CSVFileHelper, LoadsPlainFilesWithOrWithoutMark) {
    ZKTest::TempDir dir;
    struct Case {
        std::string text;
        std::vector<std::string> columns;
        std::vector<std::vector<std::string>> rows;
        std::string sort;
    };
    // The cases fix the edges of the format. A missing final line break is fine, cells beyond the
    // header are dropped, an empty line in a one-column file is a row with one empty cell, and an
    // unnamed second column becomes "Column1". Without rows the view has no sort, even when there
    // are columns.
    const Case cases[] = {
        {"", {}, {}, ""},
        {kBom, {}, {}, ""},
        {"a,b\n", {"a", "b"}, {}, ""},
        {kBom + "a,b", {"a", "b"}, {}, ""},
        {"a,b\r\n1,2\r\n3,4,extra\r\n", {"a", "b"}, {{"1", "2"}, {"3", "4"}}, "a asc"},
        {"k\n\nv\n", {"k"}, {{""}, {"v"}}, "k asc"},
        {"x,\n,\n", {"x", "Column1"}, {{"", ""}}, "x asc"},
    };
    for (const Case& c : cases) {
        auto path = dir.Write("in.csv", c.text);
        DataTable dt = CSVFileHelper::OpenCSV(path.string());
        EXPECT_EQ(dt.Columns(), c.columns) << c.text;
        EXPECT_EQ(dt.Rows(), c.rows) << c.text;
        EXPECT_EQ(dt.DefaultView().Sort(), c.sort) << c.text;
    }
}

TEST(CSVFileHelper, BadFilesFailTheLoad) {
    ZKTest::TempDir dir;
    EXPECT_THROW(CSVFileHelper::OpenCSV((dir / "missing.csv").string()), std::runtime_error);
    // Two cells under three columns fail the load; a row may be too long but not too short.
    EXPECT_THROW(CSVFileHelper::OpenCSV(dir.Write("short.csv", "a,b,c\n1,2\n").string()), std::out_of_range);
    EXPECT_THROW(CSVFileHelper::OpenCSV(dir.Write("open.csv", "a\n\"never closed\n").string()), std::invalid_argument);
    // After a closing quote only a separator or the end of the line may follow, so the y makes the
    // cell invalid.
    EXPECT_THROW(CSVFileHelper::OpenCSV(dir.Write("after.csv", "a\n\"x\"y\n").string()), std::invalid_argument);
    EXPECT_THROW(CSVFileHelper::OpenCSV(dir.Write("dup.csv", "a,a\n").string()), std::invalid_argument);
}

}  // namespace
