// The address box in a real widget: after each kind of edit, undo and redo its gathered text
// reads as the box shows it and keeps the pushed bytes the edit did not touch (the address
// text's own property test drives far more edits); the wrapping, shaping and cluster breaking
// that keep it quick.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "address_box.h"
#include "address_text.h"
#include "utf8.h"

using namespace posquill;
using namespace std::string_literals;

Q_DECLARE_METATYPE(std::string)

namespace {

// The slow way: the whole document read back, every break a line feed.
std::string read_whole(const AddressBox& box) {
    QString text = box.document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return text.toStdString();
}

bool is_break(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// A text as it reads: each break one line feed (a CR LF one), a lone half of a surrogate pair
// as the box's UTF-8 gives it.
QString reading(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text)
        if (is_break(c.unicode()))
            c = u'\n';
    return QString::fromUtf8(text.toUtf8());
}

// The gathered text reads back as the box shows its text.
bool reads_as_shown(AddressBox& box) {
    const std::string& gathered = box.gathered_text();
    return reading(QString::fromUtf8(gathered.data(), qsizetype(gathered.size()))) ==
           reading(box.document()->toRawText());
}

// Whether box position `at` falls within the three replacement characters a lone surrogate
// shows as: one character of the text, which a letter typed there replaces.
bool within_lone_surrogate(const std::string& s, int at) {
    std::size_t i = s.starts_with("\xef\xbb\xbf") ? 3 : 0;
    for (int position = 0; i < s.size() && position < at;) {
        if (surrogate_form_at(s, i)) {
            if (at > position && at < position + 3)
                return true;
            position += 3, i += 3;
            continue;
        }
        const Utf8Read r = read_utf8(s, i);
        if (!r.is_character()) {
            ++position, ++i;
            continue;
        }
        position += r.code >= 0x10000 ? 2 : 1;
        i += s.compare(i, 2, "\r\n") == 0 ? 2 : r.length;
    }
    return false;
}

// Whether `gathered` is `pushed` with `typed` put in at one place.
bool pushed_with_typed(const std::string& gathered, const std::string& pushed,
                       const std::string& typed) {
    for (std::size_t k = 0; k <= pushed.size(); ++k)
        if (gathered == pushed.substr(0, k) + typed + pushed.substr(k))
            return true;
    return false;
}

// Hundreds of lines of one- to four-byte characters, no-break spaces and Shift+Return
// breaks: spans reach over many blocks and past the box's position marks.
std::string sample_text() {
    std::string s;
    for (int i = 0; i < 400; ++i) {
        s += "Line " + std::to_string(i) +
             " Stra\xc3\x9f"
             "e \xe2\x82\xac"
             "5\xc2\xa0"
             "ab \xf0\x9f\x98\x80"
             "cd";
        if (i % 7 == 3)
            s += "\xe2\x80\xa8"
                 "after a soft break";
        s += '\n';
    }
    return s;
}

// Lines ending in CR LF, CR and every separator, with lone surrogates as the file's reader
// gives them and bytes that are not UTF-8: each shows otherwise than it is held.
std::string odd_text() {
    const std::string odd[] = {"\r\n",         "\r",           "\n",
                               "\xe2\x80\xa8", "\xe2\x80\xa9", "\xef\xb7\x90",
                               "\xef\xb7\x91", "\xed\xa0\x80", "\xed\xb0\x80",
                               "\xff",         "\xc0",         "\xed\xa0\x80\xed\xb0\x80"};
    std::string s;
    for (int i = 0; i < 600; ++i)
        s += "Stra\xc3\x9f"
             "e " +
             std::to_string(i) + odd[std::size_t(i) % std::size(odd)] +
             (i % 5 == 0 ? odd[std::size_t(i / 5) % std::size(odd)] : "") + "\xf0\x9f\x98\x80";
    return s;
}

// Types `text` a character at a time, as a keyboard with those keys would.
void type(QWidget* to, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, to, Qt::Key_A, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

enum Action { Type, Backspace, Delete, Return, ShiftReturn, Paste };

} // namespace

class AddressBoxTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AddressBox> box_;

    AddressBox* open(const std::string& text) {
        box_ = std::make_unique<AddressBox>();
        box_->resize(400, 200);
        box_->push_text(text);
        box_->show();
        box_->setFocus();
        box_->activateWindow();
        return box_.get();
    }

  private slots:
    void cleanup() { box_.reset(); }

