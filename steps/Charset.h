#pragma once
// The target code page of the result: ANSI (code page 1252), ASCII (the OEM
// code page, where the ANSI German letters go back to their OEM codes) or
// UTF-8.

#include "core/CodePage.h"
#include "feed/Stage.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rastolin {

// The character set both files are written in.
enum class TargetCharset { Ansi, Ascii, Utf8 };

// Bytes the target has no character for: they keep their value.
struct LeftOverBytes {
    std::size_t bytes = 0;
    std::size_t rows = 0;
    std::size_t firstRow = 0;     // 1-based data row; 0: the column list
    std::string firstRowText;     // that row as it was written
};

class CharsetStage : public Stage {
public:
    // A data row that begins with kept (the lead applying the structure puts
    // in front, whose DVN is in the target's text already) keeps it as it is.
    explicit CharsetStage(TargetCharset target, OemPage page = OemPage::Cp850, std::string kept = {})
        : m_target(target), m_page(page), m_kept(std::move(kept))
    {
    }
    void line(Line l) override;
    const LeftOverBytes& leftOver() const { return m_left; }
    bool settled() const override { return m_index > 0; }
    std::unique_ptr<Stage> forPiece() const override;
    void absorb(Stage& piece) override;

private:
    TargetCharset m_target;
    OemPage m_page;
    std::string m_kept;
    std::size_t m_index = 0;
    std::string m_out;
    LeftOverBytes m_left;
};

} // namespace rastolin
