// A grid over 200 000 rows reads only the rows it paints.
#include "clientdataset.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"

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
        QTest::newRow("middle") << "middle";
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
        } else {
            m_ds.SetRecNo(kRows / 2);
        }
        m_read.clear();
        grid.grab();

        const int visible = grid.viewport()->height() / grid.rowHeight(0) + 2;
        QVERIFY(!m_read.isEmpty());
        QVERIFY2(m_read.size() <= visible + 1,
                 qPrintable(QString("%1 rows read, %2 visible").arg(m_read.size()).arg(visible)));
        const long long current = m_ds.RecNo();
        for (long long id : std::as_const(m_read)) {
            QVERIFY2(std::abs(id - current) <= visible, qPrintable(QString::number(id)));
        }
        QCOMPARE(grid.currentIndex().row(), m_ds.RecNo() - 1);
    }

private:
    static constexpr int kRows = 200000;
    TClientDataSet m_ds{"cdsGrande"};
    TDataSource m_dts{"dtsGrande"};
    QSet<long long> m_read;
};

QTEST_MAIN(TDBGridLargeTest)
#include "tdbgrid_large_test.moc"
