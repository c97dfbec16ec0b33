// The mirroring controls of the main window (offscreen): the two files loaded into the argument box and the
// preset list, the preset list's check marks, and the three mirroring starts against a recording stand-in for the
// mirroring program in the program folder.
#include "domain/mirroring.h"
#include "mainwin.h"
#include "platform/process.h"
#include "recording_dialogs.h"
#include "shell/cliboxhelperclass.h"
#include "test_files.h"
#include "wait_until.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// Stands in for the mirroring program: each run writes its arguments and whether its standard input is still
// open into a file of its own, fills both output pipes well past their size, then ends.
const QByteArray kStubProgram = R"(#!/bin/sh
out="$(dirname "$0")/run-$$"
{ for a in "$@"; do printf '%s\n' "$a"; done
  if timeout 0.3 cat >/dev/null; then echo '#stdin-closed'; else echo '#stdin-open'; fi
} > "$out.tmp"
head -c 300000 /dev/zero
head -c 300000 /dev/zero >&2
mv "$out.tmp" "$out.log"
)";

// Serves the window's events for ms, for what must not happen in that time.
void settle(int ms)
{
    (void)WaitUntil([] { return false; }, ms);
}

class MirroringWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program_.isValid());
        platform::SetProgramFolder(program_.path());
        window_ = std::make_unique<MainWin>();
    }
    void TearDown() override
    {
        window_.reset();
        CliboxHelperClass::SetCurrentDevice(QString());
        platform::SetProgramFolder(QString());
    }

    void InstallStub() { WriteFile(program_.filePath("zqscrcpy"), kStubProgram, true); }

    // The argument lists of the finished runs of the stand-in (standard input state as the last element).
    QList<QStringList> Runs() const
    {
        QList<QStringList> runs;
        for (const QString &name : QDir(program_.path()).entryList({"run-*.log"}, QDir::Files)) {
            QFile f(program_.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                runs << QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        }
        return runs;
    }

    QList<RecordingDialogs::Call> EndMessages() const
    {
        QList<RecordingDialogs::Call> out;
        for (const auto &m : dialogs_.Messages())
            if (m.text == QStringLiteral("结束投屏"))
                out << m;
        return out;
    }

    void LoadPresets(const QByteArray &json)
    {
        WriteFile(program_.filePath("scrcpy_list.json"), json);
        window_->tabPage6->LoadScrcpyListFromJson();
    }

    void DoubleClickRow(int row)
    {
        QTreeWidget *list = window_->tabPage6->listViewScrcpy;
        QTreeWidgetItem *item = list->topLevelItem(row);
        list->setCurrentItem(item);
        emit list->doubleClicked(list->indexFromItem(item, 1));
    }

    QTemporaryDir program_;
    RecordingDialogs dialogs_;
    std::unique_ptr<MainWin> window_;
};

TEST_F(MirroringWindow, ArgumentFileLoading)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> file; // none: no file
        QString message;                // empty: none
        QStringList entries;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "未找到 scrcpy_args.json 文件", {}},
        {"a folder of that name", QByteArray("folder"), "未找到 scrcpy_args.json 文件", {}},
        {"only brackets", QByteArray("[]"), "scrcpy_args.json 内容为空或格式错误", {}},
        {"only empty strings", QByteArray(R"(["", "  "])"), "scrcpy_args.json 内容为空或格式错误", {}},
        {"no closing bracket", QByteArray(R"(["-m 1024")"), "scrcpy_args.json 内容为空或格式错误", {}},
        {"well formed, with a byte-order mark",
         QByteArray("\xEF\xBB\xBF[\"-m 1024\", \"--crop 1:2:0,0\"]"),
         {},
         {"-m 1024", "--crop 1:2:0", "0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = dialogs_.Messages().size();
        // The tab alone: loading needs no window.
        WorkerSet workers({});
        MirrorTab tab(workers);
        QFile::remove(program_.filePath("scrcpy_args.json"));
        QDir(program_.filePath("scrcpy_args.json")).removeRecursively();
        if (c.file == "folder")
            QDir(program_.path()).mkdir("scrcpy_args.json");
        else if (c.file)
            WriteFile(program_.filePath("scrcpy_args.json"), *c.file);
        tab.ScrcpyArgsRefresh();
        const auto messages = dialogs_.Messages().mid(before);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty());
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0].text, c.message);
            EXPECT_EQ(messages[0].caption, QStringLiteral("错误"));
            EXPECT_EQ(messages[0].icon, MsgIcon::Error);
        }
        QStringList entries;
        for (int i = 0; i < tab.comboBoxScrcpyArgs->count(); ++i)
            entries << tab.comboBoxScrcpyArgs->itemText(i);
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(tab.comboBoxScrcpyArgs->currentIndex(), c.entries.isEmpty() ? -1 : 0);
    }
}