    void editsGatherWhatTheBoxShows_data() {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("text");
        // Document positions are those of the sample as a string: each break is one.
        const QString sample = QString::fromStdString(sample_text());
        const int end = int(sample.size());
        auto line = [&](int n) { return int(sample.indexOf(QStringLiteral("Line %1 ").arg(n))); };
        const int emoji = int(sample.indexOf(QChar(0xD83D), line(200)));
        const QString many_breaks = QStringLiteral("one\r\ntwo\rthree\nfour") + QChar(0x2029) +
                                    "five" + QChar(0x2028) + "six" + QChar(0xFDD0) + "seven" +
                                    QChar(0xFDD1) + "eight" + QChar(0xA0) +
                                    QString::fromUtf8("\xf0\x9f\x93\xae") + "\n";

        QTest::newRow("type at the start") << 0 << 0 << int(Type) << "Dear ";
        QTest::newRow("type at the end") << end << end << int(Type) << "x";
        QTest::newRow("type in the middle") << line(200) + 5 << line(200) + 5 << int(Type)
                                            << QString::fromUtf8("\xc3\xa9\xe2\x82\xac");
        for (int at : {2047, 2048, 2049, 4096})
            QTest::addRow("type at position %d", at) << at << at << int(Type) << "Q";
        QTest::newRow("return in a line") << line(3) + 4 << line(3) + 4 << int(Return) << "";
        QTest::newRow("shift+return in a line")
            << line(50) + 2 << line(50) + 2 << int(ShiftReturn) << "";
        QTest::newRow("backspace joins two lines")
            << line(120) << line(120) << int(Backspace) << "";
        QTest::newRow("delete joins two lines")
            << line(121) - 1 << line(121) - 1 << int(Delete) << "";
        QTest::newRow("backspace after a pair") << emoji + 2 << emoji + 2 << int(Backspace) << "";
        QTest::newRow("delete before a pair") << emoji << emoji << int(Delete) << "";
        QTest::newRow("type between the halves of a pair")
            << emoji + 1 << emoji + 1 << int(Type) << "x";
        QTest::newRow("paste between the halves of a pair")
            << emoji + 1 << emoji + 1 << int(Paste) << many_breaks;
        QTest::newRow("delete a selection over many lines")
            << line(10) + 3 << line(300) + 7 << int(Delete) << "";
        QTest::newRow("type over a selection made backwards")
            << line(300) + 7 << line(10) + 3 << int(Type) << "z";
        QTest::newRow("paste over a selection over lines")
            << line(5) + 2 << line(9) + 11 << int(Paste) << many_breaks;
        QTest::newRow("paste over a selection ending at the end")
            << line(399) << end << int(Paste) << many_breaks;
        QTest::newRow("paste over everything") << 0 << end << int(Paste) << many_breaks;
        QTest::newRow("delete everything") << end << 0 << int(Delete) << "";
        QTest::newRow("paste at the end") << end << end << int(Paste) << many_breaks;
        QTest::newRow("paste a large text in the middle")
            << line(77) << line(77) << int(Paste) << many_breaks.repeated(500);
    }

    void editsGatherWhatTheBoxShows() {
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(int, action);
        QFETCH(QString, text);
        const std::string pushed = sample_text();
        AddressBox* box = open(pushed);
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(box->gathered_text(), pushed);
        // The sample is UTF-8 as the box shows it, breaks and all: what lies before and after
        // the edited stretch (a pair whole) comes back byte for byte.
        const QString sample = QString::fromStdString(pushed);
        qsizetype lo = std::min(anchor, position), hi = std::max(anchor, position);
        if (lo == hi && Action(action) == Backspace)
            --lo;
        if (lo == hi && Action(action) == Delete)
            ++hi;
        if (lo > 0 && sample[lo - 1].isHighSurrogate())
            --lo;
        if (hi < sample.size() && sample[hi].isLowSurrogate())
            ++hi;
        const std::string before = sample.left(lo).toStdString();
        const std::string after = sample.mid(hi).toStdString();

        QTextCursor cursor(box->document());
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
        switch (Action(action)) {
        case Type:
            type(box, text);
            break;
        case Backspace:
            QTest::keyClick(box, Qt::Key_Backspace);
            break;
        case Delete:
            QTest::keyClick(box, Qt::Key_Delete);
            break;
        case Return:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case ShiftReturn:
            QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
            break;
        case Paste: {
            auto* data = new QMimeData;
            data->setText(text);
            QApplication::clipboard()->setMimeData(data);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            break;
        }
        }
        QVERIFY(box->document()->isModified());
        const std::string edited = box->gathered_text();
        QVERIFY(edited != pushed);
        QVERIFY(reads_as_shown(*box));
        QVERIFY(edited.starts_with(before));
        QVERIFY(edited.ends_with(after));
        QVERIFY(edited.size() >= before.size() + after.size());

        // Undoing gives back the pushed bytes; redoing, the edit again.
        while (box->document()->isUndoAvailable()) {
            QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
            QVERIFY(reads_as_shown(*box));
        }
        QCOMPARE(box->gathered_text(), pushed);
        while (box->document()->isRedoAvailable()) {
            QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QVERIFY(reads_as_shown(*box));
        }
        QCOMPARE(box->gathered_text(), edited);
        // An edit after the redo is followed too.
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClicks(box, "k");
        QVERIFY(reads_as_shown(*box));
        QVERIFY(box->gathered_text().ends_with(after));
    }

