#include "metadata/MetadataServices.h"

#include "AppInfo.h"

quint8 MetadataTab = 0;
QString AppTitle;

void subInitMetadataTables()
{
    AppTitle = QStringLiteral(APP_TITLE);
}
