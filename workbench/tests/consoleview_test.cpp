// The console view on its own: the chunked store against the plain text it stands for, the bounded history, and
// selection and copy through mouse and keys; and one round of the console pump.
#include "ui/consoleview.h"

#include <QApplication>
#include <QClipboard>
#include <QMutex>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Shows the view in an active window with the keyboard focus on it, as a person's click would leave it.
void ShowFocused(ConsoleView &v)
{
    v.resize(600, 300);
    v.show();
    v.activateWindow();
    v.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    ASSERT_EQ(QApplication::focusWidget(), &v);
}

// Presses at the left edge of display row `row`, moves to x and releases there.
void DragRow(ConsoleView &v, int row, int x)
{
    const int spacing = QFontMetrics(v.font()).lineSpacing();
    const int y = 3 + row * spacing + spacing / 2;
    QWidget *vp = v.viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(1, y));
    QTest::mouseMove(vp, QPoint(x, y));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(x, y));
}

// The text position shown at the start of display row `row` of the viewport.
qsizetype AtRow(const ConsoleView &v, int row)
{
    const int spacing = QFontMetrics(v.font()).lineSpacing();
    return v.positionAt(QPoint(1, 3 + row * spacing + spacing / 2));
}

// Turns the wheel by `notches` (positive: away from the user, up) over the middle of the view, delivered to the
// widget under the pointer there.
void Wheel(ConsoleView &v, int notches)
{
    const QPoint local = v.viewport()->rect().center();
    const QPoint global = v.viewport()->mapToGlobal(local);
    QWidget *under = QApplication::widgetAt(global);
    ASSERT_NE(under, nullptr);
    QWheelEvent e(under->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(),
                  QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &e);
}

} // namespace

TEST(ConsoleView, LargeAppendsKeepTextAndLinesAndSelection)
{
    ConsoleView v;
    v.resize(400, 300);
    QString chunk;
    for (int i = 0; i < 20000; ++i)
        chunk += QStringLiteral("line %1\n").arg(i);
    v.appendText(chunk);
    v.appendText(QString(10000, u'x')); // one long line without an end
    v.appendText(QStringLiteral("\n尾"));
    EXPECT_EQ(v.toPlainText(), chunk + QString(10000, u'x') + QStringLiteral("\n尾"));
    EXPECT_EQ(v.lineCount(), 20000 + 3 + 1); // the long line is shown as three pieces
    EXPECT_TRUE(v.isScrolledToEnd());
    EXPECT_EQ(v.caretPosition(), v.textLength());

    v.setSelection(5, 6);
    EXPECT_EQ(v.selectedText(), "0\nline");
    v.clearFocus();
    EXPECT_EQ(v.selectedText(), "0\nline"); // the selection outlives the focus
    v.selectAll();
    EXPECT_EQ(v.selectionLength(), v.textLength());
    v.clear();
    EXPECT_EQ(v.lineCount(), 1);
    EXPECT_TRUE(v.toPlainText().isEmpty());
}

TEST(ConsoleView, MouseDragSelectsAndCtrlCCopies)
{
    ConsoleView v;
    v.resize(600, 300);
    v.show();
    v.appendText(QStringLiteral("first line\nsecond line\nthird\n"));
    v.verticalScrollBar()->setValue(0);
    const int row = QFontMetrics(v.font()).lineSpacing();
    QWidget *vp = v.viewport();
    // from the very start of the first line to the end of the second
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(1, row / 2 + 3));
    QTest::mouseMove(vp, QPoint(590, row + row / 2 + 3));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(590, row + row / 2 + 3));
    EXPECT_EQ(v.selectedText(), "first line\nsecond line");
    QTest::keyClick(&v, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first line\nsecond line");
}

TEST(ConsoleView, PiecewiseAppendsAcrossChunksHoldTheSameTextAsOneAppend)
{
    // Mixed output: short lines, a line far longer than a display line, wide characters, carriage returns; more
    // than enough for several chunks.
    QString reference;
    for (int i = 0; reference.size() < 300000; ++i) {
        reference += QStringLiteral("%1 进度 %2%\r%3\n").arg(i).arg(i % 100).arg(QString(i % 37, u'.'));
        if (i % 1000 == 999)
            reference += QString(9000, u'w') + u'\n';
    }
    ConsoleView whole, pieces;
    whole.appendText(reference);
    // cuts inside lines, at line ends and around the chunk size
    const qsizetype cuts[] = {1, 2, 7, 4095, 4096, 4097, 65535, 65536, 65537, 100003};
    for (qsizetype at = 0, k = 0; at < reference.size(); ++k) {
        const qsizetype n = std::min(cuts[k % std::size(cuts)], reference.size() - at);
        pieces.appendText(reference.mid(at, n));
        at += n;
    }
    for (ConsoleView *v : {&whole, &pieces}) {
        EXPECT_EQ(v->toPlainText(), reference);
        EXPECT_EQ(v->droppedLength(), 0);
        EXPECT_EQ(v->caretPosition(), reference.size());
    }
    EXPECT_EQ(pieces.lineCount(), whole.lineCount());
    // ranges over chunk boundaries and over the long lines
    for (qsizetype start :
         {qsizetype(0), qsizetype(65530), qsizetype(131000), qsizetype(196600), reference.size() - 9}) {
        for (ConsoleView *v : {&whole, &pieces}) {
            v->setSelection(start, 20000);
            EXPECT_EQ(v->selectedText(), reference.mid(start, 20000)) << "from " << start;
        }
    }
}

