#pragma once
// The error convention: trapping procedures hand every run-time error to one
// sink, which records it and shows the error report.
#include "engine/RuntimeError.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <exception>
#include <functional>
#include <initializer_list>
#include <type_traits>

// What the program is doing now; shown in the error report.
extern QString TrappingString;
// Application title, a blank and the comments text.
extern QString AppCaption;

// One error as the sink records it; the error report shows and sends it.
struct ErrorRecord {
    QString AppVersion; // "1.1.268"
    QString RoutineName;
    int LineNumber = 0;
    QString SourceFile; // where a run-time error was raised ("engine/ImageCodecs.cpp"); empty when unknown
    QString TrappingString; // copy of TrappingString when the error was handed over
    QString SystemError;    // number " - " description
};

// The last error handed to the sink (the one whose report is open, or was
// shown last); empty before the first.
const ErrorRecord& fncLastError();
// Forgets the last error (tests that check whether one is reported).
void clearLastError();

void subInitErrorHandling();
// Whether an error number stands for a condition the user caused and can
// remedy (kErrCannotDo; kErrPackageMissing, a package to install), not a
// fault of the program.
bool fncIsUserCondition(long number);
// The one error sink: records the error and shows the error report modally.
// An error handed over while a report is open waits until that report closes.
// sourceFile names the file lineNumber belongs to; the routine may live in another one.
// A condition the user caused is shown as a plain message instead (its text
// names the file and what to do), and is not recorded; a missing package's
// message is not shown again while it is on screen.
void subGlobalErrorHandler(const QString& description, long number, int lineNumber, const QString& routineName,
                           const QString& sourceFile = QString());

// The source file of a raise as the report names it: below src/, else the bare name.
QString fncSourceFileName(const char* path);

// Hands any exception to the error sink under the given routine name.
void reportException(const std::exception_ptr& error, const QString& routineName);

// Runs body; a run-time error is handed to the sink and fallback is returned.
template <typename F, typename R = std::invoke_result_t<F>>
R trapErrors(const QString& routineName, F&& body, R fallback = R())
{
    try {
        return body();
    } catch (...) {
        reportException(std::current_exception(), routineName);
        return fallback;
    }
}

template <typename F>
requires std::is_void_v<std::invoke_result_t<F>>
void trapErrors(const QString& routineName, F&& body)
{
    try {
        body();
    } catch (...) {
        reportException(std::current_exception(), routineName);
    }
}

// Runs one statement of a handler that goes on past failures. A RuntimeError
// whose number is in expected is one the statement meets in normal use: it is
// dropped. Anything else is a fault and goes to the sink under routineName, as
// a trapping procedure would. Either way the next statement runs.
template <typename F>
void skipErrors(const QString& routineName, std::initializer_list<long> expected, F&& statement)
{
    try {
        statement();
    } catch (const RuntimeError& e) {
        if (std::find(expected.begin(), expected.end(), e.number()) == expected.end())
            reportException(std::current_exception(), routineName);
    } catch (...) {
        reportException(std::current_exception(), routineName);
    }
}

// The fields of a sent report, in the order of the request.
struct ErrorReportFields {
    QString ApplicationName;
    QString EmailFrom;
    QString ApplicationVersion;
    QString RoutineName;
    int ErrorLineNumber = 0;
    QString SourceFile; // sent only when known
    QString StringMessage;
    QString Error;
    QString UserDescription;
};

// The sender of a report: the e-mail box without surrounding blanks, or the
// default sender when that is empty.
QString fncReportSender(const QString& emailBoxText);
// The submission address; every value percent-encoded so that the server
// receives exactly what was typed, keys in their fixed order.
QString fncErrorReportQuery(const ErrorReportFields& fields);

// True when the machine has a network connection other than loopback.
bool fncIsOnline();
// Replaces the connection test (tests); an empty function restores the real one.
void setOnlineProbe(std::function<bool()> probe);
// Hands url to the web browser. False, after telling the user, when there is
// no connection or no browser took the address.
bool fncSubmitURL(const QString& url, const QString& thanksMessage);
