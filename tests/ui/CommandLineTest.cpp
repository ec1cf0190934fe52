// The real program started from a terminal: help, version, a wrong option, no display, and
// the caption that names the catalog shown.
#include <QProcess>

#include "UiTestSupport.h"
#include "forms/CatalogCaption.h"

using namespace ostra;
using namespace ostra::uitest;

namespace {

struct Finished {
    // -1 stands for a run that crashed or was killed at the time limit, so a test comparing with
    // 0, 1 or 2 fails on it.
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// kOffscreen lets Qt draw without a screen, kNone leaves it no display variable, and kUnreachable
// names a display that is not expected to answer.
enum class DisplayKind { kOffscreen, kNone, kUnreachable };

// The real program, run to its end with the arguments.
Finished RunGui(const QStringList& arguments, DisplayKind display = DisplayKind::kOffscreen) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The three variables go first, so that the display or platform of the session running the
    // tests cannot reach the program. Each kind then adds what it needs; kNone adds nothing.
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    if (display == DisplayKind::kOffscreen) {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    } else if (display == DisplayKind::kUnreachable) {
        environment.insert("DISPLAY", ":9876");
    }
    process.setProcessEnvironment(environment);
    process.start(OSTRA_GUI_PATH, arguments);
    // A program that hangs is ended after 20 seconds. The second wait lets the kill take effect,
    // so that the exit status and the output read below are final.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void help_is_printed_without_starting_the_windows() {
        // Run without a display, so the test also fails if the program needs one before it
        // answers.
        const Finished run = RunGui({"--help"}, DisplayKind::kNone);
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.startsWith("Usage: ostra [--catalog FILE] [VERSION-CODE]\n"),
                 qPrintable(run.Out));
        QVERIFY2(run.Out.contains("--version"), qPrintable(run.Out));
    }

    void version_prints_the_captions_version_without_a_display() {
        const Finished run = RunGui({"--version"}, DisplayKind::kNone);
        QCOMPARE(run.ExitCode, 0);
        const QString caption = OSTRA_EXPECTED_CAPTION;
        // "Version " has 8 characters, so a caption ending in "Version 1.2" leaves "1.2", which
        // must be the whole output with its line end.
        QCOMPARE(run.Out, caption.mid(caption.indexOf("Version ") + 8) + "\n");
    }

    void a_wrong_option_is_a_usage_error() {
        const Finished run = RunGui({"--catalgo", "x.INI"});
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.Err.contains("unknown option --catalgo"), qPrintable(run.Err));
        QCOMPARE(run.Out, QString());
    }

    void without_a_display_it_says_so_and_points_to_ostra_cli_data() {
        QTest::addColumn<int>("display");
        QTest::newRow("none set") << int(DisplayKind::kNone);
        QTest::newRow("one that does not answer") << int(DisplayKind::kUnreachable);
    }
    void without_a_display_it_says_so_and_points_to_ostra_cli() {
        QFETCH(int, display);
        const Finished run = RunGui({}, static_cast<DisplayKind>(display));
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains("no display") && run.Err.contains("ostra-cli"),
                 qPrintable(run.Err));
        // The word comes from Qt's own message about a platform plugin that cannot be started; its
        // absence shows that the program gave its own answer instead.
        QVERIFY2(!run.Err.contains("Reinstalling"), qPrintable(run.Err));
    }

    void the_caption_names_a_catalog_that_is_not_beside_the_program_data() {
        QTest::addColumn<int>("source");
        // %1 stands for the catalog's path, which is known only once the test has made its copy.
        QTest::addColumn<QString>("caption");
        using catalog::CatalogSource;
        QTest::newRow("beside the program")
            << int(CatalogSource::kBesideProgram) << QString("BRELO Ostra");
        QTest::newRow("named") << int(CatalogSource::kNamed)
                               << QString("BRELO Ostra \u2014 catalog %1");
        QTest::newRow("the installed demo")
            << int(CatalogSource::kInstalledDemo) << QString("BRELO Ostra \u2014 demo catalog %1");
    }
    void the_caption_names_a_catalog_that_is_not_beside_the_program() {
        QFETCH(int, source);
        QFETCH(QString, caption);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        // Set before ShowMain, since the title is compared right after it.
        program.Environment.CatalogNote = forms::CatalogNote(
            {catalog.Path().toStdString(), static_cast<catalog::CatalogSource>(source)});
        program.ShowMain();
        // A caption without %1 is compared as it stands, because arg would find no place to fill
        // and make Qt print a warning.
        QCOMPARE(program.Main().windowTitle(),
                 caption.contains("%1") ? caption.arg(catalog.Path()) : caption);
        program.Main().hide();
    }
};

OSTRA_UI_TEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
