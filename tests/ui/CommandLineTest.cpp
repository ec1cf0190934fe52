#include <QProcess>

#include "UiTestSupport.h"
#include "ui/CatalogCaption.h"
#include "ui/CommandLine.h"

using namespace ostra;
using namespace ostra::uitest;

namespace {

ui::CommandLine Parsed(const QStringList& arguments) {
    std::vector<std::string> plain;
    for (const QString& argument : arguments) {
        plain.push_back(argument.toStdString());
    }
    return ui::ParseCommandLine(plain);
}

// The real program, run to its end offscreen with the arguments.
struct Finished {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

Finished RunGui(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(OSTRA_GUI_PATH, arguments);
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
    void reads_the_catalog_and_the_version_code_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("help");
        QTest::addColumn<QString>("error");

        QTest::newRow("nothing") << QStringList{} << ""
                                 << "" << false << "";
        QTest::newRow("a version code") << QStringList{"A51xV"} << ""
                                        << "A51xV" << false << "";
        QTest::newRow("only the first code counts") << QStringList{"A51xV", "D12xV"} << ""
                                                    << "A51xV" << false << "";
        QTest::newRow("a catalog before the code")
            << QStringList{"--catalog", "/x/kd.INI", "A51xV"} << "/x/kd.INI"
            << "A51xV" << false << "";
        QTest::newRow("a catalog with = after the code")
            << QStringList{"A51xV", "--catalog=/x/kd.INI"} << "/x/kd.INI"
            << "A51xV" << false << "";
        QTest::newRow("help") << QStringList{"--help"} << ""
                              << "" << true << "";
        QTest::newRow("short help") << QStringList{"A51xV", "-h"} << ""
                                    << "A51xV" << true << "";
        QTest::newRow("a code after -- may start with dashes") << QStringList{"--", "--x-V"} << ""
                                                               << "--x-V" << false << "";
        QTest::newRow("a single dash argument is a code") << QStringList{"-51xV"} << ""
                                                          << "-51xV" << false << "";
        QTest::newRow("catalog without its file") << QStringList{"--catalog"} << ""
                                                  << "" << false << "--catalog needs a file name";
        QTest::newRow("catalog with an empty file") << QStringList{"--catalog="} << ""
                                                    << "" << false << "--catalog needs a file name";
        QTest::newRow("an unknown option") << QStringList{"--catalgo", "x"} << ""
                                           << "" << false << "unknown option --catalgo";
    }
    void reads_the_catalog_and_the_version_code() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, catalog);
        QFETCH(QString, code);
        QFETCH(bool, help);
        QFETCH(QString, error);
        const ui::CommandLine line = Parsed(arguments);
        QCOMPARE(QString::fromStdString(line.Error), error);
        if (error.isEmpty()) {
            QCOMPARE(QString::fromStdString(line.Catalog), catalog);
            QCOMPARE(QString::fromStdString(line.VersionCode), code);
            QCOMPARE(line.Help, help);
        }
    }

    void help_is_printed_without_starting_the_windows() {
        const Finished run = RunGui({"--help"});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.startsWith("Usage: ostra [--catalog FILE] [VERSION-CODE]\n"),
                 qPrintable(run.Out));
    }

    void a_wrong_option_is_a_usage_error() {
        const Finished run = RunGui({"--catalgo", "x.INI"});
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.Err.contains("unknown option --catalgo"), qPrintable(run.Err));
        QCOMPARE(run.Out, QString());
    }

    void the_caption_names_a_catalog_that_is_not_beside_the_program_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("caption");
        using catalog::CatalogSource;
        QTest::newRow("beside the program")
            << int(CatalogSource::kBesideProgram) << QString("BRELO Ostra");
        QTest::newRow("named") << int(CatalogSource::kNamed)
                               << QString("BRELO Ostra \u2014 catalog %1");
        QTest::newRow("the user's")
            << int(CatalogSource::kUserData) << QString("BRELO Ostra \u2014 catalog %1");
        QTest::newRow("the installed demo")
            << int(CatalogSource::kInstalledDemo) << QString("BRELO Ostra \u2014 demo catalog %1");
    }
    void the_caption_names_a_catalog_that_is_not_beside_the_program() {
        QFETCH(int, source);
        QFETCH(QString, caption);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.Environment.CatalogNote = ui::CatalogNote(
            {catalog.Path().toStdString(), static_cast<catalog::CatalogSource>(source)});
        program.WarningForm->Edit->setText("YES");
        program.MainForm->show();
        QCOMPARE(program.MainForm->windowTitle(),
                 caption.contains("%1") ? caption.arg(catalog.Path()) : caption);
    }
};

OSTRA_UI_TEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
