/*
 * Resolves the numbers and keys by which callers name a group. A key is first turned into a number
 * by findGroupNumber, and group then turns the number into a pointer, or null if no group has it.
 */
#include "controls/ExplorerBarModel.h"

ExplorerGroup* ExplorerBarModel::group(int number)
{
    // Casting const away is sound because this overload runs on a non-const model.
    return const_cast<ExplorerGroup*>(std::as_const(*this).group(number));
}

const ExplorerGroup* ExplorerBarModel::group(int number) const
{
    if (number == SpecialGroupNumber)
        return &SpecialGroup;
    if (number == DetailsGroupNumber)
        return &DetailsGroup;
    if (number >= 1 && number <= GroupCount())
        return &Groups[size_t(number - 1)];
    return nullptr;
}

bool ExplorerBarModel::IsValidGroup(int number) const
{
    return number == SpecialGroupNumber || number == DetailsGroupNumber || (number >= 1 && number <= GroupCount());
}

namespace explorerbar {

KeyKind keyKind(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return KeyKind::Text;
    case QMetaType::Short:
        return KeyKind::Number;
    // A plain int lands here too, which is why numeric arguments are built with ebNumber.
    default:
        return KeyKind::Other;
    }
}

QString keyText(const QVariant& v) { return v.toString(); }

int findGroupNumber(const ExplorerBarModel& model, const QVariant& key, bool* typeError)
{
    if (typeError)
        *typeError = false;
    switch (keyKind(key)) {
    case KeyKind::Number:
        // Not checked against the model: 99 comes back as 99, and group then gives null for it if
        // there are fewer groups.
        return key.value<qint16>();
    case KeyKind::Text: {
        const QString text = key.toString();
        // The comparison is case-sensitive, and the first of two equal keys wins. A normal group
        // may also take one of the fixed names below and hide it.
        for (int i = 0; i < model.GroupCount(); ++i)
            if (model.Groups[size_t(i)].Key == text)
                return i + 1;
        if (text == SpecialGroupKey)
            return SpecialGroupNumber;
        if (text == QLatin1String("Details"))
            return DetailsGroupNumber;
        // Unknown text is not a type error, so typeError stays false.
        return NoGroupNumber;
    }
    case KeyKind::Other:
        break;
    }
    if (typeError)
        *typeError = true;
    return NoGroupNumber;
}

} // namespace explorerbar
