// Each font the font box offers is drawn, on Linux, in a face of its own kind: its metric twin
// where one exists, a fixed-width face for the fixed-width fonts. The preview and the printed
// page (the PDF that goes to CUPS) shape text in the same face, and the PDF embeds it.
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>

#include "catalogue.h"
#include "font_faces.h"
#include "page_pdf.h"
#include "preview_text.h"

using namespace posquill;

namespace {

struct Expected {
    const char* name;
    const char* family;   // what it is drawn in here
    const char* embedded; // the name the PDF gives the embedded font
    bool fixed;
};

// The faces scripts/install-deps installs and the package depends on.
constexpr Expected EXPECTED[] = {
    {"Arial", "Liberation Sans", "LiberationSans", false},
    {"Calibri", "Carlito", "Carlito", false},
    {"Times New Roman", "Liberation Serif", "LiberationSerif", false},
    {"Courier New", "Liberation Mono", "LiberationMono", true},
    {"Georgia", "DejaVu Serif", "DejaVuSerif", false},
    {"Verdana", "DejaVu Sans", "DejaVuSans", false},
    {"Segoe UI", "Open Sans", "OpenSans", false},
    {"Lucida Console", "DejaVu Sans Mono", "DejaVuSansMono", true},
};

// Whether the face draws "i" and "W" equally wide.
bool draws_fixed_width(const QRawFont& raw) {
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("iW"));
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    return advances.size() == 2 && qAbs(advances[0].x() - advances[1].x()) < 1e-6;
}

} // namespace

class TestFontFaces : public QObject {
    Q_OBJECT

  private slots:
    void the_table_covers_the_font_box() {
        QCOMPARE(FONT_FACES.size(), FONTS.size());
        for (std::size_t i = 0; i < FONTS.size(); ++i)
            QCOMPARE(FONT_FACES[i].name, FONTS[i]);
        QCOMPARE(std::size(EXPECTED), FONTS.size());
    }

    void each_name_is_drawn_in_a_face_of_its_kind_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("fixed");
        for (const Expected& e : EXPECTED)
            QTest::newRow(e.name) << QString::fromUtf8(e.name) << QString::fromUtf8(e.family)
                                  << e.fixed;
    }
    void each_name_is_drawn_in_a_face_of_its_kind() {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(bool, fixed);
        const QFont font = shaping_font(name.toStdString());
        const QFontInfo info(font);
        QCOMPARE(info.family(), family);
        QCOMPARE(info.fixedPitch(), fixed);
        // The glyphs the preview and the page draw come from this face.
        const QRawFont raw = QRawFont::fromFont(font);
        QCOMPARE(raw.familyName(), family);
        QCOMPARE(draws_fixed_width(raw), fixed);
    }

    // A name the font box does not offer is left to the system, as it always was.
    void another_name_is_asked_for_as_it_is() {
        QCOMPARE(drawn_family("Comic Sans MS"), QStringLiteral("Comic Sans MS"));
        QCOMPARE(drawn_family("Liberation Serif"), QStringLiteral("Liberation Serif"));
    }

    void the_printed_page_embeds_the_same_face_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("embedded");
        for (const Expected& e : EXPECTED)
            QTest::newRow(e.name) << QString::fromUtf8(e.name) << QString::fromUtf8(e.embedded);
    }
    void the_printed_page_embeds_the_same_face() {
        QFETCH(QString, name);
        QFETCH(QString, embedded);
        Page page;
        page.width_pt = 684;
        page.height_pt = 297;
        page.dpi_x = page.dpi_y = 300;
        page.font = name.toStdString();
        page.title = "faces";
        page.to = PageAddress{900, 500, 50, 58, {"Hamburg 1234", "iiiii WWWWW"}};
        const auto renderer = make_pdf_page_renderer();
        const Result<std::string> pdf = renderer->pdf(page);
        QVERIFY(bool(pdf));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("page.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf->data(), static_cast<qint64>(pdf->size()));
        file.close();

        QProcess pdffonts;
        pdffonts.start(QStringLiteral("pdffonts"), {path});
        QVERIFY(pdffonts.waitForFinished(30000));
        QCOMPARE(pdffonts.exitCode(), 0);
        // Below the two heading lines, one font a line: a subset's name is "ABCDEF+Name".
        const QStringList lines =
            QString::fromUtf8(pdffonts.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const QString font = lines[2].section(u' ', 0, 0);
        // A release may name the regular face's PostScript font with its style (Debian 13's
        // Carlito is "Carlito-Regular").
        QString base = font.section(u'+', -1);
        if (base.endsWith(QStringLiteral("-Regular")))
            base.chop(8);
        QCOMPARE(base, embedded);
        QVERIFY2(lines[2].contains(QStringLiteral(" yes ")), qPrintable(lines[2])); // embedded
    }
};

QTEST_MAIN(TestFontFaces)
#include "font_faces_test.moc"
