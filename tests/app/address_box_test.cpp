// The address box's gathered text, kept up to date change by change, against a full
// reading of what the box shows, after each kind of edit, undo and redo.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "address_box.h"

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

// The slow model of what the box gives back: a cell per document position. A cell of a pushed
// character whose bytes differ from what the box shows (a CR LF, a CR, a separator, bytes that
// are not UTF-8) gives those bytes while no edit has touched any cell of that character;
// bytes that are not UTF-8 go also when an edit lands right beside them. Edits are followed
// from the document's own change reports, trimmed of the characters they leave as they were.
class Expected : public QObject {
  public:
    Expected(AddressBox& box, const std::string& pushed) : box_(box), pushed_(pushed) {
        split_pushed();
        QString cells;
        for (const Cell& c : cells_)
            cells += QChar(c.unit);
        if (normalized(cells) != normalized(box.document()->toRawText()))
            failed_ = "the pushed text shows otherwise than the model assumes";
        connect(box.document(), &QTextDocument::contentsChange, this, &Expected::follow);
    }

    // What the box should give: the pushed text while unedited, else the model's text.
    std::string text() const {
        if (!box_.document()->isModified())
            return pushed_;
        std::string out = bom_;
        QString shown;
        auto flush = [&] {
            out += normalized(shown).toStdString();
            shown.clear();
        };
        for (std::size_t i = 0; i < cells_.size();) {
            const Cell& c = cells_[i];
            if (c.piece >= 0 && pieces_[std::size_t(c.piece)].intact) {
                flush();
                const Piece& p = pieces_[std::size_t(c.piece)];
                out += pushed_.substr(p.byte, p.length);
                i += p.cells;
                continue;
            }
            shown += QChar(c.unit);
            ++i;
        }
        flush();
        return out;
    }
    const char* failed() const { return failed_; }

  private:
    struct Cell {
        char16_t unit;
        int piece; // -1: shown as pushed, or typed
    };
    struct Piece {
        std::size_t byte, length, cells;
        bool odd, intact;
    };

    // Breaks as line feeds, a lone half of a surrogate pair as the box's UTF-8 gives it.
    static QString normalized(QString text) {
        for (QChar& c : text)
            if (is_break(c.unicode()))
                c = u'\n';
        return QString::fromStdString(text.toStdString());
    }

    void add_piece(std::size_t byte, std::size_t length, const QString& units, bool kept,
                   bool odd) {
        const int id = kept ? int(pieces_.size()) : -1;
        if (kept)
            pieces_.push_back({byte, length, std::size_t(units.size()), odd, true});
        for (QChar u : units)
            cells_.push_back({u.unicode(), id});
    }

    // The pushed text in the characters the box shows: the model's own reading of UTF-8.
    void split_pushed() {
        const std::string& s = pushed_;
        std::size_t i = 0;
        if (s.starts_with("\xef\xbb\xbf"))
            bom_ = s.substr(0, 3), i = 3;
        while (i < s.size()) {
            const auto b = [&](std::size_t k) { return k < s.size() ? (unsigned char)s[k] : 0; };
            std::size_t n = b(i) < 0x80 ? 1 : b(i) < 0xC2 ? 0 : b(i) < 0xE0 ? 2 : b(i) < 0xF0 ? 3
                                                                : b(i) < 0xF5 ? 4 : 0;
            QString units;
            if (n > 0 && i + n <= s.size())
                units = QString::fromUtf8(s.data() + i, qsizetype(n));
            const bool replaced =
                units.contains(QChar(0xFFFD)) && s.compare(i, 3, "\xef\xbf\xbd") != 0;
            if (n == 0 || i + n > s.size() || replaced) {
                n = b(i) == 0xED && b(i + 1) >= 0xA0 && b(i + 1) <= 0xBF &&
                            (b(i + 2) & 0xC0) == 0x80 ? 3 : 1;
                add_piece(i, n, QString::fromUtf8(s.data() + i, qsizetype(n)), true, true);
            } else if (s.compare(i, 2, "\r\n") == 0) {
                n = 2;
                add_piece(i, n, QStringLiteral("\n"), true, false);
            } else if (units.size() == 1 && is_break(units[0].unicode())) {
                add_piece(i, n, units, units[0] != u'\n', false);
            } else {
                add_piece(i, n, units, false, false);
            }
            i += n;
        }
    }

