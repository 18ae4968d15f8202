// The window icon read from hostile and usual icon files: the image of the size the window
// wants is taken, images too large or broken are refused, and a bad directory yields no icon.
// The package's icon found in the hicolor theme's folders.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "window_icon.h"

using namespace posquill;

namespace {

// Appends v in little-endian order, low byte first, as ICO and BMP headers store their numbers.
// For example put(b, 40, 4) appends 40, 0, 0, 0.
void put(QByteArray& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A hue derived from the side, so each image size carries its own colour. A centre pixel then
// tells which image was taken; for example side 32 gives hue 1184 % 360 = 104.
QColor colour_for(int side) {
    return QColor::fromHsv((side * 37) % 360, 200, 200);
}

QByteArray png(int side) {
    // Sides above 256 are one-bit images filled with colour1, which keeps the 4096 file small. No
    // test expects such an image to be taken, so its colour is never compared.
    QImage image(side, side, side > 256 ? QImage::Format_Mono : QImage::Format_ARGB32);
    image.fill(side > 256 ? Qt::color1 : colour_for(side));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 32-bit device-independent bitmap as an icon holds it: colour rows, then the mask's.
QByteArray bitmap(int width, int height) {
    QByteArray b;
    put(b, 40, 4);
    put(b, static_cast<std::uint32_t>(width), 4);
    // The icon form of a bitmap counts colour and mask rows together, so the header gives twice
    // the height.
    put(b, static_cast<std::uint32_t>(2 * height), 4);
    put(b, 1, 2);
    put(b, 32, 2);
    // The six remaining header fields, compression through important colours, are zero.
    for (int i = 0; i < 6; ++i)
        put(b, 0, 4);
    const QColor c = colour_for(width);
    const qint64 pixels = qint64(width) * height;
    // Colour rows are capped at 256 x 256 pixels. bitmap(100000, 4) therefore writes 65536 pixels
    // where its header claims 400000.
    for (qint64 i = 0; i < pixels && i < 256 * 256; ++i) {
        put(b, static_cast<std::uint32_t>(c.blue()), 1);
        put(b, static_cast<std::uint32_t>(c.green()), 1);
        put(b, static_cast<std::uint32_t>(c.red()), 1);
        put(b, 255, 1);
    }
    // Mask rows are one bit per pixel, padded to 4 bytes. Width 32 gives 4 bytes per row and 128
    // bytes for 32 rows.
    b.append(QByteArray((width + 31) / 32 * 4 * std::min(height, 256), '\0'));
    return b;
}

// One directory entry of an icon file, with the image bytes it points at.
struct Image {
    int listed;              // the side the directory gives (256 and more listed as 0)
    QByteArray data;         // empty: an entry pointing past the end of the file
    std::uint32_t bytes = 0; // overrides the listed length when not 0
};

// Lays out a 6-byte header (reserved, type 1 for icons or 2 for cursors, count), then 16 bytes per
// entry, then the images in entry order. A count of 0 or more overrides the number written, so a
// file can list more entries than it holds.
QByteArray ico(const std::vector<Image>& images, int type = 1, int count = -1) {
    QByteArray file;
    put(file, 0, 2);
    put(file, static_cast<std::uint32_t>(type), 2);
    put(file, static_cast<std::uint32_t>(count < 0 ? int(images.size()) : count), 2);
    // The first image starts just past the directory; three entries give 6 + 48 = 54.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const Image& i : images) {
        const int side = i.listed >= 256 ? 0 : i.listed;
        put(file, static_cast<std::uint32_t>(side), 1);
        put(file, static_cast<std::uint32_t>(side), 1);
        put(file, 0, 2);
        put(file, 1, 2);
        put(file, 32, 2);
        const std::uint32_t length = i.bytes            ? i.bytes
                                     : i.data.isEmpty() ? 4096u
                                                        : static_cast<std::uint32_t>(i.data.size());
        put(file, length, 4);
        // An empty entry points a million bytes in, past any file built here. Its size of 0 leaves
        // the offset of the next image unchanged.
        put(file, i.data.isEmpty() ? 1'000'000u : offset, 4);
        offset += static_cast<std::uint32_t>(i.data.size());
    }
    for (const Image& i : images)
        file.append(i.data);
    return file;
}

} // namespace

class WindowIconTest : public QObject {
    Q_OBJECT

