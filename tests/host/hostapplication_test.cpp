// The host application's services for the whole program: Qt's own translations and the user's
// settings file.
#include "hostapplication.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Checks the services that THostApplication offers to the whole process: the language of Qt's own
// dialog texts, the choice of interface locale and the settings file. The tests go through the one
// instance() object and an environment variable, so state would leak from one to the next;
// cleanup, which Qt Test runs after each test function and data row, puts it back. The settings
// test writes through the application, closes the file by setting an empty path and then looks at
// the result on its own.
class HostApplicationTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        THostApplication::instance().installQtTranslations(QStringLiteral("en_US"));
        THostApplication::instance().setSettingsFile(QString());
        qunsetenv("SUP03000_LANG");
    }

    void qtDialogsSpeakTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("yes");
        QTest::newRow("Brazilian Portuguese") << "pt_BR" << true << "Cancelar"
                                              << "&Sim";
        QTest::newRow("a language Qt has none for") << "xx_YY" << false << "Cancel"
                                                    << "&Yes";
    }
    void qtDialogsSpeakTheInterfaceLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(bool, installed);
        QFETCH(QString, cancel);
        QFETCH(QString, yes);
        // Starts from Portuguese so that the unknown locale has something to replace: xx_YY
        // reports false and must also take the old translation away, giving Cancel and not
        // Cancelar.
        THostApplication::instance().installQtTranslations(QStringLiteral("pt_BR"));
        QCOMPARE(THostApplication::instance().installQtTranslations(locale), installed);
        // Built after the installation, because the box takes its button texts when the buttons
        // are made.
        QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text(), yes);
    }

    void interfaceLocale_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("locale");
        QTest::newRow("none chosen") << ""
                                     << "pt_BR";
        QTest::newRow("chosen") << "en_US"
                                << "en_US";
    }
    void interfaceLocale()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, locale);
        // The empty row leaves the variable unset and so tests the default, pt_BR.
        if (!chosen.isEmpty()) {
            qputenv("SUP03000_LANG", chosen.toUtf8());
        }
        QCOMPARE(THostApplication::interfaceLocale(), locale);
    }

    void settingsAreWrittenAndKeepWhatTheUserWrote()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A settings file the user wrote, in a folder of its own.
        const QString path = dir.filePath(QStringLiteral("sup03000/hostshell.ini"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sup03000"))));
        {
            // The inner scope closes the file, and so flushes it, before the application opens the
            // same path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[session]\nbranch=0001\nproductPicture=\"99.99.9999;0;_\"\n");
        }
        THostApplication& host = THostApplication::instance();
        QVERIFY(!host.settings());
        host.setSettingsFile(path);
        QVERIFY(host.settings());
        host.settings()->setValue(QStringLiteral("window/geometry"), QByteArray("\x01\x02", 2));
        host.setSettingsFile(QString()); // written out
        QVERIFY(!host.settings());

        QSettings written(path, QSettings::IniFormat);
        QCOMPARE(written.value("window/geometry").toByteArray(), QByteArray("\x01\x02", 2));
        QCOMPARE(written.value("session/branch").toString(), QStringLiteral("0001"));
        // The quotes belong to the ini syntax and not to the value; the semicolons must survive
        // the rewrite.
        QCOMPARE(written.value("session/productPicture").toString(),
                 QStringLiteral("99.99.9999;0;_"));

        // A file in a folder that does not exist yet (a user's first run) is created.
        const QString fresh = dir.filePath(QStringLiteral("novo/sup03000/hostshell.ini"));
        // Neither novo nor the folder below it exists at this point; the file has to be there once
        // the settings are closed.
        host.setSettingsFile(fresh);
        host.settings()->setValue(QStringLiteral("grids/frmTeste/dbgPessoa/order"),
                                  QStringList{"NOME"});
        host.setSettingsFile(QString());
        QVERIFY(QFile::exists(fresh));
    }
};

QTEST_MAIN(HostApplicationTest)
#include "hostapplication_test.moc"