    // The character of `text` at `i` (a pair whole), normalized, and its length in units.
    static QString char_at(const QString& text, qsizetype i, qsizetype end) {
        if (text[i].isHighSurrogate() && i + 1 < end && text[i + 1].isLowSurrogate())
            return text.mid(i, 2);
        return normalized(text.mid(i, 1));
    }
    static QString char_before(const QString& text, qsizetype i, qsizetype begin) {
        if (text[i - 1].isLowSurrogate() && i - 2 >= begin && text[i - 2].isHighSurrogate())
            return text.mid(i - 2, 2);
        return normalized(text.mid(i - 1, 1));
    }
    static qsizetype units_of(const QString& c) { return c.size() == 2 ? 2 : 1; }

    void follow(int position, int removed, int added) {
        if (box_.signalsBlocked())
            return;
        QString old;
        for (const Cell& c : cells_)
            old += QChar(c.unit);
        const QString now = box_.document()->toRawText();
        qsizetype at = position;
        qsizetype gone = std::min<qsizetype>(removed, old.size() - at);
        qsizetype come = std::min<qsizetype>(added, now.size() - at);
        if (at < 0 || gone < 0 || come < 0 || old.size() - gone + come != now.size()) {
            for (Piece& p : pieces_)
                p.intact = false;
            failed_ = "a change report the model cannot follow";
            return;
        }
        if (at > 0 && now[at - 1].isHighSurrogate())
            --at, ++gone, ++come;
        if (at + come < now.size() && now[at + come].isLowSurrogate())
            ++gone, ++come;
        qsizetype from = at, old_to = at + gone, new_to = at + come;
        while (from < old_to && from < new_to) {
            const QString a = char_at(old, from, old_to), b = char_at(now, from, new_to);
            if (a != b)
                break;
            from += units_of(a);
        }
        while (old_to > from && new_to > from) {
            const QString a = char_before(old, old_to, from), b = char_before(now, new_to, from);
            if (a != b)
                break;
            old_to -= units_of(a);
            new_to -= units_of(b);
        }
        auto touch = [&](qsizetype i, bool only_odd) {
            if (i < 0 || i >= qsizetype(cells_.size()) || cells_[std::size_t(i)].piece < 0)
                return;
            Piece& p = pieces_[std::size_t(cells_[std::size_t(i)].piece)];
            if (!only_odd || p.odd)
                p.intact = false;
        };
        for (qsizetype i = from; i < old_to; ++i)
            touch(i, false);
        touch(from - 1, true);
        touch(old_to, true);
        std::vector<Cell> typed;
        for (qsizetype i = from; i < new_to; ++i)
            typed.push_back({now[i].unicode(), -1});
        cells_.erase(cells_.begin() + from, cells_.begin() + old_to);
        cells_.insert(cells_.begin() + from, typed.begin(), typed.end());
    }

    AddressBox& box_;
    std::string pushed_;
    std::string bom_;
    std::vector<Cell> cells_;
    std::vector<Piece> pieces_;
    const char* failed_ = nullptr;
};

// Hundreds of lines of one- to four-byte characters, no-break spaces and Shift+Return
// breaks: spans reach over many blocks and past the box's position marks.
std::string sample_text() {
    std::string s;
    for (int i = 0; i < 400; ++i) {
        s += "Line " + std::to_string(i) +
             " Stra\xc3\x9f" "e \xe2\x82\xac" "5\xc2\xa0" "ab \xf0\x9f\x98\x80" "cd";
        if (i % 7 == 3)
            s += "\xe2\x80\xa8" "after a soft break";
        s += '\n';
    }
    return s;
}

