#pragma once
#include <QPixmap>

// The picture of Image2, drawn by the program itself: a printout turning into
// a table in a database.
QPixmap drawLogo(int width, int height);
