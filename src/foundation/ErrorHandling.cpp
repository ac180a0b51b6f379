/*
 * Receives the errors of trapping procedures, decides how each is told to the user and sends a
 * report on request. Exceptions are turned into a description, number and line by reportException
 * and passed to subGlobalErrorHandler, which shows a plain message or opens the error report. Only
 * one report is open at a time; errors arriving meanwhile wait in a queue and are shown in order.
 * The lower half builds the report's web address and hands it to the browser after a connection
 * check.
 */
#include "foundation/ErrorHandling.h"

#include "AppInfo.h"
#include "foundation/ErrorReport.h"
#include "engine/ImageCore.h"
#include "engine/LazyLibraries.h"
#include "platform/UiService.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <limits>
#include <memory>

QString TrappingString;
QString AppCaption;

namespace {

// An error as it was handed over. TrappingString is copied with it, since the global will have
// moved on by the time a queued error is shown.
struct PendingError {
    QString description;
    long number;
    int line;
    QString routine;
    QString file;
    QString trapping;
};

bool g_reportOpen = false;
std::deque<PendingError> g_pending;
std::function<bool()> g_onlineProbe;
ErrorRecord g_lastError;
QSet<QString> g_packageMessagesShown;

ErrorRecord recordOf(const PendingError& e)
{
    ErrorRecord r;
    r.AppVersion = QStringLiteral("%1.%2.%3").arg(APP_VERSION_MAJOR).arg(APP_VERSION_MINOR).arg(APP_VERSION_REVISION);
    r.RoutineName = e.routine;
    r.LineNumber = e.line;
    r.SourceFile = e.file;
    r.TrappingString = e.trapping;
    r.SystemError = QString::number(e.number) + QStringLiteral(" - ") + e.description;
    return r;
}

bool systemIsOnline()
{
    const QDir net(QStringLiteral("/sys/class/net"));
    if (!net.exists())
        return true; // no way to tell here: let the browser find out
    // The machine counts as online as soon as one interface other than loopback has "up" in its
    // operstate file. Any other state, or a file that cannot be read, does not count.
    for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name == QLatin1String("lo"))
            continue;
        QFile state(net.filePath(name + QStringLiteral("/operstate")));
        if (state.open(QIODevice::ReadOnly) && state.readAll().trimmed() == "up")
            return true;
    }
    return false;
}

} // namespace

void subInitErrorHandling()
{
    AppCaption = QStringLiteral(APP_TITLE) + QLatin1Char(' ') + QStringLiteral(APP_COMMENTS);
}

bool fncIsUserCondition(long number) { return number == kErrCannotDo || number == kErrPackageMissing; }

namespace {

// A missing package is told each time work needs it, but not stacked on its
// own message: a failure handed over while that message is on screen (its
// box lets events run) is the same news.
void tellMissingPackage(const QString& description)
{
    // The set holds only the messages on screen now. The text is the key, so a message about a
    // different package still appears.
    if (g_packageMessagesShown.contains(description))
        return;
    g_packageMessagesShown.insert(description);
    MsgBox(description, vbExclamation | vbOKOnly, QStringLiteral(APP_TITLE));
    g_packageMessagesShown.remove(description);
}

} // namespace

void subGlobalErrorHandler(const QString& description, long number, int lineNumber, const QString& routineName,
                           const QString& sourceFile)
{
    // This number is also a user condition, so it must be tested before the general branch, which
    // would stack its messages.
    if (number == kErrPackageMissing) {
        tellMissingPackage(description);
        return;
    }
    if (fncIsUserCondition(number)) {
        MsgBox(description, vbExclamation | vbOKOnly, QStringLiteral(APP_TITLE));
        return;
    }
    PendingError e{description, number, lineNumber, routineName, sourceFile, TrappingString};
    if (g_reportOpen) {
        // A report is on screen: this one follows when it closes.
        g_pending.push_back(std::move(e));
        return;
    }
    // While this is set, a nested call only queues its error. It must be cleared on every way out,
    // which is why an exception from the report is swallowed below: otherwise later errors would
    // queue and never be shown.
    g_reportOpen = true;
    for (;;) {
        g_lastError = recordOf(e);
        try {
            auto report = std::make_unique<frmErrorReport>(g_lastError);
            ui().execDialog(report.get());
        } catch (...) {
            // The report itself failed; the error stays recorded and the program goes on.
        }
        // Errors that came in while the report was open are taken from the front, oldest first.
        // The last error is updated just before each report, so it matches the one on screen.
        if (g_pending.empty())
            break;
        e = std::move(g_pending.front());
        g_pending.pop_front();
    }
    g_reportOpen = false;
}

