#pragma once
// Design-time settings of our own controls: each property under its own key,
// written only when it differs from its default, read back as the default
// when absent. Keeps the order in which the properties were written.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class PropertyBag {
public:
    void WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue)
    {
        remove(name);
        if (value != defaultValue)
            m_entries.append({name, value});
    }

    QVariant ReadProperty(const QString& name, const QVariant& defaultValue) const
    {
        for (const auto& entry : m_entries)
            if (entry.first == name)
                return entry.second;
        return defaultValue;
    }

    bool contains(const QString& name) const
    {
        for (const auto& entry : m_entries)
            if (entry.first == name)
                return true;
        return false;
    }

    // Keys in the order they were written.
    QStringList names() const
    {
        QStringList out;
        for (const auto& entry : m_entries)
            out << entry.first;
        return out;
    }

    void clear() { m_entries.clear(); }

private:
    void remove(const QString& name)
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].first == name) {
                m_entries.removeAt(i);
                return;
            }
    }

    QList<QPair<QString, QVariant>> m_entries;
};
