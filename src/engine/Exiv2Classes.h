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
// What dynamic_cast says of the value classes read here, none of which has a subclass.
inline const Exiv2::CommentValue* asComment(const Exiv2::Value& v)
{
    return std::strcmp(typeid(v).name(), "N5Exiv212CommentValueE") == 0 ? static_cast<const Exiv2::CommentValue*>(&v)
                                                                         : nullptr;
}
inline const Exiv2::DateValue* asDate(const Exiv2::Value& v)
{
    return std::strcmp(typeid(v).name(), "N5Exiv29DateValueE") == 0 ? static_cast<const Exiv2::DateValue*>(&v)
                                                                     : nullptr;
}
inline const Exiv2::TimeValue* asTime(const Exiv2::Value& v)
{
    return std::strcmp(typeid(v).name(), "N5Exiv29TimeValueE") == 0 ? static_cast<const Exiv2::TimeValue*>(&v)
                                                                     : nullptr;
}
} // namespace exiv2classes
