/*
 * Converts between a data table and CSV text. Saving builds the whole text in memory, passing
 * names and cells through Quote, and then hands it to one atomic write. Loading reads the whole
 * file, and ReadCSV lets Parse split it into records before any column or row is made; record 0
 * becomes the columns and the rest become rows. Parse undoes what Quote did, so a change to the
 * quoting rules has to be made in both.
 */
#include "FrameworkAOT/Utility/CSVFileHelper.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "Engine/FileWrite.h"

namespace Norvane {
namespace {

namespace fs = std::filesystem;

// Leaves a cell without special characters as it is. Otherwise it wraps the cell and doubles each
// inner quote: a"b becomes "a""b".
std::string Quote(const std::string& cell) {
    bool special = cell.find_first_of(",\"\r\n") != std::string::npos;
    if (!special) return cell;
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Splits the whole text into records of fields. Outside quotes a record ends at "\n", "\r\n" or "\r"; a field
// that begins with a double quote runs to the matching closing quote ("" inside stands for one quote) and may
// hold commas and line breaks. A final line break does not start another record.
std::vector<std::vector<std::string>> Parse(const std::string& text, size_t pos) {
    std::vector<std::vector<std::string>> records;
    const size_t n = text.size();
    if (pos >= n) return records;
    std::vector<std::string> record;
    std::string field;
    size_t line = 1;
    // Each pass reads one field. A comma leads to another pass even at the end of the text, so
    // "a," gives two fields, the second empty.
    while (true) {
        // Only a quote at the very start of a field opens quoting; in a"b the quote is ordinary
        // text.
        if (pos < n && text[pos] == '"') {
            size_t startLine = line;
            ++pos;
            while (true) {
                if (pos >= n)
                    throw std::invalid_argument("CSV: the quoted field that starts on line " +
                                                std::to_string(startLine) + " has no closing quote");
                char c = text[pos++];
                if (c == '"') {
                    // A quote followed by another is one literal quote and the field goes on; a
                    // single one closes the field.
                    if (pos < n && text[pos] == '"') {
                        field += '"';
                        ++pos;
                        continue;
                    }
                    break;
                }
                if (c == '\n') ++line;
                field += c;
            }
            if (pos < n && text[pos] != ',' && text[pos] != '\n' && text[pos] != '\r')
                throw std::invalid_argument("CSV: text after a closing quote on line " + std::to_string(line));
        } else {
            while (pos < n && text[pos] != ',' && text[pos] != '\n' && text[pos] != '\r') field += text[pos++];
        }
        record.push_back(std::move(field));
        // A moved-from string has an unspecified value, so it is cleared before the next field
        // appends to it.
        field.clear();
        if (pos < n && text[pos] == ',') {
            ++pos;
            continue;
        }
        records.push_back(std::move(record));
        record.clear();
        if (pos >= n) break;
        // Steps over the "\r" of a "\r\n" pair so that the two count as one line end, not as an
        // extra empty record.
        if (text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') ++pos;
        ++pos;
        ++line;
        if (pos >= n) break;
    }
    return records;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

void CSVFileHelper::SaveCSV(const Engine::DataTable& dt, const std::string& fullPath) {
    fs::path path(fullPath);
    // A bare file name has no parent path, and there is no folder to create for it.
    if (path.has_parent_path() && !fs::exists(path.parent_path())) fs::create_directories(path.parent_path());
    std::string text = "\xEF\xBB\xBF";
    const auto& columns = dt.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) text += ',';
        text += Quote(columns[i]);
    }
    text += '\n';
    for (const auto& row : dt.Rows()) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) text += ',';
            // A row shorter than the header is padded with empty cells, because ReadCSV rejects a
            // record with too few fields.
            text += Quote(i < row.size() ? row[i] : std::string());
        }
        text += '\n';
    }
    try {
        Engine::WriteFileAtomically(path, text);
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("SaveCSV: ") + e.what());
    }
}

Engine::DataTable CSVFileHelper::OpenCSV(const std::string& filePath) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) throw std::runtime_error("OpenCSV: cannot open " + filePath);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) throw std::runtime_error("OpenCSV: cannot read " + filePath);
    return ReadCSV(buffer.str(), filePath);
}

Engine::DataTable CSVFileHelper::ReadCSV(const std::string& text, const std::string& filePath) {
    // The mark is three bytes long; left in, it would become part of the first column's name. Text
    // shorter than that compares unequal and starts at 0.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;

    Engine::DataTable dt;
    auto records = Parse(text, start);
    if (records.empty()) return dt;
    for (auto& name : records[0]) dt.AddColumn(std::move(name));
    const size_t columns = dt.ColumnCount();
    for (size_t r = 1; r < records.size(); ++r) {
        auto& fields = records[r];
        // `r` counts records with the header as 0, so it can differ from the line number when
        // quoted cells hold line breaks.
        if (fields.size() < columns)
            throw std::out_of_range("OpenCSV: record " + std::to_string(r) + " of " + filePath + " has " +
                                    std::to_string(fields.size()) + " fields, the header has " +
                                    std::to_string(columns));
        // Drops the surplus: under a two-column header, 1,2,3 is stored as 1,2.
        fields.resize(columns);
        dt.AddRow(std::move(fields));
    }
    if (dt.RowCount() > 0) {
        const std::string& first = dt.Columns()[0];
        // A name with a comma, a bracket or outer blanks is put in brackets for the sort
        // expression: a,b gives "[a,b] asc", while id gives "id asc".
        bool plain = first.find_first_of(",[]") == std::string::npos && first == Trim(first);
        try {
            dt.DefaultView().SetSort((plain ? first : "[" + first + "]") + " asc");
        } catch (const std::invalid_argument&) {
            // A first column name that a sort expression cannot spell (it holds "]") leaves the view unsorted.
        }
    }
    return dt;
}

}  // namespace Norvane