    // Every way a text can hold a line break, and bytes that are not UTF-8: an edit after
    // the push must find its place in the gathered text, wherever it lands.
    void editsAfterAnOddPushGatherWhatTheBoxShows_data() {
        QTest::addColumn<std::string>("pushed");
        QTest::newRow("breaks") << std::string("A\r\nB\rC\nD\xe2\x80\xa8"
                                               "E\xe2\x80\xa9"
                                               "F"
                                               "\xef\xb7\x90G\xef\xb7\x91H\r\r\n\n\rI");
        QTest::newRow("not UTF-8") << std::string("a\xff\xfe"
                                                  "b\xc0\xaf"
                                                  "c\xed\xa0\x80"
                                                  "d"
                                                  "\xf4\x90\x80\x80"
                                                  "e\xe2\x82"
                                                  "f\x80g");
        QTest::newRow("marks and noncharacters")
            << "\xef\xbb\xbf"
               "bom\xef\xbf\xbe\xef\xbf\xbf\xf0\x9f\x98\x80\x00z"s;
        QTest::newRow("breaks at the ends") << std::string("\r\nmid\xe2\x80\xa9");
        QTest::newRow("empty") << std::string();
    }

    void editsAfterAnOddPushGatherWhatTheBoxShows() {
        QFETCH(std::string, pushed);
        AddressBox* box = open(pushed);
        const int length = box->document()->characterCount() - 1;
        for (int at = 0; at <= length; ++at) {
            box->push_text(pushed);
            QCOMPARE(box->gathered_text(), pushed);
            QTextCursor cursor(box->document());
            cursor.setPosition(at);
            box->setTextCursor(cursor);
            const bool within_pair = at > 0 && box->document()->characterAt(at).isLowSurrogate();
            QTest::keyClicks(box, "x");
            QVERIFY(reads_as_shown(*box));
            // A letter typed anywhere but within a pair leaves every pushed byte as it was.
            const std::string edited = box->gathered_text();
            QVERIFY2(within_pair || within_lone_surrogate(pushed, at) ||
                         pushed_with_typed(edited, pushed, "x"),
                     qPrintable(QStringLiteral("x at %1").arg(at)));
            QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(box->gathered_text(), pushed);
            QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(box->gathered_text(), edited);
        }
    }

    // What the user did not edit comes back byte for byte, whatever the box shows for it.
    void anEditKeepsWhatItDidNotTouch_data() {
        QTest::addColumn<std::string>("pushed");
        QTest::addColumn<int>("at");
        QTest::addColumn<std::string>("gathered");
        const std::string surrogates = "A\xed\xa0\x80"
                                       "B\n\xed\xb0\x80"
                                       "C";
        const std::string breaks = "A\r\nB\rC\xe2\x80\xa8"
                                   "D\xe2\x80\xa9"
                                   "E\xef\xb7\x90"
                                   "F\xef\xb7\x91"
                                   "G";
        QTest::newRow("lone surrogates, x at the end") << surrogates << 10 << surrogates + "x";
        QTest::newRow("every break, x at the end") << breaks << 13 << breaks + "x";
        QTest::newRow("every break, x inside")
            << breaks << 4 << std::string("A\r\nB\rx") + breaks.substr(5);
        QTest::newRow("a byte-order mark, x at the start") << "\xef\xbb\xbf"
                                                              "A\r\n"s
                                                           << 0
                                                           << "\xef\xbb\xbf"
                                                              "xA\r\n"s;
        QTest::newRow("x beside bytes that are not UTF-8")
            << "\xc3\r\n\xa9"s << 1 << "\xc3x\r\n\xa9"s;
        // Lone surrogates as the settings file's reader gives "ab\udbff", "\udc00ab" and
        // "\udbff\udfff\udfff\udbff" (a pair, then two lone halves); the box shows each lone
        // half as three replacement characters.
        QTest::newRow("x after a lone high surrogate")
            << "ab\xed\xaf\xbf"s << 5 << "ab\xed\xaf\xbfx"s;
        QTest::newRow("x before a lone low surrogate") << "\xed\xb0\x80"
                                                          "ab"s
                                                       << 0
                                                       << "x\xed\xb0\x80"
                                                          "ab"s;
        QTest::newRow("x after a pair and two lone halves")
            << "\xf4\x8f\xbf\xbf\xed\xbf\xbf\xed\xaf\xbf"s << 8
            << "\xf4\x8f\xbf\xbf\xed\xbf\xbf\xed\xaf\xbfx"s;
    }