void reportException(const std::exception_ptr& error, const QString& routineName)
{
    try {
        std::rethrow_exception(error);
    } catch (const RuntimeError& e) {
        subGlobalErrorHandler(e.description(), e.number(), e.line(), routineName,
                              fncSourceFileName(e.where().file_name()));
    } catch (const std::bad_alloc&) {
        subGlobalErrorHandler(QStringLiteral("Out of memory"), 7, 0, routineName);
    } catch (const std::exception& e) {
        subGlobalErrorHandler(QString::fromLocal8Bit(e.what()), 5, 0, routineName);
    } catch (...) {
        subGlobalErrorHandler(QStringLiteral("Unknown error"), 5, 0, routineName);
    }
}

QString fncSourceFileName(const char* path)
{
    const QString p = QString::fromUtf8(path ? path : "");
    // The last "/src/" counts, and 5 is its length: "/work/src/engine/A.cpp" gives "engine/A.cpp".
    // Without it the name after the last slash is kept; a path with no slash gives -1 + 1 = 0, the
    // whole text.
    const qsizetype src = p.lastIndexOf(QLatin1String("/src/"));
    if (src >= 0)
        return p.mid(src + 5);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

const ErrorRecord& fncLastError() { return g_lastError; }

void clearLastError() { g_lastError = ErrorRecord(); }

QString fncReportSender(const QString& emailBoxText)
{
    const QString trimmed = emailBoxText.trimmed();
    return trimmed.isEmpty() ? QStringLiteral(APP_DEFAULT_SENDER) : trimmed;
}

QString fncErrorReportQuery(const ErrorReportFields& f)
{
    const std::pair<const char*, QString> pairs[] = {
        {"ApplicationName", f.ApplicationName},
        {"EmailFrom", f.EmailFrom},
        {"ApplicationVersion", f.ApplicationVersion},
        {"RoutineName", f.RoutineName},
        {"ErrorLineNumber", QString::number(f.ErrorLineNumber)},
        {"StringMessage", f.StringMessage},
        {"Error", f.Error},
        {"UserDescription", f.UserDescription},
        {"SourceFile", f.SourceFile},
    };
    QString query = QStringLiteral("http://") + QStringLiteral(APP_SUPPORT_HOST) +
                    QStringLiteral("/cgi-bin/cgiemail/support/submitBug.txt?");
    bool first = true;
    for (const auto& [key, value] : pairs) {
        // Servers that know only the first fields never see the new one from older errors.
        if (qstrcmp(key, "SourceFile") == 0 && value.isEmpty())
            continue;
        if (!first)
            query += QLatin1Char('&');
        first = false;
        // Encoding each value keeps characters such as "&" and "=" from being read as separators:
        // "a&b c" is sent as "a%26b%20c". The result is plain ASCII, so Latin-1 loses nothing.
        query += QLatin1String(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return query;
}

bool fncIsOnline() { return g_onlineProbe ? g_onlineProbe() : systemIsOnline(); }

void setOnlineProbe(std::function<bool()> probe) { g_onlineProbe = std::move(probe); }

bool fncSubmitURL(const QString& url, const QString& thanksMessage)
{
    Q_UNUSED(thanksMessage); // shown only when a browser is started directly, which we never do
    if (!fncIsOnline()) {
        MsgBox(QStringLiteral("No active internet connection detected on your system!"), vbCritical | vbOKOnly,
               AppCaption);
        return false;
    }
    // StrictMode makes QUrl take the address as it stands instead of repairing it, so the encoded
    // values are not altered.
    if (!ui().openUrl(QUrl(url, QUrl::StrictMode))) {
        MsgBox(QStringLiteral("No web browser could be started to send the report."), vbCritical | vbOKOnly,
               AppCaption);
        return false;
    }
    return true;
}
