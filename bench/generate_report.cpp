// Writes a seeded report of about the given size: generate_report FILE MB [SEED]
#include "ReportGenerator.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: generate_report FILE MB [SEED]\n";
        return 2;
    }
    rastolin::bench::ReportShape shape;
    // The size is turned into a number of rows, so the file comes out near the wanted size, not
    // exact; the bytes really written are printed at the end.
    shape.dataRows = rastolin::bench::rowsForBytes(std::strtoull(argv[2], nullptr, 10) * 1024 * 1024);
    if (argc > 3)
        shape.seed = std::strtoull(argv[3], nullptr, 10);
    std::ofstream out(argv[1], std::ios::binary);
    std::vector<char> buf(1 << 20);
    out.rdbuf()->pubsetbuf(buf.data(), static_cast<std::streamsize>(buf.size()));
    const auto bytes = rastolin::bench::writeReport(out, shape);
    // Closing flushes what is still buffered, so a disk that fills up at the very end also sets
    // the stream's error state before the test below.
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << bytes << " bytes, " << shape.dataRows << " rows\n";
    return 0;
}
