#include "metadata/MetadataServices.h"

#include "AppInfo.h"
#include "metadata/MetadataLists.h"

#include <QTreeWidget>

quint8 MetadataTab = 0;
QString AppTitle;
QString EditableEXIFNames[11];
QString EXIFDateNames[3];
QString IPTCDateNames[5];

namespace {

template <size_t N>
void fill(QString (&table)[N], const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        table[i] = QLatin1String(names[i]);
}

template <size_t N>
bool inTable(const QString (&table)[N], const QString& name)
{
    const QString probe = name.toLower().trimmed();
    for (const QString& entry : table)
        if (entry.toLower() == probe)
            return true;
    return false;
}

} // namespace

void subInitMetadataTables()
{
    AppTitle = QStringLiteral(APP_TITLE);
    fill(EditableEXIFNames, {"Make", "Model", "DateTime", "ImageDescription", "Artist", "Copyright", "DateTimeOriginal",
                             "DateTimeDigitized", "UserComment", "PixelXDimension", "PixelYDimension"});
    fill(EXIFDateNames, {"DateTime", "DateTimeOriginal", "DateTimeDigitized"});
    fill(IPTCDateNames, {"Date Created", "Date Released", "Time Released", "Reference Date", "Time Created"});
}

bool fncIsEditableEXIF(const QString& name) { return inTable(EditableEXIFNames, name); }

bool fncIsIPTCDate(const QString& name) { return inTable(IPTCDateNames, name); }

bool fncAttributeNotInList(const QTreeWidget* list, const QString& name)
{
    if (!list)
        return true;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, KeyRole).toString() == name)
            return false;
    return true;
}
