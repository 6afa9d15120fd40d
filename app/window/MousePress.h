#pragma once
// A mouse press as the form's handlers read it: the button, the keys and
// buttons held, and whether it is the second press of a double click.

#include <QMouseEvent>

struct MousePress {
    Qt::MouseButton button = Qt::NoButton;
    Qt::KeyboardModifiers keys;
    Qt::MouseButtons held;
    bool secondOfDouble = false;

    static MousePress of(const QMouseEvent* e, bool secondOfDouble)
    {
        return {e->button(), e->modifiers(), e->buttons(), secondOfDouble};
    }
};
