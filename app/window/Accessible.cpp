#include "Accessible.h"

#include "JobProgressBar.h"
#include "MemoView.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>
#include <map>

namespace {

// The window's labels and name fields that show a value, each with the
// words for "none yet", said where it shows only dots. They are known by
// name: Qt asks for a control's interface as soon as the form names it, and
// keeps the first answer.
const std::map<QString, QString>& noValueWords()
{
    static const std::map<QString, QString> words{
        {QStringLiteral("ANFANGPos"), QStringLiteral("noch nicht gesucht")},
        {QStringLiteral("ENDEPos"), QStringLiteral("noch nicht gesucht")},
        {QStringLiteral("LeadingBlanks"), QStringLiteral("noch nicht bestimmt")},
        {QStringLiteral("RELinesAmount"), QStringLiteral("noch nicht gezählt")},
        {QStringLiteral("InfoLbl"), QStringLiteral("keiner")},
        {QStringLiteral("AscAnsLbl"), QStringLiteral("keiner")},
        {QStringLiteral("VersionLbl"), QStringLiteral("noch keine")},
        {QStringLiteral("InputFN"), QStringLiteral("noch keiner")},
        {QStringLiteral("ErgebnisFN"), QStringLiteral("noch keine")},
    };
    return words;
}

// The text interface over what a control shows, one line or several joined
// by "\n". Read-only: no selection, no caret a reader could move.
class ShownTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    using QAccessibleWidget::QAccessibleWidget;

    virtual QString shown() const = 0;

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // Beside the text interface's text(), which would hide it.
    QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }

    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return shown().mid(startOffset, std::max(0, endOffset - startOffset));
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    QRect characterRect(int offset) const override
    {
        const QString all = shown();
        if (offset < 0 || offset >= all.size())
            return {};
        const int row = static_cast<int>(all.left(offset).count(QLatin1Char('\n')));
        const qsizetype start = offset == 0 ? 0 : all.lastIndexOf(QLatin1Char('\n'), offset - 1) + 1;
        const qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        const QString line = all.mid(start, (end < 0 ? all.size() : end) - start);
        const QFontMetrics fm = widget()->fontMetrics();
        const int column = static_cast<int>(offset - start);
        const QPoint at = lineOrigin(row, fm.horizontalAdvance(line)) + QPoint(fm.horizontalAdvance(line.left(column)), 0);
        const QChar c = all.at(offset);
        const int w = c == QLatin1Char('\n') ? fm.averageCharWidth() : fm.horizontalAdvance(c);
        return {widget()->mapToGlobal(at), QSize(w, lineHeight())};
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QString all = shown();
        const QPoint local = widget()->mapFromGlobal(point);
        const QStringList lines = all.split(QLatin1Char('\n'));
        const QFontMetrics fm = widget()->fontMetrics();
        qsizetype start = 0;
        for (int row = 0; row < lines.size(); start += lines[row].size() + 1, ++row) {
            const QPoint origin = lineOrigin(row, fm.horizontalAdvance(lines[row]));
            if (local.y() < origin.y() || local.y() >= origin.y() + lineHeight())
                continue;
            for (int column = 0; column < lines[row].size(); ++column)
                if (local.x() < origin.x() + fm.horizontalAdvance(lines[row].left(column + 1)))
                    return local.x() < origin.x() ? -1 : static_cast<int>(start + column);
            return -1;
        }
        return -1;
    }

protected:
    // Where a line of this width starts in the widget, and a line's height.
    virtual QPoint lineOrigin(int row, int width) const = 0;
    virtual int lineHeight() const { return widget()->fontMetrics().lineSpacing(); }
};

// The memo: the lines in sight as text, the length of the whole list as
// its value. The list itself may hold millions of lines and is never copied.
class MemoAccessible : public ShownTextAccessible {
public:
    explicit MemoAccessible(MemoView* memo) : ShownTextAccessible(memo, QAccessible::EditableText) {}