    void anEditKeepsWhatItDidNotTouch() {
        QFETCH(std::string, pushed);
        QFETCH(int, at);
        QFETCH(std::string, gathered);
        AddressBox* box = open(pushed);
        QTextCursor cursor(box->document());
        cursor.setPosition(at);
        box->setTextCursor(cursor);
        QTest::keyClicks(box, "x");
        QCOMPARE(box->gathered_text(), gathered);
    }

    // The cursor's blink repaints the cursor's block; a long block is not shaped anew for each
    // paint while the box has the focus (the idle figure is in posquill-bench-idle).
    void theCursorsLongBlockStaysShapedWhileFocused() {
        const std::string line(AddressBox::LONG_LINE + 1, 'w');
        AddressBox* box = open("short\n" + line + "\nshort");
        QTRY_VERIFY(box->hasFocus());
        auto shaped = [box](int block) {
            return box->document()->findBlockByNumber(block).layout()->cacheEnabled();
        };
        QVERIFY(!shaped(0));
        box->moveCursor(QTextCursor::Down);
        QVERIFY(shaped(1));
        box->moveCursor(QTextCursor::End);
        QVERIFY(!shaped(1) && !shaped(2));
        box->moveCursor(QTextCursor::Up);
        QVERIFY(shaped(1));
        box->clearFocus();
        QVERIFY(!shaped(1));
    }

    // A long run of random edits, undos and redos anywhere, also between the halves of a
    // surrogate pair and with halves inserted one at a time; the text of many lines goes
    // into the document in blocks of several lines.
    void randomEditsGatherWhatTheBoxShows_data() {
        QTest::addColumn<std::string>("pushed");
        QTest::newRow("hundreds of lines") << sample_text();
        QTest::newRow("thousands of lines")
            << sample_text() + "\r\n" + sample_text() + sample_text() + sample_text();
        QTest::newRow("every odd character") << odd_text();
        QTest::newRow("odd characters after a byte-order mark")
            << "\xef\xbb\xbf" + odd_text() + sample_text();
    }

    void randomEditsGatherWhatTheBoxShows() {
        QFETCH(std::string, pushed);
        AddressBox* box = open(pushed);
        QTextDocument* doc = box->document();
        const std::vector<QString> pieces{
            QStringLiteral("a"),
            QStringLiteral("\n"),
            QStringLiteral("\r\n"),
            QString(QChar(0x2028)),
            QString(QChar(0x2029)),
            QString(QChar(0xFDD0)) + QChar(0xFDD1),
            QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xc2\xa0"),
            QString::fromUtf8("\xf0\x9f\x98\x80"),
            QString(QChar(0xD83D)),
            QString(QChar(0xDE00)),
            QStringLiteral("several words\non two lines"),
            QString(3000, QLatin1Char('w')),
        };
        std::mt19937 random(13);
        auto pick = [&random](int below) {
            return int(std::uniform_int_distribution<int>(0, below - 1)(random));
        };
        for (int step = 0; step < 1500; ++step) {
            const int length = doc->characterCount() - 1;
            const int roll = pick(20);
            if (roll == 0) {
                box->undo();
            } else if (roll == 1) {
                box->redo();
            } else {
                QTextCursor cursor(doc);
                cursor.setPosition(pick(length + 1));
                // Mostly short selections, now and then a long one.
                const int reach = roll < 4 ? length : 20;
                cursor.setPosition(
                    std::clamp(cursor.position() + pick(2 * reach + 1) - reach, 0, length),
                    QTextCursor::KeepAnchor);
                if (roll < 12)
                    cursor.insertText(pieces[std::size_t(pick(int(pieces.size())))]);
                else
                    cursor.removeSelectedText();
            }
            if (!reads_as_shown(*box))
                QFAIL(qPrintable(QStringLiteral("step %1 (roll %2): the gathered text reads "
                                                "otherwise than the box shows")
                                     .arg(step)
                                     .arg(roll)));
        }
        // Undoing every edit gives back the pushed bytes.
        while (doc->isUndoAvailable())
            box->undo();
        QCOMPARE(box->gathered_text(), pushed);
    }

