#include "feed/ListFeeder.h"

#include <optional>
#include <stdexcept>

namespace rastolin {

namespace {

class Collector : public Stage {
public:
    explicit Collector(WorkList::Rebuilder& out) : m_out(out) {}
    void line(Line l) override { m_out.add(l.view()); }

private:
    WorkList::Rebuilder& m_out;
};

// Takes the one line the chain makes of the current input line.
class RowTaker : public Stage {
public:
    std::string* out = nullptr;
    int taken = 0;
    void line(Line l) override
    {
        ++taken;
        out->assign(l.p, l.n);
    }
};

Line lineOf(WorkList& list, std::size_t i, bool change)
{
    const std::string_view v = list.get(i);
    // Looking must not count as a change: a repeated save tells by the
    // revision whether the list is still the one it left.
    char* p = change && !v.empty() ? list.mutableData(i) : const_cast<char*>(v.data());
    return {p, v.size(), false};
}

} // namespace

void feedList(Stage& first, Stage& last, WorkList& list, ListFeed mode)
{
    Stage* const after = last.next();
    // The list holds the lines no step removed, in order.
    LineAccount* const account = first.account();
    std::optional<LineAccount::Numbering> numbers;
    if (account)
        numbers.emplace(account->numbering());
    auto number = [&] {
        if (account)
            account->line = numbers->next();
    };
    switch (mode) {
    case ListFeed::Observe: {
        last.connect(nullptr);
        for (std::size_t i = 0; i < list.count(); ++i) {
            number();
            first.line(lineOf(list, i, false));
        }
        first.finish();
        break;
    }
    case ListFeed::Rebuild:
    case ListFeed::Edit: {
        const bool edit = mode == ListFeed::Edit;
        if (edit)
            list.unshare();
        WorkList::Rebuilder out(list);
        Collector c(out);
        last.connect(&c);
        for (std::size_t i = 0; i < list.count(); ++i) {
            const Line l = lineOf(list, i, edit);
            out.readUpTo(i + 1);
            number();
            first.line(l);
        }
        first.finish();
        out.commit();
        break;
    }
    case ListFeed::Rewrite: {
        RowTaker t;
        last.connect(&t);
        list.rewriteAll([&](std::size_t, std::string_view line, std::string& row) {
            t.out = &row;
            t.taken = 0;
            number();
            first.line({const_cast<char*>(line.data()), line.size(), false});
            if (t.taken != 1)
                throw std::logic_error("a rewriting stage must make one line of each");
        });
        first.finish();
        break;
    }
    }
    last.connect(after);
}

} // namespace rastolin
