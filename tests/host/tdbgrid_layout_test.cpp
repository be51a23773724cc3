// What the user makes of a grid's columns, with the real mouse on the grid's titles: kept over
// reloads and in the user's settings file, put back by "Restaurar colunas".
#include "hostapplication.h"
#include "pesquisar.h"
#include "tdbgrid.h"
#include "testui.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using platform::TClientDataSet;
using platform::TDataSource;

namespace {

// Drags column titles with simulated mouse events and checks that the resulting widths and order
// survive a reload, a reopened screen and a new lookup dialog. The drags go through the header;
// the grid then stores its layout in the application's settings under a group made of screen and
// grid name. Each test therefore starts with a settings file and table of its own. Widths are
// compared by logical column, order by visual position.
const int kDesignWidths[] = {50, 100, 80, 40}; // CODIGO, NOME, VALOR, ACORDO

//! A screen holding the people grid with the design's columns.
struct Screen
{
    explicit Screen(TDataSource& dts, const QString& screenName)
    {
        widget.setObjectName(screenName);
        grid = new TDBGrid(&widget);
        grid->setObjectName(QStringLiteral("dbgPessoa"));
        int i = 0;
        for (const char* field : {"CODIGO", "NOME", "VALOR", "ACORDO"}) {
            grid->AddColumn(field).SetWidth(kDesignWidths[i++]);
        }
        // The columns are added before the source is attached, so the grid keeps these four and
        // their widths rather than making default ones from the fields.
        grid->SetDataSource(&dts);
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(grid);
        widget.resize(500, 240);
    }
    // The source belongs to the caller and outlives the screen, so the grid lets go of it before
    // the widget is destroyed.
    ~Screen() { grid->SetDataSource(nullptr); }
    bool show()
    {
        widget.show();
        return QTest::qWaitForWindowExposed(&widget);
    }

