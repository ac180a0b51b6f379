#include "foundation/ErrorHandling.h"

#include "AppInfo.h"
#include "platform/UiService.h"

QString TrappingString;
QString AppCaption;

void subInitErrorHandling()
{
    AppCaption = QStringLiteral(APP_TITLE) + QLatin1Char(' ') + QStringLiteral(APP_COMMENTS);
}

// Minimal sink until the error-report window exists.
void subGlobalErrorHandler(const QString& description, long number, int lineNumber, const QString& routineName)
{
    MsgBox(QStringLiteral("%1 - %2\n%3 (line %4)\n%5")
               .arg(number)
               .arg(description, routineName)
               .arg(lineNumber)
               .arg(TrappingString),
           vbCritical, QStringLiteral(APP_TITLE));
}

void reportException(const std::exception_ptr& error, const QString& routineName)
{
    try {
        std::rethrow_exception(error);
    } catch (const RuntimeError& e) {
        subGlobalErrorHandler(e.description(), e.number(), e.line(), routineName);
    } catch (const std::bad_alloc&) {
        subGlobalErrorHandler(QStringLiteral("Out of memory"), 7, 0, routineName);
    } catch (const std::exception& e) {
        subGlobalErrorHandler(QString::fromLocal8Bit(e.what()), 5, 0, routineName);
    } catch (...) {
        subGlobalErrorHandler(QStringLiteral("Unknown error"), 5, 0, routineName);
    }
}
