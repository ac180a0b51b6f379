#include "controls/FontList.h"

#include "AppInfo.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QFontDatabase>

namespace {
QStringList g_fontList;

// Qt names fonts by family; listing families and listing one face per
// typeface give the same names, so both ways read the same list. Generic
// aliases ("Sans Serif") are not installed fonts and are left out.
QStringList installedFonts()
{
    QStringList names;
    for (const QString& family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family) && QFontDatabase::hasFamily(family))
            names << family;
    return names;
}
} // namespace

QStringList lastFontList() { return g_fontList; }

bool FillFontCombo(QComboBox* combo, short /*useFamilies*/, const std::function<QStringList()>& enumerate)
{
    g_fontList.clear();
    if (!combo)
        return false;
    combo->clear();
    g_fontList = enumerate ? enumerate() : installedFonts();
    if (g_fontList.isEmpty()) {
        MsgBox(QStringLiteral("Failed to get font info"), vbOKOnly, QStringLiteral(APP_TITLE), combo->window());
        return false;
    }
    for (const QString& name : g_fontList)
        if (!name.isEmpty())
            combo->addItem(name);
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
    return true;
}
