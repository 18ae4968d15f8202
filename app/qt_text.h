// The model's UTF-8 text to and from the window's QString. The settings file may hold a
// lone surrogate escape, which the model keeps in the three-byte form UTF-8 would give it;
// Qt's converters would turn that into three U+FFFD, and a save would then write those in
// its place.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>
#include <string_view>

#include "utf8.h"

namespace posquill {

// A lone surrogate stays itself, so the text goes back as it came.
inline QString qstr(std::string_view s) {
    QString out;
    split_at_surrogate_forms(
        s,
        [&](std::size_t start, std::size_t length) {
            out += QString::fromUtf8(s.data() + start, static_cast<qsizetype>(length));
        },
        [&](char16_t unit) { out += QChar(unit); });
    return out;
}

// A lone surrogate becomes its three-byte form, which the settings file writes back as
// the escape it was read from.
inline std::string std_text(const QString& q) {
    std::string out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < q.size(); ++i) {
        const QChar c = q.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < q.size() && q.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        out += QStringView(q).mid(start, i - start).toUtf8().toStdString();
        append_utf8(out, c.unicode());
        start = i + 1;
    }
    if (start == 0)
        return q.toStdString();
    out += QStringView(q).mid(start).toUtf8().toStdString();
    return out;
}

} // namespace posquill
