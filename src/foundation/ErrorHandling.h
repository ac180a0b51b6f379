#pragma once
// The error convention: trapping procedures hand every run-time error to one sink.
#include "platform/RuntimeError.h"

#include <QString>
#include <exception>
#include <type_traits>

// What the program is doing now; shown in the error report.
extern QString TrappingString;
// Application title, a blank and the comments text.
extern QString AppCaption;

void subInitErrorHandling();
// The one error sink: records the error and shows the error report modally.
void subGlobalErrorHandler(const QString& description, long number, int lineNumber, const QString& routineName);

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
