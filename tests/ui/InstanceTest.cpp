/*
 * Tests how one running program takes messages from another over a Unix domain socket, and what
 * the messages do to its windows. Most tests run the server on the test's own thread, so a client
 * must send from a second thread or process while this thread keeps its event loop turning. Two
 * tests skip the window or the loop in part: one starts the real GUI binary several times, another
 * calls the message handler directly. The socket path is shared by the tests, so each one has to
 * leave it free for the next.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QComboBox>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <future>

#include "UiTestSupport.h"
#include "forms/DemoMode.h"
#include "forms/TreeViewData.h"
#include "platform/InstanceChannel.h"
#include "ui/qt/InstanceRequests.h"
#include "ui/qt/InstanceServer.h"

using namespace ostra;
using namespace ostra::uitest;

namespace {

// qFatal ends the test process, so callers can rely on a path that is not empty.
std::string SocketPath() {
    std::string error;
    const std::string path = InstanceSocketPath(error);
    if (path.empty()) {
        qFatal("no socket path: %s", error.c_str());
    }
    return path;
}

// Sends from another thread, as another program would, while this one goes on serving.
std::future<SendResult> SendFromOutside(std::vector<uint8_t> message) {
    // A future from std::async with the async policy waits in its destructor until the thread is
    // done. The tests therefore poll with Ready first: this thread must be free to serve the
    // request before it blocks on the result.
    return std::async(std::launch::async,
                      [message] { return SendInstanceMessage(SocketPath(), message, 10000); });
}

bool Ready(const std::future<SendResult>& pending) {
    // A wait of zero seconds just asks and returns at once, which lets QTRY_VERIFY run the event
    // loop between two looks.
    return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A socket file that nobody listens at any more, as a killed program leaves it.
void LeaveStaleSocket(const std::string& path) {
    // No listen() follows the bind, so a client finds the file but its connection is refused, just
    // as with a dead program.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and one byte is held back, so the path stays terminated even when
    // it has to be cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing the descriptor does not remove the file that bind() created; that takes an explicit
    // unlink.
    close(fd);
}

// Gives 0 when nothing is selected or the selected node carries no item data, such as a group, so
// tests can compare plain numbers.
int SelectedItem(Program& program) {
    const auto data =
        forms::NodeData(program.Forms->MainForm().Tree(),
                        program.Main().SelectedNode(forms::MainFormControls::TreeView));
    return data ? data->ItemNumber : 0;
}

// The real program, offscreen, with this test's private folders.
class GuiProcess {
  public:
    GuiProcess() {
        process_.setProgram(OSTRA_GUI_PATH);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        // Starts from a copy of this process's environment, so folders redirected there also apply
        // to the child; an empty one would lose them.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(environment);
        process_.start();
    }
    ~GuiProcess() {
        // A test may have killed the process already, so this acts on a live one alone. Waiting
        // after the kill makes sure the process is gone before its QProcess object is destroyed.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    QProcess& Process() { return process_; }

  private:
    QProcess process_;
};

// Only for a program in another process: this one's own server cannot answer while it waits.
bool AnswersAtSocket() {
    // A kind that the program ignores: it answers and does nothing else.
    const SendResult result = SendInstanceMessage(SocketPath(), 99, "", 2000);
    // Without a listener the status differs and this gives false, which lets callers poll it while
    // a program is still starting.
    return result.Status == SendStatus::kAnswered && result.Answer == 1;
}

}  // namespace

class InstanceTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this after each test and each data row. Objects local to the test are gone by
    // then, and a missing file merely makes remove return false.
    void cleanup() { QFile::remove(QString::fromStdString(SocketPath())); }

    // Qt Test pairs this slot with the one of the same name without _data, so the two must be
    // renamed together.
    void ostra_cli_select_selects_the_item_of_the_code_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("item");
        QTest::newRow("application and bootloader pattern") << "K71xV" << 1;
        QTest::newRow("exact pattern") << "RT2-V" << 3;
        QTest::newRow("too short") << "RT2-" << 8;  // nothing matches: the selection stays
    }
    void ostra_cli_select_selects_the_item_of_the_code() {
        QFETCH(QString, code);
        QFETCH(int, item);
        const CatalogCopy catalog(DemoFolder());
        // The start code preselects item 8, so the row whose code matches nothing can tell a kept
        // selection from a cleared one, which would read 0.
        Program program(catalog.Path(), "DSP-V");
        program.ShowMain();
        QCOMPARE(SelectedItem(program), 8);
        ui::InstanceServer server;
        QString error;
        // The server must listen before the command line tool starts, or the tool would find
        // nobody to talk to.
        QVERIFY2(server.Listen(QString::fromStdString(SocketPath()), error), qPrintable(error));
        ui::ConnectInstanceRequests(server, *program.Forms);

        QProcess cli;
        cli.start(OSTRA_CLI_PATH, {"select", code});
        // Polls instead of calling waitForFinished, which would block this thread and with it the
        // server that the tool is waiting for.
        QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 20000);
        QCOMPARE(cli.exitCode(), 0);
        // The answer is 1 in every row, also for "RT2-", which selects nothing: it reports that
        // the message was taken, not that an item matched.
        QCOMPARE(cli.readAllStandardOutput(), QByteArray("1\n"));
        QCOMPARE(SelectedItem(program), item);
        QTRY_VERIFY(
            MemoLines(program.Main().ControlAs<QPlainTextEdit>(forms::MainFormControls::Memo))
                .value(0)
                .startsWith("Application"));
    }

    void other_kinds_are_answered_and_ignored() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.ShowMain();
        ui::InstanceServer server;
        QString error;
        QVERIFY(server.Listen(QString::fromStdString(SocketPath()), error));
        ui::ConnectInstanceRequests(server, *program.Forms);

        std::vector<uint8_t> message = EncodeVersionCode("K71xV");
        // Changes the kind and leaves the code intact. K71xV would select item 1, so a selection
        // still at 0 shows that the kind was looked at.
        message[0] = 7;
        auto pending = SendFromOutside(message);
        QTRY_VERIFY(Ready(pending));
        const SendResult result = pending.get();
        QCOMPARE(result.Status, SendStatus::kAnswered);
        QCOMPARE(result.Answer, 1);
        QCOMPARE(SelectedItem(program), 0);

        // The same code with its proper kind now selects item 1, which rules out that the first
        // message failed for another reason.
        auto second = SendFromOutside(EncodeVersionCode("K71xV"));
        QTRY_VERIFY(Ready(second));
        QCOMPARE(second.get().Answer, 1);
        QCOMPARE(SelectedItem(program), 1);
    }

    void a_message_larger_than_any_code_is_dropped_unanswered() {
        ui::InstanceServer server;
        QString error;
        QVERIFY(server.Listen(QString::fromStdString(SocketPath()), error));
        std::vector<uint8_t> message = EncodeInstanceMessage(0, "");
        // Just the announced size grows; the message still carries no text, so the server has to
        // judge it by the count.
        message[5] = 0x7F;  // a count far beyond the limit
        auto pending = SendFromOutside(message);
        QTRY_VERIFY(Ready(pending));
        QCOMPARE(pending.get().Status, SendStatus::kNoAnswer);
        // The server goes on serving.
        auto next = SendFromOutside(EncodeInstanceMessage(99, ""));
        QTRY_VERIFY(Ready(next));
        QCOMPARE(next.get().Status, SendStatus::kAnswered);
    }

    void the_socket_serves_only_its_user_and_replaces_a_stale_one() {
        const std::string path = SocketPath();
        LeaveStaleSocket(path);
        // The file exists, yet the result must be the one for no running program, since a start
        // decides by it whether to go on alone.
        QCOMPARE(SendInstanceMessage(path, 99, "", 1000).Status, SendStatus::kNoInstance);
        ui::InstanceServer server;
        QString error;
        // A plain bind to an existing path fails with "address in use", so Listen has to clear the
        // stale file away first.
        QVERIFY2(server.Listen(QString::fromStdString(path), error), qPrintable(error));
        struct stat info {};
        QCOMPARE(stat(path.c_str(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_uid, getuid());
        // The mask 077 keeps the permission bits of group and others: mode 0600 gives 0, while
        // 0755 would give 055.
        QCOMPARE(info.st_mode & 077, 0u);
        auto pending = SendFromOutside(EncodeInstanceMessage(99, ""));
        QTRY_VERIFY(Ready(pending));
        QCOMPARE(pending.get().Status, SendStatus::kAnswered);
    }

    void a_second_start_hands_over_and_a_crashed_one_does_not_block_the_next() {
        GuiProcess first;
        // The blocking send is fine here because the server lives in the other process; repeating
        // it covers the start-up time.
        QTRY_VERIFY_WITH_TIMEOUT(AnswersAtSocket(), 20000);

        QProcess second;
        second.start(OSTRA_GUI_PATH);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        // Handing over to the running program counts as success, so the second start ends with
        // code 0 and the first keeps running.
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.Process().state(), QProcess::Running);

        first.Process().kill();  // a crash: the socket file stays behind
        QVERIFY(first.Process().waitForFinished());
        // Checks the premise of the next step: without the leftover file, the third start would
        // not have to replace anything.
        QVERIFY(QFileInfo::exists(QString::fromStdString(SocketPath())));
        QVERIFY(!AnswersAtSocket());

        GuiProcess third;
        QTRY_VERIFY_WITH_TIMEOUT(AnswersAtSocket(), 20000);
        QCOMPARE(third.Process().state(), QProcess::Running);
    }

    void a_later_start_brings_the_window_in_use_to_the_front() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.Warning().show();
        QWidget other;
        other.show();
        other.activateWindow();
        // Waits until the other window really is active; otherwise the check after the message
        // could pass without the message doing anything.
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        ui::HandleInstanceMessage(*program.Forms, kBringToFrontMessage, "");
        QTRY_COMPARE(QApplication::activeWindow(), &program.Warning());

        program.Warning().showMinimized();
        other.activateWindow();
        ui::HandleInstanceMessage(*program.Forms, kBringToFrontMessage, "");
        // Bringing to the front does not restore a window: one that was minimised stays minimised.
        QVERIFY(program.Warning().isMinimized());
    }

    void only_the_demo_offers_the_simulated_port_and_it_keeps_the_users_port() {
        const auto isSimulator = [](const SerialPortInfo& port) { return port.Name == "SIM"; };
        const std::vector<SerialPortInfo> normal = forms::PortListFor(false)();
        QCOMPARE(std::count_if(normal.begin(), normal.end(), isSimulator), 0);
        const std::vector<SerialPortInfo> demo = forms::PortListFor(true)();
        QCOMPARE(demo.back().Name, std::string("SIM"));
        // The demo list is the normal one plus a single entry at its end, so the real ports keep
        // their positions.
        QCOMPARE(demo.size(), normal.size() + 1);

        // Stands for the port the user chose in normal use; the demo run below must leave this
        // value alone.
        QSettings("BRELO", "KD-Programmer").setValue("ComPort", "ttyUSB3");
        const CatalogCopy catalog(DemoFolder());
        {
            Program program(catalog.Path(), {}, {}, /*demo=*/true);
            program.ShowMain();
            auto* box = program.Main().ControlAs<QComboBox>(forms::MainFormControls::PortBox);
            QCOMPARE(box->currentText(), QString("SIM"));
            QCOMPARE(box->currentIndex(), box->count() - 1);
            // Closing the main window is the moment at which a normal run stores its port, so this
            // is where SIM could overwrite the user's choice.
            program.Main().close();
        }
        QCOMPARE(QSettings("BRELO", "KD-Programmer").value("ComPort").toString(),
                 QString("ttyUSB3"));
    }
};

OSTRA_UI_TEST_MAIN(InstanceTest)
#include "InstanceTest.moc"
