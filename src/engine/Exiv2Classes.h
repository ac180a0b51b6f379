#pragma once
// Exiv2 is bound at its first call (cmake/LazyLibrary.cmake), through its
// functions only: a reference to its type information would make the dynamic
// loader map it at start. Its errors and value classes are told by the names
// the C++ ABI gives their classes (Itanium: "N5Exiv2" ... "E") instead of by
// catch clauses and dynamic_cast, which need that information linked.
#include <cstring>
#include <exception>
#include <exiv2/value.hpp>
#include <typeinfo>

// Whether e came from Exiv2 (Exiv2::Error, Exiv2::WError: any Exiv2::AnyError).
inline bool fncIsExiv2Error(const std::exception& e)
{
    return std::strncmp(typeid(e).name(), "N5Exiv2", 7) == 0;
}

namespace exiv2classes {
// What dynamic_cast to T says of v, T being the value class the ABI names
// abiName; none of the value classes read here has a subclass.
template <typename T>
const T* as(const Exiv2::Value& v, const char* abiName)
{
    return std::strcmp(typeid(v).name(), abiName) == 0 ? static_cast<const T*>(&v) : nullptr;
}
inline const Exiv2::CommentValue* asComment(const Exiv2::Value& v)
{
    return as<Exiv2::CommentValue>(v, "N5Exiv212CommentValueE");
}
inline const Exiv2::DateValue* asDate(const Exiv2::Value& v) { return as<Exiv2::DateValue>(v, "N5Exiv29DateValueE"); }
inline const Exiv2::TimeValue* asTime(const Exiv2::Value& v) { return as<Exiv2::TimeValue>(v, "N5Exiv29TimeValueE"); }
} // namespace exiv2classes
