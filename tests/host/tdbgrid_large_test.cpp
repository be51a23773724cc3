// A grid over 200 000 rows reads only the rows it paints.
#include "clientdataset.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"

#include <QScrollBar>
#include <QSet>
#include <QTest>

using platform::TClientDataSet;
using platform::TDataSource;
using platform::TFieldKind;
using platform::TFieldType;

class TDBGridLargeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_ds.AddField("ID", TFieldType::Integer);
        m_ds.AddField("NOME", TFieldType::String, 20);
        m_ds.AddField("DOBRO", TFieldType::Integer, 0, TFieldKind::Calculated);
        m_ds.CreateDataSet();
        m_ds.DisableControls();
        for (int i = 1; i <= kRows; ++i) {
            m_ds.Append();
            m_ds.FieldByName("ID").SetAsInteger(i);
            m_ds.FieldByName("NOME").SetAsString("ITEM " + std::to_string(i));
            m_ds.Post();
        }
        m_ds.EnableControls();
        m_ds.First();
        // Every row read (a paint, a navigation) computes its calculated field: the set of IDs
        // seen here is the set of rows the grid made the table read.
        m_ds.OnCalcFields = [this](TClientDataSet& ds) {
            const long long id = ds.FieldByName("ID").AsInteger();
            m_read.insert(id);
            ds.FieldByName("DOBRO").SetAsInteger(2 * id);
        };
        m_dts.SetDataSet(&m_ds);
    }

    void readsOnlyVisibleRows_data()
    {
        QTest::addColumn<QString>("position");
        QTest::newRow("top") << "first";
        QTest::newRow("bottom") << "last";
        QTest::newRow("located in the middle") << "locate";
        QTest::newRow("scroll bar dragged") << "scroll";
    }
    void readsOnlyVisibleRows()
    {
        QFETCH(QString, position);
        TDBGrid grid;
        grid.SetDataSource(&m_dts);
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.model().rowCount(), kRows);

        if (position == "first") {
            m_ds.First();
        } else if (position == "last") {
            m_ds.Last();
        } else if (position == "locate") {
            QVERIFY(m_ds.Locate("NOME", {platform::TVariant(std::string("ITEM 123456"))}));
            QCOMPARE(m_ds.RecNo(), 123456);
        } else {
            m_ds.First();
            grid.verticalScrollBar()->setValue(kRows / 3);
        }
        m_read.clear();
        grid.grab();

        // Rows (1-based IDs) the viewport shows, one partly visible row included.
        const int first = grid.rowAt(0) + 1;
        const int bottom = grid.rowAt(grid.viewport()->height() - 1);
        const int last = (bottom < 0 ? kRows - 1 : bottom) + 1;
        QVERIFY2(last - first < 30, qPrintable(QString("%1..%2").arg(first).arg(last)));
        // The table may compute its current row again when a read scope ends; that row is its own.
        m_read.remove(m_ds.RecNo());
        QVERIFY(!m_read.isEmpty());
        for (long long id : std::as_const(m_read)) {
            QVERIFY2(id >= first && id <= last,
                     qPrintable(QString("row %1 read, %2..%3 shown").arg(id).arg(first).arg(last)));
        }
        if (position != "scroll") {
            QCOMPARE(grid.currentIndex().row(), m_ds.RecNo() - 1);
            QVERIFY(m_ds.RecNo() >= first && m_ds.RecNo() <= last);
        }
    }

private:
    static constexpr int kRows = 200000;
    TClientDataSet m_ds{"cdsGrande"};
    TDataSource m_dts{"dtsGrande"};
    QSet<long long> m_read;
};

QTEST_MAIN(TDBGridLargeTest)
#include "tdbgrid_large_test.moc"