// A file that exists but cannot be read is reported by each loader with the reason; nothing is filled.
TEST_F(MirroringWindow, UnreadableFilesAreReported)
{
    // Reading /proc/self/mem from its start fails: a regular file whose read gives an I/O error.
    ASSERT_TRUE(QFile::link("/proc/self/mem", program_.filePath("scrcpy_args.json")));
    ASSERT_TRUE(QFile::link("/proc/self/mem", program_.filePath("scrcpy_list.json")));
    window_->tabPage6->ScrcpyArgsRefresh();
    window_->tabPage6->LoadScrcpyListFromJson();
    const auto messages = dialogs_.Messages();
    ASSERT_EQ(messages.size(), 2);
    const QString prefixes[] = {QStringLiteral("加载 scrcpy 参数时发生未知错误: "),
                                QStringLiteral("加载 scrcpy ListView 数据时发生未知错误: ")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(messages[i].text.startsWith(prefixes[i])) << messages[i].text.toStdString();
        EXPECT_GT(messages[i].text.size(), prefixes[i].size());
        EXPECT_EQ(messages[i].caption, QStringLiteral("错误"));
        EXPECT_EQ(messages[i].icon, MsgIcon::Error);
    }
    EXPECT_EQ(window_->tabPage6->comboBoxScrcpyArgs->count(), 0);
    EXPECT_EQ(window_->tabPage6->listViewScrcpy->columnCount(), 1);
}

TEST_F(MirroringWindow, PresetListFilling)
{
    // A missing file: no message, the list keeps its bare state and double-clicks do nothing.
    window_->tabPage6->LoadScrcpyListFromJson();
    EXPECT_TRUE(dialogs_.Messages().isEmpty());
    EXPECT_EQ(window_->tabPage6->listViewScrcpy->topLevelItemCount(), 0);
    EXPECT_EQ(window_->tabPage6->listViewScrcpy->columnCount(), 1);
    EXPECT_TRUE(window_->tabPage6->listViewScrcpy->isHeaderHidden());

    // A file without any preset changes nothing either.
    LoadPresets("[ ]");
    EXPECT_EQ(window_->tabPage6->listViewScrcpy->columnCount(), 1);

    LoadPresets(R"([{"name": "高清", "command": "-m 1920", "description": "1080p", "isenabled": true},
                    {"command": "-S", "isenabled": false},
                    {"name": "空", "command": ""}])");
    // Loaded twice: the double-click handler must still be attached only once.
    window_->tabPage6->LoadScrcpyListFromJson();
    EXPECT_TRUE(dialogs_.Messages().isEmpty());
    QTreeWidget *list = window_->tabPage6->listViewScrcpy;
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_FALSE(list->isHeaderHidden());
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("名称"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("命令参数"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("描述"));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const QStringList cells[] = {{"高清", "-m 1920", "1080p"}, {"", "-S", ""}, {"空", "", ""}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        QTreeWidgetItem *item = list->topLevelItem(row);
        EXPECT_EQ((QStringList{item->text(0), item->text(1), item->text(2)}), cells[row]);
        // Every row starts unchecked, whatever "isenabled" holds.
        EXPECT_EQ(item->checkState(0), Qt::Unchecked);
        EXPECT_TRUE(item->flags() & Qt::ItemIsUserCheckable);
    }

    // A double-click flips the check mark of a row with a command, each time; a row without one stays.
    DoubleClickRow(0);
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    DoubleClickRow(0);
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
    DoubleClickRow(2);
    EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Unchecked);

    list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    const QList<ScrcpyCommandItem> checked = window_->tabPage6->GetCheckedScrcpyItems();
    ASSERT_EQ(checked.size(), 2);
    EXPECT_EQ(checked[0].Command, QStringLiteral("-S"));
    EXPECT_EQ(checked[1].Name, QStringLiteral("空"));
    EXPECT_TRUE(dialogs_.Messages().isEmpty());
}