  private slots:
    void iconFilesAreReadWithinBounds_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("side"); // of the icon taken; 0: none

        const QByteArray huge = png(4096);
        std::vector<Image> eight_huge(8, Image{256, huge});
        // 65535 / 16 = 4095 entries, a 65526-byte directory whose entries all point past the end
        // of the file.
        std::vector<Image> no_images(65535 / 16, Image{32, {}});

        QTest::newRow("empty file") << QByteArray() << 0;
        QTest::newRow("text") << QByteArray("not an icon at all") << 0;
        QTest::newRow("no entries") << ico({}) << 0;
        QTest::newRow("a cursor file") << ico({{32, png(32)}}, 2) << 0;
        QTest::newRow("more entries listed than present") << ico({{32, png(32)}}, 1, 65535) << 32;
        QTest::newRow("three sizes") << ico({{16, png(16)}, {48, png(48)}, {32, png(32)}}) << 32;
        QTest::newRow("only larger ones") << ico({{256, png(256)}, {48, png(48)}}) << 48;
        QTest::newRow("only smaller ones") << ico({{16, png(16)}, {24, png(24)}}) << 24;
        QTest::newRow("eight 4096 x 4096 images") << ico(eight_huge) << 0;
        // The oversized image under a small listed side is refused, and the 16 is taken instead.
        QTest::newRow("a 4096 x 4096 image listed as 32") << ico({{32, huge}, {16, png(16)}}) << 16;
        QTest::newRow("an entry past the end") << ico({{32, {}}, {16, png(16)}}) << 16;
        // The 32 entry claims 0xffffffff bytes, so it is refused and the 48 is taken.
        QTest::newRow("an entry of 4 GB") << ico({{32, png(32), 0xffffffffu}, {48, png(48)}}) << 48;
        QTest::newRow("entries pointing nowhere") << ico(no_images) << 0;
        QTest::newRow("broken image data")
            << ico({{32, QByteArray("\x89PNG\r\n\x1a\nxyz", 11)}}) << 0;
        QTest::newRow("a bitmap") << ico({{32, bitmap(32, 32)}}) << 32;
        QTest::newRow("a bitmap 100000 wide") << ico({{32, bitmap(100000, 4)}}) << 0;
        QTest::newRow("a bare PNG") << png(48) << 48;
        QTest::newRow("a bare 4096 x 4096 PNG") << huge << 0;
    }
    // Side 0 expects a null icon. Otherwise the icon must hold exactly one size, and its centre
    // pixel must carry colour_for(side), so the test proves which entry was decoded.
    void iconFilesAreReadWithinBounds() {
        QFETCH(QByteArray, file);
        QFETCH(int, side);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("icon.ico"));
        {
            // Closing at the end of the block puts the bytes on the disk before read_window_icon
            // opens the path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        // 32 is the side the window asks for; the data rows show which entry that choice picks.
        const QIcon icon = read_window_icon(path.toStdU16String(), 32);
        if (side == 0) {
            QVERIFY(icon.isNull());
            return;
        }
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        QCOMPARE(sizes.size(), 1);
        QCOMPARE(sizes.front(), QSize(side, side));
        const QImage image = icon.pixmap(sizes.front()).toImage();
        QCOMPARE(image.pixelColor(side / 2, side / 2).rgb(), colour_for(side).rgb());
    }

    void aMissingFileGivesNoIcon() {
        QTemporaryDir dir;
        // The temporary folder exists but the file in it was never written.
        QVERIFY(read_window_icon(dir.filePath(QStringLiteral("icon.ico")).toStdU16String(), 32)
                    .isNull());
    }