    QString shown() const override { return memo()->shownText(); }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        const std::size_t count = memo()->lineCount();
        if (count == 0)
            return QStringLiteral("Keine Zeilen");
        const QString lines = count == 1 ? QStringLiteral("1 Zeile") : QStringLiteral("%1 Zeilen").arg(count);
        const std::size_t first = memo()->topLine() + 1;
        return QStringLiteral("%1, zu sehen %2 bis %3").arg(lines).arg(first).arg(first + memo()->shownRows() - 1);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }

protected:
    QPoint lineOrigin(int row, int) const override { return {1, row * memo()->rowHeight()}; }
    int lineHeight() const override { return memo()->rowHeight(); }

private:
    MemoView* memo() const { return static_cast<MemoView*>(widget()); }
};

// A label or name field that shows a value: the name says what it is, the
// value and the text are what it shows, a row of dots said in words.
class ValueAccessible : public ShownTextAccessible {
public:
    ValueAccessible(QWidget* w, QString noValue)
        : ShownTextAccessible(w, qobject_cast<QLineEdit*>(w) ? QAccessible::EditableText : QAccessible::StaticText),
          m_noValue(std::move(noValue))
    {
    }

    QString shown() const override
    {
        const QString caption = this->caption().trimmed();
        if (isPlaceholder(caption))
            return m_noValue;
        // The markers were searched for and not found.
        if (caption == QLatin1String("???"))
            return QStringLiteral("nicht gefunden");
        return caption;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? shown() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (const auto* edit = qobject_cast<QLineEdit*>(widget()))
            s.editable = !edit->isReadOnly();
        return s;
    }
    // A typed name keeps its caret; a row of dots has none.
    int cursorPosition() const override
    {
        const auto* edit = qobject_cast<QLineEdit*>(widget());
        return edit && !isPlaceholder(caption()) ? edit->cursorPosition() : 0;
    }
    void setCursorPosition(int position) override
    {
        if (auto* edit = qobject_cast<QLineEdit*>(widget()); edit && !isPlaceholder(caption()))
            edit->setCursorPosition(position);
    }

protected:
    QPoint lineOrigin(int, int width) const override
    {
        const QRect room = widget()->contentsRect();
        if (const auto* edit = qobject_cast<QLineEdit*>(widget()))
            return room.topLeft() + QPoint(2 + edit->textMargins().left(), 0); // the edit's own margin
        const Qt::Alignment align = static_cast<const QLabel*>(widget())->alignment();
        const QRect line = QStyle::alignedRect(Qt::LeftToRight, align, QSize(width, lineHeight()), room);
        return line.topLeft();
    }

private:
    QString caption() const
    {
        if (const auto* edit = qobject_cast<QLineEdit*>(widget()))
            return edit->text();
        return static_cast<const QLabel*>(widget())->text();
    }
    QString m_noValue;

    // Only dots, or a stand-in between dots ("...<version>...").
    static bool isPlaceholder(const QString& caption)
    {
        const QString c = caption.trimmed();
        return c.isEmpty() || c.count(QLatin1Char('.')) == c.size()
            || (c.size() > 6 && c.startsWith(QLatin1String("...")) && c.endsWith(QLatin1String("...")));
    }
};

// The progress bar: the steps the running or last job did, and whether it
// finished, while the bar on screen goes back to 0 at a job's end.
class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(JobProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? bar()->spokenState() : QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return bar()->minimum() + bar()->stepsDone(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    JobProgressBar* bar() const { return static_cast<JobProgressBar*>(widget()); }
};

QAccessibleInterface* windowAccessible(const QString&, QObject* object)
{
    if (auto* memo = qobject_cast<MemoView*>(object))
        return new MemoAccessible(memo);
    if (auto* bar = qobject_cast<JobProgressBar*>(object))
        return new ProgressAccessible(bar);
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || !(qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w)))
        return nullptr;
    const auto words = noValueWords().find(w->objectName());
    return words == noValueWords().end() ? nullptr : new ValueAccessible(w, words->second);
}

} // namespace

void installWindowAccessibility() { QAccessible::installFactory(windowAccessible); }
