/*
 * Makes SQL column names in one pass per header text: bytes are replaced, an empty, digit-led or
 * reserved name is mended, the name is cut, then numbered until it is free. Each result joins
 * taken, so a name depends on the columns before it. Sel and DVN only block their names and are
 * not returned.
 */
#include "output/ColumnNames.h"

#include "output/SqlForm.h"
#include "steps/ConversionState.h"

#include <algorithm>

namespace rastolin {

namespace {

bool carried(unsigned char c)
{
    return c >= 128 || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return up(static_cast<unsigned char>(x)) == up(static_cast<unsigned char>(y));
           });
}

} // namespace

std::vector<std::string> namesForColumns(const std::vector<std::string>& headerTexts)
{
    std::vector<std::string> taken{"Sel", "DVN"};
    std::vector<std::string> names;
    for (std::size_t k = 0; k < headerTexts.size(); ++k) {
        std::string name;
        const std::string& text = headerTexts[k];
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c > 32)
                name += carried(c) ? static_cast<char>(c) : '_';
            else if (i == 0 || static_cast<unsigned char>(text[i - 1]) > 32)
                name += '_';
        }
        if (name.empty())
            name = "Spalte" + std::to_string(k + 1);
        else if ((name[0] >= '0' && name[0] <= '9') || isReservedWord(name))
            name.insert(0, 1, '_');
        // Cut after "_" went in front and before the search for a free name, so the comparison
        // sees the name as it will stand.
        name.resize(std::min(name.size(), kMaxColNameLen));
        std::string unique = name;
        auto isTaken = [&](const std::string& n) {
            return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return sameIgnoringCase(t, n); });
        };
        for (int n = 2; isTaken(unique); ++n) {
            const std::string number = std::to_string(n);
            // The number's room comes out of the name: n = 10 leaves 97 bytes, and "_10" makes
            // 100. Each try starts from name, so "Ort_2" is followed by "Ort_3".
            unique.assign(name, 0, kMaxColNameLen - number.size() - 1);
            unique.append(1, '_').append(number);
        }
        taken.push_back(unique);
        names.push_back(std::move(unique));
    }
    return names;
}

} // namespace rastolin