    // Files under numbered icon folders ("2:hicolor/48x48/apps/posquill.png" is in the second),
    // each image filled with its folder's colour; the sizes taken and the folder they are from.
    void hicolorIconIsFoundInTheFirstFolderHoldingIt_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<int>>("sides"); // none: a null icon
        QTest::addColumn<int>("from");

        const QString at48 = QStringLiteral("hicolor/48x48/apps/posquill.png");
        QStringList all;
        QList<int> every;
        for (const int side : HICOLOR_SIDES) {
            all << QStringLiteral("1:hicolor/%1x%1/apps/posquill.png").arg(side);
            every << side;
        }
        QTest::newRow("nothing installed") << QStringList() << QList<int>() << 0;
        // Every side in HICOLOR_SIDES placed in folder 1 is expected back, all from that folder.
        QTest::newRow("every size") << all << every << 1;
        QTest::newRow("in the second folder") << QStringList{"2:" + at48} << QList<int>{48} << 2;
        // Folder 1 holds only the 16 and folder 2 holds 48 and 32. Only 16 comes back, so sizes
        // are not merged across folders.
        QTest::newRow("in both: the first folder's")
            << QStringList{"1:hicolor/16x16/apps/posquill.png", "2:" + at48,
                           "2:hicolor/32x32/apps/posquill.png"}
            << QList<int>{16} << 1;
        // The four rows below miss in one part of the path each: the size, the theme, the icon
        // name or the category.
        QTest::newRow("a size not installed by the package")
            << QStringList{"1:hicolor/40x40/apps/posquill.png"} << QList<int>() << 0;
        QTest::newRow("another theme")
            << QStringList{"1:Adwaita/48x48/apps/posquill.png"} << QList<int>() << 0;
        QTest::newRow("another name")
            << QStringList{"1:hicolor/48x48/apps/posquill-print.png"} << QList<int>() << 0;
        QTest::newRow("not an application icon")
            << QStringList{"1:hicolor/48x48/actions/posquill.png"} << QList<int>() << 0;
    }
    void hicolorIconIsFoundInTheFirstFolderHoldingIt() {
        QFETCH(QStringList, files);
        QFETCH(QList<int>, sides);
        QFETCH(int, from);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList folders{dir.filePath(QStringLiteral("1")),
                                  dir.filePath(QStringLiteral("2")),
                                  dir.filePath(QStringLiteral("3"))};
        // One colour per folder, so the centre pixel shows which folder an image came from.
        const QColor colours[] = {QColor("#2d6a2d"), QColor("#ff0000"), QColor("#0000ff")};
        for (const QString& file : files) {
            // The text before the colon picks folder 1 to 3, and the rest is the path inside it.
            const int folder = file.section(QLatin1Char(':'), 0, 0).toInt();
            const QString path =
                folders[folder - 1] + QLatin1Char('/') + file.section(QLatin1Char(':'), 1);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            // Any image will do: the folder's name gives the size it is taken for.
            QImage image(48, 48, QImage::Format_ARGB32);
            image.fill(colours[folder - 1]);
            QVERIFY(image.save(path, "PNG"));
        }
        const QIcon icon = read_hicolor_icon(folders, QStringLiteral("posquill"));
        if (sides.isEmpty()) {
            QVERIFY(icon.isNull());
            return;
        }
        QVERIFY(!icon.isNull());
        QList<int> taken;
        for (const QSize& size : icon.availableSizes())
            taken << size.width();
        // Sorted so the comparison does not rest on the order availableSizes gives.
        std::sort(taken.begin(), taken.end());
        QCOMPARE(taken, sides);
        const QImage image = icon.pixmap(sides.front()).toImage();
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).rgb(),
                 colours[from - 1].rgb());
    }
};

QTEST_MAIN(WindowIconTest)
#include "window_icon_test.moc"
