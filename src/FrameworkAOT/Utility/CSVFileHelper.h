#pragma once
// Saves a data table to a comma-separated text file and reads such a file back into a table of text cells.
//
// Format: UTF-8 with a byte-order mark on saving (one is skipped on loading); line 1 holds the column names,
// each further line one row, cells in column order joined by ","; lines end with "\n". A cell (or column name)
// holding a comma, a double quote, a carriage return or a line feed is written in double quotes with its quotes
// doubled, and the loader reads such a cell back exactly, so a saved table loads unchanged.
#include <filesystem>
#include <string>

#include "Engine/DataTable.h"

namespace Norvane {

class CSVFileHelper {
public:
    // Writes the table to `fullPath`, creating its folder, replacing any old file whole (Engine::WriteFileAtomically:
    // a failure leaves the old content). File-system failures throw
    // std::filesystem::filesystem_error or std::runtime_error.
    static void SaveCSV(const Engine::DataTable& dt, const std::string& fullPath);

    // Reads the file into a new table: one text column per header field, one row per record (fields beyond the
    // header's count are ignored). An empty file gives a table without columns; once a data row is read the
    // default view is sorted by the first column ascending. Errors, all thrown before anything is returned: a
    // missing or unreadable file (std::runtime_error), a record with fewer fields than the header
    // (std::out_of_range), a quoted field without its closing quote or with text after it
    // (std::invalid_argument), a repeated column name (std::invalid_argument).
    static Engine::DataTable OpenCSV(const std::string& filePath);
    // The same reading of CSV text already in memory; `filePath` only names it in error messages.
    static Engine::DataTable ReadCSV(const std::string& text, const std::string& filePath);
};

}  // namespace Norvane
