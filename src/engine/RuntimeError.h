#pragma once
// A run-time error: number, description and the source line where it was raised.
// Every layer throws this one type so that a trapping procedure can hand all
// three to the error sink.
#include <QString>
#include <exception>
#include <string>

class RuntimeError : public std::exception {
public:
    RuntimeError(long number, QString description, int line = 0)
            : number_(number), description_(std::move(description)), line_(line), what_(description_.toStdString())
    {
    }
    long number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    int line() const noexcept { return line_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    long number_;
    QString description_;
    int line_;
    std::string what_;
};

// Raise with the current source line.
#define RAISE_ERROR(number, description) throw RuntimeError((number), (description), __LINE__)
