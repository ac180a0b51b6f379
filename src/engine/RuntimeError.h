#pragma once
// A run-time error: number, description and the source location where it was
// raised. Every layer throws this one type so that a trapping procedure can
// hand all of them to the error sink. The location is taken at the throw by a
// default argument, so no throw can leave it out; a rethrow that words the
// error anew passes the original where() on.
#include <QString>
#include <exception>
#include <string>

// Where an error was raised. Not std::source_location: the units that include
// qpdf are built as C++17 by clang (see CMakeLists.txt), and this class must
// be the same in every unit. The builtins give the caller's place when used
// in a default argument, as std::source_location::current() does.
class SourcePlace {
public:
    static constexpr SourcePlace current(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                         const char* function = __builtin_FUNCTION()) noexcept
    {
        return SourcePlace(file, line, function);
    }
    constexpr SourcePlace() noexcept = default;
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return unsigned(line_); }
    constexpr const char* function_name() const noexcept { return function_; }

private:
    constexpr SourcePlace(const char* file, int line, const char* function) noexcept
            : file_(file), line_(line), function_(function)
    {
    }
    const char* file_ = "";
    int line_ = 0;
    const char* function_ = "";
};

class RuntimeError : public std::exception {
public:
    RuntimeError(long number, QString description, SourcePlace where = SourcePlace::current())
            : number_(number), description_(std::move(description)), where_(where), what_(description_.toStdString())
    {
    }
    long number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const SourcePlace& where() const noexcept { return where_; }
    int line() const noexcept { return static_cast<int>(where_.line()); }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    long number_;
    QString description_;
    SourcePlace where_;
    std::string what_;
};

// The numbers errors are raised with, by what they mean; reports and callers
// know the numbers.
constexpr long kErrInvalidCall = 5; // "Invalid procedure call or argument"
constexpr long kErrOverflow = 6;
constexpr long kErrSubscript = 9; // "Subscript out of range"
constexpr long kErrDivisionByZero = 11;
constexpr long kErrTypeMismatch = 13;
constexpr long kErrFileNotFound = 53;
constexpr long kErrDeviceIO = 57;
constexpr long kErrPastEnd = 62; // "Input past end of file"
constexpr long kErrFileAccess = 75; // cannot read, write or rename
constexpr long kErrPathNotFound = 76;
constexpr long kErrObjectNotSet = 91;
constexpr long kErrNoSuchElement = 340; // "Control array element does not exist"
constexpr long kErrInvalidProperty = 380; // "Invalid property value"

// Raise at the current source location.
#define RAISE_ERROR(number, description) throw RuntimeError((number), (description))