    // The address text's own reading of bytes is the one the box shows them by.
    void theTextReadsBytesAsQtDoes() {
        std::vector<std::string> texts{"a\xff"
                                       "b",
                                       "a\xc0\xaf",
                                       "\xed\xa0\x80\xed\xb0\x80",
                                       "\xe2\x82"
                                       "b",
                                       "\xf4\x90\x80\x80",
                                       "\xef\xbb\xbf"
                                       "a",
                                       "a\xef\xbb\xbf",
                                       "\xf0\x9f\x98"
                                       "b",
                                       "\xe0\x80\x80",
                                       "\xf8\x88\x80\x80\x80",
                                       sample_text(),
                                       odd_text()};
        std::mt19937 random(7);
        for (int n = 0; n < 2000; ++n) {
            std::string bytes(std::size_t(random() % 12), '\0');
            for (char& c : bytes)
                c = static_cast<char>(0x80 | random() % 0x80 | (random() % 3 == 0 ? 0 : 0x40));
            texts.push_back(bytes);
        }
        for (const std::string& t : texts) {
            const QString qt = QString::fromStdString(t);
            const std::u16string own = AddressText::shown_form(t);
            QCOMPARE(QStringView(own.data(), qsizetype(own.size())).toString(), qt);
        }
    }

    // A letter with thousands of combining marks shows broken onto lines of a bounded
    // length; the marks come back untouched, also after a key.
    void aLongClusterShowsBrokenAndSavesWhole() {
        std::string pushed = "Ann a";
        for (int i = 0; i < 2000; ++i)
            pushed += "\xcc\x81";
        pushed += "\nSuite 4";
        AddressBox* box = open(pushed);
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(box->gathered_text(), pushed);
        const int blocks = box->document()->blockCount();
        QCOMPARE(blocks, 2 + 2001 / int(AddressBox::LONG_CLUSTER));
        for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next())
            QVERIFY(b.text().size() <= AddressBox::LONG_CLUSTER + 4); // "Ann " before
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, "x");
        QCOMPARE(box->gathered_text(), pushed + "x");
        // A short cluster, as an address has them, is left whole.
        const std::string vietnamese = "Nguy\xe1\xbb\x85n \xc4\x90\xe1\xbb\xa9"
                                       "c\nHa\xcc\x80 N\xc3\xb4\xcc\xa3"
                                       "i";
        box->push_text(vietnamese);
        QCOMPARE(box->document()->blockCount(), 2);
        QCOMPARE(box->gathered_text(), vietnamese);
    }

    // Thousands of lines each a little shorter than a long line: a key in one keeps the
    // wrapping at word boundaries, and every line shows on a line of its own.
    void manyOrdinaryLinesKeepTheirWrapping() {
        std::string pushed;
        for (int i = 0; i < 3000; ++i)
            pushed += std::to_string(i) + " " + std::string(100, 'w') + " end\n";
        AddressBox* box = open(pushed);
        QTRY_VERIFY(box->hasFocus());
        QTextCursor cursor(box->document());
        cursor.setPosition(int(pushed.find("1500 ")));
        box->setTextCursor(cursor);
        QTest::keyClicks(box, "x");
        QCOMPARE(box->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(box->toPlainText().count(u'\n'), 3000);
        QCOMPARE(box->gathered_text(), read_whole(*box));
    }

    // A text of many lines, which goes into the document in blocks of several lines,
    // shows as a plain text box shows it.
    void manyLinesShowAsAPlainBoxShowsThem() {
        std::string pushed;
        for (int i = 0; i < 1500; ++i)
            pushed += "Line " + std::to_string(i) +
                      (i % 3 ? " short\n" : " of an address that wraps at word boundaries\n");
        AddressBox* box = open(pushed);
        box->clearFocus();
        QPlainTextEdit plain;
        plain.setFont(box->font());
        plain.resize(box->size());
        plain.setPlainText(QString::fromStdString(pushed));
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QCOMPARE(box->viewport()->grab().toImage(), plain.viewport()->grab().toImage());
    }
};

QTEST_MAIN(AddressBoxTest)
#include "address_box_test.moc"
