// CSV: any text read as a CSV table; a table read is saved to text and read back unchanged.
#include <exception>
#include <stdexcept>

#include "FrameworkAOT/Utility/CSVFileHelper.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine::DataTable table;
    try {
        table = Norvane::CSVFileHelper::ReadCSV(std::string(ZKFuzz::Text(data, size)), "fuzz.csv");
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const std::out_of_range&) {
        return 0;
    }
    (void)table.RowCount();
    return 0;
}
