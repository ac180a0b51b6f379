#include "foundation/XPLooks.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

void InitXPLooks()
{
    static bool done = false;
    if (done || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    done = true;
    // A style that cannot be made leaves the platform's own; nothing to report.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(style);
        QApplication::setPalette(style->standardPalette());
    }
}
