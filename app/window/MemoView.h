#pragma once
// The memo REMemo: a read-only view of the working list that shares the list's
// bytes through a snapshot and decodes and draws only the lines in sight, so
// reports of hundreds of megabytes show without freezing the window or being
// held twice.

#include "MousePress.h"
#include "core/WorkList.h"

#include <QStringDecoder>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MemoView : public QWidget {
    Q_OBJECT
public:
    explicit MemoView(QWidget* parent = nullptr);

    void clear();
    void setLines(const rastolin::WorkList& list);
    void replaceFirstLine(std::string_view line);
    void appendLine(std::string_view line);

    std::size_t lineCount() const { return m_lines.count() + m_extra.size(); }
    std::string_view line(std::size_t i) const;
    std::vector<std::string> lines() const;

    // OEM draws the bytes as code page 850, otherwise as 1252.
    void setOemCharset(bool oem);
    bool oemCharset() const { return m_oem; }

    int pointSize() const { return font().pointSize(); }
    void setPointSize(int size);

    std::size_t topLine() const { return m_top; }
    std::size_t leftColumn() const { return m_left; }

    // What it draws, as a screen reader gets it: the lines in sight from
    // topLine() on, each decoded, cut to the columns in sight and with its
    // tabs widened; never more than fits, however long the list.
    std::size_t shownRows() const;
    QString shownLine(std::size_t i) const;
    QString shownText() const; // the lines in sight, joined by "\n"
    int rowHeight() const;

signals:
    void mouseDown(const MousePress& press);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void scrollTo(long long top, long long left);
    int visibleRows() const;
    // Draws anew and tells a screen reader what it shows now.
    void shownChanged();

    rastolin::WorkList::Snapshot m_lines;
    std::vector<std::string> m_extra;   // lines appended after the list's
    std::optional<std::string> m_first; // shown in place of the first line
    std::size_t m_top = 0;
    std::size_t m_left = 0;
    bool m_oem = true;
    // Single-byte code pages: decoding keeps no state between lines.
    mutable QStringDecoder m_cp850{"IBM 850"};
    mutable QStringDecoder m_cp1252{"windows-1252"};
    QString m_told; // what a screen reader was last told the memo shows
};