// Each way to mirror refuses to run without a selected device, and the two others without their arguments.
TEST_F(MirroringWindow, RefusalsStartNothing)
{
    InstallStub();
    LoadPresets(R"([{"name": "a", "command": "-a"}])");
    struct Case {
        const char *name;
        QString serial;
        std::function<void(MainWin &)> prepare;
        const char *button; // object name
        QString text;
        QString caption;
        MsgIcon icon;
    };
    const Case cases[] = {
        {"plain, no device", "", {}, "buttonScrcpy", "未选择任何设备", "错误", MsgIcon::Error},
        {"argument set, no device", "", [](MainWin &w) { w.tabPage6->UpdateComboBox({"-m 1"}); }, "btn_scrcpyargs",
         "未选择任何设备", "错误", MsgIcon::Error},
        {"argument set, no entries", "dev", [](MainWin &w) { w.tabPage6->comboBoxScrcpyArgs->clear(); },
         "btn_scrcpyargs", "未选择任何参数", "错误", MsgIcon::Error},
        {"argument set, typed text is no entry", "dev",
         [](MainWin &w) {
             w.tabPage6->UpdateComboBox({"-m 1"});
             w.tabPage6->comboBoxScrcpyArgs->lineEdit()->setText("--typed");
         },
         "btn_scrcpyargs", "未选择任何参数", "错误", MsgIcon::Error},
        {"presets, no device", "",
         [](MainWin &w) { w.tabPage6->listViewScrcpy->topLevelItem(0)->setCheckState(0, Qt::Checked); },
         "buttonScrcpyNew", "未选择任何设备", "错误", MsgIcon::Error},
        {"presets, none checked", "dev",
         [](MainWin &w) { w.tabPage6->listViewScrcpy->topLevelItem(0)->setCheckState(0, Qt::Unchecked); },
         "buttonScrcpyNew", "请至少选择一个scrcpy参数", "提示", MsgIcon::Information},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = dialogs_.Messages().size();
        CliboxHelperClass::SetCurrentDevice(c.serial);
        if (c.prepare)
            c.prepare(*window_);
        window_->findChild<QPushButton *>(c.button)->click();
        const auto messages = dialogs_.Messages().mid(before);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].caption, c.caption);
        EXPECT_EQ(messages[0].icon, c.icon);
    }
    settle(500);
    EXPECT_TRUE(Runs().isEmpty());
    EXPECT_TRUE(EndMessages().isEmpty());
}

TEST_F(MirroringWindow, EachWayStartsTheProgramWithArgv)
{
    InstallStub();
    LoadPresets(R"([{"name": "高清", "command": " -m 1920 "}, {"name": "关屏", "command": "-S"},
                    {"name": "标题", "command": "--window-title \"My TV\" -S"}])");
    struct Case {
        const char *name;
        QString serial;
        std::function<void(MainWin &)> click;
        QStringList argv;
    };
    const Case cases[] = {
        {"plain",
         "192.168.1.20:5555",
         [](MainWin &w) { w.tabPage1->buttonScrcpy->click(); },
         {"-s", "192.168.1.20:5555"}},
        // A serial that a shell or a command line would have split stays one argument.
        {"plain, serial with shell characters",
         "a b;$(touch x)",
         [](MainWin &w) { w.tabPage1->buttonScrcpy->click(); },
         {"-s", "a b;$(touch x)"}},
        {"argument set selected at load",
         "dev1",
         [this](MainWin &w) {
             WriteFile(program_.filePath("scrcpy_args.json"), R"(["--max-fps 30 -b 8M", "-S"])");
             w.tabPage6->ScrcpyArgsRefresh();
             w.tabPage6->btn_scrcpyargs->click();
         },
         {"-s", "dev1", "--max-fps", "30", "-b", "8M"}},
        {"checked presets joined",
         "dev2",
         [](MainWin &w) {
             w.tabPage6->listViewScrcpy->topLevelItem(0)->setCheckState(0, Qt::Checked);
             w.tabPage6->listViewScrcpy->topLevelItem(2)->setCheckState(0, Qt::Checked);
             w.tabPage6->buttonScrcpyNew->click();
         },
         // The reader keeps the escapes, and the command line reads a backslash before a quote as a quote.
         {"-s", "dev2", "-m", "1920", "--window-title", "\"My", "TV\"", "-S"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : QDir(program_.path()).entryList({"run-*"}, QDir::Files))
            QFile::remove(program_.filePath(name));
        const qsizetype ends = EndMessages().size();
        CliboxHelperClass::SetCurrentDevice(c.serial);
        dialogs_.QueueMessageResult(MsgResult::Yes); // the confirmation of the joined mirroring
        c.click(*window_);
        ASSERT_TRUE(WaitUntil([&] { return EndMessages().size() > ends; }));
        const QList<QStringList> runs = Runs();
        ASSERT_EQ(runs.size(), 1);
        // Its standard input is /dev/null, like its output: nothing of it is tied to the workbench's pipes.
        EXPECT_EQ(runs[0], c.argv + QStringList{"#stdin-closed"});
        const auto end = EndMessages().last();
        EXPECT_EQ(end.caption, QStringLiteral("提示"));
        EXPECT_EQ(end.icon, MsgIcon::Information);
        EXPECT_EQ(end.buttons, MsgButtons::OK);
        EXPECT_TRUE(end.onUiThread);
    }
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("x")));
    EXPECT_FALSE(QFile::exists(program_.filePath("x")));
    for (const auto &m : dialogs_.Messages())
        EXPECT_TRUE(m.text == QStringLiteral("结束投屏") || m.caption == QStringLiteral("确认执行"))
            << m.text.toStdString();
}

