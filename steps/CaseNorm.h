#pragma once
// Words keep their first letter and have the rest in small letters.

#include "feed/Stage.h"

#include <cstddef>
#include <string>

namespace rastolin {

unsigned char LowerGermanChar(unsigned char c);
bool isWordSeparator(unsigned char c);

// The rule on one data line, in place.
void normaliseCase(char* line, std::size_t size);
inline void normaliseCase(std::string& line) { normaliseCase(line.data(), line.size()); }

class CaseStage : public Stage {
public:
    void line(Line l) override;
    bool settled() const override { return m_index > 0; }
    std::unique_ptr<Stage> forPiece() const override
    {
        auto p = std::make_unique<CaseStage>();
        p->m_index = 1;
        return p;
    }
    void absorb(Stage& piece) override { m_index += static_cast<CaseStage&>(piece).m_index - 1; }

private:
    std::size_t m_index = 0;
};

} // namespace rastolin
