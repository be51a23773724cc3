// The data-bound edit follows its table and can be rebound at run time.
#include "tdbedit.h"
#include "testui.h"

#include <QTest>

using platform::TClientDataSet;
using platform::TDataSetState;
using platform::TDataSource;

// Drives a data-bound edit against in-memory tables and checks both directions of the binding.
// Scrolling, editing, cancelling and closing the table must reach the edit's text, and typed text
// must reach the field on Return. The tests link table to source and source to edit, then compare
// the displayed text or the field's value after each step.
class TDBEditTest : public QObject
{
    Q_OBJECT

private slots:
    void followsScrollChangesAndClose()
    {
        TClientDataSet ds("cdsPessoa");
        TDataSource dts("dtsPessoa");
        FillPeople(ds, SamplePeople());
        dts.SetDataSet(&ds);
        TDBEdit edit;
        edit.SetDataSource(&dts);
        edit.SetDataField("VALOR");
        QCOMPARE(edit.text(), QString("10,50"));
        ds.Next();
        QCOMPARE(edit.text(), QString("20,00"));
        ds.Last();
        QCOMPARE(edit.text(), QString("0,00"));
        QVERIFY(ds.Locate("NOME", {platform::TVariant(std::string("CARLA"))}));
        QCOMPARE(edit.text(), QString("1.234,50"));
        // A value shows before it is posted: 5 written to the field appears as "5,00" at once, and
        // Cancel brings back the stored 1234.5.
        ds.Edit();
        ds.FieldByName("VALOR").SetAsFloat(5);
        QCOMPARE(edit.text(), QString("5,00"));
        ds.Cancel();
        QCOMPARE(edit.text(), QString("1.234,50"));
        ds.Close();
        QCOMPARE(edit.text(), QString());
        QVERIFY(edit.isReadOnly());
    }

    void rebindingShowsTheNewSource()
    {
        TClientDataSet produtos("cdsProduto");
        TClientDataSet fornecedores("cdsFornecedor");
        TDataSource dtsProduto("dtsPadrao");
        TDataSource dtsFornecedor("dtsFornecedor");
        FillPeople(produtos, SamplePeople());
        FillPeople(fornecedores, {{"900", "ZULU", 1, "N"}, {"901", "YARA", 2, "N"}});
        dtsProduto.SetDataSet(&produtos);
        dtsFornecedor.SetDataSet(&fornecedores);

        TDBEdit edit;
        // The field name comes before any source, so each SetDataSource below has to find NOME in
        // the new table by itself.
        edit.SetDataField("NOME");
        // Repeated rounds also cover going back to a source that was bound before.
        for (int load = 0; load < 3; ++load) {
            edit.SetDataSource(&dtsProduto);
            QCOMPARE(edit.text(), QString::fromStdString(produtos.FieldByName("NOME").AsString()));
            edit.SetDataSource(&dtsFornecedor);
            QCOMPARE(edit.text(), QString("ZULU"));
        }
        // The old source no longer drives it; the new one does.
        produtos.Last();
        QCOMPARE(edit.text(), QString("ZULU"));
        fornecedores.Next();
        QCOMPARE(edit.text(), QString("YARA"));
        edit.SetDataSource(nullptr);
        QCOMPARE(edit.text(), QString());
    }

    void editableEditWritesBack()
    {
        AnsweringUi ui;
        TClientDataSet ds("cdsPessoa");
        TDataSource dts("dtsPessoa");
        FillPeople(ds, SamplePeople());
        dts.SetDataSet(&ds);
        TDBEdit edit;
        edit.SetDataSource(&dts);
        edit.SetDataField("VALOR");
        edit.setReadOnly(false);
        edit.show();
        edit.setFocus();
        edit.selectAll();
        QTest::keyClicks(&edit, "42,5");
        QTest::keyClick(&edit, Qt::Key_Return);
        // Return moves the text into the field but posts nothing, so the table stays in Edit. The
        // comma is the decimal sign: "42,5" gives 42.5.
        QCOMPARE(ds.State(), TDataSetState::Edit);
        QCOMPARE(ds.FieldByName("VALOR").AsFloat(), 42.5);
        edit.selectAll();
        QTest::keyClicks(&edit, "xyz");
        QTest::keyClick(&edit, Qt::Key_Return);
        // Text that is no number gives one message quoting it, and the field keeps 42.5.
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY(ui.messages[0].contains("xyz"));
        QCOMPARE(ds.FieldByName("VALOR").AsFloat(), 42.5);
    }
};

QTEST_MAIN(TDBEditTest)
#include "tdbedit_test.moc"