TEST_F(MirroringWindow, JoinedMirroringAsksFirst)
{
    InstallStub();
    LoadPresets(
        R"([{"name": "空一", "command": ""}, {"name": "空二", "command": ""}, {"name": "b", "command": "-b"}])");
    CliboxHelperClass::SetCurrentDevice("dev");
    window_->tabPage6->listViewScrcpy->topLevelItem(0)->setCheckState(0, Qt::Checked);
    window_->tabPage6->listViewScrcpy->topLevelItem(1)->setCheckState(0, Qt::Checked);

    // No: nothing starts.
    dialogs_.QueueMessageResult(MsgResult::No);
    window_->tabPage6->buttonScrcpyNew->click();
    ASSERT_EQ(dialogs_.Messages().size(), 1);
    const auto ask = dialogs_.Messages()[0];
    EXPECT_EQ(ask.text,
              QStringLiteral("确定要使用以下参数执行scrcpy吗？\n\n选中的参数：\n• 空一\n• 空二\n\n合并后的命令：\n"));
    EXPECT_EQ(ask.caption, QStringLiteral("确认执行"));
    EXPECT_EQ(ask.buttons, MsgButtons::YesNo);
    EXPECT_EQ(ask.icon, MsgIcon::Question);
    settle(500);
    EXPECT_TRUE(Runs().isEmpty());

    // Yes with only empty commands: the program gets the serial alone.
    dialogs_.QueueMessageResult(MsgResult::Yes);
    window_->tabPage6->buttonScrcpyNew->click();
    ASSERT_TRUE(WaitUntil([&] { return EndMessages().size() == 1; }));
    EXPECT_EQ(Runs(), (QList<QStringList>{{"-s", "dev", "#stdin-closed"}}));
}

// Several runs at once are independent: each ends with its own message.
TEST_F(MirroringWindow, RunsAreIndependent)
{
    InstallStub();
    CliboxHelperClass::SetCurrentDevice("dev");
    for (int i = 0; i < 3; ++i)
        window_->tabPage1->buttonScrcpy->click();
    ASSERT_TRUE(WaitUntil([&] { return EndMessages().size() == 3; }));
    EXPECT_EQ(Runs().size(), 3);
    settle(300);
    EXPECT_EQ(dialogs_.Messages().size(), 3);
}

TEST_F(MirroringWindow, MissingProgramIsReportedFromTheWorker)
{
    struct Case {
        const char *name;
        QByteArray program; // empty: none in the program folder
    };
    // A file that is not executable is skipped by the search; one that cannot be executed fails at the start.
    const Case cases[] = {{"missing", {}},
                          {"not a program", "\x7f"
                                            "ELF broken"}};
    const QByteArray savedPath = qgetenv("PATH");
    QTemporaryDir emptyPath;
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = dialogs_.Messages().size();
        QFile::remove(program_.filePath("zqscrcpy"));
        if (!c.program.isEmpty())
            WriteFile(program_.filePath("zqscrcpy"), c.program, true);
        CliboxHelperClass::SetCurrentDevice("dev");
        window_->tabPage1->buttonScrcpy->click();
        ASSERT_TRUE(dialogs_.WaitForCalls(before + 1));
        settle(300);
        const auto messages = dialogs_.Messages().mid(before);
        ASSERT_EQ(messages.size(), 1) << "no end message may follow a failed start";
        EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("启动scrcpy时发生错误: ")))
            << messages[0].text.toStdString();
        EXPECT_GT(messages[0].text.size(), QStringLiteral("启动scrcpy时发生错误: ").size());
        EXPECT_EQ(messages[0].caption, QStringLiteral("错误"));
        EXPECT_EQ(messages[0].icon, MsgIcon::Error);
        EXPECT_FALSE(messages[0].onUiThread);
        EXPECT_FALSE(messages[0].hadOwner);
    }
    qputenv("PATH", savedPath);
}

} // namespace