TEST(ConsoleView, HistoryLimitsDropTheOldestWholeLines)
{
    struct Case {
        const char *name;
        qsizetype maxLines, maxChars;
        QString text, kept;
    };
    const QString longLine = QString(5000, u'x'); // two display lines: 4096 + 904
    const Case cases[] = {
        {"line limit", 3, 1000, "a\nb\nc\nd\ne\n", "c\nd\ne\n"},
        {"an unfinished last line counts", 3, 1000, "a\nb\nc\nd\ne", "c\nd\ne"},
        {"exactly at the line limit", 5, 1000, "a\nb\nc\nd\ne\n", "a\nb\nc\nd\ne\n"},
        {"character limit keeps only lines that fit whole", 100, 5, "aa\nbb\ncc\n", "cc\n"},
        {"exactly at the character limit", 100, 6, "aa\nbb\ncc\n", "bb\ncc\n"},
        {"a long line counts as its display lines", 2, 100000, "a\n" + longLine + "\nz", QString(904, u'x') + "\nz"},
        {"the last line stays even over the character limit", 100, 3, "ab\nlonger", "longer"},
    };
    for (const Case &c : cases) {
        // once in one append, once in pieces of a few characters
        for (bool piecewise : {false, true}) {
            ConsoleView v;
            v.setHistoryLimits(c.maxLines, c.maxChars);
            if (piecewise)
                for (qsizetype at = 0; at < c.text.size(); at += 3)
                    v.appendText(c.text.mid(at, 3));
            else
                v.appendText(c.text);
            EXPECT_EQ(v.toPlainText(), c.kept) << c.name << (piecewise ? " (piecewise)" : "");
            EXPECT_EQ(v.droppedLength(), c.text.size() - c.kept.size()) << c.name;
            EXPECT_EQ(v.textLength(), c.kept.size()) << c.name;
            EXPECT_EQ(v.caretPosition(), c.kept.size()) << c.name;
        }
    }
}

TEST(ConsoleView, SelectionFollowsItsTextWhenTheLimitDropsLines)
{
    ConsoleView v;
    v.appendText(QStringLiteral("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\n"));
    v.setSelection(21, 5); // "l7\nl8"
    v.setHistoryLimits(5, 1000);
    EXPECT_EQ(v.toPlainText(), "l5\nl6\nl7\nl8\nl9\n");
    EXPECT_EQ(v.selectionStart(), 6);
    EXPECT_EQ(v.selectedText(), "l7\nl8");
    v.clear();
    EXPECT_EQ(v.droppedLength(), 0);
    v.appendText(QStringLiteral("again\n"));
    EXPECT_EQ(v.toPlainText(), "again\n");
}

TEST(ConsoleView, EndlessOutputKeepsTheLastLinesAndTheyCanBeSelectedAndCopied)
{
    ConsoleView v;
    ShowFocused(v);
    EXPECT_EQ(v.maxLines(), 100000);
    const int total = 250000;
    for (int i = 0; i < total;) {
        QString piece;
        for (const int end = std::min(total, i + 7919); i < end; ++i)
            piece += QStringLiteral("row %1\n").arg(i);
        v.appendText(piece);
    }
    EXPECT_EQ(v.lineCount(), 100000 + 1); // the empty line after the last line end
    EXPECT_TRUE(v.toPlainText().startsWith("row 150000\nrow 150001\n"));
    EXPECT_TRUE(v.toPlainText().endsWith("row 249999\n"));
    EXPECT_TRUE(v.isScrolledToEnd());

    // The oldest line still held is where the view starts; drag over it and copy.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(v.firstVisibleLine(), 0);
    DragRow(v, 1, 590);
    EXPECT_EQ(v.selectedText(), "row 150001");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "row 150001");
    // The end is shown again after Ctrl+End, with the newest line last.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(v.isScrolledToEnd());
}

