#pragma once
// A label that reports clicks and mouse presses, as the source and target
// labels, the picture and the character-set label need.

#include "MousePress.h"

#include <QLabel>

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    // A click of the left button; a double click counts once.
    void clicked();
    void mouseDown(const MousePress& press);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool m_secondOfDouble = false;
};
