// The module's language files: which file is chosen, how lines are read, and that screens take
// their caption and message texts from it.
#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "hostapplication.h"
#include "languageresources.h"
#include "pkg_sup03000_abi.h"
#include "serverfixture.h"
#include "tmessages.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

extern "C" {
int IniProc(char*, int);
int Initialize(char*, int);
int Finalize(char*, int);
}

namespace {

// The QFile closes when it goes out of scope, so the content is on disk before the caller loads
// it. A failed open is recorded as a test failure, but it ends only this helper and not the
// calling test.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

} // namespace

// LanguageResources is one instance for the whole process and m_dir is shared by the tests of this
// object, so cleanup() has to reset both after each data row.
class LanguageFileTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup();

    void choosesTheFile_data();
    void choosesTheFile();
    void readsLines_data();
    void readsLines();
    void screenUsesTheFile();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<pricelisttest::ServerFixture> m_server;
};

void LanguageFileTest::cleanup()
{
    // Drops the loaded texts, which would otherwise stay visible to the next row.
    Package::LanguageResources::instance().release();
    // A file left behind could answer for a later row: with the en file still there, "other locale
    // only" would load it for en_US, and load() would return true instead of false.
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files)) {
        QFile::remove(m_dir.filePath(name));
    }
}

void LanguageFileTest::choosesTheFile_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("chosen"); // empty: none

    // Both files exist, so this row shows that the whole locale wins over its language part.
    QTest::newRow("whole locale") << QStringList{"en_US", "en"} << "en_US"
                                  << "en_US";
    // en_GB has no file of its own, so the part before the underscore decides.
    QTest::newRow("language alone") << QStringList{"en"} << "en_GB"
                                    << "en";
    QTest::newRow("other locale only") << QStringList{"es_ES"} << "en_US"
                                       << "";
    QTest::newRow("no file") << QStringList{} << "pt_BR"
                             << "";
}

void LanguageFileTest::choosesTheFile()
{
    QFETCH(QStringList, files);
    QFETCH(QString, locale);
    QFETCH(QString, chosen);
    for (const QString& name : files) {
        // Each file carries its own locale as the caption, so the text read back tells which file
        // was loaded: the en file yields "en".
        writeFile(m_dir.filePath(QStringLiteral("PKG_SUP03000.%1.lang").arg(name)),
                  "SUP03000.Caption|" + name.toUtf8() + "\n");
    }

    Package::LanguageResources& texts = Package::LanguageResources::instance();
    QCOMPARE(texts.load(m_dir.path(), locale), !chosen.isEmpty());
    // With no file loaded, text() returns the fallback given by the caller and fileName() is
    // empty.
    QCOMPARE(texts.text(QStringLiteral("SUP03000"), QStringLiteral("Caption"), "embutido"),
             chosen.isEmpty() ? QStringLiteral("embutido") : chosen);
    QCOMPARE(QFileInfo(texts.fileName()).fileName(),
             chosen.isEmpty() ? QString() : QStringLiteral("PKG_SUP03000.%1.lang").arg(chosen));
}

void LanguageFileTest::readsLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("SUP03000.Reg_Cad|Region not found.\n") << "Reg_Cad"
                           << "Region not found.";
    // Only the first bar separates the key from the text, so the second one belongs to the text.
    QTest::newRow("text holding bars") << QByteArray("SUP03000.Reg_Cad|a|b\n") << "Reg_Cad"
                                       << "a|b";
    QTest::newRow("UTF-8 accents")
        << QByteArray("SUP03000.Reg_Cad|Región no registrada.\n") << "Reg_Cad"
        << "Región no registrada.";
    // The only line is a comment, yet readsLines() expects load() to return true: finding the file
    // is enough, even if it supplies no text.
    QTest::newRow("comment skipped") << QByteArray("#SUP03000.Reg_Cad|x\n") << "Reg_Cad"
                                     << "Região não cadastrada.";
    // The first line has the wanted key but no bar, so the built-in text must survive although the
    // CPF line after it is valid.
    QTest::newRow("line without bar skipped")
        << QByteArray("SUP03000.Reg_Cad\nSUP03000.CPF|Person\n") << "Reg_Cad"
        << "Região não cadastrada.";
    QTest::newRow("other screen's key") << QByteArray("SUP03001.Reg_Cad|x\n") << "Reg_Cad"
                                        << "Região não cadastrada.";
    QTest::newRow("Windows line ends") << QByteArray("SUP03000.Reg_Cad|Region.\r\n") << "Reg_Cad"
                                       << "Region.";
}

