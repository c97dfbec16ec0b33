// Filling the text viewer with a long text (the 16 MiB the captured runs keep at most): the text goes in piece by
// piece from the event loop, so the window keeps serving its events meanwhile, and arrives whole.
#include "viewer_test_support.h"

#include "build_prop_text.h"
#include "ui/viewer.h"
#include "wait_until.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// n characters of short lines of c.
QString Lines(qsizetype n, QChar c)
{
    QString text;
    text.reserve(n);
    while (text.size() < n)
        text += (text.size() % 80 == 79) ? QChar(u'\n') : c;
    return text;
}

class ViewerFill : public StubAdbWindow {};

} // namespace

// Through the window's ToViewer, as every viewer button fills it: a 10 ms timer keeps ticking while the text goes
// in, and the viewer ends with the whole text, the caret at the start and its editing (undo included) working.
TEST_F(ViewerFill, SixteenMebibytesGoInWhileTheWindowServesItsEvents)
{
    const QString text = BuildProp(16 * 1024 * 1024);
    int ticks = 0, ticksWhileFilling = 0;
    Viewer *viewer = nullptr;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (viewer && viewer->Filling())
            ++ticksWhileFilling;
    });
    timer.start(10);
    viewer = win_->ToViewer(text, QStringLiteral("系统信息"), 850, 606, Qt::WindowNoState);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->Filling()) << "the whole text went in at once";
    ASSERT_TRUE(WaitUntil([&] { return !viewer->Filling(); }, 120000));
    timer.stop();
    // One piece per turn of the event loop: the timer was served between the pieces, not only after the last.
    EXPECT_GE(ticksWhileFilling, 2) << ticks << " ticks in all";

    EXPECT_EQ(viewer->txt_output->toPlainText(), text);
    EXPECT_EQ(viewer->txt_output->textCursor().position(), 0);
    viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    viewer->txt_output->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), viewer->txt_output);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    EXPECT_TRUE(viewer->txt_output->toPlainText().startsWith(QStringLiteral("xro.vendor")));
    viewer->txt_output->undo();
    EXPECT_TRUE(viewer->txt_output->toPlainText().startsWith(QStringLiteral("ro.vendor")));
    EXPECT_FALSE(viewer->txt_output->document()->isUndoAvailable()) << "the fill itself is no edit to undo";
    delete viewer;
}

TEST_F(ViewerFill, PiecesKeepCharactersWholeAndALaterTextOrTheCloseStopsAFill)
{
    // A surrogate pair across the place where the first piece ends, and one at the very end.
    const QString text = Lines(Viewer::kPieceChars - 1, u'a') + QStringLiteral("\U0001F41E")
                         + Lines(Viewer::kPieceChars, u'b') + QStringLiteral("\U0001F41E");
    ASSERT_TRUE(text.at(Viewer::kPieceChars - 1).isHighSurrogate());
    auto *viewer = new Viewer;
    viewer->show();
    viewer->SetText(text);
    ASSERT_TRUE(WaitUntil([&] { return !viewer->Filling(); }));
    EXPECT_EQ(viewer->txt_output->toPlainText(), text);

    // A second text while the first is still going in: only the second is shown.
    viewer->SetText(text);
    EXPECT_TRUE(viewer->Filling());
    viewer->SetText(QStringLiteral("short"));
    EXPECT_FALSE(viewer->Filling());
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer->txt_output->toPlainText(), QStringLiteral("short"));

    // Closed in the middle of a fill: the pieces still to come go with the window.
    viewer->SetText(text);
    ASSERT_TRUE(viewer->Filling());
    QPointer<Viewer> gone(viewer);
    viewer->close(); // deletes itself
    ASSERT_TRUE(WaitUntil([&] { return gone.isNull(); }));
    QCoreApplication::processEvents();
}
