#pragma once
// What a screen reader learns of the window's own kinds of control: the
// memo's lines in sight, how far the last job came, and what a label or a
// name field shows as a value, its rows of dots said in words.

// Registers the interfaces with Qt; once is enough, more does no harm.
void installWindowAccessibility();
