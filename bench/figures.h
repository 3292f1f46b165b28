#pragma once

#include <QList>
#include <QString>
#include <algorithm>

// "median M (min A, max B)" of the figures, with the given unit and decimals.
inline QString spread(QList<double> values, const char *unit, int decimals = 3) {
    std::sort(values.begin(), values.end());
    return QString("median %1 %4 (min %2, max %3)")
        .arg(values[values.size() / 2], 0, 'f', decimals)
        .arg(values.first(), 0, 'f', decimals)
        .arg(values.last(), 0, 'f', decimals)
        .arg(unit);
}

inline double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