void LanguageFileTest::readsLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeFile(m_dir.filePath(QStringLiteral("PKG_SUP03000.xx_YY.lang")), content);

    Package::LanguageResources& texts = Package::LanguageResources::instance();
    QVERIFY(texts.load(m_dir.path(), QStringLiteral("xx_YY")));
    // The built-in lines go in and come back with the file's text wherever the file has the same
    // screen code and key. Loading them into a TMessages table checks them the way a screen looks
    // them up.
    const QStringList lines = texts.messageLines(
        QStringLiteral("SUP03000"),
        {QStringLiteral("Reg_Cad|Região não cadastrada."), QStringLiteral("CPF|Física")});
    TMessages table;
    table.setLines(lines);
    QCOMPARE(table.Msg(key), expected);
}

void LanguageFileTest::screenUsesTheFile()
{
    // The consultation screen asks the application server and the host database as it opens.
    if (!m_server)
        m_server = std::make_unique<pricelisttest::ServerFixture>(QStringLiteral("2026-12-16"));
    QVERIFY2(m_server->ok(), qPrintable(m_server->error()));
    m_server->useForSession(QStringLiteral("0001"));
    // Only the en file exists while the loop asks for en_US, so the language fallback is used here
    // too. Reg_Cad is not in the file and must keep its built-in text in both cases.
    writeFile(m_dir.filePath(QStringLiteral("PKG_SUP03000.en.lang")),
              "SUP03000.Caption|Price list lookup - Online\n"
              "SUP03000.RegList_NInfo|Region must be given.\n");
    char message[256];
    QCOMPARE(Initialize(message, sizeof message), int(SUP_OK));

    struct Case
    {
        bool withFile;
        QString caption;
        QString regList;
    };
    const Case cases[] = {
        {true, QStringLiteral("Price list lookup - Online"),
         QStringLiteral("Region must be given.")},
        {false, QStringLiteral("Consulta Lista de Preço - Online"),
         QStringLiteral("Região deve ser informada.")},
    };
    // The order matters: the second case checks that release() brings the built-in texts back
    // after a file was in use.
    for (const Case& c : cases) {
        if (c.withFile) {
            QVERIFY(Package::LanguageResources::instance().load(m_dir.path(), "en_US"));
        } else {
            Package::LanguageResources::instance().release();
        }
        QCOMPARE(IniProc(message, sizeof message), int(SUP_OK));
        TfrmConsListPrec* screen = Cli_sup03000::frmConsListPrec;
        QVERIFY(screen);
        QCOMPARE(screen->windowTitle(), c.caption);
        const auto* msgPadrao = screen->findChild<TMessages*>(QStringLiteral("msgPadrao"));
        QVERIFY(msgPadrao);
        QCOMPARE(msgPadrao->Msg(QStringLiteral("RegList_NInfo")), c.regList);
        QCOMPARE(msgPadrao->Msg(QStringLiteral("Reg_Cad")),
                 QStringLiteral("Região não cadastrada."));
        // Without this the next IniProc would bring the existing screen to the front, still with
        // the first case's texts.
        THostApplication::instance().destroyScreens();
    }
    QCOMPARE(Finalize(message, sizeof message), int(SUP_OK));
}

QTEST_MAIN(LanguageFileTest)
#include "tst_languagefile.moc"