// Lines ending in CR LF, CR and every separator, with lone surrogates as the file's reader
// gives them and bytes that are not UTF-8: each shows otherwise than it is held.
std::string odd_text() {
    const std::string odd[] = {"\r\n", "\r", "\n", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xef\xb7\x90",
                               "\xef\xb7\x91", "\xed\xa0\x80", "\xed\xb0\x80", "\xff", "\xc0",
                               "\xed\xa0\x80\xed\xb0\x80"};
    std::string s;
    for (int i = 0; i < 600; ++i)
        s += "Stra\xc3\x9f" "e " + std::to_string(i) + odd[std::size_t(i) % std::size(odd)] +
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
        QTest::newRow("backspace after a pair")
            << emoji + 2 << emoji + 2 << int(Backspace) << "";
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
        Expected want(*box, pushed);
        QVERIFY2(!want.failed(), want.failed());
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(box->gathered_text(), pushed);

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
        const std::string edited = want.text();
        QVERIFY(edited != pushed);
        QCOMPARE(box->gathered_text(), edited);

        // Undoing gives back the pushed bytes; redoing, the edit again.
        while (box->document()->isUndoAvailable()) {
            QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(box->gathered_text(), want.text());
        }
        QCOMPARE(box->gathered_text(), pushed);
        while (box->document()->isRedoAvailable()) {
            QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(box->gathered_text(), want.text());
        }
        QCOMPARE(box->gathered_text(), edited);
        // An edit after the redo is followed too.
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClicks(box, "k");
        QCOMPARE(box->gathered_text(), want.text());
        QVERIFY2(!want.failed(), want.failed());
    }

    // Every way a text can hold a line break, and bytes that are not UTF-8: an edit after
    // the push must find its place in the gathered text, wherever it lands.
    void editsAfterAnOddPushGatherWhatTheBoxShows_data() {
        QTest::addColumn<std::string>("pushed");
        QTest::newRow("breaks") << std::string("A\r\nB\rC\nD\xe2\x80\xa8" "E\xe2\x80\xa9" "F"
                                               "\xef\xb7\x90G\xef\xb7\x91H\r\r\n\n\rI");
        QTest::newRow("not UTF-8") << std::string("a\xff\xfe" "b\xc0\xaf" "c\xed\xa0\x80" "d"
                                                  "\xf4\x90\x80\x80" "e\xe2\x82" "f\x80g");
        QTest::newRow("marks and noncharacters")
            << "\xef\xbb\xbf" "bom\xef\xbf\xbe\xef\xbf\xbf\xf0\x9f\x98\x80\x00z"s;
        QTest::newRow("breaks at the ends") << std::string("\r\nmid\xe2\x80\xa9");
        QTest::newRow("empty") << std::string();
    }

    void editsAfterAnOddPushGatherWhatTheBoxShows() {
        QFETCH(std::string, pushed);
        AddressBox* box = open(pushed);
        const int length = box->document()->characterCount() - 1;
        for (int at = 0; at <= length; ++at) {
            box->push_text(pushed);
            Expected want(*box, pushed);
            QVERIFY2(!want.failed(), want.failed());
            QCOMPARE(box->gathered_text(), pushed);
            QTextCursor cursor(box->document());
            cursor.setPosition(at);
            box->setTextCursor(cursor);
            QTest::keyClicks(box, "x");
            QCOMPARE(box->gathered_text(), want.text());
            QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(box->gathered_text(), pushed);
            QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(box->gathered_text(), want.text());
            QVERIFY2(!want.failed(), want.failed());
        }
    }

    // What the user did not edit comes back byte for byte, whatever the box shows for it.
    void anEditKeepsWhatItDidNotTouch_data() {
        QTest::addColumn<std::string>("pushed");
        QTest::addColumn<int>("at");
        QTest::addColumn<std::string>("gathered");
        const std::string surrogates = "A\xed\xa0\x80" "B\n\xed\xb0\x80" "C";
        const std::string breaks = "A\r\nB\rC\xe2\x80\xa8" "D\xe2\x80\xa9" "E\xef\xb7\x90"
                                   "F\xef\xb7\x91" "G";
        QTest::newRow("lone surrogates, x at the end") << surrogates << 10 << surrogates + "x";
        QTest::newRow("every break, x at the end") << breaks << 13 << breaks + "x";
        QTest::newRow("every break, x inside")
            << breaks << 4 << std::string("A\r\nB\rx") + breaks.substr(5);
        QTest::newRow("a byte-order mark, x at the start")
            << "\xef\xbb\xbf" "A\r\n"s << 0 << "\xef\xbb\xbf" "xA\r\n"s;
        QTest::newRow("x beside bytes that are not UTF-8")
            << "\xc3\r\n\xa9"s << 1 << "\xef\xbf\xbdx\r\n\xa9"s;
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
        Expected model(*box, pushed);
        QVERIFY2(!model.failed(), model.failed());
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
                cursor.setPosition(std::clamp(cursor.position() + pick(2 * reach + 1) - reach,
                                              0, length),
                                   QTextCursor::KeepAnchor);
                if (roll < 12)
                    cursor.insertText(pieces[std::size_t(pick(int(pieces.size())))]);
                else
                    cursor.removeSelectedText();
            }
            const std::string want = model.text();
            if (box->gathered_text() != want)
                QFAIL(qPrintable(QStringLiteral("step %1 (roll %2) gathered %3 bytes, shown %4")
                                     .arg(step)
                                     .arg(roll)
                                     .arg(box->gathered_text().size())
                                     .arg(want.size())));
        }
        QVERIFY2(!model.failed(), model.failed());
        // Undoing every edit gives back the pushed bytes.
        while (doc->isUndoAvailable())
            box->undo();
        QCOMPARE(box->gathered_text(), pushed);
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
