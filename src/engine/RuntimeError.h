#pragma once
// A run-time error: number, description and the source location where it was
// raised. Every layer throws this one type so that a trapping procedure can
// hand all of them to the error sink. The location is taken at the throw by a
// default argument, so no throw can leave it out; a rethrow that words the
// error anew passes the original where() on.
#include <QString>
#include <exception>
#include <source_location>
#include <string>

class RuntimeError : public std::exception {
public:
    RuntimeError(long number, QString description, std::source_location where = std::source_location::current())
            : number_(number), description_(std::move(description)), where_(where), what_(description_.toStdString())
    {
    }
    long number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const std::source_location& where() const noexcept { return where_; }
    int line() const noexcept { return static_cast<int>(where_.line()); }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    long number_;
    QString description_;
    std::source_location where_;
    std::string what_;
};

// Raise at the current source location.
#define RAISE_ERROR(number, description) throw RuntimeError((number), (description))
