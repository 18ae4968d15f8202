// Reading the window icon: the icon directory parsed here, one image decoded by Qt.
#include "window_icon.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace posquill {

namespace {

constexpr qint64 DIRECTORY_AT = 6; // the file's header: reserved, type, count
constexpr qint64 ENTRY_BYTES = 16;
const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

std::uint32_t little(const QByteArray& b, qsizetype at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

struct Entry {
    int side; // the longer of the listed width and height
    int bits; // colour depth as listed
    std::uint32_t bytes;
    std::uint32_t offset;
};

// An image whose real size, read from its header before anything is decoded, is within
// bounds; a null image otherwise.
QImage decode_bounded(QByteArray data, const char* format) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > ICON_SIDE || size.height() > ICON_SIDE)
        return {};
    return reader.read();
}

// A bitmap entry is a device-independent bitmap without a file header, which only the icon
// reader takes: it is decoded as a one-image icon file, once its header's sides are checked
// (its height counts the mask's rows too).
QImage decode_bitmap(const QByteArray& data, int bits) {
    if (data.size() < 40 || little(data, 0, 4) < 40)
        return {};
    const auto width = static_cast<std::int32_t>(little(data, 4, 4));
    const auto height = static_cast<std::int32_t>(little(data, 8, 4));
    if (width < 1 || width > ICON_SIDE || height < 2 || height > 2 * ICON_SIDE)
        return {};
    QByteArray file;
    auto put = [&file](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.append(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    put(0, 2);
    put(1, 2);
    put(1, 2);
    put(static_cast<std::uint32_t>(width % 256), 1);
    put(static_cast<std::uint32_t>(height / 2 % 256), 1);
    put(0, 2);
    put(1, 2);
    put(static_cast<std::uint32_t>(bits), 2);
    put(static_cast<std::uint32_t>(data.size()), 4);
    put(static_cast<std::uint32_t>(DIRECTORY_AT + ENTRY_BYTES), 4);
    file.append(data);
    return decode_bounded(file, "ico");
}

// The directory's usable entries, best first: the smallest at least `wanted` wide, then the
// larger ones below it from the largest down; deeper colour first among equal sides.
std::vector<Entry> ranked_entries(QFile& file, int wanted) {
    const QByteArray header = file.read(DIRECTORY_AT);
    if (header.size() < DIRECTORY_AT || little(header, 0, 2) != 0 || little(header, 2, 2) != 1)
        return {};
    const std::uint32_t count = little(header, 4, 2);
    const QByteArray listed = file.read(static_cast<qint64>(count) * ENTRY_BYTES);
    const qint64 file_size = file.size();
    std::vector<Entry> entries;
    for (qsizetype at = 0; at + ENTRY_BYTES <= listed.size(); at += ENTRY_BYTES) {
        const int w = static_cast<int>(little(listed, at, 1));
        const int h = static_cast<int>(little(listed, at + 1, 1));
        Entry e{std::max(w == 0 ? 256 : w, h == 0 ? 256 : h),
                static_cast<int>(little(listed, at + 6, 2)), little(listed, at + 8, 4),
                little(listed, at + 12, 4)};
        if (e.bytes == 0 || e.bytes > ICON_IMAGE_BYTES ||
            static_cast<qint64>(e.offset) + e.bytes > file_size)
            continue;
        entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(), [wanted](const Entry& a, const Entry& b) {
        const bool a_fits = a.side >= wanted, b_fits = b.side >= wanted;
        if (a_fits != b_fits)
            return a_fits;
        if (a.side != b.side)
            return a_fits ? a.side < b.side : a.side > b.side;
        return a.bits > b.bits;
    });
    return entries;
}

} // namespace

QIcon read_window_icon(const std::filesystem::path& path, int wanted) {
    QFile file(QString::fromStdU16String(path.u16string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImage image;
    if (file.peek(PNG_SIGNATURE.size()) == PNG_SIGNATURE) {
        if (file.size() <= ICON_IMAGE_BYTES)
            image = decode_bounded(file.readAll(), "png");
    } else {
        const std::vector<Entry> entries = ranked_entries(file, wanted);
        const auto tries = std::min<std::size_t>(entries.size(), ICON_TRIES);
        for (std::size_t i = 0; i < tries && image.isNull(); ++i) {
            const Entry& e = entries[i];
            if (!file.seek(e.offset))
                continue;
            const QByteArray data = file.read(e.bytes);
            if (data.size() != static_cast<qsizetype>(e.bytes))
                continue;
            image = data.startsWith(PNG_SIGNATURE) ? decode_bounded(data, "png")
                                                   : decode_bitmap(data, e.bits);
        }
    }
    if (image.isNull())
        return {};
    return QIcon(QPixmap::fromImage(image));
}

QIcon read_hicolor_icon(const QStringList& folders, const QString& name) {
    for (const QString& folder : folders) {
        const QString theme = folder + QStringLiteral("/hicolor/");
        QIcon icon;
        for (const int side : HICOLOR_SIDES) {
            const QString dir = QString::number(side) + QLatin1Char('x') + QString::number(side);
            const QString path =
                theme + dir + QStringLiteral("/apps/") + name + QStringLiteral(".png");
            if (QFileInfo::exists(path))
                icon.addFile(path, QSize(side, side));
        }
        if (icon.isNull()) {
            const QString path =
                theme + QStringLiteral("scalable/apps/") + name + QStringLiteral(".svg");
            if (QFileInfo::exists(path))
                icon.addFile(path);
        }
        if (!icon.isNull())
            return icon;
    }
    return {};
}

} // namespace posquill