    QWidget widget;
    TDBGrid* grid;
};

QHeaderView& Header(TDBGrid& grid)
{
    return *grid.horizontalHeader();
}

//! Drags the right edge of a column's title by dx, as a user widens or narrows it.
void DragEdge(TDBGrid& grid, int logical, int dx)
{
    QHeaderView& header = Header(grid);
    // The last pixel inside the section lies within the header's resize handle. NOME at 50 and 100
    // wide gives x = 149.
    const int x = header.sectionViewportPosition(logical) + header.sectionSize(logical) - 1;
    const int y = header.height() / 2;
    QTest::mousePress(header.viewport(), Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseMove(header.viewport(), QPoint(x + dx / 2, y));
    QTest::mouseMove(header.viewport(), QPoint(x + dx, y));
    QTest::mouseRelease(header.viewport(), Qt::LeftButton, {}, QPoint(x + dx, y));
}

//! Drags a column's title onto the left part of the first title, as a user moves it to the front.
void DragToFront(TDBGrid& grid, int logical)
{
    QHeaderView& header = Header(grid);
    const int y = header.height() / 2;
    const QPoint from(header.sectionViewportPosition(logical) + header.sectionSize(logical) / 2, y);
    // The first title is looked up by visual position because an earlier move may have put another
    // column there. Five pixels in is still its left half, where a drop lands in front of it.
    const QPoint to(header.sectionViewportPosition(header.logicalIndex(0)) + 5, y);
    QTest::mousePress(header.viewport(), Qt::LeftButton, {}, from);
    // QHeaderView starts to move a section only after the pointer has travelled the start-drag
    // distance, so a short move comes before the long ones.
    QTest::mouseMove(header.viewport(), from - QPoint(10, 0));
    QTest::mouseMove(header.viewport(), (from + to) / 2);
    QTest::mouseMove(header.viewport(), to);
    QTest::mouseRelease(header.viewport(), Qt::LeftButton, {}, to);
}

// Indexes are logical, so the list stays in the order CODIGO, NOME, VALOR, ACORDO however the
// titles were moved.
QList<int> Widths(TDBGrid& grid)
{
    QList<int> widths;
    for (int i = 0; i < 4; ++i) {
        widths << grid.columnWidth(i);
    }
    return widths;
}

// Gives the logical column at each position from left to right: {2, 0, 1, 3} means VALOR stands
// first. It goes by the header's count, so it also serves tables with fewer columns.
QList<int> VisualOrder(TDBGrid& grid)
{
    QList<int> order;
    for (int visual = 0; visual < Header(grid).count(); ++visual) {
        order << Header(grid).logicalIndex(visual);
    }
    return order;
}

const QList<int> kDesign{50, 100, 80, 40};

} // namespace

class TDBGridLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Function name and data tag together give each data row its own file, so no layout leaks
        // into the next run. A test without data rows has a null tag, replaced here by an empty
        // one.
        m_settingsFile =
            m_dir.filePath(QStringLiteral("%1 %2.ini")
                               .arg(QTest::currentTestFunction(),
                                    QTest::currentDataTag() ? QTest::currentDataTag() : ""));
        THostApplication::instance().setSettingsFile(m_settingsFile);
        m_ds = std::make_unique<TClientDataSet>("cdsPessoa");
        m_dts = std::make_unique<TDataSource>("dtsPessoa");
        FillPeople(*m_ds, SamplePeople());
        m_dts->SetDataSet(m_ds.get());
    }
    void cleanup()
    {
        // The source points to the table, so it is released first.
        THostApplication::instance().setSettingsFile(QString());
        m_dts.reset();
        m_ds.reset();
    }

    void userLayoutOutlivesReloadAndReopening()
    {
        {
            // This screen ends with the block, so the one opened later can take its layout only
            // from the settings.
            Screen screen(*m_dts, QStringLiteral("frmTeste"));
            QVERIFY(screen.show());
            QCOMPARE(Widths(*screen.grid), kDesign);
            DragEdge(*screen.grid, 1, 40);
            DragToFront(*screen.grid, 2);
            const QList<int> widths{50, 140, 80, 40};
            const QList<int> order{2, 0, 1, 3};
            QCOMPARE(Widths(*screen.grid), widths);
            QCOMPARE(VisualOrder(*screen.grid), order);

            // A reload rebuilds the grid's columns; what the user made stays.
            m_ds->Close();
            // The table comes back without rows, which is enough because only columns are
            // compared.
            m_ds->CreateDataSet();
            QCOMPARE(Widths(*screen.grid), widths);
            QCOMPARE(VisualOrder(*screen.grid), order);
        }

        // The next session reads the settings file anew and opens the screen again.
        THostApplication::instance().setSettingsFile(m_settingsFile);
        {
            QSettings file(m_settingsFile, QSettings::IniFormat);
            QCOMPARE(file.value("grids/frmTeste/dbgPessoa/widths/NOME").toInt(), 140);
            // The order is stored as field names, not indexes: {2, 0, 1, 3} is written as VALOR,
            // CODIGO, NOME, ACORDO.
            QCOMPARE(file.value("grids/frmTeste/dbgPessoa/order").toStringList(),
                     (QStringList{"VALOR", "CODIGO", "NOME", "ACORDO"}));
        }
        Screen again(*m_dts, QStringLiteral("frmTeste"));
        QVERIFY(again.show());
        QCOMPARE(Widths(*again.grid), (QList<int>{50, 140, 80, 40}));
        QCOMPARE(VisualOrder(*again.grid), (QList<int>{2, 0, 1, 3}));
        // Another screen's grid of the same name is its own.
        Screen other(*m_dts, QStringLiteral("frmOutra"));
        QVERIFY(other.show());
        QCOMPARE(Widths(*other.grid), kDesign);
        QCOMPARE(VisualOrder(*other.grid), (QList<int>{0, 1, 2, 3}));
    }

    void restaurarColunasPutsBackTheDesign()
    {
        Screen screen(*m_dts, QStringLiteral("frmTeste"));
        QVERIFY(screen.show());
        DragEdge(*screen.grid, 0, 30);
        DragToFront(*screen.grid, 3);
        // Without this check, drags that had no effect would let the comparison with the design
        // pass for nothing.
        QVERIFY(Widths(*screen.grid) != kDesign);

        // The titles' context menu, as a right click opens it, answered by the keyboard.
        QStringList entries;
        // The open menu holds up sendEvent below, so its answer is queued beforehand and runs once
        // the popup is active.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // With no popup the entries stay empty, and the comparison after the event fails.
            if (!menu) {
                return;
            }
            for (const QAction* action : menu->actions()) {
                entries << action->text();
            }
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QWidget* titles = Header(*screen.grid).viewport();
        const QPoint at(20, Header(*screen.grid).height() / 2);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, titles->mapToGlobal(at));
        QApplication::sendEvent(titles, &rightClick);

        QCOMPARE(entries, QStringList{"Restaurar colunas"});
        QCOMPARE(Widths(*screen.grid), kDesign);
        QCOMPARE(VisualOrder(*screen.grid), (QList<int>{0, 1, 2, 3}));
        // Pending changes are written out before the file is examined. Restoring must remove the
        // whole group, not store the design's values.
        THostApplication::instance().settings()->sync();
        QSettings file(m_settingsFile, QSettings::IniFormat);
        QVERIFY2(!file.childGroups().contains("grids"), qPrintable(file.allKeys().join(", ")));
        // The cells' context menu has the same entry.
        QVERIFY(screen.grid->actions().contains(
            screen.grid->findChild<QAction*>(QStringLiteral("actRestaurarColunas"))));
        // With this policy Qt builds the cells' menu from the grid's own actions, so finding the
        // action among them is enough.
        QCOMPARE(screen.grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    }

    void settingsGroupNamesScreenAndGrid_data()
    {
        QTest::addColumn<QString>("screenName");
        QTest::addColumn<bool>("inMdiFrame");
        QTest::addColumn<QString>("group"); // empty: nothing is written
        QTest::newRow("window") << "frmTeste" << false << "grids/frmTeste/dbgPessoa";
        QTest::newRow("MDI child") << "frmConsulta" << true << "grids/frmConsulta/dbgPessoa";
        QTest::newRow("unnamed screen") << "" << false << "";
    }
    void settingsGroupNamesScreenAndGrid()
    {
        QFETCH(QString, screenName);
        QFETCH(bool, inMdiFrame);
        QFETCH(QString, group);
        QWidget main;
        // The main window has a name too, so a group wrongly built from the top-level window would
        // show up as frmPrincipal.
        main.setObjectName(QStringLiteral("frmPrincipal"));
        auto* area = new QMdiArea(&main);
        area->resize(700, 400);
        auto screen = std::make_unique<Screen>(*m_dts, screenName);
        if (inMdiFrame) {
            area->addSubWindow(&screen->widget);
            main.resize(700, 400);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
        } else {
            QVERIFY(screen->show());
        }
        DragEdge(*screen->grid, 1, 25);
        // The drag takes effect on the grid in all three cases, including the unnamed screen whose
        // layout is not stored.
        QCOMPARE(screen->grid->columnWidth(1), 125);
        QSettings* settings = THostApplication::instance().settings();
        QStringList written;
        for (const QString& key : settings->allKeys()) {
            // The drag on NOME leaves a key ending in this suffix; cutting it off gives the group
            // to compare.
            if (key.endsWith("/widths/NOME")) {
                written << key.chopped(QStringLiteral("/widths/NOME").size());
            }
        }
        QCOMPARE(written, group.isEmpty() ? QStringList() : QStringList{group});
        if (inMdiFrame) {
            // This hands the widget back without a parent before Screen, which holds it as a
            // member, is destroyed.
            area->removeSubWindow(&screen->widget);
        }
    }

    void lookupsOverOtherTablesKeepTheirOwnOrder()
    {
        // Every lookup dialog's grid is frmPesquisa's dbgPesquisa, whatever table it lists.
        AnsweringUi ui;
        TClientDataSet regions("cdsRegiao");
        regions.AddField("CDREGIAO", platform::TFieldType::String, 3);
        regions.AddField("NMREGIAO", platform::TFieldType::String, 20);
        regions.CreateDataSet();
        regions.Append();
        regions.FieldByName("CDREGIAO").SetAsString("001");
        regions.FieldByName("NMREGIAO").SetAsString("Sul");
        regions.Post();
        TDataSource dtsRegions("dtsRegiao");
        dtsRegions.SetDataSet(&regions);

        QList<int> seen;
        // Opens the dialog over one source. The answer runs while it is up, drags if asked,
        // records the order and rejects so that Pesquisar returns. Clearing the list first keeps
        // an old order from passing as the new one.
        auto lookUp = [&](TDataSource& dts, bool moveLastToFront) {
            seen.clear();
            ui.answer = [&](QDialog& dialog) {
                auto* grid = dialog.findChild<TDBGrid*>(QStringLiteral("dbgPesquisa"));
                if (moveLastToFront) {
                    DragToFront(*grid, int(grid->Columns().size()) - 1);
                }
                seen = VisualOrder(*grid);
                dialog.reject();
            };
            Pesquisar(dts, QStringLiteral("Lista"), false, true);
        };
        lookUp(*m_dts, true);
        QCOMPARE(seen, (QList<int>{3, 0, 1, 2}));
        // A column the user widened widens the next list dialog with it.
        int dialogWidth = 0;
        ui.answer = [&](QDialog& dialog) {
            DragEdge(*dialog.findChild<TDBGrid*>(QStringLiteral("dbgPesquisa")), 1, 120);
            // Measured after the drag but in the same dialog; the next one must be exactly 120
            // wider than this.
            dialogWidth = dialog.width();
            dialog.reject();
        };
        Pesquisar(*m_dts, QStringLiteral("Lista"), false, true);
        const int before = dialogWidth;
        ui.answer = [&](QDialog& dialog) {
            dialogWidth = dialog.width();
            dialog.reject();
        };
        Pesquisar(*m_dts, QStringLiteral("Lista"), false, true);
        QCOMPARE(dialogWidth, before + 120);
        lookUp(dtsRegions, true);
        QCOMPARE(seen, (QList<int>{1, 0}));
        // No drag in these last two calls, so each order must come from what was kept for that
        // table: {3, 0, 1, 2} for four columns, {1, 0} for two.
        lookUp(*m_dts, false);
        QCOMPARE(seen, (QList<int>{3, 0, 1, 2}));
        lookUp(dtsRegions, false);
        QCOMPARE(seen, (QList<int>{1, 0}));
    }

private:
    QTemporaryDir m_dir;
    QString m_settingsFile;
    // Declared ahead of the source so that members are also destroyed source first.
    std::unique_ptr<TClientDataSet> m_ds;
    std::unique_ptr<TDataSource> m_dts;
};

QTEST_MAIN(TDBGridLayoutTest)
#include "tdbgrid_layout_test.moc"
