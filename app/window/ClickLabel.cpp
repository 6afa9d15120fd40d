#include "ClickLabel.h"

#include <QMouseEvent>

#include <utility>

void ClickLabel::mousePressEvent(QMouseEvent* e)
{
    m_secondOfDouble = false;
    emit mouseDown(MousePress::of(e, false));
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The first click of the pair has already been reported; its second
    // release must not undo it.
    m_secondOfDouble = true;
    emit mouseDown(MousePress::of(e, true));
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
    const bool second = std::exchange(m_secondOfDouble, false);
    if (!second && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}
