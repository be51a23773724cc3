// The product library against a real SQLite file: codes found in an open lookup table or in the
// database, unknown codes refused with one message.
#include "clientdataset.h"
#include "dtmdbgeral.h"
#include "errorservice.h"
#include "productlibrary.h"
#include "recordingui.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using platform::TClientDataSet;
using platform::TDataSource;
using platform::TFieldType;

// Runs the code checks against two products in a temporary SQLite database, opened once before the
// tests and shared by all of them. ValidEx is given a lookup that is closed, open, or out of step
// with the table, and its answer, the code it hands back and the lookup's row are compared. Its
// last argument separates a quiet false from a message followed by EAbort. Dados_Produto is
// checked for the order of its result and for the same refusal.
class ProductLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here or below makes Qt Test skip the test functions, so none of them runs
        // without its table.
        QVERIFY(m_dir.isValid());
        dtmDBGeral::open(QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("host.db")));
        QSqlQuery q(dtmDBGeral::database());
        QVERIFY(q.exec("CREATE TABLE PRODUTO (CDPRODUTO VARCHAR(10) PRIMARY KEY,"
                       " CDARVPROD VARCHAR(20), NMPRODUTO VARCHAR(50))"));
        // The two code columns hold different values for the same product, so a test can tell
        // which one was matched and which one was returned.
        QVERIFY(q.exec("INSERT INTO PRODUTO VALUES ('0000000001', '10.001', 'ARROZ TIPO 1 5KG'),"
                       " ('0000000002', '10.002', 'FEIJÃO CARIOCA 1KG')"));
    }
    // Runs before m_dir is destroyed, so the connection is closed by the time the directory and
    // its file are removed.
    void cleanupTestCase() { dtmDBGeral::close(); }

    void validExChecksTheDatabaseWhenTheLookupIsClosed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("codeAfter");
        QTest::newRow("known") << "10.002" << true << "10.002";
        // The code is passed by reference and comes back trimmed: one blank before and two after
        // are gone, leaving 10.001.
        QTest::newRow("blanks around") << " 10.001  " << true << "10.001";
        QTest::newRow("unknown") << "99.999" << false << "99.999";
        // Spliced into a quoted SQL literal, this text would make the condition true for any row.
        // It must match nothing and come back unchanged.
        QTest::newRow("quote is data, not SQL") << "1' OR '1'='1" << false << "1' OR '1'='1";
    }
    void validExChecksTheDatabaseWhenTheLookupIsClosed()
    {
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QFETCH(QString, codeAfter);
        RecordingUi ui;
        // CreateDataSet is not called on it, so the answer can come only from the database.
        TClientDataSet closed("qryProduto");
        TDataSource dts("DtsProduto");
        dts.SetDataSet(&closed);
        QString code = typed;
        QCOMPARE(ValidEx(dts, Brimora::TPictType::Produto, code, {}, {}, false), found);
        QCOMPARE(code, codeAfter);
        // With false as the last argument, even the unknown codes must leave the user without a
        // message.
        QVERIFY(ui.messages.isEmpty());
    }

    void validExPositionsAnOpenLookup()
    {
        TClientDataSet table("qryProduto");
        table.AddField("CDPRODUTO", TFieldType::String, 10);
        table.AddField("CDARVPROD", TFieldType::String, 20);
        table.CreateDataSet();
        for (const char* c : {"10.001", "10.002"}) {
            table.Append();
            table.FieldByName("CDPRODUTO").SetAsString(c);
            table.FieldByName("CDARVPROD").SetAsString(c);
            table.Post();
        }
        // Puts the cursor on row 1, so that row 2 at the end can only be the work of ValidEx.
        table.First();
        TDataSource dts("DtsProduto");
        dts.SetDataSet(&table);
        QString code = "10.002";
        QVERIFY(ValidEx(dts, Brimora::TPictType::Produto, code, {}, {}, true));
        QCOMPARE(table.RecNo(), 2);
    }

    // A list read before a product was added, or before one was removed, does not decide.
    void validExAsksTheDatabaseOverAnOpenLookup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("recNo"); // the lookup's row afterwards
        QTest::newRow("in both") << "10.002" << true << 2;
        QTest::newRow("only in the list") << "99.999" << false << 1;
        // The product exists, so the answer is true, but the list has no row to move to and the
        // cursor stays on row 1.
        QTest::newRow("only in the database") << "10.001" << true << 1;
    }
    void validExAsksTheDatabaseOverAnOpenLookup()
    {
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QFETCH(int, recNo);
        TClientDataSet table("qryProduto");
        table.AddField("CDARVPROD", TFieldType::String, 20);
        table.CreateDataSet();
        // 99.999 is missing from the database and 10.001 is missing here; 10.002 is the one code
        // that both hold.
        for (const char* c : {"99.999", "10.002"}) {
            table.Append();
            table.FieldByName("CDARVPROD").SetAsString(c);
            table.Post();
        }
        table.First();
        TDataSource dts("DtsProduto");
        dts.SetDataSet(&table);
        QString code = typed;
        QCOMPARE(ValidEx(dts, Brimora::TPictType::Produto, code, {}, {}, false), found);
        QCOMPARE(table.RecNo(), recNo);
    }

    void refusedCodeShowsOneMessageAndAborts()
    {
        RecordingUi ui;
        TClientDataSet closed("qryProduto");
        TDataSource dts("DtsProduto");
        dts.SetDataSet(&closed);
        QString code = "77";
        QVERIFY_THROWS_EXCEPTION(EAbort,
                                 ValidEx(dts, Brimora::TPictType::Produto, code, {}, {}, true));
        // Comparing the whole list also fails if the message is shown twice.
        QCOMPARE(ui.messages, QStringList{"Produto '77' não cadastrado."});
    }

    void dadosProdutoGivesTheNameFirst()
    {
        const QStringList data = Dados_Produto("10.002");
        // value() gives an empty string past the end, so a list that is too short fails the
        // comparison instead of reading out of range.
        QCOMPARE(data.value(0), QString("FEIJÃO CARIOCA 1KG"));
        QCOMPARE(data.value(1), QString("0000000002"));
        RecordingUi ui;
        QVERIFY_THROWS_EXCEPTION(EAbort, Dados_Produto("nada"));
        QCOMPARE(ui.messages, QStringList{"Produto 'nada' não cadastrado."});
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(ProductLibraryTest)
#include "productlibrary_test.moc"
