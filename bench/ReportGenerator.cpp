#include "ReportGenerator.h"

#include <array>
#include <cstdio>
#include <random>
#include <string_view>

namespace rastolin::bench {

namespace {

// Names and places in code page 850 (\x81 ü, \x84 ä, \x94 ö, \x8e Ä, \x99 Ö, \x9a Ü, \xe1 ß, \x82 é).
constexpr std::array<std::string_view, 12> kNames = {
    "M\x81ller GmbH", "B\x84" "ckerei \"Zum Korn\"", "Wei\xe1, Anna", "\x99ZT\x9aRK & S\x99HNE", "Stra\xe1" "e AG",
    "Caf\x82 Central", "Meier, Huber & Co", "Schr\x94" "der KG", "\x8e" "rztehaus Nord", "Gro\xe1handel \"Ost\"",
    "Lange", "K\x94nig, Dr. Eva"};
constexpr std::array<std::string_view, 10> kPlaces = {
    "K\x94ln", "D\x81sseldorf", "L\x81" "denscheid", "\x9a" "berlingen", "Gie\xe1" "en", "M\x81nchen", "Hamburg",
    "", "Bad T\x94lz", "Saarbr\x81" "cken"};

constexpr std::string_view kColumns = "KTO_NR   NAME                    ORT             BETRAG     DATUM";

void pad(std::string& line, std::size_t width)
{
    if (line.size() < width)
        line.append(width - line.size(), ' ');
}

// Where the amounts of the rows end: sums stand right-aligned under them, as
// a report writer prints them, wider ones reaching further left.
constexpr std::size_t kAmountEnd = 58;

// A sum as a report writer's edit mask prints it: 1.234.567,89.
std::string grouped(long long cents)
{
    std::string whole = std::to_string(cents / 100);
    for (std::size_t i = whole.size(); i > 3; i -= 3)
        whole.insert(i - 3, 1, '.');
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ",%02lld", cents % 100);
    return whole + fraction;
}

std::string sumLine(std::string label, long long cents)
{
    const std::string amount = grouped(cents);
    pad(label, kAmountEnd > amount.size() + 1 ? kAmountEnd - amount.size() : label.size() + 1);
    return label + amount;
}

} // namespace

std::uint64_t rowsForBytes(std::uint64_t bytes) { return bytes / 84 + 1; }

std::uint64_t writeReport(std::ostream& out, const ReportShape& shape)
{
    std::mt19937_64 rng(shape.seed);
    const std::string margin(static_cast<std::size_t>(shape.margin), ' ');
    std::uint64_t written = 0;
    std::string line;
    auto emit = [&](std::string_view text, bool withMargin = true) {
        line.clear();
        if (withMargin && !text.empty())
            line += margin;
        line += text;
        line += "\r\n";
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        written += line.size();
    };
    auto title = [&](std::uint64_t page) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "ABR33  Kontenliste Mandant 001            Hergestellt am 07.11.2017   Seite %4llu",
                      static_cast<unsigned long long>(page));
        emit(buf);
        emit("");
    };
    auto header = [&] {
        emit(kColumns);
        emit(std::string(66, '_'));
    };

    std::uint64_t page = 1;
    title(page);
    emit("Kontenliste aller aktiven Konten");
    emit("ANFANG der Liste");
    header();
    long long pageCents = 0, totalCents = 0;
    int onPage = 0;
    std::string row;
    for (std::uint64_t i = 0; i < shape.dataRows; ++i) {
        if (onPage == shape.rowsPerPage) {
            char buf[120];
            emit(" " + std::string(65, '_'));
            emit(sumLine("             Summe Seite " + std::to_string(page), pageCents));
            emit("");
            std::snprintf(buf, sizeof buf, "                                                 Seite %llu",
                          static_cast<unsigned long long>(page));
            emit(buf);
            title(++page);
            header();
            // The sum so far, carried to the top of the next page.
            emit(sumLine("             \x9a" "bertrag", totalCents));
            pageCents = 0;
            onPage = 0;
        }
        // Not before the first row: the first line after the header keeps its
        // row even when it is a comment (it only loses the mark).
        if (rng() % 97 == 0 && i > 0)
            emit("## Konto " + std::to_string(100000 + i) + " ist gesperrt");
        const long long cents = static_cast<long long>(rng() % 1'000'000);
        pageCents += cents;
        totalCents += cents;
        char amount[32];
        std::snprintf(amount, sizeof amount, "%lld,%02lld", cents / 100, cents % 100);
        row = std::to_string(100000 + i);
        pad(row, 9);
        row += kNames[rng() % kNames.size()];
        pad(row, 33);
        row += kPlaces[rng() % kPlaces.size()];
        pad(row, 49);
        std::string a(amount);
        row.append(a.size() < 9 ? 9 - a.size() : 0, ' ');
        row += a;
        pad(row, 60);
        char date[16];
        std::snprintf(date, sizeof date, "%02d.%02d.2017", static_cast<int>(rng() % 28 + 1),
                      static_cast<int>(rng() % 12 + 1));
        row += date;
        emit(row);
        ++onPage;
    }
    emit(" " + std::string(65, '_'));
    emit(sumLine("Konten gesamt (" + std::to_string(shape.dataRows) + ")", totalCents));
    emit("ENDE");
    emit("");
    emit("Ende des Ausdrucks   RP-Nr 0815");
    return written;
}

} // namespace rastolin::bench
