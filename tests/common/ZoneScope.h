#pragma once
// Days on which local clocks skip midnight (daylight saving starting at
// 00:00), and a scope that runs code in a given time zone. Local-time
// conversions read TZ again after tzset(), so no child process is needed.
#include <QByteArray>
#include <QDate>
#include <QtGlobal>
#include <time.h>

struct MidnightGap {
    const char* zone;
    QDate day; // 00:00 to 00:59 of this day do not exist in zone
};

inline const MidnightGap kMidnightGaps[] = {
    {"America/Santiago", QDate(2025, 9, 7)}, {"America/Havana", QDate(2024, 3, 10)},
    {"Asia/Beirut", QDate(2025, 3, 30)},     {"Atlantic/Azores", QDate(2025, 3, 30)},
    {"America/Sao_Paulo", QDate(2018, 11, 4)},
};

class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool had_;
    QByteArray old_;
};