// A line that wraps into more rows than the view holds is read to its end: the view scrolls by rows (keys, wheel),
// and at the end the rows before the last lines are the long line's last rows.
TEST(ConsoleView, ALineTallerThanTheViewScrollsByRowsToItsEnd)
{
    ConsoleView v;
    ShowFocused(v);
    const QString text = QStringLiteral("head\n") + QString(4000, u'b') + QStringLiteral("\nTAIL\n");
    v.appendText(text);
    const qsizetype longStart = 5, longEnd = 5 + 4000, tail = text.indexOf(QStringLiteral("TAIL"));
    const int rows = (v.viewport()->height() - 3) / QFontMetrics(v.font()).lineSpacing();
    ASSERT_GT(v.verticalScrollBar()->maximum(), 0);

    // At the end: the empty last line, TAIL above it, the long line's end above that.
    ASSERT_TRUE(v.isScrolledToEnd());
    EXPECT_EQ(AtRow(v, rows - 2), tail);
    const qsizetype lastRow = AtRow(v, rows - 3);
    EXPECT_GT(lastRow, longStart);
    EXPECT_LT(lastRow, longEnd);

    // One notch up moves the text three rows down, inside the long line.
    const qsizetype top = AtRow(v, 0);
    Wheel(v, 1);
    EXPECT_EQ(AtRow(v, 3), top);
    EXPECT_EQ(v.firstVisibleLine(), 1);
    EXPECT_GT(v.firstVisibleRow(), 0);

    // From the top, every Down shows the next row, through the long line to TAIL.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(AtRow(v, 0), 0);
    int steps = 0;
    while (!v.isScrolledToEnd() && steps < 1000) {
        const qsizetype second = AtRow(v, 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_EQ(AtRow(v, 0), second) << "step " << steps;
        ++steps;
    }
    EXPECT_TRUE(v.isScrolledToEnd());
    EXPECT_EQ(AtRow(v, rows - 2), tail);
    // and Page Up goes back a view's height of rows
    const qsizetype before = AtRow(v, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
    EXPECT_EQ(AtRow(v, rows), before);
}

// The rows of a long line are drawn where they are counted: the empty line after it shows nothing of it.
TEST(ConsoleView, ALongLinesRowsAreDrawnWhereTheyAreCounted)
{
    ConsoleView v;
    ShowFocused(v);
    QPalette p = v.palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::Text, Qt::white);
    v.setPalette(p);
    v.viewport()->setPalette(p);
    // a font whose line spacing is not a whole number of pixels, as the console's own often is
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(9);
    v.setFont(font);
    ASSERT_NE(QFontMetricsF(font).lineSpacing(), QFontMetrics(font).lineSpacing());
    v.appendText(QString(3000, u'W') + QStringLiteral("\n\nend"));
    // at the end: the long line's last rows, the empty line, "end"
    ASSERT_TRUE(v.isScrolledToEnd());
    const int spacing = QFontMetrics(v.font()).lineSpacing();
    const int row = (v.viewport()->height() - 3) / spacing - 2;
    ASSERT_EQ(AtRow(v, row), 3001); // the empty line
    ASSERT_LT(AtRow(v, row - 1), 3000);
    const QImage image = v.viewport()->grab().toImage();
    const int top = 3 + row * spacing, bottom = top + spacing;
    int lit = 0;
    for (int y = top + 1; y < bottom - 1 && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 128)
                ++lit;
    EXPECT_EQ(lit, 0) << "row " << row << " of the empty line shows text";
}

TEST(ConsolePump, AFailedAppendDropsItsTextAndIsReportedOnce)
{
    QMutex lock;
    QString buffer = QStringLiteral("first\n");
    QStringList shown, reports;
    bool lockedWhileReporting = false;
    auto failing = [](const QString &) { throw std::runtime_error("no room"); };
    auto showing = [&](const QString &text) { shown << text; };
    auto report = [&](const QString &message) {
        lockedWhileReporting = !lock.tryLock();
        if (!lockedWhileReporting)
            lock.unlock();
        reports << message;
    };

    PumpConsoleBuffer(buffer, lock, failing, report);
    EXPECT_EQ(reports, QStringList{"no room"});
    EXPECT_TRUE(lockedWhileReporting);
    EXPECT_TRUE(buffer.isEmpty());
    // The next rounds find nothing to show: no second report of the same failure.
    PumpConsoleBuffer(buffer, lock, failing, report);
    EXPECT_EQ(reports.size(), 1);
    // Output arriving afterwards is shown, without the lost text in front of it.
    buffer = QStringLiteral("second\n");
    PumpConsoleBuffer(buffer, lock, showing, report);
    EXPECT_EQ(shown, QStringList{"second\n"});
    EXPECT_EQ(reports.size(), 1);
    EXPECT_TRUE(buffer.isEmpty());
}
