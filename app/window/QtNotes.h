#pragma once
// Standard error carries the program's own messages only: Qt's notes (no
// runtime folder, a plugin's limits) would read as failures to whoever
// started the window, by hand or from a script.

#include <QtGlobal>

// From now on Qt's notes are held back. Should Qt abort, its last words are
// printed after the notes that came before them, which name the reason (the
// display that could not be reached). Returns the handler it replaces.
QtMessageHandler holdBackQtNotes();
