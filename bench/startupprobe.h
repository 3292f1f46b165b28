#pragma once

#include <QWidget>

// Prints "shown" on standard output and ends the event loop as soon as the
// widget's window is first exposed (mapped and drawable).
void reportWhenShown(QWidget &widget);
