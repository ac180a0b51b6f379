#pragma once
// Fills a combo box with the names of the installed fonts.
#include <QStringList>
#include <functional>

class QComboBox;

// useFamilies: True (-1) lists font families, else one face per typeface;
// both come from QFontDatabase. enumerate replaces the font database (tests).
// Returns false (combo left empty, "Failed to get font info" shown) when no
// font could be listed.
bool FillFontCombo(QComboBox* combo, short useFamilies, const std::function<QStringList()>& enumerate = {});

// The names found by the last FillFontCombo, in enumeration order.
QStringList lastFontList();
