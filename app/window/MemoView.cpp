/*
 * Shows a window of rows and columns onto the lines, which come from three places: the list's
 * snapshot, lines appended after it, and a substitute for the first line. line() merges them, and
 * shownLine() cuts and decodes one row for both the painter and the screen reader, so the two
 * agree. Changes to content, position, font size or code page end in shownChanged(), which
 * repaints and reports the new text.
 */
#include "MemoView.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

MemoView::MemoView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    // The automatic fill paints with the Window colour; giving it the Base colour makes the memo
    // look like a text field.
    p.setColor(QPalette::Window, p.color(QPalette::Base));
    setPalette(p);
}

void MemoView::clear()
{
    m_lines = {};
    m_extra.clear();
    m_first.reset();
    m_top = m_left = 0;
    shownChanged();
}

void MemoView::setLines(const rastolin::WorkList& list)
{
    // Appended lines and the substitute belong to the previous list and would otherwise show up in
    // the new one.
    m_extra.clear();
    m_first.reset();
    m_top = m_left = 0;
    list.snapshot(m_lines);
    shownChanged();
}

void MemoView::replaceFirstLine(std::string_view line)
{
    if (lineCount() == 0)
        return;
    // Kept beside the snapshot, whose bytes stay as they are; the line count does not change.
    m_first.emplace(line);
    shownChanged();
}

void MemoView::appendLine(std::string_view line)
{
    m_extra.emplace_back(line);
    shownChanged();
}

// With 3 list lines and 2 appended ones, index 4 reads m_extra[1] and index 5 throws
// std::out_of_range. The view points into the memo's own storage, so use it before the content
// changes: even appendLine() can move the appended strings.
std::string_view MemoView::line(std::size_t i) const
{
    if (i == 0 && m_first)
        return *m_first;
    return i < m_lines.count() ? m_lines.get(i) : std::string_view(m_extra.at(i - m_lines.count()));
}

// Copies every line, so a large report is then held a second time.
std::vector<std::string> MemoView::lines() const
{
    std::vector<std::string> out;
    out.reserve(lineCount());
    for (std::size_t i = 0; i < lineCount(); ++i)
        out.emplace_back(line(i));
    return out;
}

void MemoView::setOemCharset(bool oem)
{
    m_oem = oem;
    shownChanged();
}

void MemoView::setPointSize(int size)
{
    QFont f = font();
    f.setPointSize(size);
    setFont(f);
    shownChanged();
}

int MemoView::visibleRows() const
{
    // Counts whole rows, unlike shownRows(): height 100 with rows of 12 gives 8 here and 9 there.
    // The minimum of 1 keeps the page keys moving in a very low window.
    return std::max(1, height() / std::max(1, fontMetrics().lineSpacing()));
}

void MemoView::scrollTo(long long top, long long left)
{
    const long long maxTop = std::max<long long>(0, static_cast<long long>(lineCount()) - 1);
    m_top = static_cast<std::size_t>(std::clamp<long long>(top, 0, maxTop));
    m_left = static_cast<std::size_t>(std::max<long long>(0, left));
    shownChanged();
}

int MemoView::rowHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

std::size_t MemoView::shownRows() const
{
    // A row cut by the bottom edge is drawn too.
    const auto rows = static_cast<std::size_t>(std::max(0, (height() + rowHeight() - 1) / rowHeight()));
    return m_top < lineCount() ? std::min(rows, lineCount() - m_top) : 0;
}

QString MemoView::shownLine(std::size_t i) const
{
    const int columns = width() / std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M'))) + 2;
    std::string_view l = line(i);
    // Cut before decoding, so a very long line costs no more than its visible part; one byte is
    // one column in these code pages. A tab therefore counts as one column when scrolling, though
    // it is drawn as eight blanks.
    l = m_left < l.size() ? l.substr(m_left, static_cast<std::size_t>(columns)) : std::string_view();
    QString text = (m_oem ? m_cp850 : m_cp1252).decode(QByteArrayView(l.data(), static_cast<qsizetype>(l.size())));
    text.replace(QLatin1Char('\t'), QLatin1String("        "));
    return text;
}

QString MemoView::shownText() const
{
    QStringList rows;
    for (std::size_t r = 0; r < shownRows(); ++r)
        rows << shownLine(m_top + r);
    return rows.join(QLatin1Char('\n'));
}

void MemoView::shownChanged()
{
    update();
    // Without a screen reader the visible text need not be decoded here.
    if (!QAccessible::isActive())
        return;
    QString now = shownText();
    if (now == m_told)
        return;
    QAccessibleTextUpdateEvent event(this, 0, m_told, now);
    // The event has its own copy of both texts, so m_told can already hold the new one when the
    // event goes out.
    m_told = std::move(now);
    QAccessible::updateAccessibility(&event);
}

void MemoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // drawText takes the baseline, hence the first row starts one ascent down.
    int y = fontMetrics().ascent();
    for (std::size_t r = 0; r < shownRows(); ++r, y += rowHeight())
        painter.drawText(1, y, shownLine(m_top + r));
    // The memo has no frame of its own; a keyboard user must see that the
    // arrow keys now scroll it.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void MemoView::wheelEvent(QWheelEvent* e)
{
    // One notch of 120 moves three lines, or three columns with Shift held.
    int dx = e->angleDelta().x();
    int dy = e->angleDelta().y();
    // A delta that is already horizontal is left alone.
    if ((e->modifiers() & Qt::ShiftModifier) && dx == 0)
        std::swap(dx, dy);
    scrollTo(static_cast<long long>(m_top) - dy / 40, static_cast<long long>(m_left) - dx / 40);
    e->accept();
}

void MemoView::keyPressEvent(QKeyEvent* e)
{
    const auto top = static_cast<long long>(m_top);
    const auto left = static_cast<long long>(m_left);
    switch (e->key()) {
    case Qt::Key_Up: scrollTo(top - 1, left); break;
    case Qt::Key_Down: scrollTo(top + 1, left); break;
    case Qt::Key_PageUp: scrollTo(top - visibleRows(), left); break;
    case Qt::Key_PageDown: scrollTo(top + visibleRows(), left); break;
    case Qt::Key_Home: scrollTo(e->modifiers() & Qt::ControlModifier ? 0 : top, 0); break;
    case Qt::Key_End:
        // 100 lines with 8 whole rows scroll to 92; a list shorter than the window gives a
        // negative value, which scrollTo() turns into 0.
        scrollTo(static_cast<long long>(lineCount()) - visibleRows(), left);
        break;
    case Qt::Key_Left: scrollTo(top, left - 1); break;
    case Qt::Key_Right: scrollTo(top, left + 1); break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void MemoView::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    emit mouseDown(MousePress::of(e, false));
}

void MemoView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt delivers the second press of a double click here instead of as a plain press; passing it
    // on makes two quick right clicks change the font size twice.
    emit mouseDown(MousePress::of(e, true));
}
