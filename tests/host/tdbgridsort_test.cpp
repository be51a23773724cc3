// Header-click sort, computed cell tooltips and frozen leading columns of the data-bound grid,
// offscreen over a real in-memory table: three clicks cycle ascending, descending and index
// order; the table keeps its order and its current row; a reload drops the sort; the frozen
// columns scroll up and down with the grid and act on it.
#include "clientdataset.h"
#include "tablescan.h"
#include "tdbgrid.h"
#include "tdbgridcelltips.h"
#include "tdbgridfrozen.h"
#include "tdbgridmodel.h"
#include "tdbgridsort.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTest>

using platform::TClientDataSet;
using platform::TDataSource;
using platform::TFieldKind;
using platform::TFieldType;

namespace {

// One row of the fixture. The code has to fit the two characters that init gives the CODIGO field.
struct Item
{
    const char* code;
    const char* name;
    double price;
};

// The codes ascend, so index order equals insertion order. Prices repeat on purpose: 01 and 03
// share 9.5, 02 and 05 share 4.0, which lets the tests see how a sort places equal keys.
const Item kItems[] = {{"01", "CAFE", 9.5},
                       {"02", "ARROZ", 4.0},
                       {"03", "FEIJAO", 9.5},
                       {"04", "ACUCAR", 3.2},
                       {"05", "BATATA", 4.0}};

// Needs the fields to exist and the table to be closed; the reload test calls it a second time
// after Close. DOBRO is not written here because the OnCalcFields handler supplies it.
void fill(TClientDataSet& table)
{
    table.CreateDataSet();
    for (const Item& item : kItems) {
        table.Append();
        table.FieldByName("CODIGO").SetAsString(item.code);
        table.FieldByName("NOME").SetAsString(item.name);
        table.FieldByName("PRECO").SetAsFloat(item.price);
        table.Post();
    }
    table.MergeChangeLog();
    // Appending leaves the last row current. The tests count on starting at record 1, as the
    // tooltip test does when it expects RecNo 1 at its end.
    table.First();
}

} // namespace

class TDBGridSortTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, so a sort or an edit in one test cannot reach the next. The fields,
    // the calculation handler and the index are in place before the rows are filled in.
    void init()
    {
        m_table = std::make_unique<TClientDataSet>("cdsItem");
        m_table->AddField("CODIGO", TFieldType::String, 2);
        m_table->AddField("NOME", TFieldType::String, 20);
        m_table->AddField("PRECO", TFieldType::Float);
        m_table->AddField("DOBRO", TFieldType::Float, 0, TFieldKind::Calculated);
        // Gives twice the price, so 9.5 becomes 19. The counter shows whether a sort had to read
        // the rows; it is static, so the handler needs no capture.
        m_table->OnCalcFields = [](TClientDataSet& t) {
            ++s_calcCount;
            t.FieldByName("DOBRO").SetAsFloat(2 * t.FieldByName("PRECO").AsFloat());
        };
        // This index is the order that a third title click returns to, and the order that rows
        // with equal keys keep.
        m_table->AddIndex({.name = "PORCODIGO", .fields = "CODIGO", .descFields = ""});
        m_table->SetIndexName("PORCODIGO");
        fill(*m_table);
        m_source = std::make_unique<TDataSource>("dtsItem");
        m_source->SetDataSet(m_table.get());
        m_grid = std::make_unique<TDBGrid>();
        m_grid->setObjectName("dbgItem");
        for (const char* field : {"CODIGO", "NOME", "PRECO", "DOBRO"})
            m_grid->AddColumn(field);
        m_grid->SetDataSource(m_source.get());
        // Attached after the columns and the data source are set. The test holds a plain pointer
        // that it does not delete, and init replaces it for the next test.
        m_sort = new TDBGridSort(*m_grid);
        m_grid->resize(500, 240);
        m_grid->show();
        // The tests click at positions taken from the header and the viewport, so the window must
        // be laid out before they run.
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    }
    // Releases in reverse order of use: the grid was given a pointer to the source, and the source
    // a pointer to the table.
    void cleanup()
    {
        m_grid.reset();
        m_source.reset();
        m_table.reset();
    }

    void threeClicksCycleAscendingDescendingAndIndexOrder()
    {
        // Column 2 is PRECO. Ascending gives 3.2 (04), then 4.0 (02, 05), then 9.5 (01, 03).
        clickTitle(2);
        // Equal prices keep the index order (by code) in both directions.
        QCOMPARE(shownCodes(), QString("04 02 05 01 03"));
        QVERIFY(m_grid->horizontalHeader()->isSortIndicatorShown());
        QCOMPARE(m_grid->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        // Descending is not the ascending list read backwards, which would give 03 01 05 02 04.
        // The price groups swap places while 01 stays before 03 and 02 before 05.
        clickTitle(2);
        QCOMPARE(shownCodes(), QString("01 03 02 05 04"));
        QCOMPARE(m_grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        clickTitle(2);
        QCOMPARE(shownCodes(), QString("01 02 03 04 05"));
        QVERIFY(!m_grid->horizontalHeader()->isSortIndicatorShown());
        QCOMPARE(m_sort->SortDirection(), TDBGridSort::Direction::None);
    }

    void anotherColumnStartsAscending()
    {
        // The names happen to sort into the same code order as the prices, so the list of codes
        // alone cannot tell the two columns apart. The checks of SortColumn and SortDirection do
        // that.
        clickTitle(2);
        clickTitle(1);
        QCOMPARE(shownCodes(), QString("04 02 05 01 03"));
        QCOMPARE(m_sort->SortColumn(), 1);
        QCOMPARE(m_sort->SortDirection(), TDBGridSort::Direction::Ascending);
    }

    void tableKeepsItsOrderAndTheGridFollowsItsRow()
    {
        m_table->SetRecNo(3); // 03 FEIJAO
        clickTitle(1);        // names: ACUCAR ARROZ BATATA CAFE FEIJAO
        // RecNo counts in the table's own order and stays 3, while the grid's row follows the
        // sorted place: FEIJAO is the last name, so row 4 counted from zero.
        QCOMPARE(m_table->RecNo(), 3);
        QCOMPARE(m_grid->currentIndex().row(), 4);
        // A click on a sorted row moves the table to that item.
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {},
                          m_grid->visualRect(m_grid->model().index(0, 0)).center());
        // Row 0 shows ACUCAR, the fourth record of the table, so the click must translate the
        // sorted row back to record 4.
        QCOMPARE(m_table->FieldByName("CODIGO").AsString(), std::string("04"));
        QCOMPARE(m_table->RecNo(), 4);
        // The other direction: moving the table to record 1, CAFE, selects sorted row 3, behind
        // ACUCAR, ARROZ and BATATA.
        m_table->First();
        QCOMPARE(m_table->FieldByName("CODIGO").AsString(), std::string("01"));
        QCOMPARE(m_grid->currentIndex().row(), 3);
    }

    void calculatedFieldsSortByProviderOrByReadingRows()
    {
        // Filling and painting in init have already run the handler, so the count restarts just
        // before the click.
        s_calcCount = 0;
        clickTitle(3);
        QCOMPARE(shownCodes(), QString("04 02 05 01 03"));
        // With no provider set, the sort must compute DOBRO for the five rows, so at least five
        // calls are expected. Painting may add more.
        QVERIFY(s_calcCount >= 5);
        // A provider's keys replace reading the rows.
        m_sort->CalculatedKeys = [](const std::string& field, const platform::TTableScan& scan) {
            // A provider returns one key per scan position, or nullopt for a field it does not
            // handle. Here the keys are 0, -1, -2, -3, -4, so ascending order reverses the table.
            std::vector<double> keys(scan.positionCount());
            for (std::size_t pos = 0; pos < keys.size(); ++pos)
                keys[pos] = -static_cast<double>(pos);
            return field == "DOBRO" ? std::optional(keys) : std::nullopt;
        };
        // Called directly because another title click would go on to descending.
        m_sort->SortBy(3, TDBGridSort::Direction::Ascending);
        QCOMPARE(shownCodes(), QString("05 04 03 02 01"));
    }

    void reloadAndRowCountChangeDropTheSort()
    {
        clickTitle(1);
        m_table->Append();
        m_table->FieldByName("CODIGO").SetAsString("06");
        // AAA would come first if the name sort survived. Expecting 06 at the end proves that the
        // new row brought back index order.
        m_table->FieldByName("NOME").SetAsString("AAA");
        m_table->Post();
        QCOMPARE(m_sort->SortDirection(), TDBGridSort::Direction::None);
        QVERIFY(!m_grid->horizontalHeader()->isSortIndicatorShown());
        QCOMPARE(shownCodes(), QString("01 02 03 04 05 06"));
        // Sorts again so that the reload below starts from an active sort; the append has already
        // dropped the first one.
        clickTitle(1);
        m_table->Close();
        fill(*m_table);
        QCOMPARE(m_sort->SortDirection(), TDBGridSort::Direction::None);
        QCOMPARE(shownCodes(), QString("01 02 03 04 05"));
    }

    void editingAValueKeepsTheSortedPlaces()
    {
        clickTitle(2);
        m_table->SetRecNo(1); // 01 CAFE 9,5
        m_table->Edit();
        // A fresh sort would put 01 first, since 1.0 is now the lowest price. The expected order
        // is unchanged: an edit that keeps the row count leaves rows where the user sees them.
        m_table->FieldByName("PRECO").SetAsFloat(1.0);
        m_table->Post();
        QCOMPARE(m_sort->SortDirection(), TDBGridSort::Direction::Ascending);
        QCOMPARE(shownCodes(), QString("04 02 05 01 03"));
    }

    void cellTipsReadTheRowShownAtTheCell()
    {
        // The callback reads the table's fields rather than a row number, so textAt must make them
        // answer for the row of the cell and put the table back afterwards.
        auto* tips = new TDBGridCellTips(*m_grid, [this](TDBGrid&, TColumn& column) {
            return column.FieldName() == "NOME"
                       ? QString::fromStdString(m_table->FieldByName("NOME").AsString() + " " +
                                                m_table->FieldByName("DOBRO").AsString())
                       : QString();
        });
        QCOMPARE(tips->textAt(0, 1), QString("CAFE 19"));
        clickTitle(2);
        // After the price sort row 0 is item 04, whose doubled price is 2 * 3.2. The text carries
        // a decimal comma.
        QCOMPARE(tips->textAt(0, 1), QString("ACUCAR 6,4"));
        QCOMPARE(tips->textAt(0, 0), QString());
        // Row 9 lies past the five rows and must give an empty text.
        QCOMPARE(tips->textAt(9, 1), QString());
        QCOMPARE(m_table->RecNo(), 1); // reading a tip moves nothing
    }

    void frozenColumnsStayAndActOnTheGrid()
    {
        for (int i = 0; i < 60; ++i) {
            // The new codes are 10 to 19 for the first ten and 40 to 89 for the rest. They fit two
            // characters, do not repeat, and sort after 01 to 05.
            m_table->Append();
            m_table->FieldByName("CODIGO").SetAsString(i < 10 ? "1" + std::to_string(i)
                                                              : std::to_string(i + 30));
            m_table->FieldByName("NOME").SetAsString("ITEM " + std::to_string(i));
            m_table->Post();
        }
        // These widths exceed the 400 pixels of the grid, so there is something to scroll
        // sideways.
        m_grid->Columns()[1]->SetWidth(300);
        m_grid->Columns()[3]->SetWidth(400);
        m_grid->resize(400, 200);
        auto* frozen = new TDBGridFrozenColumns(*m_grid, 2);
        QTableView& view = frozen->View();
        QCOMPARE(view.objectName(), QString("dbgItemFixas"));
        QVERIFY(!view.isColumnHidden(0) && !view.isColumnHidden(1));
        QVERIFY(view.isColumnHidden(2) && view.isColumnHidden(3));
        QCOMPARE(view.columnWidth(1), 300);
        // The two frozen columns plus one pixel for the border of the frozen view.
        QCOMPARE(view.width(), m_grid->columnWidth(0) + 300 + 1);

        m_grid->horizontalScrollBar()->setValue(m_grid->horizontalScrollBar()->maximum());
        m_grid->verticalScrollBar()->setValue(20);
        QCOMPARE(view.verticalScrollBar()->value(), 20);
        QCOMPARE(view.x(), m_grid->frameWidth());

        // A click on a frozen cell moves the table; a title click sorts the grid.
        const QModelIndex cell = m_grid->model().index(25, 1);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(cell).center());
        // The grid is not sorted yet, so row 25 counted from zero is record 26.
        QCOMPARE(m_table->RecNo(), 26);
        QCOMPARE(m_grid->currentIndex().row(), 25);
        QHeaderView* header = view.horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
        QCOMPARE(m_sort->SortColumn(), 1);
        QCOMPARE(m_sort->SortDirection(), TDBGridSort::Direction::Ascending);
        // Paints the grid's header at once, before the sort mark of the frozen header is read.
        m_grid->horizontalHeader()->viewport()->repaint();
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), 1);
    }

    void scrollingSidewaysStopsWhereAColumnBeginsBesideTheFrozenOnes()
    {
        const int widths[] = {60, 90, 130, 170};
        for (std::size_t c = 0; c < m_grid->Columns().size(); ++c)
            m_grid->Columns()[c]->SetWidth(widths[c]);
        m_grid->resize(330, 200);
        auto* frozen = new TDBGridFrozenColumns(*m_grid, 2);
        m_grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
        QScrollBar* sideways = m_grid->horizontalScrollBar();
        const QHeaderView* header = m_grid->horizontalHeader();
        const int edge = frozen->CoveredWidth(); // the first pixel of the grid's own part
        QSet<int> reached;
        // The IsFrozen check rejects a position where a frozen column of the grid itself lies at
        // the edge.
        auto besideTheFrozenOnes = [&] {
            // Begins right after the frozen view's border (the first one under it).
            const int column = header->logicalIndexAt(edge);
            const int at = m_grid->columnViewportPosition(column);
            return (at == edge || at == edge - 1) && !frozen->IsFrozen(column);
        };
        // Every move, by a pixel or by a page, either way, ends at a column's beginning.
        for (int step : {1, 37, -1, -23}) {
            const int from = step > 0 ? sideways->minimum() : sideways->maximum();
            sideways->setValue(from);
            // A position that no longer changes means the end of the range. The limit of 400 keeps
            // the loop finite if the value went back and forth.
            for (int tries = 0; tries < 400; ++tries) {
                const int before = sideways->value();
                sideways->setValue(before + step);
                QVERIFY2(besideTheFrozenOnes(), qPrintable(QString::number(sideways->value())));
                reached << header->logicalIndexAt(edge);
                if (sideways->value() == before)
                    break;
            }
        }
        // Both columns after the frozen ones come to the edge; the last shows whole.
        QCOMPARE(reached, (QSet<int>{2, 3}));
        sideways->setValue(sideways->maximum());
        QVERIFY(m_grid->columnViewportPosition(3) + m_grid->columnWidth(3) <=
                m_grid->viewport()->width());
    }

    void frozenColumnsAreTheFirstPlacesWhenTheUserMovesColumns()
    {
        auto* frozen = new TDBGridFrozenColumns(*m_grid, 2);
        QTableView& view = frozen->View();
        // Logical column 2 moves to visual place 0, so the order becomes PRECO, CODIGO, NOME,
        // DOBRO. The first two places now hold logical columns 2 and 0, and NOME leaves the frozen
        // part.
        m_grid->horizontalHeader()->moveSection(2, 0); // PRECO to the front
        QVERIFY(!view.isColumnHidden(2) && !view.isColumnHidden(0));
        QVERIFY(view.isColumnHidden(1));
        QCOMPARE(view.horizontalHeader()->visualIndex(2), 0);
        QCOMPARE(view.width(), m_grid->columnWidth(2) + m_grid->columnWidth(0) + 1);
    }

private:
    // Takes a logical section. The click lands in the middle of the title, away from the edges
    // where a header starts a resize.
    void clickTitle(int section)
    {
        QHeaderView* header = m_grid->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // Reads column 0 from the model row by row, so the result follows the sort and does not depend
    // on what is scrolled into view.
    QString shownCodes() const
    {
        QStringList codes;
        for (int row = 0; row < m_grid->model().rowCount(); ++row)
            codes << m_grid->model().index(row, 0).data().toString();
        return codes.join(' ');
    }

    // Shared by all the tests and not reset by init; a test that counts must set it to zero
    // itself.
    static inline int s_calcCount = 0;
    std::unique_ptr<TClientDataSet> m_table;
    std::unique_ptr<TDataSource> m_source;
    std::unique_ptr<TDBGrid> m_grid;
    TDBGridSort* m_sort = nullptr;
};

QTEST_MAIN(TDBGridSortTest)
#include "tdbgridsort_test.moc"
