// The model's UTF-8 text to and from QString. The settings file may hold a lone surrogate
// escape, which the model keeps in the three-byte form UTF-8 would give it; Qt's converters
// would turn that into three U+FFFD, and a save would then write those in its place.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>
#include <string_view>

#include "utf8.h"

namespace posquill {

// `drawn` gives U+FFFD for each lone surrogate, as the print job draws it; otherwise the
// surrogate itself, so the text goes back as it came.
inline QString qstr(std::string_view s, bool drawn = false) {
    QString out;
    std::size_t start = 0;
    for (std::size_t i = s.find('\xED'); i != std::string_view::npos; i = s.find('\xED', i + 1)) {
        if (!surrogate_form_at(s, i))
            continue;
        out += QString::fromUtf8(s.data() + start, static_cast<qsizetype>(i - start));
        const auto unit = static_cast<char16_t>(read_utf8(s, i).code);
        out += drawn ? QChar(0xFFFD) : QChar(unit);
        start = i + 3;
        i += 2;
    }
    if (start == 0)
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    out += QString::fromUtf8(s.data() + start, static_cast<qsizetype>(s.size() - start));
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
